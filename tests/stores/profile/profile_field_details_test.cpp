// Percentiles, outliers, properties, key candidates and global categories of profiled fields, on
// runs written through the store and categories seeded by SQL, on a SQLite file and PostgreSQL.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/log/zr_log.h"
#include "tests/stores/profile/profile_store_fixture.h"
#include "tests/support/log_capture.h"

namespace {

// Writes details and category links of profiled fields through the store, reads them back and
// compares each row as its columns joined by bars. The base fixture names the tables and seeds
// categories by SQL, which suffices for the tests of single fields. The derived fixture adds two
// runs in one report and four category links, so its tests start from the same rows and extend
// them as they need. The two summary reads are also checked against plain SQL built in the test,
// so a change to their columns or order has to be made in both places.
class FieldDetailsTest : public ProfileStoreTest {
 protected:
  StoreTables tables() const override {
    return {"REPORT", "JOB",    "JOBCFG", "EXELOG", "DSN",    "TBL",    "FLD",
            "PKFK",   "FLDRDA", "PTILE",  "OUTLR",  "FLDPRP", "FLDGCM", "GCATS"};
  }
  // The caller picks the id, so tests can name a category by a fixed number. The description comes
  // from the name: "Names" is stored with "Names things".
  void category(int id, const std::string& name) {
    run("INSERT INTO " + table("GCATS") + " (GC_ID, GCNAME, GCDESC) VALUES (?,?,?)",
        {id, name, name + " things"});
  }
};
using ProfileFieldDetailsTest = FieldDetailsTest;

TEST_P(ProfileFieldDetailsTest, DetailsOfAField) {
  const SeededRun run = seedRun(store(), RunSeed{.metrics = false});
  // Fields are indexed by table, then by position: [0][0] is ID of ORDERS and [1][2] is PRICE of
  // ITEMS, as the key candidate row below spells out.
  const int field = run.fields[0][0];
  const int other = run.fields[1][2];
  // The higher percentile goes in first, so the ascending order expected below cannot be mere
  // insertion order.
  ASSERT_TRUE(store().insertPercentile(field, ZrbReal(0.75), ZrbReal(12.5)));
  ASSERT_TRUE(store().insertPercentile(field, ZrbReal(0.25), ZrbReal(3.0)));
  // The flag marks a low value, and the number after it is the ordinal. The rows go in as a2, z2,
  // a1, z1, which is wrong by both flag and ordinal, so the read has to sort on the two.
  ASSERT_TRUE(store().insertOutlier(field, true, 2, "a2"));
  ASSERT_TRUE(store().insertOutlier(field, false, 2, "z2"));
  ASSERT_TRUE(store().insertOutlier(field, true, 1, "a1"));
  ASSERT_TRUE(store().insertOutlier(field, false, 1, "z1"));
  EXPECT_EQ(column(store().getPercentiles(field), 0), (std::vector<std::string>{"0.25", "0.75"}));
  // The highest values before the lowest, each by ordinal.
  EXPECT_EQ(column(store().getOutliers(field), 2),
            (std::vector<std::string>{"z1", "z2", "a1", "a2"}));

  // The same property is stored twice on purpose: the second insert adds a row instead of
  // replacing the first, and one delete by name removes both. The quote in the value would break a
  // statement that pasted it in unescaped.
  ASSERT_TRUE(store().insertFieldProperty(run.dsn, run.tables[0], field, "FORMAT", "x'y"));
  ASSERT_TRUE(store().insertFieldProperty(run.dsn, run.tables[0], field, "FORMAT", "x'y"));
  EXPECT_EQ(all(store().getFieldProperty(field, "FORMAT")).size(), 2u);
  ASSERT_TRUE(store().deleteFieldProperty(field, "FORMAT"));
  EXPECT_TRUE(all(store().getFieldProperty(field, "FORMAT")).empty());

  // The key candidates describe the matched field; one whose field row is gone is left out.
  ASSERT_TRUE(store().insertPrimaryForeignKey(field, other, 87.5));
  // No field has this id, yet the insert succeeds: the matched id is not checked when it is
  // written, only joined when it is read.
  ASSERT_TRUE(store().insertPrimaryForeignKey(field, 999999, 10.0));
  EXPECT_EQ(all(store().getPrimaryForeignKeys(field)),
            (std::vector<std::string>{std::to_string(other) + "|PRICE|Sales|cat|dbo|ITEMS|87.5"}));
  // The delete takes the pair of ids, so the row with the other matched id must survive it. The
  // store's read leaves that row out, which is why the last check goes to the table by SQL.
  ASSERT_TRUE(store().deletePrimaryForeignKey(field, other));
  EXPECT_TRUE(all(store().getPrimaryForeignKeys(field)).empty());
  EXPECT_EQ(query("SELECT PF_FLDID FROM " + table("PKFK")), (std::vector<std::string>{"999999"}));
}

TEST_P(ProfileFieldDetailsTest, ARefusedInsertFailsAndStoresNothing) {
  std::string error;
  for (const char* key : {"PTILE", "PKFK"}) {
    // Inserts are made to fail for these two tables before the calls below, so each call has to
    // turn a refused statement into false.
    ASSERT_TRUE(refuseStatements(dataAccess(), key, StoreStatementKind::kInsert, &error)) << error;
  }
  LogCapture log;
  EXPECT_FALSE(store().insertPercentile(1, ZrbReal(0.5), ZrbReal(1.0)));
  EXPECT_FALSE(store().insertPrimaryForeignKey(1, 2, 50.0));
  // A lower bound: both failures must be logged, but the number of lines for each is left open.
  EXPECT_GE(log.atLevel(ZR_LOG_ERROR).size(), 2u);
  EXPECT_EQ(query("SELECT COUNT(*) FROM " + table("PTILE")), (std::vector<std::string>{"0"}));
  EXPECT_EQ(query("SELECT COUNT(*) FROM " + table("PKFK")), (std::vector<std::string>{"0"}));
}

// Two runs of the seed; categories 1 (Names) and 2 (Prices). Run 1: ORDERS.ID in both, ORDERS.NAME
// in Names; run 2: ORDERS.ID in Names.
class CategorisedRunsTest : public FieldDetailsTest {
 protected:
  void SetUp() override {
    FieldDetailsTest::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, so without this
    // check the seeding below would run with no usable store.
    if (IsSkipped() || HasFatalFailure()) return;
    first_ = seedRun(store());
    // The second run reuses the first one's report id, so the runs differ in job id but share a
    // report.
    second_ = seedRun(store(), RunSeed{.report = first_.report});
    category(1, "Names");
    category(2, "Prices");
    id_ = first_.fields[0][0];
    name_ = first_.fields[0][1];
    ASSERT_TRUE(store().insertFieldCategory(id_, 1));
    ASSERT_TRUE(store().insertFieldCategory(id_, 2));
    ASSERT_TRUE(store().insertFieldCategory(name_, 1));
    ASSERT_TRUE(store().insertFieldCategory(second_.fields[0][0], 1));
  }
  SeededRun first_;
  SeededRun second_;
  int id_ = -1;
  int name_ = -1;
};
using ProfileCategoriesTest = CategorisedRunsTest;

TEST_P(ProfileCategoriesTest, CategoriesByRunAndField) {
  struct Case {
    int job;
    int field;
    std::vector<std::string> names;
  };
  // An id of -1 leaves that filter out. Categories come back once each however many fields link to
  // them: with both filters off, four links give just two names. A field of the first run asked
  // for under the second job gives nothing.
  const Case cases[] = {
      {-1, -1, {"Names", "Prices"}},
      {first_.job, -1, {"Names", "Prices"}},
      {second_.job, -1, {"Names"}},
      {-1, name_, {"Names"}},
      {second_.job, id_, {}},  // the run's id is bound first, the field's second
      {first_.job, id_, {"Names", "Prices"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.job) + "/" + std::to_string(c.field));
    EXPECT_EQ(column(store().getCategories(c.job, c.field), 1), c.names);
  }
  // Unlike the read above, this one gives a row per link: ID brings Names and Prices, then NAME
  // brings Names again.
  EXPECT_EQ(column(store().getTableFieldCategories(first_.tables[0]), 3),
            (std::vector<std::string>{"Names", "Prices", "Names"}));
}

TEST_P(ProfileCategoriesTest, FieldsOfACategory) {
  ReposDataAccessCursor* three = store().getFieldsOfCategory(1, first_.job, 3);
  ASSERT_NE(three, nullptr);
  // Eight descriptive columns and the three metrics asked for.
  EXPECT_EQ(three->getNumCols(), 11);
  EXPECT_EQ(all(three),
            (std::vector<std::string>{
                std::to_string(id_) + "|ID|S|Sales|cat|dbo|ORDERS||" + metricText(0, id_) + "|" +
                    metricText(1, id_) + "|" + metricText(2, id_),
                std::to_string(name_) + "|NAME|S|Sales|cat|dbo|ORDERS||" + metricText(0, name_) +
                    "|" + metricText(1, name_) + "|" + metricText(2, name_)}));
  ReposDataAccessCursor* none = store().getFieldsOfCategory(2, -1, 0);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->getNumCols(), 8);
  // Only ID is linked to Prices, and only in the first run, so one row comes back even without a
  // job filter.
  EXPECT_EQ(all(none).size(), 1u);
  // -1 is a category like any other: no field is linked to it.
  EXPECT_TRUE(all(store().getFieldsOfCategory(-1, -1, 0)).empty());
  EXPECT_EQ(store().getFieldsOfCategory(1, -1, 25), nullptr);
}

