#ifndef ZORVANEX_STORES_CORE_STORE_TABLES_H_
#define ZORVANEX_STORES_CORE_STORE_TABLES_H_

// Logical table keys of the catalogue that the core stores name in their statements.

#include "stores/core/base_rda_impl.h"

inline constexpr TableKey kFOLDER{"FOLDER"};
inline constexpr TableKey kOBJLCK{"OBJLCK"};
inline constexpr TableKey kREVENT{"REVENT"};
inline constexpr TableKey kIMPRCS{"IMPRCS"};
inline constexpr TableKey kIMPDEP{"IMPDEP"};
inline constexpr TableKey kGCATS{"GCATS"};
inline constexpr TableKey kGCDEF{"GCDEF"};
inline constexpr TableKey kGCFLD{"GCFLD"};
inline constexpr TableKey kGCRUL{"GCRUL"};
inline constexpr TableKey kNOTCAT{"NOTCAT"};
inline constexpr TableKey kKEYVAL{"KEYVAL"};
inline constexpr TableKey kFLDMAP{"FLDMAP"};
inline constexpr TableKey kMAPCON{"MAPCON"};

#endif  // ZORVANEX_STORES_CORE_STORE_TABLES_H_
