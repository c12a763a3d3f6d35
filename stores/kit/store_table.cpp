/*
 * Turns table descriptions into what a store binds: the INSERT text and the typed, sized values of
 * a row. StoreTableLayout::of builds one layout per description, settling once where each column
 * after the id gets its value; rowAfterId and copiedRow then only walk those slots. columns_ holds
 * the id at index 0 while slots_ starts after it, so slot i belongs to column i + 1. The catalogue
 * index and the layout map are shared between threads: the first is built by a static initialiser,
 * the second is guarded by a mutex.
 */
#include "stores/kit/store_table.h"

#include <algorithm>
#include <cassert>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "catalog/repos_catalog.h"
#include "zorvanex/zr_repos_cursor.h"

namespace {

constexpr std::string_view kHistoryColumn = "HISTID";

bool contains(std::span<const std::string_view> names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

int zrbTypeOf(ColumnKind kind) {
  switch (kind) {
    case ColumnKind::kText:
      return ZRB_TYPE_STRING;
    case ColumnKind::kDate:
      return ZRB_TYPE_REAL;
    case ColumnKind::kInteger:
      break;
  }
  return ZRB_TYPE_INTEGER;
}

// The columns of a table the catalogue holds, in catalogue order: the main catalogue's, else the
// NCOA catalogue's. The catalogues are constant data: they are indexed by table once, on first
// use, and the lists stay valid for the life of the process (any thread may read them).
const std::vector<LayoutColumn>& catalogueColumns(TableKey table) {
  using Index = std::map<std::string, std::vector<LayoutColumn>, std::less<>>;
  static const Index index = [] {
    Index byTable;
    const auto add = [](Index& into, std::span<const ReposColumnDef> rows) {
      for (const ReposColumnDef& row : rows) {
        if (row.table == nullptr || row.column == nullptr) continue;
        into[row.table].push_back({row.column, row.type, row.length});
      }
    };
    add(byTable, reposTableDefRows());
    Index ncoa;
    add(ncoa, ncoaTableDefRows());
    // try_emplace leaves a table already indexed from the main catalogue untouched, so a table in
    // both keeps the main column list whole; the two lists are never merged.
    for (auto& [name, columns] : ncoa) byTable.try_emplace(name, std::move(columns));
    return byTable;
  }();
  static const std::vector<LayoutColumn> kNone;
  const auto found = index.find(table.key);
  return found == index.end() ? kNone : found->second;
}

// A value as its column stores it.
StatementParam asColumn(const StatementParam& given, const LayoutColumn& column, bool heldToFlag) {
  StatementParam value = given;
  if (heldToFlag && !value.isNull()) {
    // The clamp runs on the 64-bit value before the narrowing cast: -5 gives 0 and 7 gives 1, and
    // 4294967296 gives 1 where casting first could have cut it to 0.
    value = StatementParam(static_cast<int>(std::clamp<int64_t>(value.value.asInt64(), 0, 1)));
  }
  if (column.type == ZRB_TYPE_STRING) value.length = column.length;
  return value;
}

// A value read from a row, as its column stores it; a NULL stays a NULL of the column's type.
StatementParam copied(const ZrbDatavar& read, const LayoutColumn& column, bool heldToFlag) {
  if (read.isNull()) return StatementParam::null(column.type);
  switch (column.type) {
    case ZRB_TYPE_INTEGER:
      return heldToFlag ? StatementParam(read.asBool() ? 1 : 0)
                        : StatementParam::integer(read.asInt64());
    case ZRB_TYPE_REAL:
      return StatementParam(read.asDouble());
    default:
      return StatementParam::text(read.asString(), column.length);
  }
}

}  // namespace

std::optional<StoreColumn> StoreTable::column(std::string_view name) const {
  // The id column and CRTDATE are not expected in columns, so they are answered from their own
  // fields. The emptiness test keeps an empty name from matching a link table's missing id column.
  if (!idColumn.empty() && name == idColumn) return StoreColumn{idColumn, ColumnKind::kInteger, 0};
  if (stampsCreation && name == kCreationDateColumn) {
    return StoreColumn{kCreationDateColumn, ColumnKind::kDate, 0};
  }
  for (const StoreColumn& each : columns) {
    if (each.name == name) return each;
  }
  return std::nullopt;
}

bool StoreTable::holdsToFlag(std::string_view name) const { return contains(heldToFlag, name); }

bool StoreTable::keepsAsText(std::string_view name) const {
  if (!columns.empty()) {
    const std::optional<StoreColumn> listed = column(name);
    return listed.has_value() && listed->kind == ColumnKind::kText;
  }
  for (const LayoutColumn& each : catalogueColumns(key)) {
    if (each.name == name) return each.type == ZRB_TYPE_STRING;
  }
  return false;
}

StatementParam ColumnValue::param(const StoreTable& table) const {
  StatementParam value = param_;
  if (value.type == ZRB_TYPE_STRING) {
    const std::optional<StoreColumn> column = table.column(column_);
    // A table that leaves its columns to the catalogue finds no text column here, so the value
    // keeps the length it came with.
    if (column.has_value()) value.length = column->width;
  }
  return value;
}

StoreTableLayout::StoreTableLayout(const StoreTable& table) {
  if (table.columns.empty()) {
    columns_ = catalogueColumns(table.key);
  } else {
    table.forEachColumn([&](const StoreColumn& column) {
      columns_.push_back({std::string(column.name), zrbTypeOf(column.kind), column.width});
    });
  }
  // The id must come first: the loop below gives column 0 a name and a marker but no slot, and
  // both row builders leave that first marker to the new id.
  assert(!columns_.empty() && columns_.front().name == table.idColumn);
  valueCount_ = table.valueOrder.size();
  std::string names, markers;
  for (size_t i = 0; i < columns_.size(); ++i) {
    names += (i == 0 ? "" : ", ") + columns_[i].name;
    markers += i == 0 ? "?" : ", ?";
    if (i == 0) continue;
    Slot slot;
    const std::string_view name = columns_[i].name;
    const auto value = std::find(table.valueOrder.begin(), table.valueOrder.end(), name);
    // The first match wins, so a column named in valueOrder takes the caller's value even if it is
    // also the stamped, creation or active column. With valueOrder {"A", "B"}, column B reads
    // values[1]. A column that matches no branch keeps kNull.
    if (value != table.valueOrder.end()) {
      slot.source = Slot::Source::kValue;
      slot.value = static_cast<size_t>(value - table.valueOrder.begin());
    } else if (name == table.stampedColumn || name == table.creationColumn ||
               (table.stampsCreation && name == kCreationDateColumn)) {
      slot.source = Slot::Source::kNow;
    } else if (name == table.activeColumn) {
      slot.source = Slot::Source::kOne;
    } else if (!table.historyCounter.empty() && name == kHistoryColumn) {
      slot.source = Slot::Source::kGroup;
    }
    // The copy rule is chosen apart from the insert source. Columns not named here stay kSource,
    // so a copy carries over the stamped column and HISTID as the source row has them.
    if (name == table.creationColumn && !table.copyKeepsCreation) slot.onCopy = Slot::OnCopy::kNow;
    if (name == table.activeColumn) slot.onCopy = Slot::OnCopy::kOne;
    slot.heldToFlag = table.holdsToFlag(name);
    slots_.push_back(slot);
  }
  insertFormat_ = "INSERT INTO %s (" + names + ") VALUES (" + markers + ")";
}

const StoreTableLayout& StoreTableLayout::of(const StoreTable& table) {
  static std::mutex guard;
  static std::map<const StoreTable*, std::unique_ptr<StoreTableLayout>> layouts;
  const std::lock_guard lock(guard);
  // Layouts are keyed by the description's address, not its content, so a description must stay
  // alive and unchanged at one address; another one later placed there would get the old layout.
  // If building throws, the entry stays null and the next call tries again.
  std::unique_ptr<StoreTableLayout>& layout = layouts[&table];
  if (layout == nullptr) layout.reset(new StoreTableLayout(table));
  return *layout;
}

std::vector<StatementParam> StoreTableLayout::rowAfterId(ReposValueList values, int group) const {
  assert(values.size() == valueCount_);
  std::vector<StatementParam> row;
  row.reserve(slots_.size());
  for (size_t i = 0; i < slots_.size(); ++i) {
    const LayoutColumn& column = columns_[i + 1];
    const Slot& slot = slots_[i];
    switch (slot.source) {
      case Slot::Source::kValue:
        row.push_back(asColumn(values[slot.value], column, slot.heldToFlag));
        break;
      case Slot::Source::kNow:
        row.emplace_back(ZrbDate::currentDate());
        break;
      case Slot::Source::kOne:
        row.emplace_back(1);
        break;
      case Slot::Source::kGroup:
        row.emplace_back(group);
        break;
      case Slot::Source::kNull:
        row.push_back(StatementParam::null(column.type));
        break;
    }
  }
  return row;
}

std::vector<StatementParam> StoreTableLayout::copiedRow(ReposDataAccessCursor& source) const {
  std::vector<StatementParam> row;
  row.reserve(slots_.size());
  for (size_t i = 0; i < slots_.size(); ++i) {
    const Slot& slot = slots_[i];
    switch (slot.onCopy) {
      case Slot::OnCopy::kNow:
        row.emplace_back(ZrbDate::currentDate());
        break;
      case Slot::OnCopy::kOne:
        row.emplace_back(1);
        break;
      case Slot::OnCopy::kSource:
        // The cursor must already stand on the row to copy. Its column 0 is the source's id, which
        // is skipped, hence i + 1 for both the cursor and columns_.
        row.push_back(
            copied(source.getValue(static_cast<int>(i + 1)), columns_[i + 1], slot.heldToFlag));
        break;
    }
  }
  return row;
}
