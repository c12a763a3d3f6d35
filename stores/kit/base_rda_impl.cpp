/*
 * Runs SQL for repository stores over one borrowed ReposDataAccess, which may be null. Statement
 * text is made from a format and SqlNames, kept in maps under keptTextsMutex_, and run with its
 * bound values either directly on the data access or through a prepared statement. Conditions on
 * text columns pass through textCondition, which also finds long texts that a column holds as
 * references. A statement that fails is logged at the caller's StoreWhere and comes back as false,
 * null or RowRead::kError. In a transaction the order is beginScope or beginWholeScope, then
 * lockKey and the statements, then endScope.
 */
#include "stores/kit/base_rda_impl.h"

#include <algorithm>
#include <cassert>
#include <new>
#include <string>
#include <vector>

#include "catalog/repos_catalog.h"
#include "dataaccess/rda_long_text.h"
#include "dataaccess/repos_cache_cursor.h"
#include "platform/base/zrb_format.h"
#include "platform/messages/zrb_messages.h"
#include "stores/kit/store_table.h"

namespace {

constexpr const char* kNullDataAccess = "Repository Data Access object is null";

}  // namespace

// Too many names trip the assert in a debug build; with NDEBUG the loop stops at kMax instead of
// writing past the fixed array, and the rest are dropped.
SqlNames::SqlNames(std::initializer_list<SqlName> names) {
  assert(names.size() <= kMax);
  for (const SqlName& name : names) {
    if (count_ == kMax) break;
    names_[count_++] = name;
  }
}

BaseRDAImpl::BaseRDAImpl(ReposDataAccess* dataAccess)
    : dataAccess_(dataAccess), logger_(zrlogGetLogger("ZR.Repos.ReposAdmin.BaseRDA")) {}

BaseRDAImpl::~BaseRDAImpl() = default;

bool BaseRDAImpl::beginTransaction(bool immediate, bool* busy) {
  if (dataAccess_ == nullptr) {
    failWithMessage(ZRMSG_RL_MISSING_OBJECT, nullptr);
    return false;
  }
  if (dataAccess_->beginTransaction(immediate, busy)) return true;
  keepFailureReason();
  return false;
}

bool BaseRDAImpl::endTransaction(bool commit) {
  if (dataAccess_ == nullptr) {
    failWithMessage(ZRMSG_RL_MISSING_OBJECT, nullptr);
    return false;
  }
  if (dataAccess_->endTransaction(commit)) return true;
  keepFailureReason();
  return false;
}

// Puts the kept reason in brackets after the data access's general text, as in "general text (no
// such table: RDACTS)". With no reason kept the general text stands alone, and with no data access
// the result is empty.
ZrbString BaseRDAImpl::getErrorMessage() {
  if (dataAccess_ == nullptr) return ZrbString("");
  const ZrbString general = dataAccess_->getErrorMessage();
  const ZrbString reason = failureReason_.get();
  if (reason.isEmpty()) return general;
  return zrbStringFormat("%S (%S)", general, reason);
}

void BaseRDAImpl::setDDLCallback(ReposDDLCallback* callback) {
  if (dataAccess_ == nullptr) {
    failWithMessage(ZRMSG_RL_MISSING_OBJECT, nullptr);
    return;
  }
  dataAccess_->setDDLCallback(callback);
}

// Deletes the object itself, so it must have been made with new and may not be touched afterwards.
// The data access is only let go, not released.
void BaseRDAImpl::release() {
  dataAccess_ = nullptr;
  delete this;
}

ZrLogger* BaseRDAImpl::getLogger() { return logger_; }

// Takes over source and returns a cursor the caller owns. Once the rows are copied the source is
// released, so it is not held while the caller reads. If memory or the copying fails, the source
// itself is returned instead.
ReposDataAccessCursor* BaseRDAImpl::cacheCursor(ReposDataAccessCursor* source) {
  if (source == nullptr) {
    failWithMessage(ZRMSG_RL_MISSING_OBJECT, nullptr);
    return nullptr;
  }
  ReposCacheCursor* copy = new (std::nothrow) ReposCacheCursor();
  if (copy == nullptr) return source;
  if (!copy->cache(*source)) {
    copy->release();
    return source;
  }
  source->release();
  return copy;
}

bool BaseRDAImpl::hasDataAccess(StoreWhere where) {
  if (dataAccess_ != nullptr) return true;
  log(ZR_LOG_ERROR, where, ZrbString(kNullDataAccess));
  return false;
}

bool BaseRDAImpl::refuseLikeNoDataAccess(StoreWhere where) {
  log(ZR_LOG_ERROR, where, ZrbString(kNullDataAccess));
  return false;
}

void BaseRDAImpl::logError(const ZrbString& text, StoreWhere where) {
  log(ZR_LOG_ERROR, where, text);
}

void BaseRDAImpl::logAt(int level, const ZrbString& text, StoreWhere where) {
  log(level, where, text);
}

void BaseRDAImpl::keepFailureReason() {
  // The engine's reason ("no such table: RDACTS", "database is locked", ...) is gone once the
  // rollback that follows has run, so it is kept here for getErrorMessage.
  if (dataAccess_ != nullptr) failureReason_ = dataAccess_->getLastError();
}

