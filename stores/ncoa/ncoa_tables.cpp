/*
 * Turns a table description and the catalogue's column rows into a layout: the INSERT text and,
 * for each column after the key, where its value comes from on a new row and on a copied one.
 * NcoaTableLayout::of builds a layout at first use and hands out the same one afterwards.
 * rowAfterKey and copiedRow walk the same slots, so both return values in the order of the
 * INSERT's markers. The key has no slot: slot i belongs to column i + 1, and the caller has to
 * supply the key's value ahead of the returned row.
 */
#include "stores/ncoa/ncoa_tables.h"

#include <algorithm>
#include <cassert>
#include <map>
#include <memory>
#include <mutex>

#include "catalog/repos_catalog.h"
#include "zorvanex/zr_repos_cursor.h"
#include "zorvanex/zrb_date.h"

namespace {

constexpr std::string_view kModDate = "MODDATE";
constexpr std::string_view kHistory = "HISTID";

bool contains(std::span<const std::string_view> names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The value of an argument as its column stores it.
StatementParam asColumn(const StatementParam& given, const NcoaColumn& column, bool heldToFlag) {
  StatementParam value = given;
  // A NULL flag stays NULL; other values are clamped, so 5 is stored as 1 and -3 as 0.
  if (heldToFlag && !value.isNull()) {
    value = StatementParam(static_cast<int>(std::clamp<int64_t>(value.value.asInt64(), 0, 1)));
  }
  if (column.type == ZRB_TYPE_STRING) value.length = column.length;
  return value;
}

// A value read from a row, as its column stores it; a NULL stays a NULL of the column's type.
StatementParam copied(const ZrbDatavar& read, const NcoaColumn& column, bool heldToFlag) {
  // The NULL is given the column's type, since the value read is not asked for one.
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

NcoaTableLayout::NcoaTableLayout(const NcoaTable& table) {
  // The catalogue lists all tables in one sequence, so the loop runs to its end and keeps this
  // table's rows in their order there.
  for (int position = 0;; ++position) {
    const ReposColumnDef* row = getNcoaTableDef(position, false);
    if (row == nullptr) break;
    if (row->table == nullptr || row->column == nullptr) continue;
    if (table.table.key != row->table) continue;
    columns_.push_back({row->column, row->type, row->length});
  }
  // The key has to come first, because the loop below gives column 0 no slot.
  assert(!columns_.empty() && columns_.front().name == table.keyColumn);
  argumentCount_ = table.arguments.size();
  std::string names, markers;
  // For columns A, B and C this gives "A, B, C" and "?, ?, ?".
  for (size_t i = 0; i < columns_.size(); ++i) {
    names += (i == 0 ? "" : ", ") + columns_[i].name;
    markers += i == 0 ? "?" : ", ?";
    if (i == 0) continue;
    Slot slot;
    const std::string_view name = columns_[i].name;
    // A column named among the arguments takes the caller's value even if it is also a stamped,
    // active or history column, as the other sources are tried only after this one.
    const auto argument = std::find(table.arguments.begin(), table.arguments.end(), name);
    if (argument != table.arguments.end()) {
      slot.source = Slot::Source::kArgument;
      slot.argument = static_cast<size_t>(argument - table.arguments.begin());
    } else if ((table.stampsModDate && name == kModDate) || name == table.creationColumn) {
      slot.source = Slot::Source::kNow;
    } else if (name == table.activeColumn) {
      slot.source = Slot::Source::kOne;
    } else if (!table.historyCounter.empty() && name == kHistory) {
      slot.source = Slot::Source::kGroup;
    }
    // What a copy writes is chosen apart from the insert's source: a creation date passed as an
    // argument on insert is still written afresh on a copy, unless copyKeepsCreation is set.
    if (name == table.creationColumn && !table.copyKeepsCreation) slot.onCopy = Slot::OnCopy::kNow;
    if (name == table.activeColumn) slot.onCopy = Slot::OnCopy::kOne;
    slot.heldToFlag = contains(table.heldToFlag, name);
    slots_.push_back(slot);
  }
  insertFormat_ = "INSERT INTO %s (" + names + ") VALUES (" + markers + ")";
}

const NcoaTableLayout& NcoaTableLayout::of(const NcoaTable& table) {
  static std::mutex guard;
  static std::map<const NcoaTable*, std::unique_ptr<NcoaTableLayout>> layouts;
  // Held while a layout is built, so two threads cannot build the same one. Entries are keyed by
  // the description's address and never removed, which keeps the returned reference valid after
  // the lock is released.
  const std::lock_guard lock(guard);
  std::unique_ptr<NcoaTableLayout>& layout = layouts[&table];
  if (layout == nullptr) layout.reset(new NcoaTableLayout(table));
  return *layout;
}

std::vector<StatementParam> NcoaTableLayout::rowAfterKey(ReposValueList arguments,
                                                         int group) const {
  // Slots index into the arguments by position, so a shorter list would be read past its end.
  assert(arguments.size() == argumentCount_);
  std::vector<StatementParam> row;
  row.reserve(slots_.size());
  for (size_t i = 0; i < slots_.size(); ++i) {
    const NcoaColumn& column = columns_[i + 1];
    const Slot& slot = slots_[i];
    switch (slot.source) {
      case Slot::Source::kArgument:
        row.push_back(asColumn(arguments[slot.argument], column, slot.heldToFlag));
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

// Reads the cursor's current row, whose first columns must be the table's in catalogue order;
// position 0, the key, is skipped because the copy gets a new one.
std::vector<StatementParam> NcoaTableLayout::copiedRow(ReposDataAccessCursor& source) const {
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
        row.push_back(
            copied(source.getValue(static_cast<int>(i + 1)), columns_[i + 1], slot.heldToFlag));
        break;
    }
  }
  return row;
}
