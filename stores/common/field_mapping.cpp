// Field mappings: the administrator and the mapping objects. Mappings are read and written
// through a common store of their own; applyMapping writes one value into an external table,
// through a connection of the connection cache and a statement whose names are checked (and
// quoted where the connection quotes names) and whose values are all bound.

#include "stores/common/field_mapping.h"

#include <atomic>
#include <new>
#include <source_location>
#include <utility>

#include "platform/base/zrb_uuid.h"
#include "platform/messages/zrb_messages.h"
#include "zorvanex/zr_release_ptr.h"

namespace {

constexpr const char* kLoggerName = "ZR.Repos.ReposAdmin";

std::atomic<bool> failInitAllocations{false};

// An object made in an init, or null when the test seam says allocations fail.
template <typename Made, typename... Args>
Made* makeInInit(Args&&... args) {
  if (failInitAllocations.load()) return nullptr;
  return new (std::nothrow) Made(std::forward<Args>(args)...);
}

// The failure of a field-mapping operation: text into error (when given), logged at level 5.
bool fail(ZrLogger* logger, ZrbString* error, const ZrbString& text,
          std::source_location where = std::source_location::current()) {
  if (error != nullptr) *error = text;
  logMessage(logger, ZR_LOG_ERROR, zrLogBaseName(where.file_name()), static_cast<int>(where.line()),
             "%s", text);
  return false;
}

template <typename... Args>
ZrbString message(int number, const Args&... args) {
  return zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary, number, args...);
}

// A store operation that failed: its store's general text.
bool failInStore(ZrLogger* logger, ZrbString* error, CommonRepositoryDataAccess& store,
                 std::source_location where = std::source_location::current()) {
  return fail(logger, error, store.getErrorMessage(), where);
}

// A read through the store: RL3 without one, the store's text when the read fails.
template <typename Read>
ReposDataAccessCursor* readThroughStore(
    ZrLogger* logger, ZrbString* error, CommonRepositoryDataAccess* store, Read&& read,
    std::source_location where = std::source_location::current()) {
  if (store == nullptr) {
    fail(logger, error, message(ZRMSG_RL_FIELDMAP_NO_STORE), where);
    return nullptr;
  }
  ReposDataAccessCursor* rows = read(*store);
  if (rows == nullptr) failInStore(logger, error, *store, where);
  return rows;
}

// No engine takes these in a name: control characters, and the identifier quote of the
// connection library's engines.
bool holdsForbiddenCharacter(const ZrbString& name) {
  for (const char c : name.view()) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == '"') return true;
  }
  return false;
}

// name as it is written into a statement of a connection whose identifier quote is quote, or
// false when it cannot be: one holding the quote (with a quote), or one not made of letters,
// digits, '_' and '$' (without one).
bool writeName(const ZrbString& name, const ZrbString& quote, std::string* out) {
  if (name.isEmpty() || holdsForbiddenCharacter(name)) return false;
  if (quote.isEmpty()) {
    if (!dacIsValidIdentifier(name.view())) return false;
    *out += name.view();
    return true;
  }
  if (name.view().find(quote.view()) != std::string_view::npos) return false;
  *out += quote.view();
  *out += name.view();
  *out += quote.view();
  return true;
}

}  // namespace

void fieldMappingFailInitAllocationsForTesting(bool fail) { failInitAllocations.store(fail); }

// --- The administrator --------------------------------------------------------------------------

FieldMappingAdminImpl::FieldMappingAdminImpl() : logger_(zrlogGetLogger(kLoggerName)) {}

FieldMappingAdminImpl::~FieldMappingAdminImpl() = default;

bool FieldMappingAdminImpl::init(ZrbString* error, Repository* repository) {
  if (repository_ != nullptr || store_ != nullptr) return true;
  if (repository == nullptr) return true;
  repository_ = repository;
  store_ = failInitAllocations.load() ? nullptr : repository->getCommonDataAccess();
  if (store_ == nullptr) return fail(logger_, error, message(ZRMSG_RL_OUT_OF_MEMORY));
  return true;
}

void FieldMappingAdminImpl::release(int /*unused*/) {
  if (store_ != nullptr) store_->release();
  store_ = nullptr;
  repository_ = nullptr;
  delete this;
}

bool FieldMappingAdminImpl::createMapping(ZrbString* error, const ZrbString& name,
                                          const ZrbString& description, const ZrbString& user,
                                          int folder, int* id) {
  if (store_ == nullptr) return fail(logger_, error, message(ZRMSG_RL_FIELDMAP_NO_STORE));
  // Created and last edited now, by the same user.
  const ZrbDate now = ZrbDate::currentDate();
  if (store_->insertFieldMap(name, description, zrbGetUUID(), now, now, user, user, folder, id))
    return true;
  return failInStore(logger_, error, *store_);
}