// Call it right after the failing call, before another statement or a rollback replaces the error.
// The reason is kept for getErrorMessage, while the log line gets the general message.
void BaseRDAImpl::logFailure(StoreWhere where) {
  keepFailureReason();
  log(ZR_LOG_ERROR, where,
      dataAccess_ == nullptr ? ZrbString(kNullDataAccess) : dataAccess_->getErrorMessage());
}

void BaseRDAImpl::failWithMessage(int number, ZrbString* error, StoreWhere where) {
  const ZrbString text =
      zrb_get_message(where.file_name(), where.line(), kCatalogRepositoryLibrary, number);
  if (error != nullptr) *error = text;
  log(ZR_LOG_ERROR, where, text);
}

void BaseRDAImpl::failWithMessage(std::string_view catalogue, int number, ZrbString* error,
                                  StoreWhere where) {
  const ZrbString text = zrb_get_message(where.file_name(), where.line(), catalogue, number);
  if (error != nullptr) *error = text;
  log(ZR_LOG_ERROR, where, text);
}

void BaseRDAImpl::logCatalogMessage(int level, std::string_view catalogue, int number,
                                    std::span<const ZrbFormatArg> args, StoreWhere where) {
  log(level, where, zrb_get_messageV(where.file_name(), where.line(), catalogue, number, args));
}

bool BaseRDAImpl::failWithText(ZrbString& error, ZrbString text, int level, StoreWhere where) {
  error = std::move(text);
  log(level, where, error);
  return false;
}

// The text is an argument of "%s" and not the format, so a '%' inside SQL or an engine message is
// printed as it stands.
void BaseRDAImpl::log(int level, StoreWhere where, const ZrbString& text) {
  logMessage(logger_, level, zrLogBaseName(where.file_name()), static_cast<int>(where.line()), "%s",
             text);
}

ZrbString BaseRDAImpl::sqlText(std::string_view format, const SqlNames& names) {
  // Without a data access there are no names; the piece that runs the statement refuses it.
  if (dataAccess_ == nullptr) return {};
  ZrbString scratch;
  return keptSqlText(format, names, scratch);
}

// Returns a reference into sqlTexts_, or into scratch once the map holds kMaxSqlTexts texts, so
// the caller must keep scratch alive as long as the result. The reference is used after the lock
// is gone: entries may not be erased or changed, and the map must keep their addresses steady when
// it grows.
const ZrbString& BaseRDAImpl::keptSqlText(std::string_view format, const SqlNames& names,
                                          ZrbString& scratch) {
  // The key: the format, then each name's kind and text, each after a NUL (no SQL text holds one).
  // Built in a buffer of the thread's own, which keeps its room from call to call.
  thread_local std::string key;
  // The buffer is read again after formatSqlText returns, so nothing called in between may come
  // back into keptSqlText on this thread and overwrite it.
  key.assign(format);
  for (const SqlName& name : names.names()) {
    key += '\0';
    // The kind belongs in the key because one text gives different SQL by kind: a table's real
    // name, its column list, or the text itself for a constant.
    key += static_cast<char>('0' + static_cast<int>(name.kind()));
    key += name.text();
    if (!name.alias().empty()) {
      key += '.';
      key += name.alias();
    }
  }
  {
    const std::lock_guard<std::mutex> hold(keptTextsMutex_);
    if (auto kept = sqlTexts_.find(std::string_view(key)); kept != sqlTexts_.end()) {
      return kept->second;
    }
  }
  // Made without the mutex: the names come from the data access. Another thread that made the
  // same text meanwhile has kept it first, and that one is returned.
  ZrbString text = formatSqlText(format, names);
  const std::lock_guard<std::mutex> hold(keptTextsMutex_);
  if (sqlTexts_.size() >= kMaxSqlTexts) {
    scratch = std::move(text);
    return scratch;
  }
  return sqlTexts_.try_emplace(key, std::move(text)).first->second;
}

// Turns the names into texts in the order of the format's placeholders. It needs a data access,
// which the callers check, and takes keptTextsMutex_ itself, so it must be called with the mutex
// free.
ZrbString BaseRDAImpl::formatSqlText(std::string_view format, const SqlNames& names) {
  std::vector<ZrbString> texts;
  texts.reserve(names.names().size());
  for (const SqlName& name : names.names()) {
    switch (name.kind()) {
      case SqlName::Kind::kTable:
        texts.push_back(dataAccess_->getTableName(name.text(), true));
        break;
      case SqlName::Kind::kColumnList: {
        // Column lists are kept apart from whole statements, so different formats can share one.
        // The alias is part of the key because it is passed to getColumnList too: MTABLE with
        // alias T is kept under "MTABLE.T".
        std::string key(name.text());
        if (!name.alias().empty()) key.append(".").append(name.alias());
        {
          const std::lock_guard<std::mutex> hold(keptTextsMutex_);
          if (auto kept = columnLists_.find(key); kept != columnLists_.end()) {
            texts.push_back(kept->second);
            break;
          }
        }
        ZrbString list = dataAccess_->getColumnList(name.text(), name.alias());
        texts.push_back(list);
        const std::lock_guard<std::mutex> hold(keptTextsMutex_);
        columnLists_.try_emplace(std::move(key), std::move(list));
        break;
      }
      case SqlName::Kind::kConstant:
        texts.emplace_back(name.text());
        break;
    }
  }
  std::vector<ZrbFormatArg> args(texts.begin(), texts.end());
  return ZrbString(zrbFormatV(format, args));
}

