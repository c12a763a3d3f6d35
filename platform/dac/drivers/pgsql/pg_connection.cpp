/*
 * Runs SQL over one libpq connection, guarded by one mutex, with transactions, cursors, cached
 * prepared statements and COPY loads. Text and prepared calls meet in runLocked, which makes a
 * plain call or, when a savepoint, deallocations or delayed statements must go along, a pipeline.
 * The savepoint lets a failed statement be undone while its transaction goes on; a transaction
 * begun whole does without it and delays its BEGIN. A COPY stays open between calls, so other work
 * on the connection ends it first. Methods ending in Locked expect the mutex to be held.
 */
#include "platform/dac/drivers/pgsql/pg_connection.h"

#include <cstring>

#include "platform/base/zrb_format.h"
#include "platform/dac/dac_driver.h"
#include "platform/dac/drivers/pgsql/pg_sql_text.h"

namespace {

// Statements kept prepared per connection; the least recently used goes first.
constexpr size_t kStatementCacheSize = 128;
// COPY data goes to libpq in pieces of at most this many bytes.
constexpr size_t kCopyChunk = 1 << 20;

// One name serves every statement, as each savepoint is released or rolled back before the next is
// set.
const std::string kSavepoint = "SAVEPOINT zr_statement";
const std::string kReleaseSavepoint = "RELEASE SAVEPOINT zr_statement";
// ROLLBACK TO leaves the savepoint itself in place, so it is released as well.
const char* const kRollbackToSavepoint =
    "ROLLBACK TO SAVEPOINT zr_statement; RELEASE SAVEPOINT zr_statement";
const PgValues kNoValues;

// Every text of the server or libpq is kept as one line, so that a log record stays one line.
std::string serverText(const char* text) { return pgOneLineText(text != nullptr ? text : ""); }

// A kept plan the server will not run because its result columns changed since it was prepared.
bool planRefused(const PGresult* result) {
  if (result == nullptr) return false;
  const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
  // The state 0A000 means "feature not supported" in general, so other failures match too; they
  // cost one more attempt and then surface as usual.
  return state != nullptr && std::strcmp(state, "0A000") == 0;
}

// A statement the server failed because another session holds a lock it needs: the wait was
// given up (55P03, lock_timeout or NOWAIT) or ended to break a deadlock (40P01).
bool lockConflictOf(const PGresult* result) {
  if (result == nullptr) return false;
  const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
  return state != nullptr && (std::strcmp(state, "55P03") == 0 || std::strcmp(state, "40P01") == 0);
}

// An empty query has its own status in libpq and counts as a failure here.
bool succeeded(const PGresult* result) {
  if (result == nullptr) return false;
  ExecStatusType status = PQresultStatus(result);
  return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

void noticeToLog(void*, const char* message) {
  ZR_LOG(pgLogger(), ZR_LOG_DETAIL, "Server notice: %s", serverText(message));
}

}  // namespace

ZrLogger* pgLogger() {
  static ZrLogger* logger = zrlogGetLogger("ZR.Dac.PGSQL");
  return logger;
}

// The two lists are matched by index, so values needs an entry for each keyword. expandConninfo
// lets libpq read a whole connection string from the dbname value.
std::shared_ptr<PgConnection> PgConnection::open(const std::vector<std::string>& keywords,
                                                 const std::vector<std::string>& values,
                                                 bool expandConninfo, std::string* error) {
  std::vector<const char*> k;
  std::vector<const char*> v;
  for (size_t i = 0; i < keywords.size(); ++i) {
    k.push_back(keywords[i].c_str());
    v.push_back(values[i].c_str());
  }
  // libpq finds the end of both arrays by a null entry.
  k.push_back(nullptr);
  v.push_back(nullptr);
  PGconn* conn = PQconnectdbParams(k.data(), v.data(), expandConninfo ? 1 : 0);
  if (conn == nullptr) {
    *error = "the connection could not be allocated";
    return nullptr;
  }
  // libpq returns an object even for a failed connection. The message is copied out of it before
  // PQfinish frees it.
  if (PQstatus(conn) != CONNECTION_OK) {
    *error = serverText(PQerrorMessage(conn));
    if (error->empty()) *error = "the server could not be reached";
    PQfinish(conn);
    return nullptr;
  }
  PQsetNoticeProcessor(conn, noticeToLog, nullptr);
  // Reals are read from the text the server writes: it must write every bit of them, whatever a
  // server, database, role or connection default says (older servers round to 15 digits). 3
  // gives the exact form on every server version.
  PgResult setting(PQexec(conn, "SET extra_float_digits = 3"));
  if (!succeeded(setting.get())) {
    *error = serverText(PQerrorMessage(conn));
    if (error->empty()) *error = "the session could not be set up";
    PQfinish(conn);
    return nullptr;
  }
  // From here the PgConnection owns conn and closes it in its destructor.
  return std::shared_ptr<PgConnection>(new PgConnection(conn));
}

PgConnection::PgConnection(PGconn* conn) : conn_(conn) {
  // A server that does not report the setting is taken to have it on. The value is read once, so a
  // later SET on the session is not noticed.
  const char* strings = PQparameterStatus(conn_, "standard_conforming_strings");
  standardStrings_ = strings == nullptr || std::strcmp(strings, "on") == 0;
}

PgConnection::~PgConnection() { PQfinish(conn_); }

std::string PgConnection::databaseName() const {
  std::lock_guard<std::mutex> lock(mutex_);
  const char* name = PQdb(conn_);
  return name != nullptr ? name : "";
}

PgResult PgConnection::run(const std::string& sql, const PgValues& values, std::string* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  return runLocked(Call{CallKind::kText, &sql, nullptr, &values}, error);
}

// Runs a prepared statement and, if the server refuses the kept plan, prepares it again and tries
// exactly once more.
PgResult PgConnection::run(PgPrepared& prepared, const PgValues& values, std::string* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The call holds the address of the name, not a copy, so the second runLocked picks up the new
  // name that replanLocked stores.
  const Call call{CallKind::kPrepared, nullptr, &prepared.name, &values};
  PgResult result = runLocked(call, error);
  // Without a savepoint the failure aborted the whole transaction: nothing more runs in it.
  if (result != nullptr || !planRefused_ || !statementSavepoints_) return result;
  ZR_LOG(pgLogger(), ZR_LOG_DETAIL, "Preparing a statement again, its result columns changed: %s",
         *error);
  if (!replanLocked(prepared, error)) return nullptr;
  return runLocked(call, error);
}

// Prepares under a new name first and gives up the old one afterwards. If the server refuses,
// prepared keeps its old name and nothing is queued for deallocation.
bool PgConnection::replanLocked(PgPrepared& prepared, std::string* error) {
  std::string fresh = "zr_p" + std::to_string(++nextName_);
  if (runLocked(Call{CallKind::kPrepare, &prepared.sql, &fresh, nullptr}, error) == nullptr) {
    return false;
  }
  pendingDeallocations_.push_back(std::move(prepared.name));
  prepared.name = std::move(fresh);
  return true;
}

// Returns the cached statement for the same SQL text or prepares a new one. Each successful call
// adds a user, which must be given back through releasePrepared.
std::shared_ptr<PgPrepared> PgConnection::prepare(const std::string& sql, int parameterCount,
                                                  std::string* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = cache_.find(sql);
  if (found != cache_.end()) {
    found->second->users++;
    found->second->lastUse = ++useClock_;
    return found->second;
  }
  auto prepared = std::make_shared<PgPrepared>();
  prepared->name = "zr_p" + std::to_string(++nextName_);
  prepared->sql = sql;
  prepared->parameterCount = parameterCount;
  // Run before the cache is touched, so a statement the server rejects evicts nothing and leaves
  // no entry.
  if (runLocked(Call{CallKind::kPrepare, &sql, &prepared->name, nullptr}, error) == nullptr) {
    return nullptr;
  }
  // A full cache holds 128 statements, so the 129th different text pushes out the one with the
  // lowest lastUse. If that one still has users, it stays prepared on the server until the last of
  // them releases it.
  if (cache_.size() >= kStatementCacheSize) {
    auto oldest = cache_.begin();
    for (auto it = cache_.begin(); it != cache_.end(); ++it) {
      if (it->second->lastUse < oldest->second->lastUse) oldest = it;
    }
    retire(oldest->second);
    cache_.erase(oldest);
  }
  prepared->users = 1;
  prepared->lastUse = ++useClock_;
  cache_.emplace(sql, prepared);
  return prepared;
}

void PgConnection::releasePrepared(const std::shared_ptr<PgPrepared>& prepared) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A statement with no users that is not retired stays prepared, ready for the next prepare of
  // the same text.
  if (--prepared->users == 0 && prepared->retired) {
    pendingDeallocations_.push_back(prepared->name);
  }
}

