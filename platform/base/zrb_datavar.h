#ifndef ZORVANEX_PLATFORM_BASE_ZRB_DATAVAR_H_
#define ZORVANEX_PLATFORM_BASE_ZRB_DATAVAR_H_

// The value types are part of the host-facing headers.
#include "zorvanex/zrb_datavar.h"

#endif  // ZORVANEX_PLATFORM_BASE_ZRB_DATAVAR_H_