// Without a data access the builder starts empty and the later runnable call refuses it, so
// callers may add conditions without checking first.
ReposSqlBuilder BaseRDAImpl::statement(std::string_view format, const SqlNames& names,
                                       ReposValueList headValues) {
  if (dataAccess_ == nullptr) return ReposSqlBuilder(std::string(), headValues);
  ZrbString scratch;
  return ReposSqlBuilder(keptSqlText(format, names, scratch).str(), headValues);
}

ReposSqlBuilder BaseRDAImpl::selectAll(TableKey table) {
  return statement("SELECT %s FROM %s", {SqlName::columnsOf(table), table});
}

bool BaseRDAImpl::exec(const ReposSqlBuilder& built, int* rows, StoreWhere where) {
  if (!runnable(built, where)) return false;
  if (dataAccess_->paramExec(built.sql(), rows, built.values())) return true;
  logFailure(where);
  return false;
}

ReposDataAccessCursor* BaseRDAImpl::select(const ReposSqlBuilder& built, StoreWhere where) {
  if (!runnable(built, where)) return nullptr;
  ReposDataAccessCursor* cursor = dataAccess_->paramSelect(built.sql(), built.values());
  if (cursor == nullptr) {
    logFailure(where);
    return nullptr;
  }
  return cacheCursor(cursor);
}

bool BaseRDAImpl::exec(std::string_view format, const SqlNames& names, ReposValueList values,
                       int* rows, StoreWhere where) {
  if (!hasDataAccess(where)) return false;
  ZrbString scratch;
  if (dataAccess_->paramExec(keptSqlText(format, names, scratch), rows, values)) return true;
  logFailure(where);
  return false;
}

// Runs one format on each table in the order given. The first failure stops the loop and leaves
// the earlier statements done, so a caller that needs all or nothing opens a transaction first.
bool BaseRDAImpl::execEach(std::string_view format, std::initializer_list<TableKey> tables,
                           ReposValueList values, StoreWhere where) {
  if (!hasDataAccess(where)) return false;
  for (TableKey table : tables)
    if (!exec(format, table, values, nullptr, where)) return false;
  return true;
}

// Steps run in the order given, so list dependent rows before the rows they point at where the
// database enforces that. Each statement has one placeholder, for the key. A failed step ends the
// run, and undoing the earlier ones is left to the caller's transaction.
bool BaseRDAImpl::runCascade(std::span<const CascadeTable> steps, ReposValueList values,
                             StoreWhere where) {
  if (!hasDataAccess(where)) return false;
  std::vector<StatementParam> texts;
  for (const CascadeTable& step : steps) {
    const bool keyAsText = step.table.keepsAsText(step.key);
    // The text form of the values is made once, at the first step whose column keeps the key as
    // text, and reused by later steps: 42 is bound as "42", and a null stays null but gets string
    // type.
    if (keyAsText && texts.empty()) {
      for (const StatementParam& value : values)
        texts.push_back(value.isNull() ? StatementParam::null(ZRB_TYPE_STRING)
                                       : StatementParam(value.value.asString()));
    }
    const std::string key(step.key);
    // For a key column K, kPointAtDefault gives "UPDATE %s SET K=1 WHERE K=?", which keeps the
    // rows and points them at id 1; otherwise the rows are deleted. Only the table name is left
    // for exec to fill in.
    const std::string format = step.action == CascadeTable::Action::kPointAtDefault
                                   ? "UPDATE %s SET " + key + "=1 WHERE " + key + "=?"
                                   : "DELETE FROM %s WHERE " + key + "=?";
    if (!exec(format, step.table.key, keyAsText ? ReposValueList(texts) : values, nullptr, where))
      return false;
  }
  return true;
}

ReposDataAccessCursor* BaseRDAImpl::select(std::string_view format, const SqlNames& names,
                                           ReposValueList values, StoreWhere where) {
  ReposDataAccessCursor* cursor = selectDirect(format, names, values, where);
  return cursor == nullptr ? nullptr : cacheCursor(cursor);
}

// Hands out the data access's own cursor without the copy that select makes; the caller owns it
// and reads straight from it.
ReposDataAccessCursor* BaseRDAImpl::selectDirect(std::string_view format, const SqlNames& names,
                                                 ReposValueList values, StoreWhere where) {
  if (!hasDataAccess(where)) return nullptr;
  ZrbString scratch;
  ReposDataAccessCursor* cursor =
      dataAccess_->paramSelect(keptSqlText(format, names, scratch), values);
  if (cursor == nullptr) logFailure(where);
  return cursor;
}

ReposDataAccessCursor* BaseRDAImpl::selectDirect(const ReposSqlBuilder& built, StoreWhere where) {
  if (!runnable(built, where)) return nullptr;
  ReposDataAccessCursor* cursor = dataAccess_->paramSelect(built.sql(), built.values());
  if (cursor == nullptr) logFailure(where);
  return cursor;
}