ReposDataAccessCursor* FieldMappingAdminImpl::listMappings(ZrbString* error) {
  return readThroughStore(logger_, error, store_, [&](CommonRepositoryDataAccess& store) {
    return store.getFieldMaps(-1);
  });
}

FieldMappingObject* FieldMappingAdminImpl::getMapping(ZrbString* error, int id) {
  if (store_ == nullptr) {
    fail(logger_, error, message(ZRMSG_RL_FIELDMAP_NO_STORE));
    return nullptr;
  }
  ReposCursorPtr maps(store_->getFieldMaps(id));
  if (maps == nullptr) {
    failInStore(logger_, error, *store_);
    return nullptr;
  }
  const int found = maps->next();
  if (found == kReposCursorError) {
    failInStore(logger_, error, *store_);
    return nullptr;
  }
  if (found != kReposCursorRow) {
    fail(logger_, error, message(ZRMSG_RL_MAPPING_ID_UNKNOWN));
    return nullptr;
  }
  ZrReleasePtr<FieldMappingImpl> mapping(new (std::nothrow) FieldMappingImpl());
  if (mapping == nullptr) {
    fail(logger_, error, message(ZRMSG_RL_OUT_OF_MEMORY));
    return nullptr;
  }
  // MAP_ID, MAP_NAME, MAP_DESC, MAP_UUID, MAP_CRDT, MAP_EDDT, MAP_CRUS, MAP_EDUS, FLDR_ID
  if (!mapping->init(error, repository_, maps->getInt(0), maps->getString(1), maps->getString(2),
                     maps->getInt(8), maps->getString(6), ZrbDate(maps->getDouble(4)),
                     maps->getString(7), ZrbDate(maps->getDouble(5)), maps->getString(3)))
    return nullptr;
  maps.reset();

  ReposCursorPtr columns(store_->getFieldMapColumns(id, "", "", "", "", -1, false));
  if (columns == nullptr) {
    failInStore(logger_, error, *store_);
    return nullptr;
  }
  // The first column is looked up again: stored data that is consistent finds it and writes
  // nothing.
  const int first = columns->next();
  if (first == kReposCursorError) {
    failInStore(logger_, error, *store_);
    return nullptr;
  }
  if (first == kReposCursorRow &&
      !mapping->addMappedColumn(error, columns->getString(1), columns->getString(2),
                                columns->getString(3), columns->getString(4), columns->getString(5),
                                columns->getInt(7) != 0, columns->getInt(6))) {
    return nullptr;
  }
  return mapping.release();
}

// --- A mapping ----------------------------------------------------------------------------------

FieldMappingImpl::FieldMappingImpl() : logger_(zrlogGetLogger(kLoggerName)) {}

FieldMappingImpl::~FieldMappingImpl() = default;

bool FieldMappingImpl::init(ZrbString* error, Repository* repository, int id, const ZrbString& name,
                            const ZrbString& description, int folder, const ZrbString& creationUser,
                            const ZrbDate& creationDate, const ZrbString& editUser,
                            const ZrbDate& editDate, const ZrbString& uuid) {
  if (store_ != nullptr) return true;
  id_ = id;
  name_ = name;
  description_ = description;
  folder_ = folder;
  creationUser_ = creationUser;
  creationDate_ = creationDate;
  editUser_ = editUser;
  editDate_ = editDate;
  uuid_ = uuid;
  cache_.reset(makeInInit<ConnCacheSingleton>());
  if (cache_ == nullptr) return fail(logger_, error, message(ZRMSG_RL_OUT_OF_MEMORY));
  if (!cache_->acquire(0)) return fail(logger_, error, cache_->getErrorMessage());
  store_ = repository == nullptr || failInitAllocations.load() ? nullptr
                                                               : repository->getCommonDataAccess();
  if (store_ == nullptr) return fail(logger_, error, message(ZRMSG_RL_OUT_OF_MEMORY));
  return true;
}

void FieldMappingImpl::release(int /*unused*/) {
  if (store_ != nullptr) store_->release();
  store_ = nullptr;
  if (cache_ != nullptr) cache_->release();
  delete this;
}

std::string FieldMappingImpl::qualifiedTableName(const ZrbString& dsn, const ZrbString& catalog,
                                                 const ZrbString& schema, const ZrbString& table) {
  return dsn.str() + "." + catalog.str() + "." + schema.str() + "." + table.str();
}

