/*
 * Holds the engine-independent side of a session: nested transactions, value conversion and rows
 * kept in memory. The three begin variants differ in the backend call they pass to beginLevel.
 * Inner levels are counted in depth_, and the outermost end alone reaches the backend.
 */
#include "platform/dac/dac_core.h"

ZrLogger* dacLogger() {
  static ZrLogger* logger = zrlogGetLogger("ZR.Dac");
  return logger;
}

// Stops at the first number that cannot be read; fields before it may already be changed in out.
bool DacOverrides::read(const DacConnectionText& text, DacOverrides* out, std::string* error) {
  if (!text.getInt("DBMSCODE", &out->dbmsCode, error) ||
      !text.getInt("CAPABILITY", &out->capabilityCode, error) ||
      !text.getInt("MAXTEXTLEN", &out->maxTextLength, error) ||
      !text.getInt("MAXNAMELEN", &out->maxNameLength, error)) {
    return false;
  }
  out->dbmsName = text.get("DBMSNAME");
  return true;
}

bool DacSession::begin(std::string* error) {
  return beginLevel([&] { return backend_->begin(error); });
}

bool DacSession::beginReadOnly(std::string* error) {
  return beginLevel([&] { return backend_->beginReadOnly(error); });
}

bool DacSession::beginWhole(std::string* error) {
  return beginLevel([&] { return backend_->beginWhole(error); });
}

// Closes one level. At depth 2, end(false) lowers depth_ to 1 and sets doomed_; the following
// end(true) then rolls back and returns false.
bool DacSession::end(bool commit, std::string* error) {
  lockConflict_ = false;
  if (depth_ == 0) {
    *error = "no transaction is open";
    return false;
  }
  if (depth_ > 1) {
    --depth_;
    if (!commit) doomed_ = true;
    return true;
  }
  // The level counts as closed even if the commit or rollback below fails.
  depth_ = 0;
  if (commit && !doomed_) {
    if (backend_->commit(error)) return true;
    lockConflict_ = backend_->lockConflict();
    return false;
  }
  std::string rollbackError;
  bool rolledBack = backend_->rollback(&rollbackError);
  if (commit) {
    *error = "the transaction was rolled back: an inner transaction ended without commit";
    if (!rolledBack) *error += "; the rollback failed: " + rollbackError;
    return false;
  }
  if (!rolledBack) *error = rollbackError;
  return rolledBack;
}

ZrbDatavar dacViewValue(const DacValueView& view) {
  if (view.null) return ZrbDatavar::nullOf(view.type);
  switch (view.type) {
    case ZRB_TYPE_INTEGER:
      return ZrbDatavar(view.integer);
    case ZRB_TYPE_REAL:
      return ZrbDatavar(view.real);
    default:
      return ZrbDatavar(ZrbString(view.text));
  }
}

// Maps booleans to integers and dates to reals, nulls included. An untyped value becomes a null of
// the fallback type and is mapped again: with fallback DATE it ends as a null REAL.
ZrbDatavar dacEngineValue(const ZrbDatavar& value, int fallbackType) {
  int type = value.getType();
  if (type == ZRB_TYPE_NONE) {
    type = fallbackType == ZRB_TYPE_NONE ? ZRB_TYPE_STRING : fallbackType;
    return dacEngineValue(ZrbDatavar::nullOf(type), ZRB_TYPE_STRING);
  }
  switch (type) {
    case ZRB_TYPE_BOOLEAN:
      return value.isNull() ? ZrbDatavar::nullOf(ZRB_TYPE_INTEGER)
                            : ZrbDatavar(static_cast<int64_t>(value.asBool() ? 1 : 0));
    case ZRB_TYPE_DATE:
      return value.isNull() ? ZrbDatavar::nullOf(ZRB_TYPE_REAL) : ZrbDatavar(value.asDouble());
    default:
      return value;
  }
}

// current_ stops one past the row count, so further calls keep answering DAC_CURSOR_END. With two
// rows it goes 1, 2, 3 and stays at 3.
int DacMemoryRows::next(std::string*) {
  if (current_ <= rows_.size()) ++current_;
  return current_ <= rows_.size() ? DAC_CURSOR_ROW : DAC_CURSOR_END;
}

std::unique_ptr<DacRowSource> DacSessionBackend::streamRows(std::string_view sql,
                                                            std::string* error) {
  std::unique_ptr<DacStatementBackend> statement = prepare(sql, error);
  if (statement == nullptr) return nullptr;
  if (statement->parameterCount() > 0) {
    *error = "the query has markers: prepare it and set their values";
    return nullptr;
  }
  // The statement is destroyed on return, so the row source must be able to outlive it.
  return statement->select({}, error);
}
