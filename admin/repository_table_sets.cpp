// Applying the XML table sets to a repository: their statements, tables and default rows, and
// the INFO row that records the version applied.

#include <new>
#include <string>
#include <vector>

#include "admin/repository_impl.h"
#include "platform/base/zrb_format.h"
#include "platform/dac/dac.h"
#include "platform/messages/zrb_messages.h"

namespace {

// The column rows of one table definition, ended like the catalogues. The rows point into table,
// which must outlive them.
std::vector<ReposColumnDef> columnRows(const ReposXmlTableDef& table) {
  std::vector<ReposColumnDef> rows;
  rows.reserve(table.columns.size() + 2);
  for (const ReposXmlColumnDef& column : table.columns) {
    int flags = 0;
    if (column.primaryKey) flags |= RCF_PRIMARY_KEY | RCF_NOT_NULL;
    if (column.indexNum > 0) flags |= RCF_INDEXED;
    if (!column.isNullable) flags |= RCF_NOT_NULL;
    if (column.useMaxLength) flags |= RCF_UNLIMITED_TEXT;
    rows.push_back({table.name.c_str(), column.name.c_str(), column.type, column.length, flags, 0,
                    0, column.indexNum > 0 ? column.indexNum : 0, column.description.c_str()});
  }
  rows.push_back({nullptr, nullptr, 0, 0, 0, 0, 0, 0, nullptr});
  rows.push_back({nullptr, nullptr, 0, 0, 0, 0, 0, 0, nullptr});
  return rows;
}

// The type a value of a declared type is stored as: dates as reals, booleans as 1 or 0.
int storageType(int type) {
  if (type == ZRB_TYPE_DATE) return ZRB_TYPE_REAL;
  if (type == ZRB_TYPE_BOOLEAN) return ZRB_TYPE_INTEGER;
  return type;
}

// A value from a table-set file (a text, or a date as a real) as a parameter of the type its
// column or marker is stored as, so that every engine, and a DDL script, receives a number for a
// number. A text the type cannot read is bound as it was written, and the engine decides. width
// is the declared width of a text (0: the data access's inline limit).
StatementParam typedParam(const ZrbDatavar& value, int declaredType, int width) {
  const int type = storageType(declaredType);
  if (value.isNull()) return StatementParam::null(type);
  ZrbDatavar typed = value;
  if (type != ZRB_TYPE_NONE && type != typed.getType()) typed.setType(type);
  StatementParam param(typed);
  if (param.type == ZRB_TYPE_STRING) param.length = width;
  return param;
}

}  // namespace

bool RepositoryImpl::processXmlTables(bool drop, bool create, bool update, bool countOnly,
                                      int* count) {
  int setCount = 0;
  if (!tableSetReader_->load(&setCount)) {
    failTableSets(tableSetReader_->getErrorMessage());
    return false;
  }
  const bool dropOnly = drop && !create && !update;
  int counted = 0;
  for (int index = 0; index < setCount; ++index) {
    ReposTableSet set;
    if (!tableSetReader_->getTableSet(index, &set)) {
      failTableSets(tableSetReader_->getErrorMessage());
      return false;
    }
    if ((create || update) && tableSetVersionOf(set.name) >= set.version) continue;
    if (countOnly) {
      ++counted;
      continue;
    }
    if (!runXmlStatements(set, set.preCreate, set.preDelete, set.preUpdate, drop, create, update))
      return false;
    for (const ReposXmlTableDef& table : set.tables) {
      if (!applyXmlTable(set, table, drop, create, update)) return false;
    }
    if (set.insertDataFirst && !dropOnly && !loadXmlTableData(set)) return false;
    if (!runXmlStatements(set, set.postCreate, set.postDelete, set.postUpdate, drop, create,
                          update))
      return false;
    if (dropOnly) continue;
    if (!set.insertDataFirst && !loadXmlTableData(set)) return false;
    if (!recordTableSetVersion(set, update)) return false;
  }
  if (count != nullptr) *count = countOnly ? counted : 0;
  return true;
}

int RepositoryImpl::tableSetVersionOf(const ZrbString& name) const {
  const auto entry = versions_.find(name);
  return entry == versions_.end() ? 0 : entry->second;
}

bool RepositoryImpl::runXmlStatements(const ReposTableSet& set,
                                      const std::vector<ReposXmlStatement>& forCreate,
                                      const std::vector<ReposXmlStatement>& forDelete,
                                      const std::vector<ReposXmlStatement>& forUpdate, bool drop,
                                      bool create, bool update) {
  const auto runAll = [&](const std::vector<ReposXmlStatement>& statements) {
    for (const ReposXmlStatement& statement : statements) {
      if (!executeXmlStatement(statement, set.ignoreCustomErrors, set.macros)) return false;
    }
    return true;
  };
  if (create && !update && !runAll(forCreate)) return false;
  if (drop && !create && !runAll(forDelete)) return false;
  if (update && !runAll(forUpdate)) return false;
  return true;
}