// Queues the name at once if nobody uses the statement; otherwise releasePrepared does so when the
// last user leaves. Either way the DEALLOCATE waits for the next pipelined call.
void PgConnection::retire(const std::shared_ptr<PgPrepared>& prepared) {
  prepared->retired = true;
  if (prepared->users == 0) pendingDeallocations_.push_back(prepared->name);
}

// A changed schema can make kept plans unusable, so a command tag such as "CREATE TABLE" or "DROP
// INDEX" empties the whole cache. A tag such as "INSERT 0 1" leaves it alone.
void PgConnection::noteCommand(const PGresult* result) {
  std::string_view tag = PQcmdStatus(const_cast<PGresult*>(result));
  if (!tag.starts_with("CREATE") && !tag.starts_with("ALTER") && !tag.starts_with("DROP")) return;
  for (auto& entry : cache_) retire(entry.second);
  cache_.clear();
}

// Queues the call without waiting, for use inside a pipeline; the caller reads the result. Values
// go as text with their types left to the server, as in the plain calls of runLocked.
bool PgConnection::send(const Call& call) {
  switch (call.kind) {
    case CallKind::kText:
      return PQsendQueryParams(conn_, call.sql->c_str(),
                               static_cast<int>(call.values->pointers.size()), nullptr,
                               call.values->pointers.data(), nullptr, nullptr, 0) == 1;
    case CallKind::kPrepared:
      return PQsendQueryPrepared(conn_, call.name->c_str(),
                                 static_cast<int>(call.values->pointers.size()),
                                 call.values->pointers.data(), nullptr, nullptr, 0) == 1;
    case CallKind::kPrepare:
      return PQsendPrepare(conn_, call.name->c_str(), call.sql->c_str(), 0, nullptr) == 1;
  }
  return false;
}

