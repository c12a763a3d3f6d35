#ifndef ZORVANEX_ZR_TABLE_CREATE_SPEC_H_
#define ZORVANEX_ZR_TABLE_CREATE_SPEC_H_

#include "zorvanex/zr_export.h"

#ifdef __cplusplus
/* The table-creation specification document: a site's own DDL lines for tables and indexes.
   Its interface is in zorvanex/zr_table_create_spec_doc.h. */
namespace ZrTableCreateNS {
class ZrCreateSpecDoc;
}

/* A new, empty specification document, ended with its release(); null when no memory is left. */
ZR_EXTERN_C ZR_EXPORT ZrTableCreateNS::ZrCreateSpecDoc* getTableCreationSpec();
#endif

#endif /* ZORVANEX_ZR_TABLE_CREATE_SPEC_H_ */
