/*
 * Checks three conversions: object parts to a zrrepos URI, a file name to a file URI, and a path
 * to directory, extension and name. Tables pair inputs with exact outputs. A refused input shows
 * as a null URI or as a false result with the output texts unchanged.
 */
#include "platform/reposres/zr_repos_uri.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Turns a refused URI into "(null)" so that the table compares plain text. The text is copied out
// before release(), after which the pointer must not be used.
std::string uriText(const ZrbString& ref, const ZrbString& path, const ZrbString& type) {
  ZrReposURI* uri = getReposURIFromComponents(ref, path, type);
  if (uri == nullptr) return "(null)";
  const std::string text = uri->toString().str();
  uri->release();
  return text;
}

TEST(ZrReposUriTest, ObjectUris) {
  // Slashes in the path stay separators while reserved characters are escaped: a?b/c%d#e becomes
  // a%3Fb/c%25d%23e. An empty ref leaves the host part empty, hence three slashes.
  const struct {
    const char* ref;
    const char* path;
    const char* type;
    const char* uri;
  } cases[] = {
      {"", "Rules/Checks/Null check", "Rule", "zrrepos:///Rules/Checks/Null%20check?type=Rule"},
      {"", "TopLevel", "DataExploration", "zrrepos:///TopLevel?type=DataExploration"},
      {"main", "a?b/c%d#e", "Profile Job", "zrrepos://main/a%3Fb/c%25d%23e?type=Profile%20Job"},
      {"", "caf\xC3\xA9/x", "Rule", "zrrepos:///caf%C3%A9/x?type=Rule"},
      {"", "path\\with\\backslash", "Task", "zrrepos:///path%5Cwith%5Cbackslash?type=Task"},
      {"", "", "Rule", "(null)"},
      {"", "name", "", "(null)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(uriText(c.ref, c.path, c.type), c.uri);
  }
}

TEST(ZrReposUriTest, UriReferencesFromFileNames) {
  // A drive letter follows a third slash, while a network server becomes the host. C:job has a
  // drive but no root, so it is refused like a relative path.
  const struct {
    const char* path;
    const char* uri;  // null: no reference can be made
  } cases[] = {
      {"/opt/jobs/daily run.kjb", "file:///opt/jobs/daily%20run.kjb"},
      {"C:\\Jobs\\daily.kjb", "file:///C:/Jobs/daily.kjb"},
      {"d:/jobs/x", "file:///d:/jobs/x"},
      {"\\\\server\\share\\job.kjb", "file://server/share/job.kjb"},
      {"/", "file:///"},
      {"relative/job.kjb", nullptr},
      {"job.kjb", nullptr},
      {"C:job", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    ZrbString uri("untouched");
    EXPECT_EQ(generateURIReferenceFromFilename(c.path, uri), c.uri != nullptr);
    EXPECT_EQ(uri.str(), c.uri != nullptr ? c.uri : "untouched");
  }
}

TEST(ZrReposUriTest, ComponentsOfFilesystemPaths) {
  // The path splits after its last slash or backslash. The extension follows the last dot, so
  // daily.backup.kjb gives kjb, but the leading dot of .profile starts none.
  const struct {
    const char* path;
    bool ok;
    const char* directory;
    const char* extension;
    const char* name;
  } cases[] = {
      {"/var/log/run.log", true, "/var/log/", "log", "run.log"},
      {"C:\\jobs\\daily.backup.kjb", true, "C:\\jobs\\", "kjb", "daily.backup.kjb"},
      {"mixed/sep\\file", true, "mixed/sep\\", "", "file"},
      {"/home/me/.profile", true, "/home/me/", "", ".profile"},
      {"plain", true, "", "", "plain"},
      {"%%LOG_DIR%%/x.txt", true, "%%LOG_DIR%%/", "txt", "x.txt"},
      {"/ends/in/slash/", false, "d", "e", "n"},
      {"C:\\dir\\", false, "d", "e", "n"},
      {"", false, "d", "e", "n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    ZrbString directory("d"), extension("e"), name("n");
    EXPECT_EQ(getComponentsFromFilesystemPath(c.path, directory, extension, name), c.ok);
    EXPECT_EQ(directory.str(), c.directory);
    EXPECT_EQ(extension.str(), c.extension);
    EXPECT_EQ(name.str(), c.name);
  }
}

}  // namespace
