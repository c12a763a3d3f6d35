/*
 * Answers questions about folders and about the filing and locking of objects by asking one
 * metadata store, obtained from the repository at construction. Most failed store calls go through
 * failed(), which logs them and replaces the last error, so getLastError() is meaningful only
 * after a failure. Lookups by path split the path at its last slash, resolve the folder part to an
 * id, then search that folder's listing by type and name. Cursors returned by the listing methods
 * are left open for the caller, while those read internally are released here.
 */
#include "services/folder_manager_impl.h"

#include "dataaccess/repos_cursor_walk.h"
#include "platform/base/zrb_format.h"
#include "platform/messages/zrb_messages.h"
#include "stores/kit/object_types.h"
#include "zorvanex/zr_release_ptr.h"

namespace {

// Columns of an object row.

// A type name as the store catalogues it: some engines give the type column of a listing back
// padded with blanks, and a caller may pass that column on.
ZrbString typeName(const ZrbString& type) { return type.trim(); }

// Calls onRow(rows) for each row of rows of that type and name, in the order read; releases rows.
// False when a step failed; null rows (no listing, its failure recorded where it was asked for)
// read as none.
template <typename OnRow>
bool forEachObjectNamed(ReposDataAccessCursor* rows, const ZrbString& type, const ZrbString& name,
                        OnRow onRow) {
  // Takes ownership at once, so the cursor is released on each way out, including a failed step.
  const ZrReleasePtr<ReposDataAccessCursor> cursor(rows);
  if (cursor == nullptr) return true;
  return readEveryRow(*cursor, [&](ReposDataAccessCursor& row) {
    // Only the row's type is trimmed here, so type must arrive already passed through typeName().
    // A row type of "Report  " then matches "Report", while an untrimmed argument would match
    // nothing. Names are compared with their blanks intact.
    if (typeName(row.getString(RepositoryObjectRow::kType)).compare(type.view(), true) == 0 &&
        row.getString(RepositoryObjectRow::kName).compare(name.view(), true) == 0) {
      onRow(row);
    }
    // A match does not stop the walk, so with duplicates onRow runs once for each and the last one
    // has the final say.
    return true;
  });
}

}  // namespace

// A null repository leaves the manager without a store; the methods check for that before using
// it.
RepositoryFolderManagerImpl::RepositoryFolderManagerImpl(RepositoryDoor* repository)
    : repository_(repository),
      logger_(zrlogGetLogger("ZR.Repos.ReposAdmin.FolderMgr")),
      lastError_(""),
      metadataStore_(repository != nullptr ? repository->newMetadataStore() : nullptr) {}

// The store was obtained by this object and is released with it; the repository is not owned.
RepositoryFolderManagerImpl::~RepositoryFolderManagerImpl() {
  if (metadataStore_ != nullptr) metadataStore_->release();
  repository_ = nullptr;
}

// Destroys the manager, which must therefore have been created with new; no member may be touched
// after the call.
void RepositoryFolderManagerImpl::release() { delete this; }

ZrbString RepositoryFolderManagerImpl::getLastError() { return lastError_; }

// Logs a failure and makes its reason the last error. The log entries carry the location in where,
// so they point at the failing method and not at this helper. The level applies to record alone; a
// non-empty reason is logged as an error whatever level was passed.
void RepositoryFolderManagerImpl::failed(const ZrbString& record, const ZrbString& reason,
                                         int level, std::source_location where) {
  const char* file = zrLogBaseName(where.file_name());
  const int line = static_cast<int>(where.line());
  logMessage(logger_, level, file, line, "%s", record);
  // An empty reason means the store must be asked, so callers make sure that metadataStore_ is not
  // null first. The ask has to come before another store call can replace the message. An empty
  // answer still overwrites the earlier last error.
  lastError_ = !reason.isEmpty() ? reason : metadataStore_->getErrorMessage();
  if (!lastError_.isEmpty()) logMessage(logger_, ZR_LOG_ERROR, file, line, "%s", lastError_);
}

// Logs at detail level under the caller's location and leaves the last error alone, so an older
// failure's text survives later successes.
void RepositoryFolderManagerImpl::succeeded(const ZrbString& record, std::source_location where) {
  logMessage(logger_, ZR_LOG_DETAIL, zrLogBaseName(where.file_name()),
             static_cast<int>(where.line()), "%s", record);
}

