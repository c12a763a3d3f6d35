#include "admin/repos_row_writer.h"

#include <string>

#include "platform/messages/zrb_messages.h"

namespace {

// Rows per batch of a loader: large enough for COPY to pay off, small enough to keep the rows a
// loader holds modest.
constexpr int kBulkBatchRows = 10000;

}  // namespace

ReposRowWriter::~ReposRowWriter() {
  // A load never finished is dropped, and its rows with it.
  if (bulk_) target_.bulkLoadEnd(false);
}

bool ReposRowWriter::open(const ZrbString& tableKey, const std::vector<ReposColumnInfo>& columns,
                          bool allowBulk, ZrbString* statementText) {
  const std::string quote = target_.getIdentifierQuote().str();
  std::string sql = "INSERT INTO " + target_.getTableName(tableKey.view(), true).str() + " (";
  std::string markers;
  for (size_t i = 0; i < columns.size(); ++i) {
    sql += (i > 0 ? "," : "") + quote + columns[i].name.str() + quote;
    markers += i > 0 ? ",?" : "?";
  }
  sql += ") VALUES (" + markers + ")";
  if (statementText != nullptr) *statementText = ZrbString(sql);
  columnCount_ = columns.size();
  if (allowBulk && target_.isBulkLoadAvailable()) {
    bulk_ = target_.bulkLoadBegin(kBulkBatchRows, target_.getTableName(tableKey.view(), false),
                                  &columns);
    return bulk_ || fail();
  }
  insert_.reset(target_.prepareStatement(ZrbString(sql)));
  return insert_ != nullptr || fail();
}

bool ReposRowWriter::write(ReposValueList values) {
  if (bulk_) {
    // A row of the wrong width would leave the load open; any other failure ends it.
    if (values.size() != columnCount_) {
      error_ = zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary,
                               ZRMSG_RL_MARKER_COUNT_MISMATCH, static_cast<int>(columnCount_),
                               static_cast<int>(values.size()));
      return false;
    }
    if (!target_.bulkLoadRow(values)) {
      bulk_ = false;
      return fail();
    }
  } else {
    if (insert_ == nullptr || !insert_->executeWith(values)) return fail();
  }
  ++rows_;
  return true;
}

bool ReposRowWriter::finish() {
  insert_.reset();
  if (!bulk_) return true;
  bulk_ = false;
  return target_.bulkLoadEnd(true) || fail();
}

bool ReposRowWriter::fail() {
  error_ = target_.getLastError();
  if (error_.isEmpty()) {
    error_ =
        zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary, ZRMSG_RL_DATA_ACCESS_ERROR);
  }
  return false;
}
