#include <string>

#include "dataaccess/rda_base_impl.h"
#include "platform/dac/dac.h"
#include "platform/messages/zrb_messages.h"

// The frame of a bulk load, the same on both back ends: names checked before they reach SQL, one
// transaction per load, and a load that ends in any way but a commit stores nothing.

namespace {

// The literal texts callers of the loader have always seen in the log.
constexpr const char* kBadColumnList = "Invalid bulk load column list";
constexpr const char* kNotOpen = "Bulk load not initialized";
constexpr const char* kWrongCount = "Num of insert values doesn't match column count";

}  // namespace

bool RDA_BaseImpl::bulkLoadBegin_INT(int batchSize, const ZrbString& table,
                                     const std::vector<ReposColumnInfo>* columns) {
  lastError_.setNull();
  if (bulkLoadColumns_ > 0) {
    ZR_LOG(logger_, ZR_LOG_WARNING,
           "RDA::bulkLoadBegin [%s] a bulk load was still open: its rows are discarded",
           traceName());
    bulkLoadAbandon_INT();
  }
  if (columns == nullptr || columns->empty()) {
    fail_INT(ZrbString(kBadColumnList));
    return false;
  }
  auto refuseName = [&](std::string_view name) {
    fail_INT(zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary, ZRMSG_RL_BAD_SQL_NAME,
                             name));
    return false;
  };
  // A bare table name belongs to the owner's schema, whatever the connection's search path says.
  const std::string_view text = table.view();
  const size_t dot = text.find('.');
  const std::string_view name = dot == std::string_view::npos ? text : text.substr(dot + 1);
  const ZrbString schema =
      dot == std::string_view::npos ? getSchema_INT() : ZrbString(text.substr(0, dot));
  if (!dacIsValidIdentifier(name) ||
      (dot != std::string_view::npos && !dacIsValidIdentifier(schema.view()))) {
    return refuseName(text);
  }
  for (const ReposColumnInfo& column : *columns) {
    if (!dacIsValidIdentifier(column.name.view())) return refuseName(column.name.view());
  }
  // The frame's own begin: a database scripting its DDL still loads its rows as one.
  if (!RDA_BaseImpl::beginTransaction_INT(true, nullptr)) return false;
  if (!bulkWriterOpen_INT(batchSize, schema.view(), name, *columns)) {
    const ZrbString reason = lastError_;
    bulkWriterDiscard_INT();
    RDA_BaseImpl::endTransaction_INT(false);
    lastError_ = reason;
    return false;
  }
  bulkLoadColumns_ = static_cast<int>(columns->size());
  return true;
}

bool RDA_BaseImpl::bulkLoadRow_INT(ReposValueList values) {
  lastError_.setNull();
  if (bulkLoadColumns_ == 0) {
    fail_INT(ZrbString(kNotOpen));
    return false;
  }
  // A row of the wrong width is refused before it reaches the writer; the load goes on.
  if (static_cast<int>(values.size()) != bulkLoadColumns_) {
    fail_INT(ZrbString(kWrongCount));
    return false;
  }
  if (bulkWriterAddRow_INT(values)) return true;
  const ZrbString reason = lastError_;
  bulkLoadAbandon_INT();
  lastError_ = reason;
  return false;
}

bool RDA_BaseImpl::bulkLoadEnd_INT(bool commit) {
  lastError_.setNull();
  if (bulkLoadColumns_ == 0) {
    fail_INT(ZrbString(kNotOpen));
    return false;
  }
  if (!commit) {
    bulkLoadAbandon_INT();
    return true;
  }
  bulkLoadColumns_ = 0;
  releaseBulkLoadHold_INT();
  const bool finished = bulkWriterFinish_INT();
  const ZrbString reason = lastError_;
  bulkWriterDiscard_INT();
  if (!finished) {
    RDA_BaseImpl::endTransaction_INT(false);
    lastError_ = reason;
    return false;
  }
  return RDA_BaseImpl::endTransaction_INT(true);
}

void RDA_BaseImpl::bulkLoadAbandon_INT() {
  if (bulkLoadColumns_ == 0) return;
  bulkLoadColumns_ = 0;
  releaseBulkLoadHold_INT();
  bulkWriterDiscard_INT();
  const ZrbString reason = lastError_;
  // The load's transaction; when a caller's transaction holds it, that one now rolls back.
  if (transactionDepth_ > 0) RDA_BaseImpl::endTransaction_INT(false);
  lastError_ = reason;
}

// Called with the lock held by the calling operation, which keeps it until the load has ended.
void RDA_BaseImpl::releaseBulkLoadHold_INT() {
  if (!bulkLoadHeld_) return;
  bulkLoadHeld_ = false;
  if (transactionHolds_ > 0) {
    --transactionHolds_;
    zrLockRelease(*lock_);
  }
}

bool RDA_BaseImpl::bulkWriterOpen_INT(int, std::string_view, std::string_view,
                                      const std::vector<ReposColumnInfo>&) {
  failNotAvailable_INT("bulkLoadBegin");
  return false;
}

// Never reached: no load opens without a writer.
bool RDA_BaseImpl::bulkWriterAddRow_INT(ReposValueList) {
  failNotAvailable_INT("bulkLoadRow");
  return false;
}

bool RDA_BaseImpl::bulkWriterFinish_INT() {
  failNotAvailable_INT("bulkLoadEnd");
  return false;
}
