#ifndef ZORVANEX_DATAACCESS_RDA_DDL_SCRIPT_H_
#define ZORVANEX_DATAACCESS_RDA_DDL_SCRIPT_H_

// Statements of a DDL script: while the DAC back end hands its statements to a DDL callback
// instead of running them, the values a statement would bind are written into its text.

#include <span>
#include <string>
#include <string_view>

#include "dataaccess/statement_param.h"
#include "zorvanex/zrb_datavar.h"

// A value as an SQL literal: NULL; an integer or a real as its number (a date as its real value,
// a boolean as 1 or 0); a text between single quotes with every quote inside it doubled.
std::string rdaSqlLiteral(const ZrbDatavar& value);

// The statement with the literals of values in place of its '?' markers, in order. Markers inside
// quoted literals and quoted identifiers of the statement are not markers. Markers left over stay
// '?'. False when there are more values than markers (out is then unchanged).
bool rdaFillScriptMarkers(std::string_view sql, ReposValueList values, std::string* out);

// How many of the first markers of sql hold values the statement writes into rows: every marker
// of an INSERT, and those of an UPDATE before its WHERE; 0 for any other statement. Quoted text
// and quoted identifiers are skipped, and WHERE counts only as a whole word.
int rdaWrittenMarkerCount(std::string_view sql);

#endif  // ZORVANEX_DATAACCESS_RDA_DDL_SCRIPT_H_
