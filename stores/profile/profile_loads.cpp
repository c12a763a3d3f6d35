/*
 * Writes value, pattern and match-code counts to the store through loads that are begun, filled
 * row by row and ended. The public methods pass a load kind to a shared DistributionLoads, which
 * keeps one slot per kind with its mode, layout, row buffer and statement. Begin picks the data
 * access's bulk loader when there is one, and otherwise a prepared insert inside a transaction.
 * Add builds the row from the layout's column roles, so it must come between begin and end. A
 * refused row closes the load, after which further adds and the end fail until a new begin.
 */
#include "stores/profile/profile_loads.h"

#include <new>
#include <string>
#include <vector>

#include "platform/base/zrb_format.h"
#include "platform/messages/zrb_messages.h"
#include "stores/profile/profile_rdaimpl.h"

namespace {

// Indexed by the numeric value of LoadKind, so the names must stay in the enum's order. abandonAll
// casts the slot index back to a LoadKind on the same assumption.
constexpr const char* kLoadNames[] = {"frequency", "pattern", "match-code"};

const char* nameOf(LoadKind kind) { return kLoadNames[static_cast<size_t>(kind)]; }

bool isText(DistributionRole role) {
  return role == DistributionRole::kValue || role == DistributionRole::kMatchCode;
}

// The layout's columns as the table is created and bulk-loaded: texts as long as the inline
// text limit, integers with no length.
std::vector<ReposColumnInfo> columnInfos(const DistributionLayout& layout, int textLimit) {
  std::vector<ReposColumnInfo> columns;
  columns.reserve(layout.columns.size());
  for (const DistributionColumn& column : layout.columns) {
    const bool text = isText(column.role);
    columns.push_back({ZrbString(column.name), text ? ZRB_TYPE_STRING : ZRB_TYPE_INTEGER,
                       text ? textLimit : 0, column.isKey});
  }
  return columns;
}

// "INSERT INTO <table> (<quoted columns>) VALUES (?, ...)".
ZrbString insertText(const ZrbString& table, const DistributionLayout& layout,
                     const ZrbString& quote) {
  std::string columns;
  std::string markers;
  for (const DistributionColumn& column : layout.columns) {
    if (!columns.empty()) {
      columns += ", ";
      markers += ", ";
    }
    columns.append(quote.view()).append(column.name).append(quote.view());
    markers += '?';
  }
  return ZrbString(zrbFormat("INSERT INTO %s (%s) VALUES (%s)", table, columns, markers));
}

}  // namespace

bool ProfileRDAImpl::beginFrequencyLoad(int fieldId, bool shared, int batchSize) {
  return loads_.begin(LoadKind::kFrequency, frequencyLayout(shared), fieldId, batchSize,
                      StoreWhere::current());
}

bool ProfileRDAImpl::beginPatternLoad(int batchSize) {
  // The -1 stands in place of a field id because the load isn't tied to one field; each row brings
  // its own id in addPatternRow.
  return loads_.begin(LoadKind::kPattern, kPatterns, -1, batchSize, StoreWhere::current());
}

bool ProfileRDAImpl::beginMatchCodeLoad(int batchSize) {
  return loads_.begin(LoadKind::kMatchCode, kMatchCodes, -1, batchSize, StoreWhere::current());
}

bool ProfileRDAImpl::addFrequencyRow(int fieldId, const ZrbString& value,
                                     const ZrbString& matchCode, int64_t count) {
  // The last value fills the match-code id slot of the row, which this kind has no value for. It
  // reaches the store only if the layout has a column with that role.
  return loads_.add(LoadKind::kFrequency, {fieldId, value, matchCode, count, -1},
                    StoreWhere::current());
}

bool ProfileRDAImpl::addPatternRow(int fieldId, const ZrbString& pattern, int64_t count) {
  return loads_.add(LoadKind::kPattern, {fieldId, pattern, ZrbString(), count, -1},
                    StoreWhere::current());
}

bool ProfileRDAImpl::addMatchCodeRow(int fieldId, const ZrbString& value,
                                     const ZrbString& matchCode, int64_t count, int matchCodeId) {
  return loads_.add(LoadKind::kMatchCode, {fieldId, value, matchCode, count, matchCodeId},
                    StoreWhere::current());
}

// The argument is ignored: the field whose table gets indexed is the one remembered by begin.
bool ProfileRDAImpl::endFrequencyLoad(int) {
  return loads_.end(LoadKind::kFrequency, StoreWhere::current());
}

bool ProfileRDAImpl::endPatternLoad(int) {
  return loads_.end(LoadKind::kPattern, StoreWhere::current());
}

bool ProfileRDAImpl::endMatchCodeLoad(int) {
  return loads_.end(LoadKind::kMatchCode, StoreWhere::current());
}

// Open loads are rolled back before StoreImpl::release, since abandoning one still uses the data
// access. Without a data access that step is skipped, because abandon dereferences it unchecked.
void ProfileRDAImpl::release() {
  if (getDataAccess() != nullptr) loads_.abandonAll("the store is released", StoreWhere::current());
  ruleLog_.abandon();
  StoreImpl::release();
}

