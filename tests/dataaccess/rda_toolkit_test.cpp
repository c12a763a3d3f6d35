// The statement toolkit: the typing conventions of StatementParam, the statement builder (as the
// RECORD driver sees its statements), and the one binder on the three engines.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "dataaccess/repos_sql_builder.h"
#include "dataaccess/statement_param.h"
#include "tests/dataaccess/rda_engine_fixture.h"
#include "tests/platform/dac/dac_record_driver.h"

namespace {

using ::testing::StartsWith;

// Each row turns a C++ value into a StatementParam and checks the three parts it ends up with.
// Dates arrive as reals and booleans as integers, and their nulls follow the same rule, so a null
// date is a null real. A datavar without a type counts as a null string.
TEST(StatementParamTest, ValuesTakeTheRepositoryTypingConventions) {
  const struct Case {
    const char* what;
    // Filled by implicit conversion from the row's second item, so a bare 7 or 2.5 exercises a
    // converting constructor, while the factory rows exercise the named functions.
    StatementParam param;
    int type;
    // Numbers, nulls and std::string carry 0, while ZrbString and a literal carry kTextLimit. The
    // text factory keeps the width it is given, and a flag is one character wide.
    int length;
    ZrbDatavar value;
  } cases[] = {
      {"int", 7, ZRB_TYPE_INTEGER, 0, ZrbDatavar(7)},
      {"integer factory", StatementParam::integer(1LL << 40), ZRB_TYPE_INTEGER, 0,
       ZrbDatavar(1LL << 40)},
      {"double", 2.5, ZRB_TYPE_REAL, 0, ZrbDatavar(2.5)},
      {"real factory", StatementParam::real(-1.25), ZRB_TYPE_REAL, 0, ZrbDatavar(-1.25)},
      {"date as its real value", ZrbDate(45000.5), ZRB_TYPE_REAL, 0, ZrbDatavar(45000.5)},
      {"date factory", StatementParam::date(ZrbDate(1.0)), ZRB_TYPE_REAL, 0, ZrbDatavar(1.0)},
      {"null date", ZrbDate(), ZRB_TYPE_REAL, 0, ZrbDatavar::nullOf(ZRB_TYPE_REAL)},
      {"bool true", true, ZRB_TYPE_INTEGER, 0, ZrbDatavar(1)},
      {"boolean factory false", StatementParam::boolean(false), ZRB_TYPE_INTEGER, 0, ZrbDatavar(0)},
      {"text", ZrbString("abc"), ZRB_TYPE_STRING, StatementParam::kTextLimit, ZrbDatavar("abc")},
      {"literal", "abc", ZRB_TYPE_STRING, StatementParam::kTextLimit, ZrbDatavar("abc")},
      {"std::string", std::string("s"), ZRB_TYPE_STRING, 0, ZrbDatavar("s")},
      {"text factory with width", StatementParam::text(ZrbString("u"), 32), ZRB_TYPE_STRING, 32,
       ZrbDatavar("u")},
      {"flag", StatementParam::flag('Y'), ZRB_TYPE_STRING, 1, ZrbDatavar("Y")},
      {"null char pointer", static_cast<const char*>(nullptr), ZRB_TYPE_STRING, 0,
       ZrbDatavar::nullOf(ZRB_TYPE_STRING)},
      {"null integer", StatementParam::null(ZRB_TYPE_INTEGER), ZRB_TYPE_INTEGER, 0,
       ZrbDatavar::nullOf(ZRB_TYPE_INTEGER)},
      {"null boolean", StatementParam::null(ZRB_TYPE_BOOLEAN), ZRB_TYPE_INTEGER, 0,
       ZrbDatavar::nullOf(ZRB_TYPE_INTEGER)},
      {"null date factory", StatementParam::null(ZRB_TYPE_DATE), ZRB_TYPE_REAL, 0,
       ZrbDatavar::nullOf(ZRB_TYPE_REAL)},
      {"null text", StatementParam::null(ZRB_TYPE_STRING), ZRB_TYPE_STRING, 0,
       ZrbDatavar::nullOf(ZRB_TYPE_STRING)},
      {"datavar boolean", ZrbDatavar(true), ZRB_TYPE_INTEGER, 0, ZrbDatavar(1)},
      {"datavar date", ZrbDatavar(ZrbDate(3.0)), ZRB_TYPE_REAL, 0, ZrbDatavar(3.0)},
      {"datavar without type", ZrbDatavar(), ZRB_TYPE_STRING, 0,
       ZrbDatavar::nullOf(ZRB_TYPE_STRING)},
      {"datavar null integer", ZrbDatavar::nullOf(ZRB_TYPE_INTEGER), ZRB_TYPE_INTEGER, 0,
       ZrbDatavar::nullOf(ZRB_TYPE_INTEGER)},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the trace names
  // the row that failed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.param.type, c.type);
    EXPECT_EQ(c.param.length, c.length);
    EXPECT_EQ(c.param.value, c.value);
  }
}

// One builder case: what the builder is given and the statement and values that reach the engine.
struct BuilderCase {
  const char* what;
  // A function rather than a finished builder, so that each builder is made inside the loop, under
  // the trace of its own case.
  std::function<ReposSqlBuilder()> build;
  // Compared twice: with the builder's own sql() and with the text the driver recorded.
  std::string sql;
  // Listed in the order of the markers in the finished text, which can differ from the order of
  // the builder calls.
  std::vector<ZrbDatavar> bound;
};

// Each case builds a statement, compares its text, sends it through the data access and then
// compares what the RECORD driver was handed. A difference at the second check alone therefore
// points at the way from the data access to the driver, not at the builder.
TEST(ReposSqlBuilderTest, PresentPartsReachTheEngineWithTheirValuesInMarkerOrder) {
  ScopedDacRecordDriver recorder;
  ZrbString error;
  ReposDataAccessPtr dataAccess(createRepositoryDataAccess(
      kReposDataAccessDac, ZrbString("ZRXTYPE=RECORD"), ZrbString(""), nullptr, &error));
  ASSERT_NE(dataAccess, nullptr) << error.str();
  ASSERT_TRUE(dataAccess->paramExec(
      ZrbString("CREATE TABLE R (A INTEGER, B VARCHAR(9), C VARCHAR(9), D FLOAT)"), nullptr))
      << dataAccess->getLastError().str();

  const BuilderCase cases[] = {
      {"every filter absent",
       [] {
         ReposSqlBuilder q("SELECT A FROM R");
         // Five kinds of absent filter follow: the id -1, an empty text, a default text, a null
         // date and a null value. Each drops its condition together with its value, and as none is
         // left, the word WHERE is not written either.
         q.where("A=?", ReposFilter::id(-1))
             .where("B=?", ReposFilter::text(ZrbString("")))
             .where("C=?", ReposFilter::text(ZrbString()))
             .where("D=?", ReposFilter::date(ZrbDate()))
             .where("D=?", ReposFilter::value(StatementParam::null(ZRB_TYPE_REAL)))
             .where("A=?", 9, false);
         return q;
       },
       "SELECT A FROM R",
       {}},
      {"some filters present",
       [] {
         ReposSqlBuilder q("SELECT A FROM R");
         // Only B is absent here, so A opens the WHERE, C and D join with AND, and the values
         // close up to 5, "x", 2.0.
         q.where("A=?", ReposFilter::id(5))
             .where("B=?", ReposFilter::text(ZrbString("")))
             .where("C=?", ReposFilter::text(ZrbString("x")))
             .where("D=?", ReposFilter::date(ZrbDate(2.0)));
         return q;
       },
       "SELECT A FROM R WHERE A=? AND C=? AND D=?",
       {ZrbDatavar(5), ZrbDatavar("x"), ZrbDatavar(2.0)}},
      {"assignments added after a condition come first",
       [] {
         ReposSqlBuilder q("UPDATE R");
         // The condition is added first, yet SET stands before WHERE in the text, so the values
         // must follow the text: the calls give 1, "b", 2.5, "c" and the engine gets "b", 2.5, 1,
         // "c". The empty text for C drops that assignment, so the column keeps its value rather
         // than being emptied.
         q.where("A=?", 1)
             .set("B=?", ZrbString("b"))
             .set("C=?", ReposFilter::text(ZrbString("")))
             .set("D=?", 2.5)
             .where("C=?", ReposFilter::text(ZrbString("c")));
         return q;
       },
       "UPDATE R SET B=?, D=? WHERE A=? AND C=?",
       {ZrbDatavar("b"), ZrbDatavar(2.5), ZrbDatavar(1), ZrbDatavar("c")}},
      {"a head with its own WHERE and values, and a tail",
       [] {
         ReposSqlBuilder q("SELECT A FROM R WHERE B=?", {"h"});
         // The head already contains a WHERE, and whereOpened() tells the builder so; the next
         // condition then joins with AND. The head's value "h" comes before 3 because its marker
         // does.
         q.whereOpened().where("A=?", 3).append(" ORDER BY A");
         return q;
       },
       "SELECT A FROM R WHERE B=? AND A=? ORDER BY A",
       {ZrbDatavar("h"), ZrbDatavar(3)}},
      {"the word WHERE in the head's text does not join the first condition",
       [] {
         ReposSqlBuilder q("SELECT 'WHERE' FROM R");
         // Without whereOpened() the first condition opens a WHERE of its own, whatever the head's
         // text contains. Searching the text for the word would wrongly give AND here.
         q.where("A=?", ReposFilter::id(4));
         return q;
       },
       "SELECT 'WHERE' FROM R WHERE A=?",
       {ZrbDatavar(4)}},
      {"insert of the present columns",
       [] {
         ReposSqlBuilder q = ReposSqlBuilder::insertInto("R");
         // An absent value drops the column name and its marker together, so four calls leave
         // three columns and three markers that still match.
         q.value("A", 1)
             .value("B", ReposFilter::text(ZrbString("")))
             .value("C", StatementParam::flag('T'))
             .value("D", ZrbDate(45000.5));
         return q;
       },
       "INSERT INTO R (A,C,D) VALUES (?,?,?)",
       {ZrbDatavar(1), ZrbDatavar("T"), ZrbDatavar(45000.5)}},
      {"insert with a column put first after the others",
       [] {
         ReposSqlBuilder q = ReposSqlBuilder::insertInto("R");
         // firstValue() puts the column, and its value with it, ahead of those already added: the
         // values go out as 9, "b", 3.
         q.value("B", ZrbString("b")).value("C", 3).firstValue("A", 9);
         return q;
       },
       "INSERT INTO R (A,B,C) VALUES (?,?,?)",
       {ZrbDatavar(9), ZrbDatavar("b"), ZrbDatavar(3)}},
      {"insert of a first column alone",
       [] {
         ReposSqlBuilder q = ReposSqlBuilder::insertInto("R");
         // B is absent, so firstValue() finds no other column and must not leave a comma behind.
         q.value("B", ReposFilter::text(ZrbString(""))).firstValue("A", 4);
         return q;
       },
       "INSERT INTO R (A) VALUES (?)",
       {ZrbDatavar(4)}},
      {"a condition with several markers between single ones",
       [] {
         ReposSqlBuilder q("DELETE FROM R");
         // The false as third argument drops the condition although 1 is a usable value, which
         // makes B the one that opens the WHERE.
         q.where("A=?", 1, false)
             .where("B=?", ZrbString("b"))
             .whereAll("D BETWEEN ? AND ?", {1.0, 2.0})
             .where("A=?", 7);
         return q;
       },
       "DELETE FROM R WHERE B=? AND D BETWEEN ? AND ? AND A=?",
       {ZrbDatavar("b"), ZrbDatavar(1.0), ZrbDatavar(2.0), ZrbDatavar(7)}},
      {"a subquery as an IN source keeps its values at its markers",
       [] {
         ReposSqlBuilder inner("SELECT A FROM R");
         // The absent id vanishes inside the subquery as it would in a statement of its own,
         // leaving one inner marker. Its value "i" must land between "c" and 1.5, where the
         // parenthesised text stands.
         inner.where("B=?", ZrbString("i")).where("A=?", ReposFilter::id(-1));
         ReposSqlBuilder q("SELECT A FROM R");
         q.where("C=?", ZrbString("c")).whereIn("A", inner).where("D=?", 1.5);
         return q;
       },
       "SELECT A FROM R WHERE C=? AND A IN (SELECT A FROM R WHERE B=?) AND D=?",
       {ZrbDatavar("c"), ZrbDatavar("i"), ZrbDatavar(1.5)}},
      {"subqueries as FROM sources come before the conditions, one used twice",
       [] {
         ReposSqlBuilder inner("SELECT A, B FROM R WHERE A>?", {2});
         // The subquery has a value from its head and one from its condition, 2 and "k". Each use
         // as a source repeats both, which makes four values before the outer condition's "w".
         inner.whereOpened().where("C=?", ZrbString("k")).append(" GROUP BY A, B");
         ReposSqlBuilder q("SELECT x.A FROM ");
         // This condition is added before the sources but written after them, and its value moves
         // to the end with it. The appended ORDER BY still follows the WHERE.
         q.where("x.B=?", ZrbString("w"))
             .source(inner, " x INNER JOIN ")
             .source(inner, " y ON x.A=y.A")
             .append(" ORDER BY x.A");
         return q;
       },
       "SELECT x.A FROM (SELECT A, B FROM R WHERE A>? AND C=? GROUP BY A, B) x INNER JOIN "
       "(SELECT A, B FROM R WHERE A>? AND C=? GROUP BY A, B) y ON x.A=y.A WHERE x.B=? ORDER BY x.A",
       {ZrbDatavar(2), ZrbDatavar("k"), ZrbDatavar(2), ZrbDatavar("k"), ZrbDatavar("w")}},
      {"an update whose condition is a subquery",
       [] {
         ReposSqlBuilder inner("SELECT A FROM R");
         inner.where("D=?", 4.0);
         ReposSqlBuilder q("UPDATE R");
         // The subquery's value is given first but bound last, because the assignment's marker
         // comes earlier in the text: "u", then 4.0.
         q.whereIn("A", inner).set("B=?", ZrbString("u"));
         return q;
       },
       "UPDATE R SET B=? WHERE A IN (SELECT A FROM R WHERE D=?)",
       {ZrbDatavar("u"), ZrbDatavar(4.0)}},
  };
  for (const BuilderCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Forgets the CREATE TABLE and the calls of earlier cases, without which the check for exactly
    // one call would fail.
    recorder.driver().clear();
    const ReposSqlBuilder q = c.build();
    EXPECT_EQ(q.sql().str(), c.sql);
    // A SELECT has to go through paramSelect, which returns a cursor; the other statements go
    // through paramExec. The expected text decides, not the built one.
    if (c.sql.starts_with("SELECT")) {
      ReposCursorPtr cursor(dataAccess->paramSelect(q.sql(), q.values()));
      ASSERT_NE(cursor, nullptr) << dataAccess->getLastError().str();
    } else {
      ASSERT_TRUE(dataAccess->paramExec(q.sql(), nullptr, q.values()))
          << dataAccess->getLastError().str();
    }
    const std::vector<DacRecordedCall> calls = recorder.driver().calls();
    // ASSERT, because calls[0] is read next and an empty list would be indexed out of range.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].sql, c.sql);
    EXPECT_EQ(calls[0].parameters, c.bound);
  }
}

// Refusal has to travel outwards: a statement that contains a refused subquery must not pass as
// usable. Both ways of embedding one are checked, whereIn() and source().
TEST(ReposSqlBuilderTest, ARefusedSubqueryRefusesTheStatementItIsUsedIn) {
  ReposSqlBuilder refused("SELECT A FROM R");
  refused.refuse();
  ReposSqlBuilder asCondition("SELECT A FROM R");
  asCondition.whereIn("A", refused);
  EXPECT_TRUE(asCondition.refused());
  ReposSqlBuilder asSource("SELECT A FROM ");
  asSource.source(refused, " x");
  EXPECT_TRUE(asSource.refused());
  // The counter-check: embedding a subquery that was not refused leaves the outer statement
  // usable, so source() itself does not cause the refusal.
  ReposSqlBuilder plain("SELECT A FROM ");
  plain.source(ReposSqlBuilder("SELECT A FROM R"), " x");
  EXPECT_FALSE(plain.refused());
}

// The binder on the three engines, over a table BT (I, S, R) and BIGSTR with the inline limit at
// 255 on the database engines.
class RdaBinderTest : public RdaEngineTest {
 protected:
  // Set in the constructor because googletest runs it before SetUp(), so the key is in place when
  // the base class sets up. The tests hand the same keys to connectAgain().
  RdaBinderTest() { extraKeys_ = "MAXTEXTLEN=255"; }

