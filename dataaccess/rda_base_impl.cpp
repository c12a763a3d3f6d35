/*
 * Puts one frame of locking, error recording and transaction counting around the engine-specific
 * operations of a repository data access. Public calls go through locked, which takes the
 * recursive lock, runs the matching _INT operation and turns an exception into a failure value
 * with its reason in lastError_. init has to succeed before other use: it creates the lock, reads
 * the configuration and connects the back end, while release undoes this and deletes the object.
 * Transaction levels are counted in transactionDepth_, so the engine sees only the outermost begin
 * and end; each level also keeps a hold of the lock on its thread. Actions queued by afterCommit
 * wait for the outermost commit and run once endTransaction has left its locked section.
 */
#include "dataaccess/rda_base_impl.h"

#include <charconv>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <limits>
#include <string>
#include <utility>

#include "catalog/repos_catalog.h"
#include "catalog/standard_field_metrics.h"
#include "dataaccess/rda_base_cursor.h"
#include "dataaccess/rda_base_statement.h"
#include "platform/base/zrb_config.h"
#include "platform/base/zrb_format.h"
#include "platform/messages/zrb_messages.h"
#include "zorvanex/zr_table_create_spec.h"

namespace {

constexpr const char* kLoggerName = "ZR.Repos.ReposAdmin.RDA";
constexpr const char* kLockTraceLoggerName = "ZR.Repos.ReposAdmin.RDA.LockTrace";

// The columns of a table in one catalogue, in catalogue order. The metric placeholder row of the
// field table stands for its columns MET_0 to MET_23.
void appendCatalogueColumns(std::span<const ReposColumnDef> rows, std::string_view table,
                            std::string_view alias, std::string& out) {
  // The separator depends on out alone, so the first column gets none. With alias "T" and columns
  // A and B the result is "T.A, T.B".
  auto append = [&](std::string_view column) {
    if (!out.empty()) out += ", ";
    if (!alias.empty()) {
      out += alias;
      out += '.';
    }
    out += column;
  };
  for (const ReposColumnDef& row : rows) {
    // A row without a table name must be skipped before the comparison, since comparing a
    // string_view with a null pointer is undefined.
    if (row.table == nullptr || table != row.table) continue;
    if ((row.flags & RCF_METRIC_COLUMNS) != 0) {
      for (int metric = 0; metric < kStandardFieldMetricCount; ++metric) {
        append(zrbFormat("MET_%d", metric));
      }
    } else if (row.column != nullptr) {
      append(row.column);
    }
  }
}

}  // namespace

// Only the loggers are set here. lock_ stays null and lockingEnabled_ false until init, so
// acquireLock before that point returns without touching the lock.
RDA_BaseImpl::RDA_BaseImpl()
    : logger_(zrlogGetLogger(kLoggerName)),
      lockTraceLogger_(zrlogGetLogger(kLockTraceLoggerName)) {}

RDA_BaseImpl::~RDA_BaseImpl() {
  // Kept statements hold their own references to the engine connection. A transaction left open
  // is rolled back with the connection, its id blocks with it.
  idBlocks_.clear();
  // The blocks are forgotten first because dropKeptStatements_INT gives back those it finds, which
  // takes statements on the engine. In this destructor the derived back end is already gone and
  // its virtual operations can no longer be reached.
  dropKeptStatements_INT();
  // A transaction begun and never ended still holds the lock; a mutex is not destroyed held.
  for (; transactionHolds_ > 0; --transactionHolds_) zrLockRelease(*lock_);
}

bool RDA_BaseImpl::init(const ZrbString& connectionOrFile, const ZrbString& prefix, bool create,
                        RepositoryStatusCallback* callback) {
  // lock_ doubles as the mark that init has run. It is set before the configuration is read, so an
  // init that fails after that point cannot be repeated on the same object; the caller discards
  // the object instead.
  if (lock_ != nullptr) return false;
  try {
    // The general text is set before the steps that can fail, so getErrorMessage has an answer
    // even for an object whose init did not succeed.
    errorMessage_ =
        zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary, ZRMSG_RL_DATA_ACCESS_ERROR);
    if (!singletonGuard_.acquire()) return false;
    {
      std::lock_guard<RepositorySingleton> section(singletonGuard_);
      lock_ = zrLockCreate();
    }
    singletonGuard_.release();
  } catch (...) {
    failOnException_INT();
    return false;
  }
  // The lock was created held: nothing can use the object until init is done with it.
  zrAtomInit(lockHolder_, -1);
  lockHolderName_ = "";
  lockHolderFile_ = "";
  lockHolderLine_ = -1;
  bool result = false;
  try {
    // The back end's init may throw, so it has a try block of its own: control must come back here
    // to give up the hold that zrLockCreate took.
    result = initLocked(connectionOrFile, prefix, create, callback);
  } catch (...) {
    failOnException_INT();
    result = false;
  }
  zrLockRelease(*lock_);
  return result;
}

