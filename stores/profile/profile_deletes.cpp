// Deleting runs and reports with everything that hangs off them, and the lifecycle of a profile
// job: its update, the clearing of its parts and its deletion with its report.

#include "stores/kit/object_types.h"
#include "stores/profile/profile_rdaimpl.h"
#include "stores/profile/profile_tables.h"

namespace {

// The lists of ids a deletion of runs keeps, by the key column that names them.
constexpr std::string_view kRunIds = "JOB_ID";
constexpr std::string_view kReportIds = "RPT_ID";
constexpr std::string_view kCascadeLists[] = {kRunIds,  kReportIds, "AL_ID", "DSN_ID", "TBL_ID",
                                              "FLD_ID", "CH_ID",    "CM_ID", "DOM_ID", "RDACFGID"};

// The tables a run and a report own, parent before child: each table's rows go by the ids of
// its parent key, after the ids of its child key (where others hang off it) have been collected.
constexpr CascadeTable profileCascadeKeys[] = {
    {{{"JOB"}}, "JOB_ID"},    {{{"JOBCFG"}}, "JOB_ID"},          {{{"RDACFG"}}, "JOB_ID"},
    {{{"FLDRDA"}}, "JOB_ID"}, {{{"RDARES"}}, "JOB_ID"},          {{{"ALERT"}}, "JOB_ID", "AL_ID"},
    {{{"ALPROP"}}, "AL_ID"},  {{{"DSN"}}, "JOB_ID", "DSN_ID"},   {{{"TBL"}}, "DSN_ID", "TBL_ID"},
    {{{"TBLNOT"}}, "TBL_ID"}, {{{"EXELOG"}}, "TBL_ID"},          {{{"PBROUT"}}, "TBL_ID"},
    {{{"PBRLOG"}}, "TBL_ID"}, {{{"PCMOUT"}}, "TBL_ID", "CM_ID"}, {{{"FLD"}}, "TBL_ID", "FLD_ID"},
    {{{"FLDPRP"}}, "FLD_ID"}, {{{"PATDST"}}, "FLD_ID"},          {{{"PTILE"}}, "FLD_ID"},
    {{{"FLDNOT"}}, "FLD_ID"}, {{{"MCDIST"}}, "FLD_ID"},          {{{"PKFK"}}, "FLD_ID"},
    {{{"OUTLR"}}, "FLD_ID"},  {{{"REDUN2"}}, "FLD_ID"},          {{{"FLDRDA"}}, "FLD_ID"},
    {{{"FRQDST"}}, "FLD_ID"}, {{{"FLDGCM"}}, "FLD_ID"},          {{{"CHT"}}, "RPT_ID", "CH_ID"},
    {{{"CHTDAT"}}, "CH_ID"},  {{{"CHTTAB"}}, "CH_ID"},           {{{"CHTCAT"}}, "CH_ID"},
};

}  // namespace

bool ProfileRDAImpl::deleteReport(int firstJobId, int lastJobId, int reportId,
                                  bool endCallerTransaction) {
  if (reportId == -1 || !hasDataAccess()) return false;
  // Only a transaction the caller holds may be ended for it.
  const bool callerLevel = getDataAccess()->inTransaction();
  std::vector<int> dropList;
  if (!deleteReportRows(firstJobId, lastJobId, reportId, dropList)) return false;
  if (endCallerTransaction && callerLevel && !getDataAccess()->endTransaction(true)) {
    // The failed end has rolled the caller's transaction back and taken its level.
    logFailure();
    return false;
  }
  dropFrequencyTables(dropList);
  return true;
}

