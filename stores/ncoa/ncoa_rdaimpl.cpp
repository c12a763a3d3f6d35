// The one insert, copy, read by key and delete that every NCOA table is written and read with.

#include "stores/ncoa/ncoa_rdaimpl.h"

bool NCOARDAImpl::insertRow(const NcoaTable& table, ReposValueList arguments, int* newId,
                            StoreWhere where) {
  if (!hasDataAccess(where)) return false;
  const NcoaTableLayout& layout = NcoaTableLayout::of(table);
  return inTransaction(
      [&] {
        int group = 0;
        if (!table.historyCounter.empty() && !nextId(table.historyCounter, &group, where))
          return false;
        return insertWithId(table.rowCounter, layout.insertFormat(), table.table,
                            layout.rowAfterKey(arguments, group), newId, where);
      },
      where);
}

bool NCOARDAImpl::copyRow(const NcoaTable& table, const ReposSqlBuilder& source, int* newId,
                          StoreWhere where) {
  if (!hasDataAccess(where)) return false;
  const NcoaTableLayout& layout = NcoaTableLayout::of(table);
  return inTransaction(
      [&] {
        std::vector<StatementParam> row;
        const RowRead read = firstRow(
            source, [&](ReposDataAccessCursor& found) { row = layout.copiedRow(found); }, where);
        return read == RowRead::kRow && insertWithId(table.rowCounter, layout.insertFormat(),
                                                     table.table, row, newId, where);
      },
      where);
}

ReposDataAccessCursor* NCOARDAImpl::readByKey(const NcoaTable& table, int id, StoreWhere where) {
  ReposSqlBuilder query = selectAll(table.table);
  query.where(std::string(table.keyColumn) + "=?", ReposFilter::id(id));
  return select(query, where);
}

bool NCOARDAImpl::deleteByKey(const NcoaTable& table, int id, StoreWhere where) {
  return exec("DELETE FROM %s WHERE %s=?", {table.table, SqlName::constant(table.keyColumn)}, {id},
              nullptr, where);
}
