/*
 * Gives RDA_DAC its two ways into the engine: a prepared statement, and a streaming cursor opened
 * straight from SQL text. When the connection returns null, both pass its message and
 * lock-conflict state to failEngine_INT and return null.
 */
#include <string_view>

#include "dataaccess/rda_dac.h"
#include "dataaccess/rda_dac_cursor.h"
#include "dataaccess/rda_dac_statement.h"

RDA_BaseStatementImpl* RDA_DAC::newStatement_INT(const ZrbString& sql) {
  DacPtr<DacStatement> statement(connection_->prepare(sql.view()));
  if (statement == nullptr) {
    // Preparing reads the schema, which needs the file's shared lock.
    failEngine_INT(connection_->getErrorMessage(), connection_->lockConflict());
    return nullptr;
  }
  return new RDA_DACStatement(*this, std::move(statement), sql, namesIdCounters_INT(sql));
}

RDA_BaseCursorImpl* RDA_DAC::streamingSelect_INT(const ZrbString& sql) {
  DacPtr<DacCursor> cursor(connection_->queryStreaming(sql.view()));
  if (cursor == nullptr) {
    failEngine_INT(connection_->getErrorMessage(), connection_->lockConflict());
    return nullptr;
  }
  // No prepared statement stands behind this query, so the cursor gets an empty pointer.
  return new RDA_DACCursor(*this, std::move(cursor), DacPtr<DacStatement>(), sql);
}
