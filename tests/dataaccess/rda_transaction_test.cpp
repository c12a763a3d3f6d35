// Transactions, one-off statements and single values on the three engines: a SQLite file, the
// same kind of file through the connection library, and PostgreSQL.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/log/zr_log.h"
#include "platform/sqlite/zr_sqlite.h"
#include "tests/dataaccess/rda_engine_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/scoped_config.h"

namespace {

// Transactions and statements on the three engines, with the table T (I, S) in place.
class RdaTransactionTest : public RdaEngineTest {
 protected:
  void SetUp() override {
    RdaEngineTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    const std::string schema = dataAccess_->getSchema().str();
    t_ = schema.empty() ? "T" : schema + ".T";
    ASSERT_TRUE(dataAccess_->paramExec(
        ZrbString("CREATE TABLE " + t_ + " (I INTEGER, S VARCHAR(40))"), nullptr))
        << lastError();
  }

  bool insert(int i) {
    const ZrbDatavar value(i);
    return dataAccess_->paramExec(ZrbString("INSERT INTO " + t_ + " (I) VALUES (?)"), nullptr,
                                  {value});
  }

  // The rows of T another connection sees: what was committed.
  std::vector<std::string> committed() {
    ReposDataAccessPtr other = connectAgain();
    if (other == nullptr) return {"no connection"};
    return rows(*other, "SELECT I FROM " + t_ + " ORDER BY I");
  }

  // This data access's open transaction holds the name "k" of the space "T" and has made T hold
  // stored rows: other, begun by begin, waits for the name until that transaction ends (it is
  // committed here), then counts them.
  void expectOtherWaitsForTheName(ReposDataAccess& other,
                                  const std::function<bool(ReposDataAccess&)>& begin, int stored) {
    std::promise<std::vector<std::string>> seen;
    std::future<std::vector<std::string>> otherDone = seen.get_future();
    std::thread second([&] {
      const bool held = begin(other) && other.lockUntilTransactionEnds("T", "k");
      std::vector<std::string> read =
          held ? rows(other, "SELECT COUNT(*) FROM " + t_) : std::vector<std::string>{"not held"};
      if (held) other.endTransaction(true);
      seen.set_value(std::move(read));
    });
    // Long enough for the other data access to get the name, were it not held.
    EXPECT_NE(otherDone.wait_for(std::chrono::milliseconds(300)), std::future_status::ready);
    EXPECT_TRUE(dataAccess_->endTransaction(true)) << lastError();
    second.join();
    EXPECT_EQ(otherDone.get(), std::vector<std::string>{std::to_string(stored)})
        << other.getLastError().str();
  }