bool ProfileRDAImpl::deleteReportRows(int firstJobId, int lastJobId, int reportId,
                                      std::vector<int>& dropList) {
  return inTransaction([&] {
    std::vector<int> runs;
    const ReposSqlBuilder runsOfReport = statement("SELECT JOB_ID FROM %s", kJOB)
                                             .where("RPT_ID=?", reportId)
                                             .where("JOB_ID>=?", firstJobId, firstJobId != -1)
                                             .where("JOB_ID<=?", lastJobId, lastJobId != -1);
    if (!readIds(runsOfReport, runs)) return false;
    for (int run : runs) {
      int sameTable = -1;
      readInt("SELECT JC_VALUE FROM %s WHERE JOB_ID=? AND JC_KEY=?", kJOBCFG,
              {run, "SAME_FREQ_TABLE"}, &sameTable);
      // The fields the cascade takes with the run, reached as it reaches them: through the
      // tables of the run's sources (TBL.DSN_ID and FLD.TBL_ID are indexed, FLD.DSN_ID is not).
      if (sameTable < 1 && !readIds("SELECT c.FLD_ID FROM %s a, %s b, %s c WHERE a.JOB_ID=? AND "
                                    "b.DSN_ID=a.DSN_ID AND c.TBL_ID=b.TBL_ID",
                                    {kDSN, kTBL, kFLD}, {run}, dropList))
        return false;
    }
    // A range of runs takes the report and its charts only when it leaves no run of the report.
    int remaining = 0;
    const bool bounded = firstJobId != -1 || lastJobId != -1;
    if (bounded && !count("SELECT COUNT(*) FROM %s WHERE RPT_ID=?", kJOB, {reportId}, &remaining))
      return false;
    const bool reportGoes = !bounded || remaining == static_cast<int>(runs.size());
    return deleteJobResults(reportGoes ? reportId : -1, runs) &&
           (!reportGoes || exec("DELETE FROM %s WHERE RPT_ID=?", kREPORT, {reportId}));
  });
}

bool ProfileRDAImpl::deleteJobResults(int reportId, const std::vector<int>& jobIds) {
  IdLists lists(kCascadeLists);
  *lists.find(kRunIds) = jobIds;
  if (reportId != -1) lists.find(kReportIds)->push_back(reportId);
  return inTransaction([&] { return runCascade(profileCascadeKeys, lists); });
}

bool ProfileRDAImpl::dropFrequencyTables(const std::vector<int>& fieldIds) {
  ReposDataAccess* dataAccess = getDataAccess();
  if (dataAccess == nullptr) return true;
  for (int field : fieldIds) {
    const ZrbString table = dataAccess->getTableName(kFRQDST.key, false, field);
    if (!dataAccess->dropFrequencyIndexes(table, field)) logFailure();
    if (!dataAccess->dropTable(table)) logFailure();
  }
  return true;
}

bool ProfileRDAImpl::deleteProfileJobDetails(int jobId) {
  return inTransaction([&] {
    for (TableKey table : kJobPartTables)
      if (!exec("DELETE FROM %s WHERE SU_ID=?", table, {jobId})) return false;
    return true;
  });
}

bool ProfileRDAImpl::deleteProfileJob(int jobId) { return deleteProfileJob(jobId, nullptr); }

bool ProfileRDAImpl::deleteProfileJob(int jobId, const KnownObjectPath* known) {
  std::vector<int> dropList;
  const bool deleted = deleteObject(
      kObjectTypeProfileJob.view(), jobId, "profile",
      [&] {
        std::vector<int> reports;
        if (!deleteProfileJobDetails(jobId) ||
            !exec("DELETE FROM %s WHERE SU_ID=?", kJSETUP, {jobId}) ||
            !readIds(
                statement("SELECT RPT_ID FROM %s WHERE SU_ID=? ORDER BY RPT_ID", kREPORT, {jobId}),
                reports))
          return false;
        if (reports.empty()) return true;
        // The first report goes with the job; any other attached to it is detached and keeps its
        // runs.
        return exec("UPDATE %s SET SU_ID=-1 WHERE SU_ID=? AND RPT_ID<>?", kREPORT,
                    {jobId, reports.front()}) &&
               deleteReportRows(-1, -1, reports.front(), dropList);
      },
      known);
  if (deleted) dropFrequencyTables(dropList);
  return deleted;
}

bool ProfileRDAImpl::updateProfileJob(int jobId, const ZrbString& name,
                                      const ZrbString& description, double editDate,
                                      const ZrbString& editingUser, int folderId) {
  if (!hasDataAccess()) return false;
  // Inside a caller's transaction the change is the caller's to announce.
  const bool callerLevel = getDataAccess()->inTransaction();
  ZrbString storedName;
  if (!callerLevel)
    firstRow("SELECT SU_NAME FROM %s WHERE SU_ID=?", kJSETUP, {jobId},
             [&](ReposDataAccessCursor& row) { storedName = row.getString(0); });
  if (!exec("UPDATE %s SET SU_NAME=?, SU_DESC=?, SU_EDDAT=?, SU_EDUSR=?, FLDR_ID=? WHERE SU_ID=?",
            kJSETUP,
            {stored(name), stored(description), editDate, stored(editingUser), folderId, jobId}))
    return false;
  if (!callerLevel)
    postObjectUpdate(getDataAccess(), kObjectTypeProfileJob.view(), jobId, ZrbString(), storedName,
                     name);
  return true;
}