  void SetUp() override {
    RdaEngineTest::SetUp();
    // A skip or a fatal failure in the base SetUp() returns from that function only, so without
    // this check the lines below would go on with a data access that may not be there.
    if (IsSkipped() || HasFatalFailure()) return;
    const std::string schema = dataAccess_->getSchema().str();
    // The table name carries the schema when the engine reports one. Statements must use this
    // name, directly or through sql().
    bt_ = schema.empty() ? "BT" : schema + ".BT";
    ASSERT_TRUE(dataAccess_->paramExec(
        ZrbString("CREATE TABLE " + bt_ + " (I INTEGER, S VARCHAR(70000), R FLOAT)"), nullptr))
        << lastError();
  }

  // Replaces every "BT" in the text with the full table name, so tests can write short statements.
  // It matches plain characters, not words: a "BT" inside a longer name or a literal is replaced
  // too, so such statements are put together from bt_ by hand.
  ZrbString sql(const std::string& text) {
    std::string out = text;
    // The search goes on behind the inserted name. With a schema s, "BT" becomes "s.BT", and
    // searching from the same place again would find the new "BT" and never end.
    for (size_t at = out.find("BT"); at != std::string::npos;
         at = out.find("BT", at + bt_.size())) {
      out.replace(at, 2, bt_);
    }
    return ZrbString(out);
  }
  int count(const std::string& table) {
    // The -1 cannot be a row count, so a failed query is not mistaken for an empty table. EXPECT
    // is used because ASSERT does not compile in a function that returns a value.
    int result = -1;
    EXPECT_TRUE(dataAccess_->paramSingleton(ZrbString("SELECT COUNT(*) FROM " + table), &result))
        << lastError();
    return result;
  }
  // Counts the chunks of the whole database, so it is meaningful only as a comparison before and
  // after a statement.
  int chunkRows() { return count(table("BIGSTR")); }

