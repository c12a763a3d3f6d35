#ifndef ZORVANEX_ZR_METADATA_STORE_H_
#define ZORVANEX_ZR_METADATA_STORE_H_

#include "zorvanex/zr_callbacks.h"
#include "zorvanex/zr_repos_cursor.h"
#include "zorvanex/zrb_datavar.h"
#include "zorvanex/zrb_string.h"

// The metadata store: the repository's own bookkeeping. Lineage resources and the dependencies
// between them, the folder tree, the filing and locks of repository objects, and the repository
// event log.
//
// A store is handed out by Repository::getMetadataDataAccess and ended with release(), before the
// repository. It shares the repository's data access, so calls from several threads are
// serialised by the repository's lock; one store object serves one caller at a time.
//
// Failures are reported by the result (false, null); the reason is logged at level 5 and
// getErrorMessage() gives the data access's general error text. Every cursor returned holds its
// rows in memory and is released by the caller with its release(). Ids are 32-bit.
class MetadataRepositoryDataAccess {
 protected:
  virtual ~MetadataRepositoryDataAccess() = default;

 public:
  // Transactions nest with those of the repository's data access: only the outermost end commits
  // or rolls back, and an inner end without commit makes the outermost end roll back.
  virtual bool beginTransaction(bool immediate, bool* busy) = 0;
  virtual bool endTransaction(bool commit) = 0;
  // The data access's general error text; empty for a store made without a data access.
  virtual ZrbString getErrorMessage() = 0;
  virtual void setDDLCallback(ReposDDLCallback* callback) = 0;
  // Ends the store; the repository's data access stays open.
  virtual void release() = 0;

  // A lineage resource is known by the pair (identity, type). False, id untouched, when the pair
  // is stored already. id receives the new resource id.
  virtual bool insertResource(const ZrbString& name, const ZrbString& identity,
                              const ZrbString& type, int* id) = 0;
  // Records that resource user uses resource used.
  virtual bool insertDependency(int user, int used) = 0;
  virtual bool insertFolder(int parent, const ZrbString& name, int* id) = 0;
  virtual bool lockObject(int objectId, const ZrbString& type, const ZrbString& user,
                          const ZrbString& uuid) = 0;
  virtual bool insertRepositoryEvent(const ZrbString& subject, int changeType,
                                     const ZrbString& other, const ZrbString& source, int* id,
                                     ZrbString& error) = 0;
  // Resource rows (RCS_ID, RCS_NM, RCS_IDTY, RCS_TYPE, RCS_ADAT).
  virtual ReposDataAccessCursor* getResourcesByIdentity(const ZrbString& identity,
                                                        const ZrbString& type) = 0;
  virtual ReposDataAccessCursor* getResource(int id) = 0;
  virtual ReposDataAccessCursor* getResourcesOfType(const ZrbString& type) = 0;
  // The resources that use resource id.
  virtual ReposDataAccessCursor* getResourcesUsing(int id) = 0;
  // The resources that resource id uses (of one type: getResourcesOfTypeUsedBy).
  virtual ReposDataAccessCursor* getResourcesUsedBy(int id) = 0;
  virtual ReposDataAccessCursor* getResourcesOfTypeUsedBy(int id, const ZrbString& type) = 0;
  virtual ReposDataAccessCursor* getFolderObjects(int folder) = 0;
  virtual ReposDataAccessCursor* getObjectsOfType(int folder, const ZrbString& type) = 0;
  virtual ReposDataAccessCursor* getFolders(int parent) = 0;
  virtual ReposDataAccessCursor* findFolders(int parent, const ZrbString& name) = 0;
  virtual ReposDataAccessCursor* getUnfiledObjects() = 0;
  virtual ReposDataAccessCursor* getObject(int id, const ZrbString& type, ZrbString& error) = 0;
  virtual ReposDataAccessCursor* getRepositoryEvents(int unused, double since,
                                                     const ZrbString& source, ZrbString& error) = 0;
  virtual bool getFolderIdByPath(const ZrbString& path, int* id, ZrbString& error) = 0;
  virtual bool getFolderParent(int folder, int* parent) = 0;
  virtual bool getObjectFolder(const ZrbString& type, int id, int* folder) = 0;
  virtual bool getSharedDataFolder(int* id) = 0;
  virtual bool getObjectLock(int objectId, const ZrbString& type, ZrbString& uuid, ZrbString& user,
                             ZrbDatavar& date) = 0;
  // The folder's path from the top ("a/b", no leading '/') and its own name. Folder 0 (the top)
  // gives "" and true with name untouched; a negative id gives false without a message. A
  // missing folder row (RL1167) or a chain of parents that comes back to a folder (RL1257) fails
  // with the message in error.
  virtual bool getFolderPath(int folder, ZrbString& path, ZrbString& name, ZrbString& error) = 0;
  // Note the argument order: the type first.
  virtual bool resourceExists(const ZrbString& type, const ZrbString& identity) = 0;
  // Removes every dependency in which resource id is the user (what it uses).
  virtual bool deleteDependenciesOf(int id) = 0;
  virtual bool deleteDependency(int user, int used) = 0;
  // date: days since 1899-12-30, as ZrbDate::asDouble gives it.
  virtual bool setResourceAccessDate(int id, double date) = 0;
  virtual bool deleteFolder(int folder, ZrbString& error) = 0;
  virtual bool renameFolder(int folder, const ZrbString& name) = 0;
  virtual bool moveFolder(int folder, int newParent) = 0;
  virtual bool moveObject(int id, const ZrbString& type, int folder, ZrbString& error) = 0;
  virtual bool isObjectLocked(int objectId, const ZrbString& type) = 0;
  virtual bool unlockObject(int objectId, const ZrbString& type) = 0;
  virtual bool normalizeFolderNames(RepositoryStatusCallback* callback, ZrbString& error) = 0;
  virtual bool removeRepositoryEvents(int beforeId, double beforeTime, ZrbString& error) = 0;
};

#endif  // ZORVANEX_ZR_METADATA_STORE_H_
