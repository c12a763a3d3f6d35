/*
 * Names catalogue tables by short logical keys, held as compile-time TableKey constants that a
 * store puts among the names of its statements. The real table name is asked of the data access
 * when BaseRDAImpl::formatSqlText fills the format, so a statement need not spell it. Where a
 * StoreTable carries one of these keys, BaseRDAImpl::insertRow also draws the new id from the
 * counter of that key, so changing a key's text moves both lookups.
 */
#ifndef ZORVANEX_STORES_EXPLORER_EXPLORER_TABLES_H_
#define ZORVANEX_STORES_EXPLORER_EXPLORER_TABLES_H_

// Logical table keys of the catalogue that only the explorer store names in its statements; the
// keys other stores name too are the kit's (stores/kit/store_tables.h).

#include "stores/kit/base_rda_impl.h"
#include "stores/kit/store_tables.h"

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

#endif  // ZORVANEX_STORES_EXPLORER_EXPLORER_TABLES_H_
