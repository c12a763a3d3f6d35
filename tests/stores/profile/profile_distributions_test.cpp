// Streamed distribution loads, the reads and comparisons of distributions, match codes and
// text-file layouts of the profile store, on a SQLite file and on PostgreSQL. The loads also run
// on PostgreSQL without its bulk loader (instantiation "StatementMode"), so both modes of a
// server are covered.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/log/zr_log.h"
#include "tests/stores/profile/profile_store_fixture.h"
#include "tests/support/log_capture.h"

namespace {

// 2 to the power of 40, or 1,099,511,627,776: far above the largest 32-bit int. It shows that
// counts are stored in 64 bits, and makes sums that cannot fit an int result.
constexpr int64_t kHuge = int64_t{1} << 40;

class DistributionStoreTest : public ProfileStoreTest {
 protected:
  void SetUp() override {
    const std::string suite =
        ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name();
    // The suite name starts with the instantiation's prefix, which is how a StatementMode run is
    // told apart from a normal one. The key must be in place before the base SetUp() runs.
    if (suite.starts_with("StatementMode/")) extraKeys_ = "BULKLOAD=FALSE";
    ProfileStoreTest::SetUp();
  }
  StoreTables tables() const override {
    return {"FRQDST", "PATDST", "MCDIST", "MATCH", "TFINF", "TFFINF"};
  }

