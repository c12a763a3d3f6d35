#ifndef ZORVANEX_STORES_METADATA_META_TABLES_H_
#define ZORVANEX_STORES_METADATA_META_TABLES_H_

// Logical table keys of the catalogue that only the metadata store names in its statements; the
// keys other stores name too are the kit's (stores/kit/store_tables.h).

#include "stores/kit/base_rda_impl.h"
#include "stores/kit/store_tables.h"

inline constexpr TableKey kOBJLCK{"OBJLCK"};
inline constexpr TableKey kREVENT{"REVENT"};

#endif  // ZORVANEX_STORES_METADATA_META_TABLES_H_
