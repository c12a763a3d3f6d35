// Reports (REPORT), the runs of a report (JOB), a run's settings (JOBCFG) and its execution
// log (EXELOG).

#include "stores/profile/profile_rdaimpl.h"
#include "stores/profile/profile_tables.h"

namespace {

// The start of the two listings of profiled tables: each table with its source, run and report.
constexpr const char* kProfiledTables =
    "SELECT DISTINCT %s FROM %s a, %s b, %s c, %s d WHERE a.JOB_ID=b.JOB_ID AND "
    "b.DSN_ID=c.DSN_ID AND d.RPT_ID=a.RPT_ID";
// No column of the table or data source is selected, so DISTINCT folds a run with two matching TBL
// rows into one result row.
constexpr std::string_view kJobsOfTableColumns = "a.*, d.*";
// getProfiledTables() sorts by the four named columns and JOB_DATE. Many engines want the sort
// columns of a SELECT DISTINCT in its select list, so keep them here.
constexpr std::string_view kProfiledTableColumns =
    "b.DSN_NAME, c.TBL_CAT, c.TBL_SCH, c.TBL_NM, a.*, d.*";

}  // namespace

// The id is bound as it stands, so passing -1 detaches the report and getDetachedReports() then
// lists it.
bool ProfileRDAImpl::setReportProfileJob(int profileJobId, int reportId) {
  return exec("UPDATE %s SET SU_ID=? WHERE RPT_ID=?", kREPORT, {profileJobId, reportId});
}

bool ProfileRDAImpl::insertReport(int profileJobId, int folderId, const ZrbString& name,
                                  double date, const ZrbString& user, int* reportId) {
  // Seven placeholders meet six values: insertWithId() supplies RPT_ID, so the id column has to
  // lead the list. The one date fills both RPT_CRDT and RPT_MODT, which start out equal until
  // updateReport() moves the second.
  return insertWithId(kREPORT.key,
                      "INSERT INTO %s (RPT_ID, FLDR_ID, RPT_NAME, RPT_CRDT, RPT_MODT, RPT_USER, "
                      "SU_ID) VALUES (?,?,?,?,?,?,?)",
                      kREPORT, {folderId, stored(name), date, date, stored(user), profileJobId},
                      reportId);
}

bool ProfileRDAImpl::insertJob(const ZrbString& description, double date, int reportId,
                               int* jobId) {
  return insertWithId(kJOB.key,
                      "INSERT INTO %s (JOB_ID, JOB_DATE, JOB_DESC, RPT_ID) VALUES (?,?,?,?)", kJOB,
                      {date, stored(description), reportId}, jobId);
}

bool ProfileRDAImpl::insertExecutionLog(int dsnId, int tableId, const ZrbString& task,
                                        const ZrbString& status, int seconds,
                                        const ZrbString& message) {
  // The entry names its data source and table but no job; getExecutionLog() finds the job through
  // DSN. With nullptr as the last argument the caller does not learn the new EL_ID.
  return insertWithId(
      kEXELOG.key,
      "INSERT INTO %s (EL_ID, DSN_ID, TBL_ID, EL_TASK, EL_STAT, EL_SECS, EL_MSG) "
      "VALUES (?,?,?,?,?,?,?)",
      kEXELOG, {dsnId, tableId, stored(task), stored(status), seconds, stored(message)}, nullptr);
}

bool ProfileRDAImpl::insertJobConfig(int jobId, const ZrbString& key, const ZrbString& value) {
  // The row gets no id of its own, so a plain INSERT will do; getJobConfigValue() looks it up by
  // job and key.
  return exec("INSERT INTO %s (JOB_ID, JC_KEY, JC_VALUE) VALUES (?,?,?)", kJOBCFG,
              {jobId, stored(key), stored(value)});
}

ReposDataAccessCursor* ProfileRDAImpl::getReportsOfProfileJob(int profileJobId) {
  return select("SELECT %s FROM %s WHERE SU_ID=?", {SqlName::columnsOf(kREPORT), kREPORT},
                {profileJobId});
}

ReposDataAccessCursor* ProfileRDAImpl::getDetachedReports() {
  // Both forms of "no profile job" are tested, since in SQL a null SU_ID never equals -1 and the
  // first test alone would miss it.
  return select("SELECT %s FROM %s WHERE (SU_ID=-1 OR SU_ID IS NULL)",
                {SqlName::columnsOf(kREPORT), kREPORT});
}

int ProfileRDAImpl::getJobCount(int reportId) {
  // A result of 0 is a report without runs, while -1 means that the count could not be made.
  int runs = -1;
  return count("SELECT COUNT(*) FROM %s WHERE RPT_ID=?", kJOB, {reportId}, &runs) ? runs : -1;
}

ReposDataAccessCursor* ProfileRDAImpl::getJobs(int reportId, int profileJobId) {
  if (!hasDataAccess()) return nullptr;
  // Without either id the query would have no filter beyond the join and list the runs of all
  // reports, so the call is refused before any SQL is built.
  if (reportId == -1 && profileJobId == -1) {
    logError("Must have a report job id or a profile configuration id.");
    return nullptr;
  }
  // A run stores its report's id but not the profile job's, so SU_ID is reached through the join
  // to REPORT.
  ReposSqlBuilder query =
      statement("SELECT a.JOB_ID, a.JOB_DATE, a.JOB_DESC FROM %s a, %s b WHERE a.RPT_ID=b.RPT_ID",
                {kJOB, kREPORT});
  // The text already has its WHERE, so the conditions are added to that one. With reportId 7 and
  // profileJobId -1 the runs of report 7 come back whatever their profile job; with both given, a
  // run has to match both.
  query.whereOpened()
      .where("b.RPT_ID=?", ReposFilter::id(reportId))
      .where("b.SU_ID=?", ReposFilter::id(profileJobId))
      .append(" ORDER BY a.JOB_ID DESC");
  return preparedSelect(query);
}

