#include <string>
#include <vector>

#include "dataaccess/rda_dac.h"
#include "dataaccess/rda_dac_cursor.h"
#include "dataaccess/rda_dac_statement.h"
#include "dataaccess/rda_ddl_script.h"
#include "dataaccess/statement_param.h"
#include "platform/messages/zrb_messages.h"

bool RDA_DAC::setParameter_INT(DacStatement* statement, const ZrbDatavar* value, int index,
                               bool allowBigString, bool describe, const ZrbString& letters,
                               const ZrbString& sql) {
  traceSql("RDA_DAC::setParameter_INT", sql);
  if (statement == nullptr || value == nullptr) {
    fail_INT(
        zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary, ZRMSG_RL_MISSING_OBJECT));
    return false;
  }
  int type = value->getType();
  ZrbDatavar bound = *value;
  int length = 0;
  switch (type) {
    case ZRB_TYPE_NONE:
    case ZRB_TYPE_STRING: {
      type = ZRB_TYPE_STRING;
      const ZrbString text = value->asString();
      // The library takes no text of length 0: an empty text or a NULL is declared as 1 long.
      length = 1;
      if (!value->isNull() && text.length() > 0) {
        length = static_cast<int>(text.length());
        if (allowBigString && bindsAsLongText(text)) {
          ZrbString stored;
          if (!writeBigString_INT(text, &stored, nullptr)) return false;
          bound = ZrbDatavar(stored);
          length = static_cast<int>(stored.length());
        }
      }
      break;
    }
    case ZRB_TYPE_DATE:
      type = ZRB_TYPE_REAL;
      bound = value->isNull() ? ZrbDatavar::nullOf(ZRB_TYPE_REAL) : ZrbDatavar(value->asDouble());
      break;
    default:
      break;
  }
  if (bound.isNull()) {
    type = nullTypeForMarker(letters, index, type);
    bound = ZrbDatavar::nullOf(type);
  }
  if (describe && !statement->describeParameter(index, type, length)) {
    fail_INT(zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary,
                             ZRMSG_RL_PARAMETER_REFUSED, index, statement->getErrorMessage()));
    return false;
  }
  if (statement->setParameter(index, bound)) return true;
  fail_INT(zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary,
                           ZRMSG_RL_PARAMETER_REFUSED, index, statement->getErrorMessage()));
  return false;
}

DacPtr<DacStatement> RDA_DAC::prepareBound_INT(const ZrbString& sql, const ZrbString& letters,
                                               ReposValueList values, bool allowBigString) {
  DacPtr<DacStatement> statement(connection_->prepare(sql.view()));
  if (statement == nullptr) {
    fail_INT(connection_->getErrorMessage());
    return nullptr;
  }
  int index = 0;
  for (const ZrbDatavar* value : values) {
    if (!setParameter_INT(statement.get(), value, index++, allowBigString, true, letters, sql)) {
      return nullptr;
    }
  }
  return statement;
}

bool RDA_DAC::refuseInScriptMode_INT() {
  fail_INT(zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary, ZRMSG_RL_MISSING_OBJECT));
  return false;
}

bool RDA_DAC::exec_INT(const char* operation, const ZrbString& sql, int* rowsAffected,
                       const ZrbString& letters, ReposValueList values) {
  lastError_.setNull();
  traceSql(operation, sql);
  if (inScriptMode()) {
    std::string script;
    if (!rdaFillScriptMarkers(sql.view(),
                              std::span<const ZrbDatavar* const>(values.begin(), values.end()),
                              &script)) {
      fail_INT(
          zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary, ZRMSG_RL_TOO_MANY_VALUES));
      return false;
    }
    ddlCallback_->writeDDL(ZrbString(std::move(script)));
    return true;
  }
  DacPtr<DacStatement> statement = prepareBound_INT(sql, letters, values, true);
  if (statement == nullptr) return false;
  if (statement->execute(rowsAffected)) return true;
  fail_INT(statement->getErrorMessage());
  return false;
}

bool RDA_DAC::paramExec_INT(const ZrbString& sql, int* rowsAffected, ReposValueList values) {
  return exec_INT("RDA_DAC::paramExec_INT", sql, rowsAffected, ZrbString(), values);
}

bool RDA_DAC::paramExecWTypes_INT(const ZrbString& sql, int* rowsAffected, const ZrbString& letters,
                                  ReposValueList values) {
  return exec_INT("RDA_DAC::paramExec_INT", sql, rowsAffected, letters, values);
}

RDA_BaseCursorImpl* RDA_DAC::select_INT(const char* operation, const ZrbString& sql,
                                        const ZrbString& letters, ReposValueList values) {
  lastError_.setNull();
  traceSql(operation, sql);
  if (inScriptMode()) {
    refuseInScriptMode_INT();
    return nullptr;
  }
  DacPtr<DacStatement> statement = prepareBound_INT(sql, letters, values, false);
  if (statement == nullptr) return nullptr;
  DacPtr<DacCursor> cursor(statement->select());
  if (cursor == nullptr) {
    fail_INT(statement->getErrorMessage());
    return nullptr;
  }
  return new RDA_DACCursor(*this, std::move(cursor), std::move(statement), sql);
}

RDA_BaseCursorImpl* RDA_DAC::paramSelect_INT(const ZrbString& sql, ReposValueList values) {
  return select_INT("RDA_DAC::paramSelect_INT", sql, ZrbString(), values);
}

RDA_BaseCursorImpl* RDA_DAC::paramSelectWTypes_INT(const ZrbString& sql, const ZrbString& letters,
                                                   ReposValueList values) {
  return select_INT("RDA_DAC::paramSelectWTypes_INT", sql, letters, values);
}

bool RDA_DAC::singleton_INT(const ZrbString& sql, int* result, const ZrbString& letters,
                            ReposValueList values) {
  traceSql("RDA_DAC::paramSingleton_INT", sql);
  lastError_.setNull();
  if (inScriptMode()) return refuseInScriptMode_INT();
  DacPtr<DacCursor> cursor;
  {
    DacPtr<DacStatement> statement = prepareBound_INT(sql, letters, values, false);
    if (statement == nullptr) return false;
    cursor.reset(statement->select());
    if (cursor == nullptr) {
      fail_INT(statement->getErrorMessage());
      return false;
    }
  }
  switch (cursor->next()) {
    case DAC_CURSOR_ROW:
      return storeSingleton_INT(cursor->getValue(0).asInt64(), result);
    case DAC_CURSOR_END:
      return failSingletonNoRow_INT();
    default:
      fail_INT(cursor->getErrorMessage());
      return false;
  }
}

bool RDA_DAC::paramSingleton_INT(const ZrbString& sql, int* result, ReposValueList values) {
  return singleton_INT(sql, result, ZrbString(), values);
}

bool RDA_DAC::paramSingletonWTypes_INT(const ZrbString& sql, int* result, const ZrbString& letters,
                                       ReposValueList values) {
  return singleton_INT(sql, result, letters, values);
}

ReposDataAccessStatement* RDA_DAC::prepareStatement_INT(const ZrbString& sql) {
  lastError_.setNull();
  if (inScriptMode()) {
    refuseInScriptMode_INT();
    return nullptr;
  }
  DacPtr<DacStatement> statement(connection_->prepare(sql.view()));
  if (statement == nullptr) {
    fail_INT(connection_->getErrorMessage());
    return nullptr;
  }
  return new RDA_DACStatement(*this, std::move(statement));
}
