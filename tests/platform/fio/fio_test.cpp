#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/fio/np_fio.h"
#include "tests/support/child_process.h"
#include "tests/support/file_mode.h"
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

  // A link planted at the lock's name is not followed: nothing is made where it points.
  fs::create_symlink(path("elsewhere.txt"), path("linked.lock"));
  NpFioLock linked;
  EXPECT_EQ(ZR_FIO_SYMLINK_LOOP, np_fio_lock(path("linked.lock"), linked));
  EXPECT_FALSE(linked.isHeld());
  EXPECT_FALSE(fs::exists(path("elsewhere.txt")));
}

// A lock that another process holds is waited for within the bound given, then refused; what
// is not a regular file at the lock's name is refused at once.
TEST_F(FioTest, ALockHeldTooLongOrNotAFileIsRefused) {
  const std::string lockFile = path("held.lock");
  NpFioLock waiting;
  {
    LockHeldByChild holder(lockFile);
    ASSERT_TRUE(holder.held());
    EXPECT_EQ(np_fio_lock(lockFile, waiting, 0), ZR_FIO_LOCK_TIMEOUT);
    EXPECT_EQ(np_fio_lock(lockFile, waiting, 50), ZR_FIO_LOCK_TIMEOUT);
    EXPECT_FALSE(waiting.isHeld());
  }
  // Released by its end: taken within any bound.
  EXPECT_EQ(np_fio_lock(lockFile, waiting, 0), ZR_FIO_OK);
  np_fio_unlock(waiting);

  ASSERT_EQ(::mkfifo(path("fifo.lock").c_str(), 0600), 0);
  EXPECT_EQ(np_fio_lock(path("fifo.lock"), waiting), ZR_FIO_NOT_REGULAR);
  EXPECT_EQ(np_fio_lock(path("folder"), waiting), ZR_FIO_IS_A_DIRECTORY);
  EXPECT_FALSE(waiting.isHeld());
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

  // A device is written in place, never replaced.
  EXPECT_EQ(np_fio_replace("/dev/full", "text"), ZR_FIO_NO_SPACE);
  struct stat info;
  ASSERT_EQ(::lstat("/dev/full", &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
}

// A moved file keeps its own permission bits: putting a kept file back over a half-made one
// must not hand it the half-made one's. A link at the target is replaced, not written through.
TEST_F(FioTest, RenameMovesTheFileWithItsOwnPermissions) {
  ASSERT_EQ(::chmod(file_.c_str(), 0644), 0);
  std::string temp = dir_.write("file.txt.t", "new contents\r\n");
  ASSERT_EQ(::chmod(temp.c_str(), 0600), 0);

  EXPECT_EQ(np_fio_rename(temp, file_), ZR_FIO_OK);
  EXPECT_EQ(TempDir::read(file_), "new contents\r\n");
  EXPECT_FALSE(fs::exists(temp));
  EXPECT_EQ(fs::status(file_).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  // A new name is simply created.
  std::string other = dir_.write("other.t", "other");
  EXPECT_EQ(np_fio_rename(other, dir_.file("created.txt")), ZR_FIO_OK);
  EXPECT_EQ(TempDir::read(dir_.file("created.txt")), "other");

  const std::string victim = dir_.write("victim.txt", "victim");
  fs::create_symlink(victim, dir_.file("link.txt"));
  std::string moved = dir_.write("moved.t", "moved");
  EXPECT_EQ(np_fio_rename(moved, dir_.file("link.txt")), ZR_FIO_OK);
  EXPECT_FALSE(fs::is_symlink(dir_.file("link.txt")));
  EXPECT_EQ(TempDir::read(dir_.file("link.txt")), "moved");
  EXPECT_EQ(TempDir::read(victim), "victim");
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

// Whatever was planted beside the target (or at it), the replacement writes only a file of its
// own making and puts it at the target's name: a link is never followed, a folder never used, and
// nothing but the target is left in the folder.
TEST(FioReplace, WritesOnlyAFileOfItsOwnMaking) {
  struct Case {
    const char* label;
    std::function<void(const TempDir&)> plant;
    bool targetExists;
  };
  const auto linkAt = [](const char* name) {
    return
        [name](const TempDir& dir) { fs::create_symlink(dir.file("victim.txt"), dir.file(name)); };
  };
  const auto folderAt = [](const char* name) {
    return [name](const TempDir& dir) { fs::create_directory(dir.file(name)); };
  };
  const Case cases[] = {
      {"nothing planted, new target", [](const TempDir&) {}, false},
      {"nothing planted, old target", [](const TempDir&) {}, true},
      {"link at the target's old temporary name", linkAt("out.txt.t"), true},
      {"link at the old temporary name, new target", linkAt("out.txt.t"), false},
      {"folder at the target's old temporary name", folderAt("out.txt.t"), true},
      {"link as the target", linkAt("out.txt"), false},
      {"dangling link as the target",
       [](const TempDir& dir) { fs::create_symlink(dir.file("absent.txt"), dir.file("out.txt")); },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    dir.write("victim.txt", "victim");
    ASSERT_EQ(::chmod(dir.file("victim.txt").c_str(), 0640), 0);
    if (c.targetExists) dir.write("out.txt", std::string(100000, 'o'));
    c.plant(dir);
    std::vector<std::string> before = dir.names();
    if (!c.targetExists && !fs::is_symlink(dir.file("out.txt"))) before.push_back("out.txt");
    std::sort(before.begin(), before.end());

    EXPECT_EQ(np_fio_replace(dir.file("out.txt"), "new text"), ZR_FIO_OK);
    EXPECT_EQ(TempDir::read(dir.file("out.txt")), "new text");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.file("out.txt"))));
    EXPECT_EQ(TempDir::read(dir.file("victim.txt")), "victim");
    EXPECT_EQ(fileModeOf(dir.file("victim.txt")), 0640u);
    EXPECT_FALSE(fs::exists(dir.file("absent.txt")));
    EXPECT_EQ(dir.names(), before);
  }
}

// A new file gets the mode asked for, less the umask; a regular file replaced gives its own
// permission bits to the new one, whatever mode a new file would get.
TEST(FioReplace, KeepsTheReplacedFilesPermissions) {
  ScopedUmask mask(022);
  struct Case {
    const char* label;
    int existing;  // -1: no file
    unsigned newFileMode;
    mode_t expected;
  };
  const Case cases[] = {
      {"new, default", -1, 0666, 0644},
      {"new, private", -1, 0600, 0600},
      {"private kept", 0600, 0666, 0600},
      {"group-readable kept", 0640, 0600, 0640},
      {"umask not applied to kept", 0666, 0600, 0666},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    const std::string target = dir.file("out.txt");
    if (c.existing >= 0) {
      dir.write("out.txt", "old");
      ASSERT_EQ(::chmod(target.c_str(), static_cast<mode_t>(c.existing)), 0);
    }
    EXPECT_EQ(np_fio_replace(target, "new", c.newFileMode), ZR_FIO_OK);
    EXPECT_EQ(TempDir::read(target), "new");
    EXPECT_EQ(fileModeOf(target), c.expected);
  }
}

// A mask limits the bits a replaced file hands on; a new file gets the mode asked for.
TEST(FioReplace, KeptModeMaskLimitsTheReplacedFilesBits) {
  ScopedUmask mask(022);
  NpFioReplaceOptions options;
  options.newFileMode = 0600;
  options.keptModeMask = 0640;
  const struct {
    int existing;  // -1: no file
    mode_t expected;
  } cases[] = {{-1, 0600}, {0666, 0640}, {0644, 0640}, {0640, 0640}, {0600, 0600}, {0400, 0400}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.existing);
    TempDir dir;
    const std::string target = dir.file("out.txt");
    if (c.existing >= 0) {
      dir.write("out.txt", "old");
      ASSERT_EQ(::chmod(target.c_str(), static_cast<mode_t>(c.existing)), 0);
    }
    EXPECT_EQ(np_fio_replace(target, "new", options), ZR_FIO_OK);
    EXPECT_EQ(fileModeOf(target), c.expected);
  }
}

// Text written piece by piece reaches the target only on commit; abandoned, or failing to take
// the target's place, it leaves no file behind and the target as it was.
TEST(FioReplace, OnlyACommitReplacesTheTarget) {
  TempDir dir;
  const std::string target = dir.write("out.txt", "old");
  {
    NpFioReplacement replacement;
    ASSERT_EQ(np_fio_replace_open(target, replacement), ZR_FIO_OK);
    EXPECT_EQ(np_fio_replace_open(target, replacement), ZR_FIO_INVALID_ARGUMENT);
    EXPECT_EQ(np_fio_puts(replacement.file(), "new"), ZR_FIO_OK);
    EXPECT_EQ(dir.names().size(), 2u) << "the temporary file stands beside the target";
    EXPECT_EQ(TempDir::read(target), "old");
  }  // destroyed unfinished
  EXPECT_EQ(dir.names(), std::vector<std::string>{"out.txt"});
  EXPECT_EQ(TempDir::read(target), "old");

  NpFioReplacement replacement;
  ASSERT_EQ(np_fio_replace_open(target, replacement), ZR_FIO_OK);
  EXPECT_EQ(np_fio_puts(replacement.file(), "new"), ZR_FIO_OK);
  np_fio_replace_abandon(replacement);
  EXPECT_FALSE(replacement.isOpen());
  EXPECT_EQ(np_fio_replace_commit(replacement), ZR_FIO_INVALID_ARGUMENT);
  EXPECT_EQ(dir.names(), std::vector<std::string>{"out.txt"});

  // A folder takes the target's name after the open: the rename fails, nothing is left.
  const std::string late = dir.file("late");
  ASSERT_EQ(np_fio_replace_open(late, replacement), ZR_FIO_OK);
  EXPECT_EQ(np_fio_puts(replacement.file(), "new"), ZR_FIO_OK);
  fs::create_directory(late);
  dir.write("late/inside.txt", "x");
  EXPECT_NE(np_fio_replace_commit(replacement), ZR_FIO_OK);
  EXPECT_FALSE(replacement.isOpen());
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"late", "out.txt"}));
  EXPECT_EQ(TempDir::read(dir.file("late/inside.txt")), "x");

  // Committed: in place, and the object is ready for another file.
  ASSERT_EQ(np_fio_replace_open(target, replacement), ZR_FIO_OK);
  EXPECT_EQ(np_fio_text_write(replacement.file(), "committed"), 9);
  EXPECT_EQ(np_fio_replace_commit(replacement), ZR_FIO_OK);
  EXPECT_EQ(TempDir::read(target), "committed");
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"late", "out.txt"}));
}