TEST_P(ProfileCategoriesTest, SummaryCountsEachFieldsRowsExactly) {
  // Two key rows and three redundant-data rows for one field. Joining both tables to the field and
  // counting would give 2 x 3 = 6 in both columns, so the expected 2 and 3 show that the counts do
  // not multiply each other.
  for (int matched : {11, 12}) ASSERT_TRUE(store().insertPrimaryForeignKey(id_, matched, 50.0));
  for (int config : {1, 2, 3}) {
    run("INSERT INTO " + table("FLDRDA") + " (FLD_ID, RDACFGID, JOB_ID) VALUES (?,?,?)",
        {id_, config, first_.job});
  }
  struct Case {
    int category;
    int job;
    std::vector<std::string> rows;  // FLD_ID, PKFK, REDUN
  };
  const std::string id = std::to_string(id_);
  const std::string name = std::to_string(name_);
  const std::string later = std::to_string(second_.fields[0][0]);
  const Case cases[] = {
      {1, first_.job, {id + "|2|3", name + "|0|0"}},
      {2, -1, {id + "|2|3"}},
      // Without a category a field with two links is still one row with the same counts.
      {-1, first_.job, {id + "|2|3", name + "|0|0"}},
      {-1, -1, {id + "|2|3", later + "|0|0", name + "|0|0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.category) + "/" + std::to_string(c.job));
    ReposDataAccessCursor* summary = store().getCategoryFieldSummary(c.category, 2, c.job);
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->getNumCols(), 12);
    std::vector<std::string> rows;
    while (summary->next() == kReposCursorRow) {
      rows.push_back(summary->getString(0).str() + "|" + summary->getString(8).str() + "|" +
                     summary->getString(9).str());
      // Ten descriptive columns come first, so column 11 is the second metric, index 1. It is
      // compared with the value for the field id in the same row, which catches metrics taken from
      // another field.
      EXPECT_EQ(summary->getString(11).str(), metricText(1, summary->getInt(0)));
    }
    summary->release();
    // Both sides are sorted as text, so this test says nothing about row order.
    std::sort(rows.begin(), rows.end());
    std::vector<std::string> expected = c.rows;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(rows, expected);
  }
}

// Both summaries over three runs whose fields have differing numbers of key-analysis and
// redundant-data rows, beside rows of a field no longer stored: every column of every row is that
// of the counts grouped apart and joined to the fields by FLD_ID (the summaries' earlier form), in
// the same order (the category summary's fields of one name, one per run, in any order among
// themselves).
TEST_P(ProfileCategoriesTest, SummariesMatchCountsGroupedApartOverSeveralRuns) {
  const SeededRun third =
      seedRun(store(), RunSeed{.report = first_.report, .fields = {"ID", "NAME", "PRICE", "QTY"}});
  ASSERT_TRUE(store().insertFieldCategory(third.fields[0][3], 1));
  ASSERT_TRUE(store().insertFieldCategory(third.fields[1][0], 2));
  const std::vector<const SeededRun*> runs = {&first_, &second_, &third};
  int n = 0;
  for (const SeededRun* seeded : runs) {
    for (const std::vector<int>& fields : seeded->fields) {
      for (int field : fields) {
        // Each field gets n % 3 key rows and n % 4 redundant-data rows: the first gets 1 and 1,
        // the third 0 and 3, the fourth 1 and 0. The pairs of counts repeat only after twelve
        // fields, so swapped or shifted counts show up.
        ++n;
        for (int k = 0; k < n % 3; ++k) {
          ASSERT_TRUE(store().insertPrimaryForeignKey(field, 100 + k, 50.0));
        }
        for (int c = 0; c < n % 4; ++c) {
          run("INSERT INTO " + table("FLDRDA") + " (FLD_ID, RDACFGID, JOB_ID) VALUES (?,?,?)",
              {field, c, seeded->job});
        }
      }
    }
  }
  // Rows of a field that is not stored: they must neither add a summary row nor change a count.
  ASSERT_TRUE(store().insertPrimaryForeignKey(999999, 1, 50.0));
  run("INSERT INTO " + table("FLDRDA") + " (FLD_ID, RDACFGID, JOB_ID) VALUES (999999, 1, ?)",
      {third.job});

  std::string metrics;
  for (int m = 0; m < kStandardFieldMetricCount; ++m) metrics += ", A.MET_" + std::to_string(m);
  // Builds a subquery with one row per field that has rows in the given table. The text in listed
  // may hold placeholders, so each use of it needs its values bound again.
  const auto counted = [&](const char* key, const std::string& listed) {
    return "(SELECT K.FLD_ID, COUNT(*) AS N FROM " + table(key) + " K WHERE K.FLD_ID IN (" +
           listed + ") GROUP BY K.FLD_ID)";
  };
  const std::string byTable = "SELECT FLD_ID FROM " + table("FLD") + " WHERE TBL_ID=?";
  for (const SeededRun* seeded : runs) {
    for (int tableId : seeded->tables) {
      SCOPED_TRACE("table " + std::to_string(tableId));
      // The table id is bound three times: in each counted subquery and in the outer WHERE. A
      // field without rows has no group, so the outer join yields null and COALESCE turns it into
      // 0.
      const std::vector<std::string> expected = query(
          "SELECT A.FLD_ID, A.FLD_NAME, A.FLD_TYPE, COALESCE(P.N, 0), COALESCE(R.N, 0)" + metrics +
              " FROM " + table("FLD") + " A LEFT OUTER JOIN " + counted("PKFK", byTable) +
              " P ON A.FLD_ID=P.FLD_ID LEFT OUTER JOIN " + counted("FLDRDA", byTable) +
              " R ON A.FLD_ID=R.FLD_ID WHERE A.TBL_ID=? ORDER BY A.FLD_NAME",
          {tableId, tableId, tableId});
      ASSERT_FALSE(expected.empty());
      EXPECT_EQ(all(store().getTableFieldSummary(tableId, kStandardFieldMetricCount)), expected);
    }
  }

  struct Case {
    int category;
    int job;
  };
  const Case cases[] = {{1, -1},  {1, first_.job},   {2, -1}, {2, third.job},
                        {-1, -1}, {-1, second_.job}, {3, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.category) + "/" + std::to_string(c.job));
    std::string listed = "SELECT B.FLD_ID FROM " + table("FLDGCM") + " B, " + table("FLD") +
                         " BF, " + table("DSN") + " BD WHERE B.FLD_ID=BF.FLD_ID AND " +
                         "BF.DSN_ID=BD.DSN_ID";
    std::vector<StatementParam> given;
    if (c.category != -1) {
      listed += " AND B.GC_ID=?";
      given.emplace_back(c.category);
    }
    if (c.job != -1) {
      listed += " AND BD.JOB_ID=?";
      given.emplace_back(c.job);
    }
    // The listed subquery stands three times in the statement, in both counts and in the final IN,
    // so its values are repeated in the same order. Category 1 with a job binds 1, job, 1, job, 1,
    // job; with neither filter nothing is bound.
    std::vector<StatementParam> values;
    for (int copy = 0; copy < 3; ++copy) values.insert(values.end(), given.begin(), given.end());
    std::vector<std::string> expected = query(
        "SELECT A.FLD_ID, A.FLD_NAME, A.FLD_TYPE, D.DSN_NAME, C.TBL_CAT, C.TBL_SCH, C.TBL_NM, "
        "C.TBL_FILT, COALESCE(P.N, 0), COALESCE(R.N, 0)" +
            metrics + " FROM " + table("FLD") + " A INNER JOIN " + table("TBL") +
            " C ON A.TBL_ID=C.TBL_ID INNER JOIN " + table("DSN") +
            " D ON A.DSN_ID=D.DSN_ID LEFT OUTER JOIN " + counted("PKFK", listed) +
            " P ON A.FLD_ID=P.FLD_ID LEFT OUTER JOIN " + counted("FLDRDA", listed) +
            " R ON A.FLD_ID=R.FLD_ID WHERE A.FLD_ID IN (" + listed + ") ORDER BY A.FLD_NAME",
        values);
    std::vector<std::string> found =
        all(store().getCategoryFieldSummary(c.category, kStandardFieldMetricCount, c.job));
    // Cuts the second column out of each row: from "7|ID|S" it takes "ID".
    const auto names = [](const std::vector<std::string>& rows) {
      std::vector<std::string> each;
      for (const std::string& row : rows) {
        const size_t from = row.find('|') + 1;
        each.push_back(row.substr(from, row.find('|', from) - from));
      }
      return each;
    };
    // Order is compared by name alone, and before the sorting below destroys it. Fields of one
    // name from different runs may come in any order, so whole rows are compared only once sorted.
    EXPECT_EQ(names(found), names(expected));
    std::sort(found.begin(), found.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
    // Category 3 has no links, so both sides must be empty there; in the other cases an empty
    // result would make the comparison prove nothing.
    if (c.category != 3) {
      EXPECT_FALSE(expected.empty());
    }
  }
}

// Every read that takes a metric count: a count of 0 or less gives the descriptive columns alone,
// up to 24 the first metrics after them with each field's own values, and only a count past the
// 24 metric columns is refused (RL1760) before anything runs.
TEST_P(ProfileCategoriesTest, MetricCountsUpToTheMetricColumnsAreRead) {
  const int orders = first_.tables[0];
  struct Read {
    const char* label;
    int descriptive;  // the columns before the metrics
    int idColumn;     // the column holding the row's FLD_ID
    std::function<ReposDataAccessCursor*(int count)> read;
  };
  const Read reads[] = {
      {"getFields", 3, 0, [&](int count) { return store().getFields(-1, -1, orders, count); }},
      {"getFieldsOfCategory", 8, 0,
       [&](int count) { return store().getFieldsOfCategory(1, first_.job, count); }},
      {"getCategoryFieldSummary", 10, 0,
       [&](int count) { return store().getCategoryFieldSummary(1, count, first_.job); }},
      {"getTableFieldSummary", 5, 0,
       [&](int count) { return store().getTableFieldSummary(orders, count); }},
      {"getFieldMetricHistory", 2, 1,
       [&](int count) {
         return store().getFieldMetricHistory(first_.job, second_.job, "Sales", "cat", "dbo",
                                              "ORDERS", "ID", 'N', count);
       }},
  };
  for (const Read& r : reads) {
    for (int count : {-1, 0, 1, 24, 25}) {
      SCOPED_TRACE(std::string(r.label) + " " + std::to_string(count));
      // Forgets the statements recorded so far, so that the check for none below speaks of this
      // read alone.
      forwarding().clear();
      LogCapture log;
      ReposDataAccessCursor* cursor = r.read(count);
      if (count > 24) {
        EXPECT_EQ(cursor, nullptr);
        ASSERT_EQ(log.atLevel(ZR_LOG_ERROR).size(), 1u);
        EXPECT_TRUE(log.atLevel(ZR_LOG_ERROR)[0].text.starts_with("RL1760:"))
            << log.atLevel(ZR_LOG_ERROR)[0].text;
        EXPECT_TRUE(forwarding().statements().empty()) << "nothing run";
        continue;
      }
      ASSERT_NE(cursor, nullptr);
      EXPECT_TRUE(log.atLevel(ZR_LOG_ERROR).empty());
      const int metrics = std::max(count, 0);
      EXPECT_EQ(cursor->getNumCols(), r.descriptive + metrics);
      int rows = 0;
      for (; cursor->next() == kReposCursorRow; ++rows) {
        if (metrics == 0) continue;
        // With 24 metrics getFields has 27 columns, and column 26 holds metric 23. Checking the
        // last column against the row's own field id catches a list that is shifted or cut short.
        const int last = r.descriptive + metrics - 1;
        EXPECT_EQ(cursor->getString(last).str(),
                  metricText(metrics - 1, cursor->getInt(r.idColumn)));
      }
      cursor->release();
      // Without a row the value check in the loop would pass unseen.
      EXPECT_GT(rows, 0);
    }
  }
}

TEST_P(ProfileCategoriesTest, DeletingCategoryLinks) {
  ASSERT_TRUE(store().deleteFieldCategory(id_, 2));
  EXPECT_EQ(column(store().getCategories(-1, id_), 1), (std::vector<std::string>{"Names"}));
  // The link is put back so that the next delete has two to remove. There -1 stands for every
  // category of the field, whereas getFieldsOfCategory takes it as an ordinary id.
  ASSERT_TRUE(store().insertFieldCategory(id_, 2));
  ASSERT_TRUE(store().deleteFieldCategory(id_, -1));
  EXPECT_TRUE(column(store().getCategories(-1, id_), 1).empty());
  EXPECT_EQ(column(store().getCategories(-1, name_), 1), (std::vector<std::string>{"Names"}));
}

// A TEST_P suite runs only once it is instantiated, so a further suite needs a line of its own
// here.
ZR_STORE_TEST_ENGINES(ProfileFieldDetailsTest);
ZR_STORE_TEST_ENGINES(ProfileCategoriesTest);

}  // namespace
