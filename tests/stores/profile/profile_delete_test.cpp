// Deleting runs and reports of the profile store, and the lifecycle of a profile job (update,
// clearing, deletion with its reports), on a SQLite file and on PostgreSQL.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tests/stores/profile/profile_store_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/recording_event_manager.h"

namespace {

using Kind = RecordingEventManager::Kind;

// The tables a run and a report own, each with the column that ties its rows to them.
struct OwnedTable {
  // Logical key of the table, which table() turns into the name used in SQL text.
  const char* table;
  // Column filtered on when counting. It is one of the five that rowsOf() holds ids for, or CH_ID
  // for the chart tables; a new kind of key needs an entry in rowsOf() as well, since its map
  // lookup throws on an unknown one.
  const char* key;
};
// FLDRDA is keyed by JOB_ID here although it is also in kFieldTables. Its rows seeded per field
// carry no JOB_ID, so rowsOf() sees just the one row that seedFullRun() writes with field -1.
constexpr OwnedTable kOwnedTables[] = {
    {"JOB", "JOB_ID"},    {"JOBCFG", "JOB_ID"}, {"RDACFG", "JOB_ID"}, {"FLDRDA", "JOB_ID"},
    {"RDARES", "JOB_ID"}, {"ALERT", "JOB_ID"},  {"ALPROP", "AL_ID"},  {"DSN", "JOB_ID"},
    {"TBL", "DSN_ID"},    {"TBLNOT", "TBL_ID"}, {"EXELOG", "TBL_ID"}, {"PBROUT", "TBL_ID"},
    {"PBRLOG", "TBL_ID"}, {"PCMOUT", "TBL_ID"}, {"FLD", "TBL_ID"},    {"FLDPRP", "FLD_ID"},
    {"PATDST", "FLD_ID"}, {"PTILE", "FLD_ID"},  {"FLDNOT", "FLD_ID"}, {"MCDIST", "FLD_ID"},
    {"PKFK", "FLD_ID"},   {"OUTLR", "FLD_ID"},  {"REDUN2", "FLD_ID"}, {"FRQDST", "FLD_ID"},
    {"FLDGCM", "FLD_ID"},
};
// Four tables, so each chart made by seedChart() accounts for four rows: chartRows({1, 2}) is 8
// while both charts exist.
constexpr OwnedTable kChartTables[] = {
    {"CHT", "CH_ID"}, {"CHTDAT", "CH_ID"}, {"CHTTAB", "CH_ID"}, {"CHTCAT", "CH_ID"}};
// Tables that receive one row per field of a run. Each of them is in kOwnedTables too, which is
// why tables() does not add this list separately.
constexpr const char* kFieldTables[] = {"FLDPRP", "PATDST", "PTILE",  "FLDNOT", "MCDIST", "PKFK",
                                        "OUTLR",  "REDUN2", "FLDRDA", "FRQDST", "FLDGCM"};
// Eighteen tables keyed by SU_ID. With the JSETUP row they make the 19 rows that a fully seeded
// job has in jobRows().
constexpr const char* kJobPartTables[] = {
    "JFRDA", "JRCFGS", "JFLD",   "JTBLMA", "JTBLRU", "JLNKFL", "JFLDME", "JTABLE", "JDSN",
    "JGMET", "JKEYVL", "JCMDMA", "JTBLME", "JCHPRP", "JCHART", "JALPRP", "JALERT", "JFLDPR"};

// Builds the inside of an SQL IN list, so {3, 5} gives "3,5". An empty vector gives an empty
// string, which would make an invalid list; countRows() returns before that can happen.
std::string joined(const std::vector<int>& ids) {
  std::string out;
  for (int id : ids) out += (out.empty() ? "" : ",") + std::to_string(id);
  return out;
}

class ProfileDeleteTest : public ProfileStoreTest {
 protected:
  // Built from the same lists that the seeding and counting helpers walk, so a table added to one
  // of those lists is also declared to the fixture.
  StoreTables tables() const override {
    StoreTables all = {"REPORT", "JSETUP", "INFO", "FOLDER"};
    for (const OwnedTable& t : kOwnedTables) all.push_back(t.table);
    for (const OwnedTable& t : kChartTables) all.push_back(t.table);
    for (const char* t : kJobPartTables) all.push_back(t);
    return all;
  }

