#ifndef ZORVANEX_STORES_KIT_STORE_HANDLE_H_
#define ZORVANEX_STORES_KIT_STORE_HANDLE_H_

// A store as the services that borrow it see it: why its last operation failed. Any thread that
// may call the store may call this.

#include "zorvanex/zrb_string.h"

class BaseRDAImpl;

// Why the store's last operation failed: its data access's last error when it kept one, else
// the store's getErrorMessage(); empty for a null store.
ZrbString storeFailureText(BaseRDAImpl* store);

#endif  // ZORVANEX_STORES_KIT_STORE_HANDLE_H_