RowRead BaseRDAImpl::firstRow(std::string_view format, const SqlNames& names, ReposValueList values,
                              const std::function<void(ReposDataAccessCursor&)>& onRow,
                              StoreWhere where) {
  if (!hasDataAccess(where)) return RowRead::kError;
  ZrbString scratch;
  return readFirstRow(keptSqlText(format, names, scratch), values, onRow, where);
}

RowRead BaseRDAImpl::firstRow(const ReposSqlBuilder& built,
                              const std::function<void(ReposDataAccessCursor&)>& onRow,
                              StoreWhere where) {
  if (!runnable(built, where)) return RowRead::kError;
  return readFirstRow(built.sql(), built.values(), onRow, where);
}

// Reads at most one row. The cursor ends with this call, so onRow must copy out what it wants to
// keep. Having no row is a normal answer and is not logged, unlike a failed select or read.
RowRead BaseRDAImpl::readFirstRow(const ZrbString& sql, ReposValueList values,
                                  const std::function<void(ReposDataAccessCursor&)>& onRow,
                                  StoreWhere where) {
  ReposCursorPtr cursor(dataAccess_->paramSelect(sql, values));
  if (cursor == nullptr) {
    logFailure(where);
    return RowRead::kError;
  }
  switch (cursor->next()) {
    case kReposCursorRow:
      onRow(*cursor);
      return RowRead::kRow;
    case kReposCursorEnd:
      return RowRead::kNoRow;
    default:
      logFailure(where);
      return RowRead::kError;
  }
}

// The value is written only when a row was read; on kNoRow and kError it keeps what the caller put
// there.
RowRead BaseRDAImpl::readInt(std::string_view format, const SqlNames& names, ReposValueList values,
                             int* value, StoreWhere where) {
  return firstRow(
      format, names, values,
      [value](ReposDataAccessCursor& row) {
        if (value != nullptr) *value = row.getInt(0);
      },
      where);
}

// Tells whether the column may hold a reference in place of the text. With a limit of 4000, a text
// of 3999 bytes counts (3999 + 1 >= 4000) and one of 3998 does not. A text that begins like a
// reference counts at any length, and a limit of 0 or less turns the check off.
bool BaseRDAImpl::mayBeStoredAsLongText(std::string_view text) {
  const int limit = dataAccess_ == nullptr ? 0 : dataAccess_->getMaxTextLength();
  return limit > 0 && (text.size() + 1 >= static_cast<size_t>(limit) || rdaBeginsAsReference(text));
}

ZrbString BaseRDAImpl::longTextPattern() {
  // '_' matches any character, the prefix's own among them.
  return ZrbString(std::string(kRdaLongTextPrefix) + "%");
}

// Appends the stored references whose long text equals the given text, after whatever the list
// already holds. On false a read has failed and the list may be incomplete.
bool BaseRDAImpl::readMatchingReferences(TableKey table, std::string_view column,
                                         const ZrbString& text,
                                         std::vector<StatementParam>& references,
                                         StoreWhere where) {
  // The column is read from just past the prefix, so the cursor hands the references out as
  // they are stored instead of reading their texts; each is then read whole here, once.
  static_assert(kRdaLongTextPrefix.size() == 15, "SUBSTR starts just past the prefix");
  const SqlName textColumn = SqlName::constant(column);
  // DISTINCT keeps a reference that several rows share from being read more than once.
  const ReposCursorPtr rows(select("SELECT DISTINCT SUBSTR(%s, 16) FROM %s WHERE %s LIKE ?",
                                   {textColumn, table, textColumn}, {longTextPattern()}, where));
  if (rows == nullptr) return false;
  std::string reference;
  ZrbString whole;
  int step;
  while ((step = rows->next()) == kReposCursorRow) {
    reference.assign(kRdaLongTextPrefix);
    reference += rows->getString(0).view();
    int id = 0;
    // A text of its own that merely begins like a reference (kept inline by another client or an
    // earlier release) is compared as it is, in SQL.
    if (!rdaParseLongTextReference(reference, &id)) continue;
    ZrbString stored(reference);
    if (!dataAccess_->readBigString(stored, &whole, nullptr)) {
      logFailure(where);
      return false;
    }
    if (whole == text) references.emplace_back(std::move(stored));
  }
  // The loop stops on anything but a row, so a normal end has to be told from a failed read here.
  if (step == kReposCursorEnd) return true;
  logFailure(where);
  return false;
}

