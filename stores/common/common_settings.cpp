// Note categories (NOTCAT) and the repository's key/value settings (KEYVAL) of the common store.
// KEYVAL keeps one row per key by counting first, writers of one key taking turns (the table has
// no key of its own); the row "MAX_TEXT_LEN" is an ordinary key here (the data access reads it as
// its inline text limit when it connects).

#include "stores/common/common_rdaimpl.h"
#include "stores/common/common_tables.h"

bool CommonRDAImpl::insertNoteCategory(const ZrbString& description, int* id) {
  return insertWithId("NOTCAT", "INSERT INTO %s (NCAT_ID, NCAT_DSC) VALUES (?,?)", kNOTCAT,
                      {description}, id);
}

ReposDataAccessCursor* CommonRDAImpl::getNoteCategories() {
  return select("SELECT NCAT_ID, NCAT_DSC FROM %s", kNOTCAT);
}

bool CommonRDAImpl::updateNoteCategory(int id, const ZrbString& description) {
  return exec("UPDATE %s SET NCAT_DSC=? WHERE NCAT_ID=?", kNOTCAT, {description, id});
}

bool CommonRDAImpl::deleteNoteCategory(int id) {
  return exec("DELETE FROM %s WHERE NCAT_ID=?", kNOTCAT, {id});
}

// Two writers of a new key must not both count none and both insert it.
bool CommonRDAImpl::setKeyValue(const ZrbString& key, const ZrbString& value) {
  return inTransactionForKey(kKEYVAL, key, [&] {
    int stored = 0;
    if (!countKey(key, &stored)) return false;
    int changed = 0;
    ReposSqlBuilder update = statement("UPDATE %s", kKEYVAL);
    const bool ran =
        stored <= 0
            ? exec("INSERT INTO %s (V_KEY, V_VALUE) VALUES (?,?)", kKEYVAL, {key, value}, &changed)
            : exec(whereText(update.set("V_VALUE=?", value), kKEYVAL, "V_KEY", key), &changed);
    return ran && changed > 0;
  });
}

bool CommonRDAImpl::getKeyValue(const ZrbString& key, ZrbString* value) {
  if (value == nullptr) return false;
  // A cursor that reports an error is a failure (logged), not an absent key.
  ReposSqlBuilder query = statement("SELECT V_VALUE FROM %s", kKEYVAL);
  return firstRow(whereText(query, kKEYVAL, "V_KEY", key), [value](ReposDataAccessCursor& row) {
           *value = row.getString(0);
         }) != RowRead::kError;
}

ReposDataAccessCursor* CommonRDAImpl::getKeys() {
  return select("SELECT DISTINCT V_KEY FROM %s", kKEYVAL);
}

ReposDataAccessCursor* CommonRDAImpl::getKeyValues() { return select(selectAll(kKEYVAL)); }

bool CommonRDAImpl::deleteKeyValue(const ZrbString& key) {
  int stored = 0;
  if (!countKey(key, &stored) || stored <= 0) return false;
  int changed = 0;
  ReposSqlBuilder remove = statement("DELETE FROM %s", kKEYVAL);
  return exec(whereText(remove, kKEYVAL, "V_KEY", key), &changed) && changed > 0;
}

bool CommonRDAImpl::countKey(const ZrbString& key, int* stored) {
  ReposSqlBuilder counted = statement("SELECT COUNT(*) FROM %s", kKEYVAL);
  return count(whereText(counted, kKEYVAL, "V_KEY", key), stored);
}
