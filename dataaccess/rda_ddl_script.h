#ifndef ZORVANEX_DATAACCESS_RDA_DDL_SCRIPT_H_
#define ZORVANEX_DATAACCESS_RDA_DDL_SCRIPT_H_

// Statements of a DDL script: while the DAC back end hands its statements to a DDL callback
// instead of running them, the values a statement would bind are written into its text.

#include <span>
#include <string>
#include <string_view>

#include "zorvanex/zrb_datavar.h"

// A value as an SQL literal: NULL; an integer or a real as its number (a date as its real value,
// a boolean as 1 or 0); a text between single quotes with every quote inside it doubled.
std::string rdaSqlLiteral(const ZrbDatavar& value);

// The statement with the literals of values in place of its '?' markers, in order. Markers inside
// quoted literals and quoted identifiers of the statement are not markers. Markers left over stay
// '?'. False when there are more values than markers (out is then unchanged).
bool rdaFillScriptMarkers(std::string_view sql, std::span<const ZrbDatavar* const> values,
                          std::string* out);

#endif  // ZORVANEX_DATAACCESS_RDA_DDL_SCRIPT_H_
