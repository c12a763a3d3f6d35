// The business-rule row log (PBRLOG): the rows of a table that failed a rule, written through one
// INSERT prepared at the outermost begin and reused for every row, inside one transaction level of
// the data access. Begins and ends nest by a counter (one pair per table, one per rule inside
// it, say): only the outermost begin opens the level and prepares, only the outermost end
// releases the statement and commits.
//
// A row that cannot be written rolls the log's level back at once and marks the log failed: later
// rows are refused without running, every end answers false, and the outermost end releases the
// statement and has no level left to end. So a log is committed whole or not at all, also inside
// a caller's transaction, whose commit then fails.

#include "platform/messages/zrb_messages.h"
#include "stores/profile/profile_rdaimpl.h"
#include "stores/profile/profile_tables.h"

bool ProfileRDAImpl::beginBusinessRuleLog() {
  if (!hasDataAccess()) return false;
  if (businessRuleLogNesting_ > 0) {
    // A begin that fails counts no level, as the data access's own begins.
    if (businessRuleLogFailed_) {
      logCatalogMessage(ZR_LOG_ERROR, kCatalogRepositoryLibrary, ZRMSG_RL_RULE_LOG_FAILED);
      return false;
    }
    ++businessRuleLogNesting_;
    return true;
  }
  ReposDataAccess& dataAccess = *getDataAccess();
  if (!dataAccess.beginTransaction(false, nullptr)) {
    logFailure();
    return false;
  }
  businessRuleLog_ = prepare(sqlText("INSERT INTO %s (TBL_ID, BR_ID, PBR_SEQ, LOG_ID, LOG_SEQ, "
                                     "LOG_DATA) VALUES (?,?,?,?,?,?)",
                                     kPBRLOG))
                         .release();
  if (businessRuleLog_ == nullptr) {
    dataAccess.endTransaction(false);
    return false;
  }
  businessRuleLogNesting_ = 1;
  return true;
}

bool ProfileRDAImpl::addBusinessRuleLogRow(int tableId, int ruleId, int instance, int logId,
                                           int pieceSequence, const ZrbString& data) {
  if (!hasDataAccess()) return false;
  if (businessRuleLogFailed_) {
    logCatalogMessage(ZR_LOG_ERROR, kCatalogRepositoryLibrary, ZRMSG_RL_RULE_LOG_FAILED);
    return false;
  }
  if (businessRuleLog_ == nullptr) {
    logCatalogMessage(ZR_LOG_ERROR, kCatalogRepositoryLibrary, ZRMSG_RL_RULE_LOG_NOT_OPEN);
    return false;
  }
  if (businessRuleLog_->executeWith(
          {tableId, ruleId, instance, logId, pieceSequence, stored(data)})) {
    return true;
  }
  logError(businessRuleLog_->getErrorMessage());
  getDataAccess()->endTransaction(false);
  businessRuleLogFailed_ = true;
  return false;
}

bool ProfileRDAImpl::endBusinessRuleLog() {
  if (!hasDataAccess()) return false;
  if (businessRuleLogNesting_ == 0) {
    logCatalogMessage(ZR_LOG_ERROR, kCatalogRepositoryLibrary, ZRMSG_RL_RULE_LOG_END_WITHOUT_BEGIN);
    return false;
  }
  if (businessRuleLogFailed_) {
    if (--businessRuleLogNesting_ == 0) closeBusinessRuleLog();
    logCatalogMessage(ZR_LOG_ERROR, kCatalogRepositoryLibrary, ZRMSG_RL_RULE_LOG_FAILED);
    return false;
  }
  if (--businessRuleLogNesting_ > 0) return true;
  closeBusinessRuleLog();
  if (getDataAccess()->endTransaction(true)) return true;
  logFailure();
  return false;
}

void ProfileRDAImpl::closeBusinessRuleLog() {
  if (businessRuleLog_ != nullptr) businessRuleLog_->release();
  businessRuleLog_ = nullptr;
  businessRuleLogNesting_ = 0;
  businessRuleLogFailed_ = false;
}

void ProfileRDAImpl::abandonBusinessRuleLog() {
  if (businessRuleLogNesting_ == 0) return;
  // A failed log has rolled its level back already.
  if (!businessRuleLogFailed_ && getDataAccess() != nullptr) {
    getDataAccess()->endTransaction(false);
  }
  closeBusinessRuleLog();
  logCatalogMessage(ZR_LOG_WARNING, kCatalogRepositoryLibrary, ZRMSG_RL_RULE_LOG_RELEASED_OPEN);
}
