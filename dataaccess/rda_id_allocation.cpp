#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "dataaccess/rda_base_cursor.h"
#include "dataaccess/rda_base_impl.h"
#include "dataaccess/rda_long_text.h"
#include "platform/base/zrb_format.h"
#include "platform/messages/zrb_messages.h"

namespace {

// How often an allocation reads the counter again after another allocator moved it first.
constexpr int kMaxAttempts = 1000;
// Waits for the write lock of a file, each as long as the engine's busy timeout, before an
// allocation gives up: a loaded machine can keep another writer's commit longer than one wait.
constexpr int kMaxBusyWaits = 5;

}  // namespace

// Ids come from the counter table UCURID, one row per key holding the last id handed out. The
// counter is read, then moved forward by an UPDATE guarded on the value read: when another
// allocator (another data access, another process) moved it in between, the UPDATE matches no row
// and the allocation reads again. Guarding on the value read, not merely on a smaller one, keeps
// blocks of different sizes reserved from the same old value apart.
bool RDA_BaseImpl::getNextIds_INT(const ZrbString& key, int count, ZrbDatavar* firstId,
                                  ZrbString* error) {
  auto failed = [&](const ZrbString& reason) {
    if (!reason.isNull()) fail_INT(reason);
    if (error != nullptr) *error = lastError_.isNull() ? ZrbString("") : lastError_;
    return false;
  };
  // The key is bound as it is, whatever the inline text limit, and no long text is stored from
  // here: the chunk writer itself takes its ids through this allocation. A key that begins as a
  // long-text reference would be read back as the text it names, so it is no key.
  if (rdaBeginsAsReference(key.view())) [[unlikely]] {
    return failed(zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary,
                                  ZRMSG_RL_REFERENCE_COUNTER_KEY, key, kRdaLongTextPrefix));
  }
  RDA_FlagScope inlineTexts(keepTextsInline_);
  const ZrbString table = getTableName_INT("UCURID", true, -1);
  if (transactionDepth_ > 0 && !countersOnOwnConnection_ && drawsIdsApart_INT()) {
    int64_t first = 0;
    if (reserveIdsApart_INT(table, key, count > 0 ? count : 1, &first)) {
      ApartRun& run = apartRuns_[key.str()];
      if (run.reserved == 0 || first != run.reserved + 1) run.first = first;
      run.reserved = first + (count > 0 ? count : 1) - 1;
      *firstId = ZrbDatavar(static_cast<long long>(first));
      return true;
    }
    countersOnOwnConnection_ = true;
  }
  // Moved on the transaction's own connection, the counter's row stays held until its end.
  if (transactionDepth_ > 0 && !prepareOwnCounterMove_INT()) return failed(ZrbString());
  const IdStatements& statements = idStatements_INT(table);
  const ZrbString& insert = statements.insert;
  const ZrbDatavar keyValue(key);
  const int64_t reserved = count > 0 ? count : 1;
  // Inside a transaction on a file the counter is read and then moved: the write lock is taken
  // first, as a transaction that has read may not wait for it (the engine refuses at once).
  if (transactionDepth_ > 0 && writerLocksDatabase_INT() && !holdWriteLock_INT("UCURID")) {
    return failed(ZrbString());
  }
  bool inserted = false;
  ZrbString insertFailure;
  int attempts = 0;
  int busyWaits = 0;
  while (attempts < kMaxAttempts) {
    IdAttempt outcome;
    if (transactionDepth_ > 0 || !writerLocksDatabase_INT()) {
      outcome = tryReserveIds_INT(statements, keyValue, reserved, firstId);
    } else {
      // The embedded engine locks the whole file: outside a transaction each attempt runs in one
      // that takes the write lock first, as a reader's move would otherwise be refused at once
      // while another connection commits. A server locks rows and needs no such transaction.
      // A begin fails when another writer kept the file past the busy wait; the connection
      // library does not tell that apart from other failures, which fail again at once.
      bool busy = false;
      if (!beginTransaction_INT(true, &busy)) {
        if (++busyWaits < kMaxBusyWaits) continue;
        return failed(ZrbString());
      }
      outcome = tryReserveIds_INT(statements, keyValue, reserved, firstId);
      const ZrbString reason = lastError_;
      const bool ended = endTransaction_INT(outcome == IdAttempt::kReserved);
      if (outcome != IdAttempt::kReserved) {
        lastError_ = reason;
      } else if (!ended) {
        return failed(ZrbString());
      }
    }
    switch (outcome) {
      case IdAttempt::kReserved:
        return true;
      case IdAttempt::kFailed:
        return failed(ZrbString());
      case IdAttempt::kUnreadable:
        return failed(zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary,
                                      ZRMSG_RL_ID_COUNTER_UNREADABLE, key));
      case IdAttempt::kNullCounter:
        return failed(zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary,
                                      ZRMSG_RL_MISSING_OBJECT));
      case IdAttempt::kMissing:
        if (inserted) {
          return failed(!insertFailure.isNull()
                            ? insertFailure
                            : zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary,
                                              ZRMSG_RL_ID_COUNTER_VANISHED, key));
        }
        // Created apart from the attempts (committed at once outside a transaction), so that two
        // allocators creating it together see each other's row when they move it. The unique
        // index on NI_KEY leaves the second of two rows made at once out (or, where the table
        // has no such index, refuses it): either way another allocator made the row, which the
        // next read finds.
        if (!callParamExec_INT(insert, nullptr, {keyValue, keyValue})) {
          insertFailure = lastError_;
        }
        inserted = true;
        attempts = 0;
        break;
      case IdAttempt::kMovedFirst:
        ++attempts;
        break;
    }
  }
  return failed(zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary,
                                ZRMSG_RL_ID_COUNTER_CONTENDED, key, kMaxAttempts));
}