// The order matters: the specification and the locking decision come from the options, and the
// instance id must exist before init_INT because trace lines name the object by it. The status
// callback is stored only once the back end has connected.
bool RDA_BaseImpl::initLocked(const ZrbString& connectionOrFile, const ZrbString& prefix,
                              bool create, RepositoryStatusCallback* callback) {
  std::shared_ptr<const ZrbConfigOptions> options = zrbGetConfigOptions("");
  if (options == nullptr) {
    fail_INT(
        zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary, ZRMSG_RL_NO_CONFIG_OPTIONS));
    return false;
  }
  loadCreateSpec(*options);
  decideLocking(*options);
  instanceId_ = nextObjectId();
  if (!init_INT(connectionOrFile, prefix, create)) return false;
  // A null callback is replaced by the member defaultCallback_, so statusCallback_ is non-null
  // after a successful init. A callback given by the caller is kept as a pointer and has to
  // outlive its use here.
  statusCallback_ = callback != nullptr ? callback : &defaultCallback_;
  return true;
}

// createSpec_ owns the new specification even when the path is empty; it is then simply left
// unloaded. A load that fails is logged and does not fail init.
void RDA_BaseImpl::loadCreateSpec(const ZrbConfigOptions& options) {
  ZrbString path;
  options.getValue("REPOS/CREATE_SPEC_PATH", path);
  createSpec_.reset(getTableCreationSpec());
  if (createSpec_ == nullptr || path.isEmpty()) return;
  // A site's specification only refines the DDL; without it the generated DDL serves.
  if (!createSpec_->load(path)) {
    ZR_LOG(logger_, ZR_LOG_ERROR, "%s", createSpec_->getErrorMessage());
  }
}

ZrbString RDA_BaseImpl::getErrorMessage() {
  return locked(ZrbString(), [&] { return getErrorMessage_INT(); });
}

// The two errors are compared by text, so lostLockError_ need not be cleared by later failures. If
// a lock is lost with reason "busy" and another statement then fails with "syntax", the texts
// differ and the general text comes back. A new begin clears lastError_ and has the same effect.
ZrbString RDA_BaseImpl::getErrorMessage_INT() const {
  // Only while the lock's loss is still the last failure: a later failure has a reason of its own.
  if (lostLockError_.isNull() || lastError_.isNull() || !(lastError_ == lostLockError_))
    return errorMessage_;
  return zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary, ZRMSG_RL_LOCK_LOST,
                         lastError_);
}

ZrbString RDA_BaseImpl::getLastError() {
  return locked(ZrbString(), [&] { return lastError_; });
}

// Ends the object's life: the caller must not touch the pointer afterwards. The steps run from the
// innermost resource outwards, with the connection closed last because the earlier ones may still
// need it.
void RDA_BaseImpl::release() {
  lockedVoid([&] {
    // An open load has its own transaction level and a writer that may hold rows, so it is
    // discarded before abandonTransaction_INT collapses the remaining levels.
    bulkLoadAbandon_INT();
    // The host may still hold the connection (getConnectionHandle): a transaction left open
    // would keep its rows and locks for as long as it does.
    abandonTransaction_INT();
    // The rollback has already undone the transaction, so the blocks are dropped here before
    // dropKeptStatements_INT could try to give them back.
    idBlocks_.clear();
    dropKeptStatements_INT();
    close_INT();
  });
  // releaseLock may write to lockHolder_ while the lock trace is on, so it is destroyed only after
  // the locked section has ended.
  zrAtomDestroy(lockHolder_);
  delete this;
}

ZrbString RDA_BaseImpl::getTableName(std::string_view key, bool qualified, int index) {
  return locked(ZrbString(), [&] { return getTableName_INT(key, qualified, index); });
}

bool RDA_BaseImpl::getPrefix(bool afterDotOnly, ZrbString* prefix, ZrbString* /*error*/) {
  return locked(false, [&] { return getPrefix_INT(afterDotOnly, prefix); });
}

