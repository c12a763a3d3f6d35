#ifndef ZORVANEX_PLATFORM_BASE_ZRB_UUID_H_
#define ZORVANEX_PLATFORM_BASE_ZRB_UUID_H_

#include "zorvanex/zrb_string.h"

// A new random UUID in lower case, 36 characters.
ZrbString zrbGetUUID();

#endif  // ZORVANEX_PLATFORM_BASE_ZRB_UUID_H_
