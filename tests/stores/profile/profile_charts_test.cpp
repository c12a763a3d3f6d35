// The charts of a report: category and table charts, their data, renaming and the deletes that
// must happen whole, on a SQLite file and on PostgreSQL.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/stores/profile/profile_store_fixture.h"

namespace {

// Checks the store's chart calls by writing through the store and reading the tables back with
// plain SQL, so a wrong write cannot hide behind a matching wrong read. SetUp leaves two
// categories and two runs under one report; chart and tableChart add charts to those runs, and
// rowsOf, categoryOf and nameAndMark look at the rows that result. The failure tests make one
// statement or one call fail, through refuseStatements or forwarding(), and then compare the rows
// with what was there before. The base SetUp must have succeeded before anything here touches the
// store.
class ProfileChartsTest : public ProfileStoreTest {
 protected:
  StoreTables tables() const override {
    return tablesAnd({"CHT", "CHTTAB", "CHTCAT", "CHTDAT", "GCATS"});
  }
  void SetUp() override {
    ProfileStoreTest::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, so without this
    // check the seeding below would go on against a store that may not be there.
    if (IsSkipped() || HasFatalFailure()) return;
    // Only categories 5 and 6 exist; the list test uses 99 as an id with no row here.
    run("INSERT INTO " + table("GCATS") + " (GC_ID, GCNAME, GCDESC) VALUES (5, 'Names', '')");
    run("INSERT INTO " + table("GCATS") + " (GC_ID, GCNAME, GCDESC) VALUES (6, 'Places', '')");
    // A report and a run first, so that report, run and chart ids differ.
    RunSeed seed;
    seed.metrics = false;
    seed.tables = {};
    // The result is dropped on purpose: this run only moves the id counters apart. The next call
    // makes the report the tests use.
    seedRun(store(), seed);
    report_ = seedRun(store(), seed).report;
    // With the report id in the seed, the two runs below go under that same report, which the
    // filter and delete tests need to tell runs apart.
    seed.report = report_;
    firstRun_ = seedRun(store(), seed).job;
    secondRun_ = seedRun(store(), seed).job;
  }

  // EXPECT rather than ASSERT, because a function that returns a value cannot use ASSERT. After a
  // failed insert the test goes on, with -1 if no id was written.
  int chart(int run, const std::string& name, const char* type) {
    int id = -1;
    EXPECT_TRUE(store().insertChart(report_, run, ZrbString(name), type, &id));
    return id;
  }
  // Leaves exactly one row each in CHT, CHTTAB and CHTDAT for the new chart and none in CHTCAT.
  // The counts of 1 in the delete tests rest on this.
  int tableChart(int run, const std::string& name, const char* tableName, const char* filter,
                 const char* kind) {
    const int id = chart(run, name, "T");
    EXPECT_TRUE(store().insertChartTable(id, "Sales", "cat", "dbo", tableName, filter, kind));
    EXPECT_TRUE(store().insertChartData(id, "x", 0, "1"));
    return id;
  }
  int rowsOf(const char* key, int chartId) {
    return std::stoi(
        query("SELECT COUNT(*) FROM " + table(key) + " WHERE CH_ID=?", {chartId}).at(0));
  }
  // Gives "none" when the chart has no category row, so a missing row shows up as a readable
  // mismatch instead of an exception from at(0).
  std::string categoryOf(int chartId) {
    const std::vector<std::string> rows =
        query("SELECT DOM_ID FROM " + table("CHTCAT") + " WHERE CH_ID=?", {chartId});
    return rows.empty() ? "none" : rows[0];
  }
  // The two columns come back joined by a bar, as in "First|N". A chart that no longer exists
  // makes at(0) throw, which fails the test.
  std::string nameAndMark(int chartId) {
    return query("SELECT CH_NAME, CH_EDIT FROM " + table("CHT") + " WHERE CH_ID=?", {chartId})
        .at(0);
  }
  // Keeps the order given, and the vectors are compared element by element, so an expected list
  // also fixes the order in which charts are returned.
  static std::vector<std::string> ids(std::initializer_list<int> charts) {
    std::vector<std::string> out;
    for (int id : charts) out.push_back(std::to_string(id));
    return out;
  }

