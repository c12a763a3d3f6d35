#ifndef ZORVANEX_ZR_SCHEMA_REPORT_H_
#define ZORVANEX_ZR_SCHEMA_REPORT_H_

#ifndef __cplusplus
#include <stdbool.h>
#endif

#include "zorvanex/zr_export.h"

/* Writes a plain-text description of the repository schema (every table of the compiled-in
   catalogues with its columns, types, lengths, keys and indexes) to the file at path, replacing
   it. No repository or connection is needed.
   sortByName: tables, and the columns of each table, in name order instead of catalogue order.
   withDescriptions: adds the table and column descriptions.
   singleList: one list of all tables instead of the groups Profile, Monitor, Explorer, NCOA and
   Repository.
   Returns 0 when the report was written, else a ZrFioCode (zr_fio_codes.h): the code of opening
   the file when it cannot be created (nothing is written then), or the code of the first write
   that failed (the file is then incomplete). */
ZR_EXTERN_C ZR_EXPORT int writeRepositorySchemaInfo(const char* path, bool sortByName,
                                                    bool withDescriptions, bool singleList);

#endif /* ZORVANEX_ZR_SCHEMA_REPORT_H_ */
