#ifndef ZORVANEX_STORES_KIT_STORE_EVENTS_H_
#define ZORVANEX_STORES_KIT_STORE_EVENTS_H_

// How every store announces changes of repository objects to the host's event manager. Nothing
// is posted when no manager is registered, and the repository UUID (the source of every posting)
// is then not even read. Results of the postings are not examined. A change made inside a
// transaction is announced once the outermost level commits, and never when it rolls back
// (ReposDataAccess::afterCommit).

#include <string_view>

#include "platform/reposres/zr_repository_event_manager.h"
#include "zorvanex/zrb_string.h"

class ReposDataAccess;

// An object was created, modified, deleted, locked or unlocked. Call after the change is stored.
void postObjectChange(ReposDataAccess* dataAccess, RepositoryEventChangeType change,
                      std::string_view typeName, int objectId, const ZrbString& key);

// After an update that may have renamed an object: a rename when the old name is known and
// differs from the new one (exactly, so a change of letter case counts), else a modification.
void postObjectUpdate(ReposDataAccess* dataAccess, std::string_view typeName, int objectId,
                      const ZrbString& uuid, const ZrbString& oldName, const ZrbString& newName);

// A folder-filed object's path ("a/b/name", the names as stored) and UUID, as a caller that found
// the object by its path has read them already: a delete handed them announces with them and
// reads neither again.
struct KnownObjectPath {
  ZrbString path;
  ZrbString uuid;
};

// The deletion of a folder-filed object, announced by its repository URI. Made before the delete,
// while the object's row and folders are still there (BaseRDAImpl::deleteObject reads its path
// and UUID then); it adds the object's lineage identity. post() after a successful commit sends
// it; nothing is sent for an empty path (one that could not be built).
class ObjectDeletionEvent {
 public:
  ObjectDeletionEvent(std::string_view typeName, int objectId, ZrbString path, ZrbString uuid);

  const ZrbString& path() const { return path_; }
  const ZrbString& uuid() const { return uuid_; }
  const ZrbString& identity() const { return identity_; }
  void post(ReposDataAccess* dataAccess) const;

 private:
  std::string_view typeName_;
  ZrbString path_;
  ZrbString uuid_;
  ZrbString identity_;
};

#endif  // ZORVANEX_STORES_KIT_STORE_EVENTS_H_
