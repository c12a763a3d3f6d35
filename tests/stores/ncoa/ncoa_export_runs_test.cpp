// Export runs: a run written from the export column map as one NCOAEX row and a name/value row per
// statistics field, whole or not at all, and runs read back as one row each with every value in
// its field's column and type.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/stores/ncoa/ncoa_store_fixture.h"
#include "tests/support/log_capture.h"

namespace {

// Statistics fields per run. They follow the four run columns (RUN_ID, PAF_ID, GRP_ID, EX_DATE),
// so field n is column n + 4 and a run read back has 4 + 241 = 245 columns.
constexpr int kFields = 241;

class NcoaExportRunsTest : public NcoaStoreFixture {
 protected:
  // A run of pafId written at the date now, with the values given by index; its RUN_ID.
  int run(int pafId, double now, std::vector<std::pair<int, ZrbDatavar>> values = {}) {
    // The run's date is taken from the clock, so it has to be set before the insert.
    clock_.set(now);
    // Values go into the store's export column map first; insertExportRun writes what the map
    // holds and then clears it.
    for (const auto& [index, value] : values)
      EXPECT_TRUE(store_->setExportColumnValue(index, value)) << index;
    int id = -1;
    EXPECT_TRUE(store_->insertExportRun(0, pafId, &id));
    return id;
  }
  // Looks at the whole map, the four run columns included.
  bool allValuesNull() {
    for (const NCOAExportColumn& column : store_->exportColumnMap())
      if (!column.value.isNull()) return false;
    return true;
  }
  // Takes ownership of the returned cursor; a null one stays null, so callers can still compare it
  // with nullptr. An empty date, an empty string or -1 leaves that filter out.
  ReposCursorPtr runs(const ZrbDate& from, const ZrbDate& to, const ZrbString& ncoaPaf, int runId,
                      int pafId, int groupId) {
    return ReposCursorPtr(store_->getExportRuns(from, to, ncoaPaf, runId, pafId, groupId));
  }
  ReposCursorPtr allRuns() { return runs(ZrbDate(), ZrbDate(), ZrbString(), -1, -1, -1); }
};

TEST_P(NcoaExportRunsTest, ARunWithNothingSetHasARowPerFieldWithANullValue) {
  const int id = run(3, kNow);
  EXPECT_EQ(rows("SELECT RUN_ID, PAF_ID, GRP_ID, EX_DATE FROM " + table("NCOAEX")),
            std::vector<std::string>{std::to_string(id) + "|3|NULL|46000.5"});
  // Ordered by SEQ_ID, so the position in the result is the sequence number the loop expects.
  const std::vector<std::string> details =
      rows("SELECT RUN_ID, SEQ_ID, DNAME, DVALUE FROM " + table("NCOAED") + " ORDER BY SEQ_ID");
  ASSERT_EQ(details.size(), static_cast<size_t>(kFields));
  // Sequence 0 carries the name of column 4, PAFNCOA, and sequence 240 that of column 244, PROCS.
  for (int seq = 0; seq < kFields; ++seq) {
    EXPECT_EQ(details[seq], std::to_string(id) + "|" + std::to_string(seq) + "|" +
                                store_->exportColumnMap()[seq + 4].name.str() + "|NULL");
  }
  // Counted in SQL as well, because a value stored as the text NULL would look the same in the
  // rows above.
  EXPECT_EQ(rows("SELECT COUNT(*) FROM " + table("NCOAED") + " WHERE DVALUE IS NULL"),
            std::vector<std::string>{std::to_string(kFields)});
}

TEST_P(NcoaExportRunsTest, TheRunColumnsAreTheStoresButTheGroupIsTheHosts) {
  // All four run columns are set by the caller, but only group 12 survives: the id comes from the
  // store, PAF 3 from the argument and the date from the clock.
  const int id = run(3, kNow, {{0, 999}, {1, 998}, {2, 12}, {3, 1.5}});
  EXPECT_EQ(rows("SELECT RUN_ID, PAF_ID, GRP_ID, EX_DATE FROM " + table("NCOAEX")),
            std::vector<std::string>{std::to_string(id) + "|3|12|46000.5"});
  EXPECT_TRUE(allValuesNull()) << "cleared after a run";
  // A second run with nothing set gets a NULL group, so the 12 did not carry over from the first.
  const int next = run(3, kNow);
  EXPECT_EQ(rows("SELECT GRP_ID FROM " + table("NCOAEX") + " WHERE RUN_ID=?", {next}),
            std::vector<std::string>{"NULL"});
}

// Fields share the one DVALUE column, so the type has to be restored from the column map on
// reading. The values here are ones that a careless conversion would change.
TEST_P(NcoaExportRunsTest, ValuesReadBackExactlyInTheirFieldsType) {
  const ZrbDate received(45123.75);
  // The sum is 0.30000000000000004; written with 16 digits or fewer it would read back as 0.3.
  const double needs17Digits = 0.1 + 0.2;
  // This is 2^53 + 1; passing through a double would turn it into 9007199254740992.
  const int64_t wide = 9007199254740993;  // not a double
  // The same true goes to a text field and to an integer field, and PROCS gets its number as text,
  // so the result has to follow the field's type and not the type that was set.
  const int id = run(1, kNow,
                     {{2, 7},
                      {4, ZrbDatavar("PAF-1")},                        // PAFNCOA, text
                      {6, ZrbDatavar(true)},                           // ADDNOTE, text of width 1
                      {7, ZrbDatavar(true)},                           // PREPROC, integer
                      {15, ZrbDatavar(received)},                      // DATERECV, date
                      {16, ZrbDatavar(needs17Digits)},                 // DATEBEG, date
                      {19, ZrbDatavar(static_cast<long long>(wide))},  // RECSPROC, integer
                      {244, ZrbDatavar("12")}});  // PROCS, integer given as text
  ReposCursorPtr cursor = allRuns();
  ASSERT_NE(cursor, nullptr);
  ASSERT_EQ(cursor->getNumCols(), 245);
  EXPECT_EQ(cursor->getColName(0).str(), "RUN_ID");
  EXPECT_EQ(cursor->getColName(4).str(), "PAFNCOA");
  EXPECT_EQ(cursor->getColName(244).str(), "PROCS");
  ASSERT_EQ(cursor->next(), kReposCursorRow);
  struct Expected {
    int column;
    ZrbDatavar value;
  };
  // true reads back as the text 1 from ADDNOTE and as the number 1 from PREPROC; the text 12
  // becomes a number, and dates come back as doubles.
  const Expected expected[] = {{0, ZrbDatavar(id)},
                               {1, ZrbDatavar(1)},
                               {2, ZrbDatavar(7)},
                               {3, ZrbDatavar(kNow)},
                               {4, ZrbDatavar("PAF-1")},
                               {6, ZrbDatavar("1")},
                               {7, ZrbDatavar(1)},
                               {15, ZrbDatavar(received.asDouble())},
                               {16, ZrbDatavar(needs17Digits)},
                               {19, ZrbDatavar(static_cast<long long>(wide))},
                               {244, ZrbDatavar(12)}};
  for (const Expected& e : expected)
    EXPECT_EQ(cursor->getValue(e.column), e.value) << cursor->getColName(e.column).str();
  // Fields left unset are null, also when their neighbours hold values, so nothing has slipped
  // into the next column.
  for (int unset : {5, 8, 243}) EXPECT_TRUE(cursor->isNull(unset)) << unset;
  // The 241 detail rows were folded into a single cursor row.
  EXPECT_EQ(cursor->next(), kReposCursorEnd);
}

TEST_P(NcoaExportRunsTest, FiltersPickTheirRunsInAscendingOrder) {
  // The filter by NCOA PAF id needs these rows: a run stores only the PAF's number, and the text
  // P-1 or P-2 is found through NCOAPA.
  ASSERT_TRUE(fresh_->exec("INSERT INTO " + table("NCOAPA") + " (PAF_ID, NCOAPAF) VALUES (?, ?)",
                           {1, "P-1"}));
  ASSERT_TRUE(fresh_->exec("INSERT INTO " + table("NCOAPA") + " (PAF_ID, NCOAPAF) VALUES (?, ?)",
                           {2, "P-2"}));
  // Dates, PAFs and groups overlap on purpose: a and c share PAF 1, b and c share group 20, so
  // each single filter picks a different pair and PAF with group leaves c alone.
  const int a = run(1, 100, {{2, 10}});
  const int b = run(2, 200, {{2, 20}});
  const int c = run(1, 300, {{2, 20}});
  const ZrbDate none;
  struct Case {
    const char* name;
    ZrbDate from, to;
    ZrbString ncoaPaf;
    int runId, pafId, groupId;
    std::vector<int> expected;
  };
  // Both date bounds are inclusive: the run dated 200 is found by from 200 and by to 200.
  const Case cases[] = {
      {"no filter", none, none, ZrbString(), -1, -1, -1, {a, b, c}},
      {"from", ZrbDate(200), none, ZrbString(), -1, -1, -1, {b, c}},
      {"to", none, ZrbDate(200), ZrbString(), -1, -1, -1, {a, b}},
      {"between", ZrbDate(150), ZrbDate(250), ZrbString(), -1, -1, -1, {b}},
      {"run", none, none, ZrbString(), b, -1, -1, {b}},
      {"PAF", none, none, ZrbString(), -1, 1, -1, {a, c}},
      {"group", none, none, ZrbString(), -1, -1, 20, {b, c}},
      {"PAF and group", none, none, ZrbString(), -1, 1, 20, {c}},
      {"NCOA PAF id", none, none, ZrbString("P-2"), -1, -1, -1, {b}},
      {"NCOA PAF id and date", ZrbDate(50), none, ZrbString("P-1"), -1, -1, -1, {a, c}},
      {"unknown NCOA PAF id", none, none, ZrbString("P-9"), -1, -1, -1, {}},
  };
  // Inside the loop c is the case and hides the run of that name, whose id the table has already
  // copied.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReposCursorPtr cursor = runs(c.from, c.to, c.ncoaPaf, c.runId, c.pafId, c.groupId);
    ASSERT_NE(cursor, nullptr);
    // The columns are there even for the filter that matches no run, which gives an empty cursor
    // and not null.
    EXPECT_EQ(cursor->getNumCols(), 245);
    EXPECT_EQ(cursor->getColName(244).str(), "PROCS");
    std::vector<int> found;
    while (cursor->next() == kReposCursorRow) found.push_back(cursor->getInt(0));
    // Comparing the vectors checks the order as well as the choice of runs.
    EXPECT_EQ(found, c.expected);
  }
}

