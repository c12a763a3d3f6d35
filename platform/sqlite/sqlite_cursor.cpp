#include <optional>
#include <string>
#include <vector>

#include "platform/sqlite/sqlite_engine.h"

namespace {

enum class CursorState { kBefore, kRow, kEnd, kError };

// The storage classes are numbered as the engine numbers its types.
static_assert(kSqliteColumnInteger == SQLITE_INTEGER && kSqliteColumnReal == SQLITE_FLOAT &&
              kSqliteColumnText == SQLITE_TEXT && kSqliteColumnBlob == SQLITE_BLOB &&
              kSqliteColumnNull == SQLITE_NULL);

int storageClass(int engineType) {
  return engineType >= SQLITE_INTEGER && engineType <= SQLITE_NULL ? engineType : kSqliteColumnText;
}

// Reads the current row of a statement that is stepping.
class LiveSqliteCursor final : public SqliteCursor {
 public:
  explicit LiveSqliteCursor(SqliteStatementHandlePtr handle)
      : handle_(std::move(handle)),
        stmt_(handle_->stmt()),
        mutex_(sqlite3_db_mutex(handle_->db())) {
    columnCount_ = sqlite3_column_count(stmt_);
    row_.resize(static_cast<size_t>(columnCount_));
  }

  int next() override {
    if (state_ == CursorState::kEnd) return kSqliteCursorEnd;
    if (state_ == CursorState::kError) return kSqliteCursorError;
    sqlite3_stmt* stmt = stmt_;
    SqliteLock lock(mutex_);
    const bool first = state_ == CursorState::kBefore;
    int rc = sqlite3_step(stmt);
    // The first step prepares a kept statement again when another connection changed the schema
    // since; its columns are those of the new plan.
    if (first && (rc == SQLITE_ROW || rc == SQLITE_DONE)) {
      columnCount_ = sqlite3_column_count(stmt);
      row_.resize(static_cast<size_t>(columnCount_));
    }
    if (rc == SQLITE_ROW) {
      state_ = CursorState::kRow;
      readRow(stmt);
      return kSqliteCursorRow;
    }
    if (rc == SQLITE_DONE) {
      state_ = CursorState::kEnd;
      sqlite3_reset(stmt);
      return kSqliteCursorEnd;
    }
    error_ = sqliteEngineError(handle_->db());
    errorCode_ = rc & 0xff;
    state_ = CursorState::kError;
    sqlite3_reset(stmt);
    return kSqliteCursorError;
  }

  int getColumnCount() const override { return columnCount_; }

  ZrbString getColumnName(int column) const override {
    if (!inRange(column)) return ZrbString();
    const char* name = sqlite3_column_name(handle_->stmt(), column);
    return name != nullptr ? ZrbString(name) : ZrbString("");
  }

  ZrbString getColumnDeclType(int column) const override {
    if (!inRange(column)) return ZrbString();
    return ZrbString(sqlite3_column_decltype(handle_->stmt(), column));
  }

  // As the row came from the engine, before any reader converted a value.
  int getColumnType(int column) const override {
    return hasValue(column) ? row_[column].type : kSqliteColumnNull;
  }

  bool isNull(int column) const override { return getColumnType(column) == kSqliteColumnNull; }

  // A value of another storage class is converted by the engine, as it converts it.
  int64_t getInt(int column) const override {
    if (!hasValue(column)) return 0;
    if (row_[column].type == kSqliteColumnInteger) return row_[column].integer;
    return sqlite3_column_int64(handle_->stmt(), column);
  }

  double getDouble(int column) const override {
    if (!hasValue(column)) return 0.0;
    if (row_[column].type == kSqliteColumnReal) return row_[column].real;
    return sqlite3_column_double(handle_->stmt(), column);
  }

  ZrbString getText(int column) const override {
    if (!hasValue(column)) return ZrbString();
    const SqliteValue& value = row_[column];
    if (value.type == kSqliteColumnNull) return ZrbString();
    if (value.type == kSqliteColumnText) return ZrbString(value.text);
    const unsigned char* text = sqlite3_column_text(handle_->stmt(), column);
    if (text == nullptr) return ZrbString("");
    const int bytes = sqlite3_column_bytes(handle_->stmt(), column);
    return ZrbString(
        std::string_view(reinterpret_cast<const char*>(text), static_cast<size_t>(bytes)));
  }

