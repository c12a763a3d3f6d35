#ifndef ZORVANEX_DATAACCESS_STATEMENT_PARAM_H_
#define ZORVANEX_DATAACCESS_STATEMENT_PARAM_H_

#include "zorvanex/zrb_datavar.h"
#include "zorvanex/zrb_string.h"

// One parameter of a prepared statement as the stores keep them, element i for marker i: bound
// with setParameterInfo(i, type, length) and then setParameter(i, &value).
struct StatementParam {
  ZrbDatavar value;          // may be NULL
  int length = 0;            // declared width of a text column (255 for names, ...), 0 for numbers
  int type = ZRB_TYPE_NONE;  // zrbType: 2 integer, 3 real (dates too), 4 string
};

// The type a NULL bound to marker index takes under NULL-typing letters, whose character i types
// marker i: 'I' integer, 'D' date, 'S' string, 'R' real, 'B' boolean. Another character, or a
// marker beyond the letters, keeps valueType.
int nullTypeForMarker(const ZrbString& letters, int index, int valueType);

#endif  // ZORVANEX_DATAACCESS_STATEMENT_PARAM_H_
