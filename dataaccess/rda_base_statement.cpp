#include "dataaccess/rda_base_statement.h"

#include "dataaccess/rda_base_impl.h"
#include "platform/base/zrb_format.h"
#include "platform/log/zr_log.h"

RDA_BaseStatementImpl::RDA_BaseStatementImpl(RDA_BaseImpl& owner, ZrbString sql)
    : owner_(owner), sql_(std::move(sql)), statementId_(RDA_BaseImpl::nextObjectId()) {}

std::string RDA_BaseStatementImpl::tag() const {
  return zrbFormat("%s%d_%s%d", kRdaHolderRepository, owner_.getInstanceId(), kRdaHolderStatement,
                   statementId_);
}

void RDA_BaseStatementImpl::traceCreation() {
  ZrLogger* logger = owner_.getLogger();
  if (!logger->isEnabled(ZR_LOG_INFO)) return;
  ZR_LOG(logger, ZR_LOG_INFO, "%s [%s] sql [%s]", traceClassName(), tag(), sql_);
}

void RDA_BaseStatementImpl::traceOperation(const char* operation) {
  ZrLogger* logger = owner_.getLogger();
  if (!logger->isEnabled(ZR_LOG_DETAIL)) return;
  ZR_LOG(logger, ZR_LOG_DETAIL, "%s::%s [%s]", traceClassName(), operation, tag());
}

void RDA_BaseStatementImpl::setParameterInfo(int index, int type, int length) {
  rdaLocked(
      owner_, kRdaHolderStatement, statementId_, false,
      [&] {
        setParameterInfo_INT(index, type, length);
        return true;
      },
      std::source_location::current());
}

bool RDA_BaseStatementImpl::setParameter(int index, const ZrbDatavar* value) {
  return rdaLocked(
      owner_, kRdaHolderStatement, statementId_, false,
      [&] { return setParameter_INT(index, value); }, std::source_location::current());
}

bool RDA_BaseStatementImpl::execute() {
  return rdaLocked(
      owner_, kRdaHolderStatement, statementId_, false, [&] { return execute_INT(); },
      std::source_location::current());
}

ReposDataAccessCursor* RDA_BaseStatementImpl::select() {
  return rdaLocked<ReposDataAccessCursor*>(
      owner_, kRdaHolderStatement, statementId_, nullptr, [&] { return select_INT(); },
      std::source_location::current());
}

ZrbString RDA_BaseStatementImpl::getErrorMessage() {
  return rdaLocked(
      owner_, kRdaHolderStatement, statementId_, ZrbString(), [&] { return getErrorMessage_INT(); },
      std::source_location::current());
}

void RDA_BaseStatementImpl::release() {
  rdaLocked(
      owner_, kRdaHolderStatement, statementId_, false,
      [&] {
        release_INT();
        return true;
      },
      std::source_location::current());
  delete this;
}

ZrbString RDA_BaseStatementImpl::getErrorMessage_INT() {
  traceOperation("getErrorMessage_INT");
  return owner_.getErrorMessage_INT();
}
