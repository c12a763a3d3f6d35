#include <optional>
#include <string>
#include <vector>

#include "platform/sqlite/sqlite_engine.h"

namespace {

enum class CursorState { kBefore, kRow, kEnd, kError };

int storageClass(int engineType) {
  switch (engineType) {
    case SQLITE_INTEGER:
      return kSqliteColumnInteger;
    case SQLITE_FLOAT:
      return kSqliteColumnReal;
    case SQLITE_BLOB:
      return kSqliteColumnBlob;
    case SQLITE_NULL:
      return kSqliteColumnNull;
    default:
      return kSqliteColumnText;
  }
}

// Reads the current row of a statement that is stepping.
class LiveSqliteCursor final : public SqliteCursor {
 public:
  explicit LiveSqliteCursor(SqliteStatementHandlePtr handle) : handle_(std::move(handle)) {
    columnCount_ = sqlite3_column_count(handle_->stmt());
    types_.assign(static_cast<size_t>(columnCount_), kSqliteColumnNull);
  }

  int next() override {
    if (state_ == CursorState::kEnd) return kSqliteCursorEnd;
    if (state_ == CursorState::kError) return kSqliteCursorError;
    SqliteLock lock(handle_->db());
    int rc = sqlite3_step(handle_->stmt());
    if (rc == SQLITE_ROW) {
      state_ = CursorState::kRow;
      // The storage classes of the row, read while the lock is held anyway: a reader asks the
      // engine only for the value itself.
      for (int column = 0; column < columnCount_; ++column) {
        types_[column] = storageClass(sqlite3_column_type(handle_->stmt(), column));
      }
      return kSqliteCursorRow;
    }
    if (rc == SQLITE_DONE) {
      state_ = CursorState::kEnd;
      sqlite3_reset(handle_->stmt());
      return kSqliteCursorEnd;
    }
    error_ = sqliteEngineError(handle_->db());
    state_ = CursorState::kError;
    sqlite3_reset(handle_->stmt());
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
    return hasValue(column) ? types_[column] : kSqliteColumnNull;
  }

  bool isNull(int column) const override { return getColumnType(column) == kSqliteColumnNull; }

  int64_t getInt(int column) const override {
    return hasValue(column) ? sqlite3_column_int64(handle_->stmt(), column) : 0;
  }

  double getDouble(int column) const override {
    return hasValue(column) ? sqlite3_column_double(handle_->stmt(), column) : 0.0;
  }

  ZrbString getText(int column) const override {
    if (!hasValue(column) || types_[column] == kSqliteColumnNull) return ZrbString();
    const unsigned char* text = sqlite3_column_text(handle_->stmt(), column);
    if (text == nullptr) return ZrbString("");
    const int bytes = sqlite3_column_bytes(handle_->stmt(), column);
    return ZrbString(std::string_view(reinterpret_cast<const char*>(text),
                                      static_cast<size_t>(bytes)));
  }

  ZrbString getErrorMessage() const override { return ZrbString(error_); }
  void release() override { delete this; }

 private:
  bool inRange(int column) const { return column >= 0 && column < columnCount_; }
  bool hasValue(int column) const { return state_ == CursorState::kRow && inRange(column); }

  SqliteStatementHandlePtr handle_;
  int columnCount_ = 0;
  std::vector<int> types_;  // of the current row
  CursorState state_ = CursorState::kBefore;
  std::string error_;
};

// One value read into memory.
struct BufferedValue {
  int type = kSqliteColumnNull;
  int64_t integer = 0;
  double real = 0;
  std::string text;
};

// Rows read whole before the cursor is handed out.
class BufferedSqliteCursor final : public SqliteCursor {
 public:
  BufferedSqliteCursor(std::vector<std::string> names,
                       std::vector<std::optional<std::string>> declTypes,
                       std::vector<std::vector<BufferedValue>> rows)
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
    const BufferedValue* value = at(column);
    return value != nullptr ? value->type : kSqliteColumnNull;
  }
  bool isNull(int column) const override { return getColumnType(column) == kSqliteColumnNull; }

  int64_t getInt(int column) const override {
    const BufferedValue* value = at(column);
    return value != nullptr ? value->integer : 0;
  }

  double getDouble(int column) const override {
    const BufferedValue* value = at(column);
    return value != nullptr ? value->real : 0.0;
  }

  ZrbString getText(int column) const override {
    const BufferedValue* value = at(column);
    if (value == nullptr || value->type == kSqliteColumnNull) return ZrbString();
    return ZrbString(value->text);
  }

  ZrbString getErrorMessage() const override { return ZrbString(""); }
  void release() override { delete this; }

 private:
  bool inRange(int column) const { return column >= 0 && column < static_cast<int>(names_.size()); }
  // The value of the current row, null without one. current_ counts from 1; 0 is before the
  // first row and size()+1 past the last.
  const BufferedValue* at(int column) const {
    if (!inRange(column) || current_ == 0 || current_ > rows_.size()) return nullptr;
    return &rows_[current_ - 1][column];
  }

  std::vector<std::string> names_;
  std::vector<std::optional<std::string>> declTypes_;
  std::vector<std::vector<BufferedValue>> rows_;
  size_t current_ = 0;
};

}  // namespace

SqliteCursor* sqliteNewLiveCursor(SqliteStatementHandlePtr handle) {
  return new LiveSqliteCursor(std::move(handle));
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
  std::vector<std::vector<BufferedValue>> rows;
  int rc = SQLITE_DONE;
  while ((maxRows < 0 || static_cast<int>(rows.size()) < maxRows) &&
         (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    std::vector<BufferedValue> row(count);
    for (int i = 0; i < count; ++i) {
      BufferedValue& value = row[i];
      switch (sqlite3_column_type(stmt, i)) {
        case SQLITE_INTEGER:
          value.type = kSqliteColumnInteger;
          break;
        case SQLITE_FLOAT:
          value.type = kSqliteColumnReal;
          break;
        case SQLITE_NULL:
          continue;
        case SQLITE_BLOB:
          value.type = kSqliteColumnBlob;
          break;
        default:
          value.type = kSqliteColumnText;
      }
      value.integer = sqlite3_column_int64(stmt, i);
      value.real = sqlite3_column_double(stmt, i);
      const unsigned char* text = sqlite3_column_text(stmt, i);
      value.text.assign(reinterpret_cast<const char*>(text),
                        static_cast<size_t>(sqlite3_column_bytes(stmt, i)));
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
