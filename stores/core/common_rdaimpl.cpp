// The common store: the custom-metric operations whose bodies come with the custom metrics of
// the store. Until then each of those fails with RL1343 naming itself.

#include "stores/core/common_rdaimpl.h"

namespace {

// Turns the custom-metric calls below into failures. Control goes straight to failNotAvailable
// with the store name held here and the operation's own name, then leaves in the form the return
// type allows: bool operations pass on the helper's result, cursor reads return null and the one
// int operation returns -1. The parameters are unnamed and unread, so no id or text changes the
// outcome.
constexpr std::string_view kStore = "CommonRDAImpl";

}  // namespace

// --- Custom metrics -----------------------------------------------------------------------------

int CommonRDAImpl::insertCustomMetric(const ZrbString&, const ZrbString&, const ZrbString&,
                                      const ZrbString&) {
  // The helper's result is not returned as the id: a false would convert to 0, which a caller
  // could take for a number, so -1 follows as a separate statement.
  failNotAvailable(kStore, "insertCustomMetric");
  return -1;
}

bool CommonRDAImpl::insertCustomMetricField(int, const ZrbString&, const ZrbString&) {
  // The compiler does not tie this literal to the method, so a rename must change both.
  return failNotAvailable(kStore, "insertCustomMetricField");
}

bool CommonRDAImpl::insertCustomMetricFieldMap(int, int, int, const ZrbString&, const ZrbString&,
                                               const ZrbString&) {
  return failNotAvailable(kStore, "insertCustomMetricFieldMap");
}

bool CommonRDAImpl::insertRuleCustomMetric(int, int, int) {
  return failNotAvailable(kStore, "insertRuleCustomMetric");
}

bool CommonRDAImpl::clearCustomMetric(int) { return failNotAvailable(kStore, "clearCustomMetric"); }

ReposDataAccessCursor* CommonRDAImpl::getRuleCustomMetrics(int) {
  failNotAvailable(kStore, "getRuleCustomMetrics");
  // Null says the read failed; a read that finds nothing gives a cursor without rows instead.
  return nullptr;
}

ReposDataAccessCursor* CommonRDAImpl::getCustomMetricFields(int) {
  failNotAvailable(kStore, "getCustomMetricFields");
  return nullptr;
}

ReposDataAccessCursor* CommonRDAImpl::getCustomMetricFieldMap(int, int) {
  failNotAvailable(kStore, "getCustomMetricFieldMap");
  return nullptr;
}

ReposDataAccessCursor* CommonRDAImpl::getCustomMetrics(const ZrbString&) {
  failNotAvailable(kStore, "getCustomMetrics");
  return nullptr;
}

ReposDataAccessCursor* CommonRDAImpl::findCustomMetric(int, const ZrbString&, const ZrbString&) {
  failNotAvailable(kStore, "findCustomMetric");
  return nullptr;
}

bool CommonRDAImpl::deleteCustomMetric(int) {
  return failNotAvailable(kStore, "deleteCustomMetric");
}

bool CommonRDAImpl::updateCustomMetric(int, const ZrbString&, const ZrbString&, const ZrbString&,
                                       const ZrbString&, const ZrbString&) {
  return failNotAvailable(kStore, "updateCustomMetric");
}
