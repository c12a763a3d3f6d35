#ifndef ZORVANEX_STORES_KIT_STORE_TABLES_H_
#define ZORVANEX_STORES_KIT_STORE_TABLES_H_

// Logical table keys of the catalogue that the core stores name in their statements.

#include "stores/kit/base_rda_impl.h"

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
inline constexpr TableKey kCMFLD{"CMFLD"};
inline constexpr TableKey kRUCMME{"RUCMME"};
inline constexpr TableKey kCMFMAP{"CMFMAP"};
inline constexpr TableKey kMJOB{"MJOB"};
inline constexpr TableKey kEXSRC{"EXSRC"};
inline constexpr TableKey kEXEC{"EXEC"};
inline constexpr TableKey kEXPRTP{"EXPRTP"};
inline constexpr TableKey kEXPROP{"EXPROP"};
inline constexpr TableKey kRPTGRP{"RPTGRP"};
inline constexpr TableKey kDIMENS{"DIMENS"};
inline constexpr TableKey kDIMGRP{"DIMGRP"};
inline constexpr TableKey kTHRHLD{"THRHLD"};
inline constexpr TableKey kMPRJ{"MPRJ"};
inline constexpr TableKey kMDBCON{"MDBCON"};
inline constexpr TableKey kMTABLE{"MTABLE"};
inline constexpr TableKey kMDFLD{"MDFLD"};
inline constexpr TableKey kMPRJDB{"MPRJDB"};
inline constexpr TableKey kMPJTBL{"MPJTBL"};
inline constexpr TableKey kMPJFLD{"MPJFLD"};
inline constexpr TableKey kMINDEX{"MINDEX"};
inline constexpr TableKey kMPKEY{"MPKEY"};
inline constexpr TableKey kMPKFLD{"MPKFLD"};
inline constexpr TableKey kMFKEY{"MFKEY"};
inline constexpr TableKey kMFKFLD{"MFKFLD"};
inline constexpr TableKey kMSP{"MSP"};
inline constexpr TableKey kMSPFLD{"MSPFLD"};
inline constexpr TableKey kMIDDEF{"MIDDEF"};
inline constexpr TableKey kMDEFVL{"MDEFVL"};
inline constexpr TableKey kMSMPLG{"MSMPLG"};
inline constexpr TableKey kMPJFL2{"MPJFL2"};
inline constexpr TableKey kMMDEFS{"MMDEFS"};
inline constexpr TableKey kMDRLMD{"MDRLMD"};
inline constexpr TableKey kMPJPRF{"MPJPRF"};
inline constexpr TableKey kMNOTES{"MNOTES"};
inline constexpr TableKey kMMATC1{"MMATC1"};
inline constexpr TableKey kMMATC2{"MMATC2"};
inline constexpr TableKey kMMATC3{"MMATC3"};
inline constexpr TableKey kMMATC4{"MMATC4"};
inline constexpr TableKey kMMATC5{"MMATC5"};
inline constexpr TableKey kMMATC6{"MMATC6"};

#endif  // ZORVANEX_STORES_KIT_STORE_TABLES_H_