const RDA_BaseImpl::IdStatements& RDA_BaseImpl::idStatements_INT(const ZrbString& table) {
  const bool atOnce = movesCounterInOneStatement_INT();
  if (!idStatementsTable_.isNull() && idStatementsTable_ == table &&
      idStatementsAtOnce_ == atOnce) {
    return idStatements_;
  }
  // In one statement: every row of the key moved forward, each giving back its new value. The
  // engine locks each row it moves and moves a row another allocator moved first from that
  // allocator's value, so the rows of a key always move together and the highest of them gives
  // the block; a counter of NULL stays NULL and is reported.
  ZrbString readAndMove;
  if (atOnce) {
    readAndMove =
        zrbStringFormat("UPDATE %s SET NI_VAL=NI_VAL+? WHERE NI_KEY=? RETURNING NI_VAL", table);
  }
  idStatements_ = IdStatements{
      zrbStringFormat("SELECT NI_VAL FROM %s WHERE NI_KEY=? ORDER BY NI_VAL DESC", table),
      zrbStringFormat("UPDATE %s SET NI_VAL=? WHERE NI_KEY=? AND NI_VAL=?", table), readAndMove,
      // Only while the key has no row: a row added after another allocator moved the counter
      // would start it again at 0. A row another allocator adds at the same moment is left to
      // it without a failure (the unique index on NI_KEY decides), so the insert cannot end a
      // whole transaction (beginWholeTransaction) it runs in.
      zrbStringFormat("INSERT INTO %s (NI_KEY, NI_VAL) SELECT ?, 0 WHERE NOT EXISTS (SELECT 1 "
                      "FROM %s WHERE NI_KEY=?) ON CONFLICT DO NOTHING",
                      table, table)};
  idStatementsTable_ = table;
  idStatementsAtOnce_ = atOnce;
  return idStatements_;
}

bool RDA_BaseImpl::isIdAllocationStatement_INT(const ZrbString& sql) const {
  if (idStatementsTable_.isNull()) return false;
  const IdStatements& made = idStatements_;
  return sql == made.select || sql == made.update || sql == made.insert ||
         (!made.readAndMove.isNull() && sql == made.readAndMove);
}

