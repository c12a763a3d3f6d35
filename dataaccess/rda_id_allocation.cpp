#include "dataaccess/rda_base_impl.h"
#include "platform/messages/zrb_messages.h"

// Ids come from the counter table UCURID; until its allocator is in place every allocation fails
// and says so, so that no caller stores a row under an id nobody reserved.
bool RDA_BaseImpl::getNextIds_INT(const ZrbString& /*key*/, int /*count*/, ZrbDatavar* /*firstId*/,
                                  ZrbString* error) {
  fail_INT(zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary, ZRMSG_RL_NOT_AVAILABLE,
                           "Id allocation"));
  if (error != nullptr) *error = lastError_;
  return false;
}
