// Long texts of both back ends: chunks in BIGSTR written and read through the back end's own
// statements, so each back end gives only its engine calls.

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dataaccess/rda_base_cursor.h"
#include "dataaccess/rda_base_impl.h"
#include "dataaccess/rda_base_statement.h"
#include "dataaccess/rda_long_text.h"
#include "platform/base/zrb_format.h"
#include "platform/messages/zrb_messages.h"

bool RDA_BaseImpl::writeBigString_INT(const ZrbString& text, ZrbString* stored, ZrbString* error) {
  ZrbString reference;
  if (!writeLongText_INT(text.view(), &reference)) {
    // A failed write leaves the caller's text as the value to keep.
    if (stored != nullptr) *stored = text;
    if (error != nullptr) *error = lastError_;
    return false;
  }
  if (stored != nullptr) *stored = std::move(reference);
  return true;
}

bool RDA_BaseImpl::writeLongText_INT(std::string_view text, ZrbString* reference, int* storedId) {
  if (storedId != nullptr) *storedId = -1;
  if (maxTextLength_ <= 0 ||
      (text.size() + 1 <= static_cast<size_t>(maxTextLength_) && !rdaBeginsAsReference(text))) {
    *reference = ZrbString(text);
    return true;
  }
  // The chunks are bound as they are: a chunk may end a few bytes past the limit.
  RDA_FlagScope inline_(keepTextsInline_);
  // The id first (an id that ends up unused is only a gap), then every chunk in one transaction:
  // a text is stored whole or not at all.
  ZrbDatavar id;
  const bool written = reserveLongTextId_INT(&id) && runInTransaction_INT([&] {
                         std::vector<std::string> chunks;
                         chunks.reserve(text.size() / static_cast<size_t>(maxTextLength_) + 2);
                         RdaChunkSplitter splitter(text, maxTextLength_, guardsChunks_INT());
                         while (!splitter.done()) chunks.push_back(splitter.next());
                         return writeChunks_INT(id, chunks);
                       });
  if (!written) return false;
  *reference = rdaLongTextReference(id.asInt());
  if (storedId != nullptr) *storedId = id.asInt();
  return true;
}

bool RDA_BaseImpl::writeChunks_INT(const ZrbDatavar& id, std::vector<std::string>& chunks) {
  RDA_StatementPtr insert(
      newStatement_INT(zrbStringFormat("INSERT INTO %s (BS_REFID, BS_SEQ, BS_DATA) VALUES (?,?,?)",
                                       getTableName_INT("BIGSTR", true, -1))));
  if (insert == nullptr) return false;
  for (size_t sequence = 0; sequence < chunks.size(); ++sequence) {
    if (!insert->bindAll_INT(
            {id, static_cast<int>(sequence),
             StatementParam::text(ZrbString(std::move(chunks[sequence])), maxTextLength_)}) ||
        !insert->execute_INT()) {
      return false;
    }
  }
  return true;
}

bool RDA_BaseImpl::readBigString_INT(const ZrbString& value, ZrbString* text, ZrbString* error) {
  if (text != nullptr) *text = value;
  auto failed = [&](const ZrbString& reason) {
    fail_INT(reason);
    if (error != nullptr) *error = lastError_;
    return false;
  };
  if (maxTextLength_ <= 0) {
    if (!readsOnlyReferences_INT()) return true;
    return failed(
        zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary, ZRMSG_RL_BAD_MAX_TEXT_LEN));
  }
  int id = 0;
  if (!rdaParseLongTextReference(value.view(), &id)) {
    if (!readsOnlyReferences_INT()) return true;
    return failed(zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary,
                                  ZRMSG_RL_NOT_LONG_TEXT_REFERENCE, value));
  }
  std::string gathered;
  // A text missing any of its chunks is no text: the value stays as it was.
  if (!gatherChunks_INT(id, &gathered)) {
    if (error != nullptr) *error = lastError_;
    return false;
  }
  if (text != nullptr) *text = ZrbString(std::move(gathered));
  return true;
}

bool RDA_BaseImpl::gatherChunks_INT(int id, std::string* gathered) {
  RDA_CursorPtr chunks;
  {
    RDA_FlagScope inline_(keepTextsInline_);
    // One ordered read of the chunks (joining them on the server with an ordered aggregate was
    // measured slower than reading the rows).
    const char* format = "SELECT BS_SEQ, BS_DATA FROM %s WHERE BS_REFID = ? ORDER BY BS_SEQ";
    RDA_StatementPtr query(
        newStatement_INT(zrbStringFormat(format, getTableName_INT("BIGSTR", true, -1))));
    if (query == nullptr || !query->bindAll_INT({id})) return false;
    chunks.reset(query->select_INT());
  }
  if (chunks == nullptr) return false;
  // A chunk's text is its own, whatever it begins with: nothing in it is expanded.
  chunks->keepReferences_INT();
  const bool guarded = guardsChunks_INT();
  // The chunks of a text are numbered 0, 1, 2, ... without a gap: a text whose chunks are not all
  // there (none, or one missing between others) is no text.
  int found = 0;
  int missing = -1;
  int step;
  while ((step = chunks->next_INT()) == kReposCursorRow) {
    if (missing < 0 && chunks->getRawValue_INT(0).asInt64() != found) missing = found;
    ++found;
    if (missing >= 0) continue;
    // Each chunk goes straight onto the text from the row the back end holds (its guards cut off
    // by view): no value is made of it where the back end gives its bytes.
    std::string_view piece;
    ZrbDatavar chunk;
    if (!chunks->getRawTextView_INT(1, &piece)) {
      chunk = chunks->getRawValue_INT(1);
      piece = chunk.stringView();
    }
    *gathered += guarded ? rdaRemoveChunkGuards(piece) : piece;
  }
  if (step != kReposCursorEnd) {
    failEngine_INT(chunks->libraryError_INT(), chunks->libraryLostLock_INT());
    return false;
  }
  if (found > 0 && missing < 0) return true;
  gathered->clear();
  fail_INT(zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary,
                           ZRMSG_RL_LONG_TEXT_INCOMPLETE, rdaLongTextReference(id),
                           getTableName_INT("BIGSTR", true, -1), missing < 0 ? 0 : missing, found));
  return false;
}

void RDA_BaseImpl::deleteLongTexts_INT(const std::vector<int>& ids) {
  const ZrbString reason = lastError_;
  RDA_FlagScope inline_(keepTextsInline_);
  const ZrbString sql =
      zrbStringFormat("DELETE FROM %s WHERE BS_REFID = ?", getTableName_INT("BIGSTR", true, -1));
  for (int id : ids) {
    if (!callParamExec_INT(sql, nullptr, {id})) {
      ZR_LOG(logger_, ZR_LOG_WARNING,
             "RDA_BaseImpl::deleteLongTexts_INT [%s] the chunks of long text %d stay: %s",
             traceName(), id, lastError_);
    }
  }
  lastError_ = reason;
}