  // True only while rows go through the server's bulk loader. Several tests expect different
  // results in the two modes and branch on this.
  bool bulk() { return dataAccess().isBulkLoadAvailable(); }
  // The table name in the form for SQL text; calls on the data access itself ask for the name with
  // false instead.
  std::string fieldTable(int field) {
    return dataAccess().getTableName("FRQDST", true, field).str();
  }
  int rowCount(const std::string& table) {
    const std::vector<std::string> counted = query("SELECT COUNT(*) FROM " + table);
    // Returns -1 when the query gives nothing back, so a table that cannot be read is not mistaken
    // for an empty one.
    return counted.empty() ? -1 : std::stoi(counted[0]);
  }
  // Loads one field's frequency rows: values v<first> .. v<last>, count = 10 * the number.
  void loadFrequencies(int field, bool shared, int first, int last) {
    // An ASSERT that fails here returns from this helper only, not from the test that called it.
    ASSERT_TRUE(store().beginFrequencyLoad(field, shared, 0));
    for (int n = first; n <= last; ++n) {
      // The match code depends on whether the number is even: v3 gets "m1" and count 30, v4 gets
      // "m0" and count 40. The comparison tests take their expected figures from this pattern.
      ASSERT_TRUE(store().addFrequencyRow(field, "v" + std::to_string(n),
                                          "m" + std::to_string(n % 2), 10 * n));
    }
    ASSERT_TRUE(store().endFrequencyLoad(field));
  }
};

using ProfileLoadsTest = DistributionStoreTest;
// Cases of the bulk loads alone, which only a server's data access runs (a file, and a server in
// statement mode, nest loads of every kind).
using ProfileBulkLoadsTest = DistributionStoreTest;
using ProfileDistributionsTest = DistributionStoreTest;
using ProfileMatchCodesTest = DistributionStoreTest;

// --- Loads --------------------------------------------------------------------------------------

TEST_P(ProfileLoadsTest, RowsLandInTheirColumnsAndCountsStayWhole) {
  ASSERT_TRUE(store().beginFrequencyLoad(5, true, 0));
  ASSERT_TRUE(store().addFrequencyRow(5, "alpha", "A1", kHuge));
  ASSERT_TRUE(store().addFrequencyRow(5, "beta", "", 3));
  ASSERT_TRUE(store().endFrequencyLoad(5));
  // Neither a negative argument to the begin nor an unrelated one to the end disturbs the load:
  // the row keeps the field id 5 given when it was added.
  ASSERT_TRUE(store().beginPatternLoad(-3));
  ASSERT_TRUE(store().addPatternRow(5, "aaaaa", 7));
  ASSERT_TRUE(store().endPatternLoad(99));
  ASSERT_TRUE(store().beginMatchCodeLoad(0));
  ASSERT_TRUE(store().addMatchCodeRow(5, "alpha", "A1", kHuge, 12));
  ASSERT_TRUE(store().endMatchCodeLoad(-1));

  // The second row has an empty match code, which reads back as an empty column between its value
  // and its count.
  EXPECT_EQ(
      query("SELECT FLD_ID, FR_VAL, FR_MC, FR_CNT FROM " + table("FRQDST") + " ORDER BY FR_VAL"),
      (std::vector<std::string>{"5|alpha|A1|" + std::to_string(kHuge), "5|beta||3"}));
  EXPECT_EQ(query("SELECT FLD_ID, PA_VALUE, PA_COUNT FROM " + table("PATDST")),
            (std::vector<std::string>{"5|aaaaa|7"}));
  // The match-code row takes the value last.
  EXPECT_EQ(query("SELECT FLD_ID, MC_VALUE, MC_COUNT, MC_ID, FR_VAL FROM " + table("MCDIST")),
            (std::vector<std::string>{"5|A1|" + std::to_string(kHuge) + "|12|alpha"}));
  EXPECT_FALSE(dataAccess().inTransaction());
}

TEST_P(ProfileLoadsTest, FieldTableIsMadeAndIndexedAfterItsRows) {
  const ZrbString name = dataAccess().getTableName("FRQDST", false, 41);
  ASSERT_TRUE(store().beginFrequencyLoad(41, false, 0));
  ASSERT_TRUE(store().addFrequencyRow(41, "x", "MX", 4));
  ASSERT_TRUE(store().addFrequencyRow(41, "y", "MY", kHuge));
  // Only statement mode is checked halfway through the load; in both modes the index must be there
  // after the end.
  if (!bulk()) {
    ReposCursorPtr before(dataAccess().getIndexes(name));
    ASSERT_NE(before, nullptr);
    EXPECT_NE(before->next(), kReposCursorRow) << "indexed before the rows are in";
  }
  ASSERT_TRUE(store().endFrequencyLoad(41));
  // A field's own table names its columns differently from the shared one: FR_VALUE, FR_COUNT and
  // FR_MCVAL in place of FR_VAL, FR_CNT and FR_MC. It has no need of FLD_ID in this query, as it
  // holds one field only.
  EXPECT_EQ(
      query("SELECT FR_VALUE, FR_COUNT, FR_MCVAL FROM " + fieldTable(41) + " ORDER BY FR_VALUE"),
      (std::vector<std::string>{"x|4|MX", "y|" + std::to_string(kHuge) + "|MY"}));
  ReposCursorPtr after(dataAccess().getIndexes(name));
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(after->next(), kReposCursorRow);

  // The table is there: a second begin fails and opens nothing.
  LogCapture log;
  // Since this begin fails, no load is open, so the add and the end after it must fail too and the
  // two rows stay as they were.
  EXPECT_FALSE(store().beginFrequencyLoad(41, false, 0));
  EXPECT_FALSE(dataAccess().inTransaction());
  EXPECT_FALSE(store().addFrequencyRow(41, "z", "", 1));
  EXPECT_FALSE(store().endFrequencyLoad(41));
  EXPECT_EQ(rowCount(fieldTable(41)), 2);
}

// A row the engine refuses (a trigger; COPY fires it too) closes the load.
struct FailedAddCase {
  const char* name;
  // Chooses between the shared FRQDST table and a table made for the field.
  bool shared;
  // Wraps the load in an outer transaction, to show that a failed load leaves that level open but
  // no longer able to commit.
  bool inCallerTransaction;
};

TEST_P(ProfileLoadsTest, FailedAddClosesTheLoad) {
  const FailedAddCase cases[] = {
      {"shared", true, false},
      {"field table", false, false},
      {"shared in a caller's transaction", true, true},
  };
  // Raised before each case, giving fields 61, 62 and 63, so rows or tables left by one case
  // cannot be counted in the next.
  int field = 60;
  for (const FailedAddCase& c : cases) {
    SCOPED_TRACE(c.name);
    ++field;
    const std::string target = c.shared ? table("FRQDST") : fieldTable(field);
    // Key of the table for the refusal helper: "FRQDST" for the shared table, "FRQDST62" for the
    // table of field 62.
    const std::string key = c.shared ? "FRQDST" : "FRQDST" + std::to_string(field);
    // The trigger on a field's table is made once the load has made the table, inside the
    // load's transaction; a rolled-back load takes it away with the table's rows.
    std::string error;
    // Refuses only a row whose count is 13. The rows with counts 1 and 2 would be accepted, so
    // when the last one fails, the closed load is the cause and not the trigger.
    auto refuse = [&] {
      return refuseStatements(dataAccess(), key, StoreStatementKind::kInsert, &error,
                              c.shared ? "NEW.FR_CNT = 13" : "NEW.FR_COUNT = 13");
    };
    // The shared table exists already, so its trigger can be made before the load begins.
    if (c.shared) {
      ASSERT_TRUE(refuse()) << error;
    }
    if (c.inCallerTransaction) {
      ASSERT_TRUE(store().beginTransaction(false, nullptr));
    }
    // Batches of one, so that a bulk load sends each row as it is added.
    ASSERT_TRUE(store().beginFrequencyLoad(field, c.shared, 1));
    if (!c.shared) {
      ASSERT_TRUE(refuse()) << error;
    }
    EXPECT_TRUE(store().addFrequencyRow(field, "kept", "", 1));
    {
      LogCapture log;
      EXPECT_FALSE(store().addFrequencyRow(field, "refused", "", 13));
      EXPECT_FALSE(log.atLevel(ZR_LOG_ERROR).empty());
    }
    // The engine would take this row, but the load was closed by the failure before it.
    EXPECT_FALSE(store().addFrequencyRow(field, "after", "", 2));
    EXPECT_FALSE(store().endFrequencyLoad(field));
    if (c.inCallerTransaction) {
      EXPECT_TRUE(dataAccess().inTransaction());
      // The commit the caller asks for is refused and reported as RL1344, because a level inside
      // it has failed.
      EXPECT_FALSE(store().endTransaction(true));
      EXPECT_NE(lastError().find("RL1344:"), std::string::npos) << lastError();
    }
    EXPECT_FALSE(dataAccess().inTransaction());
    // Statement mode keeps a field table's rows stored before the failure; nothing else stays.
    const bool keeps = !c.shared && !bulk();
    // The shared table is counted for this case's field alone; a field's own table needs no
    // filter.
    const std::string where = c.shared ? " WHERE FLD_ID=" + std::to_string(field) : "";
    // For the field table in statement mode the one row is "kept", stored before the refusal. In
    // the other combinations the count is 0.
    EXPECT_EQ(rowCount(target + where), keeps ? 1 : 0);
    // Only the shared table is used again by a later case. The trigger on a field's table does not
    // get in the way, as the next case has another field.
    if (c.shared) {
      ASSERT_TRUE(allowStatements(dataAccess(), key, StoreStatementKind::kInsert, &error)) << error;
    }
  }
}

TEST_P(ProfileLoadsTest, ABeginAfterAnUnendedLoadRollsItBack) {
  ASSERT_TRUE(store().beginPatternLoad(0));
  ASSERT_TRUE(store().addPatternRow(1, "first", 1));
  LogCapture log;
  // A new begin of the same kind does not fail: it warns, rolls back the open load and starts
  // afresh, so only "second" reaches the table.
  ASSERT_TRUE(store().beginPatternLoad(0));
  EXPECT_TRUE(log.contains("not ended", ZR_LOG_WARNING));
  ASSERT_TRUE(store().addPatternRow(1, "second", 2));
  ASSERT_TRUE(store().endPatternLoad(0));
  EXPECT_FALSE(dataAccess().inTransaction());
  EXPECT_EQ(query("SELECT PA_VALUE FROM " + table("PATDST")), (std::vector<std::string>{"second"}));
}

TEST_P(ProfileLoadsTest, ReleaseRollsBackOpenLoads) {
  // Statement mode nests every kind at once; a bulk loader holds one load at a time.
  ProfileRDAImpl* other = new ProfileRDAImpl(&forwarding());
  ASSERT_TRUE(other->beginFrequencyLoad(3, true, 0));
  ASSERT_TRUE(other->addFrequencyRow(3, "f", "", 1));
  if (!bulk()) {
    ASSERT_TRUE(other->beginPatternLoad(0));
    ASSERT_TRUE(other->addPatternRow(3, "p", 1));
    ASSERT_TRUE(other->beginMatchCodeLoad(0));
    ASSERT_TRUE(other->addMatchCodeRow(3, "f", "m", 1, 1));
  }
  LogCapture log;
  other->release();
  // One warning for each open load: the frequency load alone under a bulk loader, all three kinds
  // in statement mode.
  EXPECT_EQ(log.containing("not ended", ZR_LOG_WARNING).size(), bulk() ? 1u : 3u);
  EXPECT_FALSE(dataAccess().inTransaction());
  for (const char* key : {"FRQDST", "PATDST", "MCDIST"}) EXPECT_EQ(rowCount(table(key)), 0) << key;
}

TEST_P(ProfileBulkLoadsTest, BulkLoadRefusesABeginOfAnotherKind) {
  ASSERT_TRUE(bulk());
  // The load stays open across the refused begins, so the test can show that they do it no harm.
  ASSERT_TRUE(store().beginFrequencyLoad(8, true, 2));
  ASSERT_TRUE(store().addFrequencyRow(8, "a", "", 1));
  LogCapture log;
  EXPECT_FALSE(store().beginPatternLoad(0));
  EXPECT_FALSE(store().beginMatchCodeLoad(0));
  EXPECT_EQ(log.containing("holds the bulk load", ZR_LOG_ERROR).size(), 2u);
  // The frequency load still accepts rows after both refusals, and its end stores "a" and "b".
  ASSERT_TRUE(store().addFrequencyRow(8, "b", "", 2));
  ASSERT_TRUE(store().endFrequencyLoad(8));
  EXPECT_EQ(rowCount(table("FRQDST")), 2);
}

TEST_P(ProfileLoadsTest, AnEndWithoutALoadTouchesNothing) {
  // This level belongs to the caller. An end that committed or rolled back without a load of its
  // own would close it, and the checks below would notice.
  ASSERT_TRUE(store().beginTransaction(false, nullptr));
  LogCapture log;
  EXPECT_FALSE(store().endFrequencyLoad(1));
  EXPECT_FALSE(store().endPatternLoad(1));
  EXPECT_FALSE(store().endMatchCodeLoad(1));
  EXPECT_EQ(log.atLevel(ZR_LOG_ERROR).size(), 3u);
  EXPECT_TRUE(dataAccess().inTransaction());
  EXPECT_TRUE(store().endTransaction(true));
}

TEST_P(ProfileLoadsTest, CutValuesAreWholeCharactersBelowTheLimit) {
  const int limit = dataAccess().getMaxTextLength();
  // The cases below take up to four bytes off the limit, so it has to be larger than that.
  ASSERT_GT(limit, 4);
  const std::string two = "\xC3\xA9";        // é
  const std::string three = "\xE2\x82\xAC";  // €
  struct Cut {
    std::string value;
    std::string stored;
  };
  const std::string a(static_cast<size_t>(limit), 'a');
  // At most limit - 1 bytes are stored. With a limit of 100, 98 letters and the two-byte é would
  // end at byte 100, so only the 98 letters stay. In the last case 96 letters and the three-byte €
  // end at byte 99 and fit exactly, so only the "z" is cut.
  const std::vector<Cut> cuts = {
      {a.substr(0, limit - 2), a.substr(0, limit - 2)},
      {a.substr(0, limit - 1), a.substr(0, limit - 1)},
      {a, a.substr(0, limit - 1)},
      {a + "b", a.substr(0, limit - 1)},
      // A character that would end one byte past limit - 1 is left out whole.
      {a.substr(0, limit - 2) + two + "z", a.substr(0, limit - 2)},
      {a.substr(0, limit - 3) + three, a.substr(0, limit - 3)},
      {a.substr(0, limit - 4) + three + "z", a.substr(0, limit - 4) + three},
  };
  ASSERT_TRUE(store().beginFrequencyLoad(2, true, 0));
  for (size_t i = 0; i < cuts.size(); ++i) {
    // The count is the index of the case, which lets the query return the rows in the order of the
    // list.
    ASSERT_TRUE(store().addFrequencyRow(2, cuts[i].value, "", static_cast<int64_t>(i)));
  }
  ASSERT_TRUE(store().endFrequencyLoad(2));
  const std::vector<std::string> stored =
      query("SELECT FR_VAL FROM " + table("FRQDST") + " ORDER BY FR_CNT");
  ASSERT_EQ(stored.size(), cuts.size());
  for (size_t i = 0; i < cuts.size(); ++i) {
    EXPECT_EQ(stored[i], cuts[i].stored)
        << "case " << i << ", " << cuts[i].value.size() << " bytes";
  }
  EXPECT_EQ(rowCount(table("BIGSTR")), 0) << "a value was kept as a long-text reference";
}

// --- Reads ---------------------------------------------------------------------------------------

// Fields 1 and 2 share v3 and v4; field 1 alone has v1 and v2, field 2 alone v5 and v6. Loaded in
// the shared table, in their own tables and as match codes (definition 7: m<n % 2>; definition 8:
// field 1's v1 only).
class LoadedDistributionsTest : public DistributionStoreTest {
 protected:
  void SetUp() override {
    DistributionStoreTest::SetUp();
    // The base SetUp() may have skipped or failed without stopping this one, and the loads below
    // need a working store.
    if (IsSkipped() || HasFatalFailure()) return;
    for (bool shared : {true, false}) {
      // Field 1 gets the counts 10 to 40, total 100; field 2 the counts 30 to 60, total 180. Both
      // layouts receive the same rows, so the same expectations apply to each.
      loadFrequencies(1, shared, 1, 4);
      loadFrequencies(2, shared, 3, 6);
    }
    // Its values v1 to v9 cover those of both other fields, so a query that forgets to filter by
    // field gives wrong figures.
    loadFrequencies(3, true, 1, 9);  // a third field, never compared
    ASSERT_TRUE(store().beginMatchCodeLoad(0));
    for (auto [field, first, last] : {std::tuple{1, 1, 4}, std::tuple{2, 3, 6}}) {
      for (int n = first; n <= last; ++n) {
        ASSERT_TRUE(store().addMatchCodeRow(field, "v" + std::to_string(n),
                                            "m" + std::to_string(n % 2), 10 * n, 7));
      }
    }
    // The only row of definition 8. It gives field 1 a match code that field 2 has under no
    // definition.
    ASSERT_TRUE(store().addMatchCodeRow(1, "v1", "q", 5, 8));
    ASSERT_TRUE(store().endMatchCodeLoad(0));
  }
};
using ProfileComparisonsTest = LoadedDistributionsTest;

TEST_P(ProfileComparisonsTest, LayoutsReadTheSameRows) {
  for (bool shared : {true, false}) {
    SCOPED_TRACE(shared ? "shared" : "field tables");
    // Each row reads value, count, match code and field, with the highest count first.
    EXPECT_EQ(all(store().getFrequencyDistribution(1, shared, false, -1)),
              (std::vector<std::string>{"v4|40|m0|1", "v3|30|m1|1", "v2|20|m0|1", "v1|10|m1|1"}));
    // A row joins the two fields' entries for one value: field 1's four columns, then field 2's.
    EXPECT_EQ(all(store().getCommonValues(1, 2, shared, false, -1)),
              (std::vector<std::string>{"v3|30|m1|1|v3|30|m1|2", "v4|40|m0|1|v4|40|m0|2"}));
    EXPECT_EQ(all(store().getValuesOnlyInFirst(1, 2, shared, false, -1)),
              (std::vector<std::string>{"v1|10|", "v2|20|"}));
    EXPECT_EQ(all(store().getFrequencyValuesOnlyInSecond(1, 2, shared)),
              (std::vector<std::string>{"v5|50|", "v6|60|"}));
    // Swapping the two fields turns "only in the second" into "only in the first", so both calls
    // must return the same rows.
    EXPECT_EQ(all(store().getFrequencyValuesOnlyInSecond(1, 2, shared)),
              all(store().getValuesOnlyInFirst(2, 1, shared, false, -1)));
    int figures[7];
    ASSERT_TRUE(store().getDistributionOverlap(1, 2, false, 0, shared, &figures[0], &figures[1],
                                               &figures[2], &figures[3], &figures[4], &figures[5],
                                               &figures[6]));
    // In order: 4 rows and total 100 for field 1, 4 rows and 180 for field 2, then the 2 shared
    // values v3 and v4 with their total in each field, 30 + 40 = 70.
    EXPECT_EQ(std::vector<int>(figures, figures + 7),
              (std::vector<int>{4, 100, 4, 180, 2, 70, 70}));
    int rows = -1;
    int total = -1;
    EXPECT_TRUE(store().getFrequencyRowCount(2, shared, &rows));
    EXPECT_TRUE(store().getFrequencyTotal(2, shared, &total));
    EXPECT_EQ(rows, 4);
    EXPECT_EQ(total, 180);
  }
}

TEST_P(ProfileComparisonsTest, MatchCodesCompareByDefinition) {
  EXPECT_EQ(column(store().getFrequencyDistribution(1, true, true, 8), 2),
            (std::vector<std::string>{"q"}));
  EXPECT_EQ(column(store().getFrequencyDistribution(1, false, true, 7), 1),
            (std::vector<std::string>{"40", "30", "20", "10"}));
  // Common match codes under one definition, and under every definition both fields share.
  EXPECT_EQ(column(store().getCommonValues(1, 2, true, true, 7), 2).size(), 8u);
  EXPECT_EQ(column(store().getCommonValues(1, 2, true, true, -1), 8),
            column(store().getCommonValues(1, 2, true, true, 7), 8));
  // Field 1's "q" (definition 8) is not in field 2's rows of definition 8.
  EXPECT_EQ(all(store().getValuesOnlyInFirst(1, 2, true, true, 8)),
            (std::vector<std::string>{"v1|5|"}));
  // With -1 only definitions found in both fields take part. Field 2 has no rows of definition 8,
  // so "q" is not reported as being in the first field only.
  EXPECT_TRUE(all(store().getValuesOnlyInFirst(1, 2, true, true, -1)).empty());
  int figures[7];
  ASSERT_TRUE(store().getDistributionOverlap(1, 2, true, 0, false, &figures[0], &figures[1],
                                             &figures[2], &figures[3], &figures[4], &figures[5],
                                             &figures[6]));
  // Field 1: m0 (20+40), m1 (10+30), q (5); field 2: m0 (40+60), m1 (30+50).
  EXPECT_EQ(std::vector<int>(figures, figures + 7),
            (std::vector<int>{3, 105, 2, 180, 2, 100, 180}));
  EXPECT_TRUE(store().deleteMatchCodeDistribution(1));
  // Field 1's five rows are gone under both definitions, which leaves the four of field 2.
  EXPECT_EQ(rowCount(table("MCDIST")), 4);
}

TEST_P(ProfileComparisonsTest, EmptyAndMissingDistributions) {
  // Filled with -1 so that a result of 0 is known to have been written by the call.
  int figures[7] = {-1, -1, -1, -1, -1, -1, -1};
  ASSERT_TRUE(store().getDistributionOverlap(1, 99, false, 0, true, &figures[0], &figures[1],
                                             &figures[2], &figures[3], &figures[4], &figures[5],
                                             &figures[6]));
  EXPECT_EQ(std::vector<int>(figures, figures + 7), (std::vector<int>{4, 100, 0, 0, 0, 0, 0}));
  // Outs may be null.
  EXPECT_TRUE(store().getDistributionOverlap(1, 2, false, 0, true, nullptr, nullptr, nullptr,
                                             nullptr, nullptr, nullptr, nullptr));
  int count = -1;
  // In the layout of separate tables, a field without a table is a failure and the result stays
  // untouched. In the shared table, a field without rows is a success with 0, as checked below.
  EXPECT_FALSE(store().getFrequencyRowCount(99, false, &count));
  EXPECT_EQ(store().getFrequencyDistribution(99, false, false, -1), nullptr);
  EXPECT_FALSE(store().getDistributionOverlap(1, 99, false, 0, false, &count, nullptr, nullptr,
                                              nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(count, -1);
  EXPECT_TRUE(store().getFrequencyRowCount(99, true, &count));
  EXPECT_EQ(count, 0);
}

TEST_P(ProfileComparisonsTest, TotalsCompareTheTwoFieldsOnly) {
  int count = -1;
  int sum = -1;
  ASSERT_TRUE(store().getFrequencyOnlyInSecondTotals(1, 2, &count, &sum));
  // Only v5 and v6 count, 50 + 60 = 110. Field 3 holds these values as well and must have no
  // effect.
  EXPECT_EQ(count, 2);
  EXPECT_EQ(sum, 110);
  int rows = -1, total = -1, common = -1, firstTotal = -1, secondTotal = -1;
  ASSERT_TRUE(
      store().getFrequencyOverlapTotals(1, 2, &rows, &total, &common, &firstTotal, &secondTotal));
  EXPECT_EQ(std::vector<int>({rows, total, common, firstTotal, secondTotal}),
            (std::vector<int>{4, 100, 2, 70, 70}));
  EXPECT_TRUE(store().getFrequencyOverlapTotals(1, 2, nullptr, nullptr, nullptr, nullptr, nullptr));
  // With no rows for the first field the call returns false but still sets each result to 0,
  // unlike the overflow case, where the results keep their old values.
  ASSERT_FALSE(
      store().getFrequencyOverlapTotals(98, 99, &rows, &total, &common, &firstTotal, &secondTotal));
  EXPECT_EQ(std::vector<int>({rows, total, common, firstTotal, secondTotal}),
            (std::vector<int>{0, 0, 0, 0, 0}));
}

TEST_P(ProfileDistributionsTest, SumsBeyondAnIntFail) {
  for (int field : {1, 2}) {
    ASSERT_TRUE(store().beginFrequencyLoad(field, true, 0));
    // One row in each field is enough: the value is common to both, so the totals and the common
    // sums each go past an int.
    ASSERT_TRUE(store().addFrequencyRow(field, "big", "", kHuge));
    ASSERT_TRUE(store().endFrequencyLoad(field));
  }
  // A value that no result could have, so any write to the array is noticed, even one made before
  // the overflow was found.
  const int unset = -7;
  int outs[7] = {unset, unset, unset, unset, unset, unset, unset};
  auto untouched = [&] { return std::vector<int>(outs, outs + 7) == std::vector<int>(7, unset); };
  struct Call {
    const char* name;
    std::function<bool()> run;
  };
  const Call calls[] = {
      {"getFrequencyTotal", [&] { return store().getFrequencyTotal(1, true, &outs[0]); }},
      {"getDistributionOverlap",
       [&] {
         return store().getDistributionOverlap(1, 2, false, 0, true, &outs[0], &outs[1], &outs[2],
                                               &outs[3], &outs[4], &outs[5], &outs[6]);
       }},
      {"getFrequencyOverlapTotals",
       [&] {
         return store().getFrequencyOverlapTotals(1, 2, &outs[0], &outs[1], &outs[2], &outs[3],
                                                  &outs[4]);
       }},
      {"getFrequencyOnlyInSecondTotals",
       [&] {
         // The value "big" is in both fields, so the second field needs one of its own before this
         // sum can overflow. The insert changes the data, which is why this call comes last in the
         // list.
         run("INSERT INTO " + table("FRQDST") + " (FLD_ID, FR_VAL, FR_CNT) VALUES (2, 'more', ?)",
             {StatementParam::integer(kHuge)});
         return store().getFrequencyOnlyInSecondTotals(1, 2, &outs[0], &outs[1]);
       }},
  };
  for (const Call& call : calls) {
    SCOPED_TRACE(call.name);
    LogCapture log;
    // The call must fail instead of returning a shortened number: the low 32 bits of 2 to the
    // power of 40 are all 0, so a cut total would look like an empty distribution.
    EXPECT_FALSE(call.run());
    EXPECT_TRUE(log.hasPrefix("RL1345:", ZR_LOG_ERROR));
    EXPECT_TRUE(untouched());
  }
}

TEST_P(ProfileDistributionsTest, PatternsOfAField) {
  ASSERT_TRUE(store().beginPatternLoad(0));
  ASSERT_TRUE(store().addPatternRow(4, "999", 3));
  ASSERT_TRUE(store().addPatternRow(4, "AAA", 1));
  ASSERT_TRUE(store().addPatternRow(5, "A9", 2));
  ASSERT_TRUE(store().endPatternLoad(0));
  std::vector<std::string> rows = all(store().getPatternDistribution(4));
  // Sorted here so that the test does not depend on the order in which the patterns are returned.
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (std::vector<std::string>{"4|999|3", "4|AAA|1"}));
  int count = -1;
  EXPECT_TRUE(store().getPatternRowCount(4, &count));
  EXPECT_EQ(count, 2);
}

// --- Match codes and text files
// --------------------------------------------------------------------

TEST_P(ProfileMatchCodesTest, OneRowPerDefinitionSensitivityAndLocale) {
  int first = -1;
  int again = -1;
  int other = -1;
  ASSERT_TRUE(store().insertMatchCode("Name", "3", "EN", &first));
  // The same three values give back the id of the existing row; a change of locale alone makes a
  // new one.
  ASSERT_TRUE(store().insertMatchCode("Name", "3", "EN", &again));
  ASSERT_TRUE(store().insertMatchCode("Name", "3", "DE", &other));
  EXPECT_EQ(first, again);
  EXPECT_NE(first, other);
  EXPECT_EQ(all(store().getMatchCode(first)),
            (std::vector<std::string>{std::to_string(first) + "|Name|3|EN"}));
  EXPECT_EQ(column(store().findMatchCode("Name", "3", "DE"), 0),
            (std::vector<std::string>{std::to_string(other)}));
  {
    LogCapture log;
    int untouched = -5;
    // A sensitivity that is not a number matches nothing and is turned down quietly: no log
    // record, and the result keeps its value.
    EXPECT_FALSE(store().insertMatchCode("Name", "three", "EN", &untouched));
    EXPECT_EQ(store().findMatchCode("Name", "three", "EN"), nullptr);
    EXPECT_TRUE(log.records().empty());
    EXPECT_EQ(untouched, -5);
  }
  // A lookup that fails might have missed the row: nothing is inserted.
  forwarding().failCall("paramSelect");
  int failed = -5;
  EXPECT_FALSE(store().insertMatchCode("Other", "1", "EN", &failed));
  EXPECT_EQ(failed, -5);
  // Only the EN and DE rows of "Name" exist; neither the repeated insert nor the two failed ones
  // added a row.
  EXPECT_EQ(rowCount(table("MATCH")), 2);
}

TEST_P(ProfileMatchCodesTest, TextFileLayouts) {
  ASSERT_TRUE(
      store().insertTextFileInfo("T1", "t1.csv", ",", "\"", 1, 0, 100, false, 2, 65001, true));
  ASSERT_TRUE(store().insertTextFileInfo("T2", "t2.txt", "", "", 0, 80, 0, true, 0, 0, false));
  // Added as C, A, B on purpose, so that the A, B, C read back below can come only from the stored
  // order numbers.
  for (auto [name, order] : {std::pair{"C", 3}, std::pair{"A", 1}, std::pair{"B", 2}}) {
    ASSERT_TRUE(store().insertTextFileField("T1", name, "STRING", 10 * order, order, order));
  }
  ASSERT_TRUE(store().insertTextFileField("T2", "Z", "DATE (YMD)", 8, 1, 1));
  std::vector<std::string> infos = all(store().getTextFileInfos());
  std::sort(infos.begin(), infos.end());
  EXPECT_EQ(infos, (std::vector<std::string>{"T1|t1.csv|,|\"|1|0|100|N|2|65001|Y",
                                             "T2|t2.txt|||0|80|0|Y|0|0|N"}));
  EXPECT_EQ(all(store().getTextFileFields("T1")),
            (std::vector<std::string>{"A|STRING|10|1", "B|STRING|20|2", "C|STRING|30|3"}));

  // A failing settings delete keeps the fields too.
  std::string error;
  ASSERT_TRUE(refuseStatements(dataAccess(), "TFINF", StoreStatementKind::kDelete, &error))
      << error;
  // The settings row and its fields go together or not at all: with the delete on TFINF refused,
  // all four field rows, three of T1 and one of T2, must still be there.
  EXPECT_FALSE(store().deleteTextFileInfo("T1"));
  EXPECT_EQ(rowCount(table("TFFINF")), 4);
  EXPECT_EQ(rowCount(table("TFINF")), 2);
  ASSERT_TRUE(allowStatements(dataAccess(), "TFINF", StoreStatementKind::kDelete, &error)) << error;
  EXPECT_TRUE(store().deleteTextFileInfo("T1"));
  // The delete is limited to the named layout, so T2 keeps both its field and its settings.
  EXPECT_EQ(query("SELECT TBL_NM FROM " + table("TFFINF")), (std::vector<std::string>{"T2"}));
  EXPECT_EQ(query("SELECT TBL_NM FROM " + table("TFINF")), (std::vector<std::string>{"T2"}));
  EXPECT_FALSE(dataAccess().inTransaction());
}

ZR_STORE_TEST_ENGINES(ProfileLoadsTest);
// Run on the server only, because the test asserts that the bulk loader is available.
ZR_STORE_TEST_SERVER(ProfileBulkLoadsTest);
// SetUp() looks for this exact prefix. Under another name the tests would still pass, but they
// would repeat the bulk mode and leave statement mode untested on the server.
INSTANTIATE_TEST_SUITE_P(StatementMode, ProfileLoadsTest,
                         ::testing::Values(RdaEngine::kDacPostgres), rdaEngineName);
ZR_STORE_TEST_ENGINES(ProfileComparisonsTest);
// The comparisons run in this mode too, as their data is written by the same loads.
INSTANTIATE_TEST_SUITE_P(StatementMode, ProfileComparisonsTest,
                         ::testing::Values(RdaEngine::kDacPostgres), rdaEngineName);
ZR_STORE_TEST_ENGINES(ProfileDistributionsTest);
ZR_STORE_TEST_ENGINES(ProfileMatchCodesTest);

}  // namespace