bool RepositoryImpl::applyXmlTable(const ReposTableSet& set, const ReposXmlTableDef& table,
                                   bool drop, bool create, bool update) {
  std::vector<ReposColumnDef> rows;
  try {
    rows = columnRows(table);
  } catch (const std::bad_alloc&) {
    failTableSets(zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary, 530));
    return false;
  }
  TableCreateOptions options;
  options.explicitColumns = rows.data();
  options.declarePrimaryKeys = true;
  options.indexPrefix = set.indexPrefix;
  options.xmlTableSet = true;
  options.dropFirst = !update && drop;
  options.create = !update && create;
  const bool done = update ? dataAccess_->checkTables(options) : dataAccess_->createTables(options);
  // The data access has logged the cause.
  if (!done) error_ = dataAccess_->getLastError();
  return done;
}

bool RepositoryImpl::recordTableSetVersion(const ReposTableSet& set, bool update) {
  versions_[set.name] = set.version;
  const ZrbString info = dataAccess_->getTableName("INFO", true);
  int changed = 0;
  bool done = dataAccess_->paramExec(zrbStringFormat("UPDATE %s SET I_VERS=? WHERE I_TYPE=?", info),
                                     &changed, {set.version, set.name});
  // A set new to an existing repository has no row yet; at creation the initial data writes
  // one row per set, and a DDL script gives no count to go by.
  if (done && update && !ddlCapture_ && changed == 0) {
    done = dataAccess_->paramExec(
        zrbStringFormat("INSERT INTO %s (I_TYPE, I_VERS) VALUES (?,?)", info), nullptr,
        {set.name, set.version});
  }
  if (!done) failTableSets(dataAccess_->getLastError());
  return done;
}

bool RepositoryImpl::executeXmlStatement(const ReposXmlStatement& statement, bool ignoreErrors,
                                         const ReposMacroMap& macros) {
  ZrbString sql;
  if (!expandStatementMarkers(statement.sql, macros, sql)) {
    ZR_LOG(logger_, ZR_LOG_ERROR, "%s", error_.get());
    return ignoreErrors;
  }
  std::vector<StatementParam> values;
  values.reserve(statement.params.size());
  for (const ReposXmlParam& param : statement.params)
    values.push_back(typedParam(param.value, param.type, param.length));

  bool done = false;
  if (ddlCapture_) {
    // Nothing can be prepared while statements go to a script: the values are written into it.
    done = dataAccess_->paramExec(sql, nullptr, values);
  } else {
    ReposStatementPtr prepared(dataAccess_->prepareStatement(sql));
    done = prepared != nullptr && prepared->executeWith(values);
  }
  if (!done) error_ = dataAccess_->getLastError();
  if (!done) {
    ZR_LOG(logger_, ZR_LOG_ERROR, "%s", error_.get());
    return ignoreErrors;
  }
  return true;
}

bool RepositoryImpl::expandStatementMarkers(const ZrbString& sql, const ReposMacroMap& macros,
                                            ZrbString& result) {
  result = sql;
  ZrbString next;
  if (!expandMarkers(result, "$$", nullptr, true, true, true, next)) return false;
  if (!expandMarkers(next, "##", nullptr, true, false, true, result)) return false;
  if (!expandMarkers(result, "&&", nullptr, true, false, false, next)) return false;
  result = next;
  for (const ReposMacroMap::value_type& macro : macros) {
    if (!expandMarkers(result, "%%", &macro, false, false, false, next)) return false;
    result = next;
  }
  return true;
}

bool RepositoryImpl::expandMarkers(const ZrbString& text, std::string_view marker,
                                   const ReposMacroMap::value_type* macro, bool tableMarker,
                                   bool qualified, bool lookUp, ZrbString& result) {
  if (!tableMarker) {
    // One macro per pass, its key in any case; its value is searched in turn, so a value that
    // holds its own reference is refused instead of growing without end.
    ZrbString reason;
    const bool expanded = expandMarkedNames(
        text, marker,
        [macro](std::string_view name) -> const ReposMacroMap::value_type* {
          return macro != nullptr && macro->first.equalsIgnoreCase(name) ? macro : nullptr;
        },
        UnclosedMarker::kKeepReplacements, result, reason);
    if (!expanded) error_ = reason;
    return expanded;
  }
  // A table name is not searched again: the search goes on after it, so a name that holds the
  // marker itself cannot make it start over. One pass over the text: what lies between the
  // references, and each name, are appended to the result as they are found.
  const std::string_view source = text.view();
  std::string expanded;
  expanded.reserve(source.size());
  size_t from = 0;
  for (;;) {
    const size_t open = source.find(marker, from);
    if (open == std::string_view::npos) break;
    const size_t close = source.find(marker, open + marker.size());
    if (close == std::string_view::npos) break;
    const std::string_view name = source.substr(open + marker.size(), close - open - marker.size());
    const ZrbString replacement =
        lookUp ? dataAccess_->getTableName(name, qualified) : ZrbString(name);
    const size_t end = close + marker.size();
    // The text as it stands after this replacement: what is built, the name, the rest.
    if (expanded.size() + (open - from) + replacement.length() + (source.size() - end) >
        kMaxExpandedMacroBytes) {
      error_ = zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary, 1688,
                               kMaxExpandedMacroBytes);
      return false;
    }
    expanded.append(source.substr(from, open - from));
    expanded.append(replacement.view());
    from = end;
  }
  if (from == 0) {
    result = text;
    return true;
  }
  expanded.append(source.substr(from));
  result = ZrbString(std::move(expanded));
  return true;
}

