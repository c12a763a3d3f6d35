// The pieces the profile store's areas share.

#include "stores/profile/profile_rdaimpl.h"

#include "platform/messages/zrb_messages.h"

namespace {

// One past the last metric column.
constexpr int kMetricColumns = kStandardFieldMetricCount;

}  // namespace

StatementParam ProfileRDAImpl::stored(const ZrbString& text) {
  return text.isNull() ? StatementParam(ZrbString("")) : StatementParam(text);
}

std::string ProfileRDAImpl::textMatches(std::string_view column) {
  return "COALESCE(" + std::string(column) + ",'')=?";
}

bool ProfileRDAImpl::metricCountValid(int count, StoreWhere where) {
  if (!hasDataAccess(where)) return false;
  if (count >= 0 && count <= kMetricColumns) return true;
  logError(
      zrb_get_message(where.file_name(), static_cast<int>(where.line()), kCatalogRepositoryLibrary,
                      ZRMSG_RL_METRIC_OUT_OF_RANGE, "count", count, 0, kMetricColumns),
      where);
  return false;
}

bool ProfileRDAImpl::metricIndexValid(int index, StoreWhere where) {
  if (!hasDataAccess(where)) return false;
  if (index >= 0 && index < kMetricColumns) return true;
  logError(
      zrb_get_message(where.file_name(), static_cast<int>(where.line()), kCatalogRepositoryLibrary,
                      ZRMSG_RL_METRIC_OUT_OF_RANGE, "index", index, 0, kMetricColumns - 1),
      where);
  return false;
}

std::string ProfileRDAImpl::metricColumns(std::string_view pattern, int count) {
  std::string columns;
  for (int n = 0; n < count; ++n) {
    const std::string index = std::to_string(n);
    for (size_t at = 0; at < pattern.size();) {
      if (pattern.substr(at, 3) == "{n}") {
        columns += index;
        at += 3;
      } else {
        columns += pattern[at++];
      }
    }
  }
  return columns;
}
