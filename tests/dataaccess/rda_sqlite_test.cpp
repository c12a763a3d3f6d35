/*
 * Runs the repository data access against a real SQLite file through the fixture, covering bound
 * values, single-value queries, prepared statements, cursors and transactions. Statements go in
 * through the data access, and results come back either through its cursors or through a second
 * connection that sees only committed rows. Refusals are checked in two ways: by the code that
 * begins the last error text, and by output variables or row counts staying as they were. A failed
 * call replaces the last error, so a check of its text has to come before the next failure.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "dataaccess/statement_param.h"
#include "platform/log/zr_log.h"
#include "tests/dataaccess/rda_sqlite_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/scoped_config.h"
#include "zorvanex/zrb_date.h"

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

TEST_F(RdaSqliteTest, BindsEachValueTypeAndReadsItBackTyped) {
  // The readType of a NULL is ZRB_TYPE_STRING whatever type it was bound with: an integer NULL, an
  // untyped one and a date NULL all read back that way. The large integer is widened before the
  // shift, since 1 << 40 does not fit an int, and it checks that values above 32 bits survive the
  // round trip.
  const struct {
    const char* what;
    ZrbDatavar value;
    const char* column;
    int readType;
    bool null;
  } cases[] = {
      {"integer", ZrbDatavar(42), "I", ZRB_TYPE_INTEGER, false},
      {"large integer", ZrbDatavar(static_cast<long long>(1) << 40), "I", ZRB_TYPE_INTEGER, false},
      {"real", ZrbDatavar(2.5), "R", ZRB_TYPE_REAL, false},
      {"text", ZrbDatavar("na\xC3\xAFve 'quoted'"), "S", ZRB_TYPE_STRING, false},
      {"empty text", ZrbDatavar(""), "S", ZRB_TYPE_STRING, false},
      {"typed NULL", ZrbDatavar::nullOf(ZRB_TYPE_INTEGER), "I", ZRB_TYPE_STRING, true},
      {"untyped NULL", ZrbDatavar(), "S", ZRB_TYPE_STRING, true},
      {"NULL date", ZrbDatavar::nullOf(ZRB_TYPE_DATE), "R", ZRB_TYPE_STRING, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The SELECT below has no WHERE clause, so a row left by the previous case could be read in
    // place of this one.
    ASSERT_TRUE(dataAccess_->paramExec("DELETE FROM T", nullptr));
    const std::string insert = std::string("INSERT INTO T (") + c.column + ") VALUES (?)";
    ASSERT_TRUE(dataAccess_->paramExec(insert, nullptr, {c.value})) << lastError();
    ReposCursorPtr cursor(dataAccess_->paramSelect(std::string("SELECT ") + c.column + " FROM T"));
    ASSERT_NE(cursor, nullptr) << lastError();
    ASSERT_EQ(cursor->next(), kReposCursorRow);
    const ZrbDatavar read = cursor->getValue(0);
    EXPECT_EQ(read.getType(), c.readType);
    EXPECT_EQ(read.isNull(), c.null);
    EXPECT_EQ(cursor->isNull(0), c.null);
    if (c.null) {
      // A NULL gives the same empty string as the "empty text" case, so only isNull tells the two
      // apart.
      EXPECT_EQ(cursor->getString(0).str(), "");
    } else {
      EXPECT_EQ(read, c.value);
    }
  }
}

TEST_F(RdaSqliteTest, BooleansAndDatesBindAsTheNumbersTheRepositoryStores) {
  // The file would refuse a boolean or a date: the binder hands it 1/0 and the date's real value.
  const ZrbDate date(45000.25);
  // The first insert passes a plain bool and a ZrbDate, the second the same kinds wrapped in
  // ZrbDatavar, so both ways of making a StatementParam are covered.
  ASSERT_TRUE(dataAccess_->paramExec("INSERT INTO T (I, R) VALUES (?, ?)", nullptr, {true, date}))
      << lastError();
  ASSERT_TRUE(dataAccess_->paramExec("INSERT INTO T (I, R) VALUES (?, ?)", nullptr,
                                     {ZrbDatavar(false), ZrbDatavar(date)}))
      << lastError();
  ReposCursorPtr cursor(
      dataAccess_->paramSelect("SELECT I, R FROM T WHERE R = ? ORDER BY I", {date}));
  ASSERT_NE(cursor, nullptr) << lastError();
  ASSERT_EQ(cursor->next(), kReposCursorRow);
  EXPECT_EQ(cursor->getValue(0), ZrbDatavar(0));
  EXPECT_EQ(cursor->getValue(1), ZrbDatavar(45000.25));
  ASSERT_EQ(cursor->next(), kReposCursorRow);
  EXPECT_EQ(cursor->getValue(0), ZrbDatavar(1));
  EXPECT_EQ(cursor->next(), kReposCursorEnd);
}

// The number of values must equal the number of markers, with neither missing nor surplus values
// tolerated, and paramExec, paramSelect and paramSingleton are held to the same rule.
TEST_F(RdaSqliteTest, ValueCountsOtherThanTheMarkersAreRefused) {
  const ZrbDatavar a(1), b("b"), c(3.0);
  const struct {
    const char* what;
    std::vector<StatementParam> values;
  } cases[] = {
      {"no value for two markers", {}},
      {"one value for two markers", {a}},
      {"three values for two markers", {a, b, c}},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.what);
    int rows = -1;
    EXPECT_FALSE(
        dataAccess_->paramExec("INSERT INTO T (I, S) VALUES (?, ?)", &rows, testCase.values));
    EXPECT_THAT(lastError(), StartsWith("RL1340:"));
    EXPECT_EQ(dataAccess_->paramSelect("SELECT * FROM T WHERE I = ? AND S = ?", testCase.values),
              nullptr);
    // The -1 is a value COUNT(*) cannot give, so finding it afterwards shows that a refused call
    // does not write to the result.
    int result = -1;
    EXPECT_FALSE(dataAccess_->paramSingleton("SELECT COUNT(*) FROM T WHERE I = ? AND S = ?",
                                             &result, testCase.values));
    EXPECT_EQ(result, -1);
  }
  EXPECT_FALSE(dataAccess_->paramExec("DELETE FROM T", nullptr, {a}))
      << "a value for a statement without markers";
  // Counted over a second connection: none of the refused inserts left a row behind.
  EXPECT_EQ(committedRows(), 0);
  int rows = 0;
  EXPECT_TRUE(dataAccess_->paramExec("INSERT INTO T (I, S) VALUES (?, ?)", &rows, {a, b}));
  EXPECT_EQ(rows, 1);

  // Values held in one sequence by the caller bind the same way.
  const std::vector<StatementParam> held{1, "b"};
  ReposCursorPtr cursor(dataAccess_->paramSelect("SELECT S FROM T WHERE I = ? AND S = ?", held));
  ASSERT_NE(cursor, nullptr) << lastError();
  ASSERT_EQ(cursor->next(), kReposCursorRow);
  EXPECT_EQ(cursor->getString(0).str(), "b");
  EXPECT_EQ(cursor->next(), kReposCursorEnd);
  // A span over the first of the two held values: the count checked against the markers is that of
  // the span, one for two markers, and not that of the vector behind it.
  EXPECT_EQ(dataAccess_->paramSelect("SELECT S FROM T WHERE I = ? AND S = ?",
                                     std::span<const StatementParam>(held).first(1)),
            nullptr);
  EXPECT_THAT(lastError(), StartsWith("RL1340:"));
}

TEST_F(RdaSqliteTest, SingletonGivesTheFirstColumnOfTheFirstRow) {
  ASSERT_TRUE(insertRow(5));
  ASSERT_TRUE(insertRow(9));
  int result = 0;
  ASSERT_TRUE(dataAccess_->paramSingleton("SELECT MAX(I) FROM T", &result));
  EXPECT_EQ(result, 9);
  const ZrbDatavar above(6);
  // Of 5 and 9 only 9 is above 6, so the row is unambiguous without an ORDER BY.
  ASSERT_TRUE(dataAccess_->paramSingleton("SELECT I FROM T WHERE I > ?", &result, {above}));
  EXPECT_EQ(result, 9);

  LogCapture capture;
  result = -1;
  const ZrbDatavar none(100);
  // No row is above 100. An empty result is a failure with its own code, also logged as an error,
  // and leaves the result alone, so a caller cannot mistake it for a stored 0.
  EXPECT_FALSE(dataAccess_->paramSingleton("SELECT I FROM T WHERE I > ?", &result, {none}));
  EXPECT_EQ(result, -1);
  EXPECT_THAT(lastError(), StartsWith("RL1053:"));
  EXPECT_TRUE(capture.hasPrefix("RL1053:", ZR_LOG_ERROR));
  EXPECT_FALSE(dataAccess_->paramSingleton("SELECT NOPE FROM T", &result));
  EXPECT_THAT(lastError(), HasSubstr("NOPE"));

  // A value an int cannot hold fails instead of coming back wrapped.
  const struct {
    long long value;
    bool fits;
  } ranges[] = {
      {2147483647LL, true},     {-2147483648LL, true},  {2147483648LL, false},
      {(1LL << 32) + 5, false}, {-2147483649LL, false},
  };
  // SELECT ? hands the bound number straight back, so no column type takes part. The first two
  // values are the limits of a 32-bit int and must pass; cut to 32 bits, (1LL << 32) + 5 would
  // look like a plausible 5, which is why the result must still be -1.
  for (const auto& range : ranges) {
    SCOPED_TRACE(range.value);
    const ZrbDatavar value(range.value);
    result = -1;
    EXPECT_EQ(dataAccess_->paramSingleton("SELECT ?", &result, {value}), range.fits);
    if (range.fits) {
      EXPECT_EQ(result, range.value);
    } else {
      EXPECT_EQ(result, -1);
      EXPECT_THAT(lastError(), StartsWith("RL1345:"));
      EXPECT_THAT(lastError(), HasSubstr(std::to_string(range.value)));
    }
  }
}

TEST_F(RdaSqliteTest, PreparedStatementRunsAgainWithEveryMarkerBoundAfresh) {
  ReposStatementPtr insert(dataAccess_->prepareStatement("INSERT INTO T (I, S) VALUES (?, ?)"));
  ASSERT_NE(insert, nullptr) << lastError();
  // The statement and its data access report the same error message, which lets the checks below
  // read lastError() for failures of the statement.
  EXPECT_EQ(insert->getErrorMessage(), dataAccess_->getErrorMessage());
  for (int i = 1; i <= 3; ++i) {
    const ZrbDatavar id(i), name(std::string("row ") + std::to_string(i));
    // The type and size are given before the value of the same marker. Markers count from 0, so
    // the two here are 0 and 1.
    insert->setParameterInfo(0, ZRB_TYPE_INTEGER, 0);
    ASSERT_TRUE(insert->setParameter(0, &id)) << lastError();
    insert->setParameterInfo(1, ZRB_TYPE_STRING, 255);
    ASSERT_TRUE(insert->setParameter(1, &name)) << lastError();
    ASSERT_TRUE(insert->execute()) << lastError();
  }
  // Three runs of one prepared statement, with no transaction opened around them, are each
  // committed at once and visible to the other connection.
  EXPECT_EQ(committedRows(), 3);

  // Marker 1 keeps no value from the previous row: the run is refused.
  const ZrbDatavar id(4);
  ASSERT_TRUE(insert->setParameter(0, &id));
  EXPECT_FALSE(insert->execute());
  EXPECT_THAT(lastError(), StartsWith("RL1341:"));
  EXPECT_FALSE(insert->setParameter(2, &id)) << "no marker 2";
  EXPECT_THAT(lastError(), StartsWith("RL1340:"));
  EXPECT_FALSE(insert->setParameter(-1, &id));
  EXPECT_THAT(lastError(), StartsWith("RL1340:"));
  // A missing value has its own code, different from that of a marker index out of range.
  EXPECT_FALSE(insert->setParameter(0, nullptr));
  EXPECT_THAT(lastError(), StartsWith("RL1161:"));
  EXPECT_EQ(committedRows(), 3);

  // The table does not exist, so preparing already fails: the result is null and there is no
  // statement to run.
  ReposStatementPtr bad(dataAccess_->prepareStatement("INSERT INTO NOWHERE VALUES (?)"));
  EXPECT_EQ(bad, nullptr);
  EXPECT_THAT(lastError(), HasSubstr("NOWHERE"));
}

// Values bound marker by marker and all at once through one prepared statement, run after run:
// each is stored as the column's type makes it (the file converts, the binder does not), and a
// marker bound twice in a run still leaves the others to bind.
TEST_F(RdaSqliteTest, ValuesBoundToAPreparedStatementAreStoredByTheirColumnsType) {
  ReposStatementPtr insert(
      dataAccess_->prepareStatement("INSERT INTO T (I, R, S) VALUES (?, ?, ?)"));
  ASSERT_NE(insert, nullptr) << lastError();
  // The expected texts follow SQLite's column affinity: in the second case "17" becomes an integer
  // in I, 3 becomes 3.0 in R and 4.5 becomes text in S. A text that cannot be converted, such as
  // "x1" in I, is kept as text.
  const struct Case {
    const char* what;
    ZrbDatavar integerColumn, realColumn, textColumn;
    const char* stored;  // typeof of I, R and S, then the values as texts
  } cases[] = {
      {"as declared", ZrbDatavar(7), ZrbDatavar(2.5), ZrbDatavar("\xC3\xA9t\xC3\xA9"),
       "integer real text|7|2.5|\xC3\xA9t\xC3\xA9"},
      {"text digits, an integer, a real", ZrbDatavar("17"), ZrbDatavar(3), ZrbDatavar(4.5),
       "integer real text|17|3.0|4.5"},
      {"a whole real, a number text, an integer", ZrbDatavar(2.0), ZrbDatavar("0.25"),
       ZrbDatavar(12), "integer real text|2|0.25|12"},
      {"NULLs", ZrbDatavar::nullOf(ZRB_TYPE_INTEGER), ZrbDatavar(),
       ZrbDatavar::nullOf(ZRB_TYPE_STRING), "null null null|||"},
      {"a text that is no number", ZrbDatavar("x1"), ZrbDatavar("\xE2\x82\xAC"), ZrbDatavar(""),
       "text text text|x1|\xE2\x82\xAC|"},
  };
  // In SQL, joining a NULL with || makes the whole text NULL, so COALESCE turns it into an empty
  // string. The typeof part then still separates a stored NULL from a stored empty text.
  const char* query =
      "SELECT typeof(I) || ' ' || typeof(R) || ' ' || typeof(S) || '|' || COALESCE(I, '') || '|' "
      "|| COALESCE(R, '') || '|' || COALESCE(S, '') FROM T";
  // Both ways of binding go through the same prepared statement, the cases by marker first and
  // then all at once, so values from one run or one way of binding must not reach the next.
  for (const bool byMarker : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (byMarker ? ", marker by marker" : ", all at once"));
      ASSERT_TRUE(dataAccess_->paramExec("DELETE FROM T", nullptr));
      const ZrbDatavar* values[] = {&c.integerColumn, &c.realColumn, &c.textColumn};
      if (byMarker) {
        for (int marker = 0; marker < 3; ++marker) {
          insert->setParameterInfo(marker, values[marker]->getType(), 0);
          ASSERT_TRUE(insert->setParameter(marker, values[marker])) << lastError();
        }
        ASSERT_TRUE(insert->execute()) << lastError();
      } else {
        ASSERT_TRUE(insert->executeWith({c.integerColumn, c.realColumn, c.textColumn}))
            << lastError();
      }
      ReposCursorPtr stored(dataAccess_->paramSelect(query));
      ASSERT_NE(stored, nullptr) << lastError();
      ASSERT_EQ(stored->next(), kReposCursorRow);
      EXPECT_EQ(stored->getString(0).str(), c.stored);
      EXPECT_EQ(stored->next(), kReposCursorEnd);
    }
  }
  // Marker 0 bound twice in one run leaves markers 1 and 2 unbound: the run is refused and stores
  // nothing.
  ASSERT_TRUE(dataAccess_->paramExec("DELETE FROM T", nullptr));
  const ZrbDatavar one(1), two(2);
  ASSERT_TRUE(insert->setParameter(0, &one));
  ASSERT_TRUE(insert->setParameter(0, &two));
  // Three bindings have now been made for three markers, yet marker 1 has none: counting the calls
  // would not notice, so the check must be made per marker.
  ASSERT_TRUE(insert->setParameter(2, &one));
  EXPECT_FALSE(insert->execute());
  EXPECT_THAT(lastError(), StartsWith("RL1341:"));
  EXPECT_EQ(committedRows(), 0);
  // The refused run left nothing bound for the next.
  ASSERT_TRUE(insert->setParameter(1, &one));
  // Marker 1 is the one the refused run lacked. If the values of markers 0 and 2 had survived,
  // this run would now be complete and succeed.
  EXPECT_FALSE(insert->execute());
  EXPECT_THAT(lastError(), StartsWith("RL1341:"));
}

TEST_F(RdaSqliteTest, PreparedSelectHandsItsStatementToTheCursor) {
  ASSERT_TRUE(insertRow(1));
  ASSERT_TRUE(insertRow(2));
  ReposStatementPtr select(
      dataAccess_->prepareStatement("SELECT I FROM T WHERE I >= ? ORDER BY I"));
  ASSERT_NE(select, nullptr);
  const ZrbDatavar from(1);
  ASSERT_TRUE(select->setParameter(0, &from));
  ReposCursorPtr cursor(select->select());
  ASSERT_NE(cursor, nullptr) << lastError();

  // The cursor owns the engine statement now: the statement only ends.
  EXPECT_FALSE(select->setParameter(0, &from));
  EXPECT_FALSE(select->execute());
  EXPECT_EQ(select->select(), nullptr);
  EXPECT_THAT(lastError(), StartsWith("RL1161:"));
  // The statement is destroyed before the first row is read; the cursor must still deliver both
  // rows, with the value bound to the marker in force.
  select.reset();

  ASSERT_EQ(cursor->next(), kReposCursorRow);
  EXPECT_EQ(cursor->getInt(0), 1);
  ASSERT_EQ(cursor->next(), kReposCursorRow);
  EXPECT_EQ(cursor->getInt(0), 2);
  EXPECT_EQ(cursor->next(), kReposCursorEnd);
}

TEST_F(RdaSqliteTest, ImmediateBeginReportsBusyWhileAnotherConnectionWrites) {
  {
    // A busy wait of nothing: the begin answers while the other connection still writes.
    ScopedConfig config{{"REPOS/SQLITE_BUSYTIMEOUT", "0"}};
    ZrbString error;
    // Opens the file the fixture already made, with its table T, in place of the fixture's own
    // connection.
    dataAccess_.reset(openSqliteRepositoryDataAccess(path_, nullptr, &error));
    ASSERT_NE(dataAccess_, nullptr) << error.str();
  }
  SqlitePtr<SqliteDatabase> other(openSqliteDatabase(path_));
  ASSERT_NE(other, nullptr);
  // BEGIN IMMEDIATE takes SQLite's write lock at once, without waiting for a first write, so a
  // second immediate begin collides with it.
  ASSERT_TRUE(other->execute("BEGIN IMMEDIATE TRANSACTION"));

  bool busy = false;
  EXPECT_FALSE(dataAccess_->beginTransaction(true, &busy));
  EXPECT_TRUE(busy);
  // A begin that failed must not count as an open transaction, or the retry below would be taken
  // for a nested one.
  EXPECT_FALSE(dataAccess_->inTransaction());
  EXPECT_FALSE(lastError().empty());

  ASSERT_TRUE(other->execute("ROLLBACK TRANSACTION"));
  // busy still holds true from the refused begin, so the check after it shows that a successful
  // begin clears the flag.
  ASSERT_TRUE(dataAccess_->beginTransaction(true, &busy));
  EXPECT_FALSE(busy);
  ASSERT_TRUE(insertRow(1));
  ASSERT_TRUE(dataAccess_->endTransaction(true));
  EXPECT_EQ(committedRows(), 1);
}

TEST_F(RdaSqliteTest, FailedBeginLeavesTheDepthAsItWas) {
  // An engine transaction opened behind the data access's back makes its BEGIN fail.
  ASSERT_TRUE(dataAccess_->paramExec("BEGIN TRANSACTION", nullptr));
  // Starts as true so that the failing begin has to clear it: the flag separates a lock held
  // elsewhere, where a retry can help, from other failures.
  bool busy = true;
  EXPECT_FALSE(dataAccess_->beginTransaction(true, &busy));
  EXPECT_FALSE(busy) << "failed, but not because of another connection";
  EXPECT_FALSE(dataAccess_->inTransaction());
  EXPECT_FALSE(dataAccess_->beginTransaction());
  EXPECT_FALSE(dataAccess_->inTransaction());
  // Ended by a plain statement, as it was opened, because the data access counts no transaction of
  // its own here.
  ASSERT_TRUE(dataAccess_->paramExec("ROLLBACK TRANSACTION", nullptr));

  // Two begins have failed by now. Had each still raised the depth, this one would make it 3 and
  // the single end would bring it back only to 2, leaving the row uncommitted and the other
  // connection counting 0.
  ASSERT_TRUE(dataAccess_->beginTransaction());
  ASSERT_TRUE(insertRow(1));
  ASSERT_TRUE(dataAccess_->endTransaction(true));
  EXPECT_FALSE(dataAccess_->inTransaction());
  EXPECT_EQ(committedRows(), 1) << "the depth came back to 0, so the end committed";
}

}  // namespace
