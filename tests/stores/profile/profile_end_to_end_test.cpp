// A profile run end to end, on a SQLite file and on PostgreSQL, through the store's own operations
// only: a job is defined, run three times into one report (the third run with a frequency table
// of its own per field), read back through the store's reads, cut by a run, and deleted with its
// report; every table ends as it was before the job, beside another job that is never touched.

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

// The tables a job definition fills (JSETUP first).
constexpr const char* kDefinitionTables[] = {"JSETUP", "JKEYVL", "JRCFGS", "JDSN",   "JTABLE",
                                             "JFLD",   "JFRDA",  "JFLDME", "JFLDPR", "JLNKFL",
                                             "JTBLME", "JCMDMA", "JTBLRU", "JTBLMA", "JGMET",
                                             "JALERT", "JALPRP", "JCHART", "JCHPRP"};
// The tables a run and its report fill.
constexpr const char* kResultTables[] = {"REPORT", "JOB",    "JOBCFG", "DSN",    "TBL",    "FLD",
                                         "EXELOG", "TBLNOT", "FLDNOT", "PTILE",  "OUTLR",  "FLDPRP",
                                         "FLDGCM", "PKFK",   "FRQDST", "PATDST", "MCDIST", "ALERT",
                                         "ALPROP", "RDACFG", "FLDRDA", "RDARES", "PCMOUT", "PBROUT",
                                         "PBRLOG", "CHT",    "CHTDAT", "CHTTAB", "CHTCAT"};
const std::vector<std::string> kFieldNames = {"ID", "NAME", "PRICE"};
constexpr int kCategory = 5;
constexpr int kRule = 9;
constexpr int kMetric = 3;

struct DefinedJob {
  int job = -1;
  int dsn = -1;
  int table = -1;
  std::vector<int> fields;
};

struct RunIds {
  int job = -1;
  int dsn = -1;
  int table = -1;
  std::vector<int> fields;
  int alert = -1;
  int config = -1;
  int chart = -1;
  bool shared = true;
};

class ProfileEndToEndTest : public ProfileStoreTest {
 protected:
  using P = ProfileRDAImpl;

  StoreTables tables() const override {
    StoreTables all = {"INFO", "FOLDER", "MATCH", "REDUN2", "NOTCAT", "CUSTM", "RULE"};
    for (const char* t : kDefinitionTables) all.push_back(t);
    for (const char* t : kResultTables) all.push_back(t);
    return all;
  }
  void SetUp() override {
    ProfileStoreTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    insertRepositoryInfo();
    seedSharedRows();
  }
  // What the run refers to outside the profile store: a note category, the custom metric and the
  // business rule it ran (rows of the common store), and a match-code definition.
  void seedSharedRows() {
    run("INSERT INTO " + table("NOTCAT") + " (NCAT_ID, NCAT_DSC) VALUES (0, 'General')");
    run("INSERT INTO " + table("CUSTM") + " (CM_ID, CM_DESC) VALUES (?, 'Completeness')",
        {kMetric});
    run("INSERT INTO " + table("RULE") + " (RU_ID, RU_DESC) VALUES (?, 'Positive')", {kRule});
    ASSERT_TRUE(store().insertMatchCode("Name", "85", "EN", &matchCode));
  }

