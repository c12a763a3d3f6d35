#include <string_view>

#include "dataaccess/rda_dac.h"
#include "dataaccess/rda_dac_cursor.h"
#include "dataaccess/rda_dac_statement.h"

RDA_BaseStatementImpl* RDA_DAC::newStatement_INT(const ZrbString& sql) {
  DacPtr<DacStatement> statement(connection_->prepare(sql.view()));
  if (statement == nullptr) {
    fail_INT(connection_->getErrorMessage());
    return nullptr;
  }
  return new RDA_DACStatement(*this, std::move(statement), sql, namesIdCounters_INT(sql));
}

RDA_BaseCursorImpl* RDA_DAC::streamingSelect_INT(const ZrbString& sql) {
  DacPtr<DacCursor> cursor(connection_->queryStreaming(sql.view()));
  if (cursor == nullptr) {
    fail_INT(connection_->getErrorMessage());
    return nullptr;
  }
  return new RDA_DACCursor(*this, std::move(cursor), DacPtr<DacStatement>(), sql);
}
