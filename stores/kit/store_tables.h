#ifndef ZORVANEX_STORES_KIT_STORE_TABLES_H_
#define ZORVANEX_STORES_KIT_STORE_TABLES_H_

// Logical table keys of the catalogue that two or more stores (or the kit itself, or the
// services) name in their statements; a key only one store names is in that store's own header
// (stores/common/common_tables.h, stores/profile/profile_tables.h, ...).

#include "stores/kit/base_rda_impl.h"

inline constexpr TableKey kFOLDER{"FOLDER"};
inline constexpr TableKey kIMPRCS{"IMPRCS"};
inline constexpr TableKey kIMPDEP{"IMPDEP"};
inline constexpr TableKey kGCATS{"GCATS"};
inline constexpr TableKey kNOTCAT{"NOTCAT"};
inline constexpr TableKey kRULE{"RULE"};
inline constexpr TableKey kTRIG{"TRIG"};
inline constexpr TableKey kJBRUME{"JBRUME"};
inline constexpr TableKey kRULEVT{"RULEVT"};
inline constexpr TableKey kCUSTM{"CUSTM"};

#endif  // ZORVANEX_STORES_KIT_STORE_TABLES_H_
