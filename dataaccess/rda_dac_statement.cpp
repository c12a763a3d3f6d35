/*
 * Runs one prepared statement of the connection library for the base statement class. Binding goes
 * straight to the library, but execute and select first call beforeCounterStatement_INT when the
 * statement names the counter table. A refusal there ends the run before the engine sees it.
 */
#include "dataaccess/rda_dac_statement.h"

#include "dataaccess/rda_dac.h"
#include "dataaccess/rda_dac_cursor.h"

// The base is initialised before the members, so the parameter count is read before the pointer is
// moved away.
RDA_DACStatement::RDA_DACStatement(RDA_DAC& owner, DacPtr<DacStatement> statement,
                                   const ZrbString& sql, bool namesCounters)
    : RDA_BaseStatementImpl(owner, sql.view(), sql, statement->getParameterCount()),
      dac_(owner),
      dacStatement_(std::move(statement)),
      namesCounters_(namesCounters) {}

bool RDA_DACStatement::engineExecute_INT(int* rowsAffected) {
  if (namesCounters_ && !beforeCounterStatement_INT()) return false;
  return dacStatement_->execute(rowsAffected);
}

bool RDA_DACStatement::engineBind_INT(int index, const ZrbDatavar& value, int type, int length,
                                      bool describe) {
  if (describe && !dacStatement_->describeParameter(index, type, length)) return false;
  return dacStatement_->setParameter(index, value);
}

RDA_BaseCursorImpl* RDA_DACStatement::engineSelect_INT(bool handOver) {
  // A data-changing WITH runs as a query.
  if (namesCounters_ && !beforeCounterStatement_INT()) return nullptr;
  DacPtr<DacCursor> cursor(dacStatement_->select());
  if (cursor == nullptr) return nullptr;
  return new RDA_DACCursor(owner_, std::move(cursor),
                           handOver ? std::move(dacStatement_) : DacPtr<DacStatement>(), sql_);
}

bool RDA_DACStatement::beforeCounterStatement_INT() {
  // A reason left from an earlier run would hide the engine's own message in engineError and keep
  // engineLostLock false.
  refusal_.setNull();
  return dac_.beforeCounterStatement_INT(&refusal_);
}
