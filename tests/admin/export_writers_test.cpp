// Exports that drop their tables while hosts go on writing them: in another process, and in a
// thread of the host on the same repository object, on a SQLite file (directly and through the
// connection library) and on PostgreSQL. Every row a writer was told was committed is in a file
// or a table, never lost with the dropped table.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/admin/distribution_fixture.h"
#include "tests/admin/table_writer.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace {

enum class WriterKind { kProcess, kThread };

struct Case {
  const char* name;
  RdaEngine engine;
  WriterKind writer;
};
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }
std::string caseName(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

constexpr Case kCases[] = {
    {"FileProcess", RdaEngine::kSqliteFile, WriterKind::kProcess},
    {"FileThread", RdaEngine::kSqliteFile, WriterKind::kThread},
    {"FileThroughDacProcess", RdaEngine::kDacSqlite, WriterKind::kProcess},
    {"FileThroughDacThread", RdaEngine::kDacSqlite, WriterKind::kThread},
    {"PostgresProcess", RdaEngine::kDacPostgres, WriterKind::kProcess},
    {"PostgresThread", RdaEngine::kDacPostgres, WriterKind::kThread},
};

using Attempts = std::vector<TableWrite>;

// The attempts a writer reported, in order, how often it paused, and a wait for a condition over
// them.
class Reports {
 public:
  void add(const TableWrite& write) {
    change([&] { attempts_.push_back(write); });
  }
  void paused() {
    change([&] { ++pauses_; });
  }
  void end() {
    change([&] { ended_ = true; });
  }
  // Waits until done holds over the attempts; false when the writer ended first or the time
  // passed (a minute: a writer that hangs).
  bool awaitUntil(const std::function<bool(const Attempts&)>& done,
                  std::chrono::milliseconds longest = std::chrono::minutes(1)) {
    std::unique_lock<std::mutex> hold(mutex_);
    const bool settled =
        changed_.wait_for(hold, longest, [&] { return done(attempts_) || ended_; });
    return settled && done(attempts_);
  }
  // Waits for the writer's pauses to number count.
  bool awaitPauses(int count) {
    std::unique_lock<std::mutex> hold(mutex_);
    return changed_.wait_for(hold, std::chrono::minutes(1), [&] {
      return pauses_ >= count || ended_;
    }) && pauses_ >= count;
  }
  Attempts all() {
    std::lock_guard<std::mutex> hold(mutex_);
    return attempts_;
  }

 private:
  template <typename Change>
  void change(Change&& made) {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      made();
    }
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  Attempts attempts_;
  int pauses_ = 0;
  bool ended_ = false;
};

// A writer of rows into two tables in turn (see writeTableRow), from go() until pause(), which
// returns once it has stopped writing; stop() ends it.
class Writer {
 public:
  virtual ~Writer() = default;
  Reports& reports() { return reports_; }
  virtual void go() = 0;
  bool pause() {
    tellPause();
    return reports_.awaitPauses(++pauses_);
  }
  // Ends the writer and gives every attempt it made.
  virtual Attempts stop() = 0;

 protected:
  virtual void tellPause() = 0;
  Reports reports_;

 private:
  int pauses_ = 0;
};

// In a thread of this process, on the repository object the export runs on.
class ThreadWriter final : public Writer {
 public:
  ThreadWriter(Repository& repository, const std::string tables[2]) {
    thread_ = std::thread([this, &repository, first = tables[0], second = tables[1]] {
      ZrReleasePtr<CommonRepositoryDataAccess> store(repository.getCommonDataAccess());
      for (int64_t number = 1; store != nullptr && awaitGo(); ++number) {
        const int table = static_cast<int>(number % 2);
        reports_.add(writeTableRow(repository, *store, table == 0 ? first : second, table, number));
        // Another thread waiting for the data-access lock gets its turn.
        std::this_thread::yield();
      }
      reports_.end();
    });
  }
  ~ThreadWriter() override { stop(); }
  void go() override { command(Command::kGo); }
  Attempts stop() override {
    command(Command::kStop);
    if (thread_.joinable()) thread_.join();
    return reports_.all();
  }

 private:
  enum class Command { kGo, kPause, kStop };
  void tellPause() override { command(Command::kPause); }
  void command(Command given) {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      command_ = given;
    }
    changed_.notify_all();
  }
  // Whether to write the next row: reports a pause and waits through it; false once stopped.
  bool awaitGo() {
    std::unique_lock<std::mutex> hold(mutex_);
    if (command_ == Command::kPause) reports_.paused();
    changed_.wait(hold, [&] { return command_ != Command::kPause; });
    return command_ == Command::kGo;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  Command command_ = Command::kPause;
  std::thread thread_;
};

// In a process of its own (zr_table_file_helper write), on a repository object of its own,
// commanded through its standard input; its lines are read by a thread as they come.
class ProcessWriter final : public Writer {
 public:
  ProcessWriter(const std::string& repository, const std::string& owner,
                const std::string tables[2]) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::vector<std::string> arguments = {
        ZR_TABLE_FILE_HELPER, "write", repository, owner, tables[0], tables[1], "1"};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const bool started =
        ::posix_spawn(&child_, ZR_TABLE_FILE_HELPER, &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    stdin_ = in[1];
    if (!started) {
      child_ = -1;
      ::close(out[0]);
      reports_.end();
      return;
    }
    reader_ = std::thread([this, fd = out[0]] { readLines(fd); });
  }
  ~ProcessWriter() override { stop(); }
  void go() override { tell("go\n"); }
  Attempts stop() override {
    if (stdin_ >= 0) ::close(std::exchange(stdin_, -1));
    if (reader_.joinable()) reader_.join();
    if (child_ > 0) {
      int status = 0;
      ::waitpid(std::exchange(child_, -1), &status, 0);
      exitedWell_ = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    return reports_.all();
  }
  bool exitedWell() const { return exitedWell_; }

 private:
  void tellPause() override { tell("pause\n"); }
  void tell(std::string_view command) {
    if (stdin_ >= 0 && ::write(stdin_, command.data(), command.size()) < 0) {
      ::close(std::exchange(stdin_, -1));
    }
  }
  void readLines(int fd) {
    std::string pending;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0) {
      pending.append(buffer, static_cast<size_t>(got));
      size_t end;
      while ((end = pending.find('\n')) != std::string::npos) {
        const std::string line = pending.substr(0, end);
        pending.erase(0, end + 1);
        if (line == "paused") {
          reports_.paused();
          continue;
        }
        std::istringstream fields(line);
        TableWrite write;
        long long number = 0, began = 0, ended = 0;
        int committed = 0;
        if (fields >> number >> write.table >> committed >> began >> ended) {
          write.number = number;
          write.committed = committed == 1;
          write.began = began;
          write.ended = ended;
          reports_.add(write);
        }
      }
    }
    ::close(fd);
    reports_.end();
  }

  pid_t child_ = -1;
  int stdin_ = -1;
  std::thread reader_;
  bool exitedWell_ = false;
};

// The numbers of the writer's rows in a table file (FR_VALUE "writer-<n>"), and how many rows of
// the table's first filling it holds.
void readTableFile(const std::filesystem::path& path, std::set<int64_t>* writerRows,
                   int* firstRows) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  const std::string content = text.str();
  for (size_t at = content.find(">writer-"); at != std::string::npos;
       at = content.find(">writer-", at + 1)) {
    writerRows->insert(std::stoll(content.substr(at + 8, 20)));
  }
  for (size_t at = content.find(">customer-"); at != std::string::npos;
       at = content.find(">customer-", at + 1)) {
    ++*firstRows;
  }
}

class ExportWritersTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    std::string skipReason;
    here_ = DistributionRepository::open(GetParam().engine, &skipReason);
    if (here_ == nullptr) {
      if (!skipReason.empty()) GTEST_SKIP() << skipReason;
      FAIL() << "no repository";
    }
  }

  // FRQDST<n> with its indexes and rows 1..count ("customer-<i>").
  void makeFilledTable(int n, int count) {
    here_->createFrequencyTable(n, {});
    here_->exec("INSERT INTO " + here_->qualified("FRQDST" + std::to_string(n)) +
                " (FR_VALUE, FR_COUNT, FR_PCT) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                "SELECT i + 1 FROM n WHERE i < " +
                std::to_string(count) + ") SELECT 'customer-' || i, i, i / 7.0 FROM n");
  }

  std::unique_ptr<Writer> startWriter(const std::string tables[2]) {
    if (GetParam().writer == WriterKind::kThread) {
      return std::make_unique<ThreadWriter>(here_->repository(), tables);
    }
    const bool database = here_->isDatabase();
    return std::make_unique<ProcessWriter>(
        database ? here_->place().connectionText() : here_->place().file(),
        database ? here_->place().prefix("PX") : "-", tables);
  }

  std::unique_ptr<DistributionRepository> here_;
  TempDir folder_;
};