PgResult PgConnection::runLocked(const Call& call, std::string* error) {
  // libpq accepts no other command while a COPY is running.
  endOpenCopy();
  planRefused_ = false;
  lockConflict_ = false;
  const PGTransactionStatusType status = PQtransactionStatus(conn_);
  // A transaction begun whole takes no savepoint per statement: its first failure ends it.
  const bool savepoint =
      statementSavepoints_ && status != PQTRANS_IDLE && status != PQTRANS_UNKNOWN;
  // With none of these to send, a plain call does the job in one round trip. Waiting deallocations
  // alone are enough to choose the pipeline, so they never need a round trip of their own.
  if (savepoint || !pendingDeallocations_.empty() || !ahead_.empty()) {
    return runPipelined(call, savepoint, error);
  }
  PgResult result;
  switch (call.kind) {
    case CallKind::kText:
      result.reset(PQexecParams(conn_, call.sql->c_str(),
                                static_cast<int>(call.values->pointers.size()), nullptr,
                                call.values->pointers.data(), nullptr, nullptr, 0));
      break;
    case CallKind::kPrepared:
      result.reset(PQexecPrepared(conn_, call.name->c_str(),
                                  static_cast<int>(call.values->pointers.size()),
                                  call.values->pointers.data(), nullptr, nullptr, 0));
      break;
    case CallKind::kPrepare:
      result.reset(PQprepare(conn_, call.name->c_str(), call.sql->c_str(), 0, nullptr));
      break;
  }
  // Both flags are read from the result here, before it is freed on return.
  if (!succeeded(result.get())) {
    planRefused_ = planRefused(result.get());
    lockConflict_ = lockConflictOf(result.get());
    describeFailure(result.get(), error);
    return nullptr;
  }
  noteCommand(result.get());
  return result;
}

