#ifndef ZORVANEX_DATAACCESS_RDA_SQLITE_CURSOR_H_
#define ZORVANEX_DATAACCESS_RDA_SQLITE_CURSOR_H_

#include "dataaccess/rda_base_cursor.h"
#include "platform/sqlite/zr_sqlite.h"

// A result of the SQLite file. It owns the library cursor and, for a query run from a prepared
// statement, the library statement too.
class RDA_SqliteCursor final : public RDA_BaseCursorImpl {
 public:
  RDA_SqliteCursor(RDA_BaseImpl& owner, SqlitePtr<SqliteCursor> cursor,
                   SqlitePtr<SqliteStatement> statement, ZrbString sql);

 protected:
  bool hasLibraryCursor() const override { return sqliteCursor_ != nullptr; }
  int stepLibrary() override;
  int libraryColumnCount() const override { return sqliteCursor_->getColumnCount(); }
  ZrbString libraryColumnName(int column) const override;
  // Integers and reals keep their type; everything else reads as text, a NULL as a NULL text.
  ZrbDatavar libraryValue(int column) const override;
  bool libraryInteger(int column, int64_t* value) const override;
  bool libraryReal(int column, double* value) const override;
  ZrbString libraryText(int column) const override;
  bool libraryTextView(int column, std::string_view* text) const override {
    const SqliteValue* value = current(column);
    if (value == nullptr || value->type != kSqliteColumnText) return false;
    *text = value->text;
    return true;
  }
  void releaseLibrary() override;
  ZrbString libraryError() const override { return sqliteCursor_->getErrorMessage(); }
  bool libraryLostLock() const override { return sqliteLostLock(sqliteCursor_->getErrorCode()); }
  const char* traceClassName() const override { return "RDA_SqliteCursor"; }
  const char* releaseTraceName() const override { return "RDA_SqliteCursor::release"; }

 private:
  ~RDA_SqliteCursor() override = default;

  // The current row's value of column, or null when the library cursor has no current row.
  const SqliteValue* current(int column) const {
    return plainRow_ != nullptr ? &plainRow_[column] : nullptr;
  }

  SqlitePtr<SqliteCursor> sqliteCursor_;
  SqlitePtr<SqliteStatement> sqliteStatement_;
  bool columnsCounted_ = false;  // plainColumns_ holds the row's column count
};

#endif  // ZORVANEX_DATAACCESS_RDA_SQLITE_CURSOR_H_
