// Object locks (OBJLCK): advisory rows, one per locked (OBJ_ID, OBJ_TYPE) when every lock is
// taken through lockObject. Nothing checks the holder: any caller may take a lock over or release
// it. Lock ids are the largest id plus one, not drawn from the id counters, and taking a lock is a
// read followed by a write without a transaction.

#include "stores/metadata/meta_rdaimpl.h"
#include "stores/metadata/meta_tables.h"
#include "zorvanex/zrb_date.h"

RowRead MetadataRDAImpl::readLock(int objectId, const ZrbString& type, int* lockId) {
  ReposSqlBuilder query = statement("SELECT LCK_ID FROM %s WHERE OBJ_ID = ?", kOBJLCK, {objectId});
  return firstRow(whereText(query.whereOpened(), kOBJLCK, "OBJ_TYPE", type),
                  [lockId](ReposDataAccessCursor& row) {
                    if (lockId != nullptr) *lockId = row.getInt(0);
                  });
}

int MetadataRDAImpl::getNextLockId() {
  int largest = 0;  // a NULL maximum (an empty table) counts as 0
  const RowRead read =
      firstRow("SELECT MAX(LCK_ID) FROM %s", kOBJLCK, {}, [&](ReposDataAccessCursor& row) {
        if (!row.isNull(0)) largest = row.getInt(0);
      });
  return read == RowRead::kRow ? largest + 1 : 0;
}

bool MetadataRDAImpl::isObjectLocked(int objectId, const ZrbString& type) {
  return readLock(objectId, type) == RowRead::kRow;
}

bool MetadataRDAImpl::lockObject(int objectId, const ZrbString& type, const ZrbString& user,
                                 const ZrbString& uuid) {
  if (!hasDataAccess()) return false;
  const double now = ZrbDate::currentDate().asDouble();
  // A failed existence query is no "not locked", and a failed maximum no lock id: either way
  // nothing is written, so no second row or row with id 0 appears.
  bool stored = false;
  switch (readLock(objectId, type)) {
    case RowRead::kError:
      return false;
    case RowRead::kRow: {
      // A takeover: the lock keeps its id and stored uuid, with the new user and date.
      ReposSqlBuilder update = statement("UPDATE %s", kOBJLCK);
      update.set("LCK_USR = ?", user).set("LCK_CDAT = ?", now).where("OBJ_ID = ?", objectId);
      stored = exec(whereText(update, kOBJLCK, "OBJ_TYPE", type));
      break;
    }
    case RowRead::kNoRow: {
      const int lockId = getNextLockId();
      if (lockId < 1) return false;
      stored = exec(
          "INSERT INTO %s (LCK_ID, OBJ_ID, OBJ_TYPE, OBJ_UUID, LCK_CDAT, LCK_USR) "
          "VALUES (?, ?, ?, ?, ?, ?)",
          kOBJLCK, {lockId, objectId, type, uuid, now, user});
      break;
    }
  }
  if (!stored) return false;
  notifyObjectChange(kChangeLocked, type, objectId, uuid);
  return true;
}

bool MetadataRDAImpl::unlockObject(int objectId, const ZrbString& type) {
  int lockId = 0;
  // Nothing to unlock: false without a message.
  if (readLock(objectId, type, &lockId) != RowRead::kRow) return false;
  if (!exec("DELETE FROM %s WHERE LCK_ID=?", kOBJLCK, {lockId})) return false;
  notifyObjectChange(kChangeUnlocked, type, objectId, ZrbString(""));
  return true;
}

bool MetadataRDAImpl::getObjectLock(int objectId, const ZrbString& type, ZrbString& uuid,
                                    ZrbString& user, ZrbDatavar& date) {
  // By column: 3 OBJ_UUID, 4 LCK_CDAT (a real), 5 LCK_USR. No row leaves the outputs untouched.
  ReposSqlBuilder query = selectAll(kOBJLCK);
  return firstRow(whereText(query.where("OBJ_ID = ?", objectId), kOBJLCK, "OBJ_TYPE", type),
                  [&](ReposDataAccessCursor& row) {
                    uuid = row.getString(3);
                    date = ZrbDatavar(row.getDouble(4));
                    user = row.getString(5);
                  }) == RowRead::kRow;
}
