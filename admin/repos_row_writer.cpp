/*
 * Writes rows into one repository table, either through the target's bulk loader or through a
 * prepared INSERT executed per row. open chooses the way, write follows it and finish ends it;
 * bulk_ tells whether a load is open that finish or the destructor still has to end. On the INSERT
 * way, a text too long for the database is stored apart and the row gets a reference instead.
 * Failures leave their text in error_.
 */
#include "admin/repos_row_writer.h"

#include <algorithm>
#include <string>
#include <vector>

#include "dataaccess/rda_long_text.h"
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
  sql += ") VALUES (";
  // Kept up to the opening bracket of the value list, so that writeWithReferences can add a list
  // of its own.
  insertHead_ = sql;
  textLimit_ = target_.getMaxTextLength();
  sql += markers + ")";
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
      // The failed call has already ended the load, so clearing the flag keeps the destructor from
      // ending it again.
      bulk_ = false;
      return fail();
    }
  } else {
    for (size_t column : longTextColumns_) {
      if (column < values.size() && goesToLongTexts(values[column])) [[unlikely]] {
        if (!writeWithReferences(values)) return false;
        ++rows_;
        return true;
      }
    }
    if (insert_ == nullptr || !insert_->executeWith(values)) return fail();
  }
  ++rows_;
  return true;
}

bool ReposRowWriter::finish() {
  insert_.reset();
  if (!bulk_) return true;
  // Cleared first, so a failing end is not followed by a second one from the destructor.
  bulk_ = false;
  return target_.bulkLoadEnd(true) || fail();
}

// The limit has to hold one byte more than the text: with a limit of 4000, 3999 bytes stay in the
// row and 4000 go out. A text that begins like a reference goes out at whatever length, or it
// could be taken for one. A limit of 0 turns both tests off.
bool ReposRowWriter::goesToLongTexts(const StatementParam& value) const {
  if (value.value.isNull() || value.value.getType() != ZRB_TYPE_STRING) return false;
  const std::string_view text = value.value.stringView();
  return textLimit_ > 0 &&
         (text.size() + 1 > static_cast<size_t>(textLimit_) || rdaBeginsAsReference(text));
}

// For a row of 7, a long text and 5, the list becomes ?, the quoted reference, ?, and only 7 and 5
// are bound. The statement is prepared for this row alone, since the reference is part of its
// text.
bool ReposRowWriter::writeWithReferences(ReposValueList values) {
  if (values.size() != columnCount_) {
    error_ = zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary,
                             ZRMSG_RL_MARKER_COUNT_MISMATCH, static_cast<int>(columnCount_),
                             static_cast<int>(values.size()));
    return false;
  }
  std::string sql = insertHead_;
  std::vector<StatementParam> bound;
  bound.reserve(values.size());
  for (size_t c = 0; c < values.size(); ++c) {
    if (c > 0) sql += ',';
    ZrbString reference;
    int id = 0;
    if (std::find(longTextColumns_.begin(), longTextColumns_.end(), c) != longTextColumns_.end() &&
        goesToLongTexts(values[c])) {
      if (!target_.writeBigString(values[c].value.asString(), &reference, nullptr)) return fail();
    }
    // A reference is digits between fixed marks: it stands in the statement as it is.
    if (!reference.isNull() && rdaParseLongTextReference(reference.view(), &id)) {
      sql += '\'';
      sql += reference.view();
      sql += '\'';
    } else {
      sql += '?';
      bound.push_back(values[c]);
    }
  }
  sql += ')';
  ReposStatementPtr insert(target_.prepareStatement(ZrbString(sql)));
  return (insert != nullptr && insert->executeWith(bound)) || fail();
}

bool ReposRowWriter::fail() {
  error_ = target_.getLastError();
  if (error_.isEmpty()) {
    error_ =
        zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary, ZRMSG_RL_DATA_ACCESS_ERROR);
  }
  return false;
}
