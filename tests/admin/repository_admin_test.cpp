/*
 * Exercises the objects that administer a list of repositories, from their creation through list
 * changes to deleting and opening files. A typical test makes an object over a list path in a
 * temporary folder, changes the list through it, then compares return values, the RL-numbered
 * error text and the bytes on disk. Changes go straight to the file, whereas listing walks what
 * the last refresh loaded, so a test refreshes before it lists. The list is shared by objects,
 * threads and processes, so several tests plant links, pipes or held locks around it and check
 * that a refused change leaves the file as it was. The last tests leave the list aside and cover
 * file deletion, the registry of configured names and the choice of connection text.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "admin/repository_admin_impl.h"
#include "platform/dac/dac_connection_text.h"
#include "platform/text/np_lex.h"
#include "tests/support/child_process.h"
#include "tests/support/log_capture.h"
#include "tests/support/scoped_config.h"
#include "tests/support/temp_dir.h"
#include "zorvanex/zr_release_ptr.h"
#include "zorvanex/zr_repository_admin.h"
#include "zorvanex/zr_repository_registry.h"

namespace {

using AdminPtr = ZrReleasePtr<RepositoryAdmin>;

// Flag 0 makes the list path mandatory, so an empty path gives a null pointer here. The returned
// AdminPtr owns the object; callers check it for null before use where creation itself is in
// question.
AdminPtr makeAdmin(const std::string& listFile) {
  return AdminPtr(createRepositoryAdmin(0, listFile.c_str()));
}

// One listed repository, copied out of the output arguments of getNextRepository so that a test
// can hold the whole list and compare entries by index.
struct Listed {
  std::string name;
  bool isDefault;
  std::string connection;
  std::string owner;
  std::string status;
  std::string versionText;
  bool isFileBased;
};

// Walks the object's own cursor until it reports the end. The same variables are filled on each
// turn, so their values are copied into a new entry before the next call. The walk shows what the
// last refresh loaded, not the file as it is now: call refreshRepositoryList first.
std::vector<Listed> listAll(RepositoryAdmin& admin) {
  std::vector<Listed> all;
  ZrbString name, connection, owner, status, versionText;
  bool isDefault = false;
  bool isFileBased = false;
  while (admin.getNextRepository(name, isDefault, connection, owner, status, versionText,
                                 isFileBased)) {
    all.push_back({name.str(), isDefault, connection.str(), owner.str(), status.str(),
                   versionText.str(), isFileBased});
  }
  return all;
}

// Refreshes without probing (first argument) and without limiting the list to current repositories
// (second), then keeps the names in list order. EXPECT is needed because ASSERT cannot be used in
// a function that returns a value; after a failed refresh the failure is recorded and the walk
// still runs.
std::vector<std::string> namesAfterRefresh(RepositoryAdmin& admin) {
  EXPECT_TRUE(admin.refreshRepositoryList(false, false)) << admin.getErrorMessage().str();
  std::vector<std::string> names;
  for (const Listed& entry : listAll(admin)) names.push_back(entry.name);
  return names;
}

// Keeps both kinds of message in one vector, each marked with its kind, so a test can compare
// their order as well as their text. The object is passed to the administration object by plain
// pointer and must stay alive while it is set there.
class RecordingCallback final : public RepositoryStatusCallback {
 public:
  bool status(const ZrbString& message) override {
    lines.push_back("status " + message.str());
    return true;
  }
  void trace(const ZrbString& message) override { lines.push_back("trace " + message.str()); }
  std::vector<std::string> lines;
};

// A null and an empty path are refused alike, with the reason left in the text that
// getRepositoryAdminError returns.
TEST(CreateRepositoryAdmin, NullListWithoutFlagFailsWithReason) {
  EXPECT_EQ(nullptr, createRepositoryAdmin(0, nullptr));
  EXPECT_STREQ("No repository config file specified", getRepositoryAdminError());
  EXPECT_EQ(nullptr, createRepositoryAdmin(0, ""));
  EXPECT_STREQ("No repository config file specified", getRepositoryAdminError());

  TempDir dir;
  AdminPtr admin = makeAdmin(dir.file("repos.lst"));
  ASSERT_NE(nullptr, admin);
  // The two failures above left a reason behind; a creation that succeeds clears it. The last
  // check of this test shows that creation alone does not make the list file.
  EXPECT_STREQ("", getRepositoryAdminError());
  EXPECT_EQ(dir.file("repos.lst"), admin->getConfigFile().str());
  EXPECT_EQ(6, admin->getCurrentVersion());
  EXPECT_FALSE(std::filesystem::exists(dir.file("repos.lst")));
}

// Two ways for the path to fail: "plain" is a regular file, so nothing can lie beneath it, and a
// name of 5000 characters is longer than the file system takes.
TEST(CreateRepositoryAdmin, PathThatCannotBeExaminedFailsWith1294) {
  TempDir dir;
  const std::string file = dir.write("plain", "x");
  const std::string tooLong = dir.file(std::string(5000, 'n'));
  // The long path must stay last: the check after the loop reads the error text of the latest
  // creation, and only that message is long enough to fill the buffer.
  for (const std::string& path : {file + "/repos.lst", tooLong}) {
    SCOPED_TRACE(path.substr(0, 80));
    EXPECT_EQ(nullptr, createRepositoryAdmin(0, path.c_str()));
    const std::string error = getRepositoryAdminError();
    // rfind with position 0 looks at the start of the text only, so a result of 0 means "begins
    // with RL1294:".
    EXPECT_EQ(0u, error.rfind("RL1294:", 0)) << error;
    EXPECT_LE(error.size(), 255u);
  }
  // The message of the long path is cut to the buffer's 255 bytes.
  EXPECT_EQ(255u, std::string(getRepositoryAdminError()).size());
}

// Threads fail at the same time for two different reasons whose texts differ greatly in length, so
// a text mixed from both, or cut by the other, would match neither. Both whole texts are fixed
// beforehand on one thread.
TEST(CreateRepositoryAdmin, ConcurrentFailuresNeverTearTheErrorText) {
  TempDir dir;
  const std::string file = dir.write("plain", "x");
  const std::string badPath = file + "/" + std::string(150, 'q');
  ASSERT_EQ(nullptr, createRepositoryAdmin(0, badPath.c_str()));
  const std::string longText = getRepositoryAdminError();
  const std::string shortText = "No repository config file specified";
  ASSERT_EQ(0u, longText.rfind("RL1294:", 0));

  std::atomic<int> torn{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 300; ++i) {
        // Neighbouring threads take opposite reasons in the same round: for i = 0, threads 0 and 2
        // pass null while 1 and 3 pass the bad path, and for i = 1 they swap. Both calls fail, so
        // there is no object to release.
        createRepositoryAdmin(0, (t + i) % 2 == 0 ? nullptr : badPath.c_str());
        const std::string seen = getRepositoryAdminError();
        // A thread may see the reason of another thread's failure, or none; only a text that is
        // neither whole nor empty counts as torn.
        if (seen != longText && seen != shortText && !seen.empty()) ++torn;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(0, torn.load());
}

// With kRepositoryAdminNoListFile the given path is dropped, as the empty getConfigFile shows.
// Creation succeeds, and the failure comes only once an operation needs the list.
TEST(RepositoryAdminWithoutList, ListOperationsFailWith1295) {
  AdminPtr admin(createRepositoryAdmin(kRepositoryAdminNoListFile, "/ignored/repos.lst"));
  ASSERT_NE(nullptr, admin);
  EXPECT_TRUE(admin->getConfigFile().isEmpty());
  EXPECT_TRUE(admin->getErrorMessage().isEmpty());

  struct Operation {
    const char* label;
    bool (*run)(RepositoryAdmin&);
  };
  // The lambdas capture nothing, so they convert to plain function pointers and the table needs no
  // std::function.
  const Operation operations[] = {
      {"refresh", [](RepositoryAdmin& a) { return a.refreshRepositoryList(false, false); }},
      {"add", [](RepositoryAdmin& a) { return a.addRepository("/r.db", "", "r", true); }},
      {"remove", [](RepositoryAdmin& a) { return a.removeRepository("r"); }},
      {"set default", [](RepositoryAdmin& a) { return a.setDefaultRepository("r"); }},
  };
  for (const Operation& operation : operations) {
    SCOPED_TRACE(operation.label);
    EXPECT_FALSE(operation.run(*admin));
    EXPECT_TRUE(admin->getErrorMessage().startsWith("RL1295:")) << admin->getErrorMessage().str();
  }
  EXPECT_FALSE(std::filesystem::exists("/ignored/repos.lst"));
}

TEST(RepositoryAdminList, AddSetDefaultRemoveRoundTrip) {
  TempDir dir;
  const std::string path = dir.file("repos.lst");
  AdminPtr admin = makeAdmin(path);
  ASSERT_NE(nullptr, admin);
  ZrbString name, connection, owner, status, versionText;
  bool isDefault = false, isFileBased = false;
  // Nothing has been refreshed yet, so the walk ends at once instead of reading the file by
  // itself.
  EXPECT_FALSE(admin->getNextRepository(name, isDefault, connection, owner, status, versionText,
                                        isFileBased));

  ASSERT_TRUE(admin->addRepository("/data/sales.db", "", "Sales", true))
      << admin->getErrorMessage().str();
  ASSERT_TRUE(admin->addRepository("/data/o'k.db", "", "It's", true));
  ASSERT_TRUE(admin->addRepository("/data/hr.db", "", "HR", true));
  // The exact bytes matter, since other tests write this format by hand: a first line naming the
  // default, then one line per entry with connection, owner and type letter, each line ended by CR
  // LF. A quote inside a value is doubled, so It's becomes 'It''s'. The first entry added became
  // the default without being asked for.
  EXPECT_EQ(
      "$defaultrepos='Sales'\r\n"
      "'Sales'='/data/sales.db' '' 'F'\r\n"
      "'It''s'='/data/o''k.db' '' 'F'\r\n"
      "'HR'='/data/hr.db' '' 'F'\r\n",
      TempDir::read(path));

  ASSERT_TRUE(admin->refreshRepositoryList(false, false));
  std::vector<Listed> listed = listAll(*admin);
  ASSERT_EQ(3u, listed.size());
  EXPECT_EQ("Sales", listed[0].name);
  EXPECT_TRUE(listed[0].isDefault);
  EXPECT_EQ("It's", listed[1].name);
  EXPECT_EQ("/data/o'k.db", listed[1].connection);
  EXPECT_TRUE(listed[1].isFileBased);
  EXPECT_EQ("unknown", listed[1].status);
  EXPECT_EQ("unknown", listed[1].versionText);

  // Names match whatever their case, here and in the removals below. Entries keep the order in
  // which they were added, so HR is found at index 2.
  ASSERT_TRUE(admin->setDefaultRepository("hr"));
  ASSERT_TRUE(admin->refreshRepositoryList(false, false));
  listed = listAll(*admin);
  ASSERT_EQ(3u, listed.size());
  EXPECT_FALSE(listed[0].isDefault);
  EXPECT_TRUE(listed[2].isDefault);

  ASSERT_TRUE(admin->removeRepository("SALES"));
  EXPECT_EQ((std::vector<std::string>{"It's", "HR"}), namesAfterRefresh(*admin));

  // An unknown name saves the list unchanged; as default it leaves none flagged, so the first
  // entry becomes the default.
  const std::string before = TempDir::read(path);
  EXPECT_TRUE(admin->removeRepository("nobody"));
  EXPECT_EQ(before, TempDir::read(path));
  EXPECT_TRUE(admin->setDefaultRepository("nobody"));
  EXPECT_EQ(0u, TempDir::read(path).find("$defaultrepos='It''s'\r\n"));

  // Removing the last entry also drops the line naming the default: the file stays, with no bytes
  // in it, and such a file refreshes well as an empty list.
  ASSERT_TRUE(admin->removeRepository("it's"));
  ASSERT_TRUE(admin->removeRepository("hr"));
  EXPECT_EQ("", TempDir::read(path));
  EXPECT_TRUE(namesAfterRefresh(*admin).empty());
}

// Administration objects changing one list at once (on threads here, in processes alike) each
// read, change and write it back as one step: no change is written over by another.
TEST(RepositoryAdminList, ChangesAtOnceAreAllKept) {
  TempDir dir;
  const std::string list = dir.file("repos.lst");
  constexpr int kWriters = 3;
  constexpr int kEntries = 20;
  std::atomic<int> failures{0};
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    // Each thread has an administration object of its own, so the writers meet only at the list
    // file, as separate processes would.
    writers.emplace_back([&, w] {
      AdminPtr admin = makeAdmin(list);
      for (int i = 0; i < kEntries; ++i) {
        const std::string name = "w" + std::to_string(w) + "-" + std::to_string(i);
        if (admin == nullptr ||
            !admin->addRepository(ZrbString("/r/" + name + ".db"), "", ZrbString(name), true)) {
          ++failures;
        }
      }
      // Setting the default rewrites the whole list too. Done while other threads still add, it
      // would drop their entries if it wrote back a list read before those were saved.
      const ZrbString first("w" + std::to_string(w) + "-0");
      if (admin != nullptr && !admin->setDefaultRepository(first)) ++failures;
    });
  }
  for (std::thread& writer : writers) writer.join();
  EXPECT_EQ(failures.load(), 0);
  AdminPtr reader = makeAdmin(list);
  ASSERT_NE(reader, nullptr);
  // The names differ between writers (w0-0 to w2-19), so no add is refused as a duplicate and 3 *
  // 20 = 60 entries must remain.
  EXPECT_EQ(namesAfterRefresh(*reader).size(), static_cast<size_t>(kWriters * kEntries));
}

// A refused add must give its reason and leave the file byte for byte as it was, so the cases can
// run one after another on the same list.
TEST(RepositoryAdminList, AddRefusals) {
  TempDir dir;
  const std::string path = dir.file("repos.lst");
  AdminPtr admin = makeAdmin(path);
  ASSERT_TRUE(admin->addRepository("/data/sales.db", "", "Sales", true));
  const std::string before = TempDir::read(path);

  struct Case {
    const char* label;
    ZrbString connection;
    ZrbString owner;
    ZrbString name;
    bool isFileBased;
    const char* prefix;  // null: any reason
  };
  // The quote case is measured by what would be written: with a limit of 1,048,576 bytes the owner
  // has 524,289 quotes, which fit, but doubled they take 1,048,578. The NUL case passes the length
  // 3, as the text would otherwise end at the NUL. In the last case the reason comes from opening
  // the database, so only its presence is checked; a file-based entry is accepted even when its
  // file is missing.
  const Case cases[] = {
      {"same name in another case", "/other.db", "", "sALES", true, "RL1305:"},
      {"line break in the name", "/x.db", "", "x\r\ny", true, "RL1330:"},
      {"line break in the connection", "/x\n.db", "", "x", true, "RL1330:"},
      {"NUL in the owner", "HOST=h", ZrbString(std::string("a\0b", 3)), "x", false, "RL1330:"},
      {"the keyword as name", "/x.db", "", "$defaultrepos", true, "RL1331:"},
      {"a connection of 1 MiB", ZrbString(std::string(kNpLexMaxLine, 'c')), "", "x", true,
       "RL1332:"},
      {"quotes that double past the line limit", "/x.db",
       ZrbString(std::string(kNpLexMaxLine / 2 + 1, '\'')), "x", true, "RL1332:"},
      {"database that cannot be opened", "ZRXTYPE=NOSUCHDRIVER", "ops", "x", false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_FALSE(admin->addRepository(c.connection, c.owner, c.name, c.isFileBased));
    const ZrbString error = admin->getErrorMessage();
    if (c.prefix != nullptr) {
      EXPECT_TRUE(error.startsWith(c.prefix)) << error.str();
    } else {
      EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_EQ(before, TempDir::read(path));
  }
}

// The longest line the list lexer reads is accepted and reads back; one byte more is refused.
TEST(RepositoryAdminList, LongestLineTheListReads) {
  TempDir dir;
  const std::string path = dir.file("repos.lst");
  AdminPtr admin = makeAdmin(path);
  // The line is 'x'='<connection>' '' 'F': the lexer holds 11 bytes besides the connection (the
  // two blanks between values it does not hold).
  const std::string longest(kNpLexMaxLine - 11, 'c');
  // The 11 bytes are 3 for 'x', 1 for the equals sign, 2 quotes around the connection, 2 for the
  // empty owner and 3 for 'F'. The line that is too long comes first: had it been saved after all,
  // the next add would fail because the name x is taken.
  EXPECT_FALSE(admin->addRepository(longest + "c", "", "x", true));
  EXPECT_TRUE(admin->getErrorMessage().startsWith("RL1332:"));
  ASSERT_TRUE(admin->addRepository(longest, "", "x", true)) << admin->getErrorMessage().str();
  ASSERT_TRUE(admin->refreshRepositoryList(false, false)) << admin->getErrorMessage().str();
  EXPECT_EQ(namesAfterRefresh(*admin), std::vector<std::string>{"x"});
}

// The list is saved through a temporary file of its own: a link or a folder planted at any name
// beside it is neither followed nor used (the other file stays as it was, the list is a file
// holding the new entry). A new list holds passwords and is its owner's alone; an existing one
// keeps its permission bits within 0640.
TEST(RepositoryAdminList, SavesOnlyThroughAFileOfItsOwn) {
  struct Case {
    const char* label;
    bool linkAtTemporaryName;
    bool folderAtTemporaryName;
    int existingMode;  // -1: no list yet
  };
  const Case cases[] = {
      {"link at the old temporary name, new list", true, false, -1},
      {"link at the old temporary name, existing list", true, false, 0644},
      {"folder at the old temporary name", false, true, 0640},
      {"new list", false, false, -1},
      {"existing private list", false, false, 0600},
      {"existing group-readable list", false, false, 0640},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    const std::string path = dir.file("repos.lst");
    const std::string victim = dir.write("victim", "someone else's file");
    // Content and mode of the other file are both watched: a write through the link would change
    // the one, a chmod through it the other.
    ASSERT_EQ(0, ::chmod(victim.c_str(), 0444));
    if (c.existingMode >= 0) {
      dir.write("repos.lst", "$defaultrepos='a'\r\n'a'='/a.db' '' 'F'\r\n");
      // chmod sets the bits exactly, whereas the mode given when a file is created is cut by the
      // umask.
      ASSERT_EQ(0, ::chmod(path.c_str(), static_cast<mode_t>(c.existingMode)));
    }
    if (c.linkAtTemporaryName) std::filesystem::create_symlink(victim, path + ".t");
    if (c.folderAtTemporaryName) std::filesystem::create_directory(path + ".t");
    const std::vector<std::string> before = dir.names();

    AdminPtr admin = makeAdmin(path);
    ASSERT_NE(nullptr, admin);
    ASSERT_TRUE(admin->addRepository("/data/b.db", "", "b", true))
        << admin->getErrorMessage().str();

    EXPECT_EQ("someone else's file", TempDir::read(victim));
    struct stat info;
    // lstat looks at the entry itself. With stat, a link standing at the list's path would pass as
    // the regular file it leads to.
    ASSERT_EQ(0, ::lstat(victim.c_str(), &info));
    EXPECT_EQ(0444u, info.st_mode & 07777);
    ASSERT_EQ(0, ::lstat(path.c_str(), &info));
    EXPECT_TRUE(S_ISREG(info.st_mode));
    // An existing mode is cut to 0640: 0644 becomes 0640, so others lose their read access, while
    // 0600 and 0640 stay. A new list gets 0600.
    EXPECT_EQ(c.existingMode >= 0 ? static_cast<unsigned>(c.existingMode) & 0640u : 0600u,
              info.st_mode & 07777);
    EXPECT_NE(std::string::npos, TempDir::read(path).find("'b'='/data/b.db' '' 'F'"));
    EXPECT_EQ(c.linkAtTemporaryName, std::filesystem::is_symlink(path + ".t"));
    EXPECT_EQ(c.folderAtTemporaryName, std::filesystem::is_directory(path + ".t"));
    std::vector<std::string> after = before;
    // The expected names are those from before the change plus the list and its lock. The list may
    // already be among them, so a name is added only when it is not there; a leftover temporary
    // would show up as an extra name.
    for (const char* made : {"repos.lst", "repos.lst.lock"}) {
      if (std::find(after.begin(), after.end(), made) == after.end()) after.push_back(made);
    }
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, dir.names()) << "only the list and its lock are made";
  }
}

// A list that reads is never saved so that it no longer reads. An entry line can read and still
// be too long to write back (its quotes doubled, a connection without a type letter expanded):
// every change is then refused with RL1332 and the file stays as it was, except removing that
// very entry, which is the way out.
TEST(RepositoryAdminList, ChangesThatWouldLeaveTheListUnreadableAreRefused) {
  const std::string head = "$defaultrepos='a'\r\n'a'='/a.db' '' 'F'\r\n";
  // Both lines fit the limit when read but not when written. The 600,000 quotes double to
  // 1,200,000 bytes, over 1,048,576. The unquoted line has 4 + (limit - 10) = limit - 6 bytes;
  // written in full, 'big', the equals sign, the quotes, an empty owner and a quoted type letter
  // take 13 bytes beside the connection, which makes limit + 3.
  const struct {
    const char* label;
    std::string line;  // reads as the entry "big"
  } lists[] = {
      {"600,000 quotes between double quotes",
       "'big'=\"" + std::string(600000, '\'') + "\" '' 'C'"},
      {"an unquoted connection without a type letter, the line 1 MiB - 6 bytes",
       "big=" + std::string(kNpLexMaxLine - 10, 'd')},
  };
  // Two of these would alter nothing, removing an unknown name and setting the default that is
  // already set. They are refused as well, because each change writes the whole list back, the
  // long line included.
  const struct {
    const char* label;
    std::function<bool(RepositoryAdmin&)> change;
  } changes[] = {
      {"remove an unknown name", [](RepositoryAdmin& a) { return a.removeRepository("nobody"); }},
      {"remove another entry", [](RepositoryAdmin& a) { return a.removeRepository("a"); }},
      {"set the default", [](RepositoryAdmin& a) { return a.setDefaultRepository("a"); }},
      {"add", [](RepositoryAdmin& a) { return a.addRepository("/b.db", "", "b", true); }},
  };
  for (const auto& list : lists) {
    SCOPED_TRACE(list.label);
    TempDir dir;
    const std::string content = head + list.line + "\r\n";
    const std::string path = dir.write("repos.lst", content);
    AdminPtr admin = makeAdmin(path);
    ASSERT_NE(nullptr, admin);
    ASSERT_EQ((std::vector<std::string>{"a", "big"}), namesAfterRefresh(*admin));
    for (const auto& change : changes) {
      SCOPED_TRACE(change.label);
      EXPECT_FALSE(change.change(*admin));
      EXPECT_TRUE(admin->getErrorMessage().startsWith("RL1332:"))
          << admin->getErrorMessage().str().substr(0, 200);
      // Compared inside EXPECT_TRUE so that a failure does not print two texts of more than half a
      // megabyte each.
      EXPECT_TRUE(content == TempDir::read(path)) << "the list file changed";
      // The lock file stays after a refused change; no temporary may stay beside it.
      EXPECT_EQ((std::vector<std::string>{"repos.lst", "repos.lst.lock"}), dir.names());
    }
    EXPECT_EQ((std::vector<std::string>{"a", "big"}), namesAfterRefresh(*admin));
    // Without the long entry the rest can be written again, and the result is exactly the text
    // that stood before its line.
    ASSERT_TRUE(admin->removeRepository("big")) << admin->getErrorMessage().str();
    EXPECT_EQ(head, TempDir::read(path));
  }
}

// A value after the type letter makes the line malformed. Each change reads the list before it
// writes, so a list that does not read stops the change, and the text is kept for someone to
// repair by hand.
TEST(RepositoryAdminList, BrokenListFailsEveryListOperationAndIsKept) {
  TempDir dir;
  const std::string content = "'a'='/a.db' '' 'F' 'extra'\r\n";
  const std::string path = dir.write("repos.lst", content);
  AdminPtr admin = makeAdmin(path);
  ASSERT_NE(nullptr, admin);
  EXPECT_FALSE(admin->refreshRepositoryList(false, false));
  EXPECT_TRUE(admin->getErrorMessage().startsWith("RL1296:"));
  EXPECT_FALSE(admin->addRepository("/b.db", "", "b", true));
  EXPECT_FALSE(admin->removeRepository("a"));
  EXPECT_FALSE(admin->setDefaultRepository("a"));
  EXPECT_EQ(content, TempDir::read(path));
}

struct ListChange {
  const char* label;
  bool (*run)(RepositoryAdmin&);
};

// Remove and set default name "a", the entry in the lists the lock tests write, so there the lock
// is the only reason for them to fail.
const ListChange kListChanges[] = {
    {"add", [](RepositoryAdmin& a) { return a.addRepository("/b.db", "", "b", true); }},
    {"remove", [](RepositoryAdmin& a) { return a.removeRepository("a"); }},
    {"set default", [](RepositoryAdmin& a) { return a.setDefaultRepository("a"); }},
};

// A pipe at the list's path is refused at once (RL1333) by every list operation: nothing waits
// for its other end, nothing is read from it or written into it.
TEST(RepositoryAdminList, APipeAtTheListsPathIsRefusedAtOnce) {
  TempDir dir;
  const std::string path = dir.file("repos.lst");
  ASSERT_EQ(0, ::mkfifo(path.c_str(), 0600));
  // Opening a pipe without a partner can block for good, so the checks run in a child that is
  // ended if it hangs. A failed check inside the child would not reach this process's test result,
  // hence the numbered return values.
  const int result = resultInGuardedChild([&] {
    AdminPtr admin = makeAdmin(path);
    if (admin == nullptr) return 1;
    if (admin->refreshRepositoryList(false, false)) return 2;
    if (!admin->getErrorMessage().startsWith("RL1333:")) return 3;
    for (const ListChange& change : kListChanges) {
      if (change.run(*admin)) return 4;
      if (!admin->getErrorMessage().startsWith("RL1333:")) return 5;
    }
    return 0;
  });
  EXPECT_EQ(0, result) << "1-5: a check failed; -1: the child waited for the pipe";
  struct stat info;
  ASSERT_EQ(0, ::lstat(path.c_str(), &info));
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// A change is never made without the list's lock: a lock file that cannot be taken fails it with
// RL1335 naming the lock and why; the list and whatever was planted stay as they were.
TEST(RepositoryAdminList, ALockThatCannotBeTakenFailsTheChange) {
  struct Case {
    const char* label;
    std::function<void(const std::string& lock, const std::string& victim)> plant;
    const char* reason;
  };
  // A vector, because the permission case is appended only when the test does not run as the
  // superuser.
  std::vector<Case> cases = {
      {"link at the lock's name",
       [](const std::string& lock, const std::string& victim) {
         std::filesystem::create_symlink(victim, lock);
       },
       "too many symbolic links"},
      {"folder at the lock's name",
       [](const std::string& lock, const std::string&) { std::filesystem::create_directory(lock); },
       "folder"},
      {"pipe at the lock's name",
       [](const std::string& lock, const std::string&) {
         // A failing ASSERT inside a lambda leaves only the lambda; the test itself goes on and
         // the checks on the error text then fail.
         ASSERT_EQ(0, ::mkfifo(lock.c_str(), 0600));
       },
       "not a regular file"},
  };
  if (::geteuid() != 0) {  // permissions bind all but the superuser
    cases.push_back({"lock file without permission",
                     [](const std::string& lock, const std::string&) {
                       // Makes an empty file and closes it at once. The braces matter: with
                       // parentheses the statement would declare a new stream named lock and open
                       // nothing.
                       std::ofstream{lock};
                       ASSERT_EQ(0, ::chmod(lock.c_str(), 0));
                     },
                     "permission denied"});
  }
  for (const Case& c : cases) {
    for (const ListChange& change : kListChanges) {
      SCOPED_TRACE(std::string(c.label) + ", " + change.label);
      TempDir dir;
      const std::string content = "$defaultrepos='a'\r\n'a'='/a.db' '' 'F'\r\n";
      const std::string path = dir.write("repos.lst", content);
      const std::string victim = dir.write("victim", "someone else's file");
      // The obstacle must stand before the change runs, as the change takes the lock first. Each
      // pair of obstacle and change gets a folder of its own, so nothing carries over.
      c.plant(path + ".lock", victim);
      AdminPtr admin = makeAdmin(path);
      ASSERT_NE(nullptr, admin);
      EXPECT_FALSE(change.run(*admin));
      const ZrbString error = admin->getErrorMessage();
      EXPECT_TRUE(error.startsWith("RL1335:")) << error.str();
      EXPECT_NE(std::string::npos, error.find(path + ".lock")) << error.str();
      EXPECT_NE(std::string::npos, error.find(c.reason)) << error.str();
      EXPECT_EQ(content, TempDir::read(path));
      EXPECT_EQ("someone else's file", TempDir::read(victim));
    }
  }
}

// A lock another process holds is waited for within REPOS/REPOSITORY_LIST_LOCK_WAIT, then the
// change fails with RL1336 and the list stays as it was; once the holder ends, the change is made.
TEST(RepositoryAdminList, ALockHeldPastTheWaitFailsTheChange) {
  ScopedConfig config({{"REPOS/REPOSITORY_LIST_LOCK_WAIT", "0.2"}});
  TempDir dir;
  const std::string content = "$defaultrepos='a'\r\n'a'='/a.db' '' 'F'\r\n";
  const std::string path = dir.write("repos.lst", content);
  AdminPtr admin = makeAdmin(path);
  ASSERT_NE(nullptr, admin);
  {
    // The inner block bounds the holder's life: at its end the lock is given up, which the
    // successful changes further down rely on.
    LockHeldByChild holder(path + ".lock");
    ASSERT_TRUE(holder.held());
    for (const ListChange& change : kListChanges) {
      SCOPED_TRACE(change.label);
      // In a child the alarm ends, should the change wait for the lock without bound.
      const int result = resultInGuardedChild([&] {
        // The child works on its own copy of the object, so the error text must be examined here;
        // the parent sees only the number, and the list file on disk.
        if (change.run(*admin)) return 1;
        const ZrbString error = admin->getErrorMessage();
        if (!error.startsWith("RL1336:") || error.find(path + ".lock") == std::string::npos ||
            error.find("0.2 seconds") == std::string::npos)
          return 2;
        return 0;
      });
      EXPECT_EQ(0, result) << "1-2: a check failed; -1: the change waited for the lock";
      EXPECT_EQ(content, TempDir::read(path));
    }
  }
  // The changes now run in order on one list: b is added, a removed, then a set as default
  // although it is gone. The last still succeeds, since an unknown name as default is no failure.
  for (const ListChange& change : kListChanges) {
    EXPECT_TRUE(change.run(*admin)) << change.label << ": " << admin->getErrorMessage().str();
  }
}

// The option takes plain decimal seconds from 0 to 86400, in steps no finer than a millisecond.
// Whatever does not fit falls back to 30 seconds instead of being rounded or cut: 0.001 gives 1
// ms, but 0.0001 gives 30000, not 0. A plain 0 is a valid value and means no wait.
TEST(RepositoryAdminList, LockWaitOptionIsReadAsSeconds) {
  const struct {
    const char* value;  // null: unset
    int milliseconds;
  } cases[] = {{nullptr, 30000},  {"", 30000},         {"0", 0},
               {"0.2", 200},      {"1.5", 1500},       {"12", 12000},
               {"0.001", 1},      {"86400", 86400000}, {"86401", 30000},
               {"0.0001", 30000}, {"-1", 30000},       {"abc", 30000},
               {"1e3", 30000},    {".", 30000},        {"99999999999999999999", 30000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value != nullptr ? c.value : "unset");
    ScopedConfig config;
    if (c.value != nullptr) config.set("REPOS/REPOSITORY_LIST_LOCK_WAIT", c.value);
    EXPECT_EQ(c.milliseconds, listLockWait().milliseconds);
  }
}

// A complete text holding format characters is logged as it is.
TEST(RepositoryAdminList, FailureTextIsLoggedUnformatted) {
  TempDir dir;
  // The folder's name puts %s, %d and %n into the path and so into the error text. Used as a
  // format, the text would make the logger read arguments that were never passed; logged as it is,
  // it equals getErrorMessage exactly.
  std::filesystem::create_directory(dir.path() / "odd%s%d%n");
  const std::string path = dir.write("odd%s%d%n/repos.lst", "'a'=\r\n");
  AdminPtr admin = makeAdmin(path);
  ASSERT_NE(nullptr, admin);
  LogCapture capture;
  EXPECT_FALSE(admin->refreshRepositoryList(false, false));
  const ZrbString error = admin->getErrorMessage();
  EXPECT_TRUE(error.startsWith("RL1297:")) << error.str();
  EXPECT_NE(std::string::npos, error.find(path)) << error.str();
  const std::vector<LogRecord> logged = capture.withPrefix("RL1297:", 5);
  ASSERT_EQ(1u, logged.size());
  EXPECT_EQ(error.str(), logged[0].text);
  EXPECT_EQ("ZR.Repos.ReposAdmin.RepositoryAdminImpl", logged[0].logger);
}

TEST(RepositoryAdminList, ProbingRefreshReportsRepositoriesThatDoNotOpen) {
  TempDir dir;
  AdminPtr admin = makeAdmin(dir.file("repos.lst"));
  ASSERT_TRUE(admin->addRepository(dir.file("missing.db"), "", "gone", true));
  // The refresh succeeds although the repository does not open: the failure is told by the entry's
  // status and the error message, and the entry stays in the list.
  ASSERT_TRUE(admin->refreshRepositoryList(true, false));
  EXPECT_FALSE(admin->getErrorMessage().isEmpty());
  std::vector<Listed> listed = listAll(*admin);
  ASSERT_EQ(1u, listed.size());
  EXPECT_EQ("Failed to connect", listed[0].status);
  EXPECT_EQ("n/a", listed[0].versionText);
  EXPECT_TRUE(listed[0].isDefault);

  // Only current repositories: none, probed or not.
  ASSERT_TRUE(admin->refreshRepositoryList(true, true));
  EXPECT_TRUE(listAll(*admin).empty());
  ASSERT_TRUE(admin->refreshRepositoryList(false, true));
  EXPECT_TRUE(listAll(*admin).empty());
}

TEST(RepositoryAdminFiles, DeleteFileIsTrueOnlyWhenTheFileIsGone) {
  TempDir dir;
  AdminPtr admin = makeAdmin(dir.file("repos.lst"));
  RecordingCallback callback;
  admin->setStatusCallback(&callback);

  const std::string existing = dir.write("old.db", "data");
  // Success means that no file is left at the path, so a path where none ever was counts as
  // success too, while a folder is refused and kept.
  EXPECT_TRUE(admin->deleteFile(existing));
  EXPECT_FALSE(std::filesystem::exists(existing));
  EXPECT_TRUE(admin->deleteFile(dir.file("never.db")));

  const std::string folder = dir.file("folder.db");
  std::filesystem::create_directory(folder);
  EXPECT_FALSE(admin->deleteFile(folder));
  EXPECT_NE(std::string::npos, admin->getErrorMessage().find(folder));
  EXPECT_TRUE(std::filesystem::exists(folder));

  // The trace comes for each attempt, also for the missing file and the refused folder, so it
  // reports the intent and not the outcome.
  EXPECT_EQ((std::vector<std::string>{"trace Delete file " + existing,
                                      "trace Delete file " + dir.file("never.db"),
                                      "trace Delete file " + folder}),
            callback.lines);

  // A null callback puts the built-in one back instead of leaving none.
  admin->setStatusCallback(nullptr);
  // This fourth deletion adds no line to the recorder, so the count stays at 3. The reset also
  // matters for lifetime: the recorder is declared after the object and is destroyed before it.
  EXPECT_TRUE(admin->deleteFile(dir.file("never.db")));
  EXPECT_EQ(3u, callback.lines.size());
}

TEST(RepositoryAdminConfiguration, LooksNamesUpInTheConfigurationManager) {
  ASSERT_EQ(0, zrRegisterRepository("FileRepo", ZR_REPOSITORY_FILE, "/data/file.db", nullptr));
  ASSERT_EQ(0,
            zrRegisterRepository("DbRepo", ZR_REPOSITORY_DATABASE, "HOST=h;ZRXTYPE=PGSQL", "ops"));
  TempDir dir;
  AdminPtr admin = makeAdmin(dir.file("repos.lst"));

  // The preset text tells an untouched output from an emptied one. For a file repository the owner
  // is left alone, so "kept" survives; the database lookup below then overwrites it with "ops".
  ZrbString connection = "kept";
  ZrbString owner = "kept";
  bool isFileBased = false;
  ASSERT_TRUE(admin->getRepositoryConfiguration("filerepo", connection, owner, isFileBased));
  EXPECT_TRUE(isFileBased);
  EXPECT_EQ("/data/file.db", connection.str());
  EXPECT_EQ("kept", owner.str());

  ASSERT_TRUE(admin->getRepositoryConfiguration("DBREPO", connection, owner, isFileBased));
  EXPECT_FALSE(isFileBased);
  EXPECT_EQ("HOST=h;ZRXTYPE=PGSQL", connection.str());
  EXPECT_EQ("ops", owner.str());

  EXPECT_FALSE(admin->getRepositoryConfiguration("nobody", connection, owner, isFileBased));
  EXPECT_TRUE(admin->getErrorMessage().startsWith("RL1306:"));
  EXPECT_NE(std::string::npos, admin->getErrorMessage().find("nobody"));
  EXPECT_EQ(nullptr, admin->openRepositoryByName("nobody", false));
  EXPECT_TRUE(admin->getErrorMessage().startsWith("RL1306:"));

  // The registry outlives the administration object, so both names are taken out again; otherwise
  // later tests in this process would still find them.
  zrUnregisterRepository("FileRepo");
  zrUnregisterRepository("DbRepo");
}

// Opening a file depends on the configuration options, which decide how the file is reached.
// Without them the open fails, and the reason is both returned and logged.
TEST(RepositoryAdminOpen, FileOpenWithoutConfigurationOptionsFailsWith292) {
  TempDir dir;
  AdminPtr admin = makeAdmin(dir.file("repos.lst"));
  ScopedConfig config;
  config.unavailable();
  LogCapture capture;
  EXPECT_EQ(nullptr, admin->openFileRepository(dir.file("r.db"), false));
  EXPECT_TRUE(admin->getErrorMessage().startsWith("RL292:"));
  EXPECT_TRUE(capture.hasPrefix("RL292:", 5));
}

// Mode 0 hands the path over as it stands; mode 1 wraps it in a connection text for SQLITE. Only a
// clear "no" (false, no or 0, with case and outer blanks ignored in the values tried) selects mode
// 1; an unset, empty or unreadable value keeps mode 0.
TEST(RepositoryAdminOpen, ForceFileBasedChoosesHowAFileIsOpened) {
  struct Case {
    const char* label;
    const char* value;  // null: unset
    int mode;
  };
  const Case cases[] = {
      {"unset", nullptr, 0},   {"empty", "", 0},      {"true", "true", 0}, {"yes", "YES", 0},
      {"garbage", "maybe", 0}, {"false", "false", 1}, {"no", " no ", 1},   {"zero", "0", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScopedConfig config;
    if (c.value != nullptr)
      config.set("REPOS/FORCE_FILE_BASED", c.value);
    else
      config.mask("REPOS/FORCE_FILE_BASED");
    auto options = zrbGetConfigOptions("");
    ASSERT_NE(nullptr, options);
    const FileRepositoryTarget target = fileRepositoryTarget("/data/my repo.db", *options);
    EXPECT_EQ(c.mode, target.mode);
    EXPECT_EQ(c.mode == 0 ? "/data/my repo.db" : "FILE=/data/my repo.db;CREATE=TRUE;ZRXTYPE=SQLITE",
              target.connection.str());
  }
}

// The connection text must name exactly the given file, whatever characters its path holds.
TEST(RepositoryAdminOpen, FileThroughTheConnectionLibraryKeepsItsWholePath) {
  ScopedConfig config;
  config.set("REPOS/FORCE_FILE_BASED", "false");
  auto options = zrbGetConfigOptions("");
  ASSERT_NE(nullptr, options);
  // The paths hold the characters that have a meaning in a connection text: the semicolon between
  // entries, the equals sign, braces and outer blanks. Put in unquoted, the second path would end
  // at /data/a and bring a CREATE entry of its own.
  for (const char* path : {"/data/plain.db", "/data/a;CREATE=FALSE;x.db", "/data/k=v.db",
                           "/data/{braced}.db", " /data/blank.db "}) {
    SCOPED_TRACE(path);
    const FileRepositoryTarget target = fileRepositoryTarget(path, *options);
    ASSERT_EQ(1, target.mode);
    DacConnectionText text;
    std::string error;
    ASSERT_TRUE(DacConnectionText::parse(target.connection.view(), &text, &error)) << error;
    EXPECT_EQ(3u, text.entries().size()) << target.connection.str();
    EXPECT_EQ(path, text.get("FILE").value_or("<none>"));
    EXPECT_EQ("TRUE", text.get("CREATE").value_or("<none>"));
    EXPECT_EQ("SQLITE", text.get("ZRXTYPE").value_or("<none>"));
  }
}

}  // namespace
