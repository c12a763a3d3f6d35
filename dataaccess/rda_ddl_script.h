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
// of an INSERT, and those of an UPDATE before its WHERE; 0 for any other statement (a WITH before
// the INSERT included). Comments before the first word are skipped; quoted text, quoted
// identifiers and comments hold no marker, and WHERE counts only as a whole word. A marker
// counted here is at worst a compared one the binder then stores as a long text of its own: such
// a value finds no other row.
int rdaWrittenMarkerCount(std::string_view sql);

// The first of values (bound in order to the markers of sql) that is a text beginning as a
// long-text reference does (rdaBeginsAsReference) at a marker that rdaWrittenMarkerCount does not
// count as written, -1 when there is none. Bound there as it is, such a text could stand for the
// long text of another row: a statement of the host's own refuses it. Only a text with the
// reference's first byte costs more than a look at its type.
int rdaReferenceOutsideWrittenMarkers(std::string_view sql, ReposValueList values);

#endif  // ZORVANEX_DATAACCESS_RDA_DDL_SCRIPT_H_
