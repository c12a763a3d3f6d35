#ifndef ZORVANEX_PLATFORM_DAC_DRIVERS_PGSQL_PG_SQL_TEXT_H_
#define ZORVANEX_PLATFORM_DAC_DRIVERS_PGSQL_PG_SQL_TEXT_H_

#include <string>
#include <string_view>

#include "zorvanex/zrb_datavar.h"

// A statement text with its '?' markers renumbered for the server.
struct PgMarkedSql {
  std::string text;                // '?' markers replaced by $1, $2, ...
  int markerCount = 0;             // number of markers replaced
  bool severalStatements = false;  // a ';' is followed by more than blanks and comments
};

// Replaces every '?' marker by $n (counted from 1 in text order). Markers inside '...' literals
// (also E'...' with backslash escapes), "..." identifiers, $tag$...$tag$ bodies, -- comments and
// /* */ comments (nested) are text and stay as they are. standardStrings false: the server reads
// backslashes in '...' as escapes too.
PgMarkedSql pgTranslateMarkers(std::string_view sql, bool standardStrings = true);

// Appends a value for a COPY ... FROM STDIN text-format row: backslash, tab, newline and
// carriage return escaped so that no byte of the value can end a field or a row.
void pgAppendCopyField(std::string& row, std::string_view value);

// Appends the text the server reads a non-null value from: integers and reals with every digit
// (reals in their shortest exact form), booleans as 1 or 0, dates as their day number, texts as
// they are.
void pgAppendValueText(std::string& out, const ZrbDatavar& value);

// A message of the server or of libpq as one line: its lines (the server adds LINE n: with the
// statement's text, a caret line under it, DETAIL: and HINT: lines) joined by " | ", each without
// its surrounding blanks; lines of blanks and carets alone are left out.
std::string pgOneLineText(std::string_view text);

// How COPY text format writes a NULL field.
inline constexpr std::string_view kPgCopyNull = "\\N";

#endif  // ZORVANEX_PLATFORM_DAC_DRIVERS_PGSQL_PG_SQL_TEXT_H_
