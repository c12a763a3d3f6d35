#include <string>
#include <vector>

#include "platform/base/zrb_format.h"
#include "platform/sqlite/sqlite_engine.h"

namespace {

// What is bound to a marker, kept so that a fresh engine statement can be bound the same way. A
// text's bytes are not kept here but in the handle, which the engine reads them from.
struct Binding {
  enum Kind { kUnbound, kNull, kInteger, kReal, kText } kind = kUnbound;
  int64_t integer = 0;
  double real = 0;
};

class SqliteStatementImpl final : public SqliteStatement {
 public:
  SqliteStatementImpl(SqliteStatementHandlePtr handle, std::string sql)
      : handle_(std::move(handle)), sql_(std::move(sql)) {
    bindings_.resize(static_cast<size_t>(sqlite3_bind_parameter_count(handle_->stmt())));
  }

  // A marker of a statement this object owns, at its start, is bound straight to the engine;
  // anything else (a marker out of range, a statement a cursor stepped or still shares) goes the
  // long way of bind.
  bool bindNull(int index) override {
    if (!bindsDirectly(index)) return bind(index, {Binding::kNull}, {});
    return boundDirectly(index, {Binding::kNull}, sqlite3_bind_null(handle_->stmt(), index + 1));
  }
  bool bindInt(int index, int64_t value) override {
    if (!bindsDirectly(index)) return bind(index, {Binding::kInteger, value}, {});
    return boundDirectly(index, {Binding::kInteger, value},
                         sqlite3_bind_int64(handle_->stmt(), index + 1, value));
  }
  bool bindDouble(int index, double value) override {
    if (!bindsDirectly(index)) return bind(index, {Binding::kReal, 0, value}, {});
    return boundDirectly(index, {Binding::kReal, 0, value},
                         sqlite3_bind_double(handle_->stmt(), index + 1, value));
  }
  bool bindText(int index, std::string_view value) override {
    if (!bindsDirectly(index)) return bind(index, {Binding::kText}, value);
    // The handle keeps the bytes as long as the engine statement lives: no engine copy.
    std::string& text = handle_->boundText(static_cast<size_t>(index));
    text.assign(value);
    return boundDirectly(index, {Binding::kText},
                         sqlite3_bind_text64(handle_->stmt(), index + 1, text.data(), text.size(),
                                             SQLITE_STATIC, SQLITE_UTF8));
  }
  int getParameterCount() const override { return static_cast<int>(bindings_.size()); }

  bool execute(int* rowsAffected, int* resultCode) override {
    if (rowsAffected != nullptr) *rowsAffected = 0;
    // The run ends with a reset: the next bind or run finds the statement at its start.
    bool ok = ownHandle();
    if (ok) {
      SqliteOutcome outcome = sqliteRunToEnd(handle_->stmt(), rowsAffected);
      ok = outcome.ok() ? cleared() : recordOutcome(outcome);
    }
    if (resultCode != nullptr) *resultCode = errorCode_;
    return ok;
  }

  SqliteCursor* select() override {
    if (!ownHandle()) return nullptr;
    clearError();
    SqliteOutcome outcome;
    SqliteCursor* cursor = sqliteStartCursor(handle_, &outcome);
    if (cursor == nullptr) {
      recordOutcome(outcome);
      return nullptr;
    }
    // A cursor over rows shares the engine statement (and the texts bound to it); the next use of
    // this object prepares a new one. A statement that ran to its end is at its start again.
    if (cursor->getColumnCount() > 0) stepped_ = true;
    return cursor;
  }

  ZrbString getErrorMessage() const override { return ZrbString(error_); }
  int getErrorCode() const override { return errorCode_; }
  void release() override { delete this; }

 private:
  bool bind(int index, const Binding& value, std::string_view text) {
    if (index < 0 || index >= static_cast<int>(bindings_.size())) {
      return recordOutcome({SQLITE_RANGE, zrbFormat("marker %d is out of range: the statement has "
                                                    "%d markers (counted from 0)",
                                                    index, static_cast<int>(bindings_.size()))});
    }
    if (!ownHandle()) return false;
    if (value.kind == Binding::kText) handle_->boundText(static_cast<size_t>(index)).assign(text);
    SqliteOutcome outcome = bindToEngine(index, value);
    if (outcome.ok()) {
      bindings_[index] = value;
      clearError();
      return true;
    }
    return refused(index, value, outcome);
  }