  std::string t_;
};

TEST_P(RdaTransactionTest, NestedTransactionsCommitOrRollBackAtTheOutermostEnd) {
  struct Case {
    bool innerCommit;
    bool outerCommit;
    bool outerResult;
    std::vector<std::string> rows;
  } cases[] = {
      {true, true, true, {"1", "2"}},
      {true, false, true, {}},
      {false, true, false, {}},  // an inner rollback dooms the transaction
      {false, false, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.innerCommit << c.outerCommit);
    ASSERT_TRUE(dataAccess_->paramExec(ZrbString("DELETE FROM " + t_), nullptr));
    ASSERT_TRUE(dataAccess_->beginTransaction(false, nullptr)) << lastError();
    ASSERT_TRUE(insert(1)) << lastError();
    ASSERT_TRUE(dataAccess_->beginTransaction(true, nullptr)) << lastError();
    ASSERT_TRUE(insert(2)) << lastError();
    EXPECT_TRUE(dataAccess_->endTransaction(c.innerCommit)) << lastError();
    EXPECT_TRUE(dataAccess_->inTransaction());
    LogCapture capture;
    EXPECT_EQ(dataAccess_->endTransaction(c.outerCommit), c.outerResult);
    if (!c.outerResult) {
      EXPECT_TRUE(lastError().starts_with("RL1344:")) << lastError();
      EXPECT_TRUE(capture.hasPrefix("RL1344:", ZR_LOG_ERROR));
    }
    EXPECT_FALSE(dataAccess_->inTransaction());
    EXPECT_EQ(committed(), c.rows);
  }
  // After a doomed transaction the next one starts clean.
  ASSERT_TRUE(dataAccess_->beginTransaction(false, nullptr)) << lastError();
  ASSERT_TRUE(insert(3)) << lastError();
  EXPECT_TRUE(dataAccess_->endTransaction(true)) << lastError();
  EXPECT_EQ(committed(), std::vector<std::string>{"3"});
}

// What waits for a commit runs once the outermost level commits, in order, and never when the
// transaction rolls back or is doomed; outside a transaction it runs at once. One that throws
// does not keep the others from running.
TEST_P(RdaTransactionTest, ActionsAfterACommitRunOnlyWhenTheOutermostLevelCommits) {
  const struct {
    bool innerCommit;
    bool outerCommit;
    std::vector<std::string> ran;
  } cases[] = {
      {true, true, {"outer", "inner", "last"}},
      {true, false, {}},
      {false, true, {}},
      {false, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.innerCommit << c.outerCommit);
    std::vector<std::string> ran;
    ASSERT_TRUE(dataAccess_->beginTransaction(false, nullptr)) << lastError();
    dataAccess_->afterCommit([&] { ran.push_back("outer"); });
    ASSERT_TRUE(dataAccess_->beginTransaction(false, nullptr)) << lastError();
    dataAccess_->afterCommit([&] { ran.push_back("inner"); });
    dataAccess_->afterCommit([] { throw std::runtime_error("host failure"); });
    dataAccess_->afterCommit([&] { ran.push_back("last"); });
    dataAccess_->endTransaction(c.innerCommit);
    EXPECT_EQ(std::vector<std::string>{}, ran);
    LogCapture capture;
    dataAccess_->endTransaction(c.outerCommit);
    EXPECT_EQ(c.ran, ran);
  }
  std::vector<std::string> ran;
  dataAccess_->afterCommit([&] { ran.push_back("now"); });
  EXPECT_EQ(std::vector<std::string>{"now"}, ran);
  // What a rolled-back transaction held is not run by the next commit either.
  ASSERT_TRUE(dataAccess_->beginTransaction(false, nullptr)) << lastError();
  EXPECT_TRUE(dataAccess_->endTransaction(true)) << lastError();
  EXPECT_EQ(std::vector<std::string>{"now"}, ran);
}

TEST_P(RdaTransactionTest, AnInnerEndCommitsNothingYet) {
  ASSERT_TRUE(dataAccess_->beginTransaction(false, nullptr)) << lastError();
  ASSERT_TRUE(insert(1)) << lastError();
  ASSERT_TRUE(dataAccess_->beginTransaction(false, nullptr)) << "a second engine begin would fail";
  ASSERT_TRUE(insert(2)) << lastError();
  ASSERT_TRUE(dataAccess_->endTransaction(true)) << lastError();
  EXPECT_TRUE(dataAccess_->inTransaction());
  EXPECT_EQ(committed(), std::vector<std::string>{});
  ASSERT_TRUE(dataAccess_->endTransaction(true)) << lastError();
  EXPECT_EQ(committed(), (std::vector<std::string>{"1", "2"}));
}

TEST_P(RdaTransactionTest, AnEndWithoutABeginIsReportedAndLeavesTheDepthAlone) {
  LogCapture capture;
  EXPECT_FALSE(dataAccess_->endTransaction(true));
  EXPECT_TRUE(lastError().starts_with("RL1065:")) << lastError();
  // With the reason of a failure held, the message carries it.
  EXPECT_FALSE(dataAccess_->paramExec(ZrbString("INSERT INTO NO_SUCH_TABLE VALUES (1)"), nullptr));
  const std::string reason = lastError();
  EXPECT_FALSE(dataAccess_->endTransaction(false));
  EXPECT_TRUE(lastError().starts_with("RL1068:")) << lastError();
  EXPECT_NE(lastError().find(reason), std::string::npos) << lastError();
  EXPECT_EQ(capture.withPrefix("RL106", ZR_LOG_ERROR).size(), 2u);
  EXPECT_FALSE(dataAccess_->inTransaction());
  // The depth did not go below 0: the next transaction commits.
  ASSERT_TRUE(dataAccess_->beginTransaction(false, nullptr)) << lastError();
  ASSERT_TRUE(insert(5)) << lastError();
  ASSERT_TRUE(dataAccess_->endTransaction(true)) << lastError();
  EXPECT_EQ(committed(), std::vector<std::string>{"5"});
}

TEST_P(RdaTransactionTest, StatementsReportTheirFailures) {
  int count = -1;
  EXPECT_FALSE(dataAccess_->paramSingleton(ZrbString("SELECT I FROM " + t_), &count));
  EXPECT_TRUE(lastError().starts_with("RL1053:")) << lastError();
  EXPECT_EQ(count, -1);
  ASSERT_TRUE(insert(42));
  EXPECT_TRUE(dataAccess_->paramSingleton(ZrbString("SELECT I FROM " + t_), &count)) << lastError();
  EXPECT_EQ(count, 42);
  EXPECT_EQ(lastError(), "");

  const ZrbDatavar one(1), two(2);
  EXPECT_FALSE(dataAccess_->paramExec(ZrbString("INSERT INTO " + t_ + " (I) VALUES (?)"), nullptr,
                                      {one, two}));
  EXPECT_FALSE(lastError().empty());
  EXPECT_FALSE(dataAccess_->paramExec(ZrbString("INSERT INTO " + t_ + " (I, S) VALUES (?, ?)"),
                                      nullptr, {one}));
  EXPECT_FALSE(lastError().empty());
  EXPECT_EQ(dataAccess_->paramSelect(ZrbString("SELECT NOPE FROM " + t_)), nullptr);
  EXPECT_FALSE(lastError().empty());
  EXPECT_EQ(rows(*dataAccess_, "SELECT I FROM " + t_), std::vector<std::string>{"42"});

  const ZrbDatavar text("it's"), key(42);
  int changed = -1;
  ASSERT_TRUE(dataAccess_->paramExec(ZrbString("UPDATE " + t_ + " SET S = ? WHERE I = ?"), &changed,
                                     {text, key}))
      << lastError();
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(rows(*dataAccess_, "SELECT S FROM " + t_), std::vector<std::string>{"it's"});
}

// A whole transaction is ended by its caller at its first failure: on PostgreSQL its statements
// run without a savepoint each, so there a statement after a failure fails as well and a commit
// stores nothing, where an ordinary transaction goes on. The outermost level's kind holds for the
// levels nested in it. The cases run one after the other, so each kind begins after the other
// ended.
TEST_P(RdaTransactionTest, AWholeTransactionGoesOnAfterNoFailureWhereAnOrdinaryOneDoes) {
  enum class Kind { kOrdinary, kWhole };
  const struct Case {
    const char* name;
    Kind outer;
    std::optional<Kind> inner;  // a level nested around the failing statement
    bool fails;                 // a statement of the transaction fails
    bool goesOnOnServer;        // on PostgreSQL, the statement after the failure runs
  } cases[] = {
      {"whole, nothing fails", Kind::kWhole, std::nullopt, false, true},
      {"ordinary", Kind::kOrdinary, std::nullopt, true, true},
      {"whole", Kind::kWhole, std::nullopt, true, false},
      {"ordinary after a whole one", Kind::kOrdinary, std::nullopt, true, true},
      {"whole nested in ordinary", Kind::kOrdinary, Kind::kWhole, true, true},
      {"ordinary nested in whole", Kind::kWhole, Kind::kOrdinary, true, false},
  };
  const auto begin = [&](Kind kind) {
    return kind == Kind::kWhole ? dataAccess_->beginWholeTransaction()
                                : dataAccess_->beginTransaction(false, nullptr);
  };
  const bool server = GetParam() == RdaEngine::kDacPostgres;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(dataAccess_->paramExec(ZrbString("DELETE FROM " + t_), nullptr)) << lastError();
    ASSERT_TRUE(begin(c.outer)) << lastError();
    ASSERT_TRUE(insert(1)) << lastError();
    if (c.inner) {
      ASSERT_TRUE(begin(*c.inner)) << lastError();
    }
    if (c.fails) {
      EXPECT_FALSE(
          dataAccess_->paramExec(ZrbString("INSERT INTO " + t_ + " (NOPE) VALUES (1)"), nullptr));
    }
    const bool goesOn = !server || c.goesOnOnServer;
    EXPECT_EQ(insert(2), goesOn) << lastError();
    if (c.inner) {
      EXPECT_TRUE(dataAccess_->endTransaction(true)) << lastError();
    }
    EXPECT_EQ(dataAccess_->endTransaction(true), goesOn) << lastError();
    EXPECT_FALSE(dataAccess_->inTransaction());
    const std::vector<std::string> stored =
        goesOn ? std::vector<std::string>{"1", "2"} : std::vector<std::string>{};
    EXPECT_EQ(committed(), stored);
  }
}

