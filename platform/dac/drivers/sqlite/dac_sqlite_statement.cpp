/*
 * Runs prepared SQLite statements for the data access layer and hands out their rows. A statement
 * backend binds the parameters first, then either executes for a row count or opens a cursor that
 * it wraps in a row source. The row source steps the cursor and converts each value by its storage
 * class, offering copies through value and borrowed views through rowView and textView. Errors met
 * while binding or opening come from the statement, those met while stepping from the cursor.
 */
#include "platform/base/zrb_format.h"
#include "platform/dac/dac.h"
#include "platform/dac/drivers/sqlite/dac_sqlite_driver.h"

namespace {

// Rows of a SQLite cursor, typed by storage class; a NULL takes the declared type of its column.
class SqliteRows final : public DacRowSource {
 public:
  explicit SqliteRows(SqlitePtr<SqliteCursor> cursor) : cursor_(std::move(cursor)) { readTypes(); }

  int columnCount() const override { return static_cast<int>(types_.size()); }
  std::string columnName(int column) const override { return cursor_->getColumnName(column).str(); }
  int columnType(int column) const override { return types_[column]; }

  // Reads the cursor's error code, so a lock lost while stepping shows here rather than in the
  // statement backend.
  bool lockConflict() const override { return sqliteLostLock(cursor_->getErrorCode()); }

  int next(std::string* error) override {
    // The outcome is held back until the types are reread, so the first step refreshes them even
    // when it finds no row or fails.
    const int step = cursor_->next();
    // A kept statement is prepared again at its first step when another connection changed the
    // schema since: its columns may differ from those read before.
    if (!stepped_) {
      stepped_ = true;
      readTypes();
    }
    switch (step) {
      case kSqliteCursorRow:
        return DAC_CURSOR_ROW;
      case kSqliteCursorEnd:
        return DAC_CURSOR_END;
      default:
        *error = cursor_->getErrorMessage().str();
        return DAC_CURSOR_ERROR;
    }
  }

  ZrbDatavar value(int column) const override {
    // With no current row the value comes from getText, the same path a BLOB takes.
    const SqliteValue* row = cursor_->currentRow();
    DacValueView view;
    // A BLOB reads as the engine writes it as text.
    if (row == nullptr || !viewOf(row[column], &view)) return ZrbDatavar(cursor_->getText(column));
    return dacViewValue(view);
  }

  // The engine's row as the cursor read it; a row holding a BLOB has no such form.
  bool rowView(DacValueView* values) const override {
    const SqliteValue* row = cursor_->currentRow();
    if (row == nullptr) return false;
    // The caller's array needs room for columnCount entries. On false it may be partly filled: for
    // an integer followed by a BLOB, values[0] is already written.
    for (size_t column = 0; column < types_.size(); ++column) {
      if (!viewOf(row[column], &values[column])) return false;
    }
    return true;
  }

  bool textView(int column, std::string_view* text) const override {
    const SqliteValue* row = cursor_->currentRow();
    // Only text storage qualifies: the integer 42 or a NULL gives false, and the caller has to use
    // value instead. The view borrows from the current row, so it must not be used after the next
    // step.
    if (row == nullptr || column >= cursor_->getColumnCount() ||
        row[column].type != kSqliteColumnText) {
      return false;
    }
    *text = row[column].text;
    return true;
  }

 private:
  void readTypes() {
    const int count = cursor_->getColumnCount();
    types_.clear();
    for (int i = 0; i < count; ++i) {
      int length = 0;
      // An expression such as COUNT(*) has no declared type and is listed as a string, though its
      // values still come out as integers. The length is required by the call and then dropped.
      ZrbString declared = cursor_->getColumnDeclType(i);
      types_.push_back(declared.isNull() ? ZRB_TYPE_STRING
                                         : dacSqliteColumnType(declared.view(), &length));
    }
  }

  // One value of the engine's row as a view; false for a BLOB.
  static bool viewOf(const SqliteValue& value, DacValueView* view) {
    view->null = false;
    switch (value.type) {
      case kSqliteColumnInteger:
        view->type = ZRB_TYPE_INTEGER;
        view->integer = value.integer;
        return true;
      case kSqliteColumnReal:
        view->type = ZRB_TYPE_REAL;
        view->real = value.real;
        return true;
      case kSqliteColumnText:
        view->type = ZRB_TYPE_STRING;
        view->text = value.text;
        return true;
      case kSqliteColumnNull:
        // The view of a NULL is typed as a string whatever the column declares; columnType gives
        // the declared type.
        view->type = ZRB_TYPE_STRING;
        view->null = true;
        return true;
      default:
        return false;
    }
  }

  SqlitePtr<SqliteCursor> cursor_;
  std::vector<int> types_;
  bool stepped_ = false;
};

class SqliteStatementBackend final : public DacStatementBackend {
 public:
  explicit SqliteStatementBackend(SqlitePtr<SqliteStatement> statement)
      : statement_(std::move(statement)) {}

  int parameterCount() const override { return statement_->getParameterCount(); }
  bool lockConflict() const override { return sqliteLostLock(statement_->getErrorCode()); }

  bool execute(const std::vector<DacParameter>& parameters, int64_t* rowsAffected,
               std::string* error) override {
    if (!bind(parameters, error)) return false;
    int rows = 0;
    // *rowsAffected is set only on success.
    if (!statement_->execute(&rows)) {
      *error = statement_->getErrorMessage().str();
      return false;
    }
    *rowsAffected = rows;
    return true;
  }

  std::unique_ptr<DacRowSource> select(const std::vector<DacParameter>& parameters,
                                       std::string* error) override {
    if (!bind(parameters, error)) return nullptr;
    SqlitePtr<SqliteCursor> cursor(statement_->select());
    if (cursor == nullptr) {
      *error = statement_->getErrorMessage().str();
      return nullptr;
    }
    // The row source takes the cursor but not the statement, which stays with this backend. The
    // session's streamRows drops the backend while its rows live on, so the rows must not refer
    // back to it.
    return std::make_unique<SqliteRows>(std::move(cursor));
  }

 private:
  bool bind(const std::vector<DacParameter>& parameters, std::string* error) {
    // Markers count from 0, in the error text too. A failure stops at once, leaving the earlier
    // markers bound.
    for (size_t i = 0; i < parameters.size(); ++i) {
      const ZrbDatavar& value = parameters[i].value;
      int index = static_cast<int>(i);
      bool bound;
      // Null is tested before the type, so a null integer is bound as NULL and not as a number.
      if (value.isNull()) {
        bound = statement_->bindNull(index);
      } else if (value.getType() == ZRB_TYPE_INTEGER) {
        bound = statement_->bindInt(index, value.asInt64());
      } else if (value.getType() == ZRB_TYPE_REAL) {
        bound = statement_->bindDouble(index, value.asDouble());
      } else {
        // Other types go in as their string form. SQLite's column affinity can still convert them
        // on storage: "12.5" put into a FLOAT column is kept as the number 12.5.
        bound = statement_->bindText(index, value.asString().view());
      }
      if (!bound) {
        *error = zrbFormat("marker %d: %s", index, statement_->getErrorMessage().str());
        return false;
      }
    }
    return true;
  }

  SqlitePtr<SqliteStatement> statement_;
};

}  // namespace

std::unique_ptr<DacStatementBackend> dacNewSqliteStatement(SqlitePtr<SqliteStatement> statement) {
  return std::make_unique<SqliteStatementBackend>(std::move(statement));
}