ZrbString RDA_BaseImpl::getSchema() {
  return locked(ZrbString(), [&] { return getSchema_INT(); });
}

ZrbString RDA_BaseImpl::getIndexName(int number, const ZrbString& suffix) {
  return locked(ZrbString(), [&] { return getIndexName_INT(number, suffix); });
}

// Splits the table name into letters and a number and looks for a column with a library-made
// index. Table "HSM12" with column "grpfld3" gives letters HSM, number 12 and group 3, and so the
// distribution name for GRPFLD3. Other combinations get the ordinary name built from ordinal and
// the table name with "_" appended.
ZrbString RDA_BaseImpl::getTableIndexName(const ZrbString& table, const ZrbString& columns,
                                          int ordinal) {
  return locked(ZrbString(), [&] {
    const ZrbString fallback = getIndexName_INT(ordinal, zrbStringFormat("%s_", table));
    const std::string_view key = table.view();
    const size_t digits = key.find_first_of("0123456789");
    int number = 0;
    // The digits must run to the end of the name: "HSM12X" stops at the X and takes the fallback,
    // as does a name without digits.
    if (digits == std::string_view::npos ||
        std::from_chars(key.data() + digits, key.data() + key.size(), number).ptr !=
            key.data() + key.size()) {
      return fallback;
    }
    const std::string_view letters = key.substr(0, digits);
    // Uppercasing makes the column match independent of case. name is only a view into this
    // string, so column has to stay alive as long as name is used.
    const ZrbString column = ZrbString(columns.view()).uppercase();
    const std::string_view name = column.view();
    if (letters == "FRQDST" && (name == "FR_VALUE" || name == "FR_COUNT")) {
      return distributionIndexName_INT(letters, number,
                                       name == "FR_VALUE" ? "fr_value" : "fr_count", 0);
    }
    if (letters == "HSM" && name == "FIELDIDX") {
      return distributionIndexName_INT(letters, number, "FIELDIDX", 0);
    }
    constexpr std::string_view kGroup = "GRPFLD";
    int group = 0;
    // "GRPFLD" alone, "GRPFLD03" and "GRPFLD3X" are refused, because the library writes the group
    // without leading zeros or a tail. The test for at least 1 also stops "GRPFLD-1" and a number
    // too large for int, for which from_chars leaves group at 0.
    if ((letters == "HSM" || letters == "HCM") && name.starts_with(kGroup) &&
        name.size() > kGroup.size() && name[kGroup.size()] != '0' &&
        std::from_chars(name.data() + kGroup.size(), name.data() + name.size(), group).ptr ==
            name.data() + name.size() &&
        group >= 1) {
      return distributionIndexName_INT(letters, number, zrbFormat("GRPFLD%d", group), group);
    }
    return fallback;
  });
}

ZrbString RDA_BaseImpl::getColumnList(std::string_view table, std::string_view alias) {
  return locked(ZrbString(), [&] {
    std::string out;
    appendCatalogueColumns(reposTableDefRows(), table, alias, out);
    // The second catalogue is consulted only when the first had no column for the table, so the
    // two lists never mix. A table unknown to both gives "*", without the alias.
    if (out.empty()) appendCatalogueColumns(ncoaTableDefRows(), table, alias, out);
    return ZrbString(out.empty() ? std::string("*") : std::move(out));
  });
}

// The thread that begins a transaction keeps the lock until it ends it: other threads' statements
// wait for the end instead of running inside the transaction, where another thread's rollback (or
// failed commit) would undo writes already reported to them as done. One hold per begun level.
bool RDA_BaseImpl::beginTransaction(bool immediate, bool* busy) {
  // The && takes the extra hold only after a begin that succeeded, while the operation's own hold
  // is still in place. After two nested begins transactionHolds_ is 2 and the thread keeps two
  // holds until its two ends.
  return locked(false,
                [&] { return beginTransaction_INT(immediate, busy) && holdForTransaction_INT(); });
}

bool RDA_BaseImpl::beginReadTransaction() {
  return locked(false, [&] { return beginReadTransaction_INT() && holdForTransaction_INT(); });
}

bool RDA_BaseImpl::beginWholeTransaction(bool immediate) {
  return locked(false,
                [&] { return beginWholeTransaction_INT(immediate) && holdForTransaction_INT(); });
}

bool RDA_BaseImpl::holdForTransaction_INT() {
  // With locking off nothing is counted, so endTransaction and the destructor find
  // transactionHolds_ at 0 and release nothing.
  if (lockingEnabled_) {
    zrLockGet(*lock_);
    ++transactionHolds_;
  }
  return true;
}