  const SqliteValue* currentRow() const override {
    return state_ == CursorState::kRow ? row_.data() : nullptr;
  }

  ZrbString getErrorMessage() const override { return ZrbString(error_); }
  int getErrorCode() const override { return errorCode_; }
  void release() override { delete this; }

 private:
  // A cursor let go before its last row leaves the statement at its start: a statement object
  // that still shares it may keep it for its next run, and a statement left stepping would hold
  // the file's read lock (and refuse schema changes) until then.
  ~LiveSqliteCursor() override {
    if (state_ != CursorState::kRow || handle_.use_count() == 1) return;
    SqliteLock lock(handle_->db());
    sqlite3_reset(handle_->stmt());
  }

  bool inRange(int column) const { return column >= 0 && column < columnCount_; }
  bool hasValue(int column) const { return state_ == CursorState::kRow && inRange(column); }

  // Reads every value of the row the statement stands on; call with SqliteLock held. Each column
  // costs one engine call: its value object is read directly, which the engine leaves to the
  // caller's locking, and the connection's lock is held here. A text is read as UTF-8 once; its
  // bytes stay with the engine's row until the next step or reset, and no reader converts a text
  // value in place (numbers and BLOBs read as text are converted in their own columns).
  void readRow(sqlite3_stmt* stmt) {
    // The count and the row are read once: the engine calls between could otherwise change them
    // as far as the compiler knows.
    const int count = columnCount_;
    SqliteValue* row = row_.data();
    for (int column = 0; column < count; ++column) {
      sqlite3_value* engineValue = sqlite3_column_value(stmt, column);
      SqliteValue& value = row[column];
      value.type = storageClass(sqlite3_value_type(engineValue));
      switch (value.type) {
        case kSqliteColumnInteger:
          value.integer = sqlite3_value_int64(engineValue);
          break;
        case kSqliteColumnReal:
          value.real = sqlite3_value_double(engineValue);
          break;
        case kSqliteColumnText: {
          const unsigned char* text = sqlite3_value_text(engineValue);
          value.text = text == nullptr ? std::string_view()
                                       : std::string_view(
                                             reinterpret_cast<const char*>(text),
                                             static_cast<size_t>(sqlite3_value_bytes(engineValue)));
          break;
        }
        default:
          break;
      }
    }
  }

  SqliteStatementHandlePtr handle_;
  sqlite3_stmt* stmt_;    // the handle's, read once
  sqlite3_mutex* mutex_;  // the connection's
  int columnCount_ = 0;
  std::vector<SqliteValue> row_;  // the current row
  CursorState state_ = CursorState::kBefore;
  std::string error_;
  int errorCode_ = SQLITE_OK;
};

// One row read into memory: its values, and the bytes of its texts (and BLOBs) that the values'
// views point at. The texts are sized once, so the views never move.
struct BufferedRow {
  std::vector<SqliteValue> values;
  std::vector<std::string> texts;
};

// Rows read whole before the cursor is handed out.
class BufferedSqliteCursor final : public SqliteCursor {
 public:
  BufferedSqliteCursor(std::vector<std::string> names,
                       std::vector<std::optional<std::string>> declTypes,
                       std::vector<BufferedRow> rows)
      : names_(std::move(names)), declTypes_(std::move(declTypes)), rows_(std::move(rows)) {}

  int next() override {
    if (current_ <= rows_.size()) ++current_;
    return current_ <= rows_.size() ? kSqliteCursorRow : kSqliteCursorEnd;
  }

  int getColumnCount() const override { return static_cast<int>(names_.size()); }

  ZrbString getColumnName(int column) const override {
    return inRange(column) ? ZrbString(names_[column]) : ZrbString();
  }

  ZrbString getColumnDeclType(int column) const override {
    if (!inRange(column) || !declTypes_[column]) return ZrbString();
    return ZrbString(*declTypes_[column]);
  }