// Sends the call and its companions in one round trip. inTransaction here means that a savepoint
// is wanted; it is false for a transaction begun whole. With one deallocation, the order inside a
// transaction is SAVEPOINT, DEALLOCATE, call, RELEASE, sync; outside one it is DEALLOCATE, sync,
// call, sync.
PgResult PgConnection::runPipelined(const Call& call, bool inTransaction, std::string* error) {
  std::vector<std::string> deallocations;
  // Both lists are emptied up front, so nothing in them is sent a second time if this call fails.
  deallocations.swap(pendingDeallocations_);
  std::vector<std::string> ahead;
  ahead.swap(ahead_);
  // Sent or not, the BEGIN is spent: a rollback goes to the server from now on.
  beginSent_ = true;
  if (PQenterPipelineMode(conn_) != 1) {
    describeFailure(nullptr, error);
    return nullptr;
  }

  // What was sent, in order; the results come back in the same order.
  enum class Item { kAhead, kSavepoint, kDeallocate, kMain, kRelease, kSync };
  // The reading loop depends on this list matching what was really sent, so an item is added after
  // its send succeeded.
  std::vector<Item> items;
  auto sendText = [&](const std::string& sql, Item item) {
    if (PQsendQueryParams(conn_, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0) != 1) {
      return false;
    }
    items.push_back(item);
    return true;
  };
  auto sync = [&]() {
    if (PQpipelineSync(conn_) != 1) return false;
    items.push_back(Item::kSync);
    return true;
  };

  bool sent = true;
  // The delayed statements start with the BEGIN, so they must precede everything else.
  for (size_t i = 0; sent && i < ahead.size(); ++i) sent = sendText(ahead[i], Item::kAhead);
  if (sent && inTransaction) sent = sendText(kSavepoint, Item::kSavepoint);
  for (size_t i = 0; sent && i < deallocations.size(); ++i) {
    sent = sendText("DEALLOCATE " + deallocations[i], Item::kDeallocate);
  }
  // Outside a transaction a sync point keeps the deallocations out of the statement's implicit
  // transaction, so statements that refuse to run in one still can.
  if (sent && !inTransaction && !deallocations.empty()) sent = sync();
  if (sent) {
    sent = send(call);
    if (sent) items.push_back(Item::kMain);
  }
  if (sent && inTransaction) sent = sendText(kReleaseSavepoint, Item::kRelease);
  std::string failure;
  bool failureLock = false;  // the failure is a lock held by another session
  if (!sent) failure = serverText(PQerrorMessage(conn_));
  // Sent even after a failed send, since the items already queued still need a sync point before
  // their results can be read.
  if (!sync()) {
    if (failure.empty()) failure = serverText(PQerrorMessage(conn_));
  }

  PgResult main;
  bool mainOk = false;
  // Without a savepoint there is no release to wait for, so it counts as done.
  bool releaseOk = !inTransaction;
  bool broken = false;
  for (Item item : items) {
    // A sync point yields one result with no null after it, unlike the statements, whose results
    // run up to a null.
    if (item == Item::kSync) {
      PgResult syncResult(PQgetResult(conn_));
      if (syncResult == nullptr || PQresultStatus(syncResult.get()) != PGRES_PIPELINE_SYNC) {
        broken = true;
        break;
      }
      continue;
    }
    PgResult first;
    // Reads up to the null that ends this item's results. The first is kept and any others are
    // freed.
    while (PGresult* more = PQgetResult(conn_)) {
      if (first == nullptr) {
        first.reset(more);
      } else {
        PQclear(more);
      }
    }
    bool ok = succeeded(first.get());
    // After a failure the server reports the items up to the next sync as aborted. Skipping those
    // keeps the first real error as the message.
    if (!ok && (first == nullptr || PQresultStatus(first.get()) != PGRES_PIPELINE_ABORTED)) {
      std::string why;
      describeFailure(first.get(), &why);
      if (item == Item::kDeallocate) {
        ZR_LOG(pgLogger(), ZR_LOG_WARNING, "Releasing a prepared statement failed: %s", why);
      }
      if (failure.empty()) {
        failure = why;
        failureLock = lockConflictOf(first.get());
      }
    }
    if (item == Item::kMain) {
      mainOk = ok;
      planRefused_ = !ok && planRefused(first.get());
      main = std::move(first);
    } else if (item == Item::kRelease) {
      releaseOk = ok;
    }
  }
  // Leaving pipeline mode fails while results are still unread, so that counts as a broken
  // pipeline too.
  if (broken || PQexitPipelineMode(conn_) != 1) {
    if (failure.empty()) failure = serverText(PQerrorMessage(conn_));
    if (failure.empty()) failure = "the pipeline to the server broke off";
    mainOk = false;
  }

  // A failed RELEASE makes the call fail even if the statement itself went through.
  if (mainOk && releaseOk) {
    noteCommand(main.get());
    return main;
  }
  *error = failure.empty() ? "the statement failed" : failure;
  // Brings the transaction back to the state before this statement, so the earlier work survives
  // and the next statement can run.
  if (inTransaction && PQtransactionStatus(conn_) == PQTRANS_INERROR) {
    std::string rollbackError;
    if (!rollbackToSavepoint(&rollbackError)) {
      *error += "; the transaction could not be recovered: " + rollbackError;
    }
  }
  // Set after the rollback, because a failing execSimple writes lockConflict_ itself.
  lockConflict_ = failureLock;
  return nullptr;
}

