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

// An index is one tighter than a count: with 24 metric columns a count of 24 passes, but an index
// of 24 is refused, since the last column is MET_23.
bool ProfileRDAImpl::metricIndexValid(int index, StoreWhere where) {
  if (!hasDataAccess(where)) return false;
  if (index >= 0 && index < kMetricColumns) return true;
  logError(
      zrb_get_message(where.file_name(), static_cast<int>(where.line()), kCatalogRepositoryLibrary,
                      ZRMSG_RL_METRIC_OUT_OF_RANGE, "index", index, 0, kMetricColumns - 1),
      where);
  return false;
}

// Copies the pattern once per metric in a single pass, so a count of 0 or less gives an empty
// string. Near the end of the pattern substr returns fewer than three characters, which cannot
// match, and the tail is copied as it stands.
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

const std::string& ProfileRDAImpl::jobRowInsert(const StoreTable& table) {
  // Held until the text is complete, so a second thread asking for the same table cannot get a
  // half-built one. The returned reference stays good after the unlock because an unordered_map
  // does not move its elements when it grows.
  const std::lock_guard<std::mutex> hold(jobRowInsertsMutex_);
  const auto [kept, made] = jobRowInserts_.try_emplace(&table);
  if (!made) return kept->second;
  std::string& format = kept->second;
  format = "INSERT INTO %s (";
  std::string markers;
  if (!table.idColumn.empty()) {
    format += table.idColumn;
    markers += '?';
  }
  for (std::string_view column : table.valueOrder) {
    // Markers are empty only before the first column, so this also tells whether a comma is due.
    // An id column X and value columns A and B give "INSERT INTO %s (X, A, B) VALUES (?,?,?)".
    if (!markers.empty()) {
      format += ", ";
      markers += ',';
    }
    format += column;
    markers += '?';
  }
  format += ") VALUES (" + markers + ")";
  return format;
}

int ProfileRDAImpl::insertJobRow(const StoreTable& table, ReposValueList values, StoreWhere where) {
  const std::string& format = jobRowInsert(table);
  if (table.idColumn.empty()) return exec(format, table.key, values, nullptr, where) ? 0 : -1;
  int id = -1;
  return insertWithId(table.key.key, format, table.key, values, &id, where) ? id : -1;
}

int ProfileRDAImpl::insertJobRowUnlessStored(const StoreTable& table,
                                             std::initializer_list<KeyTerm> key,
                                             ReposValueList values, StoreWhere where) {
  const bool newId = !table.idColumn.empty();
  // Without an id column the lookup selects the constant 1, which only shows whether a matching
  // row exists.
  const std::string_view idColumn = newId ? table.idColumn : std::string_view("1");
  int id = 0;
  int inserted = -1;
  // A stored id of 0 or less is taken for no row.
  const auto lookup = [&] {
    const RowRead read = readIdByKey(table.key, idColumn, key, &id, where);
    return read == RowRead::kRow && newId && id <= 0 ? RowRead::kNoRow : read;
  };
  switch (insertUnlessFound(
      UniqueKey::of(table.key, key), OnFailedLookup::kRefuse, lookup,
      [&] { return (inserted = insertJobRow(table, values, where)) != -1; }, where)) {
    case Stored::kFound:
      return newId ? id : 0;
    case Stored::kInserted:
      return inserted;
    case Stored::kFailed:
      break;
  }
  return -1;
}

ReposDataAccessCursor* ProfileRDAImpl::readJobRows(const StoreTable& table,
                                                   std::initializer_list<std::string_view> columns,
                                                   ReposValueList values, StoreWhere where) {
  ReposSqlBuilder query = selectAll(table.key);
  size_t at = 0;
  for (std::string_view column : columns) {
    // Columns and values pair up by position, so values must hold at least one entry per column.
    query.where(std::string(column) + "=?", values[at++]);
  }
  return select(query, where);
}
