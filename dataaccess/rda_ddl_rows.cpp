/*
 * Groups the flat rows of a table-definition set into one RdaTableRows per table, and answers the
 * small questions about names and indexes that DDL depends on. rdaCheckDdlNames is itself a
 * visitor of rdaForEachTable, so it meets the tables in the order other walks with the same
 * options do.
 */
#include "dataaccess/rda_ddl_rows.h"

#include "platform/dac/dac.h"

bool rdaForEachTable(const TableCreateOptions& options,
                     const std::function<bool(const RdaTableRows&)>& visit) {
  // Each walk keeps its own position: walks on several threads never disturb each other.
  ReposTableDefWalker walker;
  const ReposColumnDef* explicitRow = options.explicitColumns;
  if (explicitRow == nullptr) {
    if (options.useNcoaCatalogue) {
      walker.resetNcoaTableDefs();
    } else {
      walker.resetTableDefs();
    }
  }
  auto next = [&]() -> const ReposColumnDef* {
    // This pointer never becomes null, so an explicit list ends only at its second row without
    // table or when visit returns false.
    if (explicitRow != nullptr) return explicitRow++;
    return options.useNcoaCatalogue ? walker.nextNcoaTableDef(false) : walker.nextTableDef();
  };
  RdaTableRows table;
  for (const ReposColumnDef* row = next(); row != nullptr; row = next()) {
    if (row->table == nullptr) {
      // A row without table at the start of a table ends the walk.
      if (table.rows.empty()) return true;
      if (!visit(table)) return false;
      // The same object is refilled for the next table, so visit must not keep a reference to it.
      table.rows.clear();
      continue;
    }
    if (table.rows.empty()) table.key = row->table;
    table.rows.push_back(row);
  }
  // The rows may run out without a closing row; the last table gathered is then still visited.
  return table.rows.empty() || visit(table);
}

bool rdaIsDdlName(std::string_view name) { return dacIsValidIdentifier(name); }

bool rdaIsDdlColumnList(std::string_view columns) {
  while (true) {
    const size_t comma = columns.find(", ");
    // Without a comma this takes the whole remainder. "A, B" passes, while "A, " fails on the
    // empty name left at its end.
    if (!rdaIsDdlName(columns.substr(0, comma))) return false;
    if (comma == std::string_view::npos) return true;
    columns.remove_prefix(comma + 2);
  }
}

bool rdaCheckDdlNames(const TableCreateOptions& options, std::string* bad) {
  return rdaForEachTable(options, [&](const RdaTableRows& table) {
    if (!rdaIsDdlName(table.key)) {
      *bad = std::string(table.key);
      return false;
    }
    for (const ReposColumnDef* row : table.rows) {
      // Rows with this flag are skipped before the null test, so their column name may be missing.
      if ((row->flags & RCF_METRIC_COLUMNS) != 0) continue;
      if (row->column == nullptr || !rdaIsDdlName(row->column)) {
        *bad = row->column == nullptr ? std::string() : std::string(row->column);
        return false;
      }
    }
    return true;
  });
}

bool rdaSameName(std::string_view a, std::string_view b) { return dacSameName(a, b); }

bool rdaIsUniqueIndex(std::string_view table, int indexNumber) {
  return indexNumber == 100 && rdaSameName(table, "UCURID");
}

const char* rdaExtraKeyColumn(std::string_view table) {
  return rdaSameName(table, "BIGSTR") ? "BS_SEQ" : nullptr;
}

bool rdaCompoundIndexOn(const ReposCompoundIndexDef& index, std::string_view table,
                        bool ignoreCase) {
  return ignoreCase ? rdaSameName(index.table, table) : table == index.table;
}
