#ifndef ZORVANEX_ZR_FOLDER_MANAGER_H_
#define ZORVANEX_ZR_FOLDER_MANAGER_H_

#include "zorvanex/zr_export.h"
#include "zorvanex/zr_repos_cursor.h"
#include "zorvanex/zrb_datavar.h"
#include "zorvanex/zrb_string.h"

// Repository objects by folder and by path: the folder tree (create, rename, move, delete),
// folder ids and paths, the objects filed in a folder, object locks.
//
// Handed out by Repository::getFolderManager, new on every call, and ended with release() before
// the repository. One manager serves one caller at a time (its last error is its own); several
// managers may work on one repository from several threads, its data-access lock serialising
// their statements.
//
// Folders: ids are integers, the root is 0 (its path is ""; it cannot be deleted). A folder path
// is the names from the top down joined by "/"; reading one back ignores empty parts ("/A//b" is
// "A/b") and case. An object path is its folder's path, "/" and its name (the bare name in the
// root). Objects are named by their id and type name ("Rule", "ProfileJob", ...); blanks around a
// type name are ignored.
//
// Object rows (the cursors of getFolderItems, getItemsNotInFolder): type, uuid, id, name, folder
// id, created date, edited date, created user, edited user, description. Folder rows: FLDR_ID,
// FLDR_NAM, FLDR_PAR. Every cursor handed out is the caller's, released with its release().
//
// Failures answer false or null; the operation's failure record is logged at level 5 on
// "ZR.Repos.ReposAdmin.FolderMgr", then the reason, which getLastError() keeps. A manager the
// repository could give no metadata store fails every operation that needs one, without a record.
class RepositoryFolderManager {
 protected:
  virtual ~RepositoryFolderManager() = default;

 public:
  // Ends the manager and the store it holds.
  virtual void release() = 0;
  // The reason of the last failure that kept one; a success does not clear it.
  virtual ZrbString getLastError() = 0;

  // Rows of the explorations, profile jobs, rules and tasks filed in the folder (-1: in any
  // folder); an empty cursor when there are none, null on failure.
  virtual ReposDataAccessCursor* getFolderItems(int folderId) = 0;
  // Folder rows of the folder's children (-1: every folder).
  virtual ReposDataAccessCursor* getChildFolders(int folderId) = 0;
  // Folder rows of the children of parentId named name, case ignored.
  virtual ReposDataAccessCursor* getChildFolder(int parentId, const ZrbString& name) = 0;
  // folderId receives the new folder's id; sibling names are not checked.
  virtual bool createFolder(int parentId, const ZrbString& name, int& folderId) = 0;
  // The folder's path and its own name; the root gives "" (folderName untouched). Negative ids
  // and missing folders fail.
  virtual bool getFolderPath(int folderId, ZrbString& path, ZrbString& folderName) = 0;
  // The folder a path names; "" is the root. A name without a folder fails.
  virtual bool getFolderIdFromPath(const ZrbString& path, int& folderId) = 0;
  // Cuts an object path at its last "/": "a/b/x" gives "a/b" and "x", "x" gives "" and "x".
  // Always true; needs no store.
  virtual bool splitPath(const ZrbString& objectPath, ZrbString& folderPath,
                         ZrbString& itemName) = 0;
  // Removes the folder's row only (check isFolderEmpty first); the root is refused.
  virtual bool deleteFolder(int folderId) = 0;
  virtual bool renameFolder(int folderId, const ZrbString& newName) = 0;
  // False without a record when folderId is newParentId; a move under the folder's own subtree
  // is refused. A failed move keeps the last error as it was.
  virtual bool moveFolder(int folderId, int newParentId) = 0;
  // empty: whether the folder holds no listed object and no folder. False, with empty false,
  // when a listing failed: a folder is never reported empty without having been read.
  virtual bool isFolderEmpty(int folderId, bool& empty) = 0;
  // False (no record) for a negative id.
  virtual bool getParentFolder(int folderId, int& parentId) = 0;
  // True, folderId untouched, for an object without a row; false for an unknown type.
  virtual bool getObjectFolder(const ZrbString& objectType, int objectId, int& folderId) = 0;
  // The "Shared Data" folder under the root, made the first time it is asked for.
  virtual bool getOrphanedObjectsFolderId(int& folderId) = 0;
  // Object rows of the objects filed in no folder: an empty cursor when there are none, null on
  // failure (recorded at level 1, the reason at level 5).
  virtual ReposDataAccessCursor* getItemsNotInFolder() = 0;
  // No record and no last error on failure (false).
  virtual bool isObjectLocked(int objectId, const ZrbString& objectType) = 0;
  // Locks are advisory: locking takes over any lock of the object, unlocking removes it, whoever
  // holds it. Unlocking an object without a lock fails.
  virtual bool lockObject(int objectId, const ZrbString& objectType, const ZrbString& user,
                          const ZrbString& objectUuid) = 0;
  virtual bool unlockObject(int objectId, const ZrbString& objectType) = 0;
  // The lock's uuid, user and date (a real: days since 1899-12-30). False, outputs untouched,
  // also when the object is not locked (recorded at level 5).
  virtual bool getLockInfo(int objectId, const ZrbString& objectType, ZrbString& objectUuid,
                           ZrbString& lockUser, ZrbDatavar& lockDate) = 0;
  // Files the object in the folder; also fails (with a last error) without a store.
  virtual bool moveObjectToFolder(int objectId, const ZrbString& objectType, int folderId) = 0;
  // The object of that type at the path (any type the store catalogues; custom metrics and
  // collections have no paths). folderId and objectId start at -1; itemName receives the path's
  // last part; when several objects match, the last one read wins. Failures are told in error
  // (and logged), not in the last error.
  virtual bool getObjectIdFromPath(const ZrbString& objectPath, const ZrbString& objectType,
                                   int& folderId, int& objectId, ZrbString& itemName,
                                   ZrbString& objectUuid, ZrbString& error) = 0;
  // Whether an exploration, profile job, rule or task of that type is at the path (the types
  // folder listings hold).
  virtual bool objectExistsAtPath(const ZrbString& objectPath, const ZrbString& objectType) = 0;
  // The object's path; false for an object without a row or a name, or whose folder path fails.
  virtual bool getObjectPath(int objectId, const ZrbString& objectType, ZrbString& objectPath) = 0;
};

#endif  // ZORVANEX_ZR_FOLDER_MANAGER_H_
