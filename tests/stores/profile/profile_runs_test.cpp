// Reports, runs, run settings and execution logs of the profile store, on a SQLite file and on
// PostgreSQL.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/stores/profile/profile_store_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/scoped_test_clock.h"

namespace {

// Seeds reports, runs, tables and sources through the profile store and checks how they are
// listed, filtered, updated and logged. Several tests change rows with direct SQL to reach states
// the store does not write itself, such as NULL names, and others read the tables directly to see
// what was stored. The forwarding layer under the store records the statements sent and can make a
// named call fail, which shows when a request is refused before reaching the database and what a
// failure returns.
class ProfileRunsTest : public ProfileStoreTest {};

// Runs of two reports of profile job 7 and one of job 8: by report, by profile job (its reports'
// runs together), newest first; an absent filter leaves out its clause and its value.
TEST_P(ProfileRunsTest, JobsAreListedByReportOrByProfileJobNewestFirst) {
  // The second run joins the first one's report; the third gets a report of its own under the same
  // profile job 7, and the fourth belongs to profile job 8.
  const SeededRun first = seedRun(store(), {.metrics = false});
  const SeededRun second = seedRun(store(), {.report = first.report, .metrics = false});
  const SeededRun other = seedRun(store(), {.metrics = false});
  const SeededRun otherJob = seedRun(store(), {.profileJob = 8, .metrics = false});
  const std::string a = std::to_string(first.job), b = std::to_string(second.job),
                    c = std::to_string(other.job), d = std::to_string(otherJob.job);

  EXPECT_EQ(column(store().getJobs(first.report, -1), 0), (std::vector<std::string>{b, a}));
  // Clearing first makes the front of the recorded statements the query by profile job. Its values
  // hold only 7, so the absent report filter leaves no placeholder behind.
  forwarding().clear();
  EXPECT_EQ(column(store().getJobs(-1, 7), 0), (std::vector<std::string>{c, b, a}));
  ASSERT_FALSE(forwarding().statements().empty());
  const ForwardingDataAccess::Call& byJob = forwarding().statements().front();
  EXPECT_EQ(byJob.sql.find("RPT_ID=?"), std::string::npos) << byJob.sql;
  EXPECT_EQ(byJob.values, std::vector<std::string>{"i:7"});
  // Two given filters must both hold: this report belongs to profile job 7, so asking for it under
  // 8 finds no run.
  EXPECT_EQ(column(store().getJobs(other.report, 7), 0), std::vector<std::string>{c});
  EXPECT_EQ(column(store().getJobs(other.report, 8), 0), std::vector<std::string>{});
  EXPECT_EQ(column(store().getJobs(-1, 8), 0), std::vector<std::string>{d});
  EXPECT_EQ(store().getJobCount(first.report), 2);

  forwarding().clear();
  LogCapture log;
  // Without either filter the store answers null rather than an empty cursor, logs one message and
  // sends no SQL, so a caller has to check for null here.
  EXPECT_EQ(store().getJobs(-1, -1), nullptr);
  ASSERT_EQ(log.atLevel(5).size(), 1u);
  EXPECT_EQ(log.atLevel(5)[0].text, "Must have a report job id or a profile configuration id.");
  EXPECT_TRUE(forwarding().statements().empty()) << "nothing run";
}

TEST_P(ProfileRunsTest, JobCountIsZeroForAReportWithoutRunsAndMinusOneOnFailure) {
  int report = -1;
  ASSERT_TRUE(store().insertReport(7, 0, "Empty", 45000.0, "ann", &report));
  EXPECT_EQ(store().getJobCount(report), 0);
  forwarding().failCall("paramSingleton");
  LogCapture log;
  // A failed count is -1 and so stays distinct from 0, which is a true answer for a report that
  // has no runs.
  EXPECT_EQ(store().getJobCount(report), -1);
  EXPECT_EQ(log.atLevel(5).size(), 1u);
}

// Each given field is set alone; the modification date is stamped on every call.
TEST_P(ProfileRunsTest, UpdateReportSetsTheGivenFieldsAndAlwaysTheModificationDate) {
  // An id of -1 or an empty text means the field is not given and must keep its stored value. It
  // follows that a name or user cannot be emptied through this call.
  struct Case {
    const char* label;
    int folder;
    const char* name;
    const char* user;
    int profileJob;
    const char* expected;  // FLDR_ID|RPT_NAME|RPT_USER|SU_ID afterwards
  };
  const Case cases[] = {
      {"nothing", -1, "", "", -1, "3|Report|ann|7"},
      {"folder", 5, "", "", -1, "5|Report|ann|7"},
      {"name", -1, "Q'4", "", -1, "3|Q'4|ann|7"},
      {"user", -1, "", "bob", -1, "3|Report|bob|7"},
      {"profile job", -1, "", "", 9, "3|Report|ann|9"},
      {"all", 6, "All", "cy", 10, "6|All|cy|10"},
  };
  double now = 46000.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The clock moves one day per case, 46001 for the first and 46006 for the sixth, so a stamp
    // can match only the case that made it. It differs from the creation date 45000, which must
    // stay as it was.
    ScopedTestClock clock(now += 1.0);
    int report = -1;
    ASSERT_TRUE(store().insertReport(7, 3, "Report", 45000.0, "ann", &report));
    ASSERT_TRUE(store().updateReport(report, c.folder, c.name, c.user, c.profileJob));
    EXPECT_EQ(query("SELECT FLDR_ID, RPT_NAME, RPT_USER, SU_ID FROM " +
                        dataAccess().getTableName("REPORT", true).str() + " WHERE RPT_ID=?",
                    {report}),
              std::vector<std::string>{c.expected});
    int stamped = 0;
    // The dates are compared inside the database with bound values, which keeps the check free of
    // how an engine prints a double.
    ASSERT_TRUE(dataAccess().paramSingleton(
        ZrbString("SELECT COUNT(*) FROM " + dataAccess().getTableName("REPORT", true).str() +
                  " WHERE RPT_ID=? AND RPT_MODT=? AND RPT_CRDT=?"),
        &stamped, {report, now, 45000.0}));
    EXPECT_EQ(stamped, 1) << "RPT_MODT stamped, RPT_CRDT kept";
  }
}

