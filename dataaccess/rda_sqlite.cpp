#include "dataaccess/rda_sqlite.h"

#include <string>

#include "dataaccess/rda_sqlite_statement.h"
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

// A histogram table's index carries the name createIndexStatement gives an index without one.
ZrbString RDA_Sqlite::distributionIndexName_INT(std::string_view letters, int number,
                                                std::string_view column, int /*group*/) {
  if (letters == "FRQDST") {
    return column == "fr_value" ? zrbStringFormat("fk_frqdist_fr_val%d", number)
                                : zrbStringFormat("fk_frqdist_fr_count%d", number);
  }
  return zrbStringFormat("%s%d_%s_idx", letters, number, column);
}

bool RDA_Sqlite::engineBegin_INT(bool immediate, bool* busy, ZrbString* reason) {
  int code = kSqliteOk;
  if (database_->execute(immediate ? "BEGIN IMMEDIATE TRANSACTION" : "BEGIN TRANSACTION", nullptr,
                         &code)) {
    writeLockHeld_ = immediate;
    return true;
  }
  if (immediate && sqliteLostLock(code) && busy != nullptr) *busy = true;
  *reason = database_->getErrorMessage();
  return false;
}

// A deferred transaction takes its shared lock at its first read and holds it to its end: the
// read is done here, so that the file is seen as of the begin.
bool RDA_Sqlite::engineBeginRead_INT(ZrbString* reason) {
  if (!database_->execute("BEGIN DEFERRED TRANSACTION")) {
    *reason = database_->getErrorMessage();
    return false;
  }
  if (database_->execute("SELECT COUNT(*) FROM sqlite_master")) return true;
  *reason = database_->getErrorMessage();
  discardEngineTransaction_INT();
  return false;
}

bool RDA_Sqlite::holdWriteLock_INT(std::string_view table) {
  if (writeLockHeld_) return true;
  const ZrbString sql =
      zrbStringFormat("DELETE FROM %S WHERE 1=0", getTableName_INT(table, true, -1));
  int code = kSqliteOk;
  if (!database_->execute(sql.view(), nullptr, &code)) {
    failEngine_INT(database_->getErrorMessage(), sqliteLostLock(code));
    return false;
  }
  writeLockHeld_ = true;
  return true;
}

bool RDA_Sqlite::engineEnd_INT(bool commit, ZrbString* reason, bool* lostLock) {
  settleIdBlocks_INT(commit);
  writeLockHeld_ = false;
  int code = kSqliteOk;
  if (commit ? database_->commit(&code)
             : database_->execute("ROLLBACK TRANSACTION", nullptr, &code)) {
    return true;
  }
  // A commit that outwaited the busy waits: readers of another connection kept the file.
  *lostLock = sqliteLostLock(code);
  *reason = database_->getErrorMessage();
  discardEngineTransaction_INT();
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

RDA_BaseStatementImpl* RDA_Sqlite::newStatement_INT(const ZrbString& sql) {
  SqlitePtr<SqliteStatement> statement(database_->prepare(sql.view()));
  if (statement == nullptr) {
    // Reading the schema to prepare needs the file's shared lock, which a committing writer may
    // hold past the busy wait.
    failEngine_INT(database_->getErrorMessage(), sqliteLostLock(database_->getErrorCode()));
    return nullptr;
  }
  return new RDA_SqliteStatement(*this, std::move(statement), sql, namesIdCounters_INT(sql));
}
