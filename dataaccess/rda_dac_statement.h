#ifndef ZORVANEX_DATAACCESS_RDA_DAC_STATEMENT_H_
#define ZORVANEX_DATAACCESS_RDA_DAC_STATEMENT_H_

#include <vector>

#include "dataaccess/rda_base_statement.h"
#include "platform/dac/dac.h"

class RDA_DAC;

// A prepared statement of a database connection. A long text bound to it is stored in chunks and
// its reference bound instead. The library keeps values bound across runs, so the markers bound
// since the last run are tracked: a run that leaves out a marker bound for an earlier run is
// refused, and one that leaves out a marker never bound is refused by the library.
class RDA_DACStatement final : public RDA_BaseStatementImpl {
 public:
  RDA_DACStatement(RDA_DAC& owner, DacPtr<DacStatement> statement);

 protected:
  void setParameterInfo_INT(int index, int type, int length) override;
  bool setParameter_INT(int index, const ZrbDatavar* value) override;
  bool execute_INT() override;
  ReposDataAccessCursor* select_INT() override;
  void release_INT() override;
  const char* traceClassName() const override { return "RDA_DACStatement"; }

 private:
  ~RDA_DACStatement() override = default;

  // Fails (1161) without a library statement, which a cursor may have taken over.
  bool hasStatement();
  // True when every marker bound for an earlier run was bound again; either way the next run
  // needs them bound anew.
  bool takeBindings();

  RDA_DAC& dacOwner_;
  DacPtr<DacStatement> dacStatement_;
  std::vector<bool> everBound_;
  std::vector<bool> boundSinceRun_;
};

#endif  // ZORVANEX_DATAACCESS_RDA_DAC_STATEMENT_H_
