// The operations of the profile store whose bodies are still to come: each answers its failure
// value and logs RL1343 naming itself. An area that is built takes its operations out of here
// into a file of its own.

#include "stores/profile/profile_rdaimpl.h"

int ProfileRDAImpl::insertProfileJob(const ZrbString&, const ZrbString&, const ZrbString&, double,
                                     double, const ZrbString&, const ZrbString&, int) {
  return notBuilt<int>("insertProfileJob");
}

bool ProfileRDAImpl::insertProfileJobKeyValue(int, const ZrbString&, const ZrbString&) {
  return notBuilt<bool>("insertProfileJobKeyValue");
}

int ProfileRDAImpl::insertProfileJobRDACfg(int, const ZrbString&, const ZrbString&,
                                           const ZrbString&, const ZrbString&, const ZrbString&) {
  return notBuilt<int>("insertProfileJobRDACfg");
}

int ProfileRDAImpl::insertProfileJobDSN(int, const ZrbString&, const ZrbString&, const ZrbString&) {
  return notBuilt<int>("insertProfileJobDSN");
}

int ProfileRDAImpl::insertProfileJobTable(int, int, const ZrbString&, const ZrbString&,
                                          const ZrbString&, const ZrbString&, const ZrbString&,
                                          const ZrbString&, int, const ZrbString&, const ZrbString&,
                                          const ZrbString&, int, int, int, const ZrbString&, int,
                                          int, const ZrbString&) {
  return notBuilt<int>("insertProfileJobTable");
}

int ProfileRDAImpl::insertProfileJobField(int, int, int, const ZrbString&, const ZrbString&, int) {
  return notBuilt<int>("insertProfileJobField");
}

bool ProfileRDAImpl::insertProfileJobFieldCfg(int, int, const ZrbString&, const ZrbString&,
                                              const ZrbString&, const ZrbString&, const ZrbString&,
                                              const ZrbString&) {
  return notBuilt<bool>("insertProfileJobFieldCfg");
}

bool ProfileRDAImpl::insertProfileJobFieldMetric(int, int, int, int, const ZrbString&,
                                                 const ZrbString&) {
  return notBuilt<bool>("insertProfileJobFieldMetric");
}

bool ProfileRDAImpl::insertProfileJobFieldProperty(int, int, int, int, const ZrbString&,
                                                   const ZrbString&) {
  return notBuilt<bool>("insertProfileJobFieldProperty");
}

bool ProfileRDAImpl::insertProfileJobFieldLink(int, int, const ZrbString&, const ZrbString&,
                                               const ZrbString&, const ZrbString&, const ZrbString&,
                                               const ZrbString&, const ZrbString&) {
  return notBuilt<bool>("insertProfileJobFieldLink");
}

int ProfileRDAImpl::insertProfileJobTableMetric(int, int, int, const ZrbString&, const ZrbString&) {
  return notBuilt<int>("insertProfileJobTableMetric");
}

bool ProfileRDAImpl::insertProfileJobTableMetricFieldMap(int, int, int, int, const ZrbString&,
                                                         const ZrbString&, const ZrbString&,
                                                         const ZrbString&, const ZrbString&) {
  return notBuilt<bool>("insertProfileJobTableMetricFieldMap");
}

int ProfileRDAImpl::insertProfileJobTableRule(int, int, int, const ZrbString&, int, int,
                                              const ZrbString&) {
  return notBuilt<int>("insertProfileJobTableRule");
}

bool ProfileRDAImpl::insertProfileJobTableRuleField(int, int, int, int, const ZrbString&,
                                                    const ZrbString&, const ZrbString&) {
  return notBuilt<bool>("insertProfileJobTableRuleField");
}

bool ProfileRDAImpl::insertProfileJobGlobalMetric(int, const ZrbString&, const ZrbString&) {
  return notBuilt<bool>("insertProfileJobGlobalMetric");
}