// Gives back the level's hold, ends the level and only then runs the actions of a commit. They run
// after locked has returned, so a slow action, or one waiting for another thread, does not do so
// under this call's hold.
bool RDA_BaseImpl::endTransaction(bool commit) {
  std::vector<std::function<void()>> committed;
  const bool ended = locked(false, [&] {
    // The operation's own hold keeps the lock until the end has run.
    if (transactionHolds_ > 0) {
      --transactionHolds_;
      zrLockRelease(*lock_);
    }
    const bool result = endTransaction_INT(commit);
    // The list is taken while the lock is still held, so no other thread can pick up the same
    // actions and run them twice.
    committed.swap(committedActions_);
    return result;
  });
  runActions(committed);
  return ended;
}

bool RDA_BaseImpl::inTransaction() {
  return locked(false, [&] { return inTransaction_INT(); });
}

void RDA_BaseImpl::afterCommit(std::function<void()> action) {
  // An empty function is dropped here, since calling it later would throw std::bad_function_call.
  if (!action) return;
  std::vector<std::function<void()>> now;
  locked(false, [&] {
    if (transactionDepth_ > 0) {
      heldActions_.push_back(std::move(action));
    } else {
      // With no transaction open there is nothing to wait for: the action goes to a local list and
      // runs on this thread before afterCommit returns, but outside the locked section.
      now.push_back(std::move(action));
    }
    return true;
  });
  runActions(now);
}

// The commit has already happened when these run, so a failure can only be logged: it neither
// changes the result of endTransaction nor keeps the following actions from running.
void RDA_BaseImpl::runActions(std::vector<std::function<void()>>& actions) {
  for (std::function<void()>& action : actions) {
    try {
      action();
    } catch (const std::exception& caught) {
      ZR_LOG(logger_, ZR_LOG_ERROR, "An action after a commit failed: %s", caught.what());
    } catch (...) {
      ZR_LOG(logger_, ZR_LOG_ERROR, "An action after a commit failed.");
    }
  }
}

bool RDA_BaseImpl::lockUntilTransactionEnds(std::string_view space, const ZrbString& name) {
  return locked(false, [&] { return lockUntilTransactionEnds_INT(space, name); });
}

bool RDA_BaseImpl::keepWritersOut(const ZrbString& table) {
  return locked(false, [&] { return keepWritersOut_INT(table); });
}

bool RDA_BaseImpl::getNextIds(const ZrbString& key, int count, ZrbDatavar* firstId,
                              ZrbString* error) {
  return locked(false, [&] { return takeIds_INT(key, count, firstId, error); });
}

bool RDA_BaseImpl::getNextId(const ZrbString& key, ZrbDatavar* id) {
  return getNextIds(key, -1, id, nullptr);
}

ReposDataAccessCursor* RDA_BaseImpl::paramSelect(const ZrbString& sql, ReposValueList values) {
  // The result type is spelled out because locked would otherwise deduce std::nullptr_t from the
  // failure value.
  return locked<ReposDataAccessCursor*>(nullptr, [&] { return paramSelect_INT(sql, values); });
}

ReposDataAccessCursor* RDA_BaseImpl::selectStreaming(const ZrbString& sql) {
  return locked<ReposDataAccessCursor*>(nullptr, [&]() -> ReposDataAccessCursor* {
    // This check is needed here because the frame's streamingSelect_INT goes straight to
    // selectOneOff_INT, which neither traces the query nor refuses it while a DDL script is
    // written.
    if (!startQuery_INT("selectStreaming", sql)) return nullptr;
    return streamingSelect_INT(sql);
  });
}

bool RDA_BaseImpl::paramExec(const ZrbString& sql, int* rowsAffected, ReposValueList values) {
  return locked(false, [&] { return paramExec_INT(sql, rowsAffected, values); });
}

bool RDA_BaseImpl::paramSingleton(const ZrbString& sql, int* result, ReposValueList values) {
  return locked(false, [&] { return paramSingleton_INT(sql, result, values); });
}

ReposDataAccessStatement* RDA_BaseImpl::prepareStatement(const ZrbString& sql) {
  return locked<ReposDataAccessStatement*>(nullptr, [&] { return prepareStatement_INT(sql); });
}

bool RDA_BaseImpl::isDacBackEnd() {
  return locked(false, [&] { return isDacBackEnd_INT(); });
}

