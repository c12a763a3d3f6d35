/*
 * Table-driven checks of two operations on path strings: zrbConcatPath joins a folder and a name,
 * and zrbParsePath returns what follows the last separator.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/base/zrb_path.h"

namespace {

TEST(ZrbPathTest, ConcatJoinsWithExactlyOneSeparator) {
  struct Case {
    std::string folder;
    std::string name;
    std::string expected;
  };
  // Separators collapse at the seam: "/opt/zorvanex/" and "//etc" meet in one slash. An empty
  // folder adds none, so "etc" stays relative, and a name that is just "/" leaves the folder as it
  // was.
  const Case cases[] = {
      {"/opt/zorvanex", "etc", "/opt/zorvanex/etc"},
      {"/opt/zorvanex/", "etc", "/opt/zorvanex/etc"},
      {"/opt/zorvanex", "/etc", "/opt/zorvanex/etc"},
      {"/opt/zorvanex/", "//etc", "/opt/zorvanex/etc"},
      {"/", "etc", "/etc"},
      {"", "etc", "etc"},
      {"", "/etc", "/etc"},
      {"relative", "", "relative"},
      {"relative", "/", "relative"},
      {"C:\\zr", "etc", "C:\\zr/etc"},
  };
  for (const Case& c : cases) {
    ZrbString joined = zrbConcatPath(c.folder, c.name);
    EXPECT_FALSE(joined.isNull());
    EXPECT_EQ(joined.str(), c.expected) << c.folder << " + " << c.name;
  }
  // The table-set folder is built in two steps from the installation folder.
  EXPECT_EQ(zrbConcatPath(zrbConcatPath("/opt/zr/", "etc").view(), "reposcreate").str(),
            "/opt/zr/etc/reposcreate");
}

TEST(ZrbPathTest, ParseGivesTheNameAfterTheLastSeparatorOfEitherKind) {
  struct Case {
    std::string path;
    std::string name;
  };
  // Whichever separator comes last decides: "dir\sub/last.txt" is cut at the slash,
  // "mixed\last.txt" at the backslash. A path that ends in a separator has an empty name, not the
  // folder's.
  const Case cases[] = {
      {"/data/jobs/nightly.job", "nightly.job"},
      {"C:\\Jobs\\nightly.job", "nightly.job"},
      {"\\\\server\\share/mixed\\last.txt", "last.txt"},
      {"dir\\sub/last.txt", "last.txt"},
      {"plain.txt", "plain.txt"},
      {"/data/jobs/", ""},
      {"C:\\Jobs\\", ""},
      {"/", ""},
      {"", ""},
      {"/data/Z\xC3\xBCrich.csv", "Z\xC3\xBCrich.csv"},
  };
  for (const Case& c : cases) EXPECT_EQ(zrbParsePath(c.path).str(), c.name) << c.path;
}

}  // namespace
