// Where a library image finds its table sets when no option names a folder, over small trees in a
// temp folder: an installed prefix (also moved, and reached through a link elsewhere), a build
// tree, and the cases that give no folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/zrb_library.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kFromLibraryFolder = "../share/zorvanex/reposcreate";

struct LocationCase {
  const char* name;
  // Folders and files made under the temp folder before the lookup ("dir/" makes a folder).
  std::vector<const char*> made;
  // A link made as {link, target}, both under the temp folder; empty for none.
  std::pair<const char*, const char*> link;
  const char* image;           // the image's path under the temp folder
  const char* expected;        // the folder expected under the temp folder; "" for none
  bool expectSourceTableSets;  // expected: the sources' table sets
};

void PrintTo(const LocationCase& c, std::ostream* out) { *out << c.name; }

class LibraryLocationTest : public ::testing::TestWithParam<LocationCase> {};

TEST_P(LibraryLocationTest, FindsTheTableSetsOfItsLayout) {
  const LocationCase& c = GetParam();
  TempDir dir;
  for (const char* entry : c.made) {
    const std::string path = dir.file(entry);
    if (path.back() == '/') {
      fs::create_directories(path);
    } else {
      fs::create_directories(fs::path(path).parent_path());
      dir.write(entry, "");
    }
  }
  if (c.link.first != nullptr) {
    fs::create_directories(fs::path(dir.file(c.link.first)).parent_path());
    fs::create_symlink(dir.file(c.link.second), dir.file(c.link.first));
  }
  const std::string sources = dir.file("src/etc/reposcreate");
  const ZrbString found =
      zrbTableSetFolderOf(dir.file(c.image), kFromLibraryFolder, dir.file("build"), sources);
  std::string expected;
  if (c.expectSourceTableSets) {
    expected = sources;
  } else if (*c.expected != '\0') {
    expected = fs::weakly_canonical(dir.path() / c.expected).string();
  }
  EXPECT_EQ(found.str(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, LibraryLocationTest,
    ::testing::Values(
        LocationCase{"InstalledPrefix",
                     {"usr/lib/libzrrepos.so.1.0.0", "usr/share/zorvanex/reposcreate/"},
                     {"usr/lib/libzrrepos.so.1", "usr/lib/libzrrepos.so.1.0.0"},
                     "usr/lib/libzrrepos.so.1",
                     "usr/share/zorvanex/reposcreate",
                     false},
        // The prefix is wherever the library is now, not where it was built to go.
        LocationCase{"MovedPrefix",
                     {"moved/elsewhere/lib/libzrrepos.so.1.0.0",
                      "moved/elsewhere/share/zorvanex/reposcreate/"},
                     {nullptr, nullptr},
                     "moved/elsewhere/lib/libzrrepos.so.1.0.0",
                     "moved/elsewhere/share/zorvanex/reposcreate",
                     false},
        // A link in another folder leads to the library's own prefix.
        LocationCase{
            "LinkFromAnotherFolder",
            {"opt/z/lib/libzrrepos.so.1.0.0", "opt/z/share/zorvanex/reposcreate/", "plugins/"},
            {"plugins/libzrrepos.so", "opt/z/lib/libzrrepos.so.1.0.0"},
            "plugins/libzrrepos.so",
            "opt/z/share/zorvanex/reposcreate",
            false},
        LocationCase{"BuildTree",
                     {"build/libzrrepos.so.1.0.0", "src/etc/reposcreate/"},
                     {nullptr, nullptr},
                     "build/libzrrepos.so.1.0.0",
                     "",
                     true},
        // An installed tree inside a build folder is still an installed tree.
        LocationCase{
            "InstalledInsideBuildTree",
            {"build/stage/lib/libzrrepos.so.1.0.0", "build/stage/share/zorvanex/reposcreate/"},
            {nullptr, nullptr},
            "build/stage/lib/libzrrepos.so.1.0.0",
            "build/stage/share/zorvanex/reposcreate",
            false},
        // A library copied by hand without its share folder, outside the build tree.
        LocationCase{"CopiedWithoutShare",
                     {"copy/libzrrepos.so.1.0.0"},
                     {nullptr, nullptr},
                     "copy/libzrrepos.so.1.0.0",
                     "",
                     false},
        // A program that links the folder libraries has no install layout, even in the build
        // tree beside a share folder.
        LocationCase{"ProgramNotTheLibrary",
                     {"build/tests/zr_some_tests", "build/share/zorvanex/reposcreate/"},
                     {nullptr, nullptr},
                     "build/tests/zr_some_tests",
                     "",
                     false},
        // A build folder whose name only starts like the build tree's is not inside it.
        LocationCase{"SiblingOfTheBuildTree",
                     {"build-other/libzrrepos.so.1.0.0"},
                     {nullptr, nullptr},
                     "build-other/libzrrepos.so.1.0.0",
                     "",
                     false}),
    [](const ::testing::TestParamInfo<LocationCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace
