// Every file the library writes for a caller (the schema report, a DDL script, an XML document
// such as a table export) replaces its target through a temporary file of its own: a link at the
// target or beside it is never written through, and a replaced file keeps its permission bits.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "admin/ddl_callback.h"
#include "admin/schema_report.h"
#include "platform/xml/zr_dom.h"
#include "tests/support/file_mode.h"
#include "tests/support/temp_dir.h"
#include "zorvanex/zr_schema_report.h"

namespace {

namespace fs = std::filesystem;

struct Writer {
  const char* label;
  std::function<bool(const std::string& path)> write;
  std::string expected;  // the text the target holds afterwards
};

std::vector<Writer> writers() {
  std::vector<Writer> all;
  all.push_back({"schema report",
                 [](const std::string& path) {
                   return writeRepositorySchemaInfo(path.c_str(), true, false, true) == 0;
                 },
                 buildRepositorySchemaReport(true, false, true)});
  all.push_back({"DDL script",
                 [](const std::string& path) {
                   DDLCB script;
                   ZrbString error;
                   if (!script.open(path, error)) return false;
                   script.writeDDL("CREATE TABLE A (X INTEGER)");
                   return script.close(error);
                 },
                 "CREATE TABLE A (X INTEGER)\n"});
  all.push_back({"XML document",
                 [](const std::string& path) {
                   ZrDom dom;
                   return dom.createDocument("export") && dom.createFile(path);
                 },
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<export/>\n"});
  return all;
}

TEST(ReplacedFiles, NoLinkIsFollowedAndPermissionsAreKept) {
  struct Case {
    const char* label;
    bool linkAsTarget;
    bool linkAtTemporaryName;
    int existingMode;  // -1: no file at the target
    mode_t expectedMode;
  };
  ScopedUmask mask(022);
  const Case cases[] = {
      {"new file", false, false, -1, 0644},
      {"private file kept private", false, false, 0600, 0600},
      {"link as the target", true, false, -1, 0644},
      {"link at the old temporary name", false, true, 0640, 0640},
  };
  for (const Writer& writer : writers()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(writer.label) + ": " + c.label);
      TempDir dir;
      const std::string target = dir.file("out.txt");
      const std::string victim = dir.write("victim", "someone else's file");
      ASSERT_EQ(0, ::chmod(victim.c_str(), 0444));
      if (c.existingMode >= 0) {
        dir.write("out.txt", std::string(50000, 'o'));
        ASSERT_EQ(0, ::chmod(target.c_str(), static_cast<mode_t>(c.existingMode)));
      }
      if (c.linkAsTarget) fs::create_symlink(victim, target);
      if (c.linkAtTemporaryName) fs::create_symlink(victim, target + ".t");
      std::vector<std::string> expectedNames = dir.names();
      if (std::find(expectedNames.begin(), expectedNames.end(), "out.txt") == expectedNames.end())
        expectedNames.push_back("out.txt");
      std::sort(expectedNames.begin(), expectedNames.end());

      ASSERT_TRUE(writer.write(target));
      EXPECT_EQ(writer.expected, TempDir::read(target));
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
      EXPECT_EQ(c.expectedMode, fileModeOf(target));
      EXPECT_EQ("someone else's file", TempDir::read(victim));
      EXPECT_EQ(0444u, fileModeOf(victim));
      EXPECT_EQ(expectedNames, dir.names());
    }
  }
}

// A DDL script takes the place of an older file only once it is ended: until then, and when it
// cannot be written, the older file stays whole.
TEST(ReplacedFiles, AnOlderScriptStaysUntilTheNewOneIsEnded) {
  TempDir dir;
  const std::string target = dir.write("create.sql", "older script\n");
  DDLCB script;
  ZrbString error;
  ASSERT_TRUE(script.open(target, error)) << error.str();
  script.writeDDL(std::string(200000, 'x'));
  EXPECT_EQ("older script\n", TempDir::read(target));
  fs::remove(target);
  fs::create_directory(target);  // the place is taken: the script cannot be put there
  EXPECT_FALSE(script.close(error));
  EXPECT_EQ(std::vector<std::string>{"create.sql"}, dir.names());
  EXPECT_TRUE(fs::is_empty(target));
}

}  // namespace