  std::string bt_;
};

TEST_P(RdaBinderTest, ValueCountsOtherThanTheMarkersGiveTheSameMessageEverywhere) {
  const struct Case {
    const char* what;
    std::vector<StatementParam> values;
  } cases[] = {
      {"no value for two markers", {}},
      {"one value for two markers", {1}},
      {"three values for two markers", {1, "s", 2.0}},
  };
  // Each list is tried on the three one-off calls and on a prepared statement. Only the start of
  // the message is compared, the code, which has to be the same on each engine.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(
        dataAccess_->paramExec(sql("INSERT INTO BT (I, S) VALUES (?, ?)"), nullptr, c.values));
    EXPECT_THAT(lastError(), StartsWith("RL1340:"));
    EXPECT_EQ(dataAccess_->paramSelect(sql("SELECT I FROM BT WHERE I = ? AND S = ?"), c.values),
              nullptr);
    EXPECT_THAT(lastError(), StartsWith("RL1340:"));
    // A value no count can give, so the check below shows that a refused call leaves the caller's
    // variable alone.
    int result = -1;
    EXPECT_FALSE(dataAccess_->paramSingleton(sql("SELECT COUNT(*) FROM BT WHERE I = ? AND S = ?"),
                                             &result, c.values));
    EXPECT_THAT(lastError(), StartsWith("RL1340:"));
    EXPECT_EQ(result, -1);
    ReposStatementPtr statement(
        dataAccess_->prepareStatement(sql("INSERT INTO BT (I, S) VALUES (?, ?)")));
    ASSERT_NE(statement, nullptr) << lastError();
    // A refused list must bind nothing at all, not even the values that would have fitted. The
    // execute() below then fails for another reason, an unbound marker, hence RL1341 instead of
    // RL1340.
    EXPECT_FALSE(statement->bindAll(c.values));
    EXPECT_THAT(lastError(), StartsWith("RL1340:"));
    EXPECT_FALSE(statement->execute());
    EXPECT_THAT(lastError(), StartsWith("RL1341:"));
  }
  // No markers at all and one value is a mismatch as well. The count of 0 afterwards shows that
  // none of the refused inserts wrote a row.
  EXPECT_FALSE(dataAccess_->paramExec(sql("DELETE FROM BT"), nullptr, {1}));
  EXPECT_THAT(lastError(), StartsWith("RL1340:"));
  EXPECT_EQ(count(bt_), 0);
}