// A writer adds rows to FRQDST4 (and to FRQDST5 in turn) while FRQDST4 is exported with its drop,
// many times over. Every row the writer was told was committed is in the export's file (or in
// FRQDST5): the export keeps writers out of the table from its first read until its drop
// commits. A writer held up by the export goes on once it ends: into the dropped table its row
// fails, into the other one it is stored.
TEST_P(ExportWritersTest, EveryRowAWriterCommittedIsInTheFileOrStillInATable) {
  // On a file a writer in another process holds the write lock for most of each of its
  // transactions, and the export's immediate begin gets it only through the engine's busy wait,
  // which polls: a second or two an export there, so fewer tries (each of them lost rows before).
  const bool pollsForTheLock =
      GetParam().writer == WriterKind::kProcess && GetParam().engine != RdaEngine::kDacPostgres;
  const int tries = pollsForTheLock ? 6 : 20;
  constexpr int kFirstRows = 2000;
  here_->createFrequencyTable(5, {});
  const std::string tables[2] = {here_->qualified("FRQDST4"), here_->qualified("FRQDST5")};
  std::unique_ptr<Writer> writer = startWriter(tables);
  Reports& reports = writer->reports();
  const auto beganAfter = [](int64_t moment, int table, bool committedOnly) {
    return [=](const Attempts& attempts) {
      for (auto it = attempts.rbegin(); it != attempts.rend() && it->began > moment; ++it) {
        if (it->table == table && (!committedOnly || it->committed)) return true;
      }
      return false;
    };
  };

  std::vector<int64_t> exportEnds;
  for (int attempt = 0; attempt < tries; ++attempt) {
    SCOPED_TRACE(attempt);
    makeFilledTable(4, kFirstRows);
    // The writer is at work on the new table before the export begins.
    const int64_t made = monotonicNanoseconds();
    writer->go();
    ASSERT_TRUE(reports.awaitUntil(beganAfter(made, 0, true))) << "the writer stores no row";
    const std::filesystem::path folder = folder_.path() / std::to_string(attempt);
    std::filesystem::create_directory(folder);
    EXPECT_TRUE(here_->repository().exportFrequencyTables(4, 5, ZrbString(folder.string()), true))
        << here_->repository().getErrorMessage().str();
    const int64_t exported = monotonicNanoseconds();
    exportEnds.push_back(exported);
    // The writer's next calls on either table come back.
    ASSERT_TRUE(reports.awaitUntil(beganAfter(exported, 0, false)));
    ASSERT_TRUE(reports.awaitUntil(beganAfter(exported, 1, true)));
    ASSERT_TRUE(writer->pause());
    EXPECT_FALSE(here_->tableExists("FRQDST4"));
  }
  const Attempts attempts = writer->stop();
  if (auto* process = dynamic_cast<ProcessWriter*>(writer.get())) {
    EXPECT_TRUE(process->exitedWell());
  }

  std::set<int64_t> inFiles;
  for (int attempt = 0; attempt < tries; ++attempt) {
    int firstRows = 0;
    readTableFile(folder_.path() / std::to_string(attempt) / (here_->bare("FRQDST4") + ".xml"),
                  &inFiles, &firstRows);
    EXPECT_EQ(firstRows, kFirstRows) << "file " << attempt;
  }
  std::set<int64_t> inOtherTable;
  for (const std::string& row : here_->rows("SELECT FR_COUNT FROM " + tables[1])) {
    inOtherTable.insert(std::stoll(row));
  }
  int committed[2] = {0, 0};
  int lost[2] = {0, 0};
  std::set<int> triesLosing;
  int heldUp = 0;
  int storedAfterWait = 0;
  for (const TableWrite& write : attempts) {
    for (size_t n = 0; n < exportEnds.size(); ++n) {
      if (write.began < exportEnds[n] && write.ended > exportEnds[n]) {
        ++heldUp;
        if (write.table == 1 && write.committed) ++storedAfterWait;
      }
    }
    if (!write.committed) continue;
    ++committed[write.table];
    const bool kept =
        write.table == 0 ? inFiles.contains(write.number) : inOtherTable.contains(write.number);
    if (kept) continue;
    ++lost[write.table];
    const auto after = std::lower_bound(exportEnds.begin(), exportEnds.end(), write.ended);
    triesLosing.insert(static_cast<int>(after - exportEnds.begin()));
  }
  EXPECT_EQ(lost[0], 0) << "of " << committed[0] << " rows committed into the exported table, in "
                        << triesLosing.size() << " of " << tries << " tries";
  EXPECT_EQ(lost[1], 0) << "of " << committed[1] << " rows committed into the other table";
  // Some call of the writer was under way when an export ended, and came back after it.
  EXPECT_GT(heldUp, 0);
  RecordProperty("held_up", heldUp);
  RecordProperty("stored_after_wait", storedAfterWait);
}

