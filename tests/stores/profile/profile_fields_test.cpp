// Data sources, tables and fields with their metrics, on a SQLite file and on PostgreSQL.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/stores/profile/profile_store_fixture.h"
#include "tests/support/log_capture.h"

namespace {

// Checks the profile store's reads of runs, sources, tables and fields by seeding data and
// comparing rows as text joined with '|'. Each test starts from the ids that seedRun returns, if
// it seeds at all, and uses them both as arguments and to build the expected rows. Metric texts
// depend on the metric's index and the field's id, so a value read from a wrong column or field
// shows as a mismatch. Where the store must refuse a call, the tests look at the level-5 log lines
// and at the statements that passed through forwarding().
class ProfileFieldsTest : public ProfileStoreTest {};

// "id|name|type|MET_0|...|MET_(count-1)" of a seeded field.
std::string fieldRow(int id, const std::string& name, int metricCount) {
  // The type is fixed to S, the one the seeded fields have. With a count of 0 the row ends there,
  // matching a read without metric columns.
  std::string row = std::to_string(id) + "|" + name + "|S";
  for (int n = 0; n < metricCount; ++n) row += "|" + metricText(n, id);
  return row;
}

// A run of one source, two tables of three fields each, 24 metrics from integer, real and text
// values: the fields by run, by table, by source and table, with their metrics as text.
TEST_P(ProfileFieldsTest, ARunIsReadBackWithItsMetrics) {
  // With the default seed, index 0 is the table ORDERS and index 1 is ITEMS, for tables and fields
  // alike.
  const SeededRun seeded = seedRun(store());
  const std::vector<int>& items = seeded.fields[1];
  const std::vector<std::string> itemRows = {fieldRow(items[0], "ID", 24),
                                             fieldRow(items[1], "NAME", 24),
                                             fieldRow(items[2], "PRICE", 24)};
  // An argument of -1 leaves that filter out. The table id alone already selects the three fields,
  // so adding the source or the run must not change the rows.
  EXPECT_EQ(all(store().getFields(-1, -1, seeded.tables[1], 24)), itemRows);
  EXPECT_EQ(all(store().getFields(seeded.job, seeded.dsn, seeded.tables[1], 24)), itemRows);
  EXPECT_EQ(all(store().getFields(-1, seeded.dsn, seeded.tables[1], 24)), itemRows);
  // The source alone reaches both tables, 2 times 3 fields.
  EXPECT_EQ(all(store().getFields(-1, seeded.dsn, -1, 2)).size(), 6u);
  // Ordered by name only: the two tables' fields of one name come in either order.
  EXPECT_EQ(column(store().getFields(seeded.job, -1, -1, 0), 1),
            (std::vector<std::string>{"ID", "ID", "NAME", "NAME", "PRICE", "PRICE"}));
  // The cursor is kept in a variable to ask for its column count, so the test has to release it
  // itself. Without metrics the columns are id, name and type.
  ReposDataAccessCursor* bare = store().getFields(seeded.job, -1, -1, 0);
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->getNumCols(), 3);
  bare->release();
  EXPECT_TRUE(all(store().getFields(seeded.job + 1000, -1, -1, 3)).empty());

