#include <string>
#include <variant>
#include <vector>

#include "platform/base/zrb_format.h"
#include "platform/sqlite/sqlite_engine.h"

namespace {

// A value bound to a marker, kept so that a fresh engine statement can be bound the same way.
using Binding = std::variant<std::monostate, std::nullptr_t, int64_t, double, std::string>;

class SqliteStatementImpl final : public SqliteStatement {
 public:
  SqliteStatementImpl(SqliteStatementHandlePtr handle, std::string sql)
      : handle_(std::move(handle)), sql_(std::move(sql)) {
    bindings_.resize(static_cast<size_t>(sqlite3_bind_parameter_count(handle_->stmt())));
  }

  bool bindNull(int index) override { return bind(index, nullptr); }
  bool bindInt(int index, int64_t value) override { return bind(index, value); }
  bool bindDouble(int index, double value) override { return bind(index, value); }
  bool bindText(int index, std::string_view value) override {
    return bind(index, std::string(value));
  }
  int getParameterCount() const override { return static_cast<int>(bindings_.size()); }

  bool execute(int* rowsAffected, int* resultCode) override {
    if (rowsAffected != nullptr) *rowsAffected = 0;
    bool ok = ownHandle() && recordOutcome(sqliteRunToEnd(handle_->stmt(), rowsAffected));
    if (resultCode != nullptr) *resultCode = errorCode_;
    return ok;
  }

  SqliteCursor* select() override {
    if (!ownHandle()) return nullptr;
    clearError();
    // The cursor shares the engine statement; the next use of this object prepares a new one.
    return sqliteNewLiveCursor(handle_);
  }

  ZrbString getErrorMessage() const override { return ZrbString(error_); }
  int getErrorCode() const override { return errorCode_; }
  void release() override { delete this; }

 private:
  bool bind(int index, const Binding& value) {
    if (index < 0 || index >= static_cast<int>(bindings_.size())) {
      return recordOutcome({SQLITE_RANGE, zrbFormat("marker %d is out of range: the statement has "
                                                    "%d markers (counted from 0)",
                                                    index, static_cast<int>(bindings_.size()))});
    }
    if (!ownHandle()) return false;
    SqliteOutcome outcome = bindToEngine(index, value);
    if (outcome.ok()) bindings_[index] = value;
    return recordOutcome(outcome);
  }

  SqliteOutcome bindToEngine(int index, const Binding& value) {
    sqlite3_stmt* stmt = handle_->stmt();
    SqliteLock lock(handle_->db());
    int marker = index + 1;
    int rc = SQLITE_OK;
    if (std::holds_alternative<std::nullptr_t>(value)) {
      rc = sqlite3_bind_null(stmt, marker);
    } else if (const int64_t* integer = std::get_if<int64_t>(&value)) {
      rc = sqlite3_bind_int64(stmt, marker, *integer);
    } else if (const double* real = std::get_if<double>(&value)) {
      rc = sqlite3_bind_double(stmt, marker, *real);
    } else if (const std::string* text = std::get_if<std::string>(&value)) {
      rc = sqlite3_bind_text64(stmt, marker, text->data(), text->size(), SQLITE_TRANSIENT,
                               SQLITE_UTF8);
    }
    if (rc != SQLITE_OK) return {rc & 0xff, sqliteEngineError(handle_->db())};
    return {};
  }

  // Makes sure the engine statement belongs to this object alone and is at its start. While a
  // cursor still reads the current one, a new one is prepared and given the same bindings.
  bool ownHandle() {
    if (handle_.use_count() == 1) {
      SqliteLock lock(handle_->db());
      sqlite3_reset(handle_->stmt());
      return true;
    }
    SqliteOutcome outcome;
    SqliteStatementHandlePtr fresh = sqlitePrepareOne(handle_->connection(), sql_, &outcome);
    if (fresh == nullptr) return recordOutcome(outcome);
    handle_ = std::move(fresh);
    for (size_t i = 0; i < bindings_.size(); ++i) {
      if (std::holds_alternative<std::monostate>(bindings_[i])) continue;
      outcome = bindToEngine(static_cast<int>(i), bindings_[i]);
      if (!outcome.ok()) return recordOutcome(outcome);
    }
    return true;
  }

  bool recordOutcome(const SqliteOutcome& outcome) {
    errorCode_ = outcome.code;
    error_ = outcome.message;
    return outcome.ok();
  }
  void clearError() { recordOutcome({}); }

  SqliteStatementHandlePtr handle_;
  std::string sql_;
  std::vector<Binding> bindings_;
  std::string error_;
  int errorCode_ = SQLITE_OK;
};

}  // namespace

SqliteStatement* sqliteNewStatement(SqliteStatementHandlePtr handle, std::string sql) {
  return new SqliteStatementImpl(std::move(handle), std::move(sql));
}