bool RDA_BaseImpl::createTables(TableCreateOptions options) {
  return locked(false, [&] {
    // Kept statements were prepared against the schema as it was. Dropping them within the same
    // locked section as the DDL keeps another thread, where locking is on, from preparing a new
    // one in between; the other schema operations below follow the same pattern.
    dropKeptStatements_INT();
    return createTables_INT(options);
  });
}

bool RDA_BaseImpl::checkTables(TableCreateOptions options) {
  return locked(false, [&] {
    dropKeptStatements_INT();
    return checkTables_INT(options);
  });
}

bool RDA_BaseImpl::dropTable(const ZrbString& table) {
  return locked(false, [&] {
    dropKeptStatements_INT();
    return dropTable_INT(table);
  });
}

void RDA_BaseImpl::setDDLCallback(ReposDDLCallback* callback) {
  lockedVoid([&] { setDDLCallback_INT(callback); });
}

bool RDA_BaseImpl::createHSMIndexes(int number, int groups) {
  return locked(false, [&] {
    dropKeptStatements_INT();
    return createHSMIndexes_INT(number, groups);
  });
}

bool RDA_BaseImpl::createHCMIndexes(int number, int groups) {
  return locked(false, [&] {
    dropKeptStatements_INT();
    return createHCMIndexes_INT(number, groups);
  });
}

bool RDA_BaseImpl::createFrequencyIndexes(int number) {
  return locked(false, [&] {
    dropKeptStatements_INT();
    return createFrequencyIndexes_INT(number);
  });
}

bool RDA_BaseImpl::dropHSMIndexes(const ZrbString& table, int number) {
  return locked(false, [&] {
    dropKeptStatements_INT();
    return dropHSMIndexes_INT(table, number);
  });
}

bool RDA_BaseImpl::dropHCMIndexes(const ZrbString& table, int number) {
  return locked(false, [&] {
    dropKeptStatements_INT();
    return dropHCMIndexes_INT(table, number);
  });
}

bool RDA_BaseImpl::dropFrequencyIndexes(const ZrbString& table, int number) {
  return locked(false, [&] {
    dropKeptStatements_INT();
    return dropFrequencyIndexes_INT(table, number);
  });
}

int RDA_BaseImpl::getColumns(const ZrbString& table, std::vector<ReposColumnInfo>& columns) {
  return locked(0, [&] { return getColumns_INT(table, columns); });
}

bool RDA_BaseImpl::findColumns(const ZrbString& table, std::vector<ReposColumnInfo>& columns) {
  return locked(false, [&] { return findColumns_INT(table, columns); });
}

bool RDA_BaseImpl::createTable(const ZrbString& table,
                               const std::vector<ReposColumnInfo>& columns) {
  return locked(false, [&] {
    dropKeptStatements_INT();
    return createTable_INT(table, columns);
  });
}

int RDA_BaseImpl::getMaxTextLength() {
  return locked(0, [&] { return getMaxTextLength_INT(); });
}

bool RDA_BaseImpl::readBigString(const ZrbString& value, ZrbString* text, ZrbString* error) {
  return locked(false, [&] { return readBigString_INT(value, text, error); });
}

bool RDA_BaseImpl::writeBigString(const ZrbString& text, ZrbString* stored, ZrbString* error) {
  return locked(false, [&] { return writeBigString_INT(text, stored, error); });
}

ZrbString RDA_BaseImpl::getIdentifierQuote() {
  return locked(ZrbString(), [&] { return getIdentifierQuote_INT(); });
}

ReposDataAccessCursor* RDA_BaseImpl::getIndexes(const ZrbString& table) {
  return locked<ReposDataAccessCursor*>(nullptr, [&] { return getIndexes_INT(table); });
}

bool RDA_BaseImpl::dropIndexes(const ZrbString& table) {
  return locked(false, [&] {
    dropKeptStatements_INT();
    return dropIndexes_INT(table);
  });
}

bool RDA_BaseImpl::createIndex(const ZrbString& table, const ZrbString& columns,
                               const ZrbString& name) {
  return locked(false, [&] {
    dropKeptStatements_INT();
    return createIndex_INT(table, columns, name);
  });
}

bool RDA_BaseImpl::needsJoinParentheses() {
  return locked(false, [&] { return needsJoinParentheses_INT(); });
}

bool RDA_BaseImpl::isSupportedDatabase() {
  return locked(false, [&] { return isSupportedDatabase_INT(); });
}

