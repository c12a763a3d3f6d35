// Two writers storing profile runs in one repository at once, each run a report and its job in one
// transaction begun deferred. On a SQLite file the writer that loses the write lock to the other
// learns it: the busy flag its begin was given is set and the store's error text names the lost
// lock with the engine's reason (RL1585), so it ends the transaction and tries again, and every
// run is stored once. Two repository objects in one process, and two processes.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "tests/support/fresh_repository.h"
#include "tests/support/scoped_config.h"
#include "zorvanex/zorvanex.h"

namespace {

constexpr int kRunsPerWriter = 30;
// Bounds a writer's tries at one run: each lost lock is the other writer's progress.
constexpr int kMaxTries = 10000;

enum class RunOutcome { kStored, kBusy, kFailed };

// One profile run in a transaction of its own. kBusy: the run was not stored and the begin's busy
// flag says the lock was lost; *error then holds the store's error text.
RunOutcome writeRun(ProfileRepositoryDataAccess& store, const std::string& name,
                    std::string* error) {
  bool busy = true;
  if (!store.beginTransaction(false, &busy)) {
    *error = store.getErrorMessage().str();
    return busy ? RunOutcome::kBusy : RunOutcome::kFailed;
  }
  if (busy) {
    *error = "a deferred begin answered busy";
    store.endTransaction(false);
    return RunOutcome::kFailed;
  }
  int report = 0;
  int job = 0;
  const bool written = store.insertReport(-1, 0, ZrbString(name), 1.0, "writer", &report) &&
                       store.insertJob(ZrbString(name), 1.0, report, &job);
  if (!written) *error = store.getErrorMessage().str();
  const bool ended = store.endTransaction(written);
  if (written && !ended) *error = store.getErrorMessage().str();
  if (written && ended) return RunOutcome::kStored;
  return busy ? RunOutcome::kBusy : RunOutcome::kFailed;
}

// Whether a busy answer came with the lost lock and the engine's reason in the error text.
bool namesTheLostLock(const std::string& error) {
  return error.starts_with("RL1585:") && error.find("database is locked") != std::string::npos;
}

// Writes kRunsPerWriter runs named after writer, trying each again while it answers busy. Empty
// when all were stored; otherwise what went wrong.
std::string writeRuns(Repository& repository, const std::string& writer) {
  ZrReleasePtr<ProfileRepositoryDataAccess> store(repository.getProfileDataAccess());
  if (store == nullptr) return "no profile store";
  for (int run = 0; run < kRunsPerWriter; ++run) {
    const std::string name = writer + "-" + std::to_string(run);
    RunOutcome outcome = RunOutcome::kBusy;
    for (int tries = 0; outcome == RunOutcome::kBusy; ++tries) {
      if (tries == kMaxTries) return name + ": still busy after every try";
      std::string error;
      outcome = writeRun(*store, name, &error);
      if (outcome == RunOutcome::kFailed) return name + " failed without a busy answer: " + error;
      if (outcome == RunOutcome::kBusy && !namesTheLostLock(error))
        return name + " answered busy with the error text: " + error;
    }
  }
  return {};
}

class ProfileBusyTest : public ::testing::TestWithParam<RepositoryEngine> {
 protected:
  void SetUp() override {
    std::string skipReason;
    fresh_ = FreshRepository::create(GetParam(), &skipReason, {}, true);
    if (fresh_ == nullptr && !skipReason.empty()) GTEST_SKIP() << skipReason;
    ASSERT_NE(fresh_, nullptr);
  }

  // A repository object of its own on the same repository (another connection). On a file,
  // busyTimeout (milliseconds), when given, is its busy wait.
  ZrReleasePtr<Repository> openAnother(RepositoryAdmin& admin, const char* busyTimeout = nullptr) {
    if (GetParam() == RepositoryEngine::kSqliteFile) {
      ScopedConfig config;
      if (busyTimeout != nullptr) config.set("REPOS/SQLITE_BUSYTIMEOUT", busyTimeout);
      return ZrReleasePtr<Repository>(admin.openFileRepository(ZrbString(fresh_->file()), true));
    }
    return ZrReleasePtr<Repository>(
        admin.openRepository(ZrbString(fresh_->connection()), ZrbString(fresh_->owner()), true));
  }
  int reports() { return fresh_->count("REPORT"); }