  // A run with one source, one table and fields, and a row hanging off it in every table a run
  // owns. sameTable: its SAME_FREQ_TABLE setting (-1: none).
  SeededRun seedFullRun(int report, int profileJob, int sameTable,
                        std::vector<std::string> fields = {"A", "B"}) {
    // Passing -1 as the report starts a new one, whose id comes back in run.report; passing that
    // id again adds another run to the same report, as seedReports() does.
    const SeededRun run = seedRun(store(), {.profileJob = profileJob,
                                            .report = report,
                                            .tables = {"T"},
                                            .fields = fields,
                                            .metrics = false});
    const int job = run.job, table = run.tables[0];
    if (sameTable != -1) {
      // EXPECT is used because googletest's ASSERT macros return without a value and so cannot
      // stand in a function that returns a SeededRun.
      EXPECT_TRUE(store().insertJobConfig(job, "SAME_FREQ_TABLE", std::to_string(sameTable)));
    }
    EXPECT_TRUE(store().insertJobConfig(job, "OTHER", "x"));
    // rowsOf() derives the alert id with the same 1000 + job formula, as SeededRun is not used to
    // carry it. Change both together, or the ALPROP and alert rows no longer line up.
    const int alert = 1000 + job;
    seed("RDACFG", "RDACFGID, JOB_ID", {3000 + job, job});
    seed("RDARES", "JOB_ID", {job});
    seed("ALERT", "AL_ID, JOB_ID", {alert, job});
    seed("ALPROP", "AL_ID", {alert});
    seed("TBLNOT", "TN_ID, TBL_ID", {4000 + job, table});
    seed("EXELOG", "EL_ID, TBL_ID", {5000 + job, table});
    for (const char* t : {"PBROUT", "PBRLOG"}) seed(t, "TBL_ID", {table});
    seed("PCMOUT", "TBL_ID, CM_ID", {table, 9});
    // This row belongs to the run alone and not to any of its fields, so a delete that works only
    // from field ids would leave it behind.
    seed("FLDRDA", "FLD_ID, JOB_ID", {-1, job});
    for (int field : run.fields[0])
      for (const char* t : kFieldTables)
        if (std::string(t) == "FLDNOT") {
          // FLDNOT rows get an id of their own next to the field id: field 12 is stored with FN_ID
          // 6012.
          seed(t, "FN_ID, FLD_ID", {6000 + field, field});
        } else {
          seed(t, "FLD_ID", {field});
        }
    return run;
  }
  // A chart of a report with a row in each chart table.
  void seedChart(int report, int chart) {
    seed("CHT", "CH_ID, RPT_ID", {chart, report});
    for (const char* t : {"CHTDAT", "CHTTAB", "CHTCAT"}) seed(t, "CH_ID", {chart});
  }
  // Inserts one row with bound values. The columns text must name as many columns as v has values:
  // three values give the markers "?,?,?".
  void seed(const std::string& key, const std::string& columns, std::vector<StatementParam> v) {
    std::string markers;
    for (size_t i = 0; i < v.size(); ++i) markers += i == 0 ? "?" : ",?";
    run("INSERT INTO " + table(key) + " (" + columns + ") VALUES (" + markers + ")", v);
  }
  int countRows(const std::string& key, const std::string& column, const std::vector<int>& ids) {
    // Without ids there is nothing to count, and "IN ()" is not valid SQL on every engine.
    if (ids.empty()) return 0;
    return std::stoi(query("SELECT COUNT(*) FROM " + table(key) + " WHERE " + column + " IN (" +
                           joined(ids) + ")")[0]);
  }
  // The rows hanging off a run, by table.
  std::map<std::string, int> rowsOf(const SeededRun& run) {
    // The ids come from the SeededRun and not from the database, so rows orphaned by a delete that
    // removed only their parents are still found and counted.
    const std::map<std::string, std::vector<int>> ids = {{"JOB_ID", {run.job}},
                                                         {"AL_ID", {1000 + run.job}},
                                                         {"DSN_ID", {run.dsn}},
                                                         {"TBL_ID", run.tables},
                                                         {"FLD_ID", run.fields[0]}};
    std::map<std::string, int> out;
    for (const OwnedTable& t : kOwnedTables)
      out[t.table] += countRows(t.table, t.key, ids.at(t.key));
    return out;
  }
  int chartRows(const std::vector<int>& charts) {
    int n = 0;
    for (const OwnedTable& t : kChartTables) n += countRows(t.table, t.key, charts);
    return n;
  }
  int reportRows(int report) { return countRows("REPORT", "RPT_ID", {report}); }
  static bool allZero(const std::map<std::string, int>& rows) {
    // Not the opposite of noneZero(): a half-deleted run, say one JOB row and no FLD rows, fails
    // both checks. Both return true for an empty map.
    for (const auto& [table, n] : rows)
      if (n != 0) return false;
    return true;
  }
  static bool noneZero(const std::map<std::string, int>& rows) {
    // Guards against an empty proof: if the seeding had skipped a table, finding no rows there
    // after a delete would show nothing.
    for (const auto& [table, n] : rows)
      if (n == 0) return false;
    return true;
  }
  // A field's own frequency table, made as a store's load makes it.
  void makeOwnTable(int field) {
    // getTableName() is asked for the form that goes into SQL text (true); calls that hand the
    // name to the data access, as in ownTableExists(), ask for the other form (false).
    run("CREATE TABLE " + dataAccess().getTableName("FRQDST", true, field).str() +
        " (FLD_ID INTEGER, FR_VAL VARCHAR(40), FR_CNT INTEGER)");
  }
  bool ownTableExists(int field) {
    std::vector<ReposColumnInfo> columns;
    // The table counts as present when the data access reports at least one column for it.
    return dataAccess().getColumns(dataAccess().getTableName("FRQDST", false, field), columns) > 0;
  }

