#ifndef ZORVANEX_STORES_KIT_STORE_TABLE_H_
#define ZORVANEX_STORES_KIT_STORE_TABLE_H_

// One description of a table for every store: its key (also the key of its id counter), id
// column, creation stamp and columns with their kinds and declared text widths, and what the
// store's writes add to the values an operation hands them. Where the compiled-in catalogue holds
// the table, the columns, their order, types and widths are the catalogue's and the description
// leaves them out; a table the catalogue does not hold (the table sets create it) lists them. The
// row inserts, reads by key, copies, updates, filtered statements and deletes of a store are
// written over these descriptions: an operation names its table and values, and the kind and
// width of each value come from here.

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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
  std::string_view idColumn{};  // empty: a link table, whose rows are known by their columns alone
  bool stampsCreation = false;  // ends with CRTDATE, set to the current date by every insert
  // The other columns, in the order inserts write them; empty where the catalogue holds the table.
  std::span<const StoreColumn> columns{};

  // What the writes add, each optional.
  //
  // The columns an operation's values fill, in the order it hands them: an insert's values after
  // the new id, or an update's assignments. Empty: each value names its column (ColumnValue).
  std::span<const std::string_view> valueOrder{};
  // The key of the counter whose next id opens a history group (HISTID) for each inserted row; a
  // copy keeps its source's group. Empty: no groups.
  std::string_view historyCounter{};
  // A date column every insert and every update that changes a column writes as now (MODDATE).
  std::string_view stampedColumn{};
  // Integer columns held to 0 or 1: an insert or update writes a value below 1 as 0 and above 0 as
  // 1, a copy writes a value other than 0 as 1; a NULL stays NULL.
  std::span<const std::string_view> heldToFlag{};
  // The column that takes the current date when an insert's values do not name it, and when a row
  // is copied unless copyKeepsCreation; empty: none.
  std::string_view creationColumn{};
  bool copyKeepsCreation = false;
  // An integer column every insert and every copy writes as 1; empty: none.
  std::string_view activeColumn{};
  // The width an update declares its texts with (0: each column's own).
  int updateTextWidth = 0;
  // The columns an object is looked up by (BaseRDAImpl::find and the lookups by a text): its UUID
  // (or other unique code; empty: none) and its name.
  std::string_view uuidColumn{};
  std::string_view nameColumn{};
  // The counter new ids come from where it is not the one of the table's key (tables sharing one
  // run of ids); empty: the key's.
  std::string_view counter{};
  // The INSERT the store writes the table's rows with, one %s for the table's name; where the
  // table has an id column, a new id from its counter is bound to the first marker
  // (the explorer store's insertStatementRow). Empty: none.
  std::string_view insertStatement{};

  // The key of the counter new ids come from.
  std::string_view counterKey() const { return counter.empty() ? key.key : counter; }

  // A column by name, the id column and CRTDATE included; nullopt when the table has none.
  std::optional<StoreColumn> column(std::string_view name) const;
  // Every column in the table's own order: the id column, the others, CRTDATE.
  template <typename Visit>
  void forEachColumn(Visit&& visit) const {
    if (!idColumn.empty()) visit(StoreColumn{idColumn, ColumnKind::kInteger, 0});
    for (const StoreColumn& each : columns) visit(each);
    if (stampsCreation) visit(StoreColumn{kCreationDateColumn, ColumnKind::kDate, 0});
  }
  // Whether a column is one the writes hold to 0 or 1.
  bool holdsToFlag(std::string_view name) const;
  // Whether the table keeps a column as text: as the description lists it, else as the catalogue
  // holds it. False for a column neither knows.
  bool keepsAsText(std::string_view name) const;
};

// One table of a cascade (BaseRDAImpl::runCascade): the rows whose key column holds a cascaded
// value are deleted, or (kPointAtDefault) point that column at the default row 1 instead. A key
// the table keeps as text is bound as the values' texts. In a cascade over lists of ids, key names
// the list whose ids go, and collect (when given) the column whose values are added to the list
// of that name before the rows go, for the tables further down.
struct CascadeTable {
  enum class Action { kDelete, kPointAtDefault };
  StoreTable table;
  std::string_view key;
  std::string_view collect{};
  Action action = Action::kDelete;
};

// One column of a table as a layout writes and reads it.
struct LayoutColumn {
  std::string name;
  int type = 0;    // zrbType: 2 integer, 3 real (dates too), 4 text
  int length = 0;  // width of a text, 0 for numbers
};

// A table's columns (the catalogue's, or those the description lists) joined with its
// description: the INSERT of a whole row and the values of each column, for inserts that write
// every column and copies of a row. Made once per description and kept for the life of the
// process, so any thread may use it.
class StoreTableLayout {
 public:
  // The layout of the table; made on first use. The table has an id column, which comes first.
  static const StoreTableLayout& of(const StoreTable& table);

  // Every column, the id column first.
  const std::vector<LayoutColumn>& columns() const { return columns_; }
  // "INSERT INTO %s (<every column>) VALUES (?, ...)": the table's name goes at %s.
  const std::string& insertFormat() const { return insertFormat_; }
  // The values of every column but the id, in column order, from an insert's values in the
  // description's valueOrder: typed and sized as their columns, held to 0 or 1 where the
  // description says, the stamped and the creation column written now, the active column 1,
  // HISTID the group; a column nothing fills is NULL. values holds one value per valueOrder entry.
  std::vector<StatementParam> rowAfterId(ReposValueList values, int group = 0) const;
  // The values of every column but the id for a copy of the source's current row, whose first
  // columns are the table's own in layout order: each value as the source holds it (a NULL stays
  // NULL), typed and sized as its column; a column held to 0 or 1 written 1 unless it is 0; the
  // creation column stamped with now unless the copy keeps it, the active column 1.
  std::vector<StatementParam> copiedRow(ReposDataAccessCursor& source) const;

 private:
  // Where the value of a column (after the id) comes from, on insert and on copy.
  struct Slot {
    enum class Source { kValue, kNow, kOne, kGroup, kNull };
    enum class OnCopy { kSource, kNow, kOne };
    Source source = Source::kNull;
    OnCopy onCopy = OnCopy::kSource;
    size_t value = 0;
    bool heldToFlag = false;
  };

  explicit StoreTableLayout(const StoreTable& table);

  std::vector<LayoutColumn> columns_;
  std::vector<Slot> slots_;  // one per column after the id
  size_t valueCount_ = 0;
  std::string insertFormat_;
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
  // The value, a text declared with its column's width in table (where the table lists its
  // columns).
  StatementParam param(const StoreTable& table) const;

 private:
  std::string_view column_;
  StatementParam param_;
  bool inInsert_;
  bool asFilter_;
};

#endif  // ZORVANEX_STORES_KIT_STORE_TABLE_H_
