#include "dataaccess/rda_dac.h"

#include <map>
#include <string>
#include <utility>

#include "dataaccess/rda_dac_names.h"
#include "platform/base/zrb_format.h"
#include "platform/dac/builtin/dac_builtin.h"
#include "platform/dac/dac_connection_text.h"
#include "platform/messages/zrb_messages.h"

namespace {

// Every prefix needs room for the longest table key and index of the catalogue after it.
constexpr int kTableKeyRoom = 12;

// Database systems the repository refuses, by the name the connection reports (any case).
constexpr std::string_view kRefusedDbmsNames[] = {"SAP", "BASE"};

}  // namespace

bool RDA_DAC::init_INT(const ZrbString& connection, const ZrbString& prefix, bool /*create*/) {
  // The connection text may carry a password: only its masked form reaches the log, masked as
  // the driver it names reads it (so the built-in drivers are registered first).
  dacRegisterBuiltInDrivers();
  ZR_LOG(logger_, ZR_LOG_INFO, "RDA_DAC::init_INT [%s] conn [%s] prefix [%s]", traceName(),
         dacMaskConnectionText(connection.view()), prefix);
  connectionText_ = connection;
  prefix_ = prefix.uppercase();
  if (prefix_.isNull()) prefix_ = ZrbString("");
  lastError_.setNull();
  if (!rdaIsValidTablePrefix(prefix_.view())) {
    fail_INT(zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary,
                             ZRMSG_RL_BAD_TABLE_PREFIX, prefix_));
    return false;
  }

  DacPtr<DacDataSource> source(dacCreateDataSource());
  if (source == nullptr) {
    fail_INT(zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary,
                             ZRMSG_RL_DATA_SOURCE_FAILED));
    return false;
  }
  ZrbString name;
  if (!source->connect(connection.view(), &name)) {
    fail_INT(source->getErrorMessage());
    return false;
  }
  connection_.reset(source->getConnection(name.view()));
  if (connection_ == nullptr) {
    fail_INT(source->getErrorMessage());
    return false;
  }
  source.reset();

  if (!isSupportedDatabase_INT()) {
    // lastError keeps the reason (1541); the log also names the refusal.
    connection_.reset();
    ZR_LOG(logger_, ZR_LOG_ERROR, "%s",
           zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary,
                           ZRMSG_RL_BAD_DOCUMENT_VERSION));
    return false;
  }
  ZrbDatavar maxNameLength;
  if (connection_->getInfo(DAC_INFO_MAX_NAME_LENGTH, &maxNameLength)) {
    const int longest = maxNameLength.asInt();
    if (longest != 0 && static_cast<int>(prefix_.length()) > longest - kTableKeyRoom) {
      return refuseConnection_INT(
          zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary, ZRMSG_RL_PREFIX_TOO_LONG));
    }
  }
  identifierQuote_ = connection_->getIdentifierQuote().str();
  joinParentheses_ = connection_->hasTrait(DAC_TRAIT_JOIN_PARENTHESES);
  locksWholeDatabase_ = connection_->hasTrait(DAC_TRAIT_LOCKS_WHOLE_DATABASE);
  trimsTextEdges_ = connection_->hasTrait(DAC_TRAIT_TRIMS_TEXT_EDGES);
  wideTextColumns_ = connection_->hasTrait(DAC_TRAIT_WIDE_TEXT_COLUMNS);
  dataChangingWith_ = connection_->hasTrait(DAC_TRAIT_DATA_CHANGING_WITH);
  advisoryXactLocks_ = connection_->hasTrait(DAC_TRAIT_ADVISORY_XACT_LOCKS);
  primaryIndex_ = connection_->hasTrait(DAC_TRAIT_PRIMARY_INDEX);
  foldsNamesToLower_ = connection_->hasTrait(DAC_TRAIT_FOLDS_NAMES_TO_LOWER);
  everyName_ = lockNumber({std::string_view("\0every name\0", 12), prefix_.view()});
  connectionType3_ = connection_->getCapabilityCode() == kDacCapabilityEmbedded;
  initMaxTextLength();
  readMaxTextLength();
  return true;
}

bool RDA_DAC::refuseConnection_INT(const ZrbString& reason) {
  connection_.reset();
  fail_INT(reason);
  return false;
}

ZrbString RDA_DAC::getTableName_INT(std::string_view key, bool qualified, int index) {
  return rdaDacTableName(prefix_.view(), identifierQuote_, key, qualified, index);
}