TEST_P(RdaTransactionTest, PreparedStatementsNeedEveryMarkerForEveryRun) {
  ReposStatementPtr statement(
      dataAccess_->prepareStatement(ZrbString("INSERT INTO " + t_ + " (I, S) VALUES (?, ?)")));
  ASSERT_NE(statement, nullptr) << lastError();
  const ZrbDatavar one(1), two(2), text("x");
  ASSERT_TRUE(statement->setParameter(0, &one));
  EXPECT_FALSE(statement->execute());  // marker 1 never bound
  ASSERT_TRUE(statement->setParameter(0, &one));
  ASSERT_TRUE(statement->setParameter(1, &text));
  ASSERT_TRUE(statement->execute()) << lastError();
  ASSERT_TRUE(statement->setParameter(0, &two));
  EXPECT_FALSE(statement->execute());  // marker 1 still holds the value of the last row
  EXPECT_TRUE(lastError().starts_with("RL1341:")) << lastError();
  EXPECT_EQ(statement->getErrorMessage(), dataAccess_->getErrorMessage());
  EXPECT_EQ(rows(*dataAccess_, "SELECT I, S FROM " + t_), std::vector<std::string>{"1|x"});
}

TEST_P(RdaTransactionTest, SingletonRefusesAValueBeyondAnInt) {
  int result = -1;
  ASSERT_TRUE(dataAccess_->paramSingleton(ZrbString("SELECT 2147483647"), &result)) << lastError();
  EXPECT_EQ(result, 2147483647);
  for (const char* sql : {"SELECT 4294967301", "SELECT -2147483649"}) {
    result = -1;
    EXPECT_FALSE(dataAccess_->paramSingleton(ZrbString(sql), &result)) << sql;
    EXPECT_EQ(result, -1) << sql;
    EXPECT_TRUE(lastError().starts_with("RL1345:")) << lastError();
  }
}

