#ifndef ZORVANEX_STORES_NCOA_NCOA_TABLES_H_
#define ZORVANEX_STORES_NCOA_NCOA_TABLES_H_

// The NCOA tables as the store writes and reads them. A table's columns, their order, types and
// widths are the NCOA catalogue's; each description (StoreTable) adds only what the catalogue does
// not say: the key column (whose counter is the table's key), the history groups, whether MODDATE
// is stamped, the columns held to 0 or 1, the order in which an insert's or update's values name
// the columns and what a copy of a row writes afresh.

#include <string_view>

#include "stores/kit/store_table.h"

inline constexpr TableKey kNCOALO{"NCOALO"};
inline constexpr TableKey kNCOAPO{"NCOAPO"};
inline constexpr TableKey kNCOALI{"NCOALI"};
inline constexpr TableKey kNCOAPL{"NCOAPL"};
inline constexpr TableKey kNCOABR{"NCOABR"};
inline constexpr TableKey kNCOAPB{"NCOAPB"};
inline constexpr TableKey kNCOAPA{"NCOAPA"};
inline constexpr TableKey kNCOAEX{"NCOAEX"};
inline constexpr TableKey kNCOAED{"NCOAED"};

// The updates of the party copies a PAF holds; their table and key column also serve the lists
// of the copies.
extern const StoreTable kPAFListOwnerUpdate;
extern const StoreTable kPAFLicenseeUpdate;
extern const StoreTable kPAFBrokerUpdate;

// The column of the NCOA party tables held to 0 or 1 (the co-op database flag).
inline constexpr std::string_view kCoopDb[] = {"COOPDB"};

// The width with which an update declares a text value.
inline constexpr int kNcoaTextWidth = 255;

#endif  // ZORVANEX_STORES_NCOA_NCOA_TABLES_H_