  int report_ = -1;
  int firstRun_ = -1;
  int secondRun_ = -1;
};

TEST_P(ProfileChartsTest, ARenamedChartIsMarkedEdited) {
  const int id = tableChart(firstRun_, "Orders by day", "ORDERS", "", "F");
  EXPECT_EQ(nameAndMark(id), "Orders by day|N");
  ASSERT_TRUE(store().updateChartTable(id, "Stock", "c2", "s2", "ITEMS", "big", "N"));
  EXPECT_EQ(nameAndMark(id), "Orders by day|N") << "a new table is no new name";
  EXPECT_EQ(query("SELECT CT_DSN, CT_CAT, CT_SCHMA, CT_TBL, CT_FILT, CT_TYPE FROM " +
                      table("CHTTAB") + " WHERE CH_ID=?",
                  {id}),
            std::vector<std::string>{"Stock|c2|s2|ITEMS|big|N"});
  ASSERT_TRUE(store().renameChart(id, "Stock by day"));
  EXPECT_EQ(nameAndMark(id), "Stock by day|Y");
  ASSERT_TRUE(store().updateChartTable(id, "Sales", "cat", "dbo", "ORDERS", "", "F"));
  EXPECT_EQ(nameAndMark(id), "Stock by day|Y") << "nothing sets the mark back";
}

// Table and category charts of one report; each kind also carries the other kind's child row, and
// neither list ever shows the other kind.
TEST_P(ProfileChartsTest, ChartListsFilterAndKeepToTheirKind) {
  const int orders = tableChart(firstRun_, "Orders", "ORDERS", "", "F");
  const int items = tableChart(secondRun_, "Items", "ITEMS", "big", "N");
  // A table chart with a category row; the chart "Names" below is the reverse, a category chart
  // with a table row. A list that went by child rows instead of the chart's type would show one of
  // them wrongly.
  const int tableWithCategory = tableChart(firstRun_, "Mixed", "ORDERS", "", "N");
  ASSERT_TRUE(store().insertChartCategory(tableWithCategory, 5));
  const int names = chart(firstRun_, "Names", "C");
  ASSERT_TRUE(store().insertChartCategory(names, 5));
  ASSERT_TRUE(store().insertChartTable(names, "Sales", "cat", "dbo", "ORDERS", "", "F"));
  const int places = chart(secondRun_, "Places", "C");
  ASSERT_TRUE(store().insertChartCategory(places, 6));
  // Its category 99 is not in GCATS, and the chart is expected in no category list, not even the
  // unfiltered one.
  const int unknownCategory = chart(firstRun_, "Gone", "C");
  ASSERT_TRUE(store().insertChartCategory(unknownCategory, 99));

  // An empty text, -1 and '\0' each leave their filter out, so a case below narrows the list only
  // by the fields it fills in.
  const ZrbString none;
  const struct {
    const char* what;
    ZrbString name;
    int chart, report, run;
    ZrbString dsn, catalog, schema, tableName, filter;
    char kind;
    std::vector<std::string> ids;
  } tableCases[] = {
      {"no filter", none, -1, -1, -1, none, none, none, none, none, '\0',
       ids({orders, items, tableWithCategory})},
      {"a kind", none, -1, -1, -1, none, none, none, none, none, 'F', ids({orders})},
      {"report and run", none, -1, report_, secondRun_, none, none, none, none, none, '\0',
       ids({items})},
      {"another report", none, -1, report_ + 1000, -1, none, none, none, none, none, '\0', {}},
      {"a chart", none, tableWithCategory, -1, -1, none, none, none, none, none, '\0',
       ids({tableWithCategory})},
      {"a name", "Items", -1, -1, -1, none, none, none, none, none, '\0', ids({items})},
      {"the place", none, -1, -1, -1, "Sales", "cat", "dbo", "ORDERS", none, 'N',
       ids({tableWithCategory})},
      {"a filter", none, -1, -1, -1, none, none, none, none, "big", '\0', ids({items})},
      {"a quote", "It's", -1, -1, -1, none, none, none, none, none, '\'', {}},
  };
  for (const auto& c : tableCases) {
    EXPECT_EQ(column(store().getTableCharts(c.name, c.chart, c.report, c.run, c.dsn, c.catalog,
                                            c.schema, c.tableName, c.filter, c.kind),
                     0),
              c.ids)
        << c.what;
  }
  // The report goes to the first marker, the run to the second, the kind as a one-letter text.
  forwarding().clear();
  ASSERT_EQ(column(store().getTableCharts(none, -1, report_, firstRun_, none, none, none, none,
                                          none, 'F'),
                   0),
            ids({orders}));
  // back() on an empty vector is undefined, so this has to stop the test first. The clear above
  // makes the last statement the one from this call.
  ASSERT_FALSE(forwarding().statements().empty());
  EXPECT_EQ(forwarding().statements().back().values,
            (std::vector<std::string>{"i:" + std::to_string(report_),
                                      "i:" + std::to_string(firstRun_), "s:F"}));
  EXPECT_EQ(all(store().getTableCharts(none, items, -1, -1, none, none, none, none, none, '\0')),
            std::vector<std::string>{std::to_string(items) + "|" + std::to_string(report_) +
                                     "|Items|N|Sales|cat|dbo|ITEMS|big|N"});

  const struct {
    const char* what;
    ZrbString name;
    int chart, report, category;
    std::vector<std::string> ids;
  } categoryCases[] = {
      {"no filter", none, -1, -1, -1, ids({names, places})},
      {"a category", none, -1, -1, 6, ids({places})},
      {"a name", "Names", -1, -1, -1, ids({names})},
      {"a chart of the other kind", none, tableWithCategory, -1, -1, {}},
      {"report and chart", none, places, report_, -1, ids({places})},
  };
  for (const auto& c : categoryCases) {
    // The run argument is 12345 in every case, which is neither -1 nor a run these charts were
    // given, yet the charts are still expected: the run does not narrow category lists.
    EXPECT_EQ(column(store().getCategoryCharts(c.name, c.chart, c.report, 12345, c.category), 0),
              c.ids)
        << c.what;
  }
  EXPECT_EQ(all(store().getCategoryCharts(none, names, -1, -1, -1)),
            std::vector<std::string>{std::to_string(names) + "|" + std::to_string(report_) +
                                     "|Names|N|5|Names"});
}

TEST_P(ProfileChartsTest, ChartDataComesByParameterThenSequence) {
  const int id = chart(firstRun_, "Data", "T");
  ASSERT_TRUE(store().insertChartData(id, "b", 2, "x"));
  ASSERT_TRUE(store().insertChartData(id, "a", 1, "y"));
  ASSERT_TRUE(store().insertChartData(id, "b", 1, "z"));
  // A 600-character value has to come back whole, neither cut nor refused.
  ASSERT_TRUE(store().insertChartData(id, "a", 0, std::string(600, 'w')));
  // This test makes no chart with id + 1; the data row is there to show that reading and deleting
  // go by chart id alone.
  ASSERT_TRUE(store().insertChartData(id + 1, "a", 0, "another chart"));
  EXPECT_EQ(all(store().getChartData(id)),
            (std::vector<std::string>{"a|0|" + std::string(600, 'w'), "a|1|y", "b|1|z", "b|2|x"}));
  ASSERT_TRUE(store().deleteChartData(id));
  EXPECT_TRUE(all(store().getChartData(id)).empty());
  EXPECT_EQ(rowsOf("CHTDAT", id + 1), 1);
}

// Covers both paths: a chart whose category row is replaced, 5 to 6, and a chart that had no row
// and gets one. Either way the name changes and the mark turns to Y.
TEST_P(ProfileChartsTest, SettingTheCategoryRenamesAndListsTheChart) {
  const int withCategory = chart(firstRun_, "Names", "C");
  ASSERT_TRUE(store().insertChartCategory(withCategory, 5));
  const int without = chart(firstRun_, "Loose", "C");

  ASSERT_TRUE(store().setChartCategory(withCategory, "Places now", 6));
  EXPECT_EQ(categoryOf(withCategory), "6");
  EXPECT_EQ(nameAndMark(withCategory), "Places now|Y");

  ASSERT_TRUE(store().setChartCategory(without, "Found", 5));
  EXPECT_EQ(categoryOf(without), "5");
  EXPECT_EQ(nameAndMark(without), "Found|Y");
  // The first chart moved from 5 to 6, so category 5 now lists only the second. A leftover old row
  // would bring the first back.
  EXPECT_EQ(column(store().getCategoryCharts("", -1, -1, -1, 5), 0), ids({without}));
  EXPECT_FALSE(dataAccess().inTransaction());
}

// The chart operations that run several statements, each with one statement refused: false, no
// row changed, no level left open; inside a caller's transaction the caller's commit fails too.
TEST_P(ProfileChartsTest, ChartWritesHappenWholeOrNotAtAll) {
  const struct {
    const char* what;
    const char* refusedTable;
    StoreStatementKind kind;
    bool secondChartOnly;  // the refusal meets only the run's second chart
    // The last case ignores the chart id and deletes by run, which is why its lambda captures
    // this.
    std::function<bool(ProfileRDAImpl&, int first)> write;
  } cases[] = {
      {"deleteChart, its table refused", "CHTTAB", StoreStatementKind::kDelete, false,
       [](ProfileRDAImpl& s, int first) { return s.deleteChart(first); }},
      {"setChartCategory, the rename refused", "CHT", StoreStatementKind::kUpdate, false,
       [](ProfileRDAImpl& s, int first) { return s.setChartCategory(first, "New", 6); }},
      {"deleteChartsOfJob, the second chart refused", "CHT", StoreStatementKind::kDelete, true,
       [this](ProfileRDAImpl& s, int) { return s.deleteChartsOfJob(firstRun_); }},
  };
  for (bool inCallerTransaction : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (inCallerTransaction ? ", in a transaction" : ""));
      // Removes the charts of the round before, so that firstRun_ holds just the two made below
      // when deleteChartsOfJob runs.
      run("DELETE FROM " + table("CHT"));
      run("DELETE FROM " + table("CHTCAT"));
      const int first = tableChart(firstRun_, "First", "ORDERS", "", "F");
      ASSERT_TRUE(store().insertChartCategory(first, 5));
      const int second = tableChart(firstRun_, "Second", "ITEMS", "", "F");
      std::string error;
      // In the last case the condition lets the first chart's delete through and refuses only the
      // second's, so the first chart's rows survive only if work already done is rolled back.
      ASSERT_TRUE(refuseStatements(
          dataAccess(), c.refusedTable, c.kind, &error,
          c.secondChartOnly ? "OLD.CH_ID = " + std::to_string(second) : std::string()))
          << error;
      if (inCallerTransaction) {
        ASSERT_TRUE(store().beginTransaction(false, nullptr));
      }
      EXPECT_FALSE(c.write(store(), first));
      if (inCallerTransaction) {
        // The caller asks for a commit, but the failed write inside has spoiled the transaction,
        // so the answer is false and the error text starts with RL1344; rfind with position 0
        // tests for that prefix.
        EXPECT_FALSE(store().endTransaction(true));
        EXPECT_EQ(dataAccess().getLastError().str().rfind("RL1344:", 0), 0u)
            << dataAccess().getLastError().str();
      }
      EXPECT_FALSE(dataAccess().inTransaction());
      // The refusal must be lifted before the next round, whose clean-up deletes from CHT and
      // would otherwise be refused as well.
      allow(c.refusedTable, c.kind);
      for (const char* key : {"CHT", "CHTDAT", "CHTTAB"}) EXPECT_EQ(rowsOf(key, first), 1) << key;
      // For setChartCategory this shows that the new category 6 was taken back along with the
      // refused rename.
      EXPECT_EQ(categoryOf(first), "5");
      EXPECT_EQ(nameAndMark(first), "First|N");
    }
  }
}

