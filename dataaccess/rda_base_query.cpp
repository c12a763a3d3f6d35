// The one-off statements of both back ends: prepared, bound by the one binder, run and released.

#include <memory>
#include <string>

#include "dataaccess/rda_base_cursor.h"
#include "dataaccess/rda_base_impl.h"
#include "dataaccess/rda_base_statement.h"
#include "dataaccess/rda_ddl_script.h"
#include "platform/messages/zrb_messages.h"

void RDA_BaseImpl::traceSqlLine_INT(const char* operation, const ZrbString& sql) {
  ZR_LOG(logger_, ZR_LOG_DETAIL, "%s::%s [%s] sql [%s]", backEndTraceName(), operation,
         traceName(), sql);
}

RDA_BaseCursorImpl* RDA_BaseImpl::paramSelect_INT(const ZrbString& sql, ReposValueList values) {
  lastError_.setNull();
  traceSql_INT("paramSelect_INT", sql);
  if (inDdlScriptMode_INT()) {
    // Nothing may be read from a database that is being scripted.
    fail_INT(
        zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary, ZRMSG_RL_MISSING_OBJECT));
    return nullptr;
  }
  RDA_StatementPtr statement(newStatement_INT(sql));
  if (statement == nullptr || !statement->bindAll_INT(values)) return nullptr;
  return statement->select_INT();
}

bool RDA_BaseImpl::paramExec_INT(const ZrbString& sql, int* rowsAffected, ReposValueList values) {
  lastError_.setNull();
  traceSql_INT("paramExec_INT", sql);
  if (inDdlScriptMode_INT()) {
    std::string script;
    if (!rdaFillScriptMarkers(sql.view(), values, &script)) {
      fail_INT(
          zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary, ZRMSG_RL_TOO_MANY_VALUES));
      return false;
    }
    ddlCallback_->writeDDL(ZrbString(std::move(script)));
    return true;
  }
  RDA_StatementPtr statement(newStatement_INT(sql));
  return statement != nullptr && statement->bindAll_INT(values) &&
         statement->execute_INT(rowsAffected);
}

bool RDA_BaseImpl::paramSingleton_INT(const ZrbString& sql, int* result, ReposValueList values) {
  traceSql_INT("paramSingleton_INT", sql);
  lastError_.setNull();
  // A script has no rows to give: no answer, and no failure to report either.
  if (inDdlScriptMode_INT()) return false;
  RDA_CursorPtr cursor;
  {
    RDA_StatementPtr statement(newStatement_INT(sql));
    if (statement == nullptr || !statement->bindAll_INT(values)) return false;
    cursor.reset(statement->select_INT());
  }
  if (cursor == nullptr) return false;
  switch (cursor->next_INT()) {
    case kReposCursorRow:
      return storeSingleton_INT(cursor->getRawValue_INT(0).asInt64(), result);
    case kReposCursorEnd:
      return failSingletonNoRow_INT();
    default:
      fail_INT(cursor->libraryError_INT());
      return false;
  }
}

ReposDataAccessStatement* RDA_BaseImpl::prepareStatement_INT(const ZrbString& sql) {
  lastError_.setNull();
  if (inDdlScriptMode_INT()) {
    fail_INT(
        zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary, ZRMSG_RL_MISSING_OBJECT));
    return nullptr;
  }
  RDA_BaseStatementImpl* statement = newStatement_INT(sql);
  if (statement != nullptr) statement->traceCreation();
  return statement;
}