bool RepositoryImpl::loadXmlTableData(const ReposTableSet& set) {
  for (const ReposXmlTableDef& table : set.tables) {
    if (table.rows.empty()) continue;
    if (!loadXmlTableRows(set, table)) return false;
  }
  return true;
}

bool RepositoryImpl::loadXmlTableRows(const ReposTableSet& set, const ReposXmlTableDef& table) {
  const bool ignoreErrors = set.ignoreCustomErrors;
  // Set the last error, log it and tell whether the rows go on.
  const auto failed = [&](const ZrbString& reason) {
    error_ = reason;
    ZR_LOG(logger_, ZR_LOG_ERROR, "%s", reason);
    return ignoreErrors;
  };

  // Names from a file are formatted into the INSERT: only identifiers.
  if (!dacIsValidIdentifier(table.name.view()))
    return failed(
        zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary, 1689, set.name, table.name));
  const ZrbString quote = dataAccess_->getIdentifierQuote();
  const ZrbString name = dataAccess_->getTableName(table.name.view(), true);
  std::string columns;
  std::string markers;
  for (const ReposXmlColumnDef& column : table.columns) {
    if (!dacIsValidIdentifier(column.name.view()))
      return failed(zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary, 1689, set.name,
                                    column.name));
    if (!columns.empty()) {
      columns += ',';
      markers += ',';
    }
    columns += quote.str() + column.name.str() + quote.str();
    markers += '?';
  }

  // The rows of one table go in together: a table is loaded whole or not at all.
  if (!dataAccess_->beginTransaction()) return failed(dataAccess_->getLastError());
  bool loaded = true;
  if (table.deleteExisting &&
      !dataAccess_->paramExec(zrbStringFormat("DELETE FROM %s", name), nullptr)) {
    loaded = failed(dataAccess_->getLastError());
  }
  const ZrbString insert =
      zrbStringFormat("INSERT INTO %s (%s) VALUES (%s)", name, columns, markers);
  ReposStatementPtr prepared;
  if (loaded && !ddlCapture_) {
    prepared.reset(dataAccess_->prepareStatement(insert));
    if (prepared == nullptr) {
      // With errors ignored the table simply gets no rows.
      const bool goOn = failed(dataAccess_->getLastError());
      dataAccess_->endTransaction(goOn);
      return goOn;
    }
  }

  std::vector<StatementParam> values(table.columns.size());
  for (auto row = table.rows.begin(); loaded && row != table.rows.end(); ++row) {
    ZrbDatavar generated;
    if (row->second.generateId) {
      if (row->second.values.find(row->second.idColumn) == row->second.values.end()) {
        failed(
            zrbStringFormat("Key column name (%s) not found in mValues map", row->second.idColumn));
        loaded = false;
        break;
      }
      if (!takeNextId(table.name, &generated)) {
        loaded = failed(ddlCapture_ ? error_.get() : dataAccess_->getLastError());
        continue;
      }
    }
    for (size_t i = 0; i < table.columns.size(); ++i) {
      const ReposXmlColumnDef& column = table.columns[i];
      const int width = column.useMaxLength ? StatementParam::kTextLimit : column.length;
      const auto value = row->second.values.find(column.name);
      if (row->second.generateId && column.name == row->second.idColumn)
        values[i] = typedParam(generated, column.type, width);
      else if (value == row->second.values.end())
        values[i] = StatementParam::null(storageType(column.type));
      else
        values[i] = typedParam(value->second.value, column.type, width);
    }
    const bool done = prepared == nullptr ? dataAccess_->paramExec(insert, nullptr, values)
                                          : prepared->executeWith(values);
    if (!done) loaded = failed(dataAccess_->getLastError());
  }
  prepared.reset();
  if (!loaded) {
    dataAccess_->endTransaction(false);
    return false;
  }
  if (!dataAccess_->endTransaction(true)) return failed(dataAccess_->getLastError());
  return true;
}

void RepositoryImpl::failTableSets(const ZrbString& reason) {
  error_ = reason;
  ZR_LOG(logger_, ZR_LOG_ERROR, "%s", reason);
}