void DistributionLoads::abandonAll(std::string_view why, StoreWhere where) {
  for (size_t kind = 0; kind < loads_.size(); ++kind) {
    if (loads_[kind].mode != DistributionLoad::Mode::kIdle)
      abandon(static_cast<LoadKind>(kind), why, where);
  }
}

bool DistributionLoads::begin(LoadKind kind, const DistributionLayout& layout, int fieldId,
                              int batchSize, StoreWhere where) {
  if (!store_.hasDataAccess(where)) return false;
  ReposDataAccess& dataAccess = *store_.getDataAccess();
  const bool bulk = dataAccess.isBulkLoadAvailable();
  if (bulk) {
    // The data access holds one bulk load at a time and a new begin would drop the open one's
    // rows: a load of another kind must end first.
    for (size_t other = 0; other < loads_.size(); ++other) {
      // An open load of the same kind is no obstacle here, as it is abandoned just below. Without
      // bulk loading this check is skipped, and loads of different kinds may be open together.
      if (other == static_cast<size_t>(kind) || loads_[other].mode != DistributionLoad::Mode::kBulk)
        continue;
      store_.logError(
          zrbStringFormat("The %s load cannot begin while the %s load holds the bulk load",
                          nameOf(kind), kLoadNames[other]),
          where);
      return false;
    }
  }
  if (load(kind).mode != DistributionLoad::Mode::kIdle) {
    abandon(kind, "a new load of its kind begins", where);
  }

  DistributionLoad& open = load(kind);
  // Only the address is kept and later adds read the columns through it, so the layout must
  // outlive the load.
  open.layout = &layout;
  open.fieldId = fieldId;
  open.textLimit = dataAccess.getMaxTextLength();
  const std::vector<ReposColumnInfo> columns = columnInfos(layout, open.textLimit);
  const int index = layout.ownTable ? fieldId : -1;
  // A layout with its own table gets one per field, named by the table key followed by the field
  // id, so field 12 ends in 12. The table must exist before a bulk load or insert can name it.
  if (layout.ownTable &&
      !dataAccess.createTable(zrbStringFormat("%s%d", layout.table.key, fieldId), columns)) {
    store_.logFailure(where);
    return false;
  }
  // A begin that fails after the field's table was made takes the table back.
  auto undoTable = [&] {
    if (layout.ownTable)
      dataAccess.dropTable(dataAccess.getTableName(layout.table.key, false, index));
  };
  try {
    // Sizes the row once for the layout, so add can assign by column index, and reserves the cut
    // buffer ahead of the rows.
    open.row.assign(layout.columns.size(), StatementParam());
    if (open.textLimit > 0) open.cut.reserve(static_cast<size_t>(open.textLimit));
  } catch (const std::bad_alloc&) {
    store_.failWithMessage(kCatalogProfileEngine, ZRMSG_PE_CUT_BUFFER_FAILED, nullptr, where);
    undoTable();
    return false;
  }

  if (bulk) {
    if (!dataAccess.bulkLoadBegin(batchSize > 0 ? batchSize : 100,
                                  dataAccess.getTableName(layout.table.key, false, index),
                                  &columns)) {
      store_.logFailure(where);
      undoTable();
      return false;
    }
    open.mode = DistributionLoad::Mode::kBulk;
    return true;
  }

  // A failed begin takes its level back itself: nothing to end.
  if (!dataAccess.beginTransaction(false, nullptr)) {
    store_.logFailure(where);
    undoTable();
    return false;
  }
  open.statement = store_.prepare(insertText(dataAccess.getTableName(layout.table.key, true, index),
                                             layout, dataAccess.getIdentifierQuote()),
                                  where);
  if (open.statement == nullptr) {
    dataAccess.endTransaction(false);
    undoTable();
    return false;
  }
  for (size_t i = 0; i < columns.size(); ++i) {
    open.statement->setParameterInfo(static_cast<int>(i), columns[i].type, columns[i].length);
  }
  // The mode is set as the last step in both branches. Any earlier failure leaves the slot idle,
  // so add and end refuse it.
  open.mode = DistributionLoad::Mode::kStatement;
  return true;
}

bool DistributionLoads::needsCut(const DistributionLoad& open, LoadKind kind,
                                 const ZrbString& value) {
  // A text of textLimit bytes or more would be stored as a long-text reference.
  return kind == LoadKind::kFrequency && open.textLimit >= 1 &&
         value.length() >= static_cast<size_t>(open.textLimit);
}

ZrbString DistributionLoads::cutValue(DistributionLoad& open, const ZrbString& value) {
  // The cut keeps at most textLimit - 1 bytes and never ends inside a UTF-8 character.
  const std::string_view text = value.view();
  size_t end = static_cast<size_t>(open.textLimit) - 1;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  open.cut.assign(text.substr(0, end));
  return ZrbString(open.cut);
}

