#ifndef ZORVANEX_STORES_NCOA_NCOA_TABLES_H_
#define ZORVANEX_STORES_NCOA_NCOA_TABLES_H_

// The NCOA tables as the store writes and reads them. A table's columns, their order, types and
// widths are the NCOA catalogue's; a descriptor adds only what the catalogue does not say: the
// key column, the id counters, whether MODDATE is stamped, the columns held to 0 or 1, the order
// in which the insert's arguments name the columns and what a copy of a row writes afresh.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dataaccess/statement_param.h"
#include "stores/kit/base_rda_impl.h"

class ReposDataAccessCursor;

inline constexpr TableKey kNCOALO{"NCOALO"};
inline constexpr TableKey kNCOAPO{"NCOAPO"};
inline constexpr TableKey kNCOALI{"NCOALI"};
inline constexpr TableKey kNCOAPL{"NCOAPL"};
inline constexpr TableKey kNCOABR{"NCOABR"};
inline constexpr TableKey kNCOAPB{"NCOAPB"};
inline constexpr TableKey kNCOAPA{"NCOAPA"};
inline constexpr TableKey kNCOAEX{"NCOAEX"};
inline constexpr TableKey kNCOAED{"NCOAED"};

// What the store adds to the catalogue for one table.
struct NcoaTable {
  TableKey table{};
  std::string_view keyColumn{};   // the row id, drawn from rowCounter on insert
  std::string_view rowCounter{};  // key of the row ids' counter
  // Key of the history groups' counter; empty: no groups. An insert draws a new group for the
  // row's HISTID; a copy keeps its source's.
  std::string_view historyCounter{};
  bool stampsModDate = false;  // MODDATE takes the current date on insert
  // The columns the insert's arguments fill, in the order of the arguments; the key, a stamped
  // MODDATE, HISTID, the creation column and the active column are not among them unless an
  // argument names them, and a column nothing fills is written NULL.
  std::span<const std::string_view> arguments{};
  // Integer columns held to 0 or 1: on insert below 1 is written 0, above 0 is written 1; on copy
  // a value other than 0 is written 1. A NULL stays NULL.
  std::span<const std::string_view> heldToFlag{};
  // The column that takes the current date when an insert's arguments do not name it, and when a
  // row is copied unless copyKeepsCreation; empty: none.
  std::string_view creationColumn{};
  bool copyKeepsCreation = false;
  // An integer column every insert and every copy writes as 1; empty: none.
  std::string_view activeColumn{};
};

// How an update of a table's row names its columns.
struct NcoaUpdate {
  TableKey table;
  std::string_view keyColumn;  // the WHERE column
  bool stampsModDate = false;  // MODDATE takes the current date whenever a column is given
  // The columns in the order in which they enter SET; an update hands its values in this order.
  std::span<const std::string_view> setOrder;
  // An integer column held to 0 or 1 when given; empty: none.
  std::string_view clamped;
};

// The updates of the party copies a PAF holds; their table and key column also serve the lists
// of the copies.
extern const NcoaUpdate kPAFListOwnerUpdate;
extern const NcoaUpdate kPAFLicenseeUpdate;
extern const NcoaUpdate kPAFBrokerUpdate;

// The width with which an update declares a text value.
inline constexpr int kNcoaTextWidth = 255;

// One column of a table as the catalogue gives it.
struct NcoaColumn {
  std::string name;
  int type = 0;    // zrbType: 2 integer, 3 real (dates too), 4 text
  int length = 0;  // width of a text, 0 for numbers
};

// A table's catalogue columns joined with the descriptor: made once per table and kept for the
// life of the process, so any thread may use it.
class NcoaTableLayout {
 public:
  // The layout of the table; made from the catalogue on first use.
  static const NcoaTableLayout& of(const NcoaTable& table);

  // The catalogue's columns of the table, in catalogue order (the key first).
  const std::vector<NcoaColumn>& columns() const { return columns_; }
  // "INSERT INTO %s (<every column>) VALUES (?, ...)": the table's name goes at %s.
  const std::string& insertFormat() const { return insertFormat_; }
  // The values of every column but the key, in column order, from the insert's arguments in
  // argument order: typed and sized as their columns, held to 0 or 1 where the descriptor says,
  // MODDATE and the creation column stamped with now, the active column 1, HISTID the group.
  // arguments must hold one value per argument of the descriptor.
  std::vector<StatementParam> rowAfterKey(ReposValueList arguments, int group = 0) const;
  // The values of every column but the key for a copy of the source's current row, whose first
  // columns are the table's own in catalogue order: each value as the source holds it (a NULL
  // stays NULL), typed and sized as its column; a column held to 0 or 1 written 1 unless it is 0;
  // the creation column stamped with now unless the copy keeps it, the active column 1.
  std::vector<StatementParam> copiedRow(ReposDataAccessCursor& source) const;

 private:
  // Where the value of a column (after the key) comes from, on insert and on copy.
  struct Slot {
    enum class Source { kArgument, kNow, kOne, kGroup, kNull };
    enum class OnCopy { kSource, kNow, kOne };
    Source source = Source::kNull;
    OnCopy onCopy = OnCopy::kSource;
    size_t argument = 0;
    bool heldToFlag = false;
  };

  explicit NcoaTableLayout(const NcoaTable& table);

  std::vector<NcoaColumn> columns_;
  std::vector<Slot> slots_;  // one per column after the key
  size_t argumentCount_ = 0;
  std::string insertFormat_;
};

#endif  // ZORVANEX_STORES_NCOA_NCOA_TABLES_H_