  // A job with a part in every definition table, written as a host imports a definition.
  DefinedJob defineJob(const std::string& name) {
    P& s = store();
    DefinedJob d;
    d.job = s.insertProfileJob(name, "nightly", "uuid-" + name, 45000.0, 45001.0, "ann", "bob", 0);
    EXPECT_GT(d.job, 0);
    EXPECT_TRUE(s.insertProfileJobKeyValue(d.job, "SAMPLE", "ALL"));
    const int config = s.insertProfileJobRDACfg(d.job, "Dups", "twins", "Name", "85", "EN");
    d.dsn = s.insertProfileJobDSN(d.job, "Sales", "DSN=Sales", "");
    d.table = s.insertProfileJobTable(d.job, d.dsn, "cat", "dbo", "ORDERS", "", "", "", 1, "", "",
                                      "", 0, 0, 0, "N", 0, 0, "N");
    EXPECT_GT(config, 0);
    EXPECT_GT(d.table, 0);
    for (size_t i = 0; i < kFieldNames.size(); ++i) {
      const int field =
          s.insertProfileJobField(d.job, d.dsn, d.table, kFieldNames[i], "", static_cast<int>(i));
      EXPECT_GT(field, 0);
      d.fields.push_back(field);
      EXPECT_TRUE(s.insertProfileJobFieldMetric(d.job, d.dsn, d.table, field, "MET_1", "Y"));
      EXPECT_TRUE(s.insertProfileJobFieldProperty(d.job, d.dsn, d.table, field, "KEY", "N"));
    }
    EXPECT_TRUE(
        s.insertProfileJobFieldCfg(d.job, config, "Sales", "cat", "dbo", "ORDERS", "NAME", "N"));
    EXPECT_TRUE(s.insertProfileJobFieldLink(d.job, d.fields[0], "Sales", "cat", "dbo", "ITEMS",
                                            "ORDER_ID", "FK", "orders of an item"));
    const int tableMetric =
        s.insertProfileJobTableMetric(d.job, d.table, kMetric, "Completeness", "m-uid");
    EXPECT_TRUE(s.insertProfileJobTableMetricFieldMap(d.job, tableMetric, d.table, kMetric,
                                                      "Completeness", "in", "out", "ID", "M"));
    const int tableRule =
        s.insertProfileJobTableRule(d.job, d.table, kRule, "Positive", 1, 10, "r-uid");
    EXPECT_TRUE(s.insertProfileJobTableRuleField(d.job, tableRule, d.table, kRule, "Positive",
                                                 "PRICE", "value"));
    EXPECT_TRUE(s.insertProfileJobGlobalMetric(d.job, "ROWS", "Y"));
    const int alert = s.insertProfileJobAlert(d.job, "Sales", "cat", "dbo", "ORDERS", "PRICE", "",
                                              "Negative prices", "MIN<0", "", "T", "a-uid");
    EXPECT_TRUE(s.setProfileJobAlertProperty(d.job, alert, "MAIL", "ops"));
    const int chart =
        s.insertProfileJobChart(d.job, "Sales", "cat", "dbo", "ORDERS", "PRICE", "", "Prices", "");
    EXPECT_TRUE(s.insertProfileJobChartProperty(d.job, chart, "COLOR", 0, "red"));
    return d;
  }