// A query that cannot run, a missing row and an exception all give an empty string rather than a
// null one, so callers have to test for emptiness.
ZrbString RDA_BaseImpl::getRepositoryUUID() {
  return locked(ZrbString(""), [&] {
    ZrbString sql =
        zrbStringFormat("SELECT I_UUID FROM %s WHERE I_TYPE=?", getTableName_INT("INFO", true, -1));
    const ZrbString type("ZRREPOSITORY");
    // The lock is already held, so the unlocked cursor operations are used. The returned string is
    // built before the cursor is disposed of, and that disposal still happens under the lock.
    std::unique_ptr<RDA_BaseCursorImpl, RDA_CursorDispose> cursor(callParamSelect_INT(sql, {type}));
    if (cursor == nullptr || cursor->next_INT() != kReposCursorRow) return ZrbString("");
    return cursor->getString_INT(0);
  });
}

bool RDA_BaseImpl::isBulkLoadAvailable() {
  return locked(false, [&] { return isBulkLoadAvailable_INT(); });
}

bool RDA_BaseImpl::bulkLoadBegin(int batchSize, const ZrbString& table,
                                 const std::vector<ReposColumnInfo>* columns) {
  // Like a transaction, an open load keeps the lock on the thread that began it.
  return locked(false, [&] {
    if (!bulkLoadBegin_INT(batchSize, table, columns)) return false;
    if (lockingEnabled_) {
      zrLockGet(*lock_);
      // The hold is counted with those of transactions, so the destructor's loop also releases it
      // if the load is never ended. bulkLoadHeld_ records that one of the counted holds belongs to
      // the load.
      ++transactionHolds_;
      bulkLoadHeld_ = true;
    }
    return true;
  });
}

bool RDA_BaseImpl::bulkLoadRow(ReposValueList values) {
  return locked(false, [&] { return bulkLoadRow_INT(values); });
}

bool RDA_BaseImpl::bulkLoadEnd(bool commit) {
  return locked(false, [&] { return bulkLoadEnd_INT(commit); });
}

bool RDA_BaseImpl::isConnectionType3() {
  return locked(false, [&] { return isConnectionType3_INT(); });
}

DacConnection* RDA_BaseImpl::getDacConnection() {
  return locked<DacConnection*>(nullptr, [&] { return getDacConnection_INT(); });
}

// The cut is made at the first dot: "OWN.ZR_" gives "ZR_" when afterDotOnly is set, and a prefix
// without a dot comes back whole. A null out is accepted and counts as success.
bool RDA_BaseImpl::getPrefix_INT(bool afterDotOnly, ZrbString* out) const {
  if (out == nullptr) return true;
  size_t dot = prefix_.find(".");
  *out = afterDotOnly && dot != ZrbString::npos ? prefix_.substr(dot + 1) : prefix_;
  return true;
}

// paramSelect_INT is protected, so this public forwarder and the two below are the way in for
// cursors and statements that already hold the lock.
RDA_BaseCursorImpl* RDA_BaseImpl::callParamSelect_INT(const ZrbString& sql, ReposValueList values) {
  return paramSelect_INT(sql, values);
}

bool RDA_BaseImpl::callParamExec_INT(const ZrbString& sql, int* rowsAffected,
                                     ReposValueList values) {
  return paramExec_INT(sql, rowsAffected, values);
}

bool RDA_BaseImpl::callParamSingleton_INT(const ZrbString& sql, int* result,
                                          ReposValueList values) {
  return paramSingleton_INT(sql, result, values);
}

// where defaults to the place of the call, so the log line names the code that failed and not this
// function.
void RDA_BaseImpl::fail_INT(const ZrbString& reason, std::source_location where) {
  lastError_ = reason;
  logMessage(logger_, ZR_LOG_ERROR, zrLogBaseName(where.file_name()),
             static_cast<int>(where.line()), "%s", reason);
}

// transactionBusy_ is null when no transaction is open or its outermost begin was given no flag;
// the loss is then visible only through lostLockError_ and the text built from it.
void RDA_BaseImpl::failEngine_INT(const ZrbString& reason, bool lostLock,
                                  std::source_location where) {
  fail_INT(reason, where);
  if (!lostLock) return;
  lostLockError_ = lastError_;
  if (transactionBusy_ != nullptr) *transactionBusy_ = true;
}

