#include "dataaccess/rda_base_impl.h"
#include "platform/messages/zrb_messages.h"

// Table and index DDL, as long as a back end does not offer them.

namespace {

template <typename Result>
Result notAvailable(RDA_BaseImpl& access, const char* operation, Result result) {
  access.failNotAvailable_INT(operation);
  return result;
}

}  // namespace

void RDA_BaseImpl::failNotAvailable_INT(const char* operation) {
  fail_INT(zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary, ZRMSG_RL_NOT_AVAILABLE,
                           operation));
}

bool RDA_BaseImpl::createTables_INT(const TableCreateOptions&) {
  return notAvailable(*this, "createTables", false);
}
bool RDA_BaseImpl::checkTables_INT(const TableCreateOptions&) {
  return notAvailable(*this, "checkTables", false);
}
bool RDA_BaseImpl::dropTable_INT(const ZrbString&) {
  return notAvailable(*this, "dropTable", false);
}
bool RDA_BaseImpl::createHSMIndexes_INT(int, int) {
  return notAvailable(*this, "createHSMIndexes", false);
}
bool RDA_BaseImpl::createHCMIndexes_INT(int, int) {
  return notAvailable(*this, "createHCMIndexes", false);
}
bool RDA_BaseImpl::dropHSMIndexes_INT(const ZrbString&, int) {
  return notAvailable(*this, "dropHSMIndexes", false);
}
bool RDA_BaseImpl::dropHCMIndexes_INT(const ZrbString&, int) {
  return notAvailable(*this, "dropHCMIndexes", false);
}
bool RDA_BaseImpl::dropFrequencyIndexes_INT(const ZrbString&, int) {
  return notAvailable(*this, "dropFrequencyIndexes", false);
}
bool RDA_BaseImpl::createFrequencyIndexes_INT(int) {
  return notAvailable(*this, "createFrequencyIndexes", false);
}
int RDA_BaseImpl::getColumns_INT(const ZrbString&, std::vector<ReposColumnInfo>&) {
  return notAvailable(*this, "getColumns", 0);
}
bool RDA_BaseImpl::createTable_INT(const ZrbString&, const std::vector<ReposColumnInfo>&) {
  return notAvailable(*this, "createTable", false);
}
ReposDataAccessCursor* RDA_BaseImpl::getIndexes_INT(const ZrbString&) {
  return notAvailable<ReposDataAccessCursor*>(*this, "getIndexes", nullptr);
}
bool RDA_BaseImpl::dropIndexes_INT(const ZrbString&) {
  return notAvailable(*this, "dropIndexes", false);
}
bool RDA_BaseImpl::createIndex_INT(const ZrbString&, const ZrbString&, const ZrbString&) {
  return notAvailable(*this, "createIndex", false);
}
