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

// Inside a transaction begun whole the lock travels with the transaction's next statement.
bool RDA_DAC::lockNumberUntilTransactionEnds_INT(int64_t number) {
  if (!advisoryXactLocks_) return true;
  const std::string sql = "SELECT pg_advisory_xact_lock(" + std::to_string(number) + ")";
  if (connection_->executeUntilTransactionEnds(sql)) return true;
  fail_INT(connection_->getErrorMessage());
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
