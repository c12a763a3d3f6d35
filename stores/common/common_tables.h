#ifndef ZORVANEX_STORES_COMMON_COMMON_TABLES_H_
#define ZORVANEX_STORES_COMMON_COMMON_TABLES_H_

// Logical table keys of the catalogue that only the common store names in its statements; the keys
// other stores name too are the kit's (stores/kit/store_tables.h).

#include "stores/kit/base_rda_impl.h"
#include "stores/kit/store_tables.h"

inline constexpr TableKey kGCDEF{"GCDEF"};
inline constexpr TableKey kGCFLD{"GCFLD"};
inline constexpr TableKey kGCRUL{"GCRUL"};
inline constexpr TableKey kKEYVAL{"KEYVAL"};
inline constexpr TableKey kFLDMAP{"FLDMAP"};
inline constexpr TableKey kMAPCON{"MAPCON"};
inline constexpr TableKey kMFLD{"MFLD"};
inline constexpr TableKey kRUFIME{"RUFIME"};
inline constexpr TableKey kRURSME{"RURSME"};
inline constexpr TableKey kROWLOG{"ROWLOG"};
inline constexpr TableKey kCMFLD{"CMFLD"};
inline constexpr TableKey kRUCMME{"RUCMME"};
inline constexpr TableKey kCMFMAP{"CMFMAP"};

#endif  // ZORVANEX_STORES_COMMON_COMMON_TABLES_H_
