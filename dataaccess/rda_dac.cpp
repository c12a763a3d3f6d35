#include "dataaccess/rda_dac.h"

#include <map>
#include <string>
#include <utility>

#include "dataaccess/rda_dac_names.h"
#include "platform/base/zrb_format.h"
#include "platform/dac/dac_connection_text.h"
#include "platform/messages/zrb_messages.h"

namespace {

// Every prefix needs room for the longest table key and index of the catalogue after it.
constexpr int kTableKeyRoom = 12;

// Database systems the repository refuses, by the name the connection reports (any case).
constexpr std::string_view kRefusedDbmsNames[] = {"SAP", "BASE"};

}  // namespace

bool RDA_DAC::init_INT(const ZrbString& connection, const ZrbString& prefix, bool /*create*/) {
  // The connection text may carry a password: only its masked form reaches the log.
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

// The advisory lock every transaction that locks names holds shared (a lock of its session, from
// its first name to its end), and one that locks every name takes whole until it ends. Outside
// the numbers of names, which are hashes of a space and a name.
constexpr int64_t kEveryNameLock = 0x5a52'414c'4c4e'4d53;  // "ZRALLNMS"
// How long the counter connection waits for a counter row before the draw falls back.
constexpr int kCounterWaitMs = 5000;

}  // namespace

// Inside a transaction begun whole the locks travel with the transaction's next statement.
bool RDA_DAC::lockNumberUntilTransactionEnds_INT(int64_t number, bool first) {
  if (!advisoryXactLocks_) return true;
  std::string sql = "SELECT ";
  if (first) sql += "pg_advisory_lock_shared(" + std::to_string(kEveryNameLock) + "), ";
  sql += "pg_advisory_xact_lock(" + std::to_string(number) + ")";
  if (connection_->executeUntilTransactionEnds(sql)) return true;
  fail_INT(connection_->getErrorMessage());
  return false;
}

bool RDA_DAC::lockEveryNumber_INT(bool wait, bool* locked) {
  *locked = false;
  if (!advisoryXactLocks_) return true;
  const std::string every = std::to_string(kEveryNameLock);
  if (wait) {
    // Without the shared hold first: two transactions waiting here would wait for each other's.
    const std::string sql =
        "SELECT pg_advisory_unlock_shared(" + every + "), pg_advisory_xact_lock(" + every + ")";
    if (!connection_->executeUntilTransactionEnds(sql)) {
      fail_INT(connection_->getErrorMessage());
      return false;
    }
    *locked = true;
    return true;
  }
  // The shared hold of this transaction does not stand in the way of its own exclusive lock.
  DacPtr<DacCursor> tried(connection_->query("SELECT pg_try_advisory_xact_lock(" + every + ")"));
  const int step = tried == nullptr ? DAC_CURSOR_ERROR : tried->next();
  if (step != DAC_CURSOR_ROW) {
    fail_INT(tried == nullptr ? connection_->getErrorMessage() : tried->getErrorMessage());
    return false;
  }
  *locked = tried->getValue(0).asBool();
  return true;
}

void RDA_DAC::endNumberLocks_INT() {
  if (!advisoryXactLocks_ || connection_ == nullptr) return;
  // Unlocking a hold that was given up already only draws the server's warning.
  const std::string sql =
      "SELECT pg_advisory_unlock_shared(" + std::to_string(kEveryNameLock) + ")";
  if (!connection_->executeDirect(sql)) {
    ZR_LOG(logger_, ZR_LOG_WARNING, "RDA_DAC::endNumberLocks_INT [%s] %s", traceName(),
           connection_->getErrorMessage());
  }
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

// The connection reports no busy state of its own: a begin that waited too long just fails.
bool RDA_DAC::engineBegin_INT(bool, bool*, ZrbString* reason) {
  counters_.made.clear();
  if (connection_->beginTransaction()) return true;
  *reason = connection_->getErrorMessage();
  return false;
}

bool RDA_DAC::engineBeginRead_INT(ZrbString* reason) {
  if (connection_->beginReadOnlyTransaction()) return true;
  *reason = connection_->getErrorMessage();
  return false;
}

// As engineBegin_INT, the connection takes no immediate begin.
bool RDA_DAC::engineBeginWhole_INT(bool, ZrbString* reason) {
  counters_.made.clear();
  if (connection_->beginWholeTransaction()) return true;
  *reason = connection_->getErrorMessage();
  return false;
}

// The connection leaves no engine transaction open after an end that failed.
bool RDA_DAC::engineEnd_INT(bool commit, ZrbString* reason, bool* /*lostLock*/) {
  settleIdBlocks_INT(commit);
  if (connection_->endTransaction(commit)) return true;
  *reason = connection_->getErrorMessage();
  return false;
}