ZrbString RDA_DAC::getSchema_INT() { return rdaPrefixSchema(prefix_.view()); }

ZrbString RDA_DAC::getIndexName_INT(int number, const ZrbString& suffix) {
  return rdaDacIndexName(prefix_.view(), number, suffix.view());
}

ZrbString RDA_DAC::distributionIndexName_INT(std::string_view letters, int number,
                                             std::string_view column, int group) {
  if (letters == "FRQDST") {
    return zrbStringFormat("%sF%d%s", prefix_, number, column == "fr_value" ? "V" : "C");
  }
  const char* tag = letters == "HSM" ? "HS" : "HC";
  if (column == "FIELDIDX") return zrbStringFormat("%s%s%dF", prefix_, tag, number);
  return zrbStringFormat("%s%s%dG%d", prefix_, tag, number, group - 1);
}

bool RDA_DAC::needsJoinParentheses_INT() { return joinParentheses_; }

bool RDA_DAC::isSupportedDatabase_INT() {
  ZrbDatavar name;
  if (!connection_->getInfo(DAC_INFO_DBMS_NAME, &name)) return true;
  const ZrbString upper = name.asString().uppercase();
  for (std::string_view refused : kRefusedDbmsNames) {
    if (upper == refused) {
      fail_INT(
          zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary, ZRMSG_RL_DBMS_REFUSED));
      return false;
    }
  }
  return true;
}

DacConnection* RDA_DAC::getDacConnection_INT() {
  connection_->addRef();
  return connection_.get();
}

namespace {

// The names a transaction locks for itself before it locks every name of its repository at once
// (see NameLocks). A default server's lock table holds 64 locks per session it accepts.
constexpr size_t kMostNameLocks = 32;
// How long the counter connection waits for a counter row before the draw falls back.
constexpr int kCounterWaitMs = 5000;

std::string lockCall(const char* function, int64_t number) {
  return zrbFormat("%s(%lld)", function, static_cast<long long>(number));
}

}  // namespace

bool RDA_DAC::lockNumberUntilTransactionEnds_INT(int64_t number) {
  if (!advisoryXactLocks_ || nameLocks_.held.contains(number)) return true;
  if (!nameLocks_.exclusive && nameLocks_.held.size() < kMostNameLocks) {
    return takeNameLock_INT(number);
  }
  if (!holdEveryName_INT()) return false;
  return !nameLocks_.others.contains(number) || probeNameLock_INT(number);
}

bool RDA_DAC::lockTableAgainstWriters_INT(const ZrbString& table) {
  // Readers take ACCESS SHARE, which this mode lets through; writers take ROW EXCLUSIVE, and the
  // mode conflicts with itself, so two transactions that read a table to drop it take turns
  // instead of deadlocking on the drop.
  return runLock_INT("LOCK TABLE " + getTableName_INT(table.view(), true, -1).str() +
                     " IN SHARE ROW EXCLUSIVE MODE");
}

bool RDA_DAC::holdEveryName_INT() {
  if (nameLocks_.exclusive) return true;
  // Without the share first: two transactions waiting here would wait for each other's.
  if (nameLocks_.shared) {
    nameLocks_.shared = false;
    if (!runLock_INT("SELECT " + lockCall("pg_advisory_unlock_shared", everyName_))) return false;
  }
  if (!runLock_INT("SELECT " + lockCall("pg_advisory_lock", everyName_))) return false;
  nameLocks_.exclusive = true;
  return readOthersNames_INT();
}

bool RDA_DAC::prepareOwnCounterMove_INT() {
  if (!advisoryXactLocks_ || inScriptMode() || transactionDepth_ <= 0) return true;
  return holdEveryName_INT();
}

bool RDA_DAC::beforeCounterStatement_INT(ZrbString* reason) {
  giveBackIdBlocks_INT();
  // A transaction begun read-only moves no counter.
  if (readOnly_ || prepareOwnCounterMove_INT()) return true;
  *reason = lastError_;
  return false;
}