  // Only a select shares the engine statement (with its cursor), and it marks it stepped until
  // ownHandle takes it back: a statement not stepped is this object's alone.
  bool bindsDirectly(int index) const {
    return static_cast<size_t>(index) < bindings_.size() && !stepped_;
  }
  // Records a bind straight to the engine that gave result code rc.
  bool boundDirectly(int index, const Binding& value, int rc) {
    if (rc != SQLITE_OK) [[unlikely]] {
      return refused(index, value, {rc & 0xff, sqlite3_errstr(rc)});
    }
    bindings_[index] = value;
    return cleared();
  }
  [[gnu::cold]] bool refused(int index, const Binding& value, const SqliteOutcome& outcome) {
    if (value.kind == Binding::kText) {
      // The text the engine held before was overwritten: the marker holds NULL rather than it.
      sqlite3_bind_null(handle_->stmt(), index + 1);
      bindings_[index] = {Binding::kNull};
    }
    return recordOutcome(outcome);
  }

  // The engine takes the connection's lock inside each bind call; a bind failure is told by its
  // result code alone (the engine records no further text for it), so the reason needs no lock
  // held across the call and the reading of the connection's error text.
  SqliteOutcome bindToEngine(int index, const Binding& value) {
    sqlite3_stmt* stmt = handle_->stmt();
    const int marker = index + 1;
    int rc = SQLITE_OK;
    switch (value.kind) {
      case Binding::kUnbound:
        break;
      case Binding::kNull:
        rc = sqlite3_bind_null(stmt, marker);
        break;
      case Binding::kInteger:
        rc = sqlite3_bind_int64(stmt, marker, value.integer);
        break;
      case Binding::kReal:
        rc = sqlite3_bind_double(stmt, marker, value.real);
        break;
      case Binding::kText: {
        // The handle keeps the bytes as long as the engine statement lives: no engine copy.
        const std::string& text = handle_->boundText(static_cast<size_t>(index));
        rc =
            sqlite3_bind_text64(stmt, marker, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
        break;
      }
    }
    if (rc != SQLITE_OK) return {rc & 0xff, sqlite3_errstr(rc)};
    return {};
  }

  // Makes sure the engine statement belongs to this object alone and is at its start: reset only
  // after a select stepped it (a run resets it at its end). While a cursor still reads the
  // current one, a new one is prepared and given the same bindings, the texts copied over from
  // the handle the cursor keeps.
  bool ownHandle() { return (!stepped_ && handle_.use_count() == 1) || takeHandle(); }
  // The rare case: a select stepped the statement, or a cursor still shares it.
  [[gnu::cold]] bool takeHandle() {
    if (handle_.use_count() == 1) {
      if (stepped_) {
        SqliteLock lock(handle_->db());
        sqlite3_reset(handle_->stmt());
        stepped_ = false;
      }
      return true;
    }
    SqliteOutcome outcome;
    SqliteStatementHandlePtr fresh = sqlitePrepareOne(handle_->connection(), sql_, &outcome);
    if (fresh == nullptr) return recordOutcome(outcome);
    for (size_t i = 0; i < bindings_.size(); ++i) {
      if (bindings_[i].kind == Binding::kText) fresh->boundText(i) = handle_->boundText(i);
    }
    handle_ = std::move(fresh);
    stepped_ = false;
    for (size_t i = 0; i < bindings_.size(); ++i) {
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
  void clearError() {
    errorCode_ = SQLITE_OK;
    error_.clear();
  }
  // clearError, true: a success after a failure forgets the failure.
  bool cleared() {
    if (errorCode_ != SQLITE_OK || !error_.empty()) [[unlikely]]
      clearError();
    return true;
  }

  SqliteStatementHandlePtr handle_;
  std::string sql_;
  std::vector<Binding> bindings_;
  bool stepped_ = false;  // a select stepped the current engine statement
  std::string error_;
  int errorCode_ = SQLITE_OK;
};

}  // namespace

SqliteStatement* sqliteNewStatement(SqliteStatementHandlePtr handle, std::string sql) {
  return new SqliteStatementImpl(std::move(handle), std::move(sql));
}