TEST_P(RdaTransactionTest, AFailedCommitLeavesNoEngineTransactionOpen) {
  const std::string schema = dataAccess_->getSchema().str();
  const std::string p = schema.empty() ? "P" : schema + ".P";
  const std::string c = schema.empty() ? "C" : schema + ".C";
  if (GetParam() != RdaEngine::kDacPostgres) {
    ASSERT_TRUE(dataAccess_->paramExec(ZrbString("PRAGMA foreign_keys = ON"), nullptr));
  }
  ASSERT_TRUE(
      dataAccess_->paramExec(ZrbString("CREATE TABLE " + p + " (ID INTEGER PRIMARY KEY)"), nullptr))
      << lastError();
  ASSERT_TRUE(dataAccess_->paramExec(ZrbString("CREATE TABLE " + c + " (PID INTEGER REFERENCES " +
                                               p + "(ID) DEFERRABLE INITIALLY DEFERRED)"),
                                     nullptr))
      << lastError();

  // The orphan row is accepted by its INSERT and refused by the COMMIT.
  ASSERT_TRUE(dataAccess_->beginTransaction(false, nullptr)) << lastError();
  ASSERT_TRUE(dataAccess_->paramExec(ZrbString("INSERT INTO " + c + " VALUES (99)"), nullptr))
      << lastError();
  LogCapture capture;
  EXPECT_FALSE(dataAccess_->endTransaction(true));
  EXPECT_TRUE(lastError().starts_with("RL1067:")) << lastError();
  EXPECT_TRUE(capture.hasPrefix("RL1067:", ZR_LOG_ERROR));
  EXPECT_FALSE(dataAccess_->inTransaction());

  ASSERT_TRUE(dataAccess_->beginTransaction(false, nullptr))
      << "no engine transaction was left open";
  ASSERT_TRUE(dataAccess_->paramExec(ZrbString("INSERT INTO " + p + " VALUES (1)"), nullptr));
  ASSERT_TRUE(dataAccess_->paramExec(ZrbString("INSERT INTO " + c + " VALUES (1)"), nullptr));
  ASSERT_TRUE(dataAccess_->endTransaction(true)) << lastError();
  ReposDataAccessPtr other = connectAgain();
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(rows(*other, "SELECT PID FROM " + c), std::vector<std::string>{"1"});
}

// A COMMIT on a file waits for the readers of the file; one still reading after a busy wait
// leaves the transaction open, and the commit is tried again like a begin.
class RdaFileTransactionTest : public RdaTransactionTest {};

