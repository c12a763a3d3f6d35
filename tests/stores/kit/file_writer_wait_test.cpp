// Writers of one SQLite file in two processes: the file has one write lock, and a writer that
// finds it held waits for it as long as its busy wait lasts. By default that outlasts the
// library's own long transactions (an import, a profiling run), so the second writer waits for
// the first one's commit and then commits too; a busy wait set short, by the option
// REPOS/SQLITE_BUSYTIMEOUT or by BUSYTIMEOUT in a connection text, fails the writer with the
// lock error (RL1585) while the lock is still held. The same wait holds from an open's first read
// of the file: an open that meets another connection's lock refuses within it, naming the lock.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/dac/dac.h"
#include "tests/support/fresh_repository.h"
#include "tests/support/log_capture.h"
#include "tests/support/scoped_config.h"
#include "zorvanex/zorvanex.h"

namespace {

// How long the first writer keeps the write lock after the second one started to write: longer
// than the busy wait files used to have (2 s).
constexpr auto kHeldPastTheOldWait = std::chrono::seconds(3);

int insertRule(Repository& repository, const std::string& name, std::string* error) {
  ZrReleasePtr<CommonRepositoryDataAccess> store(repository.getCommonDataAccess());
  if (store == nullptr) return -1;
  const int id = store->insertRule(ZrbString(name), "T", "x>1", "", "", "u",
                                   ZrbString(name + "-uuid"), 0, "", "");
  if (id <= 0) *error = store->getErrorMessage().str();
  return id;
}

// Whether error is the engine's lock error: the data access names the lost lock (RL1585), on
// either route, with the engine's text.
bool namesTheLock(const std::string& error) {
  return error.starts_with("RL1585:") && error.find("database is locked") != std::string::npos;
}

// A child process that opens the file again, inserts a rule in a host transaction (taking the
// file's write lock), tells the parent so, keeps the transaction open until the parent tells it to
// commit, and reports 'c' when the commit succeeded. Its pipes and process are closed and waited
// for however the test ends, so a child waiting on a pipe sees it close.
class Holder {
 public:
  explicit Holder(const std::string& file) {
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0) return;
    if (pipe(fromChild) != 0) {
      close(toChild[0]);
      close(toChild[1]);
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      // Nothing inherited is used or closed here: the child leaves through _exit.
      close(toChild[1]);
      close(fromChild[0]);
      hold(file, toChild[0], fromChild[1]);
    }
    close(toChild[0]);
    close(fromChild[1]);
    toChild_ = toChild[1];
    fromChild_ = fromChild[0];
  }
  ~Holder() { finish(); }

  // Waits for the child to hold the write lock.
  bool holds() { return pid_ > 0 && receive() == 'h'; }
  // Tells the child to commit; true when it did and ended well.
  bool commit() {
    const char go = 'c';
    const bool told = write(toChild_, &go, 1) == 1;
    const bool committed = told && receive() == 'c';
    return finish() && committed;
  }

 private:
  [[noreturn]] static void hold(const std::string& file, int in, int out) {
    ZrReleasePtr<RepositoryAdmin> admin(createRepositoryAdmin(kRepositoryAdminNoListFile, nullptr));
    Repository* repository =
        admin != nullptr ? admin->openFileRepository(ZrbString(file), false) : nullptr;
    if (repository == nullptr) _exit(2);
    ZrReleasePtr<CommonRepositoryDataAccess> transaction(repository->getCommonDataAccess());
    std::string error;
    if (transaction == nullptr || !transaction->beginTransaction(false, nullptr) ||
        insertRule(*repository, "WAIT-HOLDER", &error) <= 0) {
      _exit(3);
    }
    char signal = 'h';
    if (write(out, &signal, 1) != 1 || read(in, &signal, 1) != 1) _exit(4);
    signal = transaction->endTransaction(true) ? 'c' : 'x';
    if (write(out, &signal, 1) != 1) _exit(5);
    _exit(0);
  }

  char receive() {
    char byte = 0;
    return read(fromChild_, &byte, 1) == 1 ? byte : 0;
  }

