#ifndef ZORVANEX_STORES_MONITOR_MONITOR_TABLES_H_
#define ZORVANEX_STORES_MONITOR_MONITOR_TABLES_H_

// Logical table keys of the catalogue that only the monitor store names in its statements; the keys
// other stores name too are the kit's (stores/kit/store_tables.h).

#include "stores/kit/base_rda_impl.h"
#include "stores/kit/store_tables.h"

inline constexpr TableKey kMJOB{"MJOB"};
inline constexpr TableKey kEXSRC{"EXSRC"};
inline constexpr TableKey kEXEC{"EXEC"};
inline constexpr TableKey kEXPRTP{"EXPRTP"};
inline constexpr TableKey kEXPROP{"EXPROP"};
inline constexpr TableKey kRPTGRP{"RPTGRP"};
inline constexpr TableKey kDIMENS{"DIMENS"};
inline constexpr TableKey kDIMGRP{"DIMGRP"};
inline constexpr TableKey kTHRHLD{"THRHLD"};

#endif  // ZORVANEX_STORES_MONITOR_MONITOR_TABLES_H_
