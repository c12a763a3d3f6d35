#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "platform/fio/np_fio.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Prepares a few paths of every kind the codes distinguish.
class FioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = dir_.write("file.txt", "old contents\r\n");
    fs::create_directory(dir_.file("folder"));
    dir_.write("folder/inside.txt", "x");
  }

  std::string path(const std::string& relative) const {
    if (relative.empty()) return "";
    return relative[0] == '/' ? relative : dir_.file(relative);
  }

  TempDir dir_;
  std::string file_;
};

const std::string kLongName(300, 'n');  // longer than any file system allows for one name

struct PathCase {
  const char* label;
  std::string relative;  // "" for the empty path
  int expected;
};

TEST_F(FioTest, StatTellsExistingFromMissing) {
  const PathCase cases[] = {
      {"existing file", "file.txt", ZR_FIO_OK},
      {"existing folder", "folder", ZR_FIO_OK},
      {"missing file", "absent.txt", ZR_FIO_NOT_FOUND},
      {"missing parent folder", "absent/file.txt", ZR_FIO_NOT_FOUND},
      {"file used as a folder", "file.txt/below", ZR_FIO_NOT_A_DIRECTORY},
      {"name too long", kLongName, ZR_FIO_PATH_TOO_LONG},
      {"empty path", "", ZR_FIO_INVALID_ARGUMENT},
  };
  for (const PathCase& c : cases) {
    EXPECT_EQ(np_fio_stat(path(c.relative)), c.expected) << c.label;
  }
  EXPECT_EQ(np_fio_stat(std::string("file.txt\0x", 10)), ZR_FIO_INVALID_ARGUMENT);
}

TEST_F(FioTest, OpenReportsWhyTheFileCannotBeCreated) {
  const PathCase cases[] = {
      {"missing parent folder", "absent/report.txt", ZR_FIO_NOT_FOUND},
      {"path names a folder", "folder", ZR_FIO_IS_A_DIRECTORY},
      {"file used as a folder", "file.txt/report.txt", ZR_FIO_NOT_A_DIRECTORY},
      {"name too long", kLongName, ZR_FIO_PATH_TOO_LONG},
      {"empty path", "", ZR_FIO_INVALID_ARGUMENT},
  };
  for (const PathCase& c : cases) {
    NpFioFile file;
    EXPECT_EQ(np_fio_open(path(c.relative), file), c.expected) << c.label;
    EXPECT_FALSE(file.isOpen()) << c.label;
    NpFioFile text;
    EXPECT_EQ(np_fio_text_open(path(c.relative), text), c.expected) << c.label;
  }
  EXPECT_FALSE(fs::exists(dir_.file("absent")));
}

TEST_F(FioTest, PutsWritesEveryPieceInOrderAndOpenTruncates) {
  std::string expected;
  NpFioFile file;
  ASSERT_EQ(np_fio_open(file_, file), ZR_FIO_OK);
  // Enough lines to pass the internal buffer several times.
  for (int i = 0; i < 20000; ++i) {
    std::string line = "line " + std::to_string(i) + " \xC3\xA9\r\n";
    ASSERT_EQ(np_fio_puts(file, line), ZR_FIO_OK);
    expected += line;
  }
  ASSERT_EQ(np_fio_puts(file, ""), ZR_FIO_OK);
  EXPECT_EQ(np_fio_close(file), ZR_FIO_OK);
  EXPECT_FALSE(file.isOpen());
  EXPECT_EQ(TempDir::read(file_), expected);

  ASSERT_EQ(np_fio_open(file_, file), ZR_FIO_OK);
  EXPECT_EQ(np_fio_close(file), ZR_FIO_OK);
  EXPECT_EQ(TempDir::read(file_), "");
}

TEST_F(FioTest, TextWriteReturnsTheByteCount) {
  const std::string text = "$defaultrepos='a'\r\n'a'='b' '' 'F'\r\n\xE2\x82\xAC";
  NpFioFile file;
  ASSERT_EQ(np_fio_text_open(file_, file), ZR_FIO_OK);
  EXPECT_EQ(np_fio_text_write(file, text), static_cast<long>(text.size()));
  EXPECT_EQ(np_fio_text_write(file, ""), 0);
  EXPECT_EQ(np_fio_text_close(file), ZR_FIO_OK);
  EXPECT_EQ(TempDir::read(file_), text);
}