  // One run of a job into report, written in one caller transaction as a profiler writes it:
  // the run and its settings, the source, the table and its fields with their metrics, details,
  // distributions, notes, alerts, a redundant-data analysis, outputs, a row log and a chart.
  RunIds runJob(int report, int number, bool shared) {
    P& s = store();
    RunIds r;
    r.shared = shared;
    EXPECT_TRUE(dataAccess().beginTransaction(false, nullptr));
    EXPECT_TRUE(s.insertJob("run " + std::to_string(number), 45000.0 + number, report, &r.job));
    EXPECT_TRUE(s.insertJobConfig(r.job, "SAME_FREQ_TABLE", shared ? "1" : "0"));
    EXPECT_TRUE(s.insertDataSource(r.job, "Sales", "DSN=Sales", "N", &r.dsn));
    EXPECT_TRUE(s.insertTable(r.dsn, "cat", "dbo", "ORDERS", "", "", "", 1, &r.table));
    EXPECT_TRUE(s.setTableRowCounts(r.table, 100, 90));
    EXPECT_TRUE(s.insertExecutionLog(r.dsn, r.table, "profile", "S", 3, "done"));
    int note = -1;
    EXPECT_TRUE(s.insertTableNote(r.table, 'N', "ann", "checked", 0, &note));
    for (const std::string& name : kFieldNames) {
      int field = -1;
      EXPECT_TRUE(s.insertField(r.dsn, r.table, name, "S", &field));
      r.fields.push_back(field);
      EXPECT_TRUE(s.setFieldMetric(field, 0, ZrbDatavar(100 + number)));
      EXPECT_TRUE(s.insertPercentile(field, 0.5, 42.0));
      EXPECT_TRUE(s.insertOutlier(field, true, 0, "-1"));
      EXPECT_TRUE(s.insertFieldProperty(r.dsn, r.table, field, "KEY", "N"));
      EXPECT_TRUE(s.insertFieldCategory(field, kCategory));
      EXPECT_TRUE(s.insertFieldNote(field, "ann", "odd values", 0, &note));
      EXPECT_TRUE(s.beginFrequencyLoad(field, shared, 0));
      EXPECT_TRUE(s.addFrequencyRow(field, "v1", "M1", 3));
      EXPECT_TRUE(s.addFrequencyRow(field, "v2", "M2", 1));
      EXPECT_TRUE(s.endFrequencyLoad(field));
    }
    EXPECT_TRUE(s.insertPrimaryForeignKey(r.fields[0], r.fields[1], 99.5));
    EXPECT_TRUE(s.beginPatternLoad(0));
    for (int field : r.fields) EXPECT_TRUE(s.addPatternRow(field, "999", 4));
    EXPECT_TRUE(s.endPatternLoad(0));
    EXPECT_TRUE(s.beginMatchCodeLoad(0));
    for (int field : r.fields) EXPECT_TRUE(s.addMatchCodeRow(field, "v1", "M1", 3, matchCode));
    EXPECT_TRUE(s.endMatchCodeLoad(0));
    EXPECT_TRUE(s.insertAlert(r.job, "Sales", "cat", "dbo", "ORDERS", "PRICE", "",
                              "Negative prices", "MIN<0", "2 found", "", "T", "a-uid", &r.alert));
    EXPECT_TRUE(s.insertAlertProperty(r.alert, "MAIL", "ops"));
    EXPECT_TRUE(s.insertRDACfg(r.job, "Dups", "twins", matchCode, &r.config));
    EXPECT_TRUE(s.addFieldToRDACfg(r.job, r.fields[0], r.config));
    EXPECT_TRUE(s.addFieldToRDACfg(r.job, r.fields[1], r.config));
    EXPECT_TRUE(s.insertRDAResult(r.job, r.config, r.fields[0], r.fields[1], 2, 3, 2, 3, 1, 1, 1));
    EXPECT_TRUE(
        s.insertCustomMetricOutput(r.table, kMetric, 0, "Completeness", "pct", "90", "trail", 100));
    EXPECT_TRUE(s.insertBusinessRuleOutput(r.table, kRule, 0, 2, "trail", "PRICE", 100));
    EXPECT_TRUE(s.beginBusinessRuleLog());
    EXPECT_TRUE(s.addBusinessRuleLogRow(r.table, kRule, 0, 1, 0, "1,-5"));
    EXPECT_TRUE(s.addBusinessRuleLogRow(r.table, kRule, 0, 2, 0, "2,-7"));
    EXPECT_TRUE(s.endBusinessRuleLog());
    EXPECT_TRUE(s.insertChart(report, r.job, "Prices " + std::to_string(number), "T", &r.chart));
    EXPECT_TRUE(s.insertChartTable(r.chart, "Sales", "cat", "dbo", "ORDERS", "", "O"));
    EXPECT_TRUE(s.insertChartCategory(r.chart, kCategory));
    EXPECT_TRUE(s.insertChartData(r.chart, "x", 0, "1"));
    EXPECT_TRUE(dataAccess().endTransaction(true));
    return r;
  }

  // A report of a job and runs of it.
  int newReport(int job, const std::string& name) {
    int report = -1;
    EXPECT_TRUE(store().insertReport(job, 0, name, 45000.0, "ann", &report));
    return report;
  }