TEST_P(NcoaExportRunsTest, DetailRowsOutsideTheFieldsChangeNothingAndMissingOnesAreNull) {
  // Column 9 is sequence 5, the detail row deleted next, so a field that had a value must read as
  // null once its row is gone.
  const int id = run(1, kNow, {{4, ZrbDatavar("kept")}, {9, ZrbDatavar("gone")}});
  ASSERT_TRUE(
      fresh_->exec("DELETE FROM " + table("NCOAED") + " WHERE RUN_ID=? AND SEQ_ID=?", {id, 5}));
  const std::string insert =
      "INSERT INTO " + table("NCOAED") + " (RUN_ID, SEQ_ID, DNAME, DVALUE) VALUES (?, ?, ?, ?)";
  // With the offset of 4, sequence -1 would land on EX_DATE, -4 on RUN_ID and 241 one past the
  // last column, so each must be skipped when the row is built.
  for (int seq : {-1, -4, 241}) ASSERT_TRUE(fresh_->exec(insert, {id, seq, "STRAY", "99"}));
  ASSERT_TRUE(fresh_->exec(insert, {id, StatementParam::null(ZRB_TYPE_INTEGER), "STRAY", "99"}));
  const std::vector<std::string> read = cursorRows(allRuns().release());
  ASSERT_EQ(read.size(), 1u);
  std::string expected = std::to_string(id) + "|1|NULL|46000.5|kept";
  // Columns 5 to 244 add 240 nulls to the five values above, which makes 245.
  for (int column = 5; column < 245; ++column) expected += "|NULL";
  EXPECT_EQ(read[0], expected);
}