TEST(FioReplace, ReportsWhyTheFileCannotBeReplaced) {
  TempDir dir;
  dir.write("file.txt", "x");
  fs::create_directory(dir.file("folder"));
  const struct {
    const char* label;
    std::string path;
    int expected;
  } cases[] = {
      {"missing parent folder", dir.file("absent/report.txt"), ZR_FIO_NOT_FOUND},
      {"path names a folder", dir.file("folder"), ZR_FIO_IS_A_DIRECTORY},
      {"file used as a folder", dir.file("file.txt/report.txt"), ZR_FIO_NOT_A_DIRECTORY},
      {"name too long", dir.file(kLongName), ZR_FIO_PATH_TOO_LONG},
      {"empty path", "", ZR_FIO_INVALID_ARGUMENT},
  };
  for (const auto& c : cases) {
    NpFioReplacement replacement;
    EXPECT_EQ(np_fio_replace_open(c.path, replacement), c.expected) << c.label;
    EXPECT_FALSE(replacement.isOpen()) << c.label;
    EXPECT_EQ(np_fio_replace(c.path, "text"), c.expected) << c.label;
  }
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"file.txt", "folder"}));
  EXPECT_TRUE(fs::is_empty(dir.file("folder")));

  // A longest allowed name still has room for its temporary file's.
  const std::string longest = dir.file(std::string(255, 'n'));
  EXPECT_EQ(np_fio_replace(longest, "long"), ZR_FIO_OK);
  EXPECT_EQ(TempDir::read(longest), "long");
}