// An export with its drop inside the host's own transaction nests in it: the drop, and the hold on
// the table's writers, last until the host ends that transaction. A writer meanwhile waits; the
// host's commit makes its row into the dropped table fail, while a rollback brings the table back
// with its rows and the writer's row is stored into it after the wait, the new file standing
// beside the table.
TEST_P(ExportWritersTest, AnExportInTheHostsTransactionHoldsWritersUntilTheHostEndsIt) {
  here_->createFrequencyTable(5, {});
  const std::string tables[2] = {here_->qualified("FRQDST4"), here_->qualified("FRQDST5")};
  ZrReleasePtr<CommonRepositoryDataAccess> store(here_->repository().getCommonDataAccess());
  ASSERT_NE(store, nullptr);
  std::unique_ptr<Writer> writer = startWriter(tables);
  Reports& reports = writer->reports();
  const auto since = [](int64_t moment, const Attempts& attempts) {
    Attempts later;
    for (const TableWrite& write : attempts) {
      if (write.began > moment) later.push_back(write);
    }
    return later;
  };
  const auto intoTheTableSince = [&](int64_t moment, bool committedOnly) {
    return [=](const Attempts& attempts) {
      for (const TableWrite& write : since(moment, attempts)) {
        if (write.table == 0 && (!committedOnly || write.committed)) return true;
      }
      return false;
    };
  };
  for (const bool commit : {true, false}) {
    SCOPED_TRACE(commit ? "the host commits" : "the host rolls back");
    makeFilledTable(4, 10);
    // The writer stores rows into the table before the host's transaction begins.
    const int64_t made = monotonicNanoseconds();
    writer->go();
    ASSERT_TRUE(reports.awaitUntil(intoTheTableSince(made, true)));
    ASSERT_TRUE(writer->pause());
    std::set<int64_t> before;
    for (const TableWrite& write : since(made, reports.all())) {
      if (write.table == 0 && write.committed) before.insert(write.number);
    }

    bool busy = false;
    ASSERT_TRUE(store->beginTransaction(false, &busy)) << store->getErrorMessage().str();
    TempDir out;
    EXPECT_TRUE(
        here_->repository().exportFrequencyTables(4, 5, ZrbString(out.path().string()), true))
        << here_->repository().getErrorMessage().str();
    const std::string file = out.file(here_->bare("FRQDST4") + ".xml");
    EXPECT_TRUE(std::filesystem::exists(file));
    const int64_t resumed = monotonicNanoseconds();
    writer->go();
    // Long enough for the writer to write into the table, were it not held up.
    EXPECT_FALSE(
        reports.awaitUntil(intoTheTableSince(resumed, false), std::chrono::milliseconds(300)));
    const int64_t ended = monotonicNanoseconds();
    ASSERT_TRUE(store->endTransaction(commit)) << store->getErrorMessage().str();
    ASSERT_TRUE(reports.awaitUntil(intoTheTableSince(resumed, false)));
    ASSERT_TRUE(writer->pause());
    const Attempts attempts = since(resumed, reports.all());
    // The writer's first call into a table it was kept out of waited for the host's end: on
    // PostgreSQL another process is kept out of the exported table alone, elsewhere out of every
    // table (the file's write lock, the data-access lock).
    const auto intoTheTable = std::find_if(
        attempts.begin(), attempts.end(), [](const TableWrite& write) { return write.table == 0; });
    ASSERT_NE(intoTheTable, attempts.end());
    const bool tableLockOnly =
        GetParam().engine == RdaEngine::kDacPostgres && GetParam().writer == WriterKind::kProcess;
    const TableWrite& waited = tableLockOnly ? *intoTheTable : attempts.front();
    EXPECT_LT(waited.began, ended);
    EXPECT_GT(waited.ended, ended);
    EXPECT_EQ(intoTheTable->committed, !commit);

    std::set<int64_t> inFile;
    int firstRows = 0;
    readTableFile(file, &inFile, &firstRows);
    EXPECT_EQ(firstRows, 10);
    // Every row committed before the export is in the file, and the file holds only committed
    // rows: a call of a writer thread still under way at the pause may commit just before the
    // export reads the table, its report coming after.
    std::set<int64_t> committedInto;
    for (const TableWrite& write : since(made, reports.all())) {
      if (write.table == 0 && write.committed) committedInto.insert(write.number);
    }
    EXPECT_TRUE(std::includes(inFile.begin(), inFile.end(), before.begin(), before.end()));
    EXPECT_TRUE(
        std::includes(committedInto.begin(), committedInto.end(), inFile.begin(), inFile.end()));
    if (commit) {
      EXPECT_FALSE(here_->tableExists("FRQDST4"));
    } else {
      EXPECT_EQ(here_->rows("SELECT COUNT(*) FROM " + tables[0] + " WHERE FR_VALUE = 'writer-" +
                            std::to_string(intoTheTable->number) + "'"),
                std::vector<std::string>{"1"});
      EXPECT_EQ(here_->rows("SELECT COUNT(*) FROM " + tables[0] + " WHERE FR_VALUE LIKE 'c%'"),
                std::vector<std::string>{"10"});
      ASSERT_TRUE(here_->data().dropIndexes(ZrbString(here_->bare("FRQDST4"))));
      ASSERT_TRUE(here_->data().dropTable(ZrbString(here_->bare("FRQDST4"))));
    }
  }
  const Attempts attempts = writer->stop();
  std::set<int64_t> inOtherTable;
  for (const std::string& row : here_->rows("SELECT FR_COUNT FROM " + tables[1])) {
    inOtherTable.insert(std::stoll(row));
  }
  for (const TableWrite& write : attempts) {
    if (write.table == 1 && write.committed) {
      EXPECT_TRUE(inOtherTable.contains(write.number)) << write.number;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Routes, ExportWritersTest, ::testing::ValuesIn(kCases), caseName);

}  // namespace