bool PgConnection::rollbackToSavepoint(std::string* error) {
  return execSimple(kRollbackToSavepoint, error);
}

// PQexec takes several statements in one text, as kRollbackToSavepoint needs. It ends no COPY and
// sends no delayed statements; callers see to that.
bool PgConnection::execSimple(const char* sql, std::string* error) {
  PgResult result(PQexec(conn_, sql));
  if (succeeded(result.get())) return true;
  lockConflict_ = lockConflictOf(result.get());
  describeFailure(result.get(), error);
  return false;
}

std::string PgConnection::newCursorName() {
  std::lock_guard<std::mutex> lock(mutex_);
  return "zr_rows" + std::to_string(++nextCursor_);
}

// Inside a transaction a plain cursor will do; outside one it needs WITH HOLD, or it would vanish
// when the DECLARE's own transaction ends. The number stored in transaction tells closeCursor
// which case applies, with 0 for a held cursor.
bool PgConnection::declareCursor(const std::string& name, const std::string& query,
                                 uint64_t* transaction, std::string* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  endOpenCopy();
  // A transaction begun whole whose BEGIN is still to be sent is open all the same: the BEGIN
  // goes ahead of the DECLARE.
  const PGTransactionStatusType status = PQtransactionStatus(conn_);
  const bool inTransaction = !beginSent_ || (status != PQTRANS_IDLE && status != PQTRANS_UNKNOWN);
  const std::string sql = "DECLARE " + name + " NO SCROLL CURSOR " +
                          (inTransaction ? "" : "WITH HOLD ") + "FOR " + query;
  if (runLocked(Call{CallKind::kText, &sql, nullptr, &kNoValues}, error) == nullptr) return false;
  *transaction = inTransaction ? transactionsBegun_ : 0;
  return true;
}

