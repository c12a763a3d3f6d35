#ifndef ZORVANEX_STORES_COMMON_FIELD_MAPPING_H_
#define ZORVANEX_STORES_COMMON_FIELD_MAPPING_H_

// Field mappings (see zorvanex/zr_field_mapping.h): the administrator a repository hands out and
// the mapping objects it opens. Each keeps a common store of its own, obtained from the
// repository over its data access; a mapping also holds the connection cache through which it
// writes into its external tables.

#include <map>
#include <memory>
#include <source_location>
#include <string>
#include <vector>

#include "platform/conncache/conn_cache_singleton.h"
#include "platform/log/zr_log.h"
#include "zorvanex/zr_common_store.h"
#include "zorvanex/zr_field_mapping.h"
#include "zorvanex/zr_repository.h"

// Test seam: while on, the objects an administrator or a mapping makes in its init (its store,
// its connection cache) are not made, as when memory runs out.
void fieldMappingFailInitAllocationsForTesting(bool fail);

class FieldMappingAdminImpl final : public FieldMappingAdminObject {
 public:
  FieldMappingAdminImpl();

  // Binds the administrator to the repository (not owned) once; later calls change nothing. A
  // null repository leaves it unbound (every operation then fails with RL3). False, with RL530,
  // when its store cannot be made.
  bool init(ZrbString* error, Repository* repository);

  void release(int unused = 0) override;
  bool createMapping(ZrbString* error, const ZrbString& name, const ZrbString& description,
                     const ZrbString& user, int folder, int* id) override;
  ReposDataAccessCursor* listMappings(ZrbString* error) override;
  FieldMappingObject* getMapping(ZrbString* error, int id) override;

 private:
  ~FieldMappingAdminImpl();

  ZrLogger* logger_ = nullptr;
  Repository* repository_ = nullptr;
  CommonRepositoryDataAccess* store_ = nullptr;
};

class FieldMappingImpl final : public FieldMappingObject {
 public:
  FieldMappingImpl();

  // The mapping's stored values, its store and its connection cache; once. False, with the
  // reason in error, when the store or the cache cannot be made or the cache refuses.
  bool init(ZrbString* error, Repository* repository, int id, const ZrbString& name,
            const ZrbString& description, int folder, const ZrbString& creationUser,
            const ZrbDate& creationDate, const ZrbString& editUser, const ZrbDate& editDate,
            const ZrbString& uuid);

  int getMappingId() override { return id_; }
  ZrbString getMappingName() override { return name_; }
  ZrbString getMappingDescription() override { return description_; }
  ZrbString getCreateUser() override { return creationUser_; }
  ZrbDate getCreationDate() override { return creationDate_; }
  ZrbString getEditUser() override { return editUser_; }
  ZrbDate getEditDate() override { return editDate_; }
  int getFolderId() override { return folder_; }
  ZrbString getMappingUUID() override { return uuid_; }
  void release(int unused = 0) override;

  bool addMappedColumn(ZrbString* error, const ZrbString& dsn, const ZrbString& catalog,
                       const ZrbString& schema, const ZrbString& table, const ZrbString& field,
                       bool key, int type) override;
  ReposDataAccessCursor* listMappedTables(ZrbString* error) override;
  ReposDataAccessCursor* findMappedKeyColumns(ZrbString* error, const ZrbString& dsn,
                                              const ZrbString& catalog, const ZrbString& schema,
                                              const ZrbString& table, int type) override;
  ReposDataAccessCursor* listAllMappedColumns(ZrbString* error) override;
  bool setMappingName(ZrbString* error, const ZrbString& name, const ZrbString& user) override;
  bool setMappingDescription(ZrbString* error, const ZrbString& description,
                             const ZrbString& user) override;
  bool setMappingFolder(ZrbString* error, int folder, const ZrbString& user) override;
  bool applyMapping(ZrbString* error, ZrbDatavar value, const ZrbString& dsn,
                    const ZrbString& catalog, const ZrbString& schema, const ZrbString& table,
                    int type, int count, const MappedKeyValue* keys) override;

  // Reads the mapping's columns anew from the repository; false (store error) when that fails.
  bool loadMappedColumns(ZrbString* error);
  // "dsn.catalog.schema.table", empty parts left empty.
  static std::string qualifiedTableName(const ZrbString& dsn, const ZrbString& catalog,
                                        const ZrbString& schema, const ZrbString& table);

 private:
  struct MappedColumnValue {
    ZrbString column;
    ZrbDatavar value;
    bool key = false;
  };
  struct MappedTable {
    ZrbString catalog, schema, table;
    std::vector<MappedColumnValue> columns;
  };
  struct MappedConnection {
    ZrbString dsn;
    int type = 0;
    std::map<std::string, MappedTable> tables;
  };

  ~FieldMappingImpl();
  // A setter: change applied to this object and the edit user set; RL3 without a store.
  template <typename Change>
  bool changeInMemory(ZrbString* error, const ZrbString& user, Change&& change,
                      std::source_location where = std::source_location::current());
  // The UPDATE of a mapped table and its values (the value first, then the keys), once every key
  // column has a value; RL678 otherwise.
  bool buildUpdate(ZrbString* error, const MappedTable& table, const ZrbDatavar& value,
                   const ZrbString& quote, std::string* sql, std::vector<ZrbDatavar>* values);

  int id_ = 0;
  int folder_ = 0;
  ZrbString name_, description_, creationUser_, editUser_, uuid_;
  ZrbDate creationDate_, editDate_;
  ZrLogger* logger_ = nullptr;
  std::vector<MappedConnection> connections_;
  std::unique_ptr<ConnCacheSingleton> cache_;
  CommonRepositoryDataAccess* store_ = nullptr;
};

#endif  // ZORVANEX_STORES_COMMON_FIELD_MAPPING_H_