// A save killed before its end leaves its temporary ("<name>.tmp-<pid>-<hex>"); the next save of
// the same target removes it, but never a temporary whose writer may still be at work: one
// locked by its writer, or one of a running process written within the last minute (made, not
// yet locked). Only regular files named so are removed, and only those of this target.
TEST(FioReplace, RemovesTheTemporariesOfDeadWritersOnly) {
  // A process id that no process has: one of a child that ended and was reaped.
  const pid_t dead = ::fork();
  ASSERT_GE(dead, 0);
  if (dead == 0) _exit(0);
  ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);
  const std::string self = std::to_string(::getpid());
  const std::string gone = std::to_string(dead);
  const std::string hex = "0123456789abcdef";
  struct Case {
    const char* label;
    std::string name;
    enum { kFile, kLink, kFolder } kind;
    bool locked;    // an open file description elsewhere holds its lock
    bool oldWrite;  // last written two minutes ago
    bool removed;
  };
  const Case cases[] = {
      {"dead writer", "out.txt.tmp-" + gone + "-" + hex, Case::kFile, false, false, true},
      {"dead writer, long ago", "out.txt.tmp-" + gone + "-" + hex.substr(1) + "0", Case::kFile,
       false, true, true},
      {"dead by its id, locked: a writer elsewhere", "out.txt.tmp-" + gone + "-ffffffffffffffff",
       Case::kFile, true, false, false},
      {"running writer, just made", "out.txt.tmp-" + self + "-" + hex, Case::kFile, false, false,
       false},
      {"running id, unlocked long ago: the id was reused",
       "out.txt.tmp-" + self + "-aaaaaaaaaaaaaaaa", Case::kFile, false, true, true},
      {"running writer, locked", "out.txt.tmp-" + self + "-bbbbbbbbbbbbbbbb", Case::kFile, true,
       true, false},
      {"link named so", "out.txt.tmp-" + gone + "-cccccccccccccccc", Case::kLink, false, false,
       false},
      {"folder named so", "out.txt.tmp-" + gone + "-dddddddddddddddd", Case::kFolder, false, false,
       false},
      {"another target's", "other.txt.tmp-" + gone + "-" + hex, Case::kFile, false, false, false},
      {"no process id", "out.txt.tmp-" + hex, Case::kFile, false, false, false},
      {"a name that only starts so", "out.txt.tmp-" + gone + "-" + hex + "0", Case::kFile, false,
       false, false},
  };
  TempDir dir;
  const std::string victim = dir.write("victim", "someone else's file");
  std::vector<int> locks;
  for (const Case& c : cases) {
    const std::string where = dir.file(c.name);
    if (c.kind == Case::kLink) fs::create_symlink(victim, where);
    if (c.kind == Case::kFolder) fs::create_directory(where);
    if (c.kind != Case::kFile) continue;
    dir.write(c.name, "password");
    if (c.oldWrite) {
      const struct timespec times[2] = {{::time(nullptr) - 120, 0}, {::time(nullptr) - 120, 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, where.c_str(), times, 0), 0);
    }
    if (c.locked) {
      const int fd = ::open(where.c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::flock(fd, LOCK_EX), 0);
      locks.push_back(fd);
    }
  }
  ASSERT_EQ(np_fio_replace(dir.file("out.txt"), "saved"), ZR_FIO_OK);
  EXPECT_EQ(TempDir::read(dir.file("out.txt")), "saved");
  for (const Case& c : cases) {
    EXPECT_EQ(!c.removed, fs::exists(fs::symlink_status(dir.file(c.name)))) << c.label;
  }
  EXPECT_EQ(TempDir::read(victim), "someone else's file");
  for (int fd : locks) ::close(fd);
}

