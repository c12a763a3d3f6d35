/*
 * Runs a bulk load as one prepared INSERT. Opening it builds and traces the statement text and
 * keeps the statement in bulkInsert_; each row is then bound to that statement and executed. Rows
 * may be added only after an open that returned true and before the load is discarded.
 */
#include <string>

#include "dataaccess/rda_base_statement.h"
#include "dataaccess/rda_sqlite.h"

namespace {

void appendQuoted(std::string& sql, std::string_view name) {
  sql += '"';
  sql += name;
  sql += '"';
}

}  // namespace

bool RDA_Sqlite::bulkWriterOpen_INT(int /*batchSize*/, std::string_view schema,
                                    std::string_view table,
                                    const std::vector<ReposColumnInfo>& columns) {
  std::string sql = "INSERT INTO ";
  if (!schema.empty()) {
    appendQuoted(sql, schema);
    sql += '.';
  }
  appendQuoted(sql, table);
  sql += " (";
  // Columns A and B of table T give INSERT INTO "T" ("A", "B") VALUES (?, ?), so the values of a
  // row must come in the order of columns.
  std::string markers;
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) {
      sql += ", ";
      markers += ", ";
    }
    appendQuoted(sql, columns[i].name.view());
    markers += '?';
  }
  sql += ") VALUES (" + markers + ")";
  bulkInsertSql_ = ZrbString(std::move(sql));
  traceSql_INT("bulkLoadBegin_INT", bulkInsertSql_);
  bulkInsert_.reset(newStatement_INT(bulkInsertSql_));
  return bulkInsert_ != nullptr;
}

bool RDA_Sqlite::bulkWriterAddRow_INT(ReposValueList values) {
  return bulkInsert_->bindAll_INT(values) && bulkInsert_->execute_INT();
}