TEST_P(RdaFileTransactionTest, ACommitWaitsOutAReaderThatOutlastsOneBusyWait) {
  // The writer's wait is set to 1000 ms (by the option on the direct route, read when the
  // connection opens; by BUSYTIMEOUT through the driver). The reader holds the file for 1.3 waits
  // after the commit began: past the first one, and 3.7 s short of the five waits a commit makes
  // in all, a margin no scheduling delay of a loaded machine comes near.
  const bool direct = GetParam() == RdaEngine::kSqliteFile;
  ReposDataAccessPtr writer;
  {
    ScopedConfig config;
    if (direct) config.set("REPOS/SQLITE_BUSYTIMEOUT", "1000");
    writer = direct ? connectAgain() : connectAgain("BUSYTIMEOUT=1000");
  }
  ASSERT_NE(writer, nullptr);
  const auto readerHolds = std::chrono::milliseconds(1300);

  SqlitePtr<SqliteDatabase> reader(openSqliteDatabase(place_->file()));
  ASSERT_NE(reader, nullptr);
  ASSERT_TRUE(reader->execute("BEGIN TRANSACTION"));
  ZrbDatavar seen;
  ASSERT_TRUE(reader->querySingleValue("SELECT COUNT(*) FROM " + t_, &seen))
      << reader->getErrorMessage().str();

  ASSERT_TRUE(writer->beginTransaction(true, nullptr)) << writer->getLastError().str();
  ASSERT_TRUE(writer->paramExec(ZrbString("INSERT INTO " + t_ + " (I) VALUES (?)"), nullptr, {7}))
      << writer->getLastError().str();
  std::promise<void> committing;
  std::thread release([&, began = committing.get_future()] {
    began.wait();
    std::this_thread::sleep_for(readerHolds);
    reader->execute("COMMIT TRANSACTION");
  });
  committing.set_value();
  const bool committed = writer->endTransaction(true);
  release.join();
  EXPECT_TRUE(committed) << writer->getLastError().str();
  EXPECT_EQ(writer->getLastError().str(), "");
  EXPECT_EQ(rows(*dataAccess_, "SELECT I FROM " + t_), std::vector<std::string>{"7"});
}

// A transaction belongs to the thread that began it: a statement of another thread waits for the
// end instead of running inside it, so one thread's rollback never undoes a row another thread
// was told is stored, whether that thread writes on its own or in a transaction of its own.
TEST_P(RdaTransactionTest, AnotherThreadWaitsForTheTransactionToEnd) {
  for (const bool otherInTransaction : {false, true}) {
    SCOPED_TRACE(otherInTransaction ? "other in a transaction" : "other on its own");
    ASSERT_TRUE(dataAccess_->paramExec(ZrbString("DELETE FROM " + t_), nullptr)) << lastError();
    ASSERT_TRUE(dataAccess_->beginTransaction(true, nullptr)) << lastError();
    ASSERT_TRUE(insert(1)) << lastError();
    std::promise<bool> stored;
    std::future<bool> otherDone = stored.get_future();
    std::thread other([&] {
      if (!otherInTransaction) {
        stored.set_value(insert(2));
        return;
      }
      const bool begun = dataAccess_->beginTransaction(true, nullptr);
      const bool inserted = begun && insert(2);
      stored.set_value(begun && dataAccess_->endTransaction(inserted) && inserted);
    });
    // Long enough for the other thread to finish, were it let into the open transaction.
    const bool ranInside =
        otherDone.wait_for(std::chrono::milliseconds(300)) == std::future_status::ready;
    EXPECT_FALSE(ranInside);
    EXPECT_TRUE(dataAccess_->endTransaction(false)) << lastError();
    other.join();
    EXPECT_TRUE(otherDone.get()) << lastError();
    EXPECT_FALSE(dataAccess_->inTransaction());
    EXPECT_EQ(committed(), std::vector<std::string>{"2"});
  }
}