TEST_F(FioTest, ClosedHandlesAreRefused) {
  NpFioFile file;
  EXPECT_EQ(np_fio_puts(file, "x"), ZR_FIO_INVALID_ARGUMENT);
  EXPECT_EQ(np_fio_text_write(file, "x"), -ZR_FIO_INVALID_ARGUMENT);
  EXPECT_EQ(np_fio_close(file), ZR_FIO_INVALID_ARGUMENT);
  ASSERT_EQ(np_fio_open(file_, file), ZR_FIO_OK);
  EXPECT_EQ(np_fio_open(file_, file), ZR_FIO_INVALID_ARGUMENT) << "already open";
  EXPECT_EQ(np_fio_close(file), ZR_FIO_OK);
  EXPECT_EQ(np_fio_close(file), ZR_FIO_INVALID_ARGUMENT);
}

TEST_F(FioTest, MovedHandleKeepsItsBufferedText) {
  NpFioFile first;
  ASSERT_EQ(np_fio_open(file_, first), ZR_FIO_OK);
  ASSERT_EQ(np_fio_puts(first, "kept"), ZR_FIO_OK);
  NpFioFile second(std::move(first));
  EXPECT_FALSE(first.isOpen());  // NOLINT(bugprone-use-after-move): moved-from state is defined
  EXPECT_EQ(np_fio_close(second), ZR_FIO_OK);
  EXPECT_EQ(TempDir::read(file_), "kept");
}

// /dev/full accepts the open and fails every write with "no space".
// A lock excludes every other holder, also a second lock of the same file in this process, until
// it is released; a place where the lock file cannot be made says why.
TEST_F(FioTest, ALockWaitsForItsHolder) {
  const std::string lockFile = path("list.lock");
  NpFioLock held;
  ASSERT_EQ(ZR_FIO_OK, np_fio_lock(lockFile, held));
  EXPECT_TRUE(held.isHeld());
  EXPECT_EQ(ZR_FIO_INVALID_ARGUMENT, np_fio_lock(lockFile, held));
  std::atomic<bool> released{false};
  std::atomic<bool> sawRelease{false};
  std::thread waiter([&] {
    NpFioLock second;
    if (np_fio_lock(lockFile, second) == ZR_FIO_OK) sawRelease = released.load();
  });
  // Time for the waiter to take the lock, were it not held.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  released = true;
  np_fio_unlock(held);
  waiter.join();
  EXPECT_TRUE(sawRelease);
  EXPECT_FALSE(held.isHeld());

  NpFioLock nowhere;
  EXPECT_EQ(ZR_FIO_NOT_FOUND, np_fio_lock(path("missing/list.lock"), nowhere));
  EXPECT_FALSE(nowhere.isHeld());
}

TEST(FioFullDevice, WriteFailuresAreReportedNotSwallowed) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  NpFioFile file;
  ASSERT_EQ(np_fio_open("/dev/full", file), ZR_FIO_OK);
  EXPECT_EQ(np_fio_puts(file, "buffered"), ZR_FIO_OK);
  EXPECT_EQ(np_fio_close(file), ZR_FIO_NO_SPACE);

  ASSERT_EQ(np_fio_text_open("/dev/full", file), ZR_FIO_OK);
  EXPECT_EQ(np_fio_text_write(file, "text"), -ZR_FIO_NO_SPACE);
  EXPECT_EQ(np_fio_puts(file, "more"), ZR_FIO_NO_SPACE) << "the first failure sticks";
  EXPECT_EQ(np_fio_text_close(file), ZR_FIO_NO_SPACE);
}