// Builds the comparison for one text column together with its values. A short text gives "NAME=?"
// and one value. A long text that two stored references match gives "NAME IN (?,?,?)": first the
// text itself, for rows that hold it inline, then the two references. Null and non-string values
// skip the search.
TextCondition BaseRDAImpl::textCondition(TableKey table, std::string_view column,
                                         StatementParam text, std::string_view alias,
                                         StoreWhere where) {
  TextCondition condition;
  if (!alias.empty()) condition.sql.append(alias).append(".");
  condition.sql.append(column);
  condition.values.push_back(std::move(text));
  const StatementParam& given = condition.values.front();
  if (given.isNull() || given.value.getType() != ZRB_TYPE_STRING ||
      !mayBeStoredAsLongText(given.value.stringView())) {
    condition.sql += "=?";
    return condition;
  }
  condition.readable =
      readMatchingReferences(table, column, given.value.asString(), condition.values, where);
  // A text that is a reference itself is found only as a text the column keeps in chunks:
  // compared as it is, it would find the row whose long text it names. A NULL matches nothing.
  int referenceId = 0;
  // Read through front() again, because readMatchingReferences may have grown the vector and left
  // the reference named given dangling.
  if (rdaParseLongTextReference(condition.values.front().value.stringView(), &referenceId)) {
    condition.values.front() = StatementParam::null(ZRB_TYPE_STRING);
  }
  if (condition.values.size() == 1) {
    condition.sql += "=?";
    return condition;
  }
  condition.sql += " IN (?";
  for (size_t at = 1; at < condition.values.size(); ++at) condition.sql += ",?";
  condition.sql += ')';
  return condition;
}

// Adds nothing when present is false. If the references could not be read the query is refused,
// since running it could report no row although the text is stored.
ReposSqlBuilder& BaseRDAImpl::whereText(ReposSqlBuilder& query, TableKey table,
                                        std::string_view column, StatementParam text, bool present,
                                        std::string_view alias, StoreWhere where) {
  if (!present) return query;
  const TextCondition condition = textCondition(table, column, std::move(text), alias, where);
  if (!condition.readable) query.refuse();
  if (condition.values.size() == 1) return query.where(condition.sql, condition.values.front());
  return query.whereAll(condition.sql, condition.values);
}

// An empty name also finds rows whose column is NULL, because COALESCE turns NULL into '' before
// the comparison; a plain "=?" would miss them.
ReposSqlBuilder& BaseRDAImpl::whereName(ReposSqlBuilder& query, TableKey table,
                                        std::string_view column, const ZrbString& text,
                                        std::string_view alias, StoreWhere where) {
  if (!text.isEmpty())
    return whereText(query, table, column, StatementParam(text), true, alias, where);
  std::string condition = "COALESCE(";
  if (!alias.empty()) condition.append(alias).append(".");
  condition.append(column).append(",'')=?");
  return query.where(condition, ZrbString(""));
}

// Takes the id of the first matching row, in no set order, so the filter has to narrow the search
// where the text alone is not unique. The id is written only on kRow.
RowRead BaseRDAImpl::readIdByText(const StoreTable& table, std::string_view column,
                                  const ZrbString& text, std::string_view filter,
                                  ReposValueList filterValues, int* id, StoreWhere where) {
  if (!hasDataAccess(where)) return RowRead::kError;
  ReposSqlBuilder query =
      statement("SELECT %s FROM %s", {SqlName::constant(table.idColumn), table.key});
  whereText(query, table.key, column, StatementParam(text), true, {}, where);
  if (!filter.empty()) query.whereAll(filter, filterValues);
  return firstRow(
      query,
      [id](ReposDataAccessCursor& row) {
        if (id != nullptr) *id = row.getInt(0);
      },
      where);
}

// Terms that are not present add no condition. Text terms go through whereName, so an empty one
// matches NULL as well; the others are compared as they are.
ReposSqlBuilder& BaseRDAImpl::whereKey(ReposSqlBuilder& query, TableKey table,
                                       std::initializer_list<KeyTerm> key, StoreWhere where) {
  for (const KeyTerm& term : key) {
    if (!term.present()) continue;
    if (term.isText()) {
      whereName(query, table, term.column(), term.text(), {}, where);
    } else {
      query.where(std::string(term.column()) + "=?", term.param());
    }
  }
  return query;
}

// At least one term must be present: whereKey skips the others, and with none left the first row
// of the whole table would answer.
RowRead BaseRDAImpl::readIdByKey(TableKey table, std::string_view idColumn,
                                 std::initializer_list<KeyTerm> key, int* id, StoreWhere where) {
  if (!hasDataAccess(where)) return RowRead::kError;
  ReposSqlBuilder query = statement("SELECT " + std::string(idColumn) + " FROM %s", table);
  return firstRow(
      whereKey(query, table, key, where),
      [id](ReposDataAccessCursor& row) {
        if (id != nullptr) *id = row.getInt(0);
      },
      where);
}

// The type of the value that param(table) returns picks the path: strings go through whereText, so
// that long texts are found by their references, and other types are compared with "=?". A given
// alias is put before the column, as in "T.NAME=?".
void BaseRDAImpl::whereEach(ReposSqlBuilder& query, const StoreTable& table,
                            std::initializer_list<ColumnValue> filters, std::string_view alias,
                            StoreWhere where) {
  for (const ColumnValue& filter : filters) {
    if (!filter.givenAsFilter()) continue;
    StatementParam value = filter.param(table);
    if (value.type == ZRB_TYPE_STRING) {
      whereText(query, table.key, filter.column(), std::move(value), true, alias, where);
      continue;
    }
    std::string condition;
    if (!alias.empty()) condition.append(alias).append(".");
    condition.append(filter.column()).append("=?");
    query.where(condition, std::move(value));
  }
}

