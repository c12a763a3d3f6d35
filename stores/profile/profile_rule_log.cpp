/*
 * Writes the rows that failed a rule through one prepared INSERT and keeps or drops them together.
 * The store's three public operations only forward to its BusinessRuleLog object, where nesting_,
 * failed_ and statement_ carry the state from call to call. A caller owes one end() for each
 * begin() that succeeded and none for one that failed.
 */
#include "stores/profile/profile_rule_log.h"

#include "platform/messages/zrb_messages.h"
#include "stores/profile/profile_rdaimpl.h"
#include "stores/profile/profile_tables.h"

bool ProfileRDAImpl::beginBusinessRuleLog() { return ruleLog_.begin(); }

bool ProfileRDAImpl::addBusinessRuleLogRow(int tableId, int ruleId, int instance, int logId,
                                           int pieceSequence, const ZrbString& data) {
  return ruleLog_.add(tableId, ruleId, instance, logId, pieceSequence, data);
}

bool ProfileRDAImpl::endBusinessRuleLog() { return ruleLog_.end(); }

bool BusinessRuleLog::begin() {
  if (!store_.hasDataAccess()) return false;
  if (nesting_ > 0) {
    // A begin that fails counts no level, as the data access's own begins.
    if (failed_) {
      store_.logCatalogMessage(ZR_LOG_ERROR, kCatalogRepositoryLibrary, ZRMSG_RL_RULE_LOG_FAILED);
      return false;
    }
    ++nesting_;
    return true;
  }
  ReposDataAccess& dataAccess = *store_.getDataAccess();
  if (!dataAccess.beginTransaction(false, nullptr)) {
    store_.logFailure();
    return false;
  }
  statement_ =
      store_.prepare(store_.sqlText("INSERT INTO %s (TBL_ID, BR_ID, PBR_SEQ, LOG_ID, "
                                    "LOG_SEQ, LOG_DATA) VALUES (?,?,?,?,?,?)",
                                    kPBRLOG));
  if (statement_ == nullptr) {
    // nesting_ is still 0 here, so neither end() nor abandon() would close the level just opened;
    // it has to be ended before returning.
    dataAccess.endTransaction(false);
    return false;
  }
  nesting_ = 1;
  return true;
}

bool BusinessRuleLog::add(int tableId, int ruleId, int instance, int logId, int pieceSequence,
                          const ZrbString& data) {
  if (!store_.hasDataAccess()) return false;
  if (failed_) {
    store_.logCatalogMessage(ZR_LOG_ERROR, kCatalogRepositoryLibrary, ZRMSG_RL_RULE_LOG_FAILED);
    return false;
  }
  if (statement_ == nullptr) {
    store_.logCatalogMessage(ZR_LOG_ERROR, kCatalogRepositoryLibrary, ZRMSG_RL_RULE_LOG_NOT_OPEN);
    return false;
  }
  if (statement_->executeWith(
          {tableId, ruleId, instance, logId, pieceSequence, ProfileRDAImpl::stored(data)})) {
    return true;
  }
  store_.logError(statement_->getErrorMessage());
  store_.getDataAccess()->endTransaction(false);
  // nesting_ keeps its count, so the end() calls still owed by the callers balance; this flag
  // stops them from ending the rolled-back level again.
  failed_ = true;
  return false;
}

bool BusinessRuleLog::end() {
  if (!store_.hasDataAccess()) return false;
  if (nesting_ == 0) {
    store_.logCatalogMessage(ZR_LOG_ERROR, kCatalogRepositoryLibrary,
                             ZRMSG_RL_RULE_LOG_END_WITHOUT_BEGIN);
    return false;
  }
  if (failed_) {
    // With two levels open, the first end() takes nesting_ from 2 to 1 and leaves failed_ set; the
    // second reaches 0 and clears it, so a new log can begin.
    if (--nesting_ == 0) close();
    store_.logCatalogMessage(ZR_LOG_ERROR, kCatalogRepositoryLibrary, ZRMSG_RL_RULE_LOG_FAILED);
    return false;
  }
  if (--nesting_ > 0) return true;
  // Closing ahead of the commit leaves the log ready for another begin() even when the commit
  // fails.
  close();
  if (store_.getDataAccess()->endTransaction(true)) return true;
  store_.logFailure();
  return false;
}

void BusinessRuleLog::close() {
  statement_.reset();
  nesting_ = 0;
  failed_ = false;
}

void BusinessRuleLog::abandon() {
  if (nesting_ == 0) return;
  // A failed log has rolled its level back already.
  if (!failed_ && store_.getDataAccess() != nullptr) store_.getDataAccess()->endTransaction(false);
  close();
  store_.logCatalogMessage(ZR_LOG_WARNING, kCatalogRepositoryLibrary,
                           ZRMSG_RL_RULE_LOG_RELEASED_OPEN);
}