TEST_P(RdaBinderTest, AMarkerLeftUnboundIsRefusedOnEveryEngine) {
  ReposStatementPtr statement(
      dataAccess_->prepareStatement(sql("INSERT INTO BT (I, S) VALUES (?, ?)")));
  ASSERT_NE(statement, nullptr) << lastError();
  // Never bound at all.
  const ZrbDatavar one(1);
  // setParameter() takes a pointer, so the value is a named local that outlives every execute() of
  // this test.
  ASSERT_TRUE(statement->setParameter(0, &one)) << lastError();
  EXPECT_FALSE(statement->execute());
  EXPECT_THAT(lastError(), StartsWith("RL1341:"));
  // Bound for an earlier run only.
  ASSERT_TRUE(statement->bindAll({1, "first"})) << lastError();
  ASSERT_TRUE(statement->execute()) << lastError();
  ASSERT_TRUE(statement->setParameter(0, &one)) << lastError();
  EXPECT_FALSE(statement->execute());
  EXPECT_THAT(lastError(), StartsWith("RL1341:"));
  // One marker bound twice still leaves the other unbound.
  ASSERT_TRUE(statement->setParameter(0, &one)) << lastError();
  ASSERT_TRUE(statement->setParameter(0, &one)) << lastError();
  EXPECT_FALSE(statement->execute());
  EXPECT_THAT(lastError(), StartsWith("RL1341:"));

  ReposStatementPtr query(dataAccess_->prepareStatement(sql("SELECT S FROM BT WHERE I = ?")));
  ASSERT_NE(query, nullptr) << lastError();
  // A query reports the unbound marker by returning no cursor, where execute() returns false.
  EXPECT_EQ(query->select(), nullptr);
  EXPECT_THAT(lastError(), StartsWith("RL1341:"));
  // Of the four attempts to insert, only the fully bound one left a row.
  EXPECT_EQ(rows(*dataAccess_, "SELECT I, S FROM " + bt_), std::vector<std::string>{"1|first"});
}

