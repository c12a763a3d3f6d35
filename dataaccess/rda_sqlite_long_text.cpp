/*
 * Keeps texts too long for a column as numbered chunks in the BIGSTR table and joins them again on
 * reading. Writing gives back a reference that carries the chunks' id; reading parses that id and
 * gathers the rows in sequence order. Both directions record a failure in lastError_ first and
 * then copy it to the caller's error.
 */
#include <string>

#include "dataaccess/rda_long_text.h"
#include "dataaccess/rda_sqlite.h"
#include "platform/base/zrb_format.h"
#include "platform/messages/zrb_messages.h"

bool RDA_Sqlite::writeBigString_INT(const ZrbString &text, ZrbString *stored, ZrbString *error) {
  // The text itself goes out first, so a text that needs no chunks, or one whose write fails,
  // comes back unchanged.
  if (stored != nullptr) *stored = text;
  if (!rdaNeedsChunks(text, maxTextLength_)) return true;
  // The id first (an id that ends up unused is only a gap), then every chunk in one transaction:
  // a text is stored whole or not at all.
  ZrbDatavar id;
  const bool written =
      getNextIds_INT(ZrbString("BIGSTR"), -1, &id, nullptr) && runInTransaction_INT([&] {
        SqlitePtr<SqliteStatement> insert(database_->prepare(
            zrbFormat("INSERT INTO %s (BS_REFID, BS_SEQ, BS_DATA) VALUES (?,?,?)",
                      getTableName_INT("BIGSTR", true, -1))));
        if (insert == nullptr) {
          fail_INT(database_->getErrorMessage());
          return false;
        }
        RdaChunkSplitter splitter(text.view(), maxTextLength_, false);
        // A text cut in three pieces gives BS_SEQ 0, 1 and 2 under one BS_REFID; reading relies on
        // this order.
        for (int sequence = 0; !splitter.done(); ++sequence) {
          if (!insert->bindInt(0, id.asInt64()) || !insert->bindInt(1, sequence) ||
              !insert->bindText(2, splitter.next()) || !insert->execute()) {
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

bool RDA_Sqlite::readBigString_INT(const ZrbString &value, ZrbString *text, ZrbString *error) {
  if (text != nullptr) *text = value;
  auto failed = [&](const ZrbString &reason) {
    fail_INT(reason);
    if (error != nullptr) *error = lastError_;
    return false;
  };
  int id = 0;
  if (!rdaParseLongTextReference(value.view(), &id)) {
    return failed(zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary,
                                  ZRMSG_RL_NOT_LONG_TEXT_REFERENCE, value));
  }
  SqlitePtr<SqliteStatement> query(
      database_->prepare(zrbFormat("SELECT BS_DATA FROM %s WHERE BS_REFID = ? ORDER BY BS_SEQ",
                                   getTableName_INT("BIGSTR", true, -1))));
  // Declared after query, so it is destroyed first: the cursor goes before the statement it reads
  // from.
  SqlitePtr<SqliteCursor> chunks;
  if (query != nullptr && query->bindInt(0, id)) chunks.reset(query->select());
  if (chunks == nullptr) {
    // Without a statement only the database can tell the reason; a refused bind or select leaves
    // it with the statement.
    return failed(query == nullptr ? database_->getErrorMessage() : query->getErrorMessage());
  }
  // An id with no rows gives an empty text and true.
  std::string gathered;
  int step;
  while ((step = chunks->next()) == kSqliteCursorRow) gathered += chunks->getText(0).view();
  // The chunks read before an error stand; the reason is kept and logged.
  if (step == kSqliteCursorError) fail_INT(chunks->getErrorMessage());
  if (text != nullptr) *text = ZrbString(std::move(gathered));
  return true;
}
