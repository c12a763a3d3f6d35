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

bool ProfileRDAImpl::metricCountValid(int count, StoreWhere where) {
  if (!hasDataAccess(where)) return false;
  // A count of 0 or less names no metric column: the descriptive columns alone.
  if (count <= kMetricColumns) return true;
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

int ProfileRDAImpl::insertJobRow(const ProfileJobRow& row, ReposValueList values,
                                 StoreWhere where) {
  std::string format = "INSERT INTO %s (" + std::string(row.columns) + ") VALUES (?";
  for (char c : row.columns) {
    if (c == ',') format += ",?";
  }
  format += ")";
  if (!row.newId) return exec(format, row.table, values, nullptr, where) ? 0 : -1;
  int id = -1;
  return insertWithId(row.table.key, format, row.table, values, &id, where) ? id : -1;
}

int ProfileRDAImpl::insertJobRowUnlessStored(const ProfileJobRow& row,
                                             std::initializer_list<KeyTerm> key,
                                             ReposValueList values, StoreWhere where) {
  const std::string_view idColumn =
      row.newId ? row.columns.substr(0, row.columns.find(',')) : std::string_view("1");
  int id = 0;
  int inserted = -1;
  // A stored id of 0 or less is taken for no row.
  const auto lookup = [&] {
    const RowRead read = readIdByKey(row.table, idColumn, key, &id, where);
    return read == RowRead::kRow && row.newId && id <= 0 ? RowRead::kNoRow : read;
  };
  switch (insertUnlessFound(
      UniqueKey::of(row.table, key), OnFailedLookup::kRefuse, lookup,
      [&] { return (inserted = insertJobRow(row, values, where)) != -1; }, where)) {
    case Stored::kFound:
      return row.newId ? id : 0;
    case Stored::kInserted:
      return inserted;
    case Stored::kFailed:
      break;
  }
  return -1;
}

ReposDataAccessCursor* ProfileRDAImpl::readJobRows(const ProfileJobRead& read,
                                                   ReposValueList values, StoreWhere where) {
  ReposSqlBuilder query = selectAll(read.table);
  if (!read.conditions.empty()) query.whereAll(read.conditions, values);
  return select(query, where);
}