TEST_P(RdaBinderTest, OnePreparedStatementBindsEveryRowInOneCall) {
  ReposStatementPtr insert(
      dataAccess_->prepareStatement(sql("INSERT INTO BT (I, S, R) VALUES (?, ?, ?)")));
  ASSERT_NE(insert, nullptr) << lastError();
  const ZrbString name("n");
  // The third value changes its kind from row to row, a date, a boolean and a null date, while the
  // marker stays the same. All of them reach the FLOAT column as reals or NULL: 10.5, 1.0 and
  // NULL.
  ASSERT_TRUE(insert->bindAll({1, name, ZrbDate(10.5)})) << lastError();
  ASSERT_TRUE(insert->execute()) << lastError();
  ASSERT_TRUE(insert->bindAll({2, StatementParam::null(ZRB_TYPE_STRING), true})) << lastError();
  ASSERT_TRUE(insert->execute()) << lastError();
  ASSERT_TRUE(insert->bindAll({StatementParam::null(ZRB_TYPE_INTEGER), "x", ZrbDate()}))
      << lastError();
  ASSERT_TRUE(insert->execute()) << lastError();

  // The third row has a NULL in I, for which I >= 1 is not true, so the cursor ends after two
  // rows. That row is read separately below with IS NULL.
  ReposStatementPtr select(
      dataAccess_->prepareStatement(sql("SELECT I, S, R FROM BT WHERE I >= ? ORDER BY I")));
  ASSERT_NE(select, nullptr) << lastError();
  ASSERT_TRUE(select->bindAll({1})) << lastError();
  ReposCursorPtr cursor(select->select());
  ASSERT_NE(cursor, nullptr) << lastError();
  ASSERT_EQ(cursor->next(), kReposCursorRow);
  EXPECT_EQ(cursor->getInt(0), 1);
  EXPECT_EQ(cursor->getString(1).str(), "n");
  EXPECT_EQ(cursor->getDouble(2), 10.5);
  ASSERT_EQ(cursor->next(), kReposCursorRow);
  EXPECT_EQ(cursor->getInt(0), 2);
  EXPECT_TRUE(cursor->isNull(1));
  EXPECT_EQ(cursor->getDouble(2), 1.0);
  EXPECT_EQ(cursor->next(), kReposCursorEnd);
  EXPECT_EQ(rows(*dataAccess_, "SELECT S FROM " + bt_ + " WHERE I IS NULL AND R IS NULL"),
            std::vector<std::string>{"x"});
}

// executeWith binds and runs a row in one call: every row takes its own values (a text handed
// over by the caller, a NULL, a long text), and a list of the wrong length runs nothing.
TEST_P(RdaBinderTest, ExecuteWithBindsAndRunsEachRow) {
  ReposStatementPtr insert(
      dataAccess_->prepareStatement(sql("INSERT INTO BT (I, S, R) VALUES (?, ?, ?)")));
  ASSERT_NE(insert, nullptr) << lastError();
  // Longer than the MAXTEXTLEN of 255 set by the fixture, so the third row takes the path of long
  // texts.
  const std::string longText(600, 'w');
  ASSERT_TRUE(insert->executeWith({1, std::string("handed over"), 0.5})) << lastError();
  ASSERT_TRUE(insert->executeWith({2, StatementParam::null(ZRB_TYPE_STRING), 1.5})) << lastError();
  ASSERT_TRUE(insert->executeWith({3, longText, ZrbDate()})) << lastError();

  // Two values for three markers. The execute() that follows must also not fall back on the values
  // of the earlier, successful rows.
  EXPECT_FALSE(insert->executeWith({4, "short"}));
  EXPECT_THAT(lastError(), StartsWith("RL1340:"));
  EXPECT_FALSE(insert->execute()) << "the refused list bound nothing";
  EXPECT_THAT(lastError(), StartsWith("RL1341:"));

  // rows() joins the columns with a bar and writes nothing for a NULL, so the second row has two
  // bars in a row. The row with the long text is compared on its own below.
  EXPECT_EQ(rows(*dataAccess_, "SELECT I, S, R FROM " + bt_ + " WHERE I < 3 ORDER BY I"),
            (std::vector<std::string>{"1|handed over|0.5", "2||1.5"}));
  EXPECT_EQ(rows(*dataAccess_, "SELECT S FROM " + bt_ + " WHERE I = ?", {3}),
            std::vector<std::string>{longText});
  EXPECT_EQ(count(bt_), 3);
}