// A report belongs to no job with SU_ID -1 or NULL; attaching and detaching go through either
// operation.
TEST_P(ProfileRunsTest, DetachedReportsAreThoseWithoutAProfileJob) {
  int attached = -1, detached = -1;
  ASSERT_TRUE(store().insertReport(7, 0, "Attached", 45000.0, "ann", &attached));
  ASSERT_TRUE(store().insertReport(-1, 0, "Detached", 45000.0, "ann", &detached));
  const std::string reports = dataAccess().getTableName("REPORT", true).str();
  // The insert above stores -1 for a report without a profile job. A NULL is reached by direct
  // SQL, and both forms have to be listed as detached.
  run("INSERT INTO " + reports + " (RPT_ID, FLDR_ID, RPT_NAME, SU_ID) VALUES (900, 0, 'Copied', ?)",
      {StatementParam::null(ZRB_TYPE_INTEGER)});
  // Unordered: compared as sets.
  auto detachedNames = [&] {
    std::vector<std::string> names = column(store().getDetachedReports(), 2);
    std::sort(names.begin(), names.end());
    return names;
  };
  EXPECT_EQ(detachedNames(), (std::vector<std::string>{"Copied", "Detached"}));

  // The profile job comes first and the report second in both operations; -1 as the job detaches.
  ASSERT_TRUE(store().setReportProfileJob(2, detached));
  EXPECT_EQ(column(store().getReportsOfProfileJob(2), 0),
            std::vector<std::string>{std::to_string(detached)});
  ASSERT_TRUE(store().setReportProfileJob2(-1, attached));
  // "Detached" now belongs to profile job 2 and drops out, "Attached" has taken its place, and the
  // row with NULL is still listed.
  EXPECT_EQ(detachedNames(), (std::vector<std::string>{"Attached", "Copied"}));
  EXPECT_TRUE(store().setReportProfileJob(2, 12345)) << "no report matched: still true";
  // Column 6 is the profile job: detaching writes -1, not NULL.
  EXPECT_EQ(column(store().getReport(attached), 6), std::vector<std::string>{"-1"});
  // The folder listing ignores the profile job, so attached and detached reports are counted
  // alike.
  EXPECT_EQ(column(store().getReportsInFolder(0), 2).size(), 3u);
}

