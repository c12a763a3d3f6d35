#ifndef ZORVANEX_STORES_METADATA_META_RDAIMPL_H_
#define ZORVANEX_STORES_METADATA_META_RDAIMPL_H_

#include <string_view>
#include <vector>

#include "platform/reposres/zr_repository_event_manager.h"
#include "stores/kit/store_impl.h"
#include "zorvanex/zr_metadata_store.h"

// The lineage listings of resource rows (RCS_ID, RCS_NM, RCS_IDTY, RCS_TYPE, RCS_ADAT).
enum class ResourceListing {
  kOfType,        // every resource of a type
  kUsing,         // the resources that use resource id
  kUsedBy,        // the resources that resource id uses
  kOfTypeUsedBy,  // those of a type that resource id uses
};

// The metadata store over the repository's data access (not owned). No fields of its own.
class MetadataRDAImpl : public StoreImpl<MetadataRepositoryDataAccess> {
 public:
  using StoreImpl::StoreImpl;

  // A lineage listing as the engine's own cursor, read once as the rows come rather than copied
  // into memory first (the interface's listings give the same rows as a copy); null (logged) on
  // failure. id or type is not looked at where the listing takes none.
  ReposCursorPtr listResources(ResourceListing listing, int id, const ZrbString& type);
  // The row of one resource, by its id or by its type and identity, as the engine's own cursor
  // for a caller that reads its first row and releases it (getResource and
  // getResourcesByIdentity give the same row as a copy); null (logged) on failure.
  ReposCursorPtr resourceRow(int id);
  ReposCursorPtr resourceRow(const ZrbString& identity, const ZrbString& type);

  bool insertResource(const ZrbString& name, const ZrbString& identity, const ZrbString& type,
                      int* id) override;
  // Gives the resource stored under (type, earlierIdentity) the identity identity, and name where
  // it is still named earlierName, unless a resource of (type, identity) is stored already; under
  // the lock of that resource's key, as insertResource takes it, so that no writer makes it
  // meanwhile. True also when there is nothing to give; false (logged) when a lookup or the update
  // failed.
  bool renewResource(const ZrbString& type, const ZrbString& identity,
                     const ZrbString& earlierIdentity, const ZrbString& earlierName,
                     const ZrbString& name);
  bool insertDependency(int user, int used) override;
  bool insertFolder(int parent, const ZrbString& name, int* id) override;
  bool lockObject(int objectId, const ZrbString& type, const ZrbString& user,
                  const ZrbString& uuid) override;
  bool insertRepositoryEvent(const ZrbString& subject, int changeType, const ZrbString& other,
                             const ZrbString& source, int* id, ZrbString& error) override;
  ReposDataAccessCursor* getResourcesByIdentity(const ZrbString& identity,
                                                const ZrbString& type) override;
  ReposDataAccessCursor* getResource(int id) override;
  ReposDataAccessCursor* getResourcesOfType(const ZrbString& type) override;
  ReposDataAccessCursor* getResourcesUsing(int id) override;
  ReposDataAccessCursor* getResourcesUsedBy(int id) override;
  ReposDataAccessCursor* getResourcesOfTypeUsedBy(int id, const ZrbString& type) override;
  ReposDataAccessCursor* getFolderObjects(int folder) override;
  ReposDataAccessCursor* getObjectsOfType(int folder, const ZrbString& type) override;
  ReposDataAccessCursor* getFolders(int parent) override;
  ReposDataAccessCursor* findFolders(int parent, const ZrbString& name) override;
  ReposDataAccessCursor* getUnfiledObjects() override;
  ReposDataAccessCursor* getObject(int id, const ZrbString& type, ZrbString& error) override;
  ReposDataAccessCursor* getRepositoryEvents(int unused, double since, const ZrbString& source,
                                             ZrbString& error) override;
  bool getFolderIdByPath(const ZrbString& path, int* id, ZrbString& error) override;
  // The same; storedPath (when given) receives the folder's path with its names as stored ("" for
  // the root), as getFolderPath builds it, read by the same statements.
  bool getFolderIdByPath(const ZrbString& path, int* id, ZrbString* storedPath, ZrbString& error);
  bool getFolderParent(int folder, int* parent) override;
  bool getObjectFolder(const ZrbString& type, int id, int* folder) override;
  // The name and folder id of object id of type, the two columns of getObject's row that make the
  // object's path, read by a query of those two alone. kError for an unknown type (error set and
  // logged, as getObject) or a failed query; kNoRow when there is no such object.
  RowRead getObjectNameAndFolder(int id, const ZrbString& type, ZrbString& name, int& folder,
                                 ZrbString& error);
  bool getSharedDataFolder(int* id) override;
  bool getObjectLock(int objectId, const ZrbString& type, ZrbString& uuid, ZrbString& user,
                     ZrbDatavar& date) override;
  bool getFolderPath(int folder, ZrbString& path, ZrbString& name, ZrbString& error) override;
  bool resourceExists(const ZrbString& type, const ZrbString& identity) override;
  bool deleteDependenciesOf(int id) override;
  bool deleteDependency(int user, int used) override;
  bool setResourceAccessDate(int id, double date) override;
  bool deleteFolder(int folder, ZrbString& error) override;
  bool renameFolder(int folder, const ZrbString& name) override;
  bool moveFolder(int folder, int newParent) override;
  bool moveObject(int id, const ZrbString& type, int folder, ZrbString& error) override;
  bool isObjectLocked(int objectId, const ZrbString& type) override;
  bool unlockObject(int objectId, const ZrbString& type) override;
  bool normalizeFolderNames(RepositoryStatusCallback* callback, ZrbString& error) override;
  bool removeRepositoryEvents(int beforeId, double beforeTime, ZrbString& error) override;

 private:
  // Announces a change of an object (locks, unlocks) to the event manager.
  void notifyObjectChange(RepositoryEventChangeType change, const ZrbString& type, int id,
                          const ZrbString& key);
  // The non-empty pieces of a path cut at every '/', in order.
  static void splitPath(const ZrbString& path, std::vector<ZrbString>& parts);
  // The form every folder-name search compares: out = name lower-cased. False for an empty name
  // or a missing out.
  static bool normalizeName(const ZrbString& name, ZrbString* out);
  // One more than the largest lock id (1 in an empty table); 0 when the query fails or gives no
  // row.
  int getNextLockId();
  // Whether the object has a lock row, telling a failed query from absence.
  RowRead readLock(int objectId, const ZrbString& type, int* lockId = nullptr);
  ReposSqlBuilder listingQuery(ResourceListing listing, int id, const ZrbString& type);
  ReposSqlBuilder resourceQuery(int id);
  ReposSqlBuilder resourceQuery(const ZrbString& identity, const ZrbString& type);
  // Whether a resource of the pair is stored, also one whose identity is a long text.
  RowRead findResource(const ZrbString& identity, const ZrbString& type);
};

#endif  // ZORVANEX_STORES_METADATA_META_RDAIMPL_H_