// Null means a failure or no store, whereas an empty folder gives a cursor without rows.
// isFolderEmpty() relies on that difference.
ReposDataAccessCursor* RepositoryFolderManagerImpl::getFolderItems(int folderId) {
  if (metadataStore_ == nullptr) return nullptr;
  ReposDataAccessCursor* items = metadataStore_->getFolderObjects(folderId);
  if (items == nullptr) failed(zrbFormat("Error getting items in folder id=%d", folderId));
  return items;
}

ReposDataAccessCursor* RepositoryFolderManagerImpl::getChildFolders(int folderId) {
  if (metadataStore_ == nullptr) return nullptr;
  ReposDataAccessCursor* folders = metadataStore_->getFolders(folderId);
  if (folders == nullptr)
    failed(zrbFormat("Error getting child folders in folder id=%d", folderId));
  return folders;
}

// Searches by name directly under parentId and returns a cursor, so the caller has to step it to
// learn whether a folder matched.
ReposDataAccessCursor* RepositoryFolderManagerImpl::getChildFolder(int parentId,
                                                                   const ZrbString& name) {
  if (metadataStore_ == nullptr) return nullptr;
  ReposDataAccessCursor* folders = metadataStore_->findFolders(parentId, name);
  if (folders == nullptr) {
    failed(zrbFormat("Error getting child folder name=\"%s\" in folder id=%d", name, parentId));
  }
  return folders;
}

// folderId is filled by the store and is to be used only when the result is true.
bool RepositoryFolderManagerImpl::createFolder(int parentId, const ZrbString& name, int& folderId) {
  if (metadataStore_ == nullptr) return false;
  if (!metadataStore_->insertFolder(parentId, name, &folderId)) {
    failed(zrbFormat("Error creating folder %s", name));
    return false;
  }
  succeeded(zrbFormat("Created folder %s with id=%d", name, folderId));
  return true;
}

bool RepositoryFolderManagerImpl::getFolderPath(int folderId, ZrbString& path,
                                                ZrbString& folderName) {
  if (metadataStore_ == nullptr) return false;
  // Receives the store's explanation; if it stays empty, failed() falls back to the store's own
  // error message.
  ZrbString error;
  if (!metadataStore_->getFolderPath(folderId, path, folderName, error)) {
    failed(zrbFormat("Error getting path from id=%d", folderId), error);
    return false;
  }
  return true;
}

bool RepositoryFolderManagerImpl::getFolderIdFromPath(const ZrbString& path, int& folderId) {
  return folderIdFromPath(path, folderId, nullptr);
}

// Shared by the public lookup and getObjectIdFromPath(). storedPath may be null when the caller
// does not need the path as the store holds it. Without a store this returns false and leaves the
// last error unchanged.
bool RepositoryFolderManagerImpl::folderIdFromPath(const ZrbString& path, int& folderId,
                                                   ZrbString* storedPath) {
  if (metadataStore_ == nullptr) return false;
  ZrbString error;
  if (!metadataStore_->getFolderIdByPath(path, &folderId, storedPath, error)) {
    failed(zrbFormat("Error getting id from path=%s", path), error);
    return false;
  }
  return true;
}

// Splits at the last slash: "a/b/c" gives "a/b" and "c", and "a/" gives "a" and an empty name.
// Both "c" and "/c" give an empty folder path and "c". There is no failing input, which is why
// callers ignore the result.
bool RepositoryFolderManagerImpl::splitPath(const ZrbString& objectPath, ZrbString& folderPath,
                                            ZrbString& itemName) {
  const size_t slash = objectPath.view().rfind('/');
  if (slash == std::string_view::npos) {
    folderPath = ZrbString("");
    itemName = ZrbString(objectPath.view());
  } else {
    // objectPath is read again for the name after folderPath is written, so the two must not be
    // the same string.
    folderPath = objectPath.substr(0, slash);
    itemName = objectPath.substr(slash + 1);
  }
  return true;
}