RDA_BaseImpl::IdAttempt RDA_BaseImpl::tryReserveIds_INT(const IdStatements& statements,
                                                        const ZrbDatavar& key, int64_t count,
                                                        ZrbDatavar* firstId) {
  if (!statements.readAndMove.isNull()) {
    return tryReserveIdsAtOnce_INT(statements, key, count, firstId);
  }
  std::unique_ptr<RDA_BaseCursorImpl, RDA_CursorDispose> cursor(
      callParamSelect_INT(statements.select, {key}));
  if (cursor == nullptr) return IdAttempt::kFailed;
  const int step = cursor->next_INT();
  if (step == kReposCursorError) return IdAttempt::kUnreadable;
  if (step == kReposCursorEnd) return IdAttempt::kMissing;
  const ZrbDatavar current = cursor->getValue_INT(0);
  if (current.isNull()) return IdAttempt::kNullCounter;
  const ZrbDatavar old(current.asInt64());
  // Two allocators may have created the counter at once. Rows of the key holding the value read
  // move together; when fewer move than were read, another allocator moved one of them first and
  // the ids are not ours.
  int twins = 1;
  while (cursor->next_INT() == kReposCursorRow &&
         cursor->getValue_INT(0).asInt64() == old.asInt64()) {
    ++twins;
  }
  cursor.reset();
  const ZrbDatavar next(old.asInt64() + count);
  int rows = 0;
  if (!callParamExec_INT(statements.update, &rows, {next, key, old})) return IdAttempt::kFailed;
  if (rows != twins) return IdAttempt::kMovedFirst;
  *firstId = ZrbDatavar(old.asInt64() + 1);
  return IdAttempt::kReserved;
}

RDA_BaseImpl::IdAttempt RDA_BaseImpl::tryReserveIdsAtOnce_INT(const IdStatements& statements,
                                                              const ZrbDatavar& key, int64_t count,
                                                              ZrbDatavar* firstId) {
  const ZrbDatavar amount(count);
  std::unique_ptr<RDA_BaseCursorImpl, RDA_CursorDispose> cursor(
      callParamSelect_INT(statements.readAndMove, {amount, key}));
  if (cursor == nullptr) return IdAttempt::kFailed;
  int64_t highest = 0;
  int rows = 0;
  bool nullCounter = false;
  int step;
  while ((step = cursor->next_INT()) == kReposCursorRow) {
    const ZrbDatavar moved = cursor->getValue_INT(0);
    if (moved.isNull()) {
      nullCounter = true;
    } else if (rows == 0 || moved.asInt64() > highest) {
      highest = moved.asInt64();
    }
    ++rows;
  }
  if (step == kReposCursorError) return IdAttempt::kUnreadable;
  if (rows == 0) return IdAttempt::kMissing;
  if (nullCounter) return IdAttempt::kNullCounter;
  *firstId = ZrbDatavar(highest - count + 1);
  return IdAttempt::kReserved;
}

namespace {

// Ids a transaction reserves at once for a key it draws more than one id of.
constexpr int64_t kIdBlock = 100;

}  // namespace

bool RDA_BaseImpl::takeIds_INT(const ZrbString& key, int count, ZrbDatavar* firstId,
                               ZrbString* error) {
  if (transactionDepth_ <= 0 || !drawsIdBlocks_INT()) {
    return getNextIds_INT(key, count, firstId, error);
  }
  const int64_t wanted = count > 0 ? count : 1;
  // Worked on as a copy: the statements below may drop every block (see IdBlock).
  IdBlock block = idBlocks_[key.str()];
  if (block.left() < wanted) {
    // What is left goes back first, so that the counter moves on from the last id handed out.
    giveBackIds_INT(key.str(), block);
    // The first id of a key moves its counter by one, as outside a transaction: a transaction
    // drawing one id pays nothing more. Several ids asked at once are taken as they are.
    if (!block.drawn || wanted > 1) {
      if (!getNextIds_INT(key, count, firstId, error)) return false;
      block.drawn = true;
      idBlocks_[key.str()] = block;
      return true;
    }
    ZrbDatavar first;
    const bool apart = !countersOnOwnConnection_ && drawsIdsApart_INT();
    if (!getNextIds_INT(key, static_cast<int>(kIdBlock), &first, error)) return false;
    block.next = first.asInt64();
    block.reserved = block.next + kIdBlock - 1;
    // A draw apart that failed fell back to the transaction's own connection.
    block.apart = apart && !countersOnOwnConnection_;
  }
  *firstId = ZrbDatavar(static_cast<long long>(block.next));
  block.next += wanted;
  block.drawn = true;
  idBlocks_[key.str()] = block;
  return true;
}

