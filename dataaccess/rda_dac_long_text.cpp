#include <memory>
#include <string>

#include "dataaccess/rda_base_cursor.h"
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
  if (dbmsCode_ != kDacDbmsSqlite && maxTextLength_ > kDefaultTextLimit) {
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
  const int smallest =
      dbmsCode_ == kRdaGuardedDbmsCode ? kRdaMinGuardedTextLimit : kRdaMinTextLimit;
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

bool RDA_DAC::writeBigString_INT(const ZrbString& text, ZrbString* stored, ZrbString* error) {
  if (stored != nullptr) *stored = text;
  if (!rdaNeedsChunks(text, maxTextLength_)) return true;
  // The id first (an id that ends up unused is only a gap), then every chunk in one transaction:
  // a text is stored whole or not at all.
  ZrbDatavar id;
  const bool written =
      getNextIds_INT(ZrbString("BIGSTR"), -1, &id, nullptr) && runInTransaction_INT([&] {
        DacPtr<DacStatement> insert(connection_->prepare(
            zrbStringFormat("INSERT INTO %s (BS_REFID, BS_SEQ, BS_DATA) VALUES (?,?,?)",
                            getTableName_INT("BIGSTR", true, -1))
                .view()));
        if (insert == nullptr) {
          fail_INT(connection_->getErrorMessage());
          return false;
        }
        insert->describeParameter(0, ZRB_TYPE_INTEGER, 0);
        insert->describeParameter(1, ZRB_TYPE_INTEGER, 0);
        insert->describeParameter(2, ZRB_TYPE_STRING, maxTextLength_);
        RdaChunkSplitter splitter(text.view(), maxTextLength_, dbmsCode_ == kRdaGuardedDbmsCode);
        for (int sequence = 0; !splitter.done(); ++sequence) {
          if (!insert->setParameter(0, id) || !insert->setParameter(1, ZrbDatavar(sequence)) ||
              !insert->setParameter(2, ZrbDatavar(ZrbString(splitter.next()))) ||
              !insert->execute()) {
            fail_INT(insert->getErrorMessage());
            return false;
          }
        }
        return true;
      });
  if (!written) {
    if (error != nullptr) *error = lastError_;
    return false;
  }
  if (stored != nullptr) *stored = rdaLongTextReference(id.asInt());
  return true;
}

bool RDA_DAC::readBigString_INT(const ZrbString& value, ZrbString* text, ZrbString* error) {
  if (text != nullptr) *text = value;
  int id = 0;
  if (maxTextLength_ <= 0 || !rdaParseLongTextReference(value.view(), &id)) return true;
  DacPtr<DacStatement> query(connection_->prepare(
      zrbStringFormat("SELECT BS_DATA FROM %s WHERE BS_REFID = ? ORDER BY BS_SEQ",
                      getTableName_INT("BIGSTR", true, -1))
          .view()));
  DacPtr<DacCursor> chunks;
  if (query != nullptr && query->setParameter(0, ZrbDatavar(id))) chunks.reset(query->select());
  if (chunks == nullptr) {
    fail_INT(query == nullptr ? connection_->getErrorMessage() : query->getErrorMessage());
    if (error != nullptr) *error = lastError_;
    return false;
  }
  const bool guarded = dbmsCode_ == kRdaGuardedDbmsCode;
  std::string gathered;
  int step;
  while ((step = chunks->next()) == DAC_CURSOR_ROW) {
    const ZrbString chunk = chunks->getValue(0).asString();
    gathered += guarded ? rdaRemoveChunkGuards(chunk.view()) : chunk.str();
  }
  // The chunks read before an error stand; the reason is kept and logged.
  if (step == DAC_CURSOR_ERROR) fail_INT(chunks->getErrorMessage());
  if (text != nullptr) *text = ZrbString(std::move(gathered));
  return true;
}
