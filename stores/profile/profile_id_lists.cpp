// The store-level helpers only the profile store is written with: reading lists of ids, the
// cascade over them that deletes runs and reports, and the text conditions of its lookups.

#include "stores/profile/profile_id_lists.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/messages/zrb_messages.h"
#include "stores/profile/profile_rdaimpl.h"

// Carries out deletes that span several tables, along with the id reads and text conditions they
// need. runCascade walks its steps in order: each takes its ids from one named list, may collect
// child ids into another for a later step, and then deletes its rows. Reads of ids end in
// appendIds, which tells a finished read from a failed one. The names are kept as views, so the
// text behind them must outlive the IdLists object.
IdLists::IdLists(std::span<const std::string_view> names) {
  lists_.reserve(names.size());
  for (std::string_view name : names) lists_.emplace_back(name, std::vector<int>());
}

// The pointer stays good for the object's lifetime, because lists_ does not grow after
// construction; runCascade holds two of them at once.
std::vector<int>* IdLists::find(std::string_view name) {
  for (auto& [listName, ids] : lists_)
    if (listName == name) return &ids;
  return nullptr;
}

// A count of 3 ends the text in "(?,?,?)". The count must be at least 1, as an empty IN list is
// not valid SQL in most engines. column is used only for a SELECT.
ZrbString ProfileRDAImpl::buildIdListStatement(bool select, TableKey table, std::string_view column,
                                               std::string_view key, size_t count) {
  const ZrbString head =
      select ? sqlText("SELECT %s FROM %s WHERE %s IN (",
                       {SqlName::constant(column), table, SqlName::constant(key)})
             : sqlText("DELETE FROM %s WHERE %s IN (", {table, SqlName::constant(key)});
  // An empty head is passed on as it is; adding placeholders would turn it into a text that no
  // longer looks empty.
  if (head.isEmpty()) return head;
  std::string text(head.view());
  text.reserve(text.size() + count * 2 + 1);
  for (size_t i = 0; i < count; ++i) text += i == 0 ? "?" : ",?";
  text += ')';
  return ZrbString(text);
}

bool ProfileRDAImpl::readIds(std::string_view format, const SqlNames& names, ReposValueList values,
                             std::vector<int>& ids, StoreWhere where) {
  return appendIds(selectDirect(format, names, values, where), ids, where);
}

bool ProfileRDAImpl::readIds(const ReposSqlBuilder& query, std::vector<int>& ids,
                             StoreWhere where) {
  return appendIds(preparedCursor(query, where).release(), ids, where);
}

bool ProfileRDAImpl::readInts(std::string_view format, const SqlNames& names, ReposValueList values,
                              std::vector<int>* ints, StoreWhere where) {
  return appendIds(selectDirect(format, names, values, where), *ints, where);
}

// Takes ownership of the cursor and frees it on every path. Ids read before a failure stay in the
// list, so a caller must not use the list after false.
bool ProfileRDAImpl::appendIds(ReposDataAccessCursor* cursor, std::vector<int>& ids,
                               StoreWhere where) {
  const ReposCursorPtr rows(cursor);
  if (rows == nullptr) return false;
  int step;
  while ((step = rows->next()) == kReposCursorRow) ids.push_back(rows->getInt(0));
  if (step == kReposCursorEnd) return true;
  logFailure(where);
  return false;
}

// A step that fills a list must stand before the step that is keyed on it. No transaction is
// opened here: after a failure the deletes already done stand, unless the caller's transaction
// undoes them.
bool ProfileRDAImpl::runCascade(std::span<const CascadeTable> steps, IdLists& lists,
                                StoreWhere where) {
  if (!hasDataAccess(where)) return false;
  std::vector<StatementParam> values;
  for (const CascadeTable& step : steps) {
    const std::vector<int>* parent = lists.find(step.key);
    std::vector<int>* child = step.collect.empty() ? nullptr : lists.find(step.collect);
    // Checked before the test for an empty list, so a wrong name is reported even when there is
    // nothing to delete.
    if (parent == nullptr || (!step.collect.empty() && child == nullptr)) {
      failWithMessage(ZRMSG_RL_BAD_CASCADE_KEY, nullptr, where);
      return false;
    }
    if (parent->empty()) continue;
    // A copy, so that a step collecting into its own parent list reads the ids it started with.
    const std::vector<int> ids = *parent;
    // Child ids are read before the rows holding them go.
    for (size_t first = 0; child != nullptr && first < ids.size(); first += kMaxIdsPerStatement) {
      const size_t count = std::min(kMaxIdsPerStatement, ids.size() - first);
      values.assign(ids.begin() + first, ids.begin() + first + count);
      if (!appendIds(preparedCursor(
                         buildIdListStatement(true, step.table.key, step.collect, step.key, count),
                         values, where)
                         .release(),
                     *child, where))
        return false;
    }
    // One statement for every full batch, another for the rest.
    ReposStatementPtr full;
    // With a limit of, say, 500, a list of 1200 ids goes in batches of 500, 500 and 200. The first
    // two share one prepared statement; the last needs its own, having fewer placeholders.
    for (size_t first = 0; first < ids.size(); first += kMaxIdsPerStatement) {
      const size_t count = std::min(kMaxIdsPerStatement, ids.size() - first);
      ReposStatementPtr rest;
      ReposStatementPtr& remove = count == kMaxIdsPerStatement ? full : rest;
      if (remove == nullptr) {
        remove = prepare(buildIdListStatement(false, step.table.key, {}, step.key, count), where);
        if (remove == nullptr) return false;
      }
      values.assign(ids.begin() + first, ids.begin() + first + count);
      if (!remove->executeWith(values)) {
        logError(remove->getErrorMessage(), where);
        return false;
      }
    }
  }
  return true;
}

// Joins the conditions as "(a OR b)". The brackets keep the OR from swallowing conditions joined
// by AND around it, and the values are gathered in the order of their placeholders.
ReposSqlBuilder& ProfileRDAImpl::whereAny(ReposSqlBuilder& query,
                                          std::initializer_list<TextCondition> conditions) {
  std::string sql = "(";
  std::vector<StatementParam> values;
  for (const TextCondition& condition : conditions) {
    if (sql.size() > 1) sql += " OR ";
    sql += condition.sql;
    values.insert(values.end(), condition.values.begin(), condition.values.end());
    // One unreadable condition refuses the whole query, rather than letting it run with a part
    // missing.
    if (!condition.readable) query.refuse();
  }
  sql += ')';
  return query.whereAll(sql, values);
}

bool ProfileRDAImpl::deleteByText(TableKey table, std::string_view column,
                                  const StatementParam& text, StoreWhere where) {
  ReposSqlBuilder remove = statement("DELETE FROM %s", table);
  return exec(whereText(remove, table, column, text, true, {}, where), nullptr, where);
}
