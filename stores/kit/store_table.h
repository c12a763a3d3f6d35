#ifndef ZORVANEX_STORES_CORE_STORE_TABLE_H_
#define ZORVANEX_STORES_CORE_STORE_TABLE_H_

// Tables a store describes itself, because the compiled-in catalogue does not hold them (the
// table sets create them): each table's id column, creation stamp and columns with their kinds
// and declared text widths. The row inserts and filtered statements of such a store are written
// over these descriptions: an operation names its table and columns, and the kind and width of
// each value come from here.

#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>

#include "dataaccess/repos_sql_builder.h"
#include "dataaccess/statement_param.h"
#include "stores/kit/base_rda_impl.h"
#include "zorvanex/zrb_date.h"
#include "zorvanex/zrb_string.h"

enum class ColumnKind { kInteger, kText, kDate };

struct StoreColumn {
  std::string_view name;
  ColumnKind kind = ColumnKind::kInteger;
  int width = 0;  // the declared width of a text column; 0 for the others
};

// The column every table with a creation stamp ends with.
inline constexpr std::string_view kCreationDateColumn = "CRTDATE";

struct StoreTable {
  TableKey key;
  std::string_view idColumn;    // empty: a link table, whose rows are known by their columns alone
  bool stampsCreation = false;  // ends with CRTDATE, set to the current date by every insert
  std::span<const StoreColumn> columns;  // the other columns, in the order inserts write them

  // A column by name, the id column and CRTDATE included; nullopt when the table has none.
  std::optional<StoreColumn> column(std::string_view name) const;
  // Every column in the table's own order: the id column, the others, CRTDATE.
  template <typename Visit>
  void forEachColumn(Visit&& visit) const {
    if (!idColumn.empty()) visit(StoreColumn{idColumn, ColumnKind::kInteger, 0});
    for (const StoreColumn& each : columns) visit(each);
    if (stampsCreation) visit(StoreColumn{kCreationDateColumn, ColumnKind::kDate, 0});
  }
};

// One value of a row insert or one filter of a statement, by column. Whether it is given follows
// the stores' conventions: a text when it is not empty, a date when it is not null, an integer
// when it is not negative (insert) or not -1 (filter). A ReposFilter states it itself.
class ColumnValue {
 public:
  ColumnValue(std::string_view column, int value)
      : column_(column), param_(value), inInsert_(value >= 0), asFilter_(value != -1) {}
  ColumnValue(std::string_view column, const ZrbString& value)
      : column_(column), param_(value), inInsert_(!value.isEmpty()), asFilter_(inInsert_) {}
  ColumnValue(std::string_view column, const ZrbDate& value)
      : column_(column), param_(value), inInsert_(!value.isNull()), asFilter_(inInsert_) {}
  ColumnValue(std::string_view column, ReposFilter value)
      : column_(column),
        param_(std::move(value.param)),
        inInsert_(value.present),
        asFilter_(value.present) {}

  std::string_view column() const { return column_; }
  bool givenInInsert() const { return inInsert_; }
  bool givenAsFilter() const { return asFilter_; }
  // The value, a text declared with its column's width in table.
  StatementParam param(const StoreTable& table) const;

 private:
  std::string_view column_;
  StatementParam param_;
  bool inInsert_;
  bool asFilter_;
};

#endif  // ZORVANEX_STORES_CORE_STORE_TABLE_H_