TEST_P(ProfileRunsTest, ExecutionLogAndSettingsOfARun) {
  const SeededRun seeded = seedRun(store(), {.metrics = false});
  // ITEMS is logged first although it was seeded second, and the expected rows keep the order of
  // logging. The source, catalog, schema and table names in them come from the seeded rows, as the
  // log call is given ids alone.
  ASSERT_TRUE(store().insertExecutionLog(seeded.dsn, seeded.tables[1], "Profile", "S", 3, "ok"));
  ASSERT_TRUE(store().insertExecutionLog(seeded.dsn, seeded.tables[0], "Profile", "F", 4, "it's"));
  EXPECT_EQ(all(store().getExecutionLog(seeded.job)),
            (std::vector<std::string>{"Sales|cat|dbo|ITEMS||Profile|S|3|ok",
                                      "Sales|cat|dbo|ORDERS||Profile|F|4|it's"}));
  EXPECT_TRUE(all(store().getExecutionLog(seeded.job + 1000)).empty());

  // A setting is added and never replaced: the same key written twice for one run reads back as
  // two rows.
  ASSERT_TRUE(store().insertJobConfig(seeded.job, "SAME_FREQ_TABLE", "1"));
  ASSERT_TRUE(store().insertJobConfig(seeded.job, "SAME_FREQ_TABLE", "0"));
  EXPECT_EQ(column(store().getJobConfigValue(seeded.job, "SAME_FREQ_TABLE"), 0).size(), 2u);
  EXPECT_TRUE(all(store().getJobConfigValue(seeded.job, "OTHER")).empty());
}

// Profiled tables with their run and report: every one, or a subset by source, catalog, schema
// and table. A filter pointing to an empty text matches tables stored without that name, as ''
// or as NULL; a quote in a filter is a character of the name.
TEST_P(ProfileRunsTest, ProfiledTablesAreFilteredByTheGivenNames) {
  const SeededRun sales = seedRun(store(), {.tables = {"ORDERS", "ITEMS"}, .metrics = false});
  const SeededRun later = seedRun(
      store(), {.report = sales.report, .tables = {"ORDERS"}, .date = 45001.0, .metrics = false});
  const SeededRun files = seedRun(store(), {.dsn = "O'Hara",
                                            .kind = "Y",
                                            .catalog = "",
                                            .schema = "",
                                            .tables = {"x'y"},
                                            .metrics = false});
  const SeededRun copied = seedRun(
      store(), {.dsn = "Pipe", .catalog = "", .schema = "", .tables = {"p"}, .metrics = false});
  // The store writes an empty catalog or schema as '', so the NULL form has to be made by an
  // update. The source "O'Hara" keeps the '' form, which gives the filters both to match.
  run("UPDATE " + dataAccess().getTableName("TBL", true).str() +
          " SET TBL_CAT=NULL, TBL_SCH=NULL WHERE TBL_ID=?",
      {copied.tables[0]});

  // A null pointer leaves a name out of the filter, while a pointer to an empty text asks for
  // tables without that name. The lambda reduces a row to source, table and run id.
  auto profiled = [&](const ZrbString* dsn, const ZrbString* catalog, const ZrbString* schema,
                      const ZrbString* table) {
    std::vector<std::string> rows;
    ReposDataAccessCursor* cursor = store().getProfiledTables(dsn, catalog, schema, table);
    // A fatal assertion cannot be used in a lambda that returns a value, so the null cursor is
    // recorded as a failure and the function then returns by hand.
    EXPECT_NE(cursor, nullptr);
    if (cursor == nullptr) return rows;
    while (cursor->next() == kReposCursorRow) {
      rows.push_back(cursor->getString(0).str() + "|" + cursor->getString(3).str() + "|" +
                     cursor->getString(4).str());
    }
    cursor->release();
    return rows;
  };
  const std::string s = std::to_string(sales.job), l = std::to_string(later.job),
                    f = std::to_string(files.job), p = std::to_string(copied.job);
  const ZrbString salesName("Sales"), fileName("O'Hara"), orders("ORDERS"), quoted("x'y"),
      empty(""), dbo("dbo"), nobody("nobody' OR 'a'='a");
  // The rows are ordered by source and then table; the two rows for ORDERS show the later run
  // first.
  EXPECT_EQ(profiled(nullptr, nullptr, nullptr, nullptr),
            (std::vector<std::string>{"O'Hara|x'y|" + f, "Pipe|p|" + p, "Sales|ITEMS|" + s,
                                      "Sales|ORDERS|" + l, "Sales|ORDERS|" + s}));
  EXPECT_EQ(profiled(&salesName, nullptr, nullptr, &orders),
            (std::vector<std::string>{"Sales|ORDERS|" + l, "Sales|ORDERS|" + s}));
  // Three tables lie in dbo: ORDERS and ITEMS of the first run and ORDERS of the later one.
  EXPECT_EQ(profiled(nullptr, nullptr, &dbo, nullptr).size(), 3u);
  EXPECT_EQ(profiled(nullptr, &empty, &empty, nullptr),
            (std::vector<std::string>{"O'Hara|x'y|" + f, "Pipe|p|" + p}));
  EXPECT_EQ(profiled(&fileName, &empty, nullptr, nullptr),
            std::vector<std::string>{"O'Hara|x'y|" + f});
  EXPECT_EQ(profiled(nullptr, nullptr, nullptr, &quoted),
            std::vector<std::string>{"O'Hara|x'y|" + f});
  // The whole text is bound as one name, so its quotes and OR are compared as characters and match
  // no source.
  EXPECT_TRUE(profiled(&nobody, nullptr, nullptr, nullptr).empty());
  // An empty table name is a filter too, and finds nothing because each seeded table has a name.
  EXPECT_TRUE(profiled(nullptr, nullptr, nullptr, &empty).empty());
}

