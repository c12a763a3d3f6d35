// The one insert, copy, read by key and delete that every NCOA table is written and read with.

#include "stores/ncoa/ncoa_rdaimpl.h"

// Runs the shared table operations from a StoreTable description, so a table differs only in its
// names and layout. Inserts and copies check data access, then build and write the row inside one
// transaction; reads and deletes are single statements on the id column.
bool NCOARDAImpl::insertInOrder(const StoreTable& table, ReposValueList values, int* newId,
                                StoreWhere where) {
  if (!hasDataAccess(where)) return false;
  const StoreTableLayout& layout = StoreTableLayout::of(table);
  return inTransaction(
      [&] {
        // Tables without a history counter keep group 0; for the others, a failed draw ends the
        // work before any row is written.
        int group = 0;
        if (!table.historyCounter.empty() && !nextId(table.historyCounter, &group, where))
          return false;
        return insertWithId(table.key.key, layout.insertFormat(), table.key,
                            layout.rowAfterId(values, group), newId, where);
      },
      where);
}

bool NCOARDAImpl::copyRow(const StoreTable& table, const ReposSqlBuilder& source, int* newId,
                          StoreWhere where) {
  if (!hasDataAccess(where)) return false;
  const StoreTableLayout& layout = StoreTableLayout::of(table);
  return inTransaction(
      [&] {
        std::vector<StatementParam> row;
        const RowRead read = firstRow(
            source, [&](ReposDataAccessCursor& found) { row = layout.copiedRow(found); }, where);
        // The insert runs only if a source row was found, so copying an unknown id returns false.
        return read == RowRead::kRow &&
               insertWithId(table.key.key, layout.insertFormat(), table.key, row, newId, where);
      },
      where);
}

ReposDataAccessCursor* NCOARDAImpl::readByKey(const StoreTable& table, int id, StoreWhere where) {
  ReposSqlBuilder query = selectAll(table.key);
  query.where(std::string(table.idColumn) + "=?", ReposFilter::id(id));
  return select(query, where);
}

bool NCOARDAImpl::deleteByKey(const StoreTable& table, int id, StoreWhere where) {
  // The names fill the %s places, while the id is bound to the question mark.
  return exec("DELETE FROM %s WHERE %s=?", {table.key, SqlName::constant(table.idColumn)}, {id},
              nullptr, where);
}
