#include "dataaccess/rda_sqlite_cursor.h"

RDA_SqliteCursor::RDA_SqliteCursor(RDA_BaseImpl& owner, SqlitePtr<SqliteCursor> cursor,
                                   SqlitePtr<SqliteStatement> statement, ZrbString sql)
    : RDA_BaseCursorImpl(owner, std::move(sql)),
      sqliteCursor_(std::move(cursor)),
      sqliteStatement_(std::move(statement)) {
  traceCreation();
}

int RDA_SqliteCursor::stepLibrary() {
  switch (sqliteCursor_->next()) {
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
  return name.isNull() ? ZrbString("") : name;
}

ZrbDatavar RDA_SqliteCursor::libraryValue(int column) const {
  switch (sqliteCursor_->getColumnType(column)) {
    case kSqliteColumnInteger:
      return ZrbDatavar(sqliteCursor_->getInt(column));
    case kSqliteColumnReal:
      return ZrbDatavar(sqliteCursor_->getDouble(column));
    default:
      return ZrbDatavar(sqliteCursor_->getText(column));
  }
}

bool RDA_SqliteCursor::libraryInteger(int column, int64_t* value) const {
  if (sqliteCursor_->getColumnType(column) != kSqliteColumnInteger) return false;
  *value = sqliteCursor_->getInt(column);
  return true;
}

bool RDA_SqliteCursor::libraryReal(int column, double* value) const {
  if (sqliteCursor_->getColumnType(column) != kSqliteColumnReal) return false;
  *value = sqliteCursor_->getDouble(column);
  return true;
}

ZrbString RDA_SqliteCursor::libraryText(int column) const {
  // A text column as the engine holds it; numbers are written as ZrbDatavar writes them.
  const int type = sqliteCursor_->getColumnType(column);
  if (type == kSqliteColumnInteger || type == kSqliteColumnReal) {
    return libraryValue(column).asString();
  }
  return sqliteCursor_->getText(column);
}

void RDA_SqliteCursor::releaseLibrary() {
  sqliteCursor_.reset();
  sqliteStatement_.reset();
}