// The runs that profiled one table: every JOB column then every REPORT column, newest first. A
// source without catalog or schema is found with empty texts whether they were stored as '' or
// NULL; quotes are characters of the names.
TEST_P(ProfileRunsTest, JobsOfATableAreFoundByItsNames) {
  const SeededRun first = seedRun(store(), {.tables = {"ORDERS"}, .metrics = false});
  const SeededRun second = seedRun(
      store(), {.report = first.report, .tables = {"ORDERS"}, .date = 45002.0, .metrics = false});
  const SeededRun files = seedRun(store(), {.dsn = "O'Hara",
                                            .kind = "Y",
                                            .catalog = "",
                                            .schema = "",
                                            .tables = {"x'y"},
                                            .metrics = false});
  const SeededRun copied = seedRun(store(), {.dsn = "O'Hara",
                                             .kind = "Y",
                                             .catalog = "",
                                             .schema = "",
                                             .tables = {"x'y"},
                                             .date = 45003.0,
                                             .metrics = false});
  run("UPDATE " + dataAccess().getTableName("TBL", true).str() +
          " SET TBL_CAT=NULL, TBL_SCH=NULL WHERE TBL_ID=?",
      {copied.tables[0]});

  ReposDataAccessCursor* cursor = store().getJobsOfTable("Sales", "cat", "dbo", "ORDERS");
  ASSERT_NE(cursor, nullptr);
  // The number of columns is read before column() steps through the cursor.
  EXPECT_EQ(cursor->getNumCols(), 4 + 7) << "JOB columns, then REPORT columns";
  EXPECT_EQ(column(cursor, 0),
            (std::vector<std::string>{std::to_string(second.job), std::to_string(first.job)}));
  // One of these runs has '' for catalog and schema, the other NULL, and empty arguments find
  // both. The run dated 45003 comes first.
  EXPECT_EQ(column(store().getJobsOfTable("O'Hara", "", "", "x'y"), 0),
            (std::vector<std::string>{std::to_string(copied.job), std::to_string(files.job)}));
  EXPECT_TRUE(column(store().getJobsOfTable("Sales", "cat", "dbo", "ORDERS' OR ''='"), 0).empty());
  // Here an empty catalog is a value to match and not an absent filter, so it does not find a
  // table stored under "cat".
  EXPECT_TRUE(column(store().getJobsOfTable("Sales", "", "dbo", "ORDERS"), 0).empty())
      << "every name takes part";
}

