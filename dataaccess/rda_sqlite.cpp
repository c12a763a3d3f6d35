#include "dataaccess/rda_sqlite.h"

#include <string>

#include "platform/base/zrb_format.h"
#include "platform/messages/zrb_messages.h"

namespace {

// The longest text a SQLite column holds inline.
constexpr int kSqliteMaxTextLength = 65536;

}  // namespace

bool RDA_Sqlite::init_INT(const ZrbString& file, const ZrbString& /*prefix*/, bool create) {
  ZR_LOG(logger_, ZR_LOG_INFO, "RDA_Sqlite::init_INT [%s] file [%s]", traceName(), file);
  bool result = create ? init_create(file) : init_open(file);
  maxTextLength_ = kSqliteMaxTextLength;
  return result;
}

bool RDA_Sqlite::init_create(const ZrbString& file) {
  ZR_LOG(logger_, ZR_LOG_INFO, "RDA_Sqlite::init_create [%s] file [%s]", traceName(), file);
  lastError_.setNull();
  database_.reset(createSqliteDatabase(file.view()));
  if (database_ != nullptr) return true;
  fail_INT(zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary,
                           ZRMSG_RL_SQLITE_CREATE_FAILED, getSqliteErrorMessage(file.view()),
                           file));
  return false;
}

bool RDA_Sqlite::init_open(const ZrbString& file) {
  ZR_LOG(logger_, ZR_LOG_INFO, "RDA_Sqlite::init_open [%s] file [%s]", traceName(), file);
  lastError_.setNull();
  database_.reset(openSqliteDatabase(file.view()));
  if (database_ != nullptr) return true;
  fail_INT(zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary,
                           ZRMSG_RL_SQLITE_OPEN_FAILED, getSqliteErrorMessage(file.view()), file));
  return false;
}

ZrbString RDA_Sqlite::getTableName_INT(std::string_view key, bool qualified, int index) {
  std::string name(key);
  if (index >= 0) name += std::to_string(index);
  if (!qualified) return ZrbString(std::move(name));
  // A quote inside the name is doubled, so the quoted name is always one identifier.
  std::string quoted = "\"";
  for (char c : name) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  quoted += '"';
  return ZrbString(std::move(quoted));
}

ZrbString RDA_Sqlite::getIndexName_INT(int number, const ZrbString& suffix) {
  return zrbStringFormat("idx%s%d", suffix, number);
}

bool RDA_Sqlite::beginTransaction_INT(bool immediate, bool* busy) {
  if (immediate && busy != nullptr) *busy = false;
  lastError_.setNull();
  if (++transactionDepth_ > 1) return true;
  rollbackOnly_ = false;
  int code = kSqliteOk;
  if (database_->execute(immediate ? "BEGIN IMMEDIATE TRANSACTION" : "BEGIN TRANSACTION", nullptr,
                         &code)) {
    return true;
  }
  // Whatever the reason, no transaction was opened: callers do not end a failed begin.
  --transactionDepth_;
  if (immediate && code == kSqliteBusy && busy != nullptr) *busy = true;
  fail_INT(database_->getErrorMessage());
  return false;
}

bool RDA_Sqlite::endTransaction_INT(bool commit) {
  if (transactionDepth_ == 0) {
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
  const bool doomed = commit && rollbackOnly_;
  rollbackOnly_ = false;
  if (database_->execute(commit && !doomed ? "COMMIT TRANSACTION" : "ROLLBACK TRANSACTION")) {
    if (!doomed) return true;
    fail_INT(zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary,
                             ZRMSG_RL_TRANSACTION_ROLLED_BACK));
    return false;
  }
  const ZrbString engineError = database_->getErrorMessage();
  const ZrbString reason =
      lastError_.isEmpty()
          ? zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary, ZRMSG_RL_END_FAILED,
                            engineError)
          : zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary,
                            ZRMSG_RL_END_FAILED_AFTER_ERROR, lastError_, engineError);
  discardEngineTransaction_INT();
  fail_INT(reason);
  return false;
}

void RDA_Sqlite::discardEngineTransaction_INT() {
  // A COMMIT refused (by a deferred constraint, a busy reader, ...) leaves the engine inside the
  // transaction while the depth says none is open; every later transaction would then silently
  // never commit. Rolling back ends it; when the engine had already ended it, the ROLLBACK fails
  // harmlessly.
  if (!database_->execute("ROLLBACK TRANSACTION")) {
    ZR_LOG(logger_, ZR_LOG_DETAIL, "RDA_Sqlite::endTransaction_INT [%s] rollback: %s", traceName(),
           database_->getErrorMessage());
  }
}