bool FieldMappingImpl::addMappedColumn(ZrbString* error, const ZrbString& dsn,
                                       const ZrbString& catalog, const ZrbString& schema,
                                       const ZrbString& table, const ZrbString& field, bool key,
                                       int type) {
  if (store_ == nullptr) return fail(logger_, error, message(ZRMSG_RL_FIELDMAP_NO_STORE));
  // For a key column the table's key columns, for a value column all its columns.
  ReposCursorPtr columns(store_->getFieldMapColumns(id_, dsn, catalog, schema, table, type, key));
  if (columns == nullptr) return failInStore(logger_, error, *store_);
  // The read takes an empty text for "any": only the rows of exactly this table count.
  int step;
  while ((step = columns->next()) == kReposCursorRow) {
    if (columns->getString(1) != dsn || columns->getString(2) != catalog ||
        columns->getString(3) != schema || columns->getString(4) != table)
      continue;
    if (columns->getString(5) == field) return true;
    if (!key && columns->getInt(7) == 0) {
      return fail(logger_, error, message(ZRMSG_RL_SECOND_VALUE_COLUMN, field));
    }
  }
  if (step == kReposCursorError) return failInStore(logger_, error, *store_);
  columns.reset();
  if (store_->insertFieldMapColumn(id_, dsn, catalog, schema, table, field, type, key)) return true;
  return failInStore(logger_, error, *store_);
}

ReposDataAccessCursor* FieldMappingImpl::listMappedTables(ZrbString* error) {
  return readThroughStore(logger_, error, store_, [&](CommonRepositoryDataAccess& store) {
    return store.getFieldMapTables(id_);
  });
}

ReposDataAccessCursor* FieldMappingImpl::findMappedKeyColumns(ZrbString* error,
                                                              const ZrbString& dsn,
                                                              const ZrbString& catalog,
                                                              const ZrbString& schema,
                                                              const ZrbString& table, int type) {
  return readThroughStore(logger_, error, store_, [&](CommonRepositoryDataAccess& store) {
    return store.getFieldMapColumns(id_, dsn, catalog, schema, table, type, true);
  });
}

ReposDataAccessCursor* FieldMappingImpl::listAllMappedColumns(ZrbString* error) {
  return readThroughStore(logger_, error, store_, [&](CommonRepositoryDataAccess& store) {
    return store.getFieldMapColumns(id_, "", "", "", "", -1, false);
  });
}

bool FieldMappingImpl::setMappingName(ZrbString* error, const ZrbString& name,
                                      const ZrbString& user) {
  return changeInMemory(error, user, [&] { name_ = name; });
}

bool FieldMappingImpl::setMappingDescription(ZrbString* error, const ZrbString& description,
                                             const ZrbString& user) {
  return changeInMemory(error, user, [&] { description_ = description; });
}

bool FieldMappingImpl::setMappingFolder(ZrbString* error, int folder, const ZrbString& user) {
  return changeInMemory(error, user, [&] { folder_ = folder; });
}

template <typename Change>
bool FieldMappingImpl::changeInMemory(ZrbString* error, const ZrbString& user, Change&& change,
                                      std::source_location where) {
  // Nothing is written to the repository, and neither date changes.
  if (store_ == nullptr) return fail(logger_, error, message(ZRMSG_RL_FIELDMAP_NO_STORE), where);
  change();
  editUser_ = user;
  return true;
}

bool FieldMappingImpl::loadMappedColumns(ZrbString* error) {
  connections_.clear();
  if (store_ == nullptr) return fail(logger_, error, message(ZRMSG_RL_FIELDMAP_NO_STORE));
  ReposCursorPtr columns(store_->getFieldMapColumns(id_, "", "", "", "", -1, false));
  if (columns == nullptr) return failInStore(logger_, error, *store_);
  // MAP_ID, MAP_DSN, MAP_CAT, MAP_SCH, MAP_TBL, MAP_FLD, MAP_TYPE, MAP_PK
  int step;
  while ((step = columns->next()) == kReposCursorRow) {
    const ZrbString dsn = columns->getString(1);
    const int type = columns->getInt(6);
    MappedConnection* connection = nullptr;
    for (MappedConnection& known : connections_) {
      if (known.dsn == dsn && known.type == type) connection = &known;
    }
    if (connection == nullptr) {
      connection = &connections_.emplace_back();
      connection->dsn = dsn;
      connection->type = type;
    }
    const ZrbString catalog = columns->getString(2), schema = columns->getString(3),
                    table = columns->getString(4);
    auto [mapped, added] =
        connection->tables.try_emplace(qualifiedTableName(dsn, catalog, schema, table));
    if (added) {
      mapped->second.catalog = catalog;
      mapped->second.schema = schema;
      mapped->second.table = table;
    }
    mapped->second.columns.push_back(
        {columns->getString(5), ZrbDatavar(), columns->getInt(7) != 0});
  }
  if (step == kReposCursorError) {
    connections_.clear();
    return failInStore(logger_, error, *store_);
  }
  return true;
}