// An id that cannot be drawn stores nothing and leaves the out-argument alone.
TEST_P(ProfileRunsTest, AnInsertWhoseIdCannotBeDrawnStoresNothing) {
  struct Case {
    const char* table;
    // The common signature lets one loop drive inserts with different arguments. The execution log
    // insert has no out-argument, so its entry ignores the pointer.
    std::function<bool(ProfileRDAImpl&, int*)> insert;
  };
  const Case cases[] = {
      {"REPORT",
       [](ProfileRDAImpl& s, int* id) { return s.insertReport(7, 0, "r", 1.0, "u", id); }},
      {"JOB", [](ProfileRDAImpl& s, int* id) { return s.insertJob("d", 1.0, 1, id); }},
      {"DSN", [](ProfileRDAImpl& s, int* id) { return s.insertDataSource(1, "n", "c", "N", id); }},
      {"TBL", [](ProfileRDAImpl& s,
                 int* id) { return s.insertTable(1, "c", "s", "t", "", "", "", 1, id); }},
      {"FLD", [](ProfileRDAImpl& s, int* id) { return s.insertField(1, 1, "f", "S", id); }},
      {"EXELOG",
       [](ProfileRDAImpl& s, int*) { return s.insertExecutionLog(1, 1, "t", "S", 1, "m"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    forwarding().failCall("getNextId");
    // 4242 is a value the test can recognise afterwards: an insert that wrote to its out-argument
    // before failing would change it.
    int id = 4242;
    LogCapture log;
    EXPECT_FALSE(c.insert(store(), &id));
    EXPECT_EQ(id, 4242);
    EXPECT_EQ(log.atLevel(5).size(), 1u);
    EXPECT_EQ(query("SELECT COUNT(*) FROM " + dataAccess().getTableName(c.table, true).str()),
              std::vector<std::string>{"0"});
    // The failure of getNextId is spent on the call above, so this insert draws an id and
    // succeeds, which also shows that a failed draw does not block the next one.
    EXPECT_TRUE(c.insert(store(), nullptr)) << "a null out-argument is accepted";
  }
}

// Long texts come back whole, and an empty or null text is stored as ''.
TEST_P(ProfileRunsTest, TextsAreStoredWholeAndEmptyTextsAsEmpty) {
  // The description is 1001 characters long and the expression exactly 1000, each ending in a
  // quote, so a text that was cut or wrongly quoted would not compare equal.
  const ZrbString description(std::string(1000, 'd') + "'");
  const ZrbString expression(std::string(999, 'e') + "'");
  int report = -1, job = -1, dsn = -1, table = -1;
  // A default ZrbString stands for the null text. The counts at the end compare with '' in SQL,
  // which a stored NULL would not match.
  ASSERT_TRUE(store().insertReport(7, 0, ZrbString(), 1.0, ZrbString(), &report));
  ASSERT_TRUE(store().insertJob(description, 1.0, report, &job));
  ASSERT_TRUE(store().insertDataSource(job, "n", ZrbString(), "N", &dsn));
  // The catalog is given as a null text and the schema as an empty one; the last query expects
  // both columns to hold ''.
  ASSERT_TRUE(store().insertTable(dsn, ZrbString(), "", "t", "", expression, "", 1, &table));
  EXPECT_EQ(column(store().getJobs(report, -1), 2), std::vector<std::string>{description.str()});
  EXPECT_EQ(column(store().getTable(table), 5), std::vector<std::string>{expression.str()});
  const std::string where = " WHERE RPT_NAME='' AND RPT_USER=''";
  EXPECT_EQ(
      query("SELECT COUNT(*) FROM " + dataAccess().getTableName("REPORT", true).str() + where),
      std::vector<std::string>{"1"});
  EXPECT_EQ(query("SELECT COUNT(*) FROM " + dataAccess().getTableName("TBL", true).str() +
                  " WHERE TBL_CAT='' AND TBL_SCH=''"),
            std::vector<std::string>{"1"});
}

ZR_STORE_TEST_ENGINES(ProfileRunsTest);

}  // namespace
