// The database back end: connecting and its checks, naming, transactions, binding and
// DdlScriptMode.

#include "dataaccess/rda_dac.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sqlite/zr_sqlite.h"
#include "tests/dataaccess/rda_engine_fixture.h"
#include "tests/platform/dac/dac_record_driver.h"
#include "tests/support/log_capture.h"
#include "tests/support/scoped_config.h"
#include "tests/support/temp_dir.h"

namespace {

// Builds the connection text for a SQLite repository inside dir. The extra keys go last behind
// their own semicolon, so an empty extra leaves no trailing separator; extra "MAXNAMELEN=22" ends
// the text with "repository.db;MAXNAMELEN=22". Calls with the same dir name the same file, so
// cases of one loop share one database.
std::string sqliteText(const TempDir& dir, const std::string& extra = {}) {
  return "ZRXTYPE=SQLITE;CREATE=TRUE;FILE=" + dir.file("repository.db") +
         (extra.empty() ? "" : ";" + extra);
}

// Goes through the factory with the DAC back end selected, so the connection checks run as they do
// for other callers of the factory. A refused connection gives a null pointer with the reason in
// error. The prefix is handed over as written, since its checks and its uppercasing are part of
// what is tested.
ReposDataAccessPtr connectDac(const std::string& text, const std::string& prefix,
                              ZrbString* error) {
  return ReposDataAccessPtr(createRepositoryDataAccess(kReposDataAccessDac, ZrbString(text),
                                                       ZrbString(prefix), nullptr, error));
}

// The prefix becomes part of table names in SQL text, so quotes, semicolons and spaces in it are
// refused, as are a second dot and an empty owner before the dot. Of the names, "sap" is refused
// while "SAPHANA" passes, so sharing the first letters with a refused name is not enough.
TEST(RdaDacInit, RefusedConnectionsSayWhy) {
  TempDir dir;
  // The keys are appended to the connection text, while the prefix is a separate argument. With
  // MAXNAMELEN=21 the room for the prefix is 21 - 12 = 9, so ten characters are refused;
  // "OWN.ABCDEF" also counts as ten, although just six follow the dot.
  struct Case {
    std::string keys;
    std::string prefix;
    const char* reason;  // catalogue id of the reason, or null for a connection that works
  } cases[] = {
      {"DBMSNAME=sap", "", "RL1541:"},
      {"DBMSNAME=Base", "", "RL1541:"},
      {"DBMSNAME=SAPHANA", "", nullptr},
      {"MAXNAMELEN=22", "ABCDEFGHIJ", nullptr},  // 10 <= 22 - 12
      {"MAXNAMELEN=21", "ABCDEFGHIJ", "RL1533:"},
      {"MAXNAMELEN=21", "OWN.ABCDEF", "RL1533:"},               // the whole prefix counts
      {"MAXNAMELEN=0", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", nullptr},  // 0: names of any length
      {"", "A.B.C", "RL1350:"},
      {"", ".PX", "RL1350:"},
      {"", "PX;DROP TABLE X", "RL1350:"},
      {"", "O'NEIL", "RL1350:"},
      {"", "OWNER\".PX", "RL1350:"},
      {"", "owner.px_$1", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys + " / " + c.prefix);
    // A new capture for this case, so that a message logged by an earlier one can't satisfy the
    // checks below.
    LogCapture log;
    ZrbString error;
    ReposDataAccessPtr dataAccess = connectDac(sqliteText(dir, c.keys), c.prefix, &error);
    if (c.reason == nullptr) {
      EXPECT_NE(dataAccess, nullptr) << error.str();
      continue;
    }
    EXPECT_EQ(dataAccess, nullptr);
    // The error is nested: RL1584 opens it and the specific reason stands somewhere inside, hence
    // a prefix check here and a search on the next line.
    EXPECT_TRUE(error.startsWith("RL1584:")) << error.str();
    EXPECT_NE(error.find(c.reason), ZrbString::npos) << error.str();
    EXPECT_TRUE(log.hasPrefix(c.reason, 5));
    // Compared as std::string because == on two character pointers would compare addresses. A
    // refused DBMSNAME logs RL290 in addition to its reason.
    if (std::string(c.reason) == "RL1541:") {
      EXPECT_TRUE(log.hasPrefix("RL290:", 5));
    }
  }
}

TEST(RdaDacInit, ConnectionFailuresCarryTheLibraryText) {
  TempDir dir;
  // Four ways to fail: a driver that doesn't exist, SQLite without a file, a file in a directory
  // that isn't there, and a value whose brace is never closed.
  for (const std::string& text :
       {std::string("ZRXTYPE=NOSUCHDRIVER"), std::string("ZRXTYPE=SQLITE"),
        std::string("ZRXTYPE=SQLITE;FILE=") + dir.file("missing/sub/dir.db"),
        std::string("ZRXTYPE=SQLITE;FILE={unterminated")}) {
    SCOPED_TRACE(text);
    ZrbString error;
    EXPECT_EQ(connectDac(text, "", &error), nullptr);
    EXPECT_TRUE(error.startsWith("RL1584:")) << error.str();
    // "RL1584: " has 8 characters, so the message must be longer than 48. A bare id with a few
    // words would fail here, which is how the test notices that the library's own text got lost.
    EXPECT_GT(error.length(), std::string_view("RL1584: ").size() + 40) << error.str();
  }
}

TEST(RdaDacInit, PasswordsNeverReachTheLog) {
  TempDir dir;
  ScopedConfig config;
  // Has to be set before connecting, because the trace of the connection is written while the
  // connection is made.
  config.set("LOG/LEVEL", "1");
  LogCapture log;
  ZrbString error;
  ReposDataAccessPtr dataAccess =
      connectDac(sqliteText(dir, "UID=admin;PWD=s3cr3t-Pa55"), "", &error);
  ASSERT_NE(dataAccess, nullptr) << error.str();
  // These two checks give the last one its meaning: the connection was traced and its text did
  // reach the log, user name included. Without them an empty log would pass as a hidden password.
  EXPECT_FALSE(log.containing("RDA_DAC::init_INT", 2).empty());
  EXPECT_TRUE(log.contains("UID=admin"));
  EXPECT_FALSE(log.contains("s3cr3t-Pa55"));
}

// Names, prefixes and the answers of the connection, on the engines that have a quote and that
// have none.
class RdaDacNamesTest : public ::testing::TestWithParam<RdaEngine> {};

TEST_P(RdaDacNamesTest, NamesFromOwnerAndPrefix) {
  std::unique_ptr<RdaTestPlace> place = RdaTestPlace::openForTest(GetParam());
  if (place == nullptr) return;
  const bool quoted = GetParam() == RdaEngine::kDacSqlite;
  // An empty q lets one table of cases serve both engines: "owner.px" gives "OWNER"."PXUCURID" on
  // SQLite and OWNER.PXUCURID on PostgreSQL. Owner and table are quoted separately, with the dot
  // outside the quotes.
  const std::string q = quoted ? "\"" : "";
  struct Case {
    const char* prefix;
    std::string qualified;
    const char* unqualified;
    const char* schema;
    const char* afterDot;
    const char* indexName;
  } cases[] = {
      {"", q + "UCURID" + q, "UCURID", "", "", "ZRX7"},
      {"px", q + "PXUCURID" + q, "PXUCURID", "", "PX", "PXX7"},
      {"owner.px", q + "OWNER" + q + "." + q + "PXUCURID" + q, "PXUCURID", "OWNER", "PX", "PXX7"},
      {"OWNER.", q + "OWNER" + q + "." + q + "UCURID" + q, "UCURID", "OWNER", "", "ZRX7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix);
    ZrbString error;
    ReposDataAccessPtr dataAccess = connectDac(place->connectionText(), c.prefix, &error);
    ASSERT_NE(dataAccess, nullptr) << error.str();
    EXPECT_EQ(dataAccess->getIdentifierQuote().str(), q);
    EXPECT_EQ(dataAccess->getTableName("UCURID", true).str(), c.qualified);
    EXPECT_EQ(dataAccess->getTableName("UCURID", false).str(), c.unqualified);
    // The number is appended after the name, so prefix "px" gives PXFRQDST12. The owner is absent
    // because the name is asked for unqualified.
    EXPECT_EQ(dataAccess->getTableName("FRQDST", false, 12).str(),
              std::string(c.afterDot) + "FRQDST12");
    EXPECT_EQ(dataAccess->getSchema().str(), c.schema);
    // An index name is the part of the prefix after the dot, then the given text, then the number:
    // PX + X + 7. When nothing follows the dot, ZR takes that place, as "OWNER." shows with ZRX7.
    EXPECT_EQ(dataAccess->getIndexName(7, ZrbString("X")).str(), c.indexName);
    ZrbString prefix;
    // With false the whole prefix comes back in uppercase, owner and dot included; with true, just
    // the part after the dot. For "OWNER." that is "OWNER." and then an empty string.
    ASSERT_TRUE(dataAccess->getPrefix(false, &prefix, nullptr));
    EXPECT_EQ(prefix, ZrbString(c.prefix).uppercase());
    ASSERT_TRUE(dataAccess->getPrefix(true, &prefix, nullptr));
    EXPECT_EQ(prefix.str(), c.afterDot);
  }
}

TEST_P(RdaDacNamesTest, AnswersOfTheConnection) {
  std::unique_ptr<RdaTestPlace> place = RdaTestPlace::openForTest(GetParam());
  if (place == nullptr) return;
  const bool sqlite = GetParam() == RdaEngine::kDacSqlite;
  // DBMSCODE=1 turns on the join parentheses and leaves the connection type alone. A CAPABILITY
  // key outranks what the driver reports: 3 makes PostgreSQL type 3, and 2 takes that from SQLite.
  struct Case {
    const char* keys;
    bool joinParentheses;
    bool connectionType3;
  } cases[] = {
      {"", false, sqlite},  // the SQLite driver is the embedded kind (capability 3)
      {"DBMSCODE=1", true, sqlite},
      {"CAPABILITY=3", false, true},
      {"CAPABILITY=2", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    ZrbString error;
    ReposDataAccessPtr dataAccess =
        connectDac(place->connectionText(c.keys), place->prefix(), &error);
    ASSERT_NE(dataAccess, nullptr) << error.str();
    EXPECT_TRUE(dataAccess->isDacBackEnd());
    EXPECT_TRUE(dataAccess->isSupportedDatabase());
    EXPECT_EQ(dataAccess->needsJoinParentheses(), c.joinParentheses);
    EXPECT_EQ(dataAccess->isConnectionType3(), c.connectionType3);
  }
  // The connection handed out carries its own reference: it outlives the data access.
  ZrbString error;
  ReposDataAccessPtr dataAccess = connectDac(place->connectionText(), place->prefix(), &error);
  ASSERT_NE(dataAccess, nullptr) << error.str();
  DacPtr<DacConnection> connection(dataAccess->getDacConnection());
  ASSERT_NE(connection, nullptr);
  // Must come before the query: it drops the data access's own hold on the connection, so the
  // query succeeds just if the reference in connection is enough to keep it open.
  dataAccess.reset();
  // Declared after connection, so it is destroyed first and the cursor is gone before the
  // connection is released.
  DacPtr<DacCursor> one(connection->query("SELECT 1"));
  ASSERT_NE(one, nullptr) << connection->getErrorMessage().str();
  EXPECT_EQ(one->next(), DAC_CURSOR_ROW);
}

// The tests derive their expectations from a single comparison with kDacSqlite. An engine added to
// this list would get the PostgreSQL answers, so check those expectations first.
INSTANTIATE_TEST_SUITE_P(Databases, RdaDacNamesTest,
                         ::testing::Values(RdaEngine::kDacSqlite, RdaEngine::kDacPostgres),
                         rdaEngineName);

}  // namespace

namespace {

// On the RECORD driver: what reaches the connection library, statement by statement.
class RdaDacRecordedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZrbString error;
    dataAccess_ = connectDac("ZRXTYPE=RECORD;FAILON=FAILING", "", &error);
    ASSERT_NE(dataAccess_, nullptr) << error.str();
    ASSERT_TRUE(dataAccess_->paramExec(
        ZrbString("CREATE TABLE R (A INTEGER, B VARCHAR(9), C VARCHAR(9), D FLOAT, E INTEGER, "
                  "F VARCHAR(9))"),
        nullptr))
        << dataAccess_->getLastError().str();
    // Drops what the setup itself sent. Otherwise the CREATE TABLE would be the first recorded
    // call, and the tests that compare counts and whole statement lists would fail.
    recorder_.driver().clear();
  }

  std::string lastError() { return dataAccess_->getLastError().str(); }

  // Declared before dataAccess_, hence constructed first and destroyed last: the recorder is there
  // when SetUp connects and still there when the data access goes away.
  ScopedDacRecordDriver recorder_;
  ReposDataAccessPtr dataAccess_;
};

TEST_F(RdaDacRecordedTest, ValuesReachTheLibraryTyped) {
  const ZrbDatavar none;
  const ZrbDatavar nullDate = ZrbDatavar::nullOf(ZRB_TYPE_DATE);
  const ZrbDatavar date(ZrbDate(45000.5)), flag(true), empty("");
  const ZrbString insert("INSERT INTO R (A, B, C, D, E, F) VALUES (?, ?, ?, ?, ?, ?)");
  // Typed NULLs keep their type; a NULL without type is a text, a NULL date a real.
  ASSERT_TRUE(
      dataAccess_->paramExec(insert, nullptr,
                             {StatementParam::null(ZRB_TYPE_INTEGER),
                              StatementParam::null(ZRB_TYPE_STRING), none, nullDate, flag, empty}))
      << lastError();
  // A NULL keeps its own type; a date is bound as its real value, a boolean as 1.
  ASSERT_TRUE(dataAccess_->paramExec(insert, nullptr, {nullDate, none, none, date, flag, empty}))
      << lastError();
  std::vector<DacRecordedCall> calls = recorder_.driver().calls();
  ASSERT_EQ(calls.size(), 2u);
  struct Expected {
    int type;
    bool null;
  };
  // One row for each execution, in marker order. The type follows the value and not the column: in
  // the second row the NULL date goes to the INTEGER column A and still arrives as a real.
  const std::vector<std::vector<Expected>> expected = {
      {{ZRB_TYPE_INTEGER, true},
       {ZRB_TYPE_STRING, true},
       {ZRB_TYPE_STRING, true},
       {ZRB_TYPE_REAL, true},
       {ZRB_TYPE_INTEGER, false},
       {ZRB_TYPE_STRING, false}},
      {{ZRB_TYPE_REAL, true},
       {ZRB_TYPE_STRING, true},
       {ZRB_TYPE_STRING, true},
       {ZRB_TYPE_REAL, false},
       {ZRB_TYPE_INTEGER, false},
       {ZRB_TYPE_STRING, false}},
  };
  for (size_t call = 0; call < calls.size(); ++call) {
    // Has to stop the test on a mismatch, because the loop below indexes six parameters without a
    // further check.
    ASSERT_EQ(calls[call].parameters.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
      SCOPED_TRACE(testing::Message() << "call " << call << " marker " << i);
      EXPECT_EQ(calls[call].parameters[i].getType(), expected[call][i].type);
      EXPECT_EQ(calls[call].parameters[i].isNull(), expected[call][i].null);
    }
  }
  // 45000.5 has an exact binary form, so comparing doubles with plain equality is sound here.
  EXPECT_EQ(calls[1].parameters[3].asDouble(), 45000.5);
  EXPECT_EQ(calls[1].parameters[4].asInt(), 1);
}

// The inner begin and end merely change the nesting depth. BEGIN goes out at the first begin, and
// the outermost end decides between COMMIT and ROLLBACK, so five calls leave three statements in
// the record.
TEST_F(RdaDacRecordedTest, NestedTransactionsRunOneBeginAndOneEnd) {
  for (bool commit : {true, false}) {
    // Without this the second pass would also see the three statements of the first.
    recorder_.driver().clear();
    ASSERT_TRUE(dataAccess_->beginTransaction(false, nullptr));
    ASSERT_TRUE(dataAccess_->beginTransaction(false, nullptr));
    ASSERT_TRUE(dataAccess_->paramExec(ZrbString("DELETE FROM R"), nullptr)) << lastError();
    ASSERT_TRUE(dataAccess_->endTransaction(true));
    ASSERT_TRUE(dataAccess_->endTransaction(commit));
    EXPECT_EQ(recorder_.driver().statements(),
              (std::vector<std::string>{"BEGIN", "DELETE FROM R", commit ? "COMMIT" : "ROLLBACK"}));
  }
}

TEST(RdaDacCommit, AFailedCommitLeavesNoTransactionOpen) {
  ScopedDacRecordDriver recorder;
  TempDir dir;
  const std::string file = dir.file("repository.db");
  ZrbString error;
  ReposDataAccessPtr dataAccess =
      connectDac("ZRXTYPE=RECORD;CREATE=TRUE;FAILON=COMMIT;FILE=" + file, "", &error);
  ASSERT_NE(dataAccess, nullptr) << error.str();
  // Created before the transaction begins, so the table survives when the insert is undone, and
  // the second connection has something to write to.
  ASSERT_TRUE(dataAccess->paramExec(ZrbString("CREATE TABLE T (I INTEGER)"), nullptr));
  ASSERT_TRUE(dataAccess->beginTransaction(false, nullptr));
  ASSERT_TRUE(dataAccess->paramExec(ZrbString("INSERT INTO T VALUES (1)"), nullptr));
  EXPECT_FALSE(dataAccess->endTransaction(true));
  EXPECT_TRUE(dataAccess->getLastError().startsWith("RL1067:")) << dataAccess->getLastError().str();
  EXPECT_FALSE(dataAccess->inTransaction());
  // The engine is out of the transaction too: another connection can write at once.
  SqlitePtr<SqliteDatabase> other(openSqliteDatabase(file));
  ASSERT_NE(other, nullptr);
  // With no waiting time, a write lock left behind shows up at once as a failed insert.
  other->setBusyTimeout(0);
  EXPECT_TRUE(other->execute("INSERT INTO T VALUES (2)")) << other->getErrorMessage().str();
  ZrbDatavar count;
  // Row 1 belonged to the failed commit and must be gone; the row just inserted has I = 2 and
  // isn't counted.
  ASSERT_TRUE(other->querySingleValue("SELECT COUNT(*) FROM T WHERE I = 1", &count));
  EXPECT_EQ(count.asInt(), 0);
}

TEST(RdaDacBusy, ABeginThatFailsLeavesTheDepthAtZero) {
  TempDir dir;
  ZrbString error;
  // BUSYTIMEOUT=0 makes the begin fail immediately instead of waiting for a lock that this same
  // thread holds.
  ReposDataAccessPtr dataAccess = connectDac(sqliteText(dir, "BUSYTIMEOUT=0"), "", &error);
  ASSERT_NE(dataAccess, nullptr) << error.str();
  ASSERT_TRUE(dataAccess->paramExec(ZrbString("CREATE TABLE T (I INTEGER)"), nullptr));
  SqlitePtr<SqliteDatabase> holder(openSqliteDatabase(dir.file("repository.db")));
  ASSERT_NE(holder, nullptr);
  // In SQLite, IMMEDIATE takes the write lock at the begin itself, without waiting for a first
  // write.
  ASSERT_TRUE(holder->execute("BEGIN IMMEDIATE TRANSACTION"));
  bool busy = false;
  EXPECT_FALSE(dataAccess->beginTransaction(true, &busy));
  EXPECT_TRUE(busy) << "another connection holds the write lock";
  EXPECT_NE(dataAccess->getLastError().str().find("database is locked"), std::string::npos)
      << dataAccess->getLastError().str();
  EXPECT_FALSE(dataAccess->inTransaction());
  ASSERT_TRUE(holder->execute("ROLLBACK TRANSACTION"));
  // The same data access must be usable again. Had the failed begin left the depth at 1, this one
  // would count as nested, its end would send no COMMIT, and the count below would be 0 instead of
  // 1.
  ASSERT_TRUE(dataAccess->beginTransaction(true, &busy)) << dataAccess->getLastError().str();
  ASSERT_TRUE(dataAccess->paramExec(ZrbString("INSERT INTO T VALUES (1)"), nullptr));
  ASSERT_TRUE(dataAccess->endTransaction(true)) << dataAccess->getLastError().str();
  EXPECT_FALSE(dataAccess->inTransaction());
  ZrbDatavar count;
  // Read through the other connection, which sees the row just when it was really committed.
  ASSERT_TRUE(holder->querySingleValue("SELECT COUNT(*) FROM T", &count));
  EXPECT_EQ(count.asInt(), 1);
}

// DdlScriptMode: with a DDL callback set, statements become script text and nothing reaches the
// database.
class RdaDdlScriptTest : public RdaEngineTest {
 protected:
  void SetUp() override {
    RdaEngineTest::SetUp();
    // A skip or fatal failure in the base SetUp returns from that function alone, so it has to be
    // asked for here before dataAccess_ is used.
    if (IsSkipped() || HasFatalFailure()) return;
    // Runs before the callback is set, so the table really exists in the database and the tests
    // can later show that it stayed empty.
    ASSERT_TRUE(dataAccess_->paramExec(ZrbString("CREATE TABLE " + t() +
                                                 " (I INTEGER, S "
                                                 "VARCHAR(40), R FLOAT)"),
                                       nullptr));
    dataAccess_->setDDLCallback(&script_);
  }

  // Qualifies T with the schema when there is one, without the table prefix. The same text is used
  // to run statements and to build the expected script.
  std::string t() {
    const std::string schema = dataAccess_->getSchema().str();
    return schema.empty() ? "T" : schema + ".T";
  }

  ScriptRecorder script_;
};

TEST_P(RdaDdlScriptTest, ValuesBecomeLiteralsInTheScript) {
  const ZrbDatavar five(5), x("x"), quoted("O'Neil'); DROP TABLE T; --"), real(2.5);
  const ZrbDatavar date(ZrbDate(45000.25)), null = ZrbDatavar::nullOf(ZRB_TYPE_STRING);
  const std::string insert = "INSERT INTO " + t() + " (I, S, R) VALUES (?, ?, ?)";
  // A value that no count could have: script mode runs nothing, so it must leave the variable as
  // it was.
  int rowsAffected = -7;
  ASSERT_TRUE(dataAccess_->paramExec(ZrbString(insert), &rowsAffected, {five, x, real}))
      << lastError();
  ASSERT_TRUE(dataAccess_->paramExec(ZrbString(insert), nullptr, {null, quoted, date}))
      << lastError();
  ASSERT_TRUE(dataAccess_->paramExec(ZrbString("DELETE FROM " + t() + " WHERE S = '?' AND I = ?"),
                                     nullptr, {five}))
      << lastError();
  // Markers beyond the values stay.
  ASSERT_TRUE(dataAccess_->paramExec(ZrbString(insert), nullptr, {five})) << lastError();
  EXPECT_EQ(rowsAffected, -7);
  const std::string prefix = "INSERT INTO " + t() + " (I, S, R) VALUES (";
  // The quote in O'Neil is doubled, which keeps the rest of that value inside the literal. A date
  // is written as its real number, without quotes. The '?' within quotes isn't a marker, so the 5
  // goes to the one after it.
  EXPECT_EQ(script_.statements, (std::vector<std::string>{
                                    prefix + "5, 'x', 2.5)",
                                    prefix + "NULL, 'O''Neil''); DROP TABLE T; --', 45000.25)",
                                    "DELETE FROM " + t() + " WHERE S = '?' AND I = 5",
                                    prefix + "5, ?, ?)",
                                }));

  // More values than markers.
  const ZrbDatavar six(6), seven(7);
  // Too few values are accepted, as above, but too many are an error. The refused statement must
  // not reach the script, so the count stays at 4.
  EXPECT_FALSE(dataAccess_->paramExec(ZrbString("DELETE FROM " + t() + " WHERE I = ?"), nullptr,
                                      {five, six, seven}));
  EXPECT_TRUE(lastError().starts_with("RL1288:")) << lastError();
  EXPECT_EQ(script_.statements.size(), 4u);

  // Back to the database, since queries don't run in script mode. A count of 0 shows that none of
  // the scripted inserts was executed.
  dataAccess_->setDDLCallback(nullptr);
  EXPECT_EQ(rows(*dataAccess_, "SELECT COUNT(*) FROM " + t()), std::vector<std::string>{"0"});
}

TEST_P(RdaDdlScriptTest, QueriesAreRefusedAndTransactionsLeftAlone) {
  EXPECT_EQ(dataAccess_->paramSelect(ZrbString("SELECT I FROM " + t())), nullptr);
  EXPECT_TRUE(lastError().starts_with("RL1161:")) << lastError();
  // A single-value query has no answer in a script, and nothing failed either.
  int value = -3;
  EXPECT_FALSE(dataAccess_->paramSingleton(ZrbString("SELECT COUNT(*) FROM " + t()), &value));
  EXPECT_EQ(value, -3);
  EXPECT_EQ(lastError(), "");
  EXPECT_EQ(dataAccess_->prepareStatement(ZrbString("INSERT INTO " + t() + " (I) VALUES (?)")),
            nullptr);
  ZrbDatavar id;
  ZrbString error;
  // This call reports through its own error argument, so the check reads that one and not
  // lastError().
  EXPECT_FALSE(dataAccess_->getNextIds(ZrbString("ANY"), 1, &id, &error));
  EXPECT_TRUE(error.startsWith("RL1161:")) << error.str();
  EXPECT_EQ(dataAccess_->getRepositoryUUID(), ZrbString(""));

  // Begin and end report success in a script, yet the depth stays at zero and no statement is
  // written, so code that brackets its work in a transaction runs unchanged.
  EXPECT_TRUE(dataAccess_->beginTransaction(false, nullptr));
  EXPECT_FALSE(dataAccess_->inTransaction());
  EXPECT_TRUE(dataAccess_->endTransaction(true));
  EXPECT_TRUE(dataAccess_->endTransaction(false));  // no end without begin in a script
  EXPECT_FALSE(dataAccess_->inTransaction());
  EXPECT_TRUE(script_.statements.empty());

  // A transaction begun before the script goes on through it and ends after it.
  dataAccess_->setDDLCallback(nullptr);
  ASSERT_TRUE(dataAccess_->beginTransaction(false, nullptr));
  dataAccess_->setDDLCallback(&script_);
  // Asks for a rollback while the callback is set. It must neither end the open transaction nor
  // change its depth, as the check after the callback is removed shows.
  EXPECT_TRUE(dataAccess_->endTransaction(false));
  dataAccess_->setDDLCallback(nullptr);
  EXPECT_TRUE(dataAccess_->inTransaction());
  const ZrbDatavar one(1);
  ASSERT_TRUE(
      dataAccess_->paramExec(ZrbString("INSERT INTO " + t() + " (I) VALUES (?)"), nullptr, {one}));
  // This end matches the begin made before the script, so it commits. The row must be there, which
  // shows that the rollback asked for during the script had no later effect.
  EXPECT_TRUE(dataAccess_->endTransaction(true)) << lastError();
  EXPECT_FALSE(dataAccess_->inTransaction());
  EXPECT_EQ(rows(*dataAccess_, "SELECT I FROM " + t()), std::vector<std::string>{"1"});
}

TEST_P(RdaDdlScriptTest, TheStoredTextLimitIsScripted) {
  const std::string keyval = table("KEYVAL");
  // SetUp has already set the callback, and queries are refused under it, so it comes off while
  // the current rows are read.
  dataAccess_->setDDLCallback(nullptr);
  const std::vector<std::string> before = rows(*dataAccess_, "SELECT * FROM " + keyval);
  dataAccess_->setDDLCallback(&script_);
  // The cast has no check at run time. It holds because this suite is instantiated with DAC
  // engines alone.
  ASSERT_TRUE(static_cast<RDA_DAC*>(dataAccess_.get())->writeMaxTextLength_INT());
  // The delete comes first, so running the script replaces an existing MAX_TEXT_LEN row instead of
  // adding a second one.
  EXPECT_EQ(script_.statements,
            (std::vector<std::string>{
                "DELETE FROM " + keyval + " WHERE V_KEY='MAX_TEXT_LEN'",
                "INSERT INTO " + keyval + " (V_KEY,V_VALUE) VALUES ('MAX_TEXT_LEN','" +
                    std::to_string(dataAccess_->getMaxTextLength()) + "')",
            }));
  dataAccess_->setDDLCallback(nullptr);
  // Compared with the rows read earlier and not with fixed text, so the test doesn't depend on
  // what the table holds to begin with.
  EXPECT_EQ(rows(*dataAccess_, "SELECT * FROM " + keyval), before) << "the database is untouched";
}

INSTANTIATE_TEST_SUITE_P(Databases, RdaDdlScriptTest,
                         ::testing::Values(RdaEngine::kDacSqlite, RdaEngine::kDacPostgres),
                         rdaEngineName);

}  // namespace