// False covers both no row and a failed read, which shows only in the log; use firstRow or
// countedRow where the two must be told apart.
bool BaseRDAImpl::exists(std::string_view format, const SqlNames& names, ReposValueList values,
                         StoreWhere where) {
  return firstRow(
             format, names, values, [](ReposDataAccessCursor&) {}, where) == RowRead::kRow;
}

bool BaseRDAImpl::exists(const ReposSqlBuilder& built, StoreWhere where) {
  return firstRow(
             built, [](ReposDataAccessCursor&) {}, where) == RowRead::kRow;
}

bool BaseRDAImpl::count(std::string_view format, const SqlNames& names, ReposValueList values,
                        int* value, StoreWhere where) {
  if (!hasDataAccess(where)) return false;
  ZrbString scratch;
  return readSingleton(keptSqlText(format, names, scratch), values, value, where);
}

bool BaseRDAImpl::count(const ReposSqlBuilder& built, int* value, StoreWhere where) {
  if (!runnable(built, where)) return false;
  return readSingleton(built.sql(), built.values(), value, where);
}

bool BaseRDAImpl::readSingleton(const ZrbString& sql, ReposValueList values, int* value,
                                StoreWhere where) {
  if (dataAccess_->paramSingleton(sql, value, values)) return true;
  logFailure(where);
  return false;
}

ReposDataAccessCursor* BaseRDAImpl::preparedSelect(const ReposSqlBuilder& built, StoreWhere where) {
  if (!runnable(built, where)) return nullptr;
  return preparedSelect(built.sql(), built.values(), where);
}

ReposDataAccessCursor* BaseRDAImpl::preparedSelect(const ZrbString& sql, ReposValueList values,
                                                   StoreWhere where) {
  ReposCursorPtr cursor = preparedCursor(sql, values, where);
  return cursor == nullptr ? nullptr : cacheCursor(cursor.release());
}

ReposCursorPtr BaseRDAImpl::preparedCursor(const ReposSqlBuilder& built, StoreWhere where) {
  if (!runnable(built, where)) return nullptr;
  return preparedCursor(built.sql(), built.values(), where);
}

ReposCursorPtr BaseRDAImpl::preparedCursor(const ZrbString& sql, ReposValueList values,
                                           StoreWhere where) {
  ReposStatementPtr statement = prepare(sql, where);
  if (statement == nullptr) return nullptr;
  // A failed bind and a failed select both leave the cursor null. The error is asked of the
  // statement, not of the data access, so logFailure is not used.
  ReposCursorPtr cursor(statement->bindAll(values) ? statement->select() : nullptr);
  if (cursor == nullptr) log(ZR_LOG_ERROR, where, statement->getErrorMessage());
  return cursor;
}

ReposStatementPtr BaseRDAImpl::prepare(const ZrbString& sql, StoreWhere where) {
  if (!hasDataAccess(where)) return nullptr;
  ReposStatementPtr statement(dataAccess_->prepareStatement(sql));
  if (statement == nullptr) logFailure(where);
  return statement;
}

bool BaseRDAImpl::preparedExec(const ReposSqlBuilder& built, StoreWhere where) {
  if (!runnable(built, where)) return false;
  return preparedExec(built.sql(), built.values(), where);
}

// A failed prepare leaves no statement to ask, so its error comes from the data access; a failed
// run is reported by the statement itself.
bool BaseRDAImpl::preparedExec(const ZrbString& sql, ReposValueList values, StoreWhere where) {
  if (!hasDataAccess(where)) return false;
  ReposStatementPtr statement(dataAccess_->prepareStatement(sql));
  if (statement == nullptr) {
    logFailure(where);
    return false;
  }
  if (statement->executeWith(values)) return true;
  log(ZR_LOG_ERROR, where, statement->getErrorMessage());
  return false;
}

// Looks up by the first usable key: an id above 0, else the uuid if the table has a column for it,
// else the name. With none of them it returns null without a log line. A returned cursor belongs
// to the caller.
ReposDataAccessCursor* BaseRDAImpl::find(const StoreTable& table, int id, const ZrbString& name,
                                         const ZrbString& uuid, StoreWhere where) {
  if (!hasDataAccess(where)) return nullptr;
  ReposSqlBuilder query = selectAll(table.key);
  if (id > 0) {
    query.where(std::string(table.idColumn) + "=?", id);
  } else if (!table.uuidColumn.empty() && !uuid.isEmpty()) {
    whereText(query, table.key, table.uuidColumn, StatementParam::text(uuid), true, {}, where);
  } else if (!name.isEmpty()) {
    whereText(query, table.key, table.nameColumn, StatementParam::text(name), true, {}, where);
  } else {
    return nullptr;
  }
  ReposDataAccessCursor* found = select(query, where);
  if (found != nullptr || name.isEmpty()) return found;
  ReposSqlBuilder byName = selectAll(table.key);
  return select(
      whereText(byName, table.key, table.nameColumn, StatementParam::text(name), true, {}, where),
      where);
}