  bool finish() {
    for (int* fd : {&toChild_, &fromChild_}) {
      if (*fd >= 0) close(*fd);
      *fd = -1;
    }
    if (pid_ <= 0) return false;
    int status = -1;
    const bool reaped = waitpid(pid_, &status, 0) == pid_;
    pid_ = -1;
    return reaped && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  pid_t pid_ = -1;
  int toChild_ = -1;
  int fromChild_ = -1;
};

class FileWriterWaitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string skipReason;
    fresh_ = FreshRepository::create(RepositoryEngine::kSqliteFile, &skipReason, {}, true);
    ASSERT_NE(fresh_, nullptr) << skipReason;
  }

  // A second repository object on the file: opened directly, or through the connection library
  // with busyTimeout as BUSYTIMEOUT when it is given; option is REPOS/SQLITE_BUSYTIMEOUT while it
  // opens (the option is read when a connection opens).
  Repository* openWaiter(const char* busyTimeout, const char* option) {
    ScopedConfig config;
    if (option != nullptr) config.set("REPOS/SQLITE_BUSYTIMEOUT", option);
    if (busyTimeout == nullptr) {
      return fresh_->admin().openFileRepository(ZrbString(fresh_->file()), false);
    }
    return fresh_->admin().openRepository(
        ZrbString("ZRXTYPE=SQLITE;BUSYTIMEOUT=" + std::string(busyTimeout) +
                  ";FILE=" + fresh_->file()),
        "", false);
  }

  // The names of the test's rules.
  std::vector<std::string> rules() {
    return fresh_->rows("SELECT RU_DESC FROM " + fresh_->table("RULE") +
                        " WHERE RU_DESC LIKE 'WAIT-%' ORDER BY RU_DESC");
  }

  std::unique_ptr<FreshRepository> fresh_;
};

// The second writer starts to write while the first process holds the write lock, and the first
// commits only kHeldPastTheOldWait later, told to by this test: the second writer waited it out
// and stored its row. Opened directly with the default wait, and through the connection library
// with BUSYTIMEOUT set long, which outranks the option set short.
TEST_F(FileWriterWaitTest, ASecondProcessWaitsOutALongTransactionAndCommits) {
  struct Route {
    const char* label;
    bool throughDriver;
  } const routes[] = {{"directly, the default wait", false},
                      {"through the driver, BUSYTIMEOUT over the option", true}};
  for (const Route& route : routes) {
    SCOPED_TRACE(route.label);
    ZrReleasePtr<Repository> waiter(route.throughDriver ? openWaiter("600000", "0")
                                                        : openWaiter(nullptr, nullptr));
    ASSERT_NE(waiter, nullptr) << fresh_->admin().getErrorMessage().str();
    ASSERT_TRUE(
        fresh_->exec("DELETE FROM " + fresh_->table("RULE") + " WHERE RU_DESC LIKE 'WAIT-%'"));

    Holder holder(fresh_->file());
    ASSERT_TRUE(holder.holds()) << "the first writer's transaction";
    LogCapture log;
    std::promise<void> writing;
    std::future<bool> committed = std::async(std::launch::async, [&] {
      writing.get_future().wait();
      std::this_thread::sleep_for(kHeldPastTheOldWait);
      return holder.commit();
    });
    writing.set_value();
    std::string error;
    const int id = insertRule(*waiter, "WAIT-SECOND", &error);
    EXPECT_TRUE(committed.get()) << "the first writer's commit";
    EXPECT_GT(id, 0) << error;
    EXPECT_EQ(log.containing("database is locked").size(), 0u);
    EXPECT_EQ(rules(), (std::vector<std::string>{"WAIT-HOLDER", "WAIT-SECOND"}));
  }
}

// A busy wait set short fails the second writer with the lock error while the first one still
// holds the lock (it commits only after that answer), a begin that takes the lock at once as much
// as a write, and the same writer stores its row once the lock is free.
TEST_F(FileWriterWaitTest, AShortBusyWaitFailsWithTheLockError) {
  struct Route {
    const char* label;
    bool throughDriver;
  } const routes[] = {{"directly, the option", false}, {"through the driver, BUSYTIMEOUT", true}};
  for (const Route& route : routes) {
    SCOPED_TRACE(route.label);
    ZrReleasePtr<Repository> waiter(route.throughDriver ? openWaiter("100", nullptr)
                                                        : openWaiter(nullptr, "100"));
    ASSERT_NE(waiter, nullptr) << fresh_->admin().getErrorMessage().str();
    ASSERT_TRUE(
        fresh_->exec("DELETE FROM " + fresh_->table("RULE") + " WHERE RU_DESC LIKE 'WAIT-%'"));

    Holder holder(fresh_->file());
    ASSERT_TRUE(holder.holds()) << "the first writer's transaction";
    {
      // A transaction begun at once waits for the lock at its begin.
      ZrReleasePtr<CommonRepositoryDataAccess> store(waiter->getCommonDataAccess());
      ASSERT_NE(store, nullptr);
      EXPECT_FALSE(store->beginTransaction(true, nullptr));
      EXPECT_TRUE(namesTheLock(store->getErrorMessage().str())) << store->getErrorMessage().str();
    }
    std::string error;
    EXPECT_LE(insertRule(*waiter, "WAIT-SECOND", &error), 0);
    EXPECT_TRUE(namesTheLock(error)) << error;
    EXPECT_TRUE(holder.commit()) << "the first writer's commit";
    error.clear();
    EXPECT_GT(insertRule(*waiter, "WAIT-SECOND", &error), 0) << error;
    EXPECT_EQ(rules(), (std::vector<std::string>{"WAIT-HOLDER", "WAIT-SECOND"}));
  }
}

