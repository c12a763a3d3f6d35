#ifndef ZORVANEX_DATAACCESS_RDA_DAC_STATEMENT_H_
#define ZORVANEX_DATAACCESS_RDA_DAC_STATEMENT_H_

#include "dataaccess/rda_base_statement.h"
#include "platform/dac/dac.h"

class RDA_DAC;

// A statement of a database reached through the connection library. Each marker is declared
// (type and length) as it is bound; the library keeps values across runs, which the marker
// tracking of the base makes irrelevant: every run binds every marker again.
class RDA_DACStatement final : public RDA_BaseStatementImpl {
 public:
  // namesCounters: the statement names the id counter table (not as the id allocation does);
  // each run of it drops a block of long-text ids the open transaction holds, so later texts
  // take their ids from the counter as the statement left it, and inside a transaction first
  // holds every name of the repository (RDA_DAC::beforeCounterStatement_INT).
  RDA_DACStatement(RDA_DAC& owner, DacPtr<DacStatement> statement, const ZrbString& sql,
                   bool namesCounters);

 protected:
  bool engineDescribe_INT(int index, int type, int length) override {
    return dacStatement_->describeParameter(index, type, length);
  }
  bool engineBind_INT(int index, const ZrbDatavar& value, int type, int length,
                      bool describe) override;
  bool engineExecute_INT(int* rowsAffected) override;
  RDA_BaseCursorImpl* engineSelect_INT(bool handOver) override;
  ZrbString engineError() const override {
    return refusal_.isNull() ? dacStatement_->getErrorMessage() : refusal_;
  }
  bool engineLostLock() const override {
    return refusal_.isNull() && dacStatement_ != nullptr && dacStatement_->lockConflict();
  }
  bool hasEngineStatement() const override { return dacStatement_ != nullptr; }
  void releaseEngine_INT() override { dacStatement_.reset(); }
  const char* traceClassName() const override { return "RDA_DACStatement"; }

 private:
  ~RDA_DACStatement() override = default;

  // Before a run of a statement naming the counter table; false, with the reason in refusal_,
  // when the data access could not take what the run needs.
  bool beforeCounterStatement_INT();

  RDA_DAC& dac_;
  DacPtr<DacStatement> dacStatement_;
  bool namesCounters_;
  ZrbString refusal_;  // why the last run did not reach the engine; null when it did
};

#endif  // ZORVANEX_DATAACCESS_RDA_DAC_STATEMENT_H_