int ProfileRDAImpl::insertProfileJobAlert(int, const ZrbString&, const ZrbString&, const ZrbString&,
                                          const ZrbString&, const ZrbString&, const ZrbString&,
                                          const ZrbString&, const ZrbString&, const ZrbString&,
                                          const ZrbString&, const ZrbString&) {
  return notBuilt<int>("insertProfileJobAlert");
}

bool ProfileRDAImpl::setProfileJobAlertProperty(int, int, const ZrbString&, const ZrbString&) {
  return notBuilt<bool>("setProfileJobAlertProperty");
}

int ProfileRDAImpl::insertProfileJobChart(int, const ZrbString&, const ZrbString&, const ZrbString&,
                                          const ZrbString&, const ZrbString&, const ZrbString&,
                                          const ZrbString&, const ZrbString&) {
  return notBuilt<int>("insertProfileJobChart");
}

bool ProfileRDAImpl::insertProfileJobChartProperty(int, int, const ZrbString&, int,
                                                   const ZrbString&) {
  return notBuilt<bool>("insertProfileJobChartProperty");
}

bool ProfileRDAImpl::insertProfileJobTableMetricFieldMap2(int, int, int, int, const ZrbString&,
                                                          const ZrbString&, const ZrbString&,
                                                          const ZrbString&, const ZrbString&) {
  return notBuilt<bool>("insertProfileJobTableMetricFieldMap2");
}

ReposDataAccessCursor* ProfileRDAImpl::getProfileJobs() {
  return notBuilt<ReposDataAccessCursor*>("getProfileJobs");
}

ReposDataAccessCursor* ProfileRDAImpl::getProfileJobById(int) {
  return notBuilt<ReposDataAccessCursor*>("getProfileJobById");
}

ReposDataAccessCursor* ProfileRDAImpl::getProfileJob(int, const ZrbString&, const ZrbString&) {
  return notBuilt<ReposDataAccessCursor*>("getProfileJob");
}

ReposDataAccessCursor* ProfileRDAImpl::getProfileJobKeyValues(int) {
  return notBuilt<ReposDataAccessCursor*>("getProfileJobKeyValues");
}

ReposDataAccessCursor* ProfileRDAImpl::getProfileJobDSNs(int) {
  return notBuilt<ReposDataAccessCursor*>("getProfileJobDSNs");
}

ReposDataAccessCursor* ProfileRDAImpl::getProfileJobTables(int) {
  return notBuilt<ReposDataAccessCursor*>("getProfileJobTables");
}

ReposDataAccessCursor* ProfileRDAImpl::getProfileJobFields(int, int) {
  return notBuilt<ReposDataAccessCursor*>("getProfileJobFields");
}

ReposDataAccessCursor* ProfileRDAImpl::getProfileJobFieldMetrics(int, int, int) {
  return notBuilt<ReposDataAccessCursor*>("getProfileJobFieldMetrics");
}

ReposDataAccessCursor* ProfileRDAImpl::getProfileJobTableMetricFieldMap(int, int,
                                                                        const ZrbString&) {
  return notBuilt<ReposDataAccessCursor*>("getProfileJobTableMetricFieldMap");
}

ReposDataAccessCursor* ProfileRDAImpl::getProfileJobTableMetricFieldMaps(int, int) {
  return notBuilt<ReposDataAccessCursor*>("getProfileJobTableMetricFieldMaps");
}

ReposDataAccessCursor* ProfileRDAImpl::getCustomMetricInputs(const ZrbString&) {
  return notBuilt<ReposDataAccessCursor*>("getCustomMetricInputs");
}

ReposDataAccessCursor* ProfileRDAImpl::getProfileJobFieldProperties(int, int, int) {
  return notBuilt<ReposDataAccessCursor*>("getProfileJobFieldProperties");
}

ReposDataAccessCursor* ProfileRDAImpl::getProfileJobFieldLinks(int, const ZrbString&) {
  return notBuilt<ReposDataAccessCursor*>("getProfileJobFieldLinks");
}

