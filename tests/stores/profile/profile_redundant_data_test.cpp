// Redundant-data configurations, their fields and pair results, on a run written through the
// store, on a SQLite file and PostgreSQL.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/log/zr_log.h"
#include "tests/stores/profile/profile_store_fixture.h"
#include "tests/support/log_capture.h"

namespace {

// Stores redundant-data configurations, attaches fields to them and records pair results, then
// checks both the store's reads and the row counts in the tables. SetUp seeds one run without
// metrics and keeps three field ids of its first table, which the tests combine into
// configurations and left and right pairs. Most steps build on the rows left by the step before,
// so the expected counts depend on the order of the calls.
class ProfileRedundantDataTest : public ProfileStoreTest {
 protected:
  StoreTables tables() const override {
    return {"REPORT", "JOB",  "JOBCFG", "EXELOG", "DSN",    "TBL",
            "FLD",    "PKFK", "FLDRDA", "RDACFG", "RDARES", "MATCH"};
  }
  void SetUp() override {
    ProfileStoreTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    run_ = seedRun(store(), RunSeed{.metrics = false});
    a_ = run_.fields[0][0];
    b_ = run_.fields[0][1];
    c_ = run_.fields[0][2];
  }
  int count(const std::string& key) {
    return std::stoi(query("SELECT COUNT(*) FROM " + table(key))[0]);
  }
  SeededRun run_;
  int a_ = -1;
  int b_ = -1;
  int c_ = -1;
};

TEST_P(ProfileRedundantDataTest, ConfigurationsAndTheirMatchCodes) {
  int matchCode = -1;
  ASSERT_TRUE(store().insertMatchCode("Name", "2", "EN", &matchCode));
  int plain = -1;
  int coded = -1;
  // A match code of -1 means none. It is stored and read back as -1, and the three columns after
  // the run id, which carry the match code's own data, come back empty.
  ASSERT_TRUE(store().insertRDACfg(run_.job, "plain", "values", -1, &plain));
  ASSERT_TRUE(store().insertRDACfg(run_.job, "coded", "codes", matchCode, &coded));
  EXPECT_EQ(all(store().getRDACfg(plain)),
            (std::vector<std::string>{std::to_string(plain) + "|plain|values|-1|" +
                                      std::to_string(run_.job) + "|||"}));
  // Columns 5 and 6 come from the match code and not from the configuration; the "2" given as text
  // is read as a number. A cursor stepped by hand has to be released by the test.
  ReposDataAccessCursor* withCode = store().getRDACfg(coded);
  ASSERT_NE(withCode, nullptr);
  ASSERT_EQ(withCode->next(), kReposCursorRow);
  EXPECT_EQ(withCode->getString(5).str(), "Name");
  EXPECT_EQ(withCode->getInt(6), 2);
  withCode->release();
  EXPECT_EQ(column(store().findRDACfg("coded", run_.job), 0),
            (std::vector<std::string>{std::to_string(coded)}));
  // A configuration's name is looked up within its run: the same name under another run id finds
  // nothing.
  EXPECT_TRUE(column(store().findRDACfg("coded", run_.job + 1), 0).empty());
  EXPECT_EQ(column(store().getRDACfgsOfJob(run_.job), 1).size(), 2u);

  // An unknown match code: RL1211, nothing stored, the out-argument untouched.
  LogCapture log;
  int unknown = -5;
  EXPECT_FALSE(store().insertRDACfg(run_.job, "bad", "", matchCode + 100, &unknown));
  EXPECT_TRUE(log.hasPrefix("RL1211:", ZR_LOG_ERROR));
  EXPECT_EQ(unknown, -5);
  EXPECT_EQ(count("RDACFG"), 2);

  ASSERT_TRUE(store().updateRDACfg2(coded, "renamed", "d", -1));
  EXPECT_EQ(column(store().getRDACfg(coded), 1), (std::vector<std::string>{"renamed"}));
  // Deleting a configuration leaves its fields.
  ASSERT_TRUE(store().addFieldToRDACfg(run_.job, a_, plain));
  ASSERT_TRUE(store().deleteRDACfg2(plain));
  EXPECT_EQ(count("RDACFG"), 1);
  EXPECT_EQ(count("FLDRDA"), 1);
}

TEST_P(ProfileRedundantDataTest, FieldsOfConfigurations) {
  int first = -1;
  int second = -1;
  ASSERT_TRUE(store().insertRDACfg(run_.job, "one", "", -1, &first));
  ASSERT_TRUE(store().insertRDACfg(run_.job, "two", "", -1, &second));
  // Adding the same field again answers true but stores no second row, so four calls leave three
  // rows.
  EXPECT_TRUE(store().addFieldToRDACfg(run_.job, a_, first));
  EXPECT_TRUE(store().addFieldToRDACfg(run_.job, a_, first));
  EXPECT_TRUE(store().addFieldToRDACfg(run_.job, b_, first));
  EXPECT_TRUE(store().addFieldToRDACfg(run_.job, a_, second));
  EXPECT_EQ(count("FLDRDA"), 3);
  // The lookup takes the configuration first and the field second, whereas addFieldToRDACfg takes
  // run, field, configuration. All are plain ints, so swapped arguments would still compile.
  EXPECT_TRUE(store().getRDACfgField(first, b_));
  EXPECT_FALSE(store().getRDACfgField(second, b_));
  // A field held twice in a configuration still lists it once.
  run("INSERT INTO " + table("FLDRDA") + " (FLD_ID, RDACFGID, JOB_ID) VALUES (?,?,?)",
      {a_, first, run_.job});
  // The duplicate was inserted by hand, as addFieldToRDACfg would not store it. Field a_ now has
  // two rows for "one" and one for "two", yet each name is listed once.
  EXPECT_EQ(column(store().getRDACfgsOfField(a_), 1), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(all(store().getRDACfgFields(second)),
            (std::vector<std::string>{std::to_string(a_) + "|" + std::to_string(second) + "|" +
                                      std::to_string(run_.job)}));

  // The lookup failing inserts nothing.
  forwarding().failCall("paramSelect");
  EXPECT_FALSE(store().addFieldToRDACfg(run_.job, c_, second));
  // Four is the three rows from the add calls plus the duplicate inserted by hand.
  EXPECT_EQ(count("FLDRDA"), 4);

  ASSERT_TRUE(store().removeFieldsFromRDACfg2(first, b_));
  EXPECT_FALSE(store().getRDACfgField(first, b_));
  EXPECT_TRUE(store().getRDACfgField(first, a_));
  // A field of -1 removes whatever fields the configuration still has, here both copies of a_. The
  // row of the second configuration stays until the next removal.
  ASSERT_TRUE(store().removeFieldsFromRDACfg2(first, -1));
  EXPECT_TRUE(all(store().getRDACfgFields(first)).empty());
  ASSERT_TRUE(store().removeFieldFromRDACfg(second, a_));
  EXPECT_EQ(count("FLDRDA"), 0);
}

TEST_P(ProfileRedundantDataTest, FieldsByMatchCodeAndField) {
  int m1 = -1;
  int m2 = -1;
  ASSERT_TRUE(store().insertMatchCode("Name", "1", "EN", &m1));
  ASSERT_TRUE(store().insertMatchCode("Address", "1", "EN", &m2));
  int first = -1;
  int second = -1;
  ASSERT_TRUE(store().insertRDACfg(run_.job, "by name", "", m1, &first));
  ASSERT_TRUE(store().insertRDACfg(run_.job, "by address", "", m2, &second));
  ASSERT_TRUE(store().addFieldToRDACfg(run_.job, a_, first));
  ASSERT_TRUE(store().addFieldToRDACfg(run_.job, b_, first));
  ASSERT_TRUE(store().addFieldToRDACfg(run_.job, a_, second));
  auto pair = [](int field, int config) {
    return std::to_string(field) + "/" + std::to_string(config);
  };
  struct Case {
    int matchCode;
    int field;
    std::vector<std::string> pairs;
  };
  // A -1 leaves that filter out, and two given filters must both hold: field b_ is only in the
  // configuration with m1, so m2 with b_ finds nothing.
  const Case cases[] = {
      {m1, -1, {pair(a_, first), pair(b_, first)}},
      {-1, a_, {pair(a_, first), pair(a_, second)}},
      {m2, a_, {pair(a_, second)}},
      {m2, b_, {}},
      {-1, -1, {pair(a_, first), pair(b_, first), pair(a_, second)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.matchCode) + "/" + std::to_string(c.field));
    ReposDataAccessCursor* rows = store().getRDAFields(c.matchCode, c.field);
    ASSERT_NE(rows, nullptr);
    std::vector<std::string> pairs;
    while (rows->next() == kReposCursorRow) pairs.push_back(pair(rows->getInt(0), rows->getInt(1)));
    rows->release();
    // The rows are compared without regard to their order, so both sides are sorted. The case is
    // const, hence the copy.
    std::vector<std::string> expected = c.pairs;
    std::sort(pairs.begin(), pairs.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(pairs, expected);
  }
}

TEST_P(ProfileRedundantDataTest, PairResults) {
  int config = -1;
  ASSERT_TRUE(store().insertRDACfg(run_.job, "pairs", "", -1, &config));
  // Seven distinct figures: left count 1, left sum 2, right count 3, right sum 4, matches 5,
  // matched left sum 6, matched right sum 7.
  ASSERT_TRUE(store().insertRDAResult(run_.job, config, b_, a_, 1, 2, 3, 4, 5, 6, 7));
  ASSERT_TRUE(store().insertRDAResult(run_.job, config, a_, c_, 10, 20, 30, 40, 50, 60, 70));
  const std::string a = std::to_string(a_), b = std::to_string(b_), c = std::to_string(c_);
  const std::string tail = "|" + std::to_string(run_.job) + "|" + std::to_string(config);
  // The insert takes count and sum side by side, while this query lists both counts before both
  // sums. The arguments 1, 2, 3, 4 therefore appear as 1|3|2|4.
  EXPECT_EQ(query("SELECT LFTCNT, RGTCNT, LFTSUM, RGTSUM, DMATCH, DLSUM, DRSUM FROM " +
                      table("RDARES") + " WHERE FLD_IDL=?",
                  {b_}),
            (std::vector<std::string>{"1|3|2|4|5|6|7"}));
  // (A, B) finds the row stored as (B, A); turned shows A's figures on the left.
  EXPECT_EQ(all(store().getRDAResults(config, a_, b_, false)),
            (std::vector<std::string>{b + "|" + a + "|1|3|2|4|5|6|7" + tail}));
  // Turning swaps the fields and each left and right figure: counts 1|3 become 3|1, sums 2|4
  // become 4|2 and matched sums 6|7 become 7|6. The match count 5 belongs to both sides and stays.
  EXPECT_EQ(all(store().getRDAResults(config, a_, b_, true)),
            (std::vector<std::string>{a + "|" + b + "|3|1|4|2|5|7|6" + tail}));
  // With one side -1 the other does not narrow the read: the pair (A, C) holds no B and is still
  // counted.
  EXPECT_EQ(all(store().getRDAResults(config, -1, b_, false)).size(), 2u);
  EXPECT_TRUE(all(store().getRDAResults(config + 1, -1, -1, false)).empty());

  // Deleting a pair matches its stored orientation only.
  ASSERT_TRUE(store().deleteRDAResultsOfPair(a_, b_));
  EXPECT_EQ(count("RDARES"), 2);
  struct Case {
    int left;
    int right;
    int remaining;
  };
  // The cases run in order on the rows (B, A) and (A, C). No row has C on the left, so 2 remain; C
  // on the right removes (A, C) and leaves 1; two absent filters remove the rest of the
  // configuration's results.
  for (const Case& d : {Case{c_, -1, 2}, Case{-1, c_, 1}, Case{-1, -1, 0}}) {
    SCOPED_TRACE(std::to_string(d.left) + "/" + std::to_string(d.right));
    ASSERT_TRUE(store().deleteRDAResults(config, d.left, d.right));
    EXPECT_EQ(count("RDARES"), d.remaining);
  }
}

TEST_P(ProfileRedundantDataTest, ARefusedInsertStoresNothing) {
  std::string error;
  ASSERT_TRUE(refuseStatements(dataAccess(), "RDARES", StoreStatementKind::kInsert, &error))
      << error;
  LogCapture log;
  EXPECT_FALSE(store().insertRDAResult(run_.job, 1, a_, b_, 1, 2, 3, 4, 5, 6, 7));
  EXPECT_FALSE(log.atLevel(ZR_LOG_ERROR).empty());
  EXPECT_EQ(count("RDARES"), 0);
}

ZR_STORE_TEST_ENGINES(ProfileRedundantDataTest);

}  // namespace