  // What the store's reads give of a run (its chart is the report's), by read: the names of its
  // fields, whether its first field has a metric, and the rows of every other read.
  std::map<std::string, std::string> readBack(const RunIds& r) {
    P& s = store();
    const int f = r.fields[0];
    const auto rows = [](ReposDataAccessCursor* cursor) {
      return std::to_string(all(cursor).size());
    };
    std::vector<std::string> fields = column(s.getFields(r.job, r.dsn, r.table, 1), 1);
    std::sort(fields.begin(), fields.end());
    std::string names;
    for (const std::string& name : fields) names += (names.empty() ? "" : ",") + name;
    return {
        {"fields", names},
        {"metric", all(s.getFieldMetric(f, 0)) == std::vector<std::string>{} ? "" : "1"},
        // A field's own frequency table goes with its run, and its read with it.
        {"frequencies", r.shared || ownTableExists(f)
                            ? rows(s.getFrequencyDistribution(f, r.shared, false, -1))
                            : "0"},
        {"patterns", rows(s.getPatternDistribution(f))},
        {"percentiles", rows(s.getPercentiles(f))},
        {"outliers", rows(s.getOutliers(f))},
        {"keys", rows(s.getPrimaryForeignKeys(f))},
        {"field notes", rows(s.getFieldNotes(f, 0))},
        {"table notes", rows(s.getTableNotes(r.table, 'N', 0))},
        {"execution log", rows(s.getExecutionLog(r.job))},
        {"alerts", rows(s.getAlerts(r.job))},
        {"alert properties", rows(s.getAlertProperties(r.alert))},
        {"configurations", rows(s.getRDACfgsOfJob(r.job))},
        {"configuration fields", rows(s.getRDACfgFields(r.config))},
        {"pair results", rows(s.getRDAResults(r.config, f, r.fields[1], false))},
        {"metric outputs", rows(s.getCustomMetricOutputs(r.table))},
        {"rule outputs", rows(s.getBusinessRuleOutputs(r.job, r.table))},
        {"row log", rows(s.getBusinessRuleLog(r.table, 0, false))},
    };
  }
  static std::map<std::string, std::string> fullRun() {
    return {{"fields", "ID,NAME,PRICE"},
            {"metric", "1"},
            {"frequencies", "2"},
            {"patterns", "1"},
            {"percentiles", "1"},
            {"outliers", "1"},
            {"keys", "1"},
            {"field notes", "1"},
            {"table notes", "1"},
            {"execution log", "1"},
            {"alerts", "1"},
            {"alert properties", "1"},
            {"configurations", "1"},
            {"configuration fields", "2"},
            {"pair results", "1"},
            {"metric outputs", "1"},
            {"rule outputs", "1"},
            {"row log", "2"}};
  }
  static std::map<std::string, std::string> goneRun() {
    std::map<std::string, std::string> gone = fullRun();
    for (auto& [read, value] : gone) value = read == "fields" || read == "metric" ? "" : "0";
    return gone;
  }

  // The rows of every table of the fixture.
  std::map<std::string, int> tableRows() {
    std::map<std::string, int> rows;
    for (std::string_view key : tables()) {
      rows[std::string(key)] = std::stoi(query("SELECT COUNT(*) FROM " + table(key))[0]);
    }
    return rows;
  }
  bool ownTableExists(int field) {
    LogCapture quiet;  // a table that is gone is logged as missing
    std::vector<ReposColumnInfo> columns;
    return dataAccess().getColumns(dataAccess().getTableName("FRQDST", false, field), columns) > 0;
  }

  // Job "Other" run once, never touched; then job "Orders" defined and run three times into one
  // report, the third run with frequency tables of its own.
  void seedJobs() {
    const DefinedJob other = defineJob("Other");
    runJob(newReport(other.job, "Other report"), 9, true);
    before = tableRows();
    orders = defineJob("Orders");
    for (const char* t : kDefinitionTables)
      EXPECT_EQ(tableRows()[t], before[t] * 2) << t << ": a row of each part per job";
    report = newReport(orders.job, "Orders report");
    runs = {runJob(report, 1, true), runJob(report, 2, true), runJob(report, 3, false)};
  }

  int matchCode = -1;
  std::map<std::string, int> before;
  DefinedJob orders;
  int report = -1;
  std::vector<RunIds> runs;
};

