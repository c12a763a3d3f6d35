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

void RDA_SqliteCursor::releaseLibrary() {
  sqliteCursor_.reset();
  sqliteStatement_.reset();
}