// Two runs of one report with charts each: deleting the charts of one run leaves the other's.
TEST_P(ProfileChartsTest, DeletingTheChartsOfARunKeepsTheOtherRuns) {
  const int first = tableChart(firstRun_, "First", "ORDERS", "", "F");
  const int category = chart(firstRun_, "Names", "C");
  ASSERT_TRUE(store().insertChartCategory(category, 5));
  const int kept = tableChart(secondRun_, "Kept", "ORDERS", "", "F");
  // Gives the kept chart a row in all four tables, so the check below can expect 1 for each key.
  ASSERT_TRUE(store().insertChartCategory(kept, 6));

  ASSERT_TRUE(store().deleteChartsOfJob(firstRun_));
  for (int gone : {first, category}) {
    for (const char* key : {"CHT", "CHTDAT", "CHTTAB", "CHTCAT"}) {
      EXPECT_EQ(rowsOf(key, gone), 0) << key;
    }
  }
  for (const char* key : {"CHT", "CHTDAT", "CHTTAB", "CHTCAT"}) EXPECT_EQ(rowsOf(key, kept), 1);
  // Deleting nothing counts as success, so a repeated delete does no harm.
  EXPECT_TRUE(store().deleteChartsOfJob(firstRun_)) << "a run without charts";
  EXPECT_TRUE(store().deleteChart(first)) << "a chart without rows";
  EXPECT_FALSE(dataAccess().inTransaction());

  // A failed read of the run's charts deletes nothing.
  forwarding().clear();
  forwarding().failCall("paramSelect");
  EXPECT_FALSE(store().deleteChartsOfJob(secondRun_));
  EXPECT_EQ(rowsOf("CHT", kept), 1);
  // A begin that fails ends nothing and deletes nothing.
  forwarding().failCall("beginTransaction");
  EXPECT_FALSE(store().deleteChart(kept));
  // No level was opened, so ending one here could close a transaction that belongs to the caller.
  EXPECT_EQ(forwarding().calls("endTransaction"), 0);
  EXPECT_EQ(rowsOf("CHT", kept), 1);
}

ZR_STORE_TEST_ENGINES(ProfileChartsTest);

}  // namespace