TEST_P(ProfileEndToEndTest, ARunIsReadBackAndARunRangeLeavesTheOtherRunsWhole) {
  seedJobs();
  for (const RunIds& r : runs) EXPECT_EQ(readBack(r), fullRun()) << "run " << r.job;
  EXPECT_EQ(store().getJobCount(report), 3);
  EXPECT_EQ(all(store().getJobs(report, orders.job)).size(), 3u);
  EXPECT_EQ(column(store().getReportsOfProfileJob(orders.job), 0),
            std::vector<std::string>{std::to_string(report)});
  for (int field : runs[2].fields) EXPECT_TRUE(ownTableExists(field));

  EXPECT_TRUE(store().deleteReport(runs[1].job, runs[1].job, report, false));
  EXPECT_EQ(readBack(runs[1]), goneRun());
  EXPECT_EQ(readBack(runs[0]), fullRun());
  EXPECT_EQ(readBack(runs[2]), fullRun());
  EXPECT_EQ(all(store().getJobs(report, orders.job)).size(), 2u) << "the report stays";
  for (const RunIds& r : runs) {
    EXPECT_EQ(all(store().getChartData(r.chart)).size(), 1u) << "the report keeps its charts";
  }

  // The last two runs in one range: the report goes with them.
  EXPECT_TRUE(store().deleteReport(runs[0].job, runs[2].job, report, false));
  for (const RunIds& r : runs) EXPECT_EQ(readBack(r), goneRun());
  for (int field : runs[2].fields) EXPECT_FALSE(ownTableExists(field));
  EXPECT_EQ(all(store().getReport(report)).size(), 0u);
  for (const RunIds& r : runs) EXPECT_EQ(all(store().getChartData(r.chart)).size(), 0u);
  std::map<std::string, int> after = tableRows();
  for (const char* t : kDefinitionTables) EXPECT_EQ(after[t], 2 * before[t]) << t << ": job kept";
  for (const char* t : kResultTables) EXPECT_EQ(after[t], before[t]) << t << ": no orphans";
}

// The job deleted at once, or its report first and then the job: either way every table ends
// as it was before the job, and the deletion is announced once, after its commit.
TEST_P(ProfileEndToEndTest, AJobDeletedWithItsReportLeavesNoRowBehind) {
  for (bool reportFirst : {false, true}) {
    SCOPED_TRACE(reportFirst ? "report first" : "job with its report");
    for (std::string_view key : tables())
      if (key != "INFO") run("DELETE FROM " + table(key));
    seedSharedRows();
    seedJobs();
    if (reportFirst) {
      ASSERT_TRUE(store().deleteReport(-1, -1, report, false));
      for (const RunIds& r : runs) EXPECT_EQ(readBack(r), goneRun());
      EXPECT_EQ(all(store().getProfileJobById(orders.job)).size(), 1u) << "the job stays";
      EXPECT_EQ(all(store().getReportsOfProfileJob(orders.job)).size(), 0u);
    }
    RecordingEventManager events;
    bool committed = false;
    events.observe([&](const RecordingEventManager::Event&) {
      committed = !dataAccess().inTransaction() &&
                  query("SELECT COUNT(*) FROM " + table("JSETUP") + " WHERE SU_ID=?",
                        {orders.job})[0] == "0";
    });
    EXPECT_TRUE(store().deleteProfileJob(orders.job));
    ASSERT_EQ(events.events().size(), 1u);
    EXPECT_EQ(events.events()[0].kind, Kind::kChangeByUri);
    EXPECT_EQ(events.events()[0].changeType, kChangeDeleted);
    EXPECT_NE(events.events()[0].uri.find("Orders"), std::string::npos);
    EXPECT_TRUE(committed) << "announced once the delete is committed";

    EXPECT_EQ(tableRows(), before) << "every table as before the job";
    for (const RunIds& r : runs) EXPECT_EQ(readBack(r), goneRun());
    for (int field : runs[2].fields) EXPECT_FALSE(ownTableExists(field));
    EXPECT_EQ(all(store().getProfileJobById(orders.job)).size(), 0u);
    EXPECT_EQ(all(store().getDetachedReports()).size(), 0u);
  }
}

ZR_STORE_TEST_ENGINES(ProfileEndToEndTest);

}  // namespace
