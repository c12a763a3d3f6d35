#include "dataaccess/rda_dac_statement.h"

#include "dataaccess/rda_dac.h"
#include "dataaccess/rda_dac_cursor.h"
#include "platform/messages/zrb_messages.h"

RDA_DACStatement::RDA_DACStatement(RDA_DAC& owner, DacPtr<DacStatement> statement)
    : RDA_BaseStatementImpl(owner, ZrbString("")),
      dacOwner_(owner),
      dacStatement_(std::move(statement)) {
  traceCreation();
}

bool RDA_DACStatement::hasStatement() {
  if (dacStatement_ != nullptr) return true;
  owner_.fail_INT(
      zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary, ZRMSG_RL_MISSING_OBJECT));
  return false;
}

bool RDA_DACStatement::takeBindings() {
  bool complete = true;
  for (size_t index = 0; index < everBound_.size(); ++index) {
    if (everBound_[index] && !boundSinceRun_[index]) {
      owner_.fail_INT(zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary,
                                      ZRMSG_RL_MARKER_NOT_BOUND, static_cast<int>(index)));
      complete = false;
      break;
    }
  }
  boundSinceRun_.assign(boundSinceRun_.size(), false);
  return complete;
}

void RDA_DACStatement::setParameterInfo_INT(int index, int type, int length) {
  traceOperation("setParameterInfo_INT");
  // A declaration the library refuses leaves the marker undeclared; binding it then reports the
  // marker's trouble.
  if (hasStatement()) dacStatement_->describeParameter(index, type, length);
}

bool RDA_DACStatement::setParameter_INT(int index, const ZrbDatavar* value) {
  traceOperation("setParameter_INT");
  if (!hasStatement() || !dacOwner_.setParameter_INT(dacStatement_.get(), value, index, true, false,
                                                     ZrbString(), sql_)) {
    return false;
  }
  const size_t slot = static_cast<size_t>(index);
  if (slot >= everBound_.size()) {
    everBound_.resize(slot + 1, false);
    boundSinceRun_.resize(slot + 1, false);
  }
  everBound_[slot] = true;
  boundSinceRun_[slot] = true;
  return true;
}

bool RDA_DACStatement::execute_INT() {
  traceOperation("execute_INT");
  if (!hasStatement() || !takeBindings()) return false;
  int rows = 0;
  if (dacStatement_->execute(&rows)) return true;
  owner_.fail_INT(dacStatement_->getErrorMessage());
  return false;
}

ReposDataAccessCursor* RDA_DACStatement::select_INT() {
  traceOperation("select_INT");
  if (!hasStatement() || !takeBindings()) return nullptr;
  DacPtr<DacCursor> cursor(dacStatement_->select());
  if (cursor == nullptr) {
    owner_.fail_INT(dacStatement_->getErrorMessage());
    return nullptr;
  }
  handedToCursor_ = true;
  return new RDA_DACCursor(owner_, std::move(cursor), std::move(dacStatement_), ZrbString(""));
}

void RDA_DACStatement::release_INT() {
  traceOperation("release_INT");
  if (!handedToCursor_) dacStatement_.reset();
}
