// The monitoring store's operations on task rules, rule events, execution properties, custom
// metrics and dashboard objects, whose bodies are not built yet: until then each fails with RL1343
// naming itself. They stand in the order of the interface.

#include "stores/core/monitor_rdaimpl.h"

namespace {

// Each failNotAvailable call here takes this as its first argument, so the refusals share one
// class name. The method name beside it is a literal in each body and does not follow a rename, so
// change the two together.
constexpr std::string_view kStore = "MonitorRDAImpl";

}  // namespace

// The parameters stay unnamed because the body reads none of them: a null string or a negative
// number gives the same refusal as good values. The result of failNotAvailable is passed straight
// on as the method's own.
bool MonitorRDAImpl::insertTaskRuleEvent(int, int, int, const ZrbString&, const ZrbString&) {
  return failNotAvailable(kStore, "insertTaskRuleEvent");
}

bool MonitorRDAImpl::insertTaskRuleWithDefaults(int, int) {
  return failNotAvailable(kStore, "insertTaskRuleWithDefaults");
}

// Nothing is written through the int*, so the caller's variable keeps the value it had before the
// call. Test the returned bool before using that variable; a null pointer does no harm here.
bool MonitorRDAImpl::insertCustomMetric(const ZrbString&, const ZrbString&, const ZrbString&,
                                        const ZrbString&, int*) {
  return failNotAvailable(kStore, "insertCustomMetric");
}

bool MonitorRDAImpl::insertExecutionPropertyType(const ZrbString&, const ZrbString&) {
  return failNotAvailable(kStore, "insertExecutionPropertyType");
}

bool MonitorRDAImpl::insertReportGroup(const ZrbString&, const ZrbString&, int, int, int, ZrbDate,
                                       const ZrbString&, const ZrbString&, int, int*) {
  return failNotAvailable(kStore, "insertReportGroup");
}

bool MonitorRDAImpl::insertDimension(const ZrbString&, const ZrbString&, const ZrbString&,
                                     const ZrbString&, int, int*) {
  return failNotAvailable(kStore, "insertDimension");
}

bool MonitorRDAImpl::insertDimensionGroup(int, int, int, ZrbReal) {
  return failNotAvailable(kStore, "insertDimensionGroup");
}

// None of the four const pointers is dereferenced, so neither their lengths nor null matter to
// this body. The last int* is left unwritten, as in insertCustomMetric.
bool MonitorRDAImpl::insertThreshold(const ZrbString&, const ZrbString&, const ZrbString&,
                                     const ZrbString&, int, int, const ZrbString*, const double*,
                                     const double*, const int*, int*) {
  return failNotAvailable(kStore, "insertThreshold");
}

bool MonitorRDAImpl::insertTaskRule(int, int, int, int, ZrbReal) {
  return failNotAvailable(kStore, "insertTaskRule");
}

// A method that returns a cursor cannot pass on the bool of failNotAvailable, so it drops that
// result and returns null. A caller must test the pointer before reading rows, and must take null
// as a failure, not as a task without rules.
ReposDataAccessCursor* MonitorRDAImpl::getTaskRules(int) {
  failNotAvailable(kStore, "getTaskRules");
  return nullptr;
}

ReposDataAccessCursor* MonitorRDAImpl::getTaskRuleEvents(int) {
  failNotAvailable(kStore, "getTaskRuleEvents");
  return nullptr;
}

ReposDataAccessCursor* MonitorRDAImpl::getCustomMetricByName(const ZrbString&) {
  failNotAvailable(kStore, "getCustomMetricByName");
  return nullptr;
}

ReposDataAccessCursor* MonitorRDAImpl::getExecutionPropertyTypes() {
  failNotAvailable(kStore, "getExecutionPropertyTypes");
  return nullptr;
}

ReposDataAccessCursor* MonitorRDAImpl::getExecutionProperties(int, int) {
  failNotAvailable(kStore, "getExecutionProperties");
  return nullptr;
}

ReposDataAccessCursor* MonitorRDAImpl::getReportGroups(int, const ZrbString&) {
  failNotAvailable(kStore, "getReportGroups");
  return nullptr;
}