// Writers of one name take turns: while one data access holds the name (on a file, through the
// write lock of its immediate begin) another one asking for it waits for the end of the
// transaction, and then reads what the first committed; so also when the holder's transaction is
// whole (on a server its lock then goes with its next statement). Outside a transaction it is
// refused.
TEST_P(RdaTransactionTest, ANameIsHeldUntilTheTransactionEnds) {
  EXPECT_FALSE(dataAccess_->lockUntilTransactionEnds("T", "k"));
  EXPECT_TRUE(lastError().starts_with("RL1346:")) << lastError();
  ReposDataAccessPtr other = connectAgain();
  ASSERT_NE(other, nullptr);
  const struct {
    const char* kind;
    std::function<bool(ReposDataAccess&)> begin;
  } holders[] = {
      {"ordinary", [](ReposDataAccess& on) { return on.beginTransaction(true, nullptr); }},
      {"whole", [](ReposDataAccess& on) { return on.beginWholeTransaction(true); }},
  };
  int row = 0;
  for (const auto& holder : holders) {
    SCOPED_TRACE(holder.kind);
    ASSERT_TRUE(holder.begin(*dataAccess_)) << lastError();
    ASSERT_TRUE(dataAccess_->lockUntilTransactionEnds("T", "k")) << lastError();
    ASSERT_TRUE(insert(++row)) << lastError();
    expectOtherWaitsForTheName(*other, holder.begin, row);
  }
}

