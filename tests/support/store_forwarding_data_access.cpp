/*
 * Passes a store's calls on to a real data access while it counts them, records SQL with its
 * values and makes chosen calls fail. The count() method both advances an operation's counter and
 * tells whether this is the call failCall() picked. Besides refusing a call, a fault can drop a
 * bound value ("bind") or break off a result ("cursor"). Prepared statements and broken results
 * come back as wrappers that own the real object and report to the same counters.
 */
#include "tests/support/store_forwarding_data_access.h"

#include "platform/base/zrb_format.h"

// The number counts from now: after 2 calls, failCall("paramExec", 1) stores 3, so the very next
// call fails and later ones pass again. Each operation holds one planned failure; a new one
// replaces it.
void ForwardingDataAccess::failCall(const std::string& operation, int number) {
  failAt_[operation] = calls(operation) + number;
}

int ForwardingDataAccess::calls(const std::string& operation) const {
  const auto found = calls_.find(operation);
  return found == calls_.end() ? 0 : found->second;
}

// Prepared statements must not be bound after this, as they write into the records dropped here.
void ForwardingDataAccess::clear() {
  calls_.clear();
  failAt_.clear();
  statements_.clear();
  cursorRowsBeforeError_ = 0;
}

// The prefix keeps types apart: the integer 5 and the string "5" differ as i: and s:. Null is
// tested first, so a null of any type reads "null", while the string "null" reads "s:null".
std::string ForwardingDataAccess::describe(const ZrbDatavar& value) {
  if (value.isNull()) return "null";
  switch (value.getType()) {
    case ZRB_TYPE_BOOLEAN:
      return "b:" + value.asString().str();
    case ZRB_TYPE_INTEGER:
      return "i:" + value.asString().str();
    case ZRB_TYPE_REAL:
      return "r:" + value.asString().str();
    case ZRB_TYPE_DATE:
      return "d:" + value.asString().str();
    default:
      return "s:" + value.asString().str();
  }
}

bool ForwardingDataAccess::count(const std::string& operation) {
  // Counted before the comparison, so the first call is number 1.
  const int number = ++calls_[operation];
  const auto chosen = failAt_.find(operation);
  return chosen != failAt_.end() && chosen->second == number;
}

// Callers record before they test for a planted failure, so a refused call is listed too, with the
// values the store passed rather than those left after a "bind" fault.
void ForwardingDataAccess::record(const std::string& operation, const ZrbString& sql,
                                  ReposValueList values) {
  Call call{operation, sql.str(), {}};
  for (const StatementParam& value : values) call.values.push_back(describe(value));
  statements_.push_back(std::move(call));
}

ReposValueList ForwardingDataAccess::bound(ReposValueList values) {
  // A "bind" fault leaves off the last value: of 3 values the target gets 2 and has to cope with
  // an unbound marker. An empty list still advances the counter, so a fault planned for it is used
  // up without effect.
  if (!count("bind") || values.empty()) return values;
  return ReposValueList(std::span<const StatementParam>(&values[0], values.size() - 1));
}

// What a prepared statement of the forwarding data access reaches of it.
class RecordingStatementAccess {
 public:
  static ReposValueList bound(ForwardingDataAccess* owner, ReposValueList values) {
    return owner->bound(values);
  }
  static bool fails(ForwardingDataAccess* owner, const std::string& operation) {
    return owner->count(operation);
  }
  static ReposDataAccessCursor* maybeUnreadable(ForwardingDataAccess* owner,
                                                ReposDataAccessCursor* cursor) {
    return owner->maybeUnreadable(cursor);
  }
};

bool ForwardingDataAccess::beginTransaction(bool immediate, bool* busy) {
  // A planted failure returns before *busy is written.
  if (count("beginTransaction")) return false;
  return target_->beginTransaction(immediate, busy);
}

bool ForwardingDataAccess::beginReadTransaction() {
  if (count("beginReadTransaction")) return false;
  return target_->beginReadTransaction();
}

bool ForwardingDataAccess::beginWholeTransaction(bool immediate) {
  if (count("beginWholeTransaction")) return false;
  return target_->beginWholeTransaction(immediate);
}

bool ForwardingDataAccess::endTransaction(bool commit) {
  // Two separate statements, so both counters advance; joined in one || the second could be
  // skipped. After a rollback and a commit, "endTransaction" stands at 2 and
  // "endTransaction(commit)" at 1, which lets a test fail the first commit whatever rollbacks came
  // before.
  const bool failEnd = count("endTransaction");
  const bool failCommit = commit && count("endTransaction(commit)");
  if (failEnd || failCommit) {
    // The real transaction is not left open: a failed commit ends as a rollback.
    target_->endTransaction(false);
    return false;
  }
  return target_->endTransaction(commit);
}

bool ForwardingDataAccess::getNextIds(const ZrbString& key, int number, ZrbDatavar* firstId,
                                      ZrbString* error) {
  if (count("getNextIds")) return false;
  return target_->getNextIds(key, number, firstId, error);
}

bool ForwardingDataAccess::getNextId(const ZrbString& key, ZrbDatavar* id) {
  if (count("getNextId")) return false;
  return target_->getNextId(key, id);
}