  EXPECT_EQ(column(store().getTables(seeded.job, -1), 3),
            (std::vector<std::string>{"ITEMS", "ORDERS"}));
  EXPECT_EQ(column(store().getTables(seeded.job + 1000, seeded.dsn), 1),
            (std::vector<std::string>{std::to_string(seeded.tables[1]),
                                      std::to_string(seeded.tables[0])}))
      << "a source's tables, whatever the run";
  // The two counts come back in the order they are passed, 100 before 90, after three columns that
  // are empty for an unfiltered table.
  ASSERT_TRUE(store().setTableRowCounts(seeded.tables[0], 100, 90));
  EXPECT_EQ(
      all(store().getTable(seeded.tables[0])),
      std::vector<std::string>{std::to_string(seeded.dsn) + "|" + std::to_string(seeded.tables[0]) +
                               "|dbo|ORDERS||||100|90|1|cat"});
  // The read of one source carries the run's id as its second column; the list of a run's sources
  // below leaves it out.
  EXPECT_EQ(all(store().getDataSource(seeded.dsn)),
            std::vector<std::string>{std::to_string(seeded.dsn) + "|" + std::to_string(seeded.job) +
                                     "|Sales|DSN=Sales|N"});
  EXPECT_EQ(all(store().getDataSources(seeded.job)),
            std::vector<std::string>{std::to_string(seeded.dsn) + "|Sales|DSN=Sales|N"});
  // One row gathers the field's name and type with texts of its table and its source.
  EXPECT_EQ(all(store().getFieldSource(items[2])),
            std::vector<std::string>{"PRICE|dbo|ITEMS|DSN=Sales|S|||N|cat|Sales"});
  // No read above shows DOM_ID, so plain SQL checks that all six fields hold NULL there.
  EXPECT_EQ(query("SELECT COUNT(*) FROM " + dataAccess().getTableName("FLD", true).str() +
                  " WHERE DOM_ID IS NULL"),
            std::vector<std::string>{"6"});

  // The column name is checked as well as the value, because it shows that index 13 was turned
  // into MET_13.
  ReposDataAccessCursor* metric = store().getFieldMetric(items[1], 13);
  ASSERT_NE(metric, nullptr);
  EXPECT_EQ(metric->getNumCols(), 1);
  EXPECT_EQ(metric->getColName(0).str(), "MET_13");
  EXPECT_EQ(column(metric, 0), std::vector<std::string>{metricText(13, items[1])});
}

// With -1 for all three ids nothing is left to select by. The call returns null and logs one line,
// and the empty statement list proves that the check comes before any SQL.
TEST_P(ProfileFieldsTest, FieldsNeedARunASourceOrATable) {
  LogCapture log;
  EXPECT_EQ(store().getFields(-1, -1, -1, 3), nullptr);
  ASSERT_EQ(log.atLevel(5).size(), 1u);
  EXPECT_EQ(log.atLevel(5)[0].text, "Must specify a job id, dsn id, or table id");
  EXPECT_TRUE(forwarding().statements().empty());
}