ReposDataAccessCursor* ProfileRDAImpl::getExecutionLog(int jobId) {
  // These are inner joins: an entry whose TBL_ID or DSN_ID finds no row is missing from the
  // listing.
  return select(
      "SELECT D.DSN_NAME, T.TBL_CAT, T.TBL_SCH, T.TBL_NM, T.TBL_FILT, E.EL_TASK, E.EL_STAT, "
      "E.EL_SECS, E.EL_MSG FROM %s E, %s D, %s T WHERE E.TBL_ID=T.TBL_ID AND E.DSN_ID=D.DSN_ID "
      "AND D.JOB_ID=? ORDER BY E.EL_ID",
      {kEXELOG, kDSN, kTBL}, {jobId});
}

ReposDataAccessCursor* ProfileRDAImpl::getJobConfigValue(int jobId, const ZrbString& key) {
  ReposSqlBuilder query = statement("SELECT JC_VALUE FROM %s WHERE JOB_ID=?", kJOBCFG, {jobId});
  // The result is a cursor over JC_VALUE, not the value; a key that the job does not have gives a
  // cursor without rows.
  return select(whereText(query.whereOpened(), kJOBCFG, "JC_KEY", stored(key)));
}

ReposDataAccessCursor* ProfileRDAImpl::getJobsOfTable(const ZrbString& dsnName,
                                                      const ZrbString& catalog,
                                                      const ZrbString& schema,
                                                      const ZrbString& table) {
  // The first name fills the column list; the other four have to follow the aliases a to d of
  // kProfiledTables: run, data source, table, report. In another order the text would still
  // format, but the joins would name the wrong tables.
  ReposSqlBuilder query = statement(
      kProfiledTables, {SqlName::constant(kJobsOfTableColumns), kJOB, kDSN, kTBL, kREPORT});
  whereName(query.whereOpened(), kDSN, "DSN_NAME", dsnName, "b");
  whereName(query, kTBL, "TBL_CAT", catalog, "c");
  whereName(query, kTBL, "TBL_SCH", schema, "c");
  whereName(query, kTBL, "TBL_NM", table, "c").append(" ORDER BY a.JOB_DATE DESC");
  return select(query);
}

ReposDataAccessCursor* ProfileRDAImpl::getReport(int reportId) {
  return select("SELECT %s FROM %s WHERE RPT_ID=?", {SqlName::columnsOf(kREPORT), kREPORT},
                {reportId});
}

ReposDataAccessCursor* ProfileRDAImpl::getProfiledTables(const ZrbString* dsnName,
                                                         const ZrbString* catalog,
                                                         const ZrbString* schema,
                                                         const ZrbString* table) {
  ReposSqlBuilder query = statement(
      kProfiledTables, {SqlName::constant(kProfiledTableColumns), kJOB, kDSN, kTBL, kREPORT});
  query.whereOpened();
  const struct {
    TableKey key;
    const char* alias;
    const char* column;
    const ZrbString* filter;
  } filters[] = {{kDSN, "b", "DSN_NAME", dsnName},
                 {kTBL, "c", "TBL_CAT", catalog},
                 {kTBL, "c", "TBL_SCH", schema},
                 {kTBL, "c", "TBL_NM", table}};
  for (const auto& [key, alias, column, filter] : filters) {
    // A null pointer leaves its column unfiltered, so four nulls list the profiled tables of all
    // runs. The alias must be the one that kProfiledTables gives the table.
    if (filter != nullptr) whereName(query, key, column, *filter, alias);
  }
  query.append(" ORDER BY b.DSN_NAME, c.TBL_CAT, c.TBL_SCH, c.TBL_NM, a.JOB_DATE DESC");
  return select(query);
}

ReposDataAccessCursor* ProfileRDAImpl::getReportsInFolder(int folderId) {
  return select("SELECT %s FROM %s WHERE FLDR_ID=?", {SqlName::columnsOf(kREPORT), kREPORT},
                {folderId});
}

// Has the same effect and result as setReportProfileJob(), so a change there reaches the callers
// of both.
bool ProfileRDAImpl::setReportProfileJob2(int profileJobId, int reportId) {
  return setReportProfileJob(profileJobId, reportId);
}

bool ProfileRDAImpl::updateReport(int reportId, int folderId, const ZrbString& name,
                                  const ZrbString& user, int profileJobId) {
  ReposSqlBuilder query = statement("UPDATE %s", kREPORT);
  // The date is set on each call, so the SET list is not empty even if nothing else is given. With
  // folderId 3 and profileJobId -1 the folder changes and SU_ID stays as it is; detaching a report
  // therefore takes setReportProfileJob().
  query.set("RPT_MODT=?", StatementParam::date(ZrbDate::currentDate()))
      .set("FLDR_ID=?", ReposFilter::id(folderId))
      .set("RPT_NAME=?", ReposFilter::text(name))
      .set("RPT_USER=?", ReposFilter::text(user))
      .set("SU_ID=?", ReposFilter::id(profileJobId))
      .where("RPT_ID=?", reportId);
  return preparedExec(query);
}