// The new id is bound ahead of the given values, so the first placeholder of the format must be
// the id's: for id 7 and values A and B the statement gets 7, A, B. The id is handed out only
// after the INSERT succeeded. No transaction is opened here.
bool BaseRDAImpl::insertWithId(std::string_view counterKey, std::string_view format,
                               const SqlNames& names, ReposValueList values, int* id,
                               StoreWhere where) {
  int newId = 0;
  if (!nextId(counterKey, &newId, where)) return false;
  std::vector<StatementParam> all;
  all.reserve(values.size() + 1);
  all.emplace_back(newId);
  all.insert(all.end(), values.begin(), values.end());
  if (!exec(format, names, all, nullptr, where)) return false;
  if (id != nullptr) *id = newId;
  return true;
}

// The id pointer must not be null, and it is written only on success. The counter is read into a
// ZrbDatavar before it is narrowed, so an overflow is noticed: 2147483648 does not fit a 32-bit
// int, and the call fails.
bool BaseRDAImpl::nextId(std::string_view counterKey, int* id, StoreWhere where) {
  if (!hasDataAccess(where)) return false;
  ZrbDatavar newId;
  if (!dataAccess_->getNextId(ZrbString(counterKey), &newId) || newId.isNull()) {
    logFailure(where);
    return false;
  }
  bool fits = false;
  const int value = newId.asInt(&fits);
  if (!fits) {
    // The counter has passed what an id column holds: the id is used up, and no row may take a
    // wrapped or zero id in its place.
    log(ZR_LOG_ERROR, where,
        zrb_get_message(where.file_name(), static_cast<int>(where.line()),
                        kCatalogRepositoryLibrary, ZRMSG_RL_SINGLETON_OUT_OF_RANGE,
                        newId.asString()));
    return false;
  }
  *id = value;
  return true;
}

// The scope goes in front so that one text in two scopes gives two keys: Orders in scope 7 becomes
// "7/Orders".
UniqueKey UniqueKey::scoped(TableKey table, int scope, const ZrbString& text) {
  return {table, zrbStringFormat("%d/%S", scope, text)};
}

// Joins the present terms with '/' in the order given, so 7 and Orders become "7/Orders". Callers
// that mean the same row must list the terms in the same order, or their keys differ.
UniqueKey UniqueKey::of(TableKey table, std::initializer_list<KeyTerm> key) {
  std::string text;
  for (const KeyTerm& term : key) {
    if (!term.present()) continue;
    if (!text.empty()) text += '/';
    text += term.isText() ? term.text().str() : term.param().value.asString().str();
  }
  return {table, ZrbString(std::move(text))};
}

UniqueKey UniqueKey::of(TableKey table, ReposValueList values) {
  std::string text;
  for (const StatementParam& value : values) {
    if (!text.empty()) text += '/';
    text += value.value.asString().str();
  }
  return {table, ZrbString(std::move(text))};
}

// Turns the outcome of an insert into the caller's result. The refuse callback runs only when the
// row was already there, so the caller can give its own message; kFailed adds nothing. Only for a
// new row is newId used, handed out and, if announce is set, posted as a change.
bool BaseRDAImpl::createdUnlessFound(Stored stored, const std::function<void()>& refuse,
                                     std::string_view typeName, int newId, const ZrbString& key,
                                     int* id, bool announce) {
  switch (stored) {
    case Stored::kFound:
      refuse();
      return false;
    case Stored::kFailed:
      return false;
    case Stored::kInserted:
      break;
  }
  if (id != nullptr) *id = newId;
  if (announce) postObjectChange(getDataAccess(), kChangeCreated, typeName, newId, key);
  return true;
}

// Answers in firstRow's terms from a counting statement: 3 gives kRow, 0 gives kNoRow, and a count
// that failed gives kError.
RowRead BaseRDAImpl::countedRow(std::string_view countFormat, const SqlNames& names,
                                ReposValueList values, StoreWhere where) {
  int stored = 0;
  if (!count(countFormat, names, values, &stored, where)) return RowRead::kError;
  return stored > 0 ? RowRead::kRow : RowRead::kNoRow;
}

RowRead BaseRDAImpl::countedRow(const ReposSqlBuilder& counted, StoreWhere where) {
  int stored = 0;
  if (!count(counted, &stored, where)) return RowRead::kError;
  return stored > 0 ? RowRead::kRow : RowRead::kNoRow;
}

// Binds the row in the column order keptInsertText writes: the id, the given columns, then the
// creation date. Change one and the other must follow, or values land in the wrong columns. The id
// is drawn and the row inserted in the same transaction.
bool BaseRDAImpl::insertRow(const StoreTable& table, std::initializer_list<ColumnValue> values,
                            int* id, StoreWhere where) {
  if (!hasDataAccess(where)) return false;
  const bool withId = !table.idColumn.empty();
  std::vector<StatementParam> row;
  row.reserve(values.size() + 2);
  if (withId) row.emplace_back(0);  // the new id, taken in the transaction
  for (const ColumnValue& value : values) {
    if (value.givenInInsert()) row.push_back(value.param(table));
  }
  if (!withId && row.empty()) {
    // There would be no column to write: "INSERT INTO t () VALUES ()" is no statement.
    failWithMessage(ZRMSG_RL_MISSING_OBJECT, nullptr, where);
    return false;
  }
  // Added after the check above, so a creation date alone does not count as a row to write.
  if (table.stampsCreation) row.emplace_back(ZrbDate::currentDate());
  // The statement text may lie in scratch, which therefore has to live until the lambda below has
  // run.
  ZrbString scratch;
  const ZrbString& sql = keptInsertText(table, values, scratch);
  return inTransaction(
      [&] {
        int newId = 0;
        if (withId) {
          if (!nextId(table.key.key, &newId, where)) return false;
          row.front() = StatementParam(newId);
        }
        if (!dataAccess_->paramExec(sql, nullptr, row)) {
          logFailure(where);
          return false;
        }
        if (withId && id != nullptr) *id = newId;
        return true;
      },
      where);
}

