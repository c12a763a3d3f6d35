#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dataaccess/rda_base_cursor.h"
#include "dataaccess/rda_base_statement.h"
#include "dataaccess/rda_dac.h"
#include "dataaccess/rda_long_text.h"
#include "platform/base/zrb_format.h"
#include "platform/messages/zrb_messages.h"

namespace {

// What a connection that does not report its text limit holds inline, and the cap on what any
// engine but the embedded one may report: wider VARCHAR columns are not portable.
constexpr int kDefaultTextLimit = 255;

}  // namespace

void RDA_DAC::initMaxTextLength() {
  ZrbDatavar reported;
  maxTextLength_ = connection_->getInfo(DAC_INFO_MAX_TEXT_LENGTH, &reported) ? reported.asInt()
                                                                             : kDefaultTextLimit;
  if (!wideTextColumns_ && maxTextLength_ > kDefaultTextLimit) {
    maxTextLength_ = kDefaultTextLimit;
  }
}

void RDA_DAC::readMaxTextLength() {
  // A new database has no KEYVAL yet: look before asking, so that connecting to it logs no error.
  DacPtr<DacTableDefinition> table(connection_->getTableDefinition(
      getTableName_INT("KEYVAL", false, -1).view(), getSchema_INT().view(), ""));
  if (table == nullptr) return;
  const ZrbString sql = zrbStringFormat("SELECT V_VALUE FROM %s WHERE V_KEY = 'MAX_TEXT_LEN'",
                                        getTableName_INT("KEYVAL", true, -1));
  // A missing row is no failure: the connection's limit then applies.
  std::unique_ptr<RDA_BaseCursorImpl, RDA_CursorDispose> row(callParamSelect_INT(sql));
  if (row == nullptr || row->next_INT() != kReposCursorRow) return;
  const int stored = row->getValue_INT(0).asInt();
  if (stored <= 0) return;
  const int smallest = trimsTextEdges_ ? kRdaMinGuardedTextLimit : kRdaMinTextLimit;
  if (stored < smallest) {
    ZR_LOG(logger_, ZR_LOG_WARNING,
           "RDA_DAC::readMaxTextLength [%s] the stored MAX_TEXT_LEN %d leaves no room for a "
           "chunk and is ignored; the limit stays %d",
           traceName(), stored, maxTextLength_);
    return;
  }
  maxTextLength_ = stored;
}

bool RDA_DAC::writeMaxTextLength_INT() {
  const ZrbString table = getTableName_INT("KEYVAL", true, -1);
  const ZrbString statements[] = {
      zrbStringFormat("DELETE FROM %s WHERE V_KEY='MAX_TEXT_LEN'", table),
      zrbStringFormat("INSERT INTO %s (V_KEY,V_VALUE) VALUES ('MAX_TEXT_LEN','%d')", table,
                      maxTextLength_),
  };
  if (inScriptMode()) {
    for (const ZrbString& statement : statements) ddlCallback_->writeDDL(statement);
    return true;
  }
  // Together or not at all: a DELETE without its INSERT would lose the limit.
  if (!beginTransaction_INT(false, nullptr)) {
    statusCallback_->trace(lastError_);
    return false;
  }
  for (const ZrbString& statement : statements) {
    statusCallback_->trace(statement);
    if (!callParamExec_INT(statement, nullptr)) {
      const ZrbString reason = lastError_;
      statusCallback_->trace(reason);
      endTransaction_INT(false);
      lastError_ = reason;
      return false;
    }
  }
  if (endTransaction_INT(true)) return true;
  statusCallback_->trace(lastError_);
  return false;
}

bool RDA_DAC::writeChunks_INT(const ZrbDatavar& id, std::vector<std::string>& chunks) {
  if (inScriptMode() || connection_->getCapabilityCode() != kDacCapabilityBulkLoad) {
    return RDA_BaseImpl::writeChunks_INT(id, chunks);
  }
  // One COPY for the whole text, under one savepoint of the transaction the caller holds.
  const std::string& quote = identifierQuote_;
  const ZrbString schema = getSchema_INT();
  std::string sql = "SELECT " + quote + "BS_REFID" + quote + ", " + quote + "BS_SEQ" + quote +
                    ", " + quote + "BS_DATA" + quote + " FROM ";
  if (!schema.isEmpty()) sql += quote + schema.str() + quote + ".";
  sql += quote + getTableName_INT("BIGSTR", false, -1).str() + quote;
  DacPtr<DacBulkLoader> loader(connection_->createBulkLoader(sql, 0));
  if (loader == nullptr) {
    fail_INT(connection_->getErrorMessage());
    return false;
  }
  for (size_t sequence = 0; sequence < chunks.size(); ++sequence) {
    if (!loader->setValue(0, id) || !loader->setValue(1, ZrbDatavar(static_cast<int>(sequence))) ||
        !loader->setValue(2, ZrbDatavar(ZrbString(std::move(chunks[sequence])))) ||
        !loader->addRow()) {
      fail_INT(loader->getErrorMessage());
      return false;
    }
  }
  if (loader->finish()) return true;
  fail_INT(loader->getErrorMessage());
  return false;
}
