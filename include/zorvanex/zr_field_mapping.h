#ifndef ZORVANEX_ZR_FIELD_MAPPING_H_
#define ZORVANEX_ZR_FIELD_MAPPING_H_

// Field mappings: named sets of columns of tables in external data sources, so that a host can
// write one value into one column of a row of such a table, the row found by the values of the
// table's key columns. A mapping is kept in the repository (FLDMAP, its columns in MAPCON).
//
// Repository::getFieldMappingAdmin hands out the administrator, which creates and lists mappings
// and opens one as a FieldMappingObject. Each mapped table (DSN, catalog, schema, table and
// connection type) has key columns and at most one value column. Writing reaches the table's
// data source through a connection whose text is the configuration option "FIELDMAP/DSN/<dsn>".
//
// Both objects are ended with their own release(), the administrator and every mapping before the
// repository. One object serves one thread at a time. Every error argument may be null; a failure
// copies its message into it and logs it at level 5 on "ZR.Repos.ReposAdmin". Cursors hold their
// rows in memory and are released by the caller.

#include "zorvanex/zr_export.h"
#include "zorvanex/zr_repos_cursor.h"
#include "zorvanex/zrb_datavar.h"
#include "zorvanex/zrb_date.h"
#include "zorvanex/zrb_string.h"

// One key column of applyMapping and the value that finds the row.
struct MappedKeyValue {
  ZrbString column;
  ZrbDatavar value;
};

class FieldMappingObject {
 public:
  // The mapping as it was read, or as a setter of this object changed it.
  virtual int getMappingId() = 0;
  virtual ZrbString getMappingName() = 0;
  virtual ZrbString getMappingDescription() = 0;
  virtual ZrbString getCreateUser() = 0;
  virtual ZrbDate getCreationDate() = 0;
  virtual ZrbString getEditUser() = 0;
  virtual ZrbDate getEditDate() = 0;
  virtual int getFolderId() = 0;
  virtual ZrbString getMappingUUID() = 0;
  // Ends the mapping (the argument is not read).
  virtual void release(int unused = 0) = 0;

  // Maps a column of a table: a key column, or the table's one value column. True without
  // writing when the column is mapped already; false with RL1433 for a second value column.
  virtual bool addMappedColumn(ZrbString* error, const ZrbString& dsn, const ZrbString& catalog,
                               const ZrbString& schema, const ZrbString& table,
                               const ZrbString& field, bool key, int type) = 0;
  // (MAP_ID, MAP_DSN, MAP_CAT, MAP_SCH, MAP_TBL, MAP_TYPE) of each mapped table.
  virtual ReposDataAccessCursor* listMappedTables(ZrbString* error) = 0;
  // The MAPCON rows of the key columns of one table (an empty text filters nothing).
  virtual ReposDataAccessCursor* findMappedKeyColumns(ZrbString* error, const ZrbString& dsn,
                                                      const ZrbString& catalog,
                                                      const ZrbString& schema,
                                                      const ZrbString& table, int type) = 0;
  // Every MAPCON row of the mapping.
  virtual ReposDataAccessCursor* listAllMappedColumns(ZrbString* error) = 0;
  // Change this object only (and its edit user); nothing is written to the repository.
  virtual bool setMappingName(ZrbString* error, const ZrbString& name, const ZrbString& user) = 0;
  virtual bool setMappingDescription(ZrbString* error, const ZrbString& description,
                                     const ZrbString& user) = 0;
  virtual bool setMappingFolder(ZrbString* error, int folder, const ZrbString& user) = 0;
  // Writes value into the value column of the rows of a mapped table whose key columns hold the
  // values of keys (count entries, one for every key column of the table). Refused with RL678
  // before any connection opens when the DSN and type, the table, or a key column is not mapped,
  // a key column has no value, an entry names the value column, or the table has no key or no
  // value column; refused with RL1741 when a name cannot be written into the statement. The
  // connection's, statement's or cache's reason when writing fails. True when the statement ran,
  // also when no row matched.
  virtual bool applyMapping(ZrbString* error, ZrbDatavar value, const ZrbString& dsn,
                            const ZrbString& catalog, const ZrbString& schema,
                            const ZrbString& table, int type, int count,
                            const MappedKeyValue* keys) = 0;

 protected:
  // Ended with release(), never deleted through this interface: it has no destructor slot.
  ~FieldMappingObject() = default;
};

class FieldMappingAdminObject {
 public:
  // Ends the administrator (the argument is not read); mappings it opened live on.
  virtual void release(int unused = 0) = 0;
  // A new mapping in a folder, created and last edited now by user; its id into *id (when given).
  virtual bool createMapping(ZrbString* error, const ZrbString& name, const ZrbString& description,
                             const ZrbString& user, int folder, int* id) = 0;
  // Every FLDMAP row.
  virtual ReposDataAccessCursor* listMappings(ZrbString* error) = 0;
  // The mapping of that id, or null (RL1532 when there is none); the caller releases it.
  virtual FieldMappingObject* getMapping(ZrbString* error, int id) = 0;

 protected:
  // Ended with release(), never deleted through this interface: it has no destructor slot.
  ~FieldMappingAdminObject() = default;
};

#endif  // ZORVANEX_ZR_FIELD_MAPPING_H_
