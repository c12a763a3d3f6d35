#ifndef ZORVANEX_STORES_KIT_STORE_EVENTS_H_
#define ZORVANEX_STORES_KIT_STORE_EVENTS_H_

// How every store announces changes of repository objects to the host's event manager. Nothing
// is posted when no manager is registered, and the repository UUID (the source of every posting)
// is then not even read. Results of the postings are not examined. A change made inside a
// transaction is announced once the outermost level commits, and never when it rolls back
// (ReposDataAccess::afterCommit).

#include <source_location>
#include <string_view>

#include "platform/reposres/zr_repository_event_manager.h"
#include "zorvanex/zrb_string.h"

class BaseRDAImpl;
class ReposDataAccess;
class RepositoryStore;

// An object was created, modified, deleted, locked or unlocked. Call after the change is stored.
void postObjectChange(ReposDataAccess* dataAccess, RepositoryEventChangeType change,
                      std::string_view typeName, int objectId, const ZrbString& key);

// The same through a store handed out by a repository (a service's): posted on the store's data
// access; nothing for a store of another kind.
void postObjectChange(RepositoryStore* store, RepositoryEventChangeType change,
                      std::string_view typeName, int objectId, const ZrbString& key);

// The data access a store handed out by a repository works on; null for a store of another kind.
ReposDataAccess* storeDataAccess(RepositoryStore* store);
// Why the store's last operation failed: its data access's last error when it kept one, else
// the store's getErrorMessage().
ZrbString storeFailureText(RepositoryStore* store);

// After an update that may have renamed an object: a rename when the old name is known and
// differs from the new one (exactly, so a change of letter case counts), else a modification.
void postObjectUpdate(ReposDataAccess* dataAccess, std::string_view typeName, int objectId,
                      const ZrbString& uuid, const ZrbString& oldName, const ZrbString& newName);

// The deletion of a folder-filed object, announced by its repository URI. Made before the delete,
// while the object's row and folders are still there: it captures the object's path, UUID and
// lineage identity. post() after a successful commit sends it; nothing is sent when the path could
// not be built (that is logged as "Error building path for <label>=<id>").
class ObjectDeletionEvent {
 public:
  // where: the file and line the path failure is logged under (the deleting operation's).
  ObjectDeletionEvent(BaseRDAImpl& store, std::string_view typeName, int objectId,
                      std::string_view pathLabel,
                      std::source_location where = std::source_location::current());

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
