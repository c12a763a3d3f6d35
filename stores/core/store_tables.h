/*
 * Gives the core stores compile-time constants for table keys, so that a misspelt constant fails
 * to build instead of reaching a statement as a wrong name.
 */
#ifndef ZORVANEX_STORES_CORE_STORE_TABLES_H_
#define ZORVANEX_STORES_CORE_STORE_TABLES_H_

// Logical table keys of the catalogue that the core stores name in their statements.

#include "stores/core/base_rda_impl.h"

// Being inline, each constant is one object across all sources that include this header.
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
inline constexpr TableKey kRULE{"RULE"};
inline constexpr TableKey kMFLD{"MFLD"};
inline constexpr TableKey kRUFIME{"RUFIME"};
inline constexpr TableKey kRURSME{"RURSME"};
inline constexpr TableKey kTRIG{"TRIG"};
inline constexpr TableKey kROWLOG{"ROWLOG"};
inline constexpr TableKey kJBRUME{"JBRUME"};
inline constexpr TableKey kRULEVT{"RULEVT"};
inline constexpr TableKey kCUSTM{"CUSTM"};
// Several keys differ by a letter or two, as kCMFLD and kCMFMAP do; the wrong one still compiles,
// so check the key against the statement's columns.
inline constexpr TableKey kCMFLD{"CMFLD"};
inline constexpr TableKey kRUCMME{"RUCMME"};
inline constexpr TableKey kCMFMAP{"CMFMAP"};

#endif  // ZORVANEX_STORES_CORE_STORE_TABLES_H_
