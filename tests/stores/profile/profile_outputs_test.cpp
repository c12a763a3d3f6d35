// Custom-metric and business-rule outputs read across the runs of a report, and the business-rule
// row log with its nesting, on a SQLite file and on PostgreSQL.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/stores/profile/profile_store_fixture.h"
#include "tests/support/log_capture.h"

namespace {

// Writes custom-metric outputs, business-rule outputs and rule-log rows through the profile store
// and compares what its cursors return with text built from the ids that seeding handed back. The
// output tests start from three runs of one report and then narrow the reads by run, table, names
// or trail; one of them repeats the rule reads over a second data access with a table prefix. The
// row-log tests follow the begin, add, end order: nested begins share one transaction, and a
// failed row, a failed begin or a store released early must leave no rows and no open transaction
// of the log's own.
class ProfileOutputsTest : public ProfileStoreTest {
 protected:
  StoreTables tables() const override {
    return tablesAnd({"PCMOUT", "PBROUT", "PBRLOG", "CUSTM", "RULE"});
  }
  void SetUp() override {
    ProfileStoreTest::SetUp();
    // A skip or a fatal assertion in the base SetUp returns from that function alone, so the state
    // is asked for here before the inserts rely on what it set up.
    if (IsSkipped() || HasFatalFailure()) return;
    // Definitions exist for metric 1 and rule 10 alone. The trend reads list an output only
    // together with its definition, which is how the outputs of metric 2 and rule 11 drop out of
    // the expected rows.
    run("INSERT INTO " + table("CUSTM") + " (CM_ID, CM_DESC) VALUES (1, 'Completeness')");
    run("INSERT INTO " + table("RULE") + " (RU_ID, RU_DESC) VALUES (10, 'Positive price')");
  }
  // Three runs of one report, each with the tables ORDERS and ITEMS; on ORDERS of run i an
  // output of custom metric 1 (value "v<i>") and of rule 10 (i failures) on the trails "metric"
  // and "rule", and outputs of a metric (2) and a rule (11) that are not defined.
  void seedOutputs() {
    RunSeed seed;
    seed.metrics = false;
    seed.fields = {};
    for (int i = 0; i < 3; ++i) {
      const SeededRun seeded = seedRun(store(), seed);
      // The first pass creates the report. Keeping its id in the seed makes the next two passes
      // add their runs to that same report, which the trend tests need.
      seed.report = seeded.report;
      runs_.push_back(seeded);
      const int orders = seeded.tables[0];
      const std::string n = std::to_string(i);
      ASSERT_TRUE(
          store().insertCustomMetricOutput(orders, 1, 0, "pct", "out", "v" + n, "metric", 100 + i));
      ASSERT_TRUE(
          store().insertCustomMetricOutput(orders, 2, 0, "pct", "undefined", "u", "metric", 1));
      ASSERT_TRUE(store().insertBusinessRuleOutput(orders, 10, 0, i, "rule", "PRICE", 100 + i));
      ASSERT_TRUE(store().insertBusinessRuleOutput(orders, 11, 0, 9, "rule", "PRICE", 1));
    }
  }
  // This and orders() index runs_ by run number, so they are valid only after seedOutputs() has
  // filled it.
  std::string job(int i) const { return std::to_string(runs_[i].job); }
  std::string orders(int i) const { return std::to_string(runs_[i].tables[0]); }