bool RepositoryFolderManagerImpl::deleteFolder(int folderId) {
  if (metadataStore_ == nullptr) return false;
  ZrbString error;
  if (!metadataStore_->deleteFolder(folderId, error)) {
    failed(zrbFormat("Error deleting folder with id=%d", folderId), error);
    return false;
  }
  succeeded(zrbFormat("Deleted folder with id=%d", folderId));
  return true;
}

// A success is not logged here, unlike creating, deleting or moving a folder.
bool RepositoryFolderManagerImpl::renameFolder(int folderId, const ZrbString& newName) {
  if (metadataStore_ == nullptr) return false;
  if (!metadataStore_->renameFolder(folderId, newName)) {
    failed(zrbFormat("Error renaming folder to %s with id=%d", newName, folderId));
    return false;
  }
  return true;
}

bool RepositoryFolderManagerImpl::moveFolder(int folderId, int newParentId) {
  // A folder cannot be its own parent, so that request is refused before the store is asked, with
  // no log entry.
  if (metadataStore_ == nullptr || folderId == newParentId) return false;
  if (!metadataStore_->moveFolder(folderId, newParentId)) {
    // The records of the failure convention, but the last error stays as it was.
    ZR_LOG(logger_, ZR_LOG_ERROR, "Error moving folder to %d with id=%d", newParentId, folderId);
    const ZrbString reason = metadataStore_->getErrorMessage();
    if (!reason.isEmpty()) ZR_LOG(logger_, ZR_LOG_ERROR, "%s", reason);
    return false;
  }
  succeeded(zrbFormat("Move folder to %d with id=%d", newParentId, folderId));
  return true;
}

bool RepositoryFolderManagerImpl::isFolderEmpty(int folderId, bool& empty) {
  // A listing that fails says nothing about the folder: reporting it empty would let a caller
  // delete a folder whose contents then point at no folder.
  empty = false;
  // Asks for the items first and the child folders second. The folder counts as empty only when
  // both listings were read and neither had a row.
  for (ReposDataAccessCursor* (RepositoryFolderManagerImpl::*listing)(int) :
       {&RepositoryFolderManagerImpl::getFolderItems,
        &RepositoryFolderManagerImpl::getChildFolders}) {
    // Released at the end of each pass, so the item listing is closed before the child folders are
    // requested.
    const ZrReleasePtr<ReposDataAccessCursor> rows((this->*listing)(folderId));
    if (rows == nullptr) return false;
    const int read = rows->next();
    // One row settles the question: the check succeeded and empty is still false, so the second
    // listing is not needed.
    if (read == 1) return true;
    // Zero is the regular end of a listing; other values are failed reads, which must not pass for
    // an empty folder.
    if (read != 0) return false;
  }
  empty = true;
  return true;
}

// Negative ids, such as the -1 used here for "not found", are turned away without asking the
// store; 0 is passed on.
bool RepositoryFolderManagerImpl::getParentFolder(int folderId, int& parentId) {
  if (metadataStore_ == nullptr || folderId < 0) return false;
  if (!metadataStore_->getFolderParent(folderId, &parentId)) {
    failed(zrbFormat("Error getting parent folder from folder id=%d", folderId));
    return false;
  }
  return true;
}

// The store gets the trimmed type, while the log keeps the type as the caller gave it.
bool RepositoryFolderManagerImpl::getObjectFolder(const ZrbString& objectType, int objectId,
                                                  int& folderId) {
  if (metadataStore_ == nullptr) return false;
  if (!metadataStore_->getObjectFolder(typeName(objectType), objectId, &folderId)) {
    failed(zrbFormat("Error getting folder for %s with id=%d", objectType, objectId));
    return false;
  }
  return true;
}

bool RepositoryFolderManagerImpl::getOrphanedObjectsFolderId(int& folderId) {
  if (metadataStore_ == nullptr) return false;
  if (!metadataStore_->getSharedDataFolder(&folderId)) {
    failed(ZrbString("Error getting orphaned objects folder id"));
    return false;
  }
  return true;
}

