#ifndef ZORVANEX_ZR_METADATA_STORE_H_
#define ZORVANEX_ZR_METADATA_STORE_H_

#include "zorvanex/zr_callbacks.h"
#include "zorvanex/zr_export.h"
#include "zorvanex/zr_repos_cursor.h"
#include "zorvanex/zr_store.h"
#include "zorvanex/zrb_datavar.h"
#include "zorvanex/zrb_string.h"

// The metadata store: the repository's own bookkeeping. Lineage resources and the dependencies
// between them, the folder tree, the filing and locks of repository objects, and the repository
// event log.
//
// Handed out by Repository::getMetadataDataAccess; the frame (transactions, error text, release,
// threads, failures) is that of every store (zorvanex/zr_store.h). Ids are 32-bit.
class MetadataRepositoryDataAccess : public RepositoryStore {
 protected:
  ~MetadataRepositoryDataAccess() override = default;

 public:
  // A lineage resource is known by the pair (identity, type). False, id untouched, when the pair
  // is stored already. id receives the new resource id.
  virtual bool insertResource(const ZrbString& name, const ZrbString& identity,
                              const ZrbString& type, int* id) = 0;
  // Records that resource user uses resource used.
  virtual bool insertDependency(int user, int used) = 0;
  // A folder under parent (0: the root), neither the parent nor sibling names checked; id (when
  // given) receives the new folder id.
  virtual bool insertFolder(int parent, const ZrbString& name, int* id) = 0;
  // Locks an object (id, type name) for user, or takes its lock over (the lock keeps its id and
  // stored uuid); posts a locked change with uuid as its key. Locks are advisory: nothing checks
  // the holder. False, nothing written and nothing posted, when a step fails.
  virtual bool lockObject(int objectId, const ZrbString& type, const ZrbString& user,
                          const ZrbString& uuid) = 0;
  // Logs an action (a RepositoryEventChangeType) on subject from source, stamped with the time and
  // the operating-system user, in a transaction of its own. id (when given) receives the event id.
  // A failure puts "create repository event error: ..." into error.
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
  // Object rows (OBJTYPE, uuid, id, name, folder, created date, modified date, created user,
  // modified user, description) of the explorations, profile jobs, rules and tasks filed in a
  // folder (0: the root), or of all of them for -1; in no particular order.
  virtual ReposDataAccessCursor* getFolderObjects(int folder) = 0;
  // Object rows of one catalogued type (any, also those folder listings leave out), in a folder or
  // for -1 in any; null for an empty or unknown type, and for a type kept outside folders (custom
  // metrics, collections) asked for in a folder.
  virtual ReposDataAccessCursor* getObjectsOfType(int folder, const ZrbString& type) = 0;
  // Rows (FLDR_ID, FLDR_NAM, FLDR_PAR) of the children of parent (0: the top level), or of every
  // folder for -1.
  virtual ReposDataAccessCursor* getFolders(int parent) = 0;
  // The same rows for folders of that name, compared without regard to case, under parent or
  // under any parent for -1.
  virtual ReposDataAccessCursor* findFolders(int parent, const ZrbString& name) = 0;
  // Object rows of the listed types whose folder column is NULL or empty.
  virtual ReposDataAccessCursor* getUnfiledObjects() = 0;
  // At most one object row; null with "Unable to find type: ..." in error for an unknown type.
  virtual ReposDataAccessCursor* getObject(int id, const ZrbString& type, ZrbString& error) = 0;
  // All REVENT columns of the events at or after since whose source is set and is not the
  // reader's own, by time and then id. The first argument does not restrict the result.
  virtual ReposDataAccessCursor* getRepositoryEvents(int unused, double since,
                                                     const ZrbString& source, ZrbString& error) = 0;
  // The folder of a path of names joined by "/" (case ignored; empty parts skipped; a path
  // without names is the root, 0). A level without a match puts "Unable to find folder/object by
  // path: ..." into error (logged at level 4); a failed query leaves error alone.
  virtual bool getFolderIdByPath(const ZrbString& path, int* id, ZrbString& error) = 0;
  // False, parent untouched, for a folder without a row.
  virtual bool getFolderParent(int folder, int* parent) = 0;
  // True also for a missing object (folder then untouched); false for an unknown type.
  virtual bool getObjectFolder(const ZrbString& type, int id, int* folder) = 0;
  // The "Shared Data" folder under the root, made the first time it is asked for. A failed lookup
  // makes nothing and gives false.
  virtual bool getSharedDataFolder(int* id) = 0;
  // The lock of an object: its uuid, user and date (a real). False, outputs untouched, when the
  // object is not locked or the query fails.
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
  // Removes the folder's row only: its subfolders and objects keep pointing at it (callers delete
  // empty folders). The root (0) is refused with a message in error.
  virtual bool deleteFolder(int folder, ZrbString& error) = 0;
  // False for an empty name; a folder without a row still gives true.
  virtual bool renameFolder(int folder, const ZrbString& name) = 0;
  // False without a change when newParent is the folder itself or lies below it (RL1257); a
  // missing newParent row does not stop the move.
  virtual bool moveFolder(int folder, int newParent) = 0;
  // Files an object of any catalogued type in folder; "Unable to find type: ..." for another type.
  virtual bool moveObject(int id, const ZrbString& type, int folder, ZrbString& error) = 0;
  // False also when the query fails (logged).
  virtual bool isObjectLocked(int objectId, const ZrbString& type) = 0;
  // Removes the lock and posts an unlocked change with an empty key. False without a message when
  // the object is not locked.
  virtual bool unlockObject(int objectId, const ZrbString& type) = 0;
  // Fills the missing normalized names of folders, tracing both statements to callback (may be
  // null). Not in a transaction: rows updated before a failure stay updated.
  virtual bool normalizeFolderNames(RepositoryStatusCallback* callback, ZrbString& error) = 0;
  // Removes the events below an id, before a time, or (both given) below both, in a transaction of
  // its own; 0 and 0.0 mean "no limit", and neither limit is refused with a message in error.
  virtual bool removeRepositoryEvents(int beforeId, double beforeTime, ZrbString& error) = 0;
};

#endif  // ZORVANEX_ZR_METADATA_STORE_H_