  std::vector<SeededRun> runs_;
};

TEST_P(ProfileOutputsTest, TrendsFollowTheRunsOfAReport) {
  seedOutputs();
  // Run ids grow with the runs; the trend comes in run order.
  EXPECT_EQ(column(store().getCustomMetricTrend(runs_[0].report, "metric"), 0),
            (std::vector<std::string>{job(0), job(1), job(2)}));
  // Index 2 is the third run's row because each run gives one row: were the undefined metric
  // listed too, index 2 would belong to the second run. For i = 2 the seeded value is "v2" and the
  // last figure 100 + 2 = 102.
  EXPECT_EQ(all(store().getCustomMetricTrend(runs_[0].report, "metric")).at(2),
            job(2) + "|45000|" + orders(2) + "|1|Completeness|0|pct|out|v2|metric|102");
  EXPECT_EQ(all(store().getBusinessRuleTrend(runs_[0].report, "rule")),
            (std::vector<std::string>{
                job(0) + "|45000|" + orders(0) + "|10|Positive price|0|0|rule|PRICE|100",
                job(1) + "|45000|" + orders(1) + "|10|Positive price|0|1|rule|PRICE|101",
                job(2) + "|45000|" + orders(2) + "|10|Positive price|0|2|rule|PRICE|102"}));
  EXPECT_TRUE(all(store().getCustomMetricTrend(runs_[0].report, "other trail")).empty());
  EXPECT_TRUE(all(store().getBusinessRuleTrend(runs_[0].report + 1000, "rule")).empty());
  // Each run has its own id for ORDERS, so a table id alone picks out run 1 and its value "v1".
  // The output of metric 2 on the same table stays out here as well.
  EXPECT_EQ(all(store().getCustomMetricOutputs(runs_[1].tables[0])),
            std::vector<std::string>{"1|Completeness|0|pct|out|v1|metric|101"});
}

TEST_P(ProfileOutputsTest, BusinessRuleOutputsFilterByRunAndTable) {
  seedOutputs();
  // A filter of -1 is absent. The expected lists hold table ids, the first column of the result;
  // as these differ from run to run, they also tell which run a row came from.
  const struct {
    const char* what;
    int run, tableId;
    std::vector<std::string> tables;
  } cases[] = {
      {"every output", -1, -1, {orders(0), orders(1), orders(2)}},
      {"one run", runs_[1].job, -1, {orders(1)}},
      {"one table, which opens the WHERE", -1, runs_[2].tables[0], {orders(2)}},
      {"a run and another run's table", runs_[1].job, runs_[2].tables[0], {}},
      {"a table without outputs", -1, runs_[0].tables[1], {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(column(store().getBusinessRuleOutputs(c.run, c.tableId), 0), c.tables) << c.what;
  }
  EXPECT_EQ(all(store().getBusinessRuleOutputs(runs_[0].job, runs_[0].tables[0])),
            std::vector<std::string>{orders(0) + "|10|Positive price|0|0|rule|PRICE|100"});
}

// Table names that hold "WHERE" themselves: the table filter still joins the statement rightly.
// A table prefix is a server's: a SQLite file has none.
class ProfileOutputsServerTest : public ProfileOutputsTest {};

TEST_P(ProfileOutputsServerTest, BusinessRuleOutputsUnderAPrefixHoldingWhere) {
  ZrbString error;
  ReposDataAccessPtr prefixed = place_->connect(extraKeys_, "WHERE_", &error);
  ASSERT_NE(prefixed, nullptr) << error.str();
  std::string failure;
  ASSERT_TRUE(createCatalogTables(
      *prefixed, {"UCURID", "BIGSTR", "KEYVAL", "PBROUT", "RULE", "TBL", "DSN"}, &failure))
      << failure;
  // The store works through the prefixed data access by raw pointer. Being declared after it, the
  // store is released first when the test ends.
  ZrReleasePtr<ProfileRDAImpl> other(new ProfileRDAImpl(prefixed.get()));
  // Guards the premise of the test: without WHERE_ in the qualified name, the reads below would
  // pass without meeting the case they are meant for.
  ASSERT_NE(prefixed->getTableName("PBROUT", true).str().find("WHERE_"), std::string::npos);
  // SetUp defined rule 10 under the fixture's own table names. The prefixed tables start without
  // it, and an output whose rule is undefined would not be listed.
  ASSERT_TRUE(
      prefixed->paramExec(ZrbString("INSERT INTO " + prefixed->getTableName("RULE", true).str() +
                                    " (RU_ID, RU_DESC) VALUES (10, 'Positive price')"),
                          nullptr));
  int dsn = -1, tableId = -1;
  // The source is stored under run id 3 although no JOB table was created under this prefix, so
  // the read by run 3 further down has to find the run in the source's row.
  ASSERT_TRUE(other->insertDataSource(3, "Sales", "", "N", &dsn));
  ASSERT_TRUE(other->insertTable(dsn, "", "", "ORDERS", "", "", "", 1, &tableId));
  ASSERT_TRUE(other->insertBusinessRuleOutput(tableId, 10, 0, 4, "rule", "PRICE", 50));
  // With run -1 the table filter is the statement's only condition; the next read gives a run as
  // well, so both ways of joining the filter are covered.
  EXPECT_EQ(
      all(other->getBusinessRuleOutputs(-1, tableId)),
      std::vector<std::string>{std::to_string(tableId) + "|10|Positive price|0|4|rule|PRICE|50"});
  EXPECT_EQ(column(other->getBusinessRuleOutputs(3, tableId), 0),
            std::vector<std::string>{std::to_string(tableId)});
}

// The outputs of one trail on a table named by source, catalog, schema and name in one run, for
// both kinds of output: an empty schema and catalog leave them out of the match.
TEST_P(ProfileOutputsTest, OutputsOfATableByItsNames) {
  seedOutputs();
  using Read =
      std::function<ReposDataAccessCursor*(ProfileRDAImpl&, int, const ZrbString&, const ZrbString&,
                                           const ZrbString&, const ZrbString&, const ZrbString&)>;
  // Each entry pairs a reading method with the trail seeded for it and the end of the row expected
  // from run 1, hence v1, 1 failure and 101. Both methods take the same arguments, so one loop
  // serves them.
  const struct {
    const char* kind;
    Read read;
    const char* trail;
    std::string row;
  } kinds[] = {
      {"custom metric",
       [](ProfileRDAImpl& s, int run, const ZrbString& dsn, const ZrbString& catalog,
          const ZrbString& schema, const ZrbString& tableName, const ZrbString& trail) {
         return s.getCustomMetricOutputsOfTable(run, dsn, catalog, schema, tableName, trail);
       },
       "metric", "|1|0|pct|out|v1|metric|101"},
      {"business rule",
       [](ProfileRDAImpl& s, int run, const ZrbString& dsn, const ZrbString& catalog,
          const ZrbString& schema, const ZrbString& tableName, const ZrbString& trail) {
         return s.getBusinessRuleOutputsOfTable(run, dsn, catalog, schema, tableName, trail);
       },
       "rule", "|10|0|1|rule|PRICE|101"},
  };
  for (const auto& kind : kinds) {
    // All three runs hold a table with these same names. Reading the middle run shows that the run
    // id keeps out the rows of the runs before and after it.
    const SeededRun& second = runs_[1];
    const std::string head = std::to_string(second.dsn) + "|" + job(1) + "|" + orders(1);
    // The comparison is ordered: the defined output comes first, then the undefined one, as metric
    // 1 before 2 and rule 10 before 11.
    std::vector<std::string> both = {head + kind.row};
    // Outputs whose metric or rule is not defined are listed here too: nothing joins them.
    both.push_back(head + (kind.kind == std::string("custom metric")
                               ? "|2|0|pct|undefined|u|metric|1"
                               : "|11|0|9|rule|PRICE|1"));
    // The seeded table lies in catalog "cat" and schema "dbo". A wrong catalog or schema finds
    // nothing even when the other is empty, so each one filters by itself. ITEMS exists in the run
    // but was given no outputs.
    const struct {
      const char* what;
      ZrbString dsn, catalog, schema, tableName;
      std::vector<std::string> rows;
    } cases[] = {
        {"empty schema and catalog", "Sales", "", "", "ORDERS", both},
        {"schema and catalog", "Sales", "cat", "dbo", "ORDERS", both},
        {"another schema", "Sales", "", "other", "ORDERS", {}},
        {"another catalog", "Sales", "other", "", "ORDERS", {}},
        {"another source", "Stock", "", "", "ORDERS", {}},
        {"another table", "Sales", "", "", "ITEMS", {}},
    };
    for (const auto& c : cases) {
      EXPECT_EQ(
          all(kind.read(store(), second.job, c.dsn, c.catalog, c.schema, c.tableName, kind.trail)),
          c.rows)
          << kind.kind << ", " << c.what;
    }
    EXPECT_TRUE(all(kind.read(store(), second.job, "Sales", "", "", "ORDERS", "no trail")).empty())
        << kind.kind;
  }
}

TEST_P(ProfileOutputsTest, TheRuleLogOfOneInstanceByRowAndPiece) {
  // The rows go in out of order, log row 1 before log row 0 and piece 1 before piece 0, so the
  // order expected below has to come from the read. The last two differ from the rest in instance
  // or table and must not show up.
  const struct {
    int table, rule, instance, logId, piece;
    const char* data;
  } rows[] = {
      {7, 10, 0, 1, 0, "second row"},     {7, 10, 0, 0, 1, "a\\,b\\\\c\\*"}, {7, 10, 0, 0, 0, "x"},
      {7, 10, 1, 0, 0, "other instance"}, {8, 10, 0, 0, 0, "other table"},
  };
  ASSERT_TRUE(store().beginBusinessRuleLog());
  for (const auto& r : rows) {
    ASSERT_TRUE(
        store().addBusinessRuleLogRow(r.table, r.rule, r.instance, r.logId, r.piece, r.data));
  }
  ASSERT_TRUE(store().endBusinessRuleLog());
  // With true the read stops at log row 0 but still returns both of its pieces; with false it goes
  // on to log row 1. A result row is rule, instance, log row and data, so the pieces of one log
  // row differ only in their data. The backslashes come back exactly as they were given.
  EXPECT_EQ(all(store().getBusinessRuleLog(7, 0, true)),
            (std::vector<std::string>{"10|0|0|x", "10|0|0|a\\,b\\\\c\\*"}));
  EXPECT_EQ(all(store().getBusinessRuleLog(7, 0, false)),
            (std::vector<std::string>{"10|0|0|x", "10|0|0|a\\,b\\\\c\\*", "10|0|1|second row"}));
}

ZR_STORE_TEST_ENGINES(ProfileOutputsTest);
ZR_STORE_TEST_SERVER(ProfileOutputsServerTest);

// The row log's nesting and what a failure leaves: nothing of the log, no level open.
class ProfileRowLogTest : public ProfileStoreTest {
 protected:
  // PBRLOG is enough because log rows are accepted for table 7 and rule 10 without any row that
  // defines either.
  StoreTables tables() const override { return {"PBRLOG"}; }
  bool add(int logId) { return store().addBusinessRuleLogRow(7, 10, 0, logId, 0, "data"); }
  // The log's rows as another connection sees them: only what is committed.
  int committedRows() {
    ReposDataAccessPtr other = connectAgain();
    // No count can be -1, so a failed connection cannot pass for an empty log where 0 rows are
    // expected.
    if (other == nullptr) return -1;
    return std::stoi(rows(*other, "SELECT COUNT(*) FROM " + table("PBRLOG")).at(0));
  }
  int rowsHere() { return std::stoi(query("SELECT COUNT(*) FROM " + table("PBRLOG")).at(0)); }
};

TEST_P(ProfileRowLogTest, NestedLogsShareOneTransactionAndOneStatement) {
  ASSERT_TRUE(store().beginBusinessRuleLog());
  ASSERT_TRUE(store().beginBusinessRuleLog());
  ASSERT_TRUE(add(0));
  ASSERT_TRUE(add(1));
  // Two begins need two ends: this one closes the inner level, and the rows stay invisible to the
  // second connection until the outer level ends.
  EXPECT_TRUE(store().endBusinessRuleLog());
  EXPECT_TRUE(dataAccess().inTransaction()) << "the first end commits nothing";
  EXPECT_EQ(committedRows(), 0);
  EXPECT_TRUE(store().endBusinessRuleLog());
  EXPECT_FALSE(dataAccess().inTransaction());
  EXPECT_EQ(committedRows(), 2);
  // Two begins still give one transaction and one prepared INSERT; only the executes follow the
  // number of rows, here two.
  EXPECT_EQ(forwarding().calls("beginTransaction"), 1);
  EXPECT_EQ(forwarding().calls("prepareStatement"), 1);
  EXPECT_EQ(forwarding().calls("execute"), 2);
}

// A refused row: the log is rolled back at once, later rows are not even run, every end answers
// false, and inside a caller's transaction the caller's commit fails. A new log then works.
TEST_P(ProfileRowLogTest, AFailedRowLeavesNoPartOfTheLog) {
  std::string error;
  // The database refuses just the row with log id 2. Rows 1 and 3 would be accepted, so when row 3
  // fails below, the cause is the state of the log and not the row.
  ASSERT_TRUE(refuseStatements(dataAccess(), "PBRLOG", StoreStatementKind::kInsert, &error,
                               "NEW.LOG_ID = 2"))
      << error;
  for (bool inCallerTransaction : {false, true}) {
    SCOPED_TRACE(inCallerTransaction ? "in a caller's transaction" : "on its own");
    // The forwarding layer counts calls across rounds, and the check for two executes holds per
    // round.
    forwarding().clear();
    if (inCallerTransaction) {
      ASSERT_TRUE(store().beginTransaction(false, nullptr));
    }
    ASSERT_TRUE(store().beginBusinessRuleLog());
    ASSERT_TRUE(store().beginBusinessRuleLog());
    ASSERT_TRUE(add(1));
    LogCapture log;
    EXPECT_FALSE(add(2));
    EXPECT_FALSE(add(3));
    // The two are row 1 and the refused row 2; a third would mean that row 3 had reached the
    // database.
    EXPECT_EQ(forwarding().calls("execute"), 2) << "no row runs after the failure";
    EXPECT_TRUE(log.hasPrefix("RL1841:", 5));
    // The refused begin adds no level, so two ends still match the two begins that succeeded. The
    // third end finds nothing open and is what logs RL1842.
    EXPECT_FALSE(store().beginBusinessRuleLog()) << "a failed log takes no further level";
    EXPECT_FALSE(store().endBusinessRuleLog());
    EXPECT_FALSE(store().endBusinessRuleLog());
    EXPECT_FALSE(store().endBusinessRuleLog()) << "the log is ended";
    EXPECT_TRUE(log.hasPrefix("RL1842:", 5));
    // The log gives up its own level but leaves the caller's open: the caller must still end it,
    // and learns of the failure when its commit answers false.
    EXPECT_EQ(dataAccess().inTransaction(), inCallerTransaction);
    if (inCallerTransaction) {
      EXPECT_FALSE(store().endTransaction(true));
      EXPECT_EQ(dataAccess().getLastError().str().rfind("RL1344:", 0), 0u);
    }
    EXPECT_FALSE(dataAccess().inTransaction());
    EXPECT_EQ(rowsHere(), 0);
  }
  // The refusal of log id 2 is still in force, so this shows that the failed state is cleared by
  // the last end and does not stick to the store.
  ASSERT_TRUE(store().beginBusinessRuleLog());
  EXPECT_TRUE(add(1));
  EXPECT_TRUE(store().endBusinessRuleLog());
  EXPECT_EQ(rowsHere(), 1);
}

// Calls out of order change nothing: each answers false with its message, and no level of the
// data access is begun or ended by it.
TEST_P(ProfileRowLogTest, CallsOutOfOrderAreRefused) {
  // A caller's transaction is open first, so that a stray end would be noticed by closing it. Its
  // commit succeeds afterwards: calls out of order do not doom it, unlike a refused row.
  ASSERT_TRUE(store().beginTransaction(false, nullptr));
  LogCapture log;
  EXPECT_FALSE(store().endBusinessRuleLog());
  EXPECT_TRUE(log.hasPrefix("RL1842:", 5));
  EXPECT_FALSE(add(0));
  EXPECT_TRUE(log.hasPrefix("RL1840:", 5));
  EXPECT_TRUE(dataAccess().inTransaction()) << "the caller's level is not ended";
  ASSERT_TRUE(store().endTransaction(true));

  const struct {
    const char* what;
    const char* failing;
  } beginFailures[] = {
      {"the transaction cannot begin", "beginTransaction"},
      {"the INSERT cannot be prepared", "prepareStatement"},
  };
  for (const auto& c : beginFailures) {
    forwarding().clear();
    // The failure is spent on the first such call, which is why the begin at the end of this pass
    // succeeds without a reset.
    forwarding().failCall(c.failing);
    EXPECT_FALSE(store().beginBusinessRuleLog()) << c.what;
    // When preparing fails, the transaction has already begun, so begin must undo it before
    // answering false.
    EXPECT_FALSE(dataAccess().inTransaction()) << c.what;
    EXPECT_FALSE(add(0)) << c.what;
    EXPECT_FALSE(store().endBusinessRuleLog()) << c.what << ": the counter is back at 0";
    ASSERT_TRUE(store().beginBusinessRuleLog()) << c.what;
    EXPECT_TRUE(add(0)) << c.what;
    EXPECT_TRUE(store().endBusinessRuleLog()) << c.what;
  }
  // Each of the two passes commits one row, in its final begin, add and end.
  EXPECT_EQ(rowsHere(), 2);
}

TEST_P(ProfileRowLogTest, ReleasingTheStoreRollsBackAnOpenLog) {
  ASSERT_TRUE(store().beginBusinessRuleLog());
  ASSERT_TRUE(store().beginBusinessRuleLog());
  ASSERT_TRUE(add(0));
  LogCapture log;
  // Only the store goes away. The data access outlives it, so the transaction state and the row
  // count can still be asked for after the rollback.
  store_.reset();
  EXPECT_TRUE(log.hasPrefix("RL1843:", 4));
  EXPECT_FALSE(dataAccess().inTransaction());
  EXPECT_EQ(rowsHere(), 0);
}

ZR_STORE_TEST_ENGINES(ProfileRowLogTest);

}  // namespace