ReposDataAccessCursor* RepositoryFolderManagerImpl::getItemsNotInFolder() {
  if (metadataStore_ == nullptr) return nullptr;
  ReposDataAccessCursor* items = metadataStore_->getUnfiledObjects();
  if (items == nullptr) {
    // A null listing is treated here as nothing found, so it is recorded at detail level instead
    // of as an error. The empty reason makes failed() take the store's message.
    failed(ZrbString("No items found that did not exist in a folder."), ZrbString(), ZR_LOG_DETAIL);
  }
  return items;
}

// False also covers a manager without a store, so it does not prove that the object was looked up.
bool RepositoryFolderManagerImpl::isObjectLocked(int objectId, const ZrbString& objectType) {
  return metadataStore_ != nullptr &&
         metadataStore_->isObjectLocked(objectId, typeName(objectType));
}

bool RepositoryFolderManagerImpl::lockObject(int objectId, const ZrbString& objectType,
                                             const ZrbString& user, const ZrbString& objectUuid) {
  if (metadataStore_ == nullptr) return false;
  if (!metadataStore_->lockObject(objectId, typeName(objectType), user, objectUuid)) {
    failed(zrbFormat("Error locking %s object with id=%d to user %s", objectType, objectId, user));
    return false;
  }
  succeeded(zrbFormat("Locked %s object with id=%d to user %s", objectType, objectId, user));
  return true;
}

bool RepositoryFolderManagerImpl::unlockObject(int objectId, const ZrbString& objectType) {
  if (metadataStore_ == nullptr) return false;
  if (!metadataStore_->unlockObject(objectId, typeName(objectType))) {
    failed(zrbFormat("Error unlocking %s object with id=%d", objectType, objectId));
    return false;
  }
  succeeded(zrbFormat("Unlocked %s object with id=%d", objectType, objectId));
  return true;
}

// The three outputs are filled by the store and count only when the result is true.
bool RepositoryFolderManagerImpl::getLockInfo(int objectId, const ZrbString& objectType,
                                              ZrbString& objectUuid, ZrbString& lockUser,
                                              ZrbDatavar& lockDate) {
  if (metadataStore_ == nullptr) return false;
  if (!metadataStore_->getObjectLock(objectId, typeName(objectType), objectUuid, lockUser,
                                     lockDate)) {
    failed(
        zrbFormat("Error getting lock information for %s object with id=%d", objectType, objectId));
    return false;
  }
  return true;
}

bool RepositoryFolderManagerImpl::moveObjectToFolder(int objectId, const ZrbString& objectType,
                                                     int folderId) {
  if (metadataStore_ == nullptr) {
    // Nothing was moved: answering true would tell the caller the object is filed.
    lastError_ = zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary,
                                 ZRMSG_RL_SERVICE_NO_METADATA_STORE, "folder manager");
    return false;
  }
  ZrbString error;
  // A successful move is not logged; a failed one records the store's text, or its general error
  // message if error stays empty.
  if (!metadataStore_->moveObject(objectId, typeName(objectType), folderId, error)) {
    failed(
        zrbFormat("Error moving %s object with id=%d to folder %d", objectType, objectId, folderId),
        error);
    return false;
  }
  return true;
}

// For callers that do not need the stored spelling of the path; it is computed and dropped.
bool RepositoryFolderManagerImpl::getObjectIdFromPath(const ZrbString& objectPath,
                                                      const ZrbString& objectType, int& folderId,
                                                      int& objectId, ZrbString& itemName,
                                                      ZrbString& objectUuid, ZrbString& error) {
  ZrbString storedPath;
  return getObjectIdFromPath(objectPath, objectType, folderId, objectId, itemName, objectUuid,
                             storedPath, error);
}

