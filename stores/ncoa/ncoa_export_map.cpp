// The export column map: the columns of NCOAEX and the statistics fields of a run, with the values
// the host sets for the next run.

#include <atomic>
#include <new>
#include <string_view>

#include "catalog/repos_catalog.h"
#include "platform/messages/zrb_messages.h"
#include "stores/ncoa/ncoa_rdaimpl.h"

namespace {

// Builds the list of export columns from the catalog once per object, after which a column is
// addressed by its index. The map must be built before values are set, since an empty one has no
// valid index. Values are then set one by one, insertExportRun writes them out, and clearing them
// keeps the columns for the next run. The counter below makes a build fail on purpose; a negative
// number turns that off.
std::atomic<int> mapBuildFailsAfter{-1};

// The characters of a UTF-8 text: every byte that does not continue a character.
int characters(std::string_view text) {
  int count = 0;
  // A two-byte letter such as C3 A9 counts once: C3 masked with C0 gives C0, while A9 gives 80 and
  // is skipped.
  for (const char byte : text) count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
  return count;
}

}  // namespace

void NCOARDAImpl::failExportMapBuildForTesting(int entriesBeforeFailure) {
  mapBuildFailsAfter = entriesBeforeFailure;
}

bool NCOARDAImpl::buildExportColumnMap() {
  if (!exportColumns_.empty()) return true;
  try {
    // The false pass runs first so that the columns of NCOAEX take indexes 0 to 3, which
    // writeExportRun and getExportRuns rely on; the statistics fields follow from 4.
    for (bool exportList : {false, true}) {
      for (int position = 0;; ++position) {
        const ReposColumnDef* row = getNcoaTableDef(position, exportList);
        if (row == nullptr) break;
        if (row->column == nullptr || kNCOAEX.key != row->table) continue;
        // With a limit of 2, two entries go in and the third throws, taking the same path as a
        // real allocation failure.
        const int failsAfter = mapBuildFailsAfter.load();
        if (failsAfter >= 0 && exportColumns_.size() >= static_cast<size_t>(failsAfter)) {
          throw std::bad_alloc();
        }
        exportColumns_.push_back({ZrbString(row->column), ZrbDatavar(), row->type, row->length});
      }
    }
  } catch (const std::bad_alloc&) {
    failWithMessage(ZRMSG_RL_OUT_OF_MEMORY, nullptr);
    return false;
  }
  return true;
}

NCOAExportColumn* NCOARDAImpl::exportColumn(int index) {
  if (index < 0 || static_cast<size_t>(index) >= exportColumns_.size()) return nullptr;
  return &exportColumns_[static_cast<size_t>(index)];
}

bool NCOARDAImpl::setExportColumnValue(int index, const ZrbDatavar& value) {
  NCOAExportColumn* column = exportColumn(index);
  if (column == nullptr) {
    ZR_LOG(getLogger(), ZR_LOG_ERROR, "Couldn't find column [%d]", index);
    return false;
  }
  if (value.getType() == ZRB_TYPE_STRING && characters(value.stringView()) > column->length) {
    ZR_LOG(getLogger(), ZR_LOG_WARNING,
           "Column [%s] value [%s] too large, check DAC log to see if DBMS complained about this "
           "insert",
           column->name, value.stringView());
  }
  if (getLogger()->isEnabled(ZR_LOG_INFO)) {
    ZR_LOG(getLogger(), ZR_LOG_INFO, "Column [%s] value [%s]", column->name, value.asString());
  }
  // A string found too long above is only logged; it is still stored whole.
  column->value = value;
  return true;
}

bool NCOARDAImpl::clearExportColumnValues() {
  for (NCOAExportColumn& column : exportColumns_) column.value.setNull();
  return true;
}
