#ifndef ZORVANEX_PLATFORM_BASE_ZRB_DATE_H_
#define ZORVANEX_PLATFORM_BASE_ZRB_DATE_H_

// The value types are part of the host-facing headers.
#include "zorvanex/zrb_date.h"

#endif  // ZORVANEX_PLATFORM_BASE_ZRB_DATE_H_
