/*
 * Checks the directory listing against real folders built in a temporary directory. A listing is
 * opened from a path, then read forward with next(), which must succeed before a name or path is
 * current. A failed open must give null and fill the error string instead.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/zrb_directory.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct Listed {
  std::string name;
  std::string path;
};

// Uses the listing up: it stops when next() returns false, so a second walk of the same listing
// would find nothing. The strings held in the result stay valid after the listing moves on.
std::vector<Listed> walk(ZrbDirectoryListing& listing) {
  std::vector<Listed> out;
  while (listing.next()) out.push_back({listing.getName().str(), listing.getPath().str()});
  return out;
}

TEST(ZrbDirectoryTest, ListsRegularFilesInNameOrder) {
  TempDir dir;
  for (const char* name : {"b.xml", "a.xml", "C.xml", "notes.txt", ".hidden.xml"})
    dir.write(name, name);
  fs::create_directory(dir.file("z.xml"));  // a folder, even with a file-like name
  fs::create_symlink(dir.file("a.xml"), dir.file("link.xml"));
  fs::create_symlink(dir.file("gone.xml"), dir.file("dangling.xml"));

  ZrbString error;
  std::unique_ptr<ZrbDirectoryListing> listing = zrbDirectoryOpen(dir.path().string(), error);
  ASSERT_NE(listing, nullptr) << error.str();
  // Five written files plus link.xml; the folder z.xml and the link without a target are left out.
  EXPECT_EQ(listing->size(), 6u);
  EXPECT_TRUE(listing->getName().isNull()) << "nothing is current before the first next()";

  // Byte order, not alphabetical: '.' (0x2E) sorts before 'C' (0x43), and 'C' before 'a' (0x61).
  const std::vector<std::string> expected = {".hidden.xml", "C.xml",    "a.xml",
                                             "b.xml",       "link.xml", "notes.txt"};
  std::vector<Listed> listed = walk(*listing);
  ASSERT_EQ(listed.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(listed[i].name, expected[i]);
    EXPECT_EQ(listed[i].path, dir.file(expected[i]));
  }
  // Each file was written with its own name as its text, so reading link.xml must give "a.xml".
  EXPECT_EQ(TempDir::read(listed[4].path), "a.xml") << "the link reads its target";
  EXPECT_FALSE(listing->next()) << "the listing is read once";
  EXPECT_TRUE(listing->getName().isNull());
}

TEST(ZrbDirectoryTest, EmptyFolderGivesAnEmptyListing) {
  TempDir dir;
  fs::create_directory(dir.file("empty"));
  ZrbString error;
  std::unique_ptr<ZrbDirectoryListing> listing = zrbDirectoryOpen(dir.file("empty") + "/", error);
  ASSERT_NE(listing, nullptr);
  EXPECT_FALSE(listing->next());
  EXPECT_TRUE(error.isNull());
}

TEST(ZrbDirectoryTest, FolderThatCannotBeListedGivesNullAndTheReason) {
  TempDir dir;
  const std::string file = dir.write("plain.txt", "x");
  for (const std::string& folder : {dir.file("absent"), file, std::string()}) {
    ZrbString error;
    EXPECT_EQ(zrbDirectoryOpen(folder, error), nullptr) << folder;
    EXPECT_FALSE(error.isEmpty()) << folder;
    EXPECT_NE(error.find(folder), ZrbString::npos) << error.str();
  }
}

}  // namespace
