#ifndef ZORVANEX_DATAACCESS_RDA_DDL_ROWS_H_
#define ZORVANEX_DATAACCESS_RDA_DDL_ROWS_H_

// What the DDL of both back ends shares: walking a table-definition set table by table, the
// checks of names that are formatted into DDL, and the few per-table rules of the layout that the
// catalogue rows do not carry.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/table_create_options.h"
#include "zorvanex/zrb_string.h"

// One table of a set: its key and its rows in column order.
struct RdaTableRows {
  std::string_view key;
  std::vector<const ReposColumnDef*> rows;
};

// Calls visit for each table of the set the options name: the explicit column list (tables ended
// by a row without table, the list by a second one) or the chosen catalogue. visit returning
// false stops the walk, which then returns false; otherwise true.
bool rdaForEachTable(const TableCreateOptions& options,
                     const std::function<bool(const RdaTableRows&)>& visit);

// A name that may be formatted into DDL: ASCII letters, digits, '_' and '$', not empty.
bool rdaIsDdlName(std::string_view name);
// An index column list: such names joined by ", ".
bool rdaIsDdlColumnList(std::string_view columns);
// Whether every table key and column name of a set is a DDL name; bad receives the first that is
// not. The set's rows come from XML files too, so they are checked before anything runs.
bool rdaCheckDdlNames(const TableCreateOptions& options, std::string* bad);

// The single-column indexes that are unique: UCURID's index on NI_KEY, which keeps one counter
// row per key however many allocators create it at once.
bool rdaIsUniqueIndex(std::string_view table, int indexNumber);

// Key columns a back end adds after the catalogue's own where the catalogue key alone would
// refuse rows the system writes: BIGSTR keeps several chunks under one BS_REFID, told apart by
// BS_SEQ. Null for every other table.
const char* rdaExtraKeyColumn(std::string_view table);

// A compound index of the catalogue applies to a table (exact or ignoring case).
bool rdaCompoundIndexOn(const ReposCompoundIndexDef& index, std::string_view table,
                        bool ignoreCase);

// Column names compared as databases compare them: ignoring ASCII case.
bool rdaSameName(std::string_view a, std::string_view b);

#endif  // ZORVANEX_DATAACCESS_RDA_DDL_ROWS_H_