bool DistributionLoads::add(LoadKind kind, const Row& values, StoreWhere where) {
  if (!store_.hasDataAccess(where)) return false;
  DistributionLoad& open = load(kind);
  if (open.mode == DistributionLoad::Mode::kIdle) {
    store_.logError(zrbStringFormat("No %s load is open: the row is not stored", nameOf(kind)),
                    where);
    return false;
  }
  try {
    for (size_t i = 0; i < open.layout->columns.size(); ++i) {
      StatementParam& param = open.row[i];
      switch (open.layout->columns[i].role) {
        case DistributionRole::kField:
          param = StatementParam(values.fieldId);
          break;
        case DistributionRole::kValue:
          param = needsCut(open, kind, values.value)
                      ? StatementParam::text(cutValue(open, values.value), open.textLimit)
                      : StatementParam::text(values.value, open.textLimit);
          break;
        case DistributionRole::kMatchCode:
          param = StatementParam::text(values.matchCode, open.textLimit);
          break;
        case DistributionRole::kCount:
          param = StatementParam::integer(values.count);
          break;
        case DistributionRole::kMatchCodeId:
          param = StatementParam(values.matchCodeId);
          break;
      }
    }
  } catch (const std::bad_alloc&) {
    store_.failWithMessage(kCatalogProfileEngine, ZRMSG_PE_CUT_BUFFER_FAILED, nullptr, where);
    closeFailed(kind, where);
    return false;
  }
  if (open.mode == DistributionLoad::Mode::kBulk) {
    if (store_.getDataAccess()->bulkLoadRow(open.row)) return true;
    store_.logFailure(where);
  } else {
    if (open.statement->executeWith(open.row)) return true;
    store_.logError(open.statement->getErrorMessage(), where);
  }
  closeFailed(kind, where);
  return false;
}

void DistributionLoads::closeFailed(LoadKind kind, StoreWhere where) {
  DistributionLoad& open = load(kind);
  ReposDataAccess& dataAccess = *store_.getDataAccess();
  // The mode is saved before the slot is reset, since it decides below how the store side is
  // closed.
  const DistributionLoad::Mode mode = open.mode;
  open.mode = DistributionLoad::Mode::kIdle;
  open.statement.reset();
  // A row the loader refused has dropped the bulk load and its rows already (the row always has
  // the load's width, the one refusal that keeps a load).
  if (mode == DistributionLoad::Mode::kBulk) return;
  // A shared table holds rows of many fields, so the whole load is rolled back, including rows
  // accepted before the failure.
  if (!open.layout->ownTable) {
    dataAccess.endTransaction(false);
    return;
  }
  // A field's own table keeps the rows stored before the failure, with its indexes.
  if (!dataAccess.endTransaction(true) || !dataAccess.createFrequencyIndexes(open.fieldId)) {
    store_.logFailure(where);
  }
}

bool DistributionLoads::end(LoadKind kind, StoreWhere where) {
  if (!store_.hasDataAccess(where)) return false;
  DistributionLoad& open = load(kind);
  if (open.mode == DistributionLoad::Mode::kIdle) {
    store_.logError(zrbStringFormat("No %s load is open to end", nameOf(kind)), where);
    return false;
  }
  ReposDataAccess& dataAccess = *store_.getDataAccess();
  const DistributionLoad::Mode mode = open.mode;
  // The slot becomes idle before the commit is tried, so a failed end can't be repeated; the load
  // has to be begun again.
  open.mode = DistributionLoad::Mode::kIdle;
  open.statement.reset();
  const bool stored = mode == DistributionLoad::Mode::kBulk ? dataAccess.bulkLoadEnd(true)
                                                            : dataAccess.endTransaction(true);
  if (!stored) {
    store_.logFailure(where);
    return false;
  }
  // A field's own table is indexed once its rows are in.
  if (open.layout->ownTable && !dataAccess.createFrequencyIndexes(open.fieldId)) {
    store_.logFailure(where);
    return false;
  }
  return true;
}

void DistributionLoads::abandon(LoadKind kind, std::string_view why, StoreWhere where) {
  DistributionLoad& open = load(kind);
  ReposDataAccess& dataAccess = *store_.getDataAccess();
  store_.logAt(
      ZR_LOG_WARNING,
      zrbStringFormat("The %s load that was not ended is rolled back: %s", nameOf(kind), why),
      where);
  // The statement is let go before the transaction is rolled back, and the saved mode picks
  // between dropping the bulk rows and undoing the inserts. Callers make sure the load is not
  // idle, as there would be nothing to roll back.
  const DistributionLoad::Mode mode = open.mode;
  open.mode = DistributionLoad::Mode::kIdle;
  open.statement.reset();
  if (mode == DistributionLoad::Mode::kBulk) {
    dataAccess.bulkLoadEnd(false);
  } else {
    dataAccess.endTransaction(false);
  }
}
