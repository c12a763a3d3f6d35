/*
 * Steps through a SQLite result and hands its values on in the engine's own types. Each step sets
 * plainRow_ to the current row, or to null at the end or on an error, and the value readers look
 * there first. Without a current row the integer and real readers return false, while the others
 * ask the library cursor for text.
 */
#include "dataaccess/rda_sqlite_cursor.h"

RDA_SqliteCursor::RDA_SqliteCursor(RDA_BaseImpl& owner, SqlitePtr<SqliteCursor> cursor,
                                   SqlitePtr<SqliteStatement> statement, ZrbString sql)
    : RDA_BaseCursorImpl(owner, std::move(sql)),
      sqliteCursor_(std::move(cursor)),
      sqliteStatement_(std::move(statement)) {
  traceCreation();
}

int RDA_SqliteCursor::stepLibrary() {
  const int result = sqliteCursor_->next();
  plainRow_ = result == kSqliteCursorRow ? sqliteCursor_->currentRow() : nullptr;
  // The columns are known from the first row on (its step may have prepared the query again).
  if (plainRow_ != nullptr && !columnsCounted_) {
    plainColumns_ = sqliteCursor_->getColumnCount();
    columnsCounted_ = true;
  }
  // Any result other than a row or the end counts as an error.
  switch (result) {
    case kSqliteCursorRow:
      return kReposCursorRow;
    case kSqliteCursorEnd:
      return kReposCursorEnd;
    default:
      return kReposCursorError;
  }
}

ZrbString RDA_SqliteCursor::libraryColumnName(int column) const {
  ZrbString name = sqliteCursor_->getColumnName(column);
  // A null name becomes an empty one, so callers get a name that is not null.
  return name.isNull() ? ZrbString("") : name;
}

ZrbDatavar RDA_SqliteCursor::libraryValue(int column) const {
  const SqliteValue* value = current(column);
  // A missing row is treated like a NULL value and goes to the default branch.
  switch (value != nullptr ? value->type : kSqliteColumnNull) {
    case kSqliteColumnInteger:
      return ZrbDatavar(static_cast<long long>(value->integer));
    case kSqliteColumnReal:
      return ZrbDatavar(value->real);
    case kSqliteColumnText:
      return ZrbDatavar(ZrbString(value->text));
    default:
      return ZrbDatavar(sqliteCursor_->getText(column));
  }
}

bool RDA_SqliteCursor::libraryInteger(int column, int64_t* value) const {
  const SqliteValue* held = current(column);
  // Nothing is converted: a real 2.0 gives false here and leaves value untouched.
  if (held == nullptr || held->type != kSqliteColumnInteger) return false;
  *value = held->integer;
  return true;
}

bool RDA_SqliteCursor::libraryReal(int column, double* value) const {
  const SqliteValue* held = current(column);
  if (held == nullptr || held->type != kSqliteColumnReal) return false;
  *value = held->real;
  return true;
}

ZrbString RDA_SqliteCursor::libraryText(int column) const {
  // A text column as the engine holds it; numbers are written as ZrbDatavar writes them.
  const SqliteValue* value = current(column);
  const int type = value != nullptr ? value->type : kSqliteColumnNull;
  if (type == kSqliteColumnText) return ZrbString(value->text);
  if (type == kSqliteColumnInteger || type == kSqliteColumnReal) {
    return libraryValue(column).asString();
  }
  return sqliteCursor_->getText(column);
}

void RDA_SqliteCursor::releaseLibrary() {
  // The row pointer is cleared first, and the cursor goes before the statement it may be running
  // on.
  plainRow_ = nullptr;
  sqliteCursor_.reset();
  sqliteStatement_.reset();
}