bool FieldMappingImpl::buildUpdate(ZrbString* error, const MappedTable& table,
                                   const ZrbDatavar& value, const ZrbString& quote,
                                   std::string* sql, std::vector<ZrbDatavar>* values) {
  const MappedColumnValue* valueColumn = nullptr;
  for (const MappedColumnValue& column : table.columns) {
    if (!column.key) valueColumn = &column;
  }
  auto badName = [&](const ZrbString& name) {
    return fail(logger_, error, message(ZRMSG_RL_FIELDMAP_BAD_NAME, name));
  };
  *sql = "UPDATE ";
  if (!table.schema.isEmpty()) {
    if (!writeName(table.schema, quote, sql)) return badName(table.schema);
    *sql += '.';
  }
  if (!writeName(table.table, quote, sql)) return badName(table.table);
  *sql += " SET ";
  if (!writeName(valueColumn->column, quote, sql)) return badName(valueColumn->column);
  *sql += "=? WHERE";
  values->assign(1, value);
  // Only the key columns find the row, each with the caller's value, in the table's order.
  for (const MappedColumnValue& column : table.columns) {
    if (!column.key) continue;
    *sql += values->size() == 1 ? " " : " AND ";
    if (!writeName(column.column, quote, sql)) return badName(column.column);
    *sql += "=?";
    values->push_back(column.value);
  }
  return true;
}

bool FieldMappingImpl::applyMapping(ZrbString* error, ZrbDatavar value, const ZrbString& dsn,
                                    const ZrbString& catalog, const ZrbString& schema,
                                    const ZrbString& table, int type, int count,
                                    const MappedKeyValue* keys) {
  if (!loadMappedColumns(error)) return false;
  const auto notMapped = [&] { return fail(logger_, error, message(ZRMSG_RL_MAPPING_NOT_FOUND)); };
  const MappedConnection* connection = nullptr;
  for (const MappedConnection& known : connections_) {
    if (known.dsn == dsn && known.type == type) connection = &known;
  }
  if (connection == nullptr) return notMapped();
  const auto found = connection->tables.find(qualifiedTableName(dsn, catalog, schema, table));
  if (found == connection->tables.end()) return notMapped();
  MappedTable mapped = found->second;

  // Everything that can be refused is refused before a connection opens: every entry names a key
  // column, every key column has a value, the table has a value column, and no name holds what
  // no engine takes in a name.
  std::vector<bool> given(mapped.columns.size(), false);
  if (count > 0 && keys == nullptr) return notMapped();
  for (int i = 0; i < count; ++i) {
    size_t at = 0;
    while (at < mapped.columns.size() && mapped.columns[at].column != keys[i].column) ++at;
    if (at == mapped.columns.size() || !mapped.columns[at].key) return notMapped();
    mapped.columns[at].value = keys[i].value;
    given[at] = true;
  }
  bool hasKey = false, hasValue = false;
  for (size_t i = 0; i < mapped.columns.size(); ++i) {
    if (mapped.columns[i].key && !given[i]) return notMapped();
    hasKey = hasKey || mapped.columns[i].key;
    hasValue = hasValue || !mapped.columns[i].key;
  }
  if (!hasKey || !hasValue) return notMapped();
  std::string sql;
  std::vector<ZrbDatavar> values;
  if (!buildUpdate(error, mapped, value, ZrbString("\""), &sql, &values)) return false;

  // The cache tells the connection types 1 to 3 apart; any other type is 0.
  const int code = connection->type >= 1 && connection->type <= 3 ? connection->type : 0;
  const DacPtr<DacConnection> external(cache_->connect(connection->dsn, code));
  if (external == nullptr) return fail(logger_, error, cache_->getErrorMessage());
  if (!buildUpdate(error, mapped, value, external->getIdentifierQuote(), &sql, &values))
    return false;
  if (!mapped.catalog.isEmpty() && !external->setCatalog(mapped.catalog.view()))
    return fail(logger_, error, external->getErrorMessage());
  const DacPtr<DacStatement> statement(external->prepare(sql));
  if (statement == nullptr) return fail(logger_, error, external->getErrorMessage());
  for (size_t i = 0; i < values.size(); ++i) {
    if (!statement->setParameter(static_cast<int>(i), values[i]))
      return fail(logger_, error, statement->getErrorMessage());
  }
  if (!statement->execute()) return fail(logger_, error, statement->getErrorMessage());
  return true;
}
