// Reports (REPORT), the runs of a report (JOB), a run's settings (JOBCFG) and its execution
// log (EXELOG).

#include "stores/profile/profile_rdaimpl.h"

bool ProfileRDAImpl::setReportProfileJob(int, int) { return notBuilt<bool>("setReportProfileJob"); }

bool ProfileRDAImpl::insertReport(int, int, const ZrbString&, double, const ZrbString&, int*) {
  return notBuilt<bool>("insertReport");
}

bool ProfileRDAImpl::insertJob(const ZrbString&, double, int, int*) {
  return notBuilt<bool>("insertJob");
}

bool ProfileRDAImpl::insertExecutionLog(int, int, const ZrbString&, const ZrbString&, int,
                                        const ZrbString&) {
  return notBuilt<bool>("insertExecutionLog");
}

bool ProfileRDAImpl::insertJobConfig(int, const ZrbString&, const ZrbString&) {
  return notBuilt<bool>("insertJobConfig");
}

ReposDataAccessCursor* ProfileRDAImpl::getReportsOfProfileJob(int) {
  return notBuilt<ReposDataAccessCursor*>("getReportsOfProfileJob");
}

ReposDataAccessCursor* ProfileRDAImpl::getDetachedReports() {
  return notBuilt<ReposDataAccessCursor*>("getDetachedReports");
}

int ProfileRDAImpl::getJobCount(int) { return notBuilt<int>("getJobCount"); }

ReposDataAccessCursor* ProfileRDAImpl::getJobs(int, int) {
  return notBuilt<ReposDataAccessCursor*>("getJobs");
}

ReposDataAccessCursor* ProfileRDAImpl::getExecutionLog(int) {
  return notBuilt<ReposDataAccessCursor*>("getExecutionLog");
}

ReposDataAccessCursor* ProfileRDAImpl::getJobConfigValue(int, const ZrbString&) {
  return notBuilt<ReposDataAccessCursor*>("getJobConfigValue");
}

ReposDataAccessCursor* ProfileRDAImpl::getJobsOfTable(const ZrbString&, const ZrbString&,
                                                      const ZrbString&, const ZrbString&) {
  return notBuilt<ReposDataAccessCursor*>("getJobsOfTable");
}

ReposDataAccessCursor* ProfileRDAImpl::getReport(int) {
  return notBuilt<ReposDataAccessCursor*>("getReport");
}

ReposDataAccessCursor* ProfileRDAImpl::getProfiledTables(const ZrbString*, const ZrbString*,
                                                         const ZrbString*, const ZrbString*) {
  return notBuilt<ReposDataAccessCursor*>("getProfiledTables");
}

ReposDataAccessCursor* ProfileRDAImpl::getReportsInFolder(int) {
  return notBuilt<ReposDataAccessCursor*>("getReportsInFolder");
}

bool ProfileRDAImpl::setReportProfileJob2(int, int) {
  return notBuilt<bool>("setReportProfileJob2");
}

bool ProfileRDAImpl::updateReport(int, int, const ZrbString&, const ZrbString&, int) {
  return notBuilt<bool>("updateReport");
}