// Rethrows the exception in flight to sort it by type, so a call outside a catch block would end
// the program. std::bad_alloc is caught before std::exception, its base class. Building the
// message can itself throw, and the outer try keeps that from leaving a noexcept function.
void RDA_BaseImpl::failOnException_INT(std::source_location where) noexcept {
  try {
    try {
      throw;
    } catch (const std::bad_alloc&) {
      fail_INT(
          zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary, ZRMSG_RL_OUT_OF_MEMORY),
          where);
    } catch (const std::exception& e) {
      fail_INT(zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary,
                               ZRMSG_RL_UNEXPECTED_FAILURE, e.what()),
               where);
    } catch (...) {
      fail_INT(zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary,
                               ZRMSG_RL_UNEXPECTED_FAILURE, "an unknown exception"),
               where);
    }
  } catch (...) {
    // Not even the reason could be recorded; the caller still reports the failure.
  }
}

std::string RDA_BaseImpl::traceName() const { return zrbFormat("REPO%d", instanceId_); }

// The range is checked even when result is null, and a refused value leaves *result untouched.
// Without the check 3000000000 would come back from a 32-bit int as -1294967296.
bool RDA_BaseImpl::storeSingleton_INT(int64_t value, int* result) {
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
    fail_INT(zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary,
                             ZRMSG_RL_SINGLETON_OUT_OF_RANGE, std::to_string(value)));
    return false;
  }
  if (result != nullptr) *result = static_cast<int>(value);
  return true;
}

bool RDA_BaseImpl::failSingletonNoRow_INT() {
  fail_INT(
      zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary, ZRMSG_RL_SINGLETON_NO_ROW));
  return false;
}

bool RDA_BaseImpl::beginTransaction_INT(bool immediate, bool* busy) {
  // The flag is cleared for nested begins too, but beginLevel_INT returns early for them and does
  // not keep their pointer: only the flag of the outermost begin can be set later.
  if (busy != nullptr) *busy = false;
  return beginLevel_INT(
      [&](ZrbString* reason, bool* beganBusy) {
        return engineBegin_INT(immediate, beganBusy, reason);
      },
      busy);
}

bool RDA_BaseImpl::beginReadTransaction_INT() {
  // The busy argument is ignored, so beganBusy stays false and a refused begin is recorded as an
  // ordinary failure, not as a lost lock. beginWholeTransaction_INT does the same.
  return beginLevel_INT([&](ZrbString* reason, bool*) { return engineBeginRead_INT(reason); },
                        nullptr);
}

bool RDA_BaseImpl::beginWholeTransaction_INT(bool immediate) {
  return beginLevel_INT(
      [&](ZrbString* reason, bool*) { return engineBeginWhole_INT(immediate, reason); }, nullptr);
}

bool RDA_BaseImpl::beginLevel_INT(
    const std::function<bool(ZrbString* reason, bool* busy)>& engineBegin, bool* busy) {
  // Clearing the last error here means that the messages of endTransaction_INT quote only a
  // failure recorded since the latest begin, not one from earlier work.
  lastError_.setNull();
  // The level is counted before the engine is asked. At depth 1 a nested begin makes it 2 and
  // returns without reaching the engine; a failed outermost begin takes its count back below.
  if (++transactionDepth_ > 1) return true;
  rollbackOnly_ = false;
  ZrbString reason;
  bool beganBusy = false;
  if (engineBegin(&reason, &beganBusy)) {
    // A deferred transaction takes the write lock with its first change: the flag follows it to
    // its end.
    transactionBusy_ = busy;
    return true;
  }
  // Whatever the reason, no transaction was opened: callers do not end a failed begin.
  --transactionDepth_;
  failEngine_INT(reason, beganBusy);
  // failEngine_INT reports through transactionBusy_, which is stored only after a successful
  // begin, so the caller's flag has to be set here directly.
  if (busy != nullptr) *busy = beganBusy;
  return false;
}

// Checks in order: a DDL script needs neither a transaction nor a lock, other callers need an open
// transaction, and only then is the engine's kind asked. Where a writer locks the whole database,
// that one lock already keeps other writers out and rowLock is not called.
template <typename RowLock>
bool RDA_BaseImpl::lockForTransaction_INT(std::string_view table, RowLock&& rowLock) {
  lastError_.setNull();
  if (inDdlScriptMode_INT()) return true;
  if (transactionDepth_ <= 0) {
    fail_INT(zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary,
                             ZRMSG_RL_LOCK_OUTSIDE_TRANSACTION));
    return false;
  }
  if (writerLocksDatabase_INT()) return holdWriteLock_INT(table);
  return rowLock();
}