void PgConnection::closeCursor(const std::string& name, uint64_t transaction) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The end of a transaction already closed its cursors. With three transactions ended, a cursor
  // from number 3 is skipped, while one from number 4 or with 0 is closed.
  if (transaction != 0 && transaction <= transactionsEnded_) return;
  const std::string sql = "CLOSE " + name;
  std::string error;
  // A close is the rows' end, not a call of the caller's: what the last failure was stays.
  const bool lockConflict = lockConflict_;
  if (runLocked(Call{CallKind::kText, &sql, nullptr, &kNoValues}, &error) == nullptr) {
    ZR_LOG(pgLogger(), ZR_LOG_WARNING, "Closing the cursor %s failed: %s", name, error);
  }
  lockConflict_ = lockConflict;
}

bool PgConnection::lockConflict() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lockConflict_;
}

bool PgConnection::begin(std::string* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  lockConflict_ = false;
  endOpenCopy();
  // The open transaction's number is one above those ended, so it is at least 1 and can't be
  // mistaken for the 0 of a held cursor.
  transactionsBegun_ = transactionsEnded_ + 1;
  statementSavepoints_ = true;
  ahead_.clear();
  beginSent_ = true;
  return execSimple("BEGIN", error);
}

// Opens the transaction without a round trip: BEGIN waits in ahead_ and travels with the first
// statement. If none comes, the server never hears of the transaction.
bool PgConnection::beginWhole(std::string* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  lockConflict_ = false;
  endOpenCopy();
  // Checked here because nothing is sent, so a connection already known to be lost would otherwise
  // show up at the first statement.
  if (PQstatus(conn_) == CONNECTION_BAD) {
    describeFailure(nullptr, error);
    return false;
  }
  transactionsBegun_ = transactionsEnded_ + 1;
  statementSavepoints_ = false;
  ahead_.assign(1, "BEGIN");
  beginSent_ = false;
  return true;
}

bool PgConnection::beginReadOnly(std::string* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  lockConflict_ = false;
  endOpenCopy();
  transactionsBegun_ = transactionsEnded_ + 1;
  statementSavepoints_ = true;
  ahead_.clear();
  beginSent_ = true;
  // REPEATABLE READ gives all statements of the transaction the same snapshot of the data.
  return execSimple("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", error);
}

// In a transaction begun whole, true means just that the statement was queued; an error in it
// appears with the next call that reaches the server.
bool PgConnection::runUntilTransactionEnds(const std::string& sql, std::string* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!statementSavepoints_) {
    ahead_.push_back(sql);
    return true;
  }
  return runLocked(Call{CallKind::kText, &sql, nullptr, &kNoValues}, error) != nullptr;
}

// Closes the books on a transaction before commit or rollback contacts the server, and returns
// true if its BEGIN was never sent. In that case there is nothing to end on the server. Counting
// it as ended also stops closeCursor from closing its cursors.
bool PgConnection::endsUnsent() {
  ++transactionsEnded_;
  statementSavepoints_ = true;
  const bool unsent = !beginSent_;
  // What was to go ahead of a next statement is dropped with the transaction: no statement came.
  ahead_.clear();
  beginSent_ = true;
  return unsent;
}

bool PgConnection::commit(std::string* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  lockConflict_ = false;
  endOpenCopy();
  if (endsUnsent()) return true;
  PgResult result(PQexec(conn_, "COMMIT"));
  bool committed = false;
  const bool commitLock = lockConflictOf(result.get());
  // COMMIT on a transaction that has already failed gives no error but carries the tag ROLLBACK,
  // so the tag is compared as well.
  if (!succeeded(result.get())) {
    describeFailure(result.get(), error);
  } else if (std::strcmp(PQcmdStatus(result.get()), "COMMIT") != 0) {
    *error = "the server rolled the transaction back instead of committing it";
  } else {
    committed = true;
  }
  // A failed COMMIT may leave the transaction open; it is rolled back so that the next begin
  // starts from an idle connection.
  if (PQtransactionStatus(conn_) != PQTRANS_IDLE) {
    std::string rollbackError;
    if (!execSimple("ROLLBACK", &rollbackError)) {
      *error += "; the transaction could not be rolled back: " + rollbackError;
    }
  }
  // Written last because the ROLLBACK above may have changed it.
  lockConflict_ = commitLock;
  return committed;
}

