// Field maps of the common store (FLDMAP) and their mapped columns (MAPCON). Dates are stored as
// their real values and the key flag as 1 or 0, which both engines bind.

#include "stores/common/common_rdaimpl.h"
#include "stores/common/common_tables.h"

namespace {

// Where a mapped column lives, and the parts of it a delete always compares and compares when
// given.
const TextFilters kMapPlace(kMAPCON, {"MAP_DSN", "MAP_CAT", "MAP_SCH", "MAP_TBL"});
// The values handed to whereTexts pair with these columns by position, so a change of order here
// needs the same change in deleteFieldMapColumn.
const TextFilters kMapColumn(kMAPCON, {"MAP_DSN", "MAP_TBL", "MAP_FLD"});
const TextFilters kMapCatalogSchema(kMAPCON, {"MAP_CAT", "MAP_SCH"});

}  // namespace

// The statement has nine placeholders and the list eight values: insertWithId supplies the first,
// MAP_ID, and hands it back through id. No name is looked up first, unlike the category inserts.
bool CommonRDAImpl::insertFieldMap(const ZrbString& name, const ZrbString& description,
                                   const ZrbString& uuid, ZrbDate creationDate, ZrbDate editDate,
                                   const ZrbString& creationUser, const ZrbString& editUser,
                                   int folder, int* id) {
  return insertWithId(
      "FLDMAP",
      "INSERT INTO %s (MAP_ID, MAP_NAME, MAP_DESC, MAP_UUID, MAP_CRDT, MAP_EDDT, "
      "MAP_CRUS, MAP_EDUS, FLDR_ID) VALUES (?,?,?,?,?,?,?,?,?)",
      kFLDMAP, {name, description, uuid, creationDate, editDate, creationUser, editUser, folder},
      id);
}

bool CommonRDAImpl::insertFieldMapColumn(int map, const ZrbString& dsn, const ZrbString& catalog,
                                         const ZrbString& schema, const ZrbString& table,
                                         const ZrbString& field, int type, bool keyColumn) {
  // The values follow the column list, not the parameters: keyColumn goes to MAP_PK before type
  // goes to MAP_TYPE.
  return exec(
      "INSERT INTO %s (MAP_ID, MAP_DSN, MAP_CAT, MAP_SCH, MAP_TBL, MAP_FLD, MAP_PK, MAP_TYPE) "
      "VALUES (?,?,?,?,?,?,?,?)",
      kMAPCON, {map, dsn, catalog, schema, table, field, keyColumn, type});
}

ReposDataAccessCursor* CommonRDAImpl::getFieldMaps(int map) {
  ReposSqlBuilder q = selectAll(kFLDMAP);
  q.where("MAP_ID=?", ReposFilter::id(map));
  return select(q);
}

ReposDataAccessCursor* CommonRDAImpl::getFieldMapColumns(int map, const ZrbString& dsn,
                                                         const ZrbString& catalog,
                                                         const ZrbString& schema,
                                                         const ZrbString& table, int type,
                                                         bool keysOnly) {
  ReposSqlBuilder q = selectAll(kMAPCON);
  // The map is compared on each call, while an empty dsn, catalog, schema or table adds no
  // condition. With keysOnly false the MAP_PK condition is left out, so key and other columns both
  // come. The ORDER BY has to be appended after the last condition; it does not name MAP_FLD, so
  // the fields of one table come in no promised order.
  whereTexts(q.where("MAP_ID=?", map), kMapPlace, {dsn, catalog, schema, table})
      .where("MAP_TYPE=?", ReposFilter::id(type))
      .where("MAP_PK=?", 1, keysOnly)
      .append(" ORDER BY MAP_TYPE, MAP_DSN, MAP_CAT, MAP_SCH, MAP_TBL");
  return preparedSelect(q);
}

ReposDataAccessCursor* CommonRDAImpl::getFieldMapTables(int map) {
  // DISTINCT covers MAP_TYPE too: a table with three columns mapped under type 1 and two under
  // type 2 gives two rows, not five and not one.
  return select(
      "SELECT DISTINCT MAP_ID, MAP_DSN, MAP_CAT, MAP_SCH, MAP_TBL, MAP_TYPE FROM %s WHERE "
      "MAP_ID=?",
      kMAPCON, {map});
}

bool CommonRDAImpl::updateFieldMap(int map, const ZrbString& name, const ZrbString& description,
                                   const ZrbString& user, int folder) {
  // The edit date is taken at the call and user becomes the editor; the UUID and the creation date
  // and user keep their stored values.
  return exec(
      "UPDATE %s SET MAP_NAME=?, MAP_DESC=?, MAP_EDDT=?, MAP_EDUS=?, FLDR_ID=? WHERE MAP_ID=?",
      kFLDMAP, {name, description, ZrbDate::currentDate(), user, folder, map});
}

bool CommonRDAImpl::deleteFieldMap(int map) {
  // The columns first, then the map, all or nothing.
  return inTransaction([&] {
    return execEach("DELETE FROM %s WHERE MAP_ID=?", {kMAPCON, kFLDMAP}, {map});
  });
}

bool CommonRDAImpl::deleteFieldMapColumn(int map, const ZrbString& dsn, const ZrbString& catalog,
                                         const ZrbString& schema, const ZrbString& table,
                                         const ZrbString& field, int type) {
  ReposSqlBuilder q = statement("DELETE FROM %s", kMAPCON);
  // With kAlways an empty dsn, table or field is still compared, so a missing value cannot widen
  // the delete to the map's other columns.
  whereTexts(q.where("MAP_ID=?", map), kMapColumn, {dsn, table, field}, Filtering::kAlways)
      .where("MAP_TYPE=?", type);
  // These two narrow the delete only when given: with an empty catalog and schema S, the column
  // goes from schema S under every catalog.
  whereTexts(q, kMapCatalogSchema, {catalog, schema});
  return preparedExec(q);
}