TEST_P(NcoaExportRunsTest, ARunIsWrittenWholeOrNotAtAll) {
  // Sequence 120 lies in the middle of 0 to 240, so the failure falls among the detail rows. The
  // refusal stands for both passes of the loop.
  refuse("NCOAED", StoreStatementKind::kInsert, "NEW.SEQ_ID = 120");
  for (bool hostTransaction : {false, true}) {
    SCOPED_TRACE(hostTransaction ? "inside a host transaction" : "on its own");
    if (hostTransaction) {
      ASSERT_TRUE(store_->beginTransaction(false, nullptr));
    }
    // Gives the map something to lose; without it the check that a failure clears the values would
    // pass on an empty map.
    ASSERT_TRUE(store_->setExportColumnValue(4, ZrbDatavar("P")));
    LogCapture log;
    int id = -1;
    EXPECT_FALSE(store_->insertExportRun(0, 1, &id));
    EXPECT_EQ(id, -1);
    EXPECT_FALSE(log.atLevel(5).empty());
    EXPECT_TRUE(allValuesNull()) << "cleared after a failure";
    if (hostTransaction) {
      // A failed run inside the host's transaction spoils all of it: asking for a commit returns
      // false, the transaction ends and neither table keeps a row.
      EXPECT_FALSE(store_->endTransaction(true)) << "the host cannot commit";
    }
    EXPECT_FALSE(dataAccess().inTransaction());
    EXPECT_EQ(fresh_->count("NCOAEX"), 0);
    EXPECT_EQ(fresh_->count("NCOAED"), 0);
  }
}