  // Reports R (three runs; runs 1-2 share the frequency table, run 3 has tables of its own; two
  // charts) and S (one run, one chart).
  void seedReports() {
    // The first run creates the report, and its id must be stored before runs 2 and 3 can join it.
    // The runs are seeded in ascending order because the tests delete them by a range of job ids.
    r1 = seedFullRun(-1, 7, 1);
    report = r1.report;
    r2 = seedFullRun(report, 7, 1);
    r3 = seedFullRun(report, 7, -1);
    // Only run 3 lacks the SAME_FREQ_TABLE setting, so it is the run whose fields need tables of
    // their own to be dropped.
    for (int field : r3.fields[0]) makeOwnTable(field);
    s1 = seedFullRun(-1, 8, 1);
    seedChart(report, 1);
    seedChart(report, 2);
    seedChart(s1.report, 3);
  }
  SeededRun r1, r2, r3, s1;
  // Same id as r1.report once seedReports() has run, and -1 before that.
  int report = -1;
};

// A class without members of its own, so that the report tests form a suite with its own engine
// instantiation, apart from the job tests that share the same base.
class ProfileDeleteReportTest : public ProfileDeleteTest {};

TEST_P(ProfileDeleteReportTest, ARangeTakesItsRunsAndTheReportGoesWithItsLastRun) {
  seedReports();
  // Snapshots for an exact comparison: the runs that stay must keep every row count, not merely
  // some rows.
  const auto before1 = rowsOf(r1), before3 = rowsOf(r3), beforeS = rowsOf(s1);
  ASSERT_TRUE(noneZero(before1) && noneZero(rowsOf(r2)) && noneZero(before3));

  // A range whose two ends are equal takes a single run, here the middle one of three.
  EXPECT_TRUE(store().deleteReport(r2.job, r2.job, report, false));
  EXPECT_TRUE(allZero(rowsOf(r2)));
  EXPECT_EQ(rowsOf(r1), before1);
  EXPECT_EQ(rowsOf(r3), before3);
  EXPECT_EQ(reportRows(report), 1) << "runs 1 and 3 keep their report";
  EXPECT_EQ(chartRows({1, 2}), 8);
  EXPECT_EQ(store().getJobCount(report), 2);

  // The range spans the id of run 2, which is already gone. It takes the two runs left, and since
  // none remains, the report row and both charts go as well.
  EXPECT_TRUE(store().deleteReport(r1.job, r3.job, report, false));
  EXPECT_TRUE(allZero(rowsOf(r1)));
  EXPECT_TRUE(allZero(rowsOf(r3)));
  EXPECT_EQ(reportRows(report), 0);
  EXPECT_EQ(chartRows({1, 2}), 0);
  for (int field : r3.fields[0]) EXPECT_FALSE(ownTableExists(field));

  EXPECT_EQ(rowsOf(s1), beforeS) << "another report untouched";
  EXPECT_EQ(reportRows(s1.report), 1);
  EXPECT_EQ(chartRows({3}), 4);
  EXPECT_FALSE(dataAccess().inTransaction());
}

TEST_P(ProfileDeleteReportTest, AWholeReportGoesWithItsChartsAndItsRunsOwnTables) {
  seedReports();
  // Run 3's first field has no table of its own: the drop goes on to the next field.
  dataAccess().dropTable(dataAccess().getTableName("FRQDST", false, r3.fields[0][0]));
  // With -1 at both ends the call covers every run of the report instead of a range.
  EXPECT_TRUE(store().deleteReport(-1, -1, report, false));
  for (const SeededRun* run : {&r1, &r2, &r3}) EXPECT_TRUE(allZero(rowsOf(*run)));
  EXPECT_EQ(reportRows(report), 0);
  EXPECT_EQ(chartRows({1, 2}), 0);
  EXPECT_FALSE(ownTableExists(r3.fields[0][1]));
  EXPECT_TRUE(noneZero(rowsOf(s1)));
  EXPECT_EQ(chartRows({3}), 4);
}

TEST_P(ProfileDeleteReportTest, AReportWithoutRunsAndANonReport) {
  int empty = -1;
  ASSERT_TRUE(store().insertReport(7, 0, "Empty", 45000.0, "ann", &empty));
  seedChart(empty, 5);
  // Empties the recording so that the check below sees only what the deletion sends, not the
  // seeding.
  forwarding().clear();
  EXPECT_TRUE(store().deleteReport(-1, -1, empty, false));
  EXPECT_EQ(reportRows(empty), 0);
  EXPECT_EQ(chartRows({5}), 0);
  for (const ForwardingDataAccess::Call& call : forwarding().statements())
    EXPECT_EQ(call.sql.find("JOB_ID IN"), std::string::npos) << call.sql;

  forwarding().clear();
  // A report id of -1 is turned down at once: no statement is sent and no transaction is begun.
  EXPECT_FALSE(store().deleteReport(2, 3, -1, false));
  EXPECT_TRUE(forwarding().statements().empty());
  EXPECT_EQ(forwarding().calls("beginTransaction"), 0);
}

// Every failure leaves every row and every own table in place, and the depth as it was.
TEST_P(ProfileDeleteReportTest, AFailureAnywhereDeletesNothing) {
  struct Case {
    const char* label;
    const char* refusedTable;  // a DELETE refused there
    const char* failedCall;    // or a call of the data access failing
    // Passed to failCall() together with failedCall; the rows that refuse a table leave it at 0.
    int number;
  };
  const Case cases[] = {
      {"JOB refused", "JOB", nullptr, 0},
      {"PCMOUT refused", "PCMOUT", nullptr, 0},
      {"FLDGCM refused", "FLDGCM", nullptr, 0},
      {"CHTCAT refused", "CHTCAT", nullptr, 0},
      {"REPORT refused", "REPORT", nullptr, 0},
      {"child SELECT fails", nullptr, "cursor", 6},
      {"a run's fields unread", nullptr, "cursor", 5},
      {"commit fails", nullptr, "endTransaction(commit)", 2},
  };
  // Seeded once for sixteen passes, eight cases each run alone and inside a caller's transaction.
  // That works only because each failed delete puts everything back; a loss in one pass would show
  // up in the ones after it.
  seedReports();
  const auto before1 = rowsOf(r1), before3 = rowsOf(r3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    for (bool inCaller : {false, true}) {
      SCOPED_TRACE(inCaller ? "in a caller's transaction" : "alone");
      // The refusal is set up before the caller's transaction opens, so the rollback of that
      // transaction cannot take it away, and it is lifted again after the checks, outside any
      // transaction.
      if (c.refusedTable != nullptr) refuse(c.refusedTable, StoreStatementKind::kDelete);
      if (c.failedCall != nullptr) forwarding().failCall(c.failedCall, c.number);
      if (inCaller) {
        ASSERT_TRUE(dataAccess().beginTransaction(false, nullptr));
      }
      LogCapture log;
      const bool deleted = store().deleteReport(-1, -1, report, false);
      if (inCaller) {
        // The failed inner level leaves the caller's commit to fail.
        EXPECT_TRUE(dataAccess().inTransaction());
        // The caller asks for a commit and gets false, with RL1344 logged: once an inner level has
        // failed, the outer one can only roll back. The row checks below therefore hold in both
        // modes.
        EXPECT_FALSE(dataAccess().endTransaction(true));
        EXPECT_TRUE(log.hasPrefix("RL1344:"));
      }
      EXPECT_FALSE(deleted);
      EXPECT_FALSE(dataAccess().inTransaction());
      EXPECT_EQ(rowsOf(r1), before1);
      EXPECT_EQ(rowsOf(r3), before3);
      EXPECT_EQ(reportRows(report), 1);
      EXPECT_EQ(chartRows({1, 2}), 8);
      EXPECT_TRUE(ownTableExists(r3.fields[0][0]));
      if (c.refusedTable != nullptr) allow(c.refusedTable, StoreStatementKind::kDelete);
      forwarding().clear();
    }
  }
}

TEST_P(ProfileDeleteReportTest, EndingTheCallersTransactionCommitsItsEarlierWork) {
  seedReports();
  ASSERT_TRUE(dataAccess().beginTransaction(false, nullptr));
  int other = -1;
  ASSERT_TRUE(store().insertReport(9, 0, "Earlier", 45000.0, "ann", &other));
  // The last argument asks the store to end the caller's level too. That must be a commit, as the
  // report inserted earlier in the same transaction has to survive.
  EXPECT_TRUE(store().deleteReport(-1, -1, report, true));
  EXPECT_FALSE(dataAccess().inTransaction()) << "the caller's level was ended";
  EXPECT_EQ(reportRows(other), 1);
  EXPECT_EQ(reportRows(report), 0);

  LogCapture log;
  EXPECT_TRUE(store().deleteReport(-1, -1, s1.report, true)) << "no caller level: flag ignored";
  EXPECT_FALSE(dataAccess().inTransaction());
  // RL1065 would show an attempt to end a level that was not open, so its absence proves that the
  // flag was dropped quietly.
  EXPECT_FALSE(log.hasPrefix("RL1065:"));
  EXPECT_EQ(reportRows(s1.report), 0);
}

// A report of 2,500 fields: every id bound, never more than 500 to a statement.
TEST_P(ProfileDeleteReportTest, AReportOfThousandsOfFieldsIsDeletedInBatchesOfIds) {
  std::vector<std::string> names;
  for (int i = 0; i < 2500; ++i) names.push_back("F" + std::to_string(i));
  // One transaction around the whole seeding saves a commit for each of the thousands of inserts.
  ASSERT_TRUE(dataAccess().beginTransaction(false, nullptr));
  const SeededRun big = seedRun(store(), {.tables = {"T"}, .fields = names, .metrics = false});
  // The fields use the shared frequency table, so the test is about batches of ids and not about
  // dropping 2,500 separate tables.
  ASSERT_TRUE(store().insertJobConfig(big.job, "SAME_FREQ_TABLE", "1"));
  // Copies the field ids from FLD, giving 2,500 rows in each field table without sending them one
  // at a time.
  for (const char* t : kFieldTables)
    run("INSERT INTO " + table(t) + " (FLD_ID) SELECT FLD_ID FROM " + table("FLD"));
  ASSERT_TRUE(dataAccess().endTransaction(true));
  forwarding().clear();

  EXPECT_TRUE(store().deleteReport(-1, -1, big.report, false));
  for (const char* t : kFieldTables)
    EXPECT_EQ(query("SELECT COUNT(*) FROM " + table(t))[0], "0") << t;
  EXPECT_EQ(query("SELECT COUNT(*) FROM " + table("FLD"))[0], "0");
  size_t widest = 0;
  for (const ForwardingDataAccess::Call& call : forwarding().statements()) {
    // Counts the bound markers of each statement and keeps the highest number.
    widest = std::max(widest, static_cast<size_t>(std::ranges::count(call.sql, '?')));
  }
  // Equality checks two things: no statement goes over 500, and the ids are really bound in full
  // batches. Ids written into the SQL text, or sent one by one, would give a much smaller number.
  EXPECT_EQ(widest, 500u) << "2,500 ids bound in statements of at most 500";
}

ZR_STORE_TEST_ENGINES(ProfileDeleteReportTest);

class ProfileJobLifecycleTest : public ProfileDeleteTest {
 protected:
  void SetUp() override {
    ProfileDeleteTest::SetUp();
    // A skip or a fatal failure in the base SetUp() only returns from that function, so it has to
    // be checked here before the store is used.
    if (IsSkipped() || HasFatalFailure()) return;
    insertRepositoryInfo();
  }
  void seedJob(int job, const std::string& name) {
    // The SU_UUID is derived from the name at creation, "U-Orders" for "Orders". The update test
    // relies on it staying the same through later renames.
    seed("JSETUP", "SU_ID, SU_NAME, SU_DESC, SU_UUID, FLDR_ID", {job, name, "d", "U-" + name, 0});
    for (const char* t : kJobPartTables) seed(t, "SU_ID", {job});
  }
  // Returns 19 for a complete job, 1 when only the JSETUP row is left and 0 when the job is gone.
  int jobRows(int job) {
    int n = countRows("JSETUP", "SU_ID", {job});
    for (const char* t : kJobPartTables) n += countRows(t, "SU_ID", {job});
    return n;
  }
};

TEST_P(ProfileJobLifecycleTest, AJobGoesWithItsFirstReportAndDetachesTheOthers) {
  seedJob(7, "Orders");
  seedJob(8, "Other");
  seedReports();
  // Seeded after seedReports(), which makes it the second report of job 7: the one that must be
  // detached, not deleted.
  const SeededRun second = seedFullRun(-1, 7, 1);  // attached to job 7 too
  RecordingEventManager events;
  EXPECT_TRUE(store().deleteProfileJob(7));
  EXPECT_EQ(jobRows(7), 0);
  EXPECT_EQ(jobRows(8), 19);
  EXPECT_EQ(reportRows(report), 0);
  for (const SeededRun* run : {&r1, &r2, &r3}) EXPECT_TRUE(allZero(rowsOf(*run)));
  EXPECT_EQ(chartRows({1, 2}), 0);
  EXPECT_FALSE(ownTableExists(r3.fields[0][0]));
  // Detaching is shown by SU_ID -1 in the REPORT row, while the runs below it stay complete.
  EXPECT_EQ(query("SELECT SU_ID FROM " + table("REPORT") + " WHERE RPT_ID=?", {second.report}),
            std::vector<std::string>{"-1"});
  EXPECT_TRUE(noneZero(rowsOf(second)));
  EXPECT_NE(column(store().getDetachedReports(), 0), std::vector<std::string>{});
  ASSERT_EQ(events.events().size(), 1u);
  EXPECT_EQ(events.events()[0].kind, Kind::kChangeByUri);
  EXPECT_NE(events.events()[0].uri.find("Orders"), std::string::npos);
  EXPECT_EQ(events.events()[0].changeType, kChangeDeleted);
  EXPECT_FALSE(dataAccess().inTransaction());
}

TEST_P(ProfileJobLifecycleTest, AFailedJobDeleteRemovesNothingAndPostsNothing) {
  seedJob(7, "Orders");
  seedReports();
  RecordingEventManager events;
  refuse("JGMET", StoreStatementKind::kDelete);
  EXPECT_FALSE(store().deleteProfileJob(7));
  // Lifted before the next attempt, which would otherwise fail for this reason again and say
  // nothing about the report's cascade.
  allow("JGMET", StoreStatementKind::kDelete);
  EXPECT_EQ(jobRows(7), 19);
  EXPECT_EQ(reportRows(report), 1);
  EXPECT_TRUE(noneZero(rowsOf(r1)));

  refuse("CHTCAT", StoreStatementKind::kDelete);
  EXPECT_FALSE(store().deleteProfileJob(7)) << "the report's cascade fails";
  allow("CHTCAT", StoreStatementKind::kDelete);
  EXPECT_EQ(jobRows(7), 19);
  EXPECT_EQ(chartRows({1, 2}), 8);
  EXPECT_TRUE(ownTableExists(r3.fields[0][0]));

  // A job without a report, so that the commit is what fails and no cascade is involved.
  seedJob(9, "Lonely");
  forwarding().failCall("endTransaction(commit)");
  EXPECT_FALSE(store().deleteProfileJob(9)) << "no report, the commit fails";
  EXPECT_EQ(jobRows(9), 19);
  // Covers all three failed deletes above: an event may go out only when the deletion has been
  // committed.
  EXPECT_TRUE(events.events().empty());
  EXPECT_FALSE(dataAccess().inTransaction());
}

TEST_P(ProfileJobLifecycleTest, AMissingJobOrAFolderCycleDeletesWithoutAnEvent) {
  RecordingEventManager events;
  {
    LogCapture log;
    // Deleting an id that does not exist counts as success. The path needed for the event cannot
    // be built, so a log line is written and no event posted.
    EXPECT_TRUE(store().deleteProfileJob(42));
    EXPECT_FALSE(log.containing("Error building path for profile=42", 5).empty());
  }
  // Folder 3 has parent 4 and folder 4 has parent 3. A walk up the parents that did not notice the
  // loop would never end.
  seed("FOLDER", "FLDR_ID, FLDR_NAM, FLDR_PAR", {3, "a", 4});
  seed("FOLDER", "FLDR_ID, FLDR_NAM, FLDR_PAR", {4, "b", 3});
  seedJob(7, "Looped");
  // No WHERE clause is needed, as job 7 is the only JSETUP row at this point.
  run("UPDATE " + table("JSETUP") + " SET FLDR_ID=3");
  LogCapture log;
  EXPECT_TRUE(store().deleteProfileJob(7));
  EXPECT_TRUE(log.hasPrefix("RL1257:"));
  EXPECT_EQ(jobRows(7), 0);
  EXPECT_TRUE(events.events().empty());
}

TEST_P(ProfileJobLifecycleTest, ClearingAJobKeepsItsSetupAndReport) {
  seedJob(7, "Orders");
  const SeededRun run = seedFullRun(-1, 7, 1);
  EXPECT_TRUE(store().deleteProfileJobDetails(7));
  EXPECT_EQ(jobRows(7), 1);
  EXPECT_EQ(reportRows(run.report), 1);
  EXPECT_TRUE(store().deleteProfileJobDetails(7)) << "nothing left to clear";

  // JFLDPR is the table refused for a job that still has all its parts, so the 19 rows afterwards
  // show that deletes already done were rolled back.
  seedJob(8, "Other");
  refuse("JFLDPR", StoreStatementKind::kDelete);
  EXPECT_FALSE(store().deleteProfileJobDetails(8));
  EXPECT_EQ(jobRows(8), 19);
  EXPECT_FALSE(dataAccess().inTransaction());
}

TEST_P(ProfileJobLifecycleTest, AnUpdateIsAnnouncedAsAChangeOrARename) {
  struct Case {
    const char* label;
    int job;
    const char* name;
    bool inCaller;
    Kind kind;  // of the one event, when posted
    // Null means that no event is expected at all; an empty string means a plain change, which has
    // no old name to compare.
    const char* oldName;
  };
  // The order matters: the rows for job 7 work on the same job, so each old name is the name left
  // by the row before. The name runs from Orders to Sales, SALES and Later. A difference in case
  // alone is a rename.
  const Case cases[] = {
      {"same name", 7, "Orders", false, Kind::kChange, ""},
      {"new name", 7, "Sales", false, Kind::kRename, "Orders"},
      {"case only", 7, "SALES", false, Kind::kRename, "Sales"},
      {"in a caller's transaction", 7, "Later", true, Kind::kChange, nullptr},
      {"no such job", 99, "Ghost", false, Kind::kChange, ""},
  };
  seedJob(7, "Orders");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RecordingEventManager events;
    if (c.inCaller) {
      ASSERT_TRUE(dataAccess().beginTransaction(false, nullptr));
    }
    EXPECT_TRUE(store().updateProfileJob(c.job, c.name, "desc", 46000.5, "bob", 4));
    if (c.inCaller) {
      // Even after the caller's commit succeeds, no event is posted for an update made inside the
      // caller's transaction.
      ASSERT_TRUE(dataAccess().endTransaction(true));
    }
    // Job 99 has no row to compare, yet its update returns true and a change event is still posted
    // for it.
    if (c.job == 7) {
      EXPECT_EQ(
          query("SELECT SU_NAME, SU_DESC, SU_EDUSR, FLDR_ID, SU_UUID FROM " + table("JSETUP"))[0],
          std::string(c.name) + "|desc|bob|4|U-Orders");
    }
    if (c.oldName == nullptr) {
      EXPECT_TRUE(events.events().empty());
      continue;
    }
    ASSERT_EQ(events.events().size(), 1u);
    const RecordingEventManager::Event event = events.events()[0];
    EXPECT_EQ(event.kind, c.kind);
    EXPECT_EQ(event.objectId, c.job);
    EXPECT_EQ(event.typeName, "ProfileJob");
    if (c.kind == Kind::kChange) {
      EXPECT_EQ(event.changeType, kChangeModified);
      EXPECT_EQ(event.key, "");
    } else {
      EXPECT_EQ(event.oldName, c.oldName);
      EXPECT_EQ(event.newName, c.name);
    }
  }
}

ZR_STORE_TEST_ENGINES(ProfileJobLifecycleTest);

}  // namespace
