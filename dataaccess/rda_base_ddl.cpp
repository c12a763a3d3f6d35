#include "dataaccess/rda_base_impl.h"
#include "dataaccess/repos_data_cursor.h"
#include "platform/messages/zrb_messages.h"

// The commands of the table-creation specification, which replace the generated DDL of a table
// or an index where a site gives them, and the index list both back ends hand out.

void RDA_BaseImpl::failNotAvailable_INT(const char* operation) {
  fail_INT(zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary, ZRMSG_RL_NOT_AVAILABLE,
                           operation));
}

namespace {

// Runs the commands of a cursor in order; true when at least one ran and none failed.
template <typename Exec>
bool runCommands(ZrTableCreateNS::ZrCommandCursor* commands, Exec&& exec) {
  bool ran = false;
  while (commands->next()) {
    if (!exec(commands->getCommand())) {
      commands->release();
      return false;
    }
    ran = true;
  }
  commands->release();
  return ran;
}

}  // namespace

bool RDA_BaseImpl::runCreateSpecTableCommands(const ZrbString& dbmsName, const ZrbString& schema,
                                              const ZrbString& table, const ZrbString& fieldList) {
  if (createSpec_ == nullptr) return false;
  return runCreateSpecCommands_INT(
      createSpec_->getTableCommands(table, schema, ZrbString(""), dbmsName, fieldList));
}

bool RDA_BaseImpl::runCreateSpecIndexCommands(const ZrbString& dbmsName, const ZrbString& schema,
                                              const ZrbString& table, const ZrbString& indexName,
                                              const ZrbString& fieldList) {
  if (createSpec_ == nullptr) return false;
  return runCreateSpecCommands_INT(
      createSpec_->getIndexCommands(indexName, table, schema, ZrbString(""), dbmsName, fieldList));
}

ReposDataAccessCursor* RDA_BaseImpl::indexList_INT(
    const std::function<bool(ReposDataCursor&)>& fill) {
  ReposDataCursor* indexes = new ReposDataCursor();
  indexes->setNumCols(2);
  indexes->setColName(0, ZrbString("name"));
  indexes->setColName(1, ZrbString("field"));
  if (!fill(*indexes)) {
    indexes->release();
    fail_INT(zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary,
                             ZRMSG_RL_INDEX_LIST_READ_ERROR));
    return nullptr;
  }
  indexes->rewind();
  return indexes;
}

bool RDA_BaseImpl::runCreateSpecCommands_INT(ZrTableCreateNS::ZrCommandCursor* commands) {
  if (commands == nullptr) {
    ZR_LOG(logger_, ZR_LOG_ERROR, "%s", createSpec_->getErrorMessage());
    return false;
  }
  return runCommands(commands, [&](const ZrbString& command) {
    statusCallback_->trace(command);
    return paramExec_INT(command, nullptr, {});
  });
}
