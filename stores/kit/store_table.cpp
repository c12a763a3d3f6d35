#include "stores/kit/store_table.h"

#include <string>

std::optional<StoreColumn> StoreTable::column(std::string_view name) const {
  if (!idColumn.empty() && name == idColumn) return StoreColumn{idColumn, ColumnKind::kInteger, 0};
  if (stampsCreation && name == kCreationDateColumn) {
    return StoreColumn{kCreationDateColumn, ColumnKind::kDate, 0};
  }
  for (const StoreColumn& each : columns) {
    if (each.name == name) return each;
  }
  return std::nullopt;
}

StatementParam ColumnValue::param(const StoreTable& table) const {
  StatementParam value = param_;
  if (value.type == ZRB_TYPE_STRING) {
    const std::optional<StoreColumn> column = table.column(column_);
    if (column.has_value()) value.length = column->width;
  }
  return value;
}