bool RDA_BaseImpl::lockUntilTransactionEnds_INT(std::string_view space, const ZrbString& name) {
  // Each name of each repository its own lock: the prefix (owner and table prefix) tells apart
  // the repositories that share a database, so their writers never wait for each other.
  return lockForTransaction_INT(space, [&] {
    // The NUL bytes mark where each part ends: without them space "AB" with name "C" and space "A"
    // with name "BC" would hash alike. The length of 1 is needed because a string_view made from
    // the literal alone would be empty.
    return lockNumberUntilTransactionEnds_INT(
        lockNumber({prefix_.view(), std::string_view("\0", 1), space, std::string_view("\0", 1),
                    name.view()}));
  });
}

bool RDA_BaseImpl::keepWritersOut_INT(const ZrbString& table) {
  return lockForTransaction_INT(table.view(), [&] { return lockTableAgainstWriters_INT(table); });
}

// The parts are hashed as one run of bytes, so boundaries count only if the caller adds
// separators. Bytes are read as unsigned char to avoid sign extension, and the unsigned
// multiplication wraps by definition. The signed result may be negative.
int64_t RDA_BaseImpl::lockNumber(std::initializer_list<std::string_view> parts) {
  uint64_t hash = 14695981039346656037ULL;
  for (std::string_view bytes : parts) {
    for (unsigned char c : bytes) {
      hash ^= c;
      hash *= 1099511628211ULL;
    }
  }
  return static_cast<int64_t>(hash);
}

void RDA_BaseImpl::abandonTransaction_INT() {
  if (transactionDepth_ <= 0) return;
  // However deep the nesting was, one end now reaches the engine: a depth of 3 becomes 1 and the
  // call below takes it to 0. The lock holds of those levels are not released here; the destructor
  // does that.
  transactionDepth_ = 1;
  endTransaction_INT(false);
  heldActions_.clear();
  committedActions_.clear();
}

// Ends one level, and at depth 0 passes the end to the engine. After begin, begin, end(false),
// end(true) the inner end returns true and marks the transaction, and the outer one rolls back and
// returns false although it asked for a commit.
bool RDA_BaseImpl::endTransaction_INT(bool commit) {
  if (transactionDepth_ == 0) {
    // An error still recorded goes into the text, since it may be the failed begin that left this
    // end without a transaction.
    fail_INT(lastError_.isEmpty()
                 ? zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary,
                                   ZRMSG_RL_END_WITHOUT_BEGIN)
                 : zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary,
                                   ZRMSG_RL_END_WITHOUT_BEGIN_AFTER_ERROR, lastError_));
    return false;
  }
  if (--transactionDepth_ > 0) {
    if (!commit) rollbackOnly_ = true;
    return true;
  }
  // Only a commit can be doomed. An outermost end that asks for a rollback gets what it wanted and
  // succeeds even when an inner level had failed.
  const bool doomed = commit && rollbackOnly_;
  rollbackOnly_ = false;
  std::vector<std::function<void()>> held;
  // The actions leave heldActions_ before the engine is called, so after a rollback or a failed
  // end none remains to run with a later transaction.
  held.swap(heldActions_);
  ZrbString engineError;
  bool lostLock = false;
  const bool ended = engineEnd_INT(commit && !doomed, &engineError, &lostLock);
  endNumberLocks_INT();
  // A failed end counts as a rollback too: it leaves no engine transaction open and its changes
  // are not committed, so counters drawn apart have to be set back.
  endApartDraws_INT(!ended || !commit || doomed);
  // The flag's last news is this end's; the caller may let it go once the end returns.
  bool* const busy = std::exchange(transactionBusy_, nullptr);
  if (ended) {
    if (!doomed && commit) {
      // Actions are appended only once the engine has committed. They are not run here because the
      // caller still holds the lock.
      for (std::function<void()>& action : held) committedActions_.push_back(std::move(action));
    }
    if (!doomed) return true;
    fail_INT(zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary,
                             ZRMSG_RL_TRANSACTION_ROLLED_BACK));
    return false;
  }
  failEngine_INT(lastError_.isEmpty()
                     ? zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary,
                                       ZRMSG_RL_END_FAILED, engineError)
                     : zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary,
                                       ZRMSG_RL_END_FAILED_AFTER_ERROR, lastError_, engineError),
                 lostLock);
  // transactionBusy_ was emptied above, so failEngine_INT could not set the caller's flag; the
  // saved pointer does it.
  if (lostLock && busy != nullptr) *busy = true;
  return false;
}