namespace {

// A cursor over a real result whose next() reports an error after rowsBeforeError rows, as a
// result that cannot be read (further).
class UnreadableCursor final : public ReposDataAccessCursor {
 public:
  UnreadableCursor(ReposDataAccessCursor* target, int rowsBeforeError)
      : target_(target), rowsLeft_(rowsBeforeError) {}

  int next() override {
    // With rowsBeforeError 2 the first two calls reach the target and the third reports the error;
    // with 0 the first does. A result that ends sooner reports its own end.
    if (rowsLeft_ <= 0) return kReposCursorError;
    --rowsLeft_;
    return target_->next();
  }
  int getNumCols() override { return target_->getNumCols(); }
  ZrbString getColName(int column) override { return target_->getColName(column); }
  ZrbString getString(int column) override { return target_->getString(column); }
  int getInt(int column) override { return target_->getInt(column); }
  double getDouble(int column) override { return target_->getDouble(column); }
  bool isNull(int column) override { return target_->isNull(column); }
  ZrbDatavar getValue(int column) override { return target_->getValue(column); }
  // The only way to end the wrapper, as its destructor is private; the real cursor goes with it.
  void release() override {
    target_->release();
    delete this;
  }
  bool cacheAll() override { return false; }

 private:
  ~UnreadableCursor() override = default;

  ReposDataAccessCursor* target_;
  int rowsLeft_;
};

}  // namespace

ReposDataAccessCursor* ForwardingDataAccess::maybeUnreadable(ReposDataAccessCursor* cursor) {
  // A null cursor is not counted, so "cursor" numbers only selects that gave a result.
  if (cursor == nullptr || !count("cursor")) return cursor;
  return new UnreadableCursor(cursor, cursorRowsBeforeError_);
}

ReposDataAccessCursor* ForwardingDataAccess::paramSelect(const ZrbString& sql,
                                                         ReposValueList values) {
  record("paramSelect", sql, values);
  if (count("paramSelect")) return nullptr;
  // The query really runs; a "cursor" fault shows only when rows are read. A call refused above
  // advances neither "bind" nor "cursor".
  return maybeUnreadable(target_->paramSelect(sql, bound(values)));
}

bool ForwardingDataAccess::paramExec(const ZrbString& sql, int* rowsAffected,
                                     ReposValueList values) {
  record("paramExec", sql, values);
  if (count("paramExec")) return false;
  return target_->paramExec(sql, rowsAffected, bound(values));
}

bool ForwardingDataAccess::paramSingleton(const ZrbString& sql, int* result,
                                          ReposValueList values) {
  record("paramSingleton", sql, values);
  if (count("paramSingleton")) return false;
  return target_->paramSingleton(sql, result, bound(values));
}

namespace {

// A prepared statement that records the values bound to it (in marker order) into the call of
// the statement it was prepared for.
class RecordingStatement final : public ReposDataAccessStatement {
 public:
  RecordingStatement(ReposDataAccessStatement* target, std::vector<std::string>* values,
                     ForwardingDataAccess* owner)
      : target_(target), values_(values), owner_(owner) {}

  void setParameterInfo(int index, int type, int length) override {
    target_->setParameterInfo(index, type, length);
  }
  bool setParameter(int index, const ZrbDatavar* value) override {
    // Indexes start at 0. Binding index 2 first makes three entries, the first two empty until
    // they are bound.
    if (values_->size() <= static_cast<size_t>(index)) values_->resize(index + 1);
    (*values_)[index] = ForwardingDataAccess::describe(*value);
    return target_->setParameter(index, value);
  }
  bool bindAll(ReposValueList values) override {
    // Each bindAll() replaces the recorded values, so a statement run several times shows the last
    // ones. They are taken in full before a "bind" fault can drop one.
    values_->clear();
    for (const StatementParam& value : values)
      values_->push_back(ForwardingDataAccess::describe(value));
    return target_->bindAll(RecordingStatementAccess::bound(owner_, values));
  }
  bool execute() override {
    // A planted failure keeps the statement from running, so getErrorMessage() has no message
    // about it.
    return !RecordingStatementAccess::fails(owner_, "execute") && target_->execute();
  }
  ReposDataAccessCursor* select() override {
    return RecordingStatementAccess::maybeUnreadable(owner_, target_->select());
  }
  ZrbString getErrorMessage() override { return target_->getErrorMessage(); }
  void release() override {
    target_->release();
    delete this;
  }

 private:
  ~RecordingStatement() override = default;

  ReposDataAccessStatement* target_;
  std::vector<std::string>* values_;
  ForwardingDataAccess* owner_;
};

}  // namespace

ReposDataAccessStatement* ForwardingDataAccess::prepareStatement(const ZrbString& sql) {
  // Recorded without values; the wrapper fills them in through the pointer to this record. The
  // record and this data access must therefore outlive the statement's last binding.
  record("prepareStatement", sql, {});
  if (count("prepareStatement")) return nullptr;
  ReposDataAccessStatement* statement = target_->prepareStatement(sql);
  if (statement == nullptr) return nullptr;
  return new RecordingStatement(statement, &statements_.back().values, this);
}