bool PgConnection::rollback(std::string* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  lockConflict_ = false;
  endOpenCopy();
  if (endsUnsent()) return true;
  return execSimple("ROLLBACK", error);
}

// Adds data to a load that can span many calls; last ends it and reports the server's verdict. The
// COPY is opened on first need, and again if other work on the connection ended it in between.
bool PgConnection::copyPut(PgCopyState* copy, const std::string& copySql, std::string_view data,
                           bool last, std::string* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Another load's COPY is completed, not aborted, so the rows it has sent so far are kept.
  if (openCopy_ != copy) endOpenCopy();
  // A failure found while the load was ended by other work is reported here, at the owner's next
  // call.
  if (!copy->failure.empty()) {
    *error = copy->failure;
    return false;
  }
  if (!copy->open && !copyOpen(copy, copySql, error)) return false;
  // 2.5 MiB goes out as pieces of 1, 1 and 0.5 MiB. The limit also keeps each length within the
  // int that libpq takes.
  for (size_t at = 0; at < data.size(); at += kCopyChunk) {
    const size_t piece = std::min(kCopyChunk, data.size() - at);
    if (PQputCopyData(conn_, data.data() + at, static_cast<int>(piece)) != 1) {
      *error = serverText(PQerrorMessage(conn_));
      std::string ignored;
      copyEnd(copy, "the rows could not be sent", &ignored);
      return false;
    }
  }
  return !last || copyEnd(copy, nullptr, error);
}

void PgConnection::copyAbort(PgCopyState* copy) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!copy->open) return;
  std::string ignored;
  copyEnd(copy, "the load was dropped", &ignored);
}

// Ends the running COPY normally. The caller is busy with something else, so a failure is kept in
// the copy's own state instead of being returned.
void PgConnection::endOpenCopy() {
  if (openCopy_ == nullptr) return;
  PgCopyState* copy = openCopy_;
  std::string failure;
  if (!copyEnd(copy, nullptr, &failure)) copy->failure = failure;
}

bool PgConnection::copyOpen(PgCopyState* copy, const std::string& copySql, std::string* error) {
  // The statements waiting for the next one go first: a COPY is no pipelined call.
  if (!ahead_.empty()) {
    std::string ahead;
    for (const std::string& sql : ahead_) ahead += sql + "; ";
    ahead_.clear();
    beginSent_ = true;
    // Cuts the last "; ", so "BEGIN" alone is sent as just that.
    ahead.resize(ahead.size() - 2);
    if (!execSimple(ahead.c_str(), error)) return false;
  }
  // Read after the delayed BEGIN has gone out, so a transaction begun whole counts as open here
  // and its COPY gets a savepoint.
  copy->inTransaction = PQtransactionStatus(conn_) == PQTRANS_INTRANS;
  // In one simple query the savepoint, the COPY and the release cost no extra round trip; the
  // release runs once the COPY has ended, and not at all after a COPY that failed.
  const std::string sql =
      copy->inTransaction ? kSavepoint + "; " + copySql + "; " + kReleaseSavepoint : copySql;
  if (PQsendQuery(conn_, sql.c_str()) != 1) {
    describeFailure(nullptr, error);
    return false;
  }
  std::string failure;
  // The SAVEPOINT's result comes first and is passed over. At COPY_IN the method returns with
  // results still to come, which copyEnd reads.
  while (PGresult* raw = PQgetResult(conn_)) {
    PgResult result(raw);
    const ExecStatusType status = PQresultStatus(raw);
    if (status == PGRES_COPY_IN) {
      copy->open = true;
      openCopy_ = copy;
      return true;
    }
    if (status != PGRES_COMMAND_OK && failure.empty()) describeFailure(raw, &failure);
    // A lost connection ends the loop instead of waiting for a final null.
    if (PQstatus(conn_) == CONNECTION_BAD) break;
  }
  if (failure.empty()) failure = serverText(PQerrorMessage(conn_));
  *error = failure.empty() ? "the server did not start the COPY" : failure;
  if (copy->inTransaction && PQtransactionStatus(conn_) == PQTRANS_INERROR) {
    std::string rollbackError;
    if (!rollbackToSavepoint(&rollbackError)) {
      *error += "; the transaction could not be recovered: " + rollbackError;
    }
  }
  return false;
}

