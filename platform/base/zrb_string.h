#ifndef ZORVANEX_PLATFORM_BASE_ZRB_STRING_H_
#define ZORVANEX_PLATFORM_BASE_ZRB_STRING_H_

// The value types are part of the host-facing headers.
#include "zorvanex/zrb_string.h"

#endif  // ZORVANEX_PLATFORM_BASE_ZRB_STRING_H_