ReposDataAccessCursor* MonitorRDAImpl::getReportGroupsByThreshold(int) {
  failNotAvailable(kStore, "getReportGroupsByThreshold");
  return nullptr;
}

// The two dates are not compared, so a reversed range ends in the same null as a valid one.
ReposDataAccessCursor* MonitorRDAImpl::getReportGroupExecutions(int, ZrbDate, ZrbDate) {
  failNotAvailable(kStore, "getReportGroupExecutions");
  return nullptr;
}

ReposDataAccessCursor* MonitorRDAImpl::getDimensions(int, const ZrbString&) {
  failNotAvailable(kStore, "getDimensions");
  return nullptr;
}

ReposDataAccessCursor* MonitorRDAImpl::getDimensionGroups(int, int) {
  failNotAvailable(kStore, "getDimensionGroups");
  return nullptr;
}

ReposDataAccessCursor* MonitorRDAImpl::getThresholds(int, const ZrbString&) {
  failNotAvailable(kStore, "getThresholds");
  return nullptr;
}

// Null here does not mean that no threshold matched. A caller that inserts when nothing is found
// must tell the two apart, or it would take this refusal for a free name.
ReposDataAccessCursor* MonitorRDAImpl::findThreshold(int, const ZrbString&, const ZrbString&) {
  failNotAvailable(kStore, "findThreshold");
  return nullptr;
}

ReposDataAccessCursor* MonitorRDAImpl::findDimension(int, const ZrbString&, const ZrbString&) {
  failNotAvailable(kStore, "findDimension");
  return nullptr;
}

// No row is removed, so code that replaces rules by deleting and then inserting them should stop
// when this call fails.
bool MonitorRDAImpl::deleteTaskRules(int) { return failNotAvailable(kStore, "deleteTaskRules"); }

bool MonitorRDAImpl::setExecutionProperty(int, int, const ZrbString&, const ZrbString&, bool) {
  return failNotAvailable(kStore, "setExecutionProperty");
}

bool MonitorRDAImpl::deleteExecutionProperty(int, int, const ZrbString&) {
  return failNotAvailable(kStore, "deleteExecutionProperty");
}

bool MonitorRDAImpl::deleteExecutionPropertyType(const ZrbString&, const ZrbString&) {
  return failNotAvailable(kStore, "deleteExecutionPropertyType");
}

// The signature is that of insertReportGroup with an int put in front and the closing int*
// dropped, so there is no output to leave unset: the bool is all the caller gets.
bool MonitorRDAImpl::updateReportGroup(int, const ZrbString&, const ZrbString&, int, int, int,
                                       ZrbDate, const ZrbString&, int) {
  return failNotAvailable(kStore, "updateReportGroup");
}

bool MonitorRDAImpl::deleteReportGroup(int) {
  return failNotAvailable(kStore, "deleteReportGroup");
}

bool MonitorRDAImpl::updateDimension(int, const ZrbString&, const ZrbString&, const ZrbString&,
                                     int) {
  return failNotAvailable(kStore, "updateDimension");
}

bool MonitorRDAImpl::deleteDimension(int) { return failNotAvailable(kStore, "deleteDimension"); }

bool MonitorRDAImpl::updateDimensionGroup(int, int, int, ZrbReal) {
  return failNotAvailable(kStore, "updateDimensionGroup");
}

bool MonitorRDAImpl::deleteDimensionGroups(int, int) {
  return failNotAvailable(kStore, "deleteDimensionGroups");
}

// Takes the same four const pointers as insertThreshold and reads none of them; the caller's
// arrays are left as they were.
bool MonitorRDAImpl::updateThreshold(int, const ZrbString&, const ZrbString&, const ZrbString&, int,
                                     int, const ZrbString*, const double*, const double*,
                                     const int*) {
  return failNotAvailable(kStore, "updateThreshold");
}

bool MonitorRDAImpl::deleteThreshold(int) { return failNotAvailable(kStore, "deleteThreshold"); }

// Its parameter types are exactly those of insertTaskRule, four ints and a ZrbReal, so the
// compiler will not notice if a call names the wrong one of the two.
bool MonitorRDAImpl::updateTaskRule(int, int, int, int, ZrbReal) {
  return failNotAvailable(kStore, "updateTaskRule");
}
