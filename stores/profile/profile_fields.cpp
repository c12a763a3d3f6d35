// What a run profiled: its data sources (DSN), their tables (TBL) and the tables' fields (FLD)
// with the standard metrics MET_0 .. MET_23.

#include "stores/profile/profile_rdaimpl.h"

bool ProfileRDAImpl::insertDataSource(int, const ZrbString&, const ZrbString&, const ZrbString&,
                                      int*) {
  return notBuilt<bool>("insertDataSource");
}

bool ProfileRDAImpl::insertTable(int, const ZrbString&, const ZrbString&, const ZrbString&,
                                 const ZrbString&, const ZrbString&, const ZrbString&, int, int*) {
  return notBuilt<bool>("insertTable");
}

bool ProfileRDAImpl::insertField(int, int, const ZrbString&, const ZrbString&, int*) {
  return notBuilt<bool>("insertField");
}

ReposDataAccessCursor* ProfileRDAImpl::getDataSources(int) {
  return notBuilt<ReposDataAccessCursor*>("getDataSources");
}

ReposDataAccessCursor* ProfileRDAImpl::getDataSource(int) {
  return notBuilt<ReposDataAccessCursor*>("getDataSource");
}

ReposDataAccessCursor* ProfileRDAImpl::getTables(int, int) {
  return notBuilt<ReposDataAccessCursor*>("getTables");
}

ReposDataAccessCursor* ProfileRDAImpl::getTable(int) {
  return notBuilt<ReposDataAccessCursor*>("getTable");
}

ReposDataAccessCursor* ProfileRDAImpl::getFields(int, int, int, int) {
  return notBuilt<ReposDataAccessCursor*>("getFields");
}

ReposDataAccessCursor* ProfileRDAImpl::findField(int, const ZrbString&, const ZrbString&,
                                                 const ZrbString&, const ZrbString&,
                                                 const ZrbString&, char) {
  return notBuilt<ReposDataAccessCursor*>("findField");
}

ReposDataAccessCursor* ProfileRDAImpl::getFieldSource(int) {
  return notBuilt<ReposDataAccessCursor*>("getFieldSource");
}

ReposDataAccessCursor* ProfileRDAImpl::getFieldMetricHistory(int, int, const ZrbString&,
                                                             const ZrbString&, const ZrbString&,
                                                             const ZrbString&, const ZrbString&,
                                                             char, int) {
  return notBuilt<ReposDataAccessCursor*>("getFieldMetricHistory");
}

ReposDataAccessCursor* ProfileRDAImpl::getFieldMetric(int, int) {
  return notBuilt<ReposDataAccessCursor*>("getFieldMetric");
}

ReposDataAccessCursor* ProfileRDAImpl::getTableFieldSummary(int, int) {
  return notBuilt<ReposDataAccessCursor*>("getTableFieldSummary");
}

bool ProfileRDAImpl::setTableRowCounts(int, int, int) {
  return notBuilt<bool>("setTableRowCounts");
}

bool ProfileRDAImpl::setFieldMetric(int, int, const ZrbDatavar&) {
  return notBuilt<bool>("setFieldMetric");
}