// Every advisory lock of a number that another session of the database holds or waits for. Once
// the exclusive lock is held, no other transaction of the repository takes a name it does not
// hold or wait for already, so only the names among these need a probe.
bool RDA_DAC::readOthersNames_INT() {
  DacPtr<DacCursor> held(
      connection_->query("SELECT (classid::int8 << 32) | objid::int8 FROM pg_catalog.pg_locks "
                         "WHERE locktype = 'advisory' AND objsubid = 1 AND pid <> pg_backend_pid() "
                         "AND database = (SELECT oid FROM pg_catalog.pg_database WHERE datname = "
                         "current_database())"));
  int step = held == nullptr ? DAC_CURSOR_ERROR : held->next();
  for (; step == DAC_CURSOR_ROW; step = held->next()) {
    nameLocks_.others.insert(held->getValue(0).asInt64());
  }
  if (step == DAC_CURSOR_END) return true;
  fail_INT(held == nullptr ? connection_->getErrorMessage() : held->getErrorMessage());
  return false;
}

bool RDA_DAC::takeNameLock_INT(int64_t number) {
  const std::string tryName = lockCall("pg_try_advisory_xact_lock", number);
  const std::string share = lockCall("pg_advisory_lock_shared", everyName_);
  bool got = false;
  if (nameLocks_.shared) {
    if (!askLock_INT("SELECT " + tryName, 0, &got)) return false;
  } else {
    // The transaction's first name: the share is waited for holding no name, in the same round
    // trip as the try.
    if (!askLock_INT("SELECT " + share + ", " + tryName, 1, &got)) return false;
    nameLocks_.shared = true;
  }
  while (!got) {
    nameLocks_.shared = false;
    if (!runLock_INT("SELECT " + lockCall("pg_advisory_unlock_shared", everyName_))) return false;
    if (!runLock_INT("SELECT " + lockCall("pg_advisory_lock", number))) return false;
    nameLocks_.sessionName = true;
    nameLocks_.sessionNumber = number;
    bool shared = false;
    if (!askLock_INT("SELECT " + lockCall("pg_try_advisory_lock_shared", everyName_), 0, &shared)) {
      return false;
    }
    nameLocks_.shared = shared;
    if (shared) {
      // The session's lock holds the name: the transaction's is granted at once.
      if (!runLock_INT("SELECT " + lockCall("pg_advisory_xact_lock", number))) return false;
      got = true;
    }
    nameLocks_.sessionName = false;
    if (!runLock_INT("SELECT " + lockCall("pg_advisory_unlock", number))) return false;
    if (got) break;
    if (!runLock_INT("SELECT " + share)) return false;
    nameLocks_.shared = true;
    if (!askLock_INT("SELECT " + tryName, 0, &got)) return false;
  }
  nameLocks_.held.insert(number);
  return true;
}

// Inside a transaction begun whole the probe travels with the transaction's next statement.
bool RDA_DAC::probeNameLock_INT(int64_t number) {
  if (nameLocks_.probed.contains(number)) return true;
  const std::string sql = "SELECT " + lockCall("pg_advisory_lock", number) + ", " +
                          lockCall("pg_advisory_unlock", number);
  if (!connection_->executeUntilTransactionEnds(sql)) {
    failEngine_INT(connection_->getErrorMessage(), connection_->lockConflict());
    return false;
  }
  nameLocks_.probed.insert(number);
  return true;
}

bool RDA_DAC::askLock_INT(const std::string& sql, int column, bool* answer) {
  DacPtr<DacCursor> asked(connection_->query(sql));
  const int step = asked == nullptr ? DAC_CURSOR_ERROR : asked->next();
  if (step != DAC_CURSOR_ROW) {
    // A deadlock the server broke between name locks is a lock lost to another writer.
    failEngine_INT(asked == nullptr ? connection_->getErrorMessage() : asked->getErrorMessage(),
                   asked == nullptr ? connection_->lockConflict() : asked->lockConflict());
    return false;
  }
  *answer = asked->getValue(column).asBool();
  return true;
}

bool RDA_DAC::runLock_INT(const std::string& sql) {
  if (connection_->executeDirect(sql)) return true;
  failEngine_INT(connection_->getErrorMessage(), connection_->lockConflict());
  return false;
}

void RDA_DAC::endNumberLocks_INT() {
  NameLocks ended = std::exchange(nameLocks_, NameLocks{});
  if (connection_ == nullptr) return;
  std::string sql;
  const auto add = [&](const char* function, int64_t number) {
    sql += sql.empty() ? "SELECT " : ", ";
    sql += lockCall(function, number);
  };
  if (ended.shared) add("pg_advisory_unlock_shared", everyName_);
  if (ended.exclusive) add("pg_advisory_unlock", everyName_);
  if (ended.sessionName) add("pg_advisory_unlock", ended.sessionNumber);
  if (sql.empty() || connection_->executeDirect(sql)) return;
  ZR_LOG(logger_, ZR_LOG_WARNING, "RDA_DAC::endNumberLocks_INT [%s] %s", traceName(),
         connection_->getErrorMessage());
}

