/*
 * Connects the general prepared statement to one SQLite engine statement: binds values, runs it
 * and wraps its results in a cursor. The engine statement belongs to this object until a select
 * hands it over to the cursor.
 */
#include "dataaccess/rda_sqlite_statement.h"

#include "dataaccess/rda_sqlite.h"
#include "dataaccess/rda_sqlite_cursor.h"

// The base is initialised before the members, so the marker count is read before the statement is
// moved away.
RDA_SqliteStatement::RDA_SqliteStatement(RDA_Sqlite& owner, SqlitePtr<SqliteStatement> statement,
                                         const ZrbString& sql, bool namesCounters)
    : RDA_BaseStatementImpl(owner, sql.view(), sql, statement->getParameterCount()),
      sqliteStatement_(std::move(statement)),
      namesCounters_(namesCounters) {
  keepsDeclarations_ = false;
}

// The type passed in decides, not the value's own: a text bound as ZRB_TYPE_INTEGER goes through
// asInt64. Types other than integer and real are bound as text.
bool RDA_SqliteStatement::engineBind_INT(int index, const ZrbDatavar& value, int type,
                                         int /*length*/, bool /*describe*/) {
  if (value.isNull()) return sqliteStatement_->bindNull(index);
  switch (type) {
    case ZRB_TYPE_INTEGER:
      return sqliteStatement_->bindInt(index, value.asInt64());
    case ZRB_TYPE_REAL:
      return sqliteStatement_->bindDouble(index, value.asDouble());
    default:
      if (value.getType() == ZRB_TYPE_STRING) {
        return sqliteStatement_->bindText(index, value.stringView());
      }
      return sqliteStatement_->bindText(index, value.asString().view());
  }
}

bool RDA_SqliteStatement::engineExecute_INT(int* rowsAffected) {
  if (namesCounters_) owner_.giveBackIdBlocks_INT();
  return sqliteStatement_->execute(rowsAffected);
}

RDA_BaseCursorImpl* RDA_SqliteStatement::engineSelect_INT(bool handOver) {
  // A data-changing WITH runs as a query.
  if (namesCounters_) owner_.giveBackIdBlocks_INT();
  SqlitePtr<SqliteCursor> cursor(sqliteStatement_->select());
  // The statement is still held here, so engineError can read the reason from it.
  if (cursor == nullptr) return nullptr;
  // With handOver, sqliteStatement_ is null afterwards; without it, the cursor depends on this
  // object keeping the statement.
  return new RDA_SqliteCursor(owner_, std::move(cursor),
                              handOver ? std::move(sqliteStatement_) : SqlitePtr<SqliteStatement>(),
                              sql_);
}
