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

bool ProfileRDAImpl::insertTableNote(int, char, const ZrbString&, const ZrbString&, int, int*) {
  return notBuilt<bool>("insertTableNote");
}

bool ProfileRDAImpl::insertFieldNote(int, const ZrbString&, const ZrbString&, int, int*) {
  return notBuilt<bool>("insertFieldNote");
}

bool ProfileRDAImpl::insertAlert(int, const ZrbString&, const ZrbString&, const ZrbString&,
                                 const ZrbString&, const ZrbString&, const ZrbString&,
                                 const ZrbString&, const ZrbString&, const ZrbString&,
                                 const ZrbString&, const ZrbString&, const ZrbString&, int*) {
  return notBuilt<bool>("insertAlert");
}

bool ProfileRDAImpl::insertAlertProperty(int, const ZrbString&, const ZrbString&) {
  return notBuilt<bool>("insertAlertProperty");
}

bool ProfileRDAImpl::insertChart(int, int, const ZrbString&, const ZrbString&, int*) {
  return notBuilt<bool>("insertChart");
}

bool ProfileRDAImpl::insertChartTable(int, const ZrbString&, const ZrbString&, const ZrbString&,
                                      const ZrbString&, const ZrbString&, const ZrbString&) {
  return notBuilt<bool>("insertChartTable");
}

bool ProfileRDAImpl::insertChartCategory(int, int) { return notBuilt<bool>("insertChartCategory"); }

bool ProfileRDAImpl::insertChartData(int, const ZrbString&, int, const ZrbString&) {
  return notBuilt<bool>("insertChartData");
}

bool ProfileRDAImpl::insertCustomMetricOutput(int, int, int, const ZrbString&, const ZrbString&,
                                              const ZrbString&, const ZrbString&, int) {
  return notBuilt<bool>("insertCustomMetricOutput");
}

bool ProfileRDAImpl::insertBusinessRuleOutput(int, int, int, int, const ZrbString&,
                                              const ZrbString&, int) {
  return notBuilt<bool>("insertBusinessRuleOutput");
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

ReposDataAccessCursor* ProfileRDAImpl::getTableNotes(int, char, int) {
  return notBuilt<ReposDataAccessCursor*>("getTableNotes");
}

ReposDataAccessCursor* ProfileRDAImpl::getFieldNotes(int, int) {
  return notBuilt<ReposDataAccessCursor*>("getFieldNotes");
}

ReposDataAccessCursor* ProfileRDAImpl::getAlerts(int) {
  return notBuilt<ReposDataAccessCursor*>("getAlerts");
}

ReposDataAccessCursor* ProfileRDAImpl::getAlertProperties(int) {
  return notBuilt<ReposDataAccessCursor*>("getAlertProperties");
}

ReposDataAccessCursor* ProfileRDAImpl::getCategoryCharts(const ZrbString&, int, int, int, int) {
  return notBuilt<ReposDataAccessCursor*>("getCategoryCharts");
}

ReposDataAccessCursor* ProfileRDAImpl::getTableCharts(const ZrbString&, int, int, int,
                                                      const ZrbString&, const ZrbString&,
                                                      const ZrbString&, const ZrbString&,
                                                      const ZrbString&, char) {
  return notBuilt<ReposDataAccessCursor*>("getTableCharts");
}

ReposDataAccessCursor* ProfileRDAImpl::getChartData(int) {
  return notBuilt<ReposDataAccessCursor*>("getChartData");
}

ReposDataAccessCursor* ProfileRDAImpl::getCustomMetricOutputs(int) {
  return notBuilt<ReposDataAccessCursor*>("getCustomMetricOutputs");
}

ReposDataAccessCursor* ProfileRDAImpl::getCustomMetricTrend(int, const ZrbString&) {
  return notBuilt<ReposDataAccessCursor*>("getCustomMetricTrend");
}

ReposDataAccessCursor* ProfileRDAImpl::getCustomMetricOutputsOfTable(
    int, const ZrbString&, const ZrbString&, const ZrbString&, const ZrbString&, const ZrbString&) {
  return notBuilt<ReposDataAccessCursor*>("getCustomMetricOutputsOfTable");
}

ReposDataAccessCursor* ProfileRDAImpl::getBusinessRuleOutputs(int, int) {
  return notBuilt<ReposDataAccessCursor*>("getBusinessRuleOutputs");
}

ReposDataAccessCursor* ProfileRDAImpl::getBusinessRuleLog(int, int, bool) {
  return notBuilt<ReposDataAccessCursor*>("getBusinessRuleLog");
}

ReposDataAccessCursor* ProfileRDAImpl::getBusinessRuleTrend(int, const ZrbString&) {
  return notBuilt<ReposDataAccessCursor*>("getBusinessRuleTrend");
}

ReposDataAccessCursor* ProfileRDAImpl::getBusinessRuleOutputsOfTable(
    int, const ZrbString&, const ZrbString&, const ZrbString&, const ZrbString&, const ZrbString&) {
  return notBuilt<ReposDataAccessCursor*>("getBusinessRuleOutputsOfTable");
}

ReposDataAccessCursor* ProfileRDAImpl::getTableNotesOfJob(int) {
  return notBuilt<ReposDataAccessCursor*>("getTableNotesOfJob");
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

bool ProfileRDAImpl::deleteTableNote(int) { return notBuilt<bool>("deleteTableNote"); }

bool ProfileRDAImpl::deleteFieldNote(int) { return notBuilt<bool>("deleteFieldNote"); }

bool ProfileRDAImpl::renameChart(int, const ZrbString&) { return notBuilt<bool>("renameChart"); }

bool ProfileRDAImpl::setChartCategory(int, const ZrbString&, int) {
  return notBuilt<bool>("setChartCategory");
}

bool ProfileRDAImpl::updateChartTable(int, const ZrbString&, const ZrbString&, const ZrbString&,
                                      const ZrbString&, const ZrbString&, const ZrbString&) {
  return notBuilt<bool>("updateChartTable");
}

bool ProfileRDAImpl::deleteChartsOfJob(int) { return notBuilt<bool>("deleteChartsOfJob"); }

bool ProfileRDAImpl::deleteChart(int) { return notBuilt<bool>("deleteChart"); }

bool ProfileRDAImpl::deleteChartData(int) { return notBuilt<bool>("deleteChartData"); }

bool ProfileRDAImpl::beginBusinessRuleLog() { return notBuilt<bool>("beginBusinessRuleLog"); }

bool ProfileRDAImpl::addBusinessRuleLogRow(int, int, int, int, int, const ZrbString&) {
  return notBuilt<bool>("addBusinessRuleLogRow");
}

bool ProfileRDAImpl::endBusinessRuleLog() { return notBuilt<bool>("endBusinessRuleLog"); }