  std::unique_ptr<FreshRepository> fresh_;
};

class ProfileBusyFileTest : public ProfileBusyTest {};

// A writer that read in its transaction and then wants the write lock another writer holds gets a
// busy answer, at once or once its busy wait ran out; the other writer goes on only after that
// answer (both are on this thread), so the wait is set to nothing here.
TEST_P(ProfileBusyFileTest, LockLostToAnotherConnectionAnswersBusy) {
  ZrReleasePtr<Repository> other = openAnother(fresh_->admin(), "0");
  ASSERT_NE(other, nullptr) << fresh_->admin().getErrorMessage().str();
  ZrReleasePtr<ProfileRepositoryDataAccess> first(fresh_->repository()->getProfileDataAccess());
  ZrReleasePtr<ProfileRepositoryDataAccess> second(other->getProfileDataAccess());
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  const int before = reports();

  bool secondBusy = true;
  ASSERT_TRUE(second->beginTransaction(false, &secondBusy));
  EXPECT_FALSE(secondBusy);
  ZrbString error;
  ReposCursorPtr read(other->selectWithParameters(
      ZrbString("SELECT COUNT(*) FROM " + fresh_->table("REPORT")), &error, {}));
  ASSERT_NE(read, nullptr) << error.str();

  bool firstBusy = true;
  ASSERT_TRUE(first->beginTransaction(false, &firstBusy));
  int firstReport = 0;
  ASSERT_TRUE(first->insertReport(-1, 0, "first", 1.0, "writer", &firstReport))
      << first->getErrorMessage().str();

  int secondReport = -3;
  EXPECT_FALSE(second->insertReport(-1, 0, "second", 1.0, "writer", &secondReport));
  EXPECT_EQ(-3, secondReport);
  EXPECT_TRUE(secondBusy) << "the begin's flag follows the transaction";
  EXPECT_TRUE(namesTheLostLock(second->getErrorMessage().str())) << second->getErrorMessage().str();
  EXPECT_TRUE(second->endTransaction(false));

  EXPECT_TRUE(first->endTransaction(true)) << first->getErrorMessage().str();
  EXPECT_FALSE(firstBusy);
  // Tried again, the run goes in; the flag starts afresh with the new transaction.
  std::string retryError;
  EXPECT_EQ(RunOutcome::kStored, writeRun(*second, "second", &retryError)) << retryError;
  EXPECT_EQ(before + 2, reports());
  EXPECT_EQ(fresh_->rows("SELECT COUNT(*) FROM " + fresh_->table("REPORT") +
                         " WHERE RPT_NAME IN "
                         "('first', 'second')"),
            (std::vector<std::string>{"2"}));
}

INSTANTIATE_TEST_SUITE_P(Engines, ProfileBusyFileTest,
                         ::testing::Values(RepositoryEngine::kSqliteFile), freshRepositoryName);

// Reads the one byte a process writes to the pipe; 0 when the pipe closed first.
char receive(int fd) {
  char byte = 0;
  return read(fd, &byte, 1) == 1 ? byte : 0;
}
bool send(int fd, char byte) { return write(fd, &byte, 1) == 1; }

// The parent's ends of the pipes and the child: closed and waited for however the test ends, so a
// child waiting on the pipe sees it close.
struct ChildProcess {
  ~ChildProcess() {
    for (int& fd : fds) {
      if (fd >= 0) close(fd);
      fd = -1;
    }
    if (pid > 0) waitpid(pid, &status, 0);
  }
  // Waits for the child's end; true when it exited with 0.
  bool succeeded() {
    for (int& fd : fds) {
      if (fd >= 0) close(fd);
      fd = -1;
    }
    const bool reaped = pid > 0 && waitpid(pid, &status, 0) == pid;
    pid = -1;
    return reaped && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  pid_t pid = -1;
  int fds[2] = {-1, -1};  // the parent's write end toward the child, read end from it
  int status = 0;
};

// Two processes, each with its own repository object, each writing its runs. On a SQLite file they
// first meet as above, in an order the pipes set (the child reads, the parent takes the write
// lock, the child wants it too), then write freely; on PostgreSQL they write freely from the start.
TEST_P(ProfileBusyTest, TwoProcessesStoreEveryRun) {
  const bool file = GetParam() == RepositoryEngine::kSqliteFile;
  const int before = reports();
  const int jobsBefore = fresh_->count("JOB");
  const std::string reportTable = fresh_->table("REPORT");
  int toChild[2];
  int toParent[2];
  ASSERT_EQ(0, pipe(toChild));
  ASSERT_EQ(0, pipe(toParent));
  ChildProcess child;
  child.fds[0] = toChild[1];
  child.fds[1] = toParent[0];
  child.pid = fork();
  if (child.pid < 0) {
    for (int fd : {toChild[0], toParent[1]}) close(fd);
  }
  ASSERT_GE(child.pid, 0);
  if (child.pid == 0) {
    // The child reports by its exit code and a line on the pipe; it touches nothing the parent
    // made but the repository's place.
    close(toChild[1]);
    close(toParent[0]);
    auto finish = [&](const std::string& problem) {
      const std::string line = problem.empty() ? "ok" : problem;
      const bool sent =
          write(toParent[1], line.data(), line.size()) == static_cast<ssize_t>(line.size());
      _exit(problem.empty() && sent ? 0 : 1);
    };
    ZrReleasePtr<RepositoryAdmin> admin(createRepositoryAdmin(kRepositoryAdminNoListFile, nullptr));
    ZrReleasePtr<Repository> repository =
        admin == nullptr ? ZrReleasePtr<Repository>() : openAnother(*admin);
    if (repository == nullptr) finish("the child could not open the repository");
    // The meeting below, on a repository object of its own whose busy wait is nothing: the parent
    // commits only after the child's busy answer.
    ZrReleasePtr<Repository> meeting = file ? openAnother(*admin, "0") : ZrReleasePtr<Repository>();
    if (file && meeting == nullptr) finish("the child could not open the repository again");
    ZrReleasePtr<ProfileRepositoryDataAccess> store(
        (file ? meeting : repository)->getProfileDataAccess());
    if (file) {
      bool busy = true;
      ZrbString error;
      if (!store->beginTransaction(false, &busy)) finish("the child's begin failed");
      ReposCursorPtr read(meeting->selectWithParameters(
          ZrbString("SELECT COUNT(*) FROM " + reportTable), &error, {}));
      if (read == nullptr) finish("the child could not read: " + error.str());
      if (!send(toParent[1], 'r') || receive(toChild[0]) != 'w') finish("the parent went away");
      int report = 0;
      if (store->insertReport(-1, 0, "child-first", 1.0, "writer", &report))
        finish("the child wrote past the parent's write lock");
      if (!busy) finish("no busy answer for the lost lock");
      if (!namesTheLostLock(store->getErrorMessage().str()))
        finish("the error text: " + store->getErrorMessage().str());
      store->endTransaction(false);
      if (!send(toParent[1], 'b')) finish("the parent went away");
    }
    store.reset();
    meeting.reset();
    finish(writeRuns(*repository, "child"));
  }
  close(toChild[0]);
  close(toParent[1]);
  if (file) {
    ASSERT_EQ('r', receive(toParent[0])) << "the child's read";
    ZrReleasePtr<ProfileRepositoryDataAccess> store(fresh_->repository()->getProfileDataAccess());
    bool busy = true;
    ASSERT_TRUE(store->beginTransaction(false, &busy));
    int report = 0;
    ASSERT_TRUE(store->insertReport(-1, 0, "parent-first", 1.0, "writer", &report))
        << store->getErrorMessage().str();
    ASSERT_TRUE(send(toChild[1], 'w'));
    ASSERT_EQ('b', receive(toParent[0])) << "the child's busy answer";
    EXPECT_TRUE(store->endTransaction(true)) << store->getErrorMessage().str();
    EXPECT_FALSE(busy);
  }
  EXPECT_EQ("", writeRuns(*fresh_->repository(), "parent"));
  std::string childReport;
  char buffer[256];
  for (ssize_t got; (got = read(toParent[0], buffer, sizeof buffer)) > 0;)
    childReport.append(buffer, static_cast<size_t>(got));
  EXPECT_TRUE(child.succeeded()) << childReport;
  EXPECT_EQ("ok", childReport);
  EXPECT_EQ(before + 2 * kRunsPerWriter + (file ? 1 : 0), reports());
  EXPECT_EQ(jobsBefore + 2 * kRunsPerWriter, fresh_->count("JOB"));
}

INSTANTIATE_TEST_SUITE_P(Engines, ProfileBusyTest, ::testing::ValuesIn(kFreshRepositoryEngines),
                         freshRepositoryName);

}  // namespace