ReposDataAccessCursor* ProfileRDAImpl::getProfileJobTableMetrics(int) {
  return notBuilt<ReposDataAccessCursor*>("getProfileJobTableMetrics");
}

ReposDataAccessCursor* ProfileRDAImpl::getProfileJobTableRules(int) {
  return notBuilt<ReposDataAccessCursor*>("getProfileJobTableRules");
}

ReposDataAccessCursor* ProfileRDAImpl::getProfileJobTableRuleFields(int, int, int) {
  return notBuilt<ReposDataAccessCursor*>("getProfileJobTableRuleFields");
}

ReposDataAccessCursor* ProfileRDAImpl::getProfileJobRDACfgs(int) {
  return notBuilt<ReposDataAccessCursor*>("getProfileJobRDACfgs");
}

ReposDataAccessCursor* ProfileRDAImpl::findProfileJobRDACfg(int, const ZrbString&, const ZrbString&,
                                                            const ZrbString&, const ZrbString&) {
  return notBuilt<ReposDataAccessCursor*>("findProfileJobRDACfg");
}

ReposDataAccessCursor* ProfileRDAImpl::getProfileJobFieldCfgs(int, int) {
  return notBuilt<ReposDataAccessCursor*>("getProfileJobFieldCfgs");
}

ReposDataAccessCursor* ProfileRDAImpl::getProfileJobGlobalMetrics(int) {
  return notBuilt<ReposDataAccessCursor*>("getProfileJobGlobalMetrics");
}

ReposDataAccessCursor* ProfileRDAImpl::getProfileJobAlerts(int) {
  return notBuilt<ReposDataAccessCursor*>("getProfileJobAlerts");
}

ReposDataAccessCursor* ProfileRDAImpl::getProfileJobAlertProperties(int) {
  return notBuilt<ReposDataAccessCursor*>("getProfileJobAlertProperties");
}

ReposDataAccessCursor* ProfileRDAImpl::getProfileJobCharts(int) {
  return notBuilt<ReposDataAccessCursor*>("getProfileJobCharts");
}

ReposDataAccessCursor* ProfileRDAImpl::getProfileJobChartProperties(int) {
  return notBuilt<ReposDataAccessCursor*>("getProfileJobChartProperties");
}

ReposDataAccessCursor* ProfileRDAImpl::getProfileJobRules(int) {
  return notBuilt<ReposDataAccessCursor*>("getProfileJobRules");
}

ReposDataAccessCursor* ProfileRDAImpl::getProfileJobSourceTables(int) {
  return notBuilt<ReposDataAccessCursor*>("getProfileJobSourceTables");
}

bool ProfileRDAImpl::findProfileJobDSN(int, const ZrbString&, int*) {
  return notBuilt<bool>("findProfileJobDSN");
}

bool ProfileRDAImpl::findProfileJobTable(int, int, const ZrbString&, const ZrbString&,
                                         const ZrbString&, const ZrbString&, const ZrbString&,
                                         const ZrbString&, const ZrbString&, int*) {
  return notBuilt<bool>("findProfileJobTable");
}

bool ProfileRDAImpl::findProfileJobFieldCfgs(int, const ZrbString&, const ZrbString&,
                                             const ZrbString&, const ZrbString&, const ZrbString&) {
  return notBuilt<bool>("findProfileJobFieldCfgs");
}

bool ProfileRDAImpl::deleteProfileJobDetails(int) {
  return notBuilt<bool>("deleteProfileJobDetails");
}

bool ProfileRDAImpl::deleteProfileJob(int) { return notBuilt<bool>("deleteProfileJob"); }

bool ProfileRDAImpl::updateProfileJob(int, const ZrbString&, const ZrbString&, double,
                                      const ZrbString&, int) {
  return notBuilt<bool>("updateProfileJob");
}

bool ProfileRDAImpl::findProfileJobByName(const ZrbString&, int) {
  return notBuilt<bool>("findProfileJobByName");
}

bool ProfileRDAImpl::deleteReport(int, int, int, bool) { return notBuilt<bool>("deleteReport"); }