// Binding marker by marker (setParameterInfo with the StatementParam's declaration, then
// setParameter) stores each value exactly as binding the whole list at once does: the engines' own
// types as they are, a boolean, a date and an untyped value by the StatementParam conventions, a
// long text through its chunks.
TEST_P(RdaBinderTest, MarkerByMarkerStoresWhatTheWholeListStores) {
  const std::string longText(600, 'm');
  const struct Case {
    const char* what;
    ZrbDatavar text;
    ZrbDatavar real;
    std::string stored;  // S|R as read back
  } cases[] = {
      {"text and real", ZrbDatavar("abc"), ZrbDatavar(2.5), "abc|2.5"},
      {"null text and date", ZrbDatavar::nullOf(ZRB_TYPE_STRING), ZrbDatavar(ZrbDate(45000.5)),
       "|45000.5"},
      {"untyped and boolean", ZrbDatavar(), ZrbDatavar(true), "|1"},
      {"empty text and null real", ZrbDatavar(""), ZrbDatavar::nullOf(ZRB_TYPE_REAL), "|"},
      {"long text and null date", ZrbDatavar(ZrbString(longText)), ZrbDatavar(ZrbDate()),
       longText + "|"},
  };
  ReposStatementPtr insert(
      dataAccess_->prepareStatement(sql("INSERT INTO BT (I, S, R) VALUES (?, ?, ?)")));
  ASSERT_NE(insert, nullptr) << lastError();
  // Pairs the two rows of a case: the one bound marker by marker gets this number, the one bound
  // as a list gets 100 more, so the second case writes rows 2 and 102.
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ++number;
    const ZrbDatavar byMarker(number);
    // Pointers to the values themselves. They must stay alive until execute(), which holds for the
    // local and for the case's fields.
    const ZrbDatavar* values[] = {&byMarker, &c.text, &c.real};
    for (int marker = 0; marker < 3; ++marker) {
      // The declaration comes from the converted value, while the raw one is bound. For a true
      // this declares an integer and passes a boolean datavar, and the row must still read back as
      // 1.
      const StatementParam declared(*values[marker]);
      insert->setParameterInfo(marker, declared.type, declared.length);
      ASSERT_TRUE(insert->setParameter(marker, values[marker])) << lastError();
    }
    ASSERT_TRUE(insert->execute()) << lastError();
    // The same statement is used for the whole list, which shows that the declarations made marker
    // by marker do not disturb a later executeWith().
    ASSERT_TRUE(insert->executeWith({100 + number, c.text, c.real})) << lastError();

    const std::vector<std::string> expected{c.stored};
    EXPECT_EQ(rows(*dataAccess_, "SELECT S, R FROM " + bt_ + " WHERE I = ?", {number}), expected);
    EXPECT_EQ(rows(*dataAccess_, "SELECT S, R FROM " + bt_ + " WHERE I = ?", {100 + number}),
              expected);
  }
}

TEST_P(RdaBinderTest, OnlyWrittenValuesBecomeLongTexts) {
  const std::string longText(600, 'q');
  const std::string otherLong(700, 'z');
  const bool chunked = isDac();  // the file holds any text whole
  // Taken before the first insert, since the checks below are about growth and not about an
  // absolute number of chunks.
  const int before = chunkRows();

  ASSERT_TRUE(
      dataAccess_->paramExec(sql("INSERT INTO BT (I, S) VALUES (?, ?)"), nullptr, {1, longText}))
      << lastError();
  const int afterInsert = chunkRows();
  // One comparison covers both kinds of engine: the chunk rows must grow where long texts are
  // chunked and must not grow on the file.
  EXPECT_EQ(afterInsert > before, chunked);
  EXPECT_EQ(rows(*dataAccess_, "SELECT S FROM " + bt_ + " WHERE I = ?", {1}),
            std::vector<std::string>{longText});

  // A filter is bound as it is: no chunk is written for it, whatever the statement.
  const struct {
    const char* what;
    const char* sql;
    std::vector<StatementParam> values;
  } filters[] = {
      {"select", "SELECT I FROM BT WHERE S = ?", {otherLong}},
      {"delete", "DELETE FROM BT WHERE S = ?", {otherLong}},
      {"update's condition", "UPDATE BT SET I = ? WHERE S = ?", {5, otherLong}},
      {"insert's select condition",
       "INSERT INTO BT (I) SELECT ? WHERE NOT EXISTS (SELECT 1 FROM BT WHERE S = ?)",
       {9, otherLong}},
  };
  // The stored text consists of q and the filter of z, so nothing matches: the select is empty and
  // the delete and the update leave row 1 alone. NOT EXISTS is true for the same reason, so the
  // last statement adds a row with I = 9.
  for (const auto& f : filters) {
    SCOPED_TRACE(f.what);
    if (std::string(f.sql).starts_with("SELECT")) {
      EXPECT_EQ(rows(*dataAccess_, sql(f.sql).str(), f.values), std::vector<std::string>{});
    } else {
      EXPECT_TRUE(dataAccess_->paramExec(sql(f.sql), nullptr, f.values)) << lastError();
    }
    EXPECT_EQ(chunkRows(), afterInsert);
  }
  EXPECT_EQ(rows(*dataAccess_, "SELECT I FROM " + bt_ + " ORDER BY I"),
            (std::vector<std::string>{"1", "9"}));

  // The SET part of an UPDATE writes: its long text goes to chunks, its condition does not.
  ASSERT_TRUE(dataAccess_->paramExec(sql("UPDATE BT SET S = ? WHERE I = ? AND S <> ?"), nullptr,
                                     {otherLong, 1, otherLong}))
      << lastError();
  EXPECT_EQ(chunkRows() > afterInsert, chunked);
  EXPECT_EQ(rows(*dataAccess_, "SELECT S FROM " + bt_ + " WHERE I = ?", {1}),
            std::vector<std::string>{otherLong});
}