TEST_F(FioTest, RenameReplacesTheFileAndKeepsItsPermissions) {
  ASSERT_EQ(::chmod(file_.c_str(), 0600), 0);
  std::string temp = dir_.write("file.txt.t", "new contents\r\n");
  ASSERT_EQ(::chmod(temp.c_str(), 0644), 0);

  EXPECT_EQ(np_fio_rename(temp, file_), ZR_FIO_OK);
  EXPECT_EQ(TempDir::read(file_), "new contents\r\n");
  EXPECT_FALSE(fs::exists(temp));
  EXPECT_EQ(fs::status(file_).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  // A new name is simply created.
  std::string other = dir_.write("other.t", "other");
  EXPECT_EQ(np_fio_rename(other, dir_.file("created.txt")), ZR_FIO_OK);
  EXPECT_EQ(TempDir::read(dir_.file("created.txt")), "other");
}

TEST_F(FioTest, FailedRenameLeavesTheOldFileWhole) {
  fs::create_directory(dir_.file("tempfolder"));
  const std::string temp = dir_.write("file.txt.t", "new contents");
  struct Case {
    const char* label;
    std::string from;
    std::string to;
    int expected;
  };
  const Case cases[] = {
      {"temporary file missing", dir_.file("absent.t"), file_, ZR_FIO_NOT_FOUND},
      {"folder over a file", dir_.file("tempfolder"), file_, ZR_FIO_NOT_A_DIRECTORY},
      {"file over a folder", temp, dir_.file("folder"), ZR_FIO_IS_A_DIRECTORY},
      {"target in a missing folder", temp, dir_.file("absent/file.txt"), ZR_FIO_NOT_FOUND},
      {"empty target", temp, "", ZR_FIO_INVALID_ARGUMENT},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(np_fio_rename(c.from, c.to), c.expected) << c.label;
    EXPECT_EQ(TempDir::read(file_), "old contents\r\n") << c.label;
    EXPECT_EQ(TempDir::read(temp), "new contents") << c.label;
    EXPECT_EQ(TempDir::read(dir_.file("folder/inside.txt")), "x") << c.label;
  }
}

TEST_F(FioTest, UnlinkRemovesFilesOnly) {
  EXPECT_EQ(np_fio_unlink(file_), ZR_FIO_OK);
  EXPECT_FALSE(fs::exists(file_));
  EXPECT_EQ(np_fio_unlink(file_), ZR_FIO_NOT_FOUND);
  EXPECT_EQ(np_fio_unlink(dir_.file("folder")), ZR_FIO_IS_A_DIRECTORY);
  EXPECT_TRUE(fs::exists(dir_.file("folder/inside.txt")));
  EXPECT_EQ(np_fio_unlink(""), ZR_FIO_INVALID_ARGUMENT);
}

TEST(FioPathConcat, JoinsWithOneSeparatorWithinTheCapacity) {
  struct Case {
    std::string folder;
    std::string name;
    std::string expected;
  };
  const Case cases[] = {
      {"/data/export", "FRQDST12.xml", "/data/export/FRQDST12.xml"},
      {"/data/export/", "FRQDST12.xml", "/data/export/FRQDST12.xml"},
      {"", "FRQDST12.xml", "FRQDST12.xml"},
      {"/", "x.xml", "/x.xml"},
      {"relative", "", "relative/"},
  };
  for (const Case& c : cases) {
    std::string path;
    EXPECT_EQ(np_fio_pcat(c.folder, c.name, path), ZR_FIO_OK) << c.folder;
    EXPECT_EQ(path, c.expected);
  }

  // 1023 bytes and the NUL fill the 1024-byte buffer exactly; one more does not fit.
  const std::string folder(1000, 'd');
  std::string path = "untouched";
  EXPECT_EQ(np_fio_pcat(folder, std::string(22, 'n'), path), ZR_FIO_OK);
  EXPECT_EQ(path.size(), 1023u);
  path = "untouched";
  EXPECT_EQ(np_fio_pcat(folder, std::string(23, 'n'), path), ZR_FIO_PATH_TOO_LONG);
  EXPECT_EQ(path, "untouched");
  EXPECT_EQ(np_fio_pcat("ab", "c", path, 4), ZR_FIO_PATH_TOO_LONG);
  EXPECT_EQ(np_fio_pcat("ab", "c", path, 5), ZR_FIO_OK);
}

TEST(FioErrorDescription, EveryCodeHasItsOwnText) {
  const int codes[] = {ZR_FIO_OK,
                       ZR_FIO_INVALID_ARGUMENT,
                       ZR_FIO_ACCESS_DENIED,
                       ZR_FIO_NOT_FOUND,
                       ZR_FIO_NOT_A_DIRECTORY,
                       ZR_FIO_IS_A_DIRECTORY,
                       ZR_FIO_NO_SPACE,
                       ZR_FIO_TOO_MANY_OPEN_FILES,
                       ZR_FIO_NO_MEMORY,
                       ZR_FIO_IO_ERROR,
                       ZR_FIO_PATH_TOO_LONG,
                       ZR_FIO_CROSS_DEVICE,
                       ZR_FIO_BUSY,
                       ZR_FIO_EXISTS,
                       ZR_FIO_SYMLINK_LOOP,
                       ZR_FIO_OTHER};
  const std::string unknown = np_fio_errdesc(-7);
  std::set<std::string> seen;
  for (int code : codes) {
    std::string text = np_fio_errdesc(code);
    EXPECT_NE(text, unknown) << code;
    EXPECT_TRUE(seen.insert(text).second) << "text shared by code " << code;
  }
  EXPECT_EQ(np_fio_errdesc(42), unknown);
}

}  // namespace