void RDA_DAC::counterFailed_INT(const char* what, const ZrbString& reason) {
  ZR_LOG(logger_, ZR_LOG_WARNING,
         "RDA_DAC::counters [%s] %s failed, the transaction draws on its own connection: %s",
         traceName(), what, reason);
}

bool RDA_DAC::prepareCounters_INT(const ZrbString& table) {
  if (counters_.connection == nullptr) {
    DacPtr<DacDataSource> source(dacCreateDataSource());
    ZrbString name;
    if (source == nullptr || !source->connect(connectionText_.view(), &name)) {
      counterFailed_INT("connect", source == nullptr ? ZrbString("") : source->getErrorMessage());
      return false;
    }
    DacPtr<DacConnection> opened(source->getConnection(name.view()));
    if (opened == nullptr) {
      counterFailed_INT("connect", source->getErrorMessage());
      return false;
    }
    // A commit of this session need not wait for the disk: the server writes its log in order,
    // so the commit of a transaction that used the ids, once on disk, has the counter's move
    // before it on disk too (a move lost in a crash lost its ids' rows with it).
    for (const std::string& setting : {"SET lock_timeout = " + std::to_string(kCounterWaitMs),
                                       std::string("SET synchronous_commit = off")}) {
      if (!opened->executeDirect(setting)) {
        counterFailed_INT("setting up the session", opened->getErrorMessage());
        return false;
      }
    }
    counters_ = CounterConnection{};
    counters_.connection = std::move(opened);
  }
  if (counters_.table == table) return true;
  DacConnection& on = *counters_.connection;
  counters_.table.setNull();
  counters_.move.reset(on.prepare(
      zrbStringFormat("UPDATE %s SET NI_VAL=NI_VAL+? WHERE NI_KEY=? RETURNING NI_VAL", table)
          .view()));
  counters_.insert.reset(
      on.prepare(zrbStringFormat("INSERT INTO %s (NI_KEY, NI_VAL) SELECT ?, 0 WHERE NOT EXISTS "
                                 "(SELECT 1 FROM %s WHERE NI_KEY=?) ON CONFLICT DO NOTHING",
                                 table, table)
                     .view()));
  counters_.setBack.reset(on.prepare(
      zrbStringFormat("UPDATE %s SET NI_VAL=? WHERE NI_KEY=? AND NI_VAL=?", table).view()));
  counters_.drop.reset(
      on.prepare(zrbStringFormat("DELETE FROM %s WHERE NI_KEY=? AND NI_VAL=?", table).view()));
  if (counters_.move == nullptr || counters_.insert == nullptr || counters_.setBack == nullptr ||
      counters_.drop == nullptr) {
    counterFailed_INT("prepare", on.getErrorMessage());
    return false;
  }
  counters_.table = table;
  return true;
}

// As the one-statement draw of the frame (getNextIds_INT): every row of the key moved, the
// highest new value giving the block; a missing counter made and moved again.
bool RDA_DAC::reserveIdsApart_INT(const ZrbString& table, const ZrbString& key, int64_t count,
                                  int64_t* firstId) {
  if (!prepareCounters_INT(table)) return false;
  const ZrbDatavar keyValue(key);
  for (int round = 0; round < 2; ++round) {
    DacStatement& move = *counters_.move;
    if (!move.setParameter(0, ZrbDatavar(static_cast<long long>(count))) ||
        !move.setParameter(1, keyValue)) {
      counterFailed_INT("draw", move.getErrorMessage());
      return false;
    }
    DacPtr<DacCursor> moved(move.select());
    if (moved == nullptr) {
      counterFailed_INT("draw", move.getErrorMessage());
      return false;
    }
    int rows = 0;
    int64_t highest = 0;
    int step;
    while ((step = moved->next()) == DAC_CURSOR_ROW) {
      const ZrbDatavar value = moved->getValue(0);
      // A counter of NULL is reported by the frame's own draw.
      if (value.isNull()) return false;
      if (rows == 0 || value.asInt64() > highest) highest = value.asInt64();
      ++rows;
    }
    if (step == DAC_CURSOR_ERROR) {
      counterFailed_INT("draw", moved->getErrorMessage());
      return false;
    }
    if (rows > 0) {
      *firstId = highest - count + 1;
      return true;
    }
    if (round > 0) break;
    DacStatement& insert = *counters_.insert;
    int inserted = 0;
    if (!insert.setParameter(0, keyValue) || !insert.setParameter(1, keyValue) ||
        !insert.execute(&inserted)) {
      counterFailed_INT("making the counter", insert.getErrorMessage());
      return false;
    }
    if (inserted > 0) counters_.made.insert(key.str());
  }
  return false;
}