// Metric columns are named in the statement text: a count above 24 or an index outside 0..23 is
// refused before anything runs.
TEST_P(ProfileFieldsTest, MetricCountsAndIndexesOutsideTheColumnsAreRefused) {
  const SeededRun seeded = seedRun(store(), {.tables = {"T"}, .fields = {"F"}, .metrics = false});
  const int field = seeded.fields[0][0];
  // Seeding sends statements of its own, which would spoil the check for an empty list further
  // down.
  forwarding().clear();
  // Setters report a refusal with false and reads with a null cursor; the negation in each case
  // turns both into true.
  struct Case {
    const char* label;
    std::function<bool(ProfileRDAImpl&)> refused;
  };
  // 24 is one too high as an index but is a full set as a count, so the reads that take a count
  // are tried with 25. The ids passed to them need not exist, since the range is checked first.
  const Case cases[] = {
      {"setFieldMetric 24", [&](ProfileRDAImpl& s) { return !s.setFieldMetric(field, 24, 1); }},
      {"setFieldMetric -1", [&](ProfileRDAImpl& s) { return !s.setFieldMetric(field, -1, 1); }},
      {"getFieldMetric 24", [&](ProfileRDAImpl& s) { return !s.getFieldMetric(field, 24); }},
      {"getFields 25", [&](ProfileRDAImpl& s) { return !s.getFields(-1, -1, 1, 25); }},
      {"getFieldMetricHistory 25",
       [&](ProfileRDAImpl& s) {
         return !s.getFieldMetricHistory(1, 2, "Sales", "", "", "T", "F", 'N', 25);
       }},
      {"getTableFieldSummary 25",
       [&](ProfileRDAImpl& s) { return !s.getTableFieldSummary(1, 25); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh capture for each case keeps the count of one line from including earlier refusals.
    LogCapture log;
    EXPECT_TRUE(c.refused(store()));
    ASSERT_EQ(log.atLevel(5).size(), 1u);
    EXPECT_TRUE(log.atLevel(5)[0].text.starts_with("RL1760:")) << log.atLevel(5)[0].text;
  }
  EXPECT_TRUE(forwarding().statements().empty()) << "nothing run";
  EXPECT_TRUE(store().setFieldMetric(field + 1000, 0, 5)) << "no field matched: still true";
  // 23 is the highest index allowed. Its value is found in column 26, because id, name and type
  // take columns 0 to 2.
  EXPECT_TRUE(store().setFieldMetric(field, 23, ZrbString("last")));
  EXPECT_EQ(column(store().getFields(-1, -1, seeded.tables[0], 24), 26),
            std::vector<std::string>{"last"});
}

// A field of a run by source, table (its name or its filter name) and field name; schema and
// catalog filter only when given; the source kind takes part. Quotes are characters of names.
TEST_P(ProfileFieldsTest, FindFieldNamesAFieldOfARun) {
  const SeededRun seeded = seedRun(
      store(),
      {.dsn = "O'Hara", .tables = {"ORD'ERS"}, .fields = {"ID", "N'AME"}, .metrics = false});
  int filtered = -1, filteredField = -1;
  // This second table has the same name and differs by its filter name, so a search by table name
  // can reach both tables and one by filter name just this one.
  ASSERT_TRUE(store().insertTable(seeded.dsn, "cat", "dbo", "ORD'ERS", "Big'ones", "A > 1",
                                  "SELECT", 1, &filtered));
  ASSERT_TRUE(store().insertField(seeded.dsn, filtered, "ID", "S", &filteredField));
  const std::string id = std::to_string(seeded.fields[0][0]);
  const std::string name = std::to_string(seeded.fields[0][1]);
  const std::string inFiltered = std::to_string(filteredField);
  struct Case {
    const char* label;
    const char* catalog;
    const char* schema;
    const char* table;
    const char* field;
    char kind;
    std::vector<std::string> ids;
  };
  // ID exists in both tables, so ORD'ERS without schema or catalog gives two ids, while N'AME
  // exists only in the unfiltered one and gives one.
  const std::vector<Case> cases = {
      {"by table name", "cat", "dbo", "ORD'ERS", "N'AME", 'N', {name}},
      {"by filter name", "", "", "Big'ones", "ID", 'N', {inFiltered}},
      {"no schema or catalog", "", "", "ORD'ERS", "ID", 'N', {id, inFiltered}},
      {"another schema", "", "other", "ORD'ERS", "ID", 'N', {}},
      {"another catalog", "other", "", "ORD'ERS", "ID", 'N', {}},
      {"another kind", "", "", "ORD'ERS", "ID", 'Y', {}},
      {"a quote as kind", "", "", "ORD'ERS", "ID", '\'', {}},
      {"a quote that would end the name", "", "", "ORD' OR ''='", "ID", 'N', {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::string> found = column(
        store().findField(seeded.job, "O'Hara", c.catalog, c.schema, c.table, c.field, c.kind), 10);
    // The two matches have no promised order, so both sides are sorted before they are compared.
    std::sort(found.begin(), found.end());
    std::vector<std::string> expected = c.ids;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
  }
  EXPECT_EQ(all(store().findField(seeded.job, "O'Hara", "cat", "dbo", "Big'ones", "ID", 'N')),
            std::vector<std::string>{"ID|dbo|ORD'ERS|DSN=O'Hara|S|Big'ones|SELECT|N|cat|O'Hara|" +
                                     inFiltered});
}

// One field across runs: both bounds inclusive, oldest first; a last run of -1 finds nothing.
TEST_P(ProfileFieldsTest, MetricHistoryFollowsAFieldThroughRuns) {
  // Each run has its own job id and field ids; source, table and field names are what links them.
  // Field G is there to show that a neighbour in the same table stays out.
  const SeededRun first = seedRun(store(), {.tables = {"T"}, .fields = {"F", "G"}});
  const SeededRun second =
      seedRun(store(), {.report = first.report, .tables = {"T"}, .fields = {"F", "G"}});
  const SeededRun third =
      seedRun(store(), {.report = first.report, .tables = {"T"}, .fields = {"F", "G"}});
  auto history = [&](int from, int to, const char* schema) {
    return all(store().getFieldMetricHistory(from, to, "Sales", "", schema, "T", "F", 'N', 2));
  };
  auto row = [](const SeededRun& run) {
    const int field = run.fields[0][0];
    return std::to_string(run.job) + "|" + std::to_string(field) + "|" + metricText(0, field) +
           "|" + metricText(1, field);
  };
  EXPECT_EQ(history(first.job, third.job, ""),
            (std::vector<std::string>{row(first), row(second), row(third)}));
  EXPECT_EQ(history(second.job, third.job, "dbo"),
            (std::vector<std::string>{row(second), row(third)}));
  EXPECT_EQ(history(first.job, first.job, ""), std::vector<std::string>{row(first)});
  EXPECT_TRUE(history(first.job, -1, "").empty());
  EXPECT_TRUE(history(first.job, third.job, "other").empty());
}

// Key-analysis and redundant-data rows are counted exactly per field, whatever the other has.
TEST_P(ProfileFieldsTest, TableFieldSummaryCountsEachFieldsRows) {
  const SeededRun seeded = seedRun(store(), {.tables = {"T", "U"}, .fields = {"A", "B", "C"}});
  const std::vector<int>& fields = seeded.fields[0];
  const std::string keys = dataAccess().getTableName("PKFK", true).str();
  const std::string redundant = dataAccess().getTableName("FLDRDA", true).str();
  // A gets two key rows here and three redundant-data rows below. Counting over a plain join of
  // both would give 2 times 3, so 6 for each, instead of 2 and 3.
  for (int match : {fields[1], fields[2]}) {
    run("INSERT INTO " + keys + " (FLD_ID, PF_FLDID, PF_PCT) VALUES (?,?,?)",
        {fields[0], match, 50.0});
  }
  for (int config : {1, 2, 3}) {
    run("INSERT INTO " + redundant + " (FLD_ID, RDACFGID, JOB_ID) VALUES (?,?,?)",
        {fields[0], config, seeded.job});
  }
  run("INSERT INTO " + redundant + " (FLD_ID, RDACFGID, JOB_ID) VALUES (?,?,?)",
      {fields[1], 1, seeded.job});
  // A row for a field of table U must not appear in the summary of T.
  run("INSERT INTO " + redundant + " (FLD_ID, RDACFGID, JOB_ID) VALUES (?,?,?)",
      {seeded.fields[1][0], 1, seeded.job});
  auto counts = [](int id, const char* name, const char* pkfk, const char* redun) {
    return std::to_string(id) + "|" + name + "|S|" + pkfk + "|" + redun + "|" + metricText(0, id);
  };
  EXPECT_EQ(
      all(store().getTableFieldSummary(seeded.tables[0], 1)),
      (std::vector<std::string>{counts(fields[0], "A", "2", "3"), counts(fields[1], "B", "0", "1"),
                                counts(fields[2], "C", "0", "0")}));
  EXPECT_TRUE(all(store().getTableFieldSummary(seeded.tables[1] + 1000, 3)).empty());
}

// A TEST_P suite runs only once it is instantiated with parameters.
ZR_STORE_TEST_ENGINES(ProfileFieldsTest);

}  // namespace