// A busy wait that is no whole number of milliseconds from 0 to the largest an int holds refuses
// the open and says why, naming that range: the option on the direct route, BUSYTIMEOUT through
// the connection library. The largest value opens; an empty option counts as unset.
TEST_F(FileWriterWaitTest, ABadBusyWaitRefusesTheOpenAndNamesTheRange) {
  for (const char* value : {"-1", "soon", "10s", "99999999999", "2147483648", ""}) {
    for (const bool throughDriver : {false, true}) {
      if (!throughDriver && *value == '\0') continue;
      SCOPED_TRACE(std::string(value) + (throughDriver ? " as BUSYTIMEOUT" : " as the option"));
      LogCapture log;
      ZrReleasePtr<Repository> refused(throughDriver ? openWaiter(value, nullptr)
                                                     : openWaiter(nullptr, value));
      EXPECT_EQ(refused, nullptr);
      const std::string error = fresh_->admin().getErrorMessage().str();
      EXPECT_NE(error.find(throughDriver ? "BUSYTIMEOUT" : "REPOS/SQLITE_BUSYTIMEOUT"),
                std::string::npos)
          << error;
      EXPECT_NE(error.find("from 0 to 2147483647"), std::string::npos) << error;
    }
  }
  for (const bool throughDriver : {false, true}) {
    ZrReleasePtr<Repository> largest(throughDriver ? openWaiter("2147483647", nullptr)
                                                   : openWaiter(nullptr, "2147483647"));
    EXPECT_NE(largest, nullptr) << fresh_->admin().getErrorMessage().str();
  }
  ZrReleasePtr<Repository> opened(openWaiter(nullptr, ""));
  EXPECT_NE(opened, nullptr) << "an empty option counts as unset";
}

// Another connection holds the file's exclusive lock, so that not even its schema can be read,
// and lets go only once the open has returned (or, should it never return, after kHoldCap): an
// open with a short busy wait refuses within that wait, while the lock is still held, and says
// that another connection holds the lock. Through the connection library the text's BUSYTIMEOUT
// is that wait from the open's first read on, the default wait of the option unset being far
// longer; directly the option is. Once the lock is gone the same open succeeds.
TEST_F(FileWriterWaitTest, AnOpenRefusesWithinItsShortWaitWhileAnotherConnectionHoldsTheLock) {
  constexpr auto kHoldCap = std::chrono::seconds(10);
  struct Route {
    const char* label;
    bool throughDriver;
  } const routes[] = {{"directly, the option", false}, {"through the driver, BUSYTIMEOUT", true}};
  DacPtr<DacDataSource> source(dacCreateDataSource());
  ASSERT_NE(source, nullptr);
  ZrbString name;
  ASSERT_TRUE(source->connect("ZRXTYPE=SQLITE;FILE=" + fresh_->file(), &name))
      << source->getErrorMessage().str();
  DacPtr<DacConnection> locker(source->getConnection(name.view()));
  ASSERT_NE(locker, nullptr) << source->getErrorMessage().str();
  for (const Route& route : routes) {
    SCOPED_TRACE(route.label);
    const auto open = [&] {
      ScopedConfig config;
      if (route.throughDriver) {
        config.mask("REPOS/SQLITE_BUSYTIMEOUT");
        return fresh_->admin().openRepository(
            ZrbString("ZRXTYPE=SQLITE;FILE=" + fresh_->file() + ";BUSYTIMEOUT=300"), "", true);
      }
      config.set("REPOS/SQLITE_BUSYTIMEOUT", "300");
      return fresh_->admin().openFileRepository(ZrbString(fresh_->file()), true);
    };
    ASSERT_TRUE(locker->executeDirect("BEGIN EXCLUSIVE")) << locker->getErrorMessage().str();
    std::promise<void> returned;
    std::future<bool> heldUntilReturned =
        std::async(std::launch::async, [&, answer = returned.get_future()] {
          const bool answered = answer.wait_for(kHoldCap) == std::future_status::ready;
          EXPECT_TRUE(locker->executeDirect("ROLLBACK")) << locker->getErrorMessage().str();
          return answered;
        });
    ZrReleasePtr<Repository> refused(open());
    const std::string error = fresh_->admin().getErrorMessage().str();
    returned.set_value();
    EXPECT_TRUE(heldUntilReturned.get()) << "the open returned only once the lock was let go";
    EXPECT_EQ(refused, nullptr);
    EXPECT_NE(error.find("another connection holds the lock"), std::string::npos) << error;
    EXPECT_NE(error.find("database is locked"), std::string::npos) << error;
    EXPECT_FALSE(error.starts_with("RL1052:")) << error;

    ZrReleasePtr<Repository> opened(open());
    EXPECT_NE(opened, nullptr) << fresh_->admin().getErrorMessage().str();
  }
}

}  // namespace
