#ifndef ZORVANEX_STORES_KIT_STORE_HANDLE_H_
#define ZORVANEX_STORES_KIT_STORE_HANDLE_H_

// A store handed out by a repository, as the services that hold it see it: the data access it
// works on, why its last operation failed, and changes announced through it. Any thread that may
// call the store may call these.

#include <string_view>

#include "platform/reposres/zr_repository_event_manager.h"
#include "zorvanex/zrb_string.h"

class ReposDataAccess;
class RepositoryStore;

// The data access a store handed out by a repository works on (the repository's; not owned);
// null for a null store or a store of another kind.
ReposDataAccess* storeDataAccess(RepositoryStore* store);
// Why the store's last operation failed: its data access's last error when it kept one, else
// the store's getErrorMessage(); empty for a null store.
ZrbString storeFailureText(RepositoryStore* store);
// A change announced on the store's data access as postObjectChange (store_events.h) announces
// it; nothing for a null store or a store of another kind.
void postObjectChange(RepositoryStore* store, RepositoryEventChangeType change,
                      std::string_view typeName, int objectId, const ZrbString& key);

#endif  // ZORVANEX_STORES_KIT_STORE_HANDLE_H_