// A table whose writers are kept out: another connection reads it at once, while its INSERT waits
// until the transaction ends, so a transaction that reads the rows and then deletes them deletes
// what it read and nothing the writer added; the writer's row is stored after it. So for a
// transaction begun deferred (on a file the write lock is taken by the call) and immediate.
// Refused outside a transaction.
TEST_P(RdaTransactionTest, WritersOfATableKeptOutWaitWhileReadersRead) {
  const std::vector<ReposColumnInfo> columns = {{ZrbString("I"), ZRB_TYPE_INTEGER, 0, false}};
  ASSERT_TRUE(dataAccess_->createTable(ZrbString("KW"), columns)) << lastError();
  const std::string kw = table("KW");
  EXPECT_FALSE(dataAccess_->keepWritersOut(ZrbString("KW")));
  EXPECT_TRUE(lastError().starts_with("RL1346:")) << lastError();
  ReposDataAccessPtr reader = connectAgain();
  ReposDataAccessPtr writer = connectAgain();
  ASSERT_NE(reader, nullptr);
  ASSERT_NE(writer, nullptr);
  for (const bool immediate : {false, true}) {
    SCOPED_TRACE(immediate ? "immediate" : "deferred");
    ASSERT_TRUE(dataAccess_->paramExec(ZrbString("INSERT INTO " + kw + " (I) VALUES (1)"), nullptr))
        << lastError();
    ASSERT_TRUE(dataAccess_->beginTransaction(immediate, nullptr)) << lastError();
    ASSERT_TRUE(dataAccess_->keepWritersOut(ZrbString("KW"))) << lastError();
    EXPECT_EQ(rows(*dataAccess_, "SELECT I FROM " + kw), std::vector<std::string>{"1"});
    EXPECT_EQ(rows(*reader, "SELECT I FROM " + kw), std::vector<std::string>{"1"});
    std::future<bool> written = std::async(std::launch::async, [&] {
      return writer->paramExec(ZrbString("INSERT INTO " + kw + " (I) VALUES (2)"), nullptr);
    });
    // Long enough for the writer to store its row, were it not kept out.
    EXPECT_EQ(written.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    ASSERT_TRUE(dataAccess_->paramExec(ZrbString("DELETE FROM " + kw), nullptr)) << lastError();
    EXPECT_TRUE(dataAccess_->endTransaction(true)) << lastError();
    EXPECT_TRUE(written.get()) << writer->getLastError().str();
    EXPECT_EQ(rows(*reader, "SELECT I FROM " + kw), std::vector<std::string>{"2"});
    ASSERT_TRUE(dataAccess_->paramExec(ZrbString("DELETE FROM " + kw), nullptr)) << lastError();
  }
}

// A name taken twice in one transaction is still held until that transaction ends, and a
// transaction after one that took it (and committed or rolled back) takes it anew: the second
// data access waits for the end of each transaction that named it.
TEST_P(RdaTransactionTest, ANameTakenAgainIsHeldByEachTransactionThatNamesIt) {
  ReposDataAccessPtr other = connectAgain();
  ASSERT_NE(other, nullptr);
  int row = 0;
  for (const bool earlierCommits : {true, false}) {
    SCOPED_TRACE(earlierCommits ? "after a commit" : "after a rollback");
    ASSERT_TRUE(dataAccess_->beginTransaction(true, nullptr)) << lastError();
    ASSERT_TRUE(dataAccess_->lockUntilTransactionEnds("T", "k")) << lastError();
    ASSERT_TRUE(dataAccess_->lockUntilTransactionEnds("T", "k")) << lastError();
    dataAccess_->endTransaction(earlierCommits);
    ASSERT_TRUE(dataAccess_->beginTransaction(true, nullptr)) << lastError();
    ASSERT_TRUE(dataAccess_->lockUntilTransactionEnds("T", "k")) << lastError();
    ASSERT_TRUE(dataAccess_->lockUntilTransactionEnds("T", "k")) << lastError();
    ASSERT_TRUE(insert(++row)) << lastError();
    expectOtherWaitsForTheName(
        *other, [](ReposDataAccess& on) { return on.beginTransaction(true, nullptr); }, row);
  }
}

// One transaction names more keys than the server keeps locks for (its lock table is shared by
// every session and holds some thousands): an import names every row it writes.
TEST_P(RdaTransactionTest, ATransactionHoldsMoreNamesThanTheServerKeepsLocks) {
  ASSERT_TRUE(dataAccess_->beginTransaction(true, nullptr)) << lastError();
  for (int i = 0; i < 30000; ++i) {
    ASSERT_TRUE(dataAccess_->lockUntilTransactionEnds("T", ZrbString(std::to_string(i))))
        << i << ": " << lastError();
  }
  EXPECT_TRUE(dataAccess_->endTransaction(true)) << lastError();
}

// Another data access changes the columns of a table whose query this one keeps: the same query
// reads the new columns, outside a transaction and inside one that then commits.
TEST_P(RdaTransactionTest, AKeptQueryReadsColumnsAnotherDataAccessChanged) {
  const struct {
    const char* what;
    bool recreate;  // drop the table and create it with other columns, else add a column
    bool inTransaction;
    std::vector<std::string> after;
  } cases[] = {
      {"column added", false, false, {"1|a|7"}},
      {"column added, inside a transaction", false, true, {"1|a|7"}},
      {"table recreated", true, false, {"z|1"}},
      {"table recreated, inside a transaction", true, true, {"z|1"}},
  };
  ReposDataAccessPtr other = connectAgain();
  ASSERT_NE(other, nullptr);
  int number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string t = t_ + std::to_string(++number);
    auto exec = [](ReposDataAccess& on, const std::string& sql) {
      EXPECT_TRUE(on.paramExec(ZrbString(sql), nullptr)) << sql << ": " << on.getLastError().str();
    };
    exec(*other, "CREATE TABLE " + t + " (I INTEGER, S VARCHAR(40))");
    exec(*other, "INSERT INTO " + t + " (I, S) VALUES (1, 'a')");
    const std::string all = "SELECT * FROM " + t + " ORDER BY I";
    ASSERT_EQ(rows(*dataAccess_, all), (std::vector<std::string>{"1|a"}));

    if (c.recreate) {
      exec(*other, "DROP TABLE " + t);
      exec(*other, "CREATE TABLE " + t + " (Z VARCHAR(10), I INTEGER)");
      exec(*other, "INSERT INTO " + t + " (Z, I) VALUES ('z', 1)");
    } else {
      exec(*other, "ALTER TABLE " + t + " ADD COLUMN N INTEGER DEFAULT 7");
    }

    if (c.inTransaction) {
      ASSERT_TRUE(dataAccess_->beginTransaction()) << lastError();
    }
    EXPECT_EQ(rows(*dataAccess_, all), c.after);
    if (c.inTransaction) {
      exec(*dataAccess_, "INSERT INTO " + t + " (I) VALUES (2)");
      ASSERT_TRUE(dataAccess_->endTransaction(true)) << lastError();
      EXPECT_EQ(rows(*other, "SELECT I FROM " + t + " ORDER BY I"),
                (std::vector<std::string>{"1", "2"}));
    }
    EXPECT_EQ(rows(*dataAccess_, all).at(0), c.after.at(0)) << "again, with no further change";
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, RdaTransactionTest,
                         ::testing::Values(RdaEngine::kSqliteFile, RdaEngine::kDacSqlite,
                                           RdaEngine::kDacPostgres),
                         rdaEngineName);
// A server locks rows, not the file.
INSTANTIATE_TEST_SUITE_P(Files, RdaFileTransactionTest,
                         ::testing::Values(RdaEngine::kSqliteFile, RdaEngine::kDacSqlite),
                         rdaEngineName);

}  // namespace
