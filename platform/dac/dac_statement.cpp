/*
 * Implements a statement on top of an engine's backend, keeping the marker values and the last
 * error. setParameter and describeParameter store what the caller gives; execute and select gather
 * it through collect into parameters_ and then call the backend. Values stay set between runs, so
 * a caller replaces just the ones that differ.
 */
#include <optional>
#include <vector>

#include "platform/base/zrb_format.h"
#include "platform/dac/dac_core.h"

namespace {

class DacStatementImpl final : public DacStatement {
 public:
  DacStatementImpl(DacSessionPtr session, std::unique_ptr<DacStatementBackend> backend)
      : session_(std::move(session)), backend_(std::move(backend)) {
    // The three vectors get the same size once, so one index means the same marker in each of
    // them.
    size_t count = static_cast<size_t>(backend_->parameterCount());
    values_.resize(count);
    declared_.resize(count);
    parameters_.resize(count);
  }

  bool describeParameter(int index, int type, int length) override {
    if (!checkIndex(index)) return false;
    // ZRB_TYPE_NONE is accepted and leaves the marker undeclared.
    if (type < ZRB_TYPE_NONE || type > ZRB_TYPE_DATE) {
      return fail(zrbFormat("marker %d cannot be declared with the unknown type %d", index, type));
    }
    if (length < 0) {
      return fail(zrbFormat("marker %d cannot be declared with the length %d", index, length));
    }
    declared_[index] = Declared{type, length};
    succeed();
    return true;
  }

  bool setParameter(int index, const ZrbDatavar& value) override {
    if (!checkIndex(index)) return false;
    if (value.getType() < ZRB_TYPE_NONE || value.getType() > ZRB_TYPE_DATE) {
      return fail(zrbFormat("marker %d cannot take a value of type %d", index, value.getType()));
    }
    values_[index] = value;
    succeed();
    return true;
  }

  int getParameterCount() const override { return static_cast<int>(values_.size()); }

  bool execute(int* rowsAffected) override {
    // Cleared first, so a failed run reports 0 rows instead of an earlier count.
    if (rowsAffected != nullptr) *rowsAffected = 0;
    if (!collect()) return false;
    int64_t rows = 0;
    std::string error;
    if (!backend_->execute(parameters_, &rows, &error)) {
      return fail(std::move(error), backend_->lockConflict());
    }
    if (rowsAffected != nullptr) *rowsAffected = static_cast<int>(rows);
    succeed();
    return true;
  }

  DacCursor* select() override {
    if (!collect()) return nullptr;
    std::string error;
    std::unique_ptr<DacRowSource> rows = backend_->select(parameters_, &error);
    if (rows == nullptr) {
      fail(std::move(error), backend_->lockConflict());
      return nullptr;
    }
    succeed();
    // The cursor receives the session pointer too, so it can keep the session alive after this
    // statement is released.
    return dacNewCursor(session_, std::move(rows));
  }

  ZrbString getErrorMessage() const override { return ZrbString(error_); }
  bool lockConflict() const override { return lockConflict_; }
  // The object deletes itself, so it must come from new and must not be used afterwards.
  void release() override { delete this; }

 private:
  struct Declared {
    int type = ZRB_TYPE_NONE;
    int length = 0;
  };

  bool checkIndex(int index) {
    if (index >= 0 && index < static_cast<int>(values_.size())) return true;
    return fail(
        zrbFormat("marker %d is out of range: the statement has %d markers (counted "
                  "from 0)",
                  index, static_cast<int>(values_.size())));
  }

  // The values of every marker as the engine takes them, into parameters_; fails when one has
  // none. The parameters of the previous run are written over, so a text reuses the storage its
  // marker had.
  bool collect() {
    for (size_t i = 0; i < values_.size(); ++i) {
      // An empty optional means the marker was never set. A marker set to a null value passes,
      // since null is a value to the engine.
      if (!values_[i]) return fail(zrbFormat("marker %d has no value", static_cast<int>(i)));
      const ZrbDatavar& value = *values_[i];
      DacParameter& parameter = parameters_[i];
      switch (value.getType()) {
        case ZRB_TYPE_INTEGER:
        case ZRB_TYPE_REAL:
        case ZRB_TYPE_STRING:
          parameter.value = value;  // the engine takes these as they are
          break;
        default:
          // The declared type matters for an untyped null: declared as DATE, it reaches the engine
          // as a null REAL.
          parameter.value = dacEngineValue(value, declared_[i].type);
          break;
      }
      parameter.length = declared_[i].length;
    }
    return true;
  }

  // Resets both fields together, so a lock conflict of an earlier run is not reported after a
  // successful call.
  void succeed() {
    error_.clear();
    lockConflict_ = false;
  }
  // lockConflict: the engine's answer that another connection holds the lock the run needed.
  bool fail(std::string error, bool lockConflict = false) {
    // An empty engine message is replaced, so a failure leaves a text to read.
    error_ = error.empty() ? "the statement failed" : std::move(error);
    lockConflict_ = lockConflict;
    return false;
  }

  // Declared before backend_ and therefore destroyed after it: this reference to the session is
  // still held while the backend statement is torn down.
  DacSessionPtr session_;
  std::unique_ptr<DacStatementBackend> backend_;
  std::vector<std::optional<ZrbDatavar>> values_;
  std::vector<Declared> declared_;
  std::vector<DacParameter> parameters_;  // the values of the last run, as the engine took them
  std::string error_;
  bool lockConflict_ = false;
};

}  // namespace

DacStatement* dacNewStatement(DacSessionPtr session, std::unique_ptr<DacStatementBackend> backend) {
  return new DacStatementImpl(std::move(session), std::move(backend));
}