// The temporary of a save under way stays while another save of the same target ends, and still
// takes its place at its own end.
TEST(FioReplace, ALiveWritersTemporaryIsKept) {
  TempDir dir;
  const std::string target = dir.file("out.txt");
  NpFioReplacement first;
  ASSERT_EQ(np_fio_replace_open(target, first), ZR_FIO_OK);
  EXPECT_EQ(np_fio_puts(first.file(), "first"), ZR_FIO_OK);
  ASSERT_EQ(np_fio_replace(target, "second"), ZR_FIO_OK);
  EXPECT_EQ(dir.names().size(), 2u) << "the first save's temporary stays";
  EXPECT_EQ(np_fio_replace_commit(first), ZR_FIO_OK);
  EXPECT_EQ(TempDir::read(target), "first");
  EXPECT_EQ(dir.names(), std::vector<std::string>{"out.txt"});
}

// What must be a regular file is never written in place: a pipe, a device or a socket at the
// target is refused at once, and the one there stays.
TEST(FioReplace, RegularOnlyRefusesPipesAndDevices) {
  TempDir dir;
  const std::string pipe = dir.file("pipe");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  NpFioReplaceOptions options;
  options.regularOnly = true;
  // A reader, so that a write into the pipe would not wait for one but be seen.
  const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(np_fio_replace(pipe, "text", options), ZR_FIO_NOT_REGULAR);
  char byte;
  EXPECT_GE(0, ::read(reader, &byte, 1)) << "the text went into the pipe";
  ::close(reader);
  EXPECT_EQ(np_fio_replace("/dev/null", "text", options), ZR_FIO_NOT_REGULAR);
  struct stat info;
  ASSERT_EQ(::lstat(pipe.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  EXPECT_EQ(dir.names(), std::vector<std::string>{"pipe"});
  // A regular file and a link are replaced as ever.
  fs::create_symlink(dir.file("absent"), dir.file("link"));
  EXPECT_EQ(np_fio_replace(dir.file("link"), "text", options), ZR_FIO_OK);
  EXPECT_EQ(TempDir::read(dir.file("link")), "text");
  EXPECT_FALSE(fs::exists(dir.file("absent")));
}

// A pipe cannot be replaced: its reader gets the text.
TEST(FioReplace, WritesIntoAPipeInPlace) {
  TempDir dir;
  const std::string pipe = dir.file("pipe");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] { received = TempDir::read(pipe); });
  EXPECT_EQ(np_fio_replace(pipe, "through the pipe"), ZR_FIO_OK);
  reader.join();
  EXPECT_EQ(received, "through the pipe");
  struct stat info;
  ASSERT_EQ(::lstat(pipe.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  EXPECT_EQ(dir.names(), std::vector<std::string>{"pipe"});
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
                       ZR_FIO_NOT_REGULAR,
                       ZR_FIO_LOCK_TIMEOUT,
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