  int getColumnType(int column) const override {
    const SqliteValue* value = at(column);
    return value != nullptr ? value->type : kSqliteColumnNull;
  }
  bool isNull(int column) const override { return getColumnType(column) == kSqliteColumnNull; }

  int64_t getInt(int column) const override {
    const SqliteValue* value = at(column);
    return value != nullptr ? value->integer : 0;
  }

  double getDouble(int column) const override {
    const SqliteValue* value = at(column);
    return value != nullptr ? value->real : 0.0;
  }

  ZrbString getText(int column) const override {
    const SqliteValue* value = at(column);
    if (value == nullptr || value->type == kSqliteColumnNull) return ZrbString();
    return ZrbString(rows_[current_ - 1].texts[column]);
  }

  const SqliteValue* currentRow() const override {
    if (current_ == 0 || current_ > rows_.size()) return nullptr;
    return rows_[current_ - 1].values.data();
  }

  ZrbString getErrorMessage() const override { return ZrbString(""); }
  int getErrorCode() const override { return SQLITE_OK; }
  void release() override { delete this; }

 private:
  bool inRange(int column) const { return column >= 0 && column < static_cast<int>(names_.size()); }
  // The value of the current row, null without one. current_ counts from 1; 0 is before the
  // first row and size()+1 past the last.
  const SqliteValue* at(int column) const {
    if (!inRange(column) || current_ == 0 || current_ > rows_.size()) return nullptr;
    return &rows_[current_ - 1].values[column];
  }

  std::vector<std::string> names_;
  std::vector<std::optional<std::string>> declTypes_;
  std::vector<BufferedRow> rows_;
  size_t current_ = 0;
};

}  // namespace

SqliteCursor* sqliteStartCursor(SqliteStatementHandlePtr handle, SqliteOutcome* outcome) {
  *outcome = {};
  if (sqlite3_column_count(handle->stmt()) > 0) return new LiveSqliteCursor(std::move(handle));
  *outcome = sqliteStepToEnd(handle->stmt());
  if (!outcome->ok()) return nullptr;
  return new BufferedSqliteCursor({}, {}, {});
}

SqliteCursor* sqliteNewBufferedCursor(const SqliteStatementHandlePtr& handle, int maxRows,
                                      SqliteOutcome* outcome) {
  sqlite3_stmt* stmt = handle->stmt();
  SqliteLock lock(handle->db());
  int count = sqlite3_column_count(stmt);
  std::vector<std::string> names;
  std::vector<std::optional<std::string>> declTypes;
  for (int i = 0; i < count; ++i) {
    const char* name = sqlite3_column_name(stmt, i);
    names.emplace_back(name != nullptr ? name : "");
    const char* declType = sqlite3_column_decltype(stmt, i);
    declTypes.push_back(declType != nullptr ? std::optional<std::string>(declType) : std::nullopt);
  }
  std::vector<BufferedRow> rows;
  int rc = SQLITE_DONE;
  while ((maxRows < 0 || static_cast<int>(rows.size()) < maxRows) &&
         (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    BufferedRow row;
    row.values.resize(static_cast<size_t>(count));
    row.texts.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      SqliteValue& value = row.values[i];
      value.type = storageClass(sqlite3_column_type(stmt, i));
      if (value.type == kSqliteColumnNull) continue;
      value.integer = sqlite3_column_int64(stmt, i);
      value.real = sqlite3_column_double(stmt, i);
      const unsigned char* text = sqlite3_column_text(stmt, i);
      row.texts[i].assign(reinterpret_cast<const char*>(text),
                          static_cast<size_t>(sqlite3_column_bytes(stmt, i)));
      if (value.type == kSqliteColumnText) value.text = row.texts[i];
    }
    rows.push_back(std::move(row));
  }
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
    *outcome = {rc & 0xff, sqliteEngineError(handle->db())};
    sqlite3_reset(stmt);
    return nullptr;
  }
  sqlite3_reset(stmt);
  *outcome = {};
  return new BufferedSqliteCursor(std::move(names), std::move(declTypes), std::move(rows));
}