// The text depends on which columns are given and in what order, not on their values, so inserts
// that differ only in values share one entry. As with keptSqlText, the result may lie in scratch.
const ZrbString& BaseRDAImpl::keptInsertText(const StoreTable& table,
                                             std::initializer_list<ColumnValue> values,
                                             ZrbString& scratch) {
  // The key: the table's key, its id column and creation stamp, then each given column, each
  // after a NUL (no name holds one).
  // Built in a buffer of the thread's own, as keptSqlText's key.
  thread_local std::string key;
  key.assign(table.key.key);
  key += '\0';
  key += table.idColumn;
  key += '\0';
  // Without this mark, a stamped and an unstamped insert of the same columns would share one text
  // although only one of them names the creation column.
  key += table.stampsCreation ? '+' : '-';
  for (const ColumnValue& value : values) {
    if (!value.givenInInsert()) continue;
    key += '\0';
    key += value.column();
  }
  {
    const std::lock_guard<std::mutex> hold(keptTextsMutex_);
    if (auto kept = insertTexts_.find(std::string_view(key)); kept != insertTexts_.end()) {
      return kept->second;
    }
  }
  // Built with the mutex free, because sqlText takes it too and a std::mutex may not be locked
  // twice by one thread. The key buffer in keptSqlText is a separate variable, so this key
  // survives the call.
  ReposSqlBuilder insert = ReposSqlBuilder::insertInto(sqlText("%s", table.key).view());
  for (const ColumnValue& value : values) {
    if (value.givenInInsert()) insert.value(value.column(), StatementParam());
  }
  if (table.stampsCreation) insert.value(kCreationDateColumn, StatementParam());
  // The id column goes ahead of the columns added before it, matching the place insertRow keeps at
  // the front of the row.
  if (!table.idColumn.empty()) insert.firstValue(table.idColumn, 0);
  const std::lock_guard<std::mutex> hold(keptTextsMutex_);
  if (insertTexts_.size() >= kMaxSqlTexts) {
    scratch = insert.sql();
    return scratch;
  }
  return insertTexts_.try_emplace(key, insert.sql()).first->second;
}

// The orderBy text is appended as it stands and last, because ORDER BY has to follow the
// conditions. If a filter's long text could not be read, the query is refused and the result is
// null.
ReposDataAccessCursor* BaseRDAImpl::selectWhere(const StoreTable& table,
                                                std::initializer_list<ColumnValue> filters,
                                                std::string_view orderBy, StoreWhere where) {
  if (!hasDataAccess(where)) return nullptr;
  ReposSqlBuilder query = selectAll(table.key);
  whereEach(query, table, filters);
  query.append(orderBy);
  return preparedSelect(query, where);
}

// Filters that are not given add no condition. With none given, the statement deletes every row of
// the table, so a caller that does not want that must make sure one is given.
bool BaseRDAImpl::deleteWhere(const StoreTable& table, std::initializer_list<ColumnValue> filters,
                              StoreWhere where) {
  if (!hasDataAccess(where)) return false;
  ReposSqlBuilder remove = statement("DELETE FROM %s", table.key);
  whereEach(remove, table, filters);
  return preparedExec(remove, where);
}

// A builder refused by whereText is turned down without a log line, because readMatchingReferences
// has already logged the failed read.
bool BaseRDAImpl::runnable(const ReposSqlBuilder& built, StoreWhere where) {
  return hasDataAccess(where) && !built.refused();
}

bool BaseRDAImpl::beginScope(StoreWhere where, bool immediate) {
  if (!hasDataAccess(where)) return false;
  if (dataAccess_->beginTransaction(immediate, nullptr)) return true;
  logFailure(where);
  return false;
}

bool BaseRDAImpl::beginWholeScope(StoreWhere where, bool immediate) {
  if (!hasDataAccess(where)) return false;
  if (dataAccess_->beginWholeTransaction(immediate)) return true;
  logFailure(where);
  return false;
}

// The data access is not checked here, so a scope must have been begun first; beginScope and
// beginWholeScope do check it.
bool BaseRDAImpl::lockKey(TableKey table, const ZrbString& key, StoreWhere where) {
  if (dataAccess_->lockUntilTransactionEnds(table.key, key)) return true;
  logFailure(where);
  return false;
}

// A rollback returns false whatever its own result, so a failing caller can return this value as
// its own. It also leaves failureReason_ alone, so getErrorMessage still gives the reason kept
// before the rollback. Only a commit can return true.
bool BaseRDAImpl::endScope(bool commit, StoreWhere where) {
  if (!commit) {
    dataAccess_->endTransaction(false);
    return false;
  }
  if (dataAccess_->endTransaction(true)) return true;
  logFailure(where);
  return false;
}
