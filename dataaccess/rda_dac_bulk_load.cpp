#include <string>
#include <utility>

#include "dataaccess/rda_dac.h"
#include "platform/messages/zrb_messages.h"

bool RDA_DAC::isBulkLoadAvailable_INT() {
  return connection_->getCapabilityCode() == kDacCapabilityBulkLoad;
}

bool RDA_DAC::bulkWriterOpen_INT(int batchSize, std::string_view schema, std::string_view table,
                                 const std::vector<ReposColumnInfo>& columns) {
  const std::string& quote = identifierQuote_;
  std::string sql = "SELECT ";
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) sql += ", ";
    sql += quote;
    sql += columns[i].name.view();
    sql += quote;
  }
  sql += " FROM ";
  if (!schema.empty()) {
    sql += quote;
    sql += schema;
    sql += quote;
    sql += '.';
  }
  sql += quote;
  sql += table;
  sql += quote;
  traceSql_INT("bulkLoadBegin_INT", ZrbString(sql));
  bulkLoader_.reset(connection_->createBulkLoader(sql, batchSize));
  if (bulkLoader_ != nullptr) return true;
  fail_INT(connection_->getErrorMessage());
  return false;
}

bool RDA_DAC::bulkWriterAddRow_INT(ReposValueList values) {
  int column = 0;
  for (const StatementParam& param : values) {
    const ZrbDatavar& value = param.value;
    bool set;
    if (value.getType() == ZRB_TYPE_STRING && !value.isNull() &&
        bindsAsLongText_INT(value.stringView())) {
      // A loader writes texts as they are: a long one would fail its whole batch on a column
      // of MAX_TEXT_LEN, and one that begins as a reference would read back as another text, so
      // each goes to BIGSTR (inside the load's transaction) first.
      // Its chunks go where the row goes: to the database, also while a DDL callback takes
      // the other statements as script.
      ZrbString stored;
      struct ScriptPause {
        ReposDDLCallback*& callback;
        ReposDDLCallback* held = std::exchange(callback, nullptr);
        ~ScriptPause() { callback = held; }
      } pause{ddlCallback_};
      if (!writeBigString_INT(value.asString(), &stored, nullptr)) return false;
      set = bulkLoader_->setValue(column, ZrbDatavar(stored));
    } else {
      set = bulkLoader_->setValue(column, value);
    }
    if (!set) {
      fail_INT(bulkLoader_->getErrorMessage());
      return false;
    }
    ++column;
  }
  if (bulkLoader_->addRow()) return true;
  fail_INT(bulkLoader_->getErrorMessage());
  return false;
}

bool RDA_DAC::bulkWriterFinish_INT() {
  if (bulkLoader_->finish()) return true;
  fail_INT(bulkLoader_->getErrorMessage());
  return false;
}