// A one-off statement run again with the same text writes through the table as it is now: the
// table dropped and made again with its columns in another order, by this data access or by
// another one on the same database.
TEST_P(RdaBinderTest, ARepeatedStatementFollowsTheTableThroughSchemaChanges) {
  const ZrbString insert = sql("INSERT INTO BT (I, S) VALUES (?, ?)");
  ASSERT_TRUE(dataAccess_->paramExec(insert, nullptr, {1, "a"})) << lastError();
  // The second run repeats the text before the table changes, so that anything kept from the first
  // run is already in use.
  ASSERT_TRUE(dataAccess_->paramExec(insert, nullptr, {2, "b"})) << lastError();
  const struct {
    const char* what;
    bool elsewhere;
  } ways[] = {{"on this data access", false}, {"on another data access", true}};
  int next = 3;
  for (const auto& way : ways) {
    SCOPED_TRACE(way.what);
    ReposDataAccessPtr other = way.elsewhere ? connectAgain(extraKeys_) : nullptr;
    // Refers either to the fixture's data access or to the second one. In the second case it
    // dangles after other.reset(), so it must not be used below that line.
    ReposDataAccess& ddl = way.elsewhere ? *other : *dataAccess_;
    ASSERT_TRUE(ddl.paramExec(ZrbString("DROP TABLE " + bt_), nullptr)) << ddl.getLastError().str();
    ASSERT_TRUE(ddl.paramExec(
        ZrbString("CREATE TABLE " + bt_ + " (X INTEGER, S VARCHAR(40), I INTEGER)"), nullptr))
        << ddl.getLastError().str();
    other.reset();
    ASSERT_TRUE(dataAccess_->paramExec(insert, nullptr, {next, "c"})) << lastError();
    EXPECT_EQ(rows(*dataAccess_, "SELECT X, S, I FROM " + bt_),
              std::vector<std::string>{"|c|" + std::to_string(next)});
    ++next;
  }
}

// A run that fails (a duplicate key, a wrong number of values) leaves the same text usable for
// the next run, alone and inside a transaction, which stays usable too.
TEST_P(RdaBinderTest, AFailedRunLeavesTheStatementAndTheTransactionUsable) {
  ASSERT_TRUE(
      dataAccess_->paramExec(ZrbString("CREATE UNIQUE INDEX BT_I ON " + bt_ + " (I)"), nullptr))
      << lastError();
  const ZrbString insert = sql("INSERT INTO BT (I, S) VALUES (?, ?)");
  for (const bool inTransaction : {false, true}) {
    SCOPED_TRACE(inTransaction ? "in a transaction" : "alone");
    // Keeps the keys of the two rounds apart: 1 to 3 alone and 11 to 13 in the transaction.
    // Otherwise the unique index would reject the second round.
    const int base = inTransaction ? 10 : 0;
    if (inTransaction) {
      ASSERT_TRUE(dataAccess_->beginTransaction()) << lastError();
    }
    EXPECT_TRUE(dataAccess_->paramExec(insert, nullptr, {base + 1, "first"})) << lastError();
    // PostgreSQL by itself refuses further statements in a transaction after one has failed, so
    // the next insert succeeds there only if the failure is confined to this one statement.
    EXPECT_FALSE(dataAccess_->paramExec(insert, nullptr, {base + 1, "twin"}));
    EXPECT_FALSE(lastError().empty());
    EXPECT_TRUE(dataAccess_->paramExec(insert, nullptr, {base + 2, "after"})) << lastError();
    EXPECT_FALSE(dataAccess_->paramExec(insert, nullptr, {base + 2}));
    EXPECT_THAT(lastError(), StartsWith("RL1340:"));
    EXPECT_TRUE(dataAccess_->paramExec(insert, nullptr, {base + 3, "last"})) << lastError();
    if (inTransaction) {
      ASSERT_TRUE(dataAccess_->endTransaction(true)) << lastError();
    }
  }
  EXPECT_EQ(rows(*dataAccess_, "SELECT I, S FROM " + bt_ + " ORDER BY I"),
            (std::vector<std::string>{"1|first", "2|after", "3|last", "11|first", "12|after",
                                      "13|last"}));
}

// A statement first run inside a transaction that is rolled back runs again afterwards, inside
// and outside a transaction, and only the rows of the committed runs stay.
TEST_P(RdaBinderTest, AStatementFirstRunInARolledBackTransactionRunsAgain) {
  const ZrbString insert = sql("INSERT INTO BT (I, S) VALUES (?, ?)");
  const ZrbString query = sql("SELECT COUNT(*) FROM BT WHERE S = ?");
  ASSERT_TRUE(dataAccess_->beginTransaction()) << lastError();
  ASSERT_TRUE(dataAccess_->paramExec(insert, nullptr, {1, "undone"})) << lastError();
  int seen = -1;
  // Run inside the transaction, so the query's text is first used there too, and it must see the
  // row that is not yet committed.
  ASSERT_TRUE(dataAccess_->paramSingleton(query, &seen, {"undone"})) << lastError();
  EXPECT_EQ(seen, 1);
  // false rolls back and true commits. Both texts have to survive this, as they are run again
  // below.
  ASSERT_TRUE(dataAccess_->endTransaction(false)) << lastError();

  ASSERT_TRUE(dataAccess_->paramExec(insert, nullptr, {2, "kept"})) << lastError();
  ASSERT_TRUE(dataAccess_->beginTransaction()) << lastError();
  ASSERT_TRUE(dataAccess_->paramExec(insert, nullptr, {3, "kept"})) << lastError();
  ASSERT_TRUE(dataAccess_->endTransaction(true)) << lastError();
  ASSERT_TRUE(dataAccess_->paramSingleton(query, &seen, {"undone"})) << lastError();
  EXPECT_EQ(seen, 0);
  EXPECT_EQ(rows(*dataAccess_, "SELECT I, S FROM " + bt_ + " ORDER BY I"),
            (std::vector<std::string>{"2|kept", "3|kept"}));
}