// Ends the COPY and reads what is left of its results. A null abortReason completes the load; any
// other text makes the server discard it.
bool PgConnection::copyEnd(PgCopyState* copy, const char* abortReason, std::string* error) {
  copy->open = false;
  if (openCopy_ == copy) openCopy_ = nullptr;
  std::string failure;
  if (PQputCopyEnd(conn_, abortReason) != 1) failure = serverText(PQerrorMessage(conn_));
  // The results must be read to the end before libpq accepts a new command. In a transaction they
  // include the one of the RELEASE.
  while (PGresult* raw = PQgetResult(conn_)) {
    PgResult result(raw);
    if (PQresultStatus(raw) != PGRES_COMMAND_OK && failure.empty()) {
      describeFailure(raw, &failure);
    }
    if (PQstatus(conn_) == CONNECTION_BAD) break;
  }
  if (failure.empty() && PQstatus(conn_) == CONNECTION_BAD) {
    failure = serverText(PQerrorMessage(conn_));
    if (failure.empty()) failure = "the server connection failed";
  }
  // When the COPY fails, the server skips the RELEASE sent in the same text, so the savepoint
  // still exists to go back to.
  if (copy->inTransaction && PQtransactionStatus(conn_) == PQTRANS_INERROR) {
    std::string rollbackError;
    if (!rollbackToSavepoint(&rollbackError)) {
      if (failure.empty()) failure = "the COPY failed";
      failure += "; the transaction could not be recovered: " + rollbackError;
    }
  }
  // An aborted COPY is expected to report an error, so that does not count as a failure.
  if (abortReason != nullptr || failure.empty()) return true;
  *error = failure;
  return false;
}

// Falls back from the server's message to the status name, and from an empty connection message to
// a fixed text, so error is not left empty.
void PgConnection::describeFailure(const PGresult* result, std::string* error) const {
  std::string text;
  if (result != nullptr) {
    text = serverText(PQresultErrorMessage(result));
    if (text.empty()) text = PQresStatus(PQresultStatus(result));
  } else {
    text = serverText(PQerrorMessage(conn_));
  }
  *error = text.empty() ? "the server connection failed" : text;
}

// Renders the values as text for libpq. A null value keeps its null pointer, which libpq sends as
// SQL NULL, while an empty text gets a pointer to an empty string.
bool pgParameterValues(const std::vector<DacParameter>& parameters, PgValues* values,
                       std::string* error) {
  // Texts of an earlier call are written over, keeping their storage.
  values->texts.resize(parameters.size());
  values->pointers.assign(parameters.size(), nullptr);
  for (size_t i = 0; i < parameters.size(); ++i) {
    const ZrbDatavar& value = parameters[i].value;
    std::string& text = values->texts[i];
    text.clear();
    if (value.isNull()) continue;
    pgAppendValueText(text, value);
    // The values are passed without lengths, so the text would end at the first NUL.
    if (text.find('\0') != std::string::npos) {
      *error = zrbFormat(
          "the value of marker %d holds a NUL character, which the server cannot "
          "store",
          static_cast<int>(i));
      return false;
    }
    // The pointer stays valid because texts got its full size before the loop; growing it later
    // would move the strings. values must therefore stay unchanged until the call is sent.
    values->pointers[i] = text.c_str();
  }
  return true;
}