TEST_P(NcoaExportRunsTest, AFailedStepOfTheRunLeavesNothing) {
  const char* steps[] = {"beginTransaction", "getNextId",
                         "prepareStatement", "bind",
                         "execute",          "endTransaction(commit)"};
  for (const char* step : steps) {
    SCOPED_TRACE(step);
    forwarding_->failCall(step);
    // Set again for each step, because the previous failure cleared it.
    ASSERT_TRUE(store_->setExportColumnValue(2, 5));
    EXPECT_FALSE(store_->insertExportRun(0, 1, nullptr));
    EXPECT_TRUE(allValuesNull());
    EXPECT_FALSE(dataAccess().inTransaction());
    EXPECT_EQ(fresh_->count("NCOAEX"), 0);
    EXPECT_EQ(fresh_->count("NCOAED"), 0);
    // Removes the planted failure before the next step is tried, so each pass tests one step
    // alone.
    forwarding_->clear();
  }
}

TEST_P(NcoaExportRunsTest, AReadThatFailsGivesNoRunsAtAll) {
  run(1, kNow);
  run(1, kNow);
  struct Fault {
    const char* name;
    std::function<void(ForwardingDataAccess&)> plant;
  };
  const Fault faults[] = {
      {"the prepare", [](ForwardingDataAccess& f) { f.failCall("prepareStatement"); }},
      {"a refused value", [](ForwardingDataAccess& f) { f.failCall("bind"); }},
      {"a cursor error after the first run",
       [](ForwardingDataAccess& f) {
         // The first run has 241 detail rows, so the error at 244 comes a few rows into the
         // second, when one complete run has already been read.
         f.failCursorAfter(kFields + 3);
         f.failCall("cursor");
       }},
  };
  // With a filter, so the query has a value to refuse.
  const auto runsOfPaf1 = [this] { return runs(ZrbDate(), ZrbDate(), ZrbString(), -1, 1, -1); };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.name);
    fault.plant(*forwarding_);
    LogCapture log;
    // Null even though the first run could be read in full: a partial list would look to the
    // caller like a complete one.
    EXPECT_EQ(runsOfPaf1(), nullptr);
    EXPECT_FALSE(log.atLevel(5).empty());
    forwarding_->clear();
  }
  // With nothing planted the same read finds both runs, so the nulls above came from the faults
  // and not from the filter.
  EXPECT_EQ(cursorRows(runsOfPaf1().release()).size(), 2u);
}

// Runs the suite once per engine; without this line its TEST_P tests have no parameters to run
// with.
ZR_NCOA_TEST_ENGINES(NcoaExportRunsTest);

}  // namespace