// Threads sharing one data access run the same texts at once: a query's cursor is read while
// other threads run its text again, and every thread sees exactly its own rows.
TEST_P(RdaBinderTest, ThreadsRunTheSameTextsWhileTheirCursorsAreOpen) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 40;
  const ZrbString insert = sql("INSERT INTO BT (I, S) VALUES (?, ?)");
  const ZrbString query = sql("SELECT I FROM BT WHERE S = ? ORDER BY I");
  // One slot per thread, sized before the threads start, so no two threads write the same string
  // and no lock is needed. The threads only note their failures here, and the main thread checks
  // them after the join.
  std::vector<std::string> failures(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it. The rest is captured by
    // reference and stays valid because the threads are joined before the function returns.
    threads.emplace_back([&, t] {
      const std::string mine = "t" + std::to_string(t);
      for (int round = 0; round < kRounds && failures[t].empty(); ++round) {
        if (!dataAccess_->paramExec(insert, nullptr, {round, mine})) {
          failures[t] = "insert failed";
          break;
        }
        ReposCursorPtr cursor(dataAccess_->paramSelect(query, {mine}));
        if (cursor == nullptr) {
          failures[t] = "query failed";
          break;
        }
        // Serves both as the value expected next and as the number of rows read. In round 2 a
        // thread has inserted 0, 1 and 2, so it must read exactly these and end at 3, which is
        // round + 1.
        int expected = 0;
        while (cursor->next() == kReposCursorRow) {
          if (cursor->getInt(0) != expected++) failures[t] = "row " + std::to_string(expected - 1);
        }
        if (expected != round + 1) failures[t] = "rows " + std::to_string(expected);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], "") << "thread " << t;
  EXPECT_EQ(count(bt_), kThreads * kRounds);
}

// More statement texts than a data access keeps prepared, run in turn: every run writes its own
// values through its own text.
TEST_P(RdaBinderTest, ManyStatementTextsRunInTurnWithTheirOwnValues) {
  constexpr int kTexts = 40;
  // Each round goes through all the texts before any is repeated, so a text dropped from the kept
  // ones in between has to be prepared again.
  for (int round = 0; round < 3; ++round) {
    for (int n = 0; n < kTexts; ++n) {
      const ZrbString insert =
          sql("INSERT INTO BT (I, S) VALUES (?, 'n" + std::to_string(n) + "')");
      // The number names both the text and the round: text 31 writes 310, 311 and 312. A value
      // sent through the wrong text would show up under another name.
      ASSERT_TRUE(dataAccess_->paramExec(insert, nullptr, {n * 10 + round})) << lastError();
    }
  }
  EXPECT_EQ(count(bt_), 3 * kTexts);
  for (const int n : {0, 31, 32, 39}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(rows(*dataAccess_, "SELECT I FROM " + bt_ + " WHERE S = ? ORDER BY I",
                   {"n" + std::to_string(n)}),
              (std::vector<std::string>{std::to_string(n * 10), std::to_string(n * 10 + 1),
                                        std::to_string(n * 10 + 2)}));
  }
}

// A one-off query whose cursor is let go before its last row holds nothing of the database: its
// next run starts from the first row, another connection writes, and the table can be dropped.
TEST_P(RdaBinderTest, AQueryLetGoBeforeItsEndHoldsNothing) {
  const ZrbString insert = sql("INSERT INTO BT (I, S) VALUES (?, ?)");
  for (const int i : {1, 2, 3}) {
    ASSERT_TRUE(dataAccess_->paramExec(insert, nullptr, {i, "r"})) << lastError();
  }
  const ZrbString query = sql("SELECT I FROM BT WHERE S = ? ORDER BY I");
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    // Declared inside the loop, so it is destroyed after one of its three rows. The second round
    // must start again at 1 and not go on with 2.
    ReposCursorPtr cursor(dataAccess_->paramSelect(query, {"r"}));
    ASSERT_NE(cursor, nullptr) << lastError();
    ASSERT_EQ(cursor->next(), kReposCursorRow);
    EXPECT_EQ(cursor->getInt(0), 1);
  }
  int first = 0;
  // The query has three rows and paramSingleton takes the first, so this is another run that ends
  // before the last row.
  ASSERT_TRUE(dataAccess_->paramSingleton(query, &first, {"r"})) << lastError();
  EXPECT_EQ(first, 1);

  ReposDataAccessPtr other = connectAgain(extraKeys_);
  // A read left open by the first connection could hold a lock that makes this write, or the DROP
  // TABLE below, wait or fail.
  ASSERT_TRUE(other->paramExec(insert, nullptr, {4, "other"})) << other->getLastError().str();
  // Closes the second connection before the drop, so that only the first one could still stand in
  // its way.
  other.reset();
  EXPECT_EQ(count(bt_), 4);
  EXPECT_TRUE(dataAccess_->paramExec(ZrbString("DROP TABLE " + bt_), nullptr)) << lastError();
}

// Runs each TEST_P of RdaBinderTest once per engine, with rdaEngineName giving the suffix of the
// test's name. The plain TESTs at the top are not part of this and run once.
INSTANTIATE_TEST_SUITE_P(Engines, RdaBinderTest,
                         ::testing::Values(RdaEngine::kSqliteFile, RdaEngine::kDacSqlite,
                                           RdaEngine::kDacPostgres),
                         rdaEngineName);

}  // namespace