void RDA_BaseImpl::giveBackIds_INT(const std::string& key, IdBlock& block) {
  const IdBlock held = block;
  block.next = 0;
  block.reserved = 0;
  if (held.left() == 0) return;
  // Guarded on the block's end: a counter moved since by a statement of this transaction stays
  // as it is (the ids not handed out are only a gap then). The block was reserved on the
  // database, also while a DDL callback takes statements as script (a bulk load stores its rows
  // and their texts then).
  const ZrbString reason = lastError_;
  const ZrbString table = getTableName_INT("UCURID", true, -1);
  if (held.apart) {
    // Drawn through the counter connection: set back there, and the run a rollback would set
    // back ends where the counter now stands.
    if (setCounterApart_INT(table, ZrbString(key), held.next - 1, held.reserved)) {
      const auto run = apartRuns_.find(key);
      if (run != apartRuns_.end() && run->second.reserved == held.reserved) {
        run->second.reserved = held.next - 1;
      }
    }
    lastError_ = reason;
    return;
  }
  RDA_FlagScope inlineTexts(keepTextsInline_);
  struct ScriptPause {
    ReposDDLCallback*& callback;
    ReposDDLCallback* held = std::exchange(callback, nullptr);
    ~ScriptPause() { callback = held; }
  } pause{ddlCallback_};
  const bool setBack = callParamExec_INT(
      zrbStringFormat("UPDATE %s SET NI_VAL=? WHERE NI_KEY=? AND NI_VAL=?", table), nullptr,
      {held.next - 1, ZrbString(key), held.reserved});
  if (!setBack) {
    ZR_LOG(logger_, ZR_LOG_WARNING,
           "RDA_BaseImpl::giveBackIds_INT [%s] the %s ids %lld to %lld stay unused: %s",
           traceName(), key, static_cast<long long>(held.next),
           static_cast<long long>(held.reserved), lastError_);
  }
  lastError_ = reason;
}

void RDA_BaseImpl::settleIdBlocks_INT(bool giveBack) {
  std::map<std::string, IdBlock, std::less<>> blocks;
  blocks.swap(idBlocks_);
  if (!giveBack) return;
  for (auto& [key, block] : blocks) giveBackIds_INT(key, block);
}

void RDA_BaseImpl::endApartDraws_INT(bool rolledBack) {
  std::map<std::string, ApartRun, std::less<>> runs;
  runs.swap(apartRuns_);
  countersOnOwnConnection_ = false;
  if (!rolledBack) return;
  const ZrbString reason = lastError_;
  const ZrbString table = getTableName_INT("UCURID", true, -1);
  for (const auto& [key, run] : runs) {
    // Guarded on the run's end: ids another allocator drew since are never handed out again.
    setCounterApart_INT(table, ZrbString(key), run.first - 1, run.reserved);
  }
  lastError_ = reason;
}

bool RDA_BaseImpl::namesIdCounters_INT(const ZrbString& sql) const {
  constexpr std::string_view kTable = "UCURID";
  const std::string_view text = sql.view();
  bool names = false;
  for (size_t at = 0; !names && at + kTable.size() <= text.size(); ++at) {
    size_t i = 0;
    while (i < kTable.size() && (text[at + i] & ~0x20) == kTable[i]) ++i;
    names = i == kTable.size();
  }
  // The allocation's own statements move only the counter of the key they are given.
  return names && !isIdAllocationStatement_INT(sql);
}