bool RepositoryFolderManagerImpl::getObjectIdFromPath(const ZrbString& objectPath,
                                                      const ZrbString& objectType, int& folderId,
                                                      int& objectId, ZrbString& itemName,
                                                      ZrbString& objectUuid, ZrbString& storedPath,
                                                      ZrbString& error) {
  // Both ids start as "not found", so a caller does not mistake leftovers from an earlier call for
  // a result.
  folderId = -1;
  objectId = -1;
  storedPath = ZrbString("");
  ZrbString folderPath;
  splitPath(objectPath, folderPath, itemName);
  ZrbString storedFolder;
  // This also catches a manager without a store, so metadataStore_ can be used unchecked below.
  // The last error has been set by the helper when the store failed; error gets the text for this
  // caller.
  if (!folderIdFromPath(folderPath, folderId, &storedFolder)) {
    error = zrbFormat("Unable to determine folder id from path: %s", folderPath);
    ZR_LOG(logger_, ZR_LOG_ERROR, "%s", error);
    return false;
  }
  const ZrbString type = typeName(objectType);
  ZrbString storedName;
  // Id, uuid and name are taken from the same row, so they stay consistent even if several rows
  // match, in which case the last one read wins. A null listing counts as no rows and ends in the
  // "Unable to determine object id" answer.
  const bool read = forEachObjectNamed(metadataStore_->getObjectsOfType(folderId, type), type,
                                       itemName, [&](ReposDataAccessCursor& row) {
                                         objectId = row.getInt(RepositoryObjectRow::kId);
                                         objectUuid = row.getString(RepositoryObjectRow::kUuid);
                                         storedName = row.getString(RepositoryObjectRow::kName);
                                       });
  if (!read) {
    // A match may have been read before the failing step; the id is withdrawn because a later row
    // could have replaced it.
    objectId = -1;
    error = zrbFormat("Unable to read the objects of folder %d: %s", folderId,
                      metadataStore_->getErrorMessage());
    ZR_LOG(logger_, ZR_LOG_ERROR, "%s", error);
    return false;
  }
  // Still -1 when no row matched, so stored ids are expected to be zero or more.
  if (objectId < 0) {
    error = zrbFormat("Unable to determine object id from path: %s", objectPath);
    ZR_LOG(logger_, ZR_LOG_ERROR, "%s", error);
    return false;
  }
  if (!storedName.isEmpty()) {
    // Built from the store's texts, not the caller's: folder "Sales" and name "Q1" give
    // "Sales/Q1". With an empty stored folder the result is plain "Q1", without a leading slash.
    storedPath = storedFolder.isEmpty() ? storedName : storedFolder + "/" + storedName;
  }
  return true;
}

// Unlike getObjectIdFromPath(), this goes through the folder's full item listing and leaves the
// filtering by type to forEachObjectNamed(). False can mean absent, an unknown folder or a failed
// read.
bool RepositoryFolderManagerImpl::objectExistsAtPath(const ZrbString& objectPath,
                                                     const ZrbString& objectType) {
  ZrbString folderPath;
  ZrbString itemName;
  splitPath(objectPath, folderPath, itemName);
  int folderId = -1;
  if (!getFolderIdFromPath(folderPath, folderId)) return false;
  bool found = false;
  // A listing that cannot be read answers false, its reason in the last error.
  if (!forEachObjectNamed(getFolderItems(folderId), typeName(objectType), itemName,
                          [&](ReposDataAccessCursor&) { found = true; })) {
    // The store is known to exist here, because the folder lookup above returns false without one.
    lastError_ = metadataStore_->getErrorMessage();
    return false;
  }
  return found;
}

// Works from id to path: reads the object's name and folder id, then asks for that folder's path.
// objectPath is written only on success.
bool RepositoryFolderManagerImpl::getObjectPath(int objectId, const ZrbString& objectType,
                                                ZrbString& objectPath) {
  if (metadataStore_ == nullptr) return false;
  ZrbString name;
  int folder = 0;
  const RowRead read = metadataStore_->getObjectNameAndFolder(objectId, typeName(objectType), name,
                                                              folder, lastError_);
  // On a failed read the store's message replaces whatever the call itself put into lastError_.
  if (read == RowRead::kError) lastError_ = metadataStore_->getErrorMessage();
  // A missing object and a failed read both answer false; only the failed read takes the store's
  // error message.
  if (read != RowRead::kRow) return false;
  if (name.isEmpty()) return false;
  ZrbString folderPath;
  ZrbString folderName;
  // A failure here has already been recorded by getFolderPath(); folderName is required by the
  // call but not used.
  if (!getFolderPath(folder, folderPath, folderName)) return false;
  // An empty folder path gives the bare name, the same form splitPath() turns back into an empty
  // folder and that name.
  objectPath = folderPath.isEmpty() ? name : folderPath + "/" + name;
  return true;
}