bool RDA_DAC::setCounterApart_INT(const ZrbString& table, const ZrbString& key, int64_t value,
                                  int64_t guard) {
  if (!prepareCounters_INT(table)) return false;
  if (value == 0 && counters_.made.contains(key.view())) {
    DacStatement& drop = *counters_.drop;
    if (drop.setParameter(0, ZrbDatavar(key)) &&
        drop.setParameter(1, ZrbDatavar(static_cast<long long>(guard))) && drop.execute()) {
      return true;
    }
    ZR_LOG(logger_, ZR_LOG_WARNING, "RDA_DAC::setCounterApart_INT [%s] dropping %s: %s",
           traceName(), key, drop.getErrorMessage());
    return false;
  }
  DacStatement& setBack = *counters_.setBack;
  if (setBack.setParameter(0, ZrbDatavar(static_cast<long long>(value))) &&
      setBack.setParameter(1, ZrbDatavar(key)) &&
      setBack.setParameter(2, ZrbDatavar(static_cast<long long>(guard))) && setBack.execute()) {
    return true;
  }
  ZR_LOG(logger_, ZR_LOG_WARNING, "RDA_DAC::setCounterApart_INT [%s] %s to %lld: %s", traceName(),
         key, static_cast<long long>(value), setBack.getErrorMessage());
  return false;
}

bool RDA_DAC::beginTransaction_INT(bool immediate, bool* busy) {
  if (!inScriptMode()) return RDA_BaseImpl::beginTransaction_INT(immediate, busy);
  if (immediate && busy != nullptr) *busy = false;
  lastError_.setNull();
  return true;
}

bool RDA_DAC::beginReadTransaction_INT() {
  if (!inScriptMode()) return RDA_BaseImpl::beginReadTransaction_INT();
  lastError_.setNull();
  return true;
}

bool RDA_DAC::beginWholeTransaction_INT(bool immediate) {
  if (!inScriptMode()) return RDA_BaseImpl::beginWholeTransaction_INT(immediate);
  lastError_.setNull();
  return true;
}

bool RDA_DAC::endTransaction_INT(bool commit) {
  return inScriptMode() || RDA_BaseImpl::endTransaction_INT(commit);
}

// The connection's begin takes the write lock where a writer locks the whole database (a SQLite
// file), deferred or not: a begin that found it held by another connection is busy either way.
bool RDA_DAC::engineBegin_INT(bool, bool* busy, ZrbString* reason) {
  counters_.made.clear();
  readOnly_ = false;
  if (connection_->beginTransaction()) return true;
  *reason = connection_->getErrorMessage();
  if (busy != nullptr) *busy = connection_->lockConflict();
  return false;
}

bool RDA_DAC::engineBeginRead_INT(ZrbString* reason) {
  readOnly_ = true;
  if (connection_->beginReadOnlyTransaction()) return true;
  *reason = connection_->getErrorMessage();
  return false;
}

// As engineBegin_INT, the connection takes no immediate begin.
bool RDA_DAC::engineBeginWhole_INT(bool, ZrbString* reason) {
  counters_.made.clear();
  readOnly_ = false;
  if (connection_->beginWholeTransaction()) return true;
  *reason = connection_->getErrorMessage();
  return false;
}

// The connection leaves no engine transaction open after an end that failed.
bool RDA_DAC::engineEnd_INT(bool commit, ZrbString* reason, bool* lostLock) {
  settleIdBlocks_INT(commit);
  if (connection_->endTransaction(commit)) return true;
  *reason = connection_->getErrorMessage();
  // A commit that outwaited the busy waits: readers of another connection kept the file.
  *lostLock = connection_->lockConflict();
  return false;
}
