#include "stores/kit/store_handle.h"

#include "dataaccess/repos_data_access.h"
#include "stores/kit/base_rda_impl.h"
#include "stores/kit/store_events.h"
#include "zorvanex/zr_store.h"

ReposDataAccess* storeDataAccess(RepositoryStore* store) {
  auto* base = dynamic_cast<BaseRDAImpl*>(store);
  return base == nullptr ? nullptr : base->getDataAccess();
}

ZrbString storeFailureText(RepositoryStore* store) {
  if (store == nullptr) return ZrbString("");
  ReposDataAccess* dataAccess = storeDataAccess(store);
  if (dataAccess != nullptr) {
    ZrbString reason = dataAccess->getLastError();
    if (!reason.isEmpty()) return reason;
  }
  return store->getErrorMessage();
}

void postObjectChange(RepositoryStore* store, RepositoryEventChangeType change,
                      std::string_view typeName, int objectId, const ZrbString& key) {
  postObjectChange(storeDataAccess(store), change, typeName, objectId, key);
}
