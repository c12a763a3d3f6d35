/*
 * Looks for a store's failure text in two places in turn; a store without data access still
 * answers through its own message.
 */
#include "stores/kit/store_handle.h"

#include "dataaccess/repos_data_access.h"
#include "stores/kit/base_rda_impl.h"

ZrbString storeFailureText(BaseRDAImpl* store) {
  if (store == nullptr) return ZrbString("");
  ReposDataAccess* dataAccess = store->getDataAccess();
  if (dataAccess != nullptr) {
    ZrbString reason = dataAccess->getLastError();
    if (!reason.isEmpty()) return reason;
  }
  return store->getErrorMessage();
}
