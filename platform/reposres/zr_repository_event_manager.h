#ifndef ZORVANEX_PLATFORM_REPOSRES_ZR_REPOSITORY_EVENT_MANAGER_H_
#define ZORVANEX_PLATFORM_REPOSRES_ZR_REPOSITORY_EVENT_MANAGER_H_

#include "zorvanex/zr_repository_events.h"
#include "zorvanex/zrb_string.h"

// The change codes as the stores name them.
enum RepositoryEventChangeType : int {
  kChangeCreated = ZR_CHANGE_CREATED,
  kChangeDeleted = ZR_CHANGE_DELETED,
  kChangeModified = ZR_CHANGE_MODIFIED,
  kChangeLocked = ZR_CHANGE_LOCKED,
  kChangeUnlocked = ZR_CHANGE_UNLOCKED,
};

// Where the stores post object changes.
class RepositoryEventManager {
 public:
  // key: the object's UUID (a task's code for tasks; empty for an unlock).
  virtual void postChange(const ZrbString& repositoryUuid, RepositoryEventChangeType changeType,
                          const ZrbString& typeName, int objectId, const ZrbString& key) = 0;
  virtual void postRename(const ZrbString& repositoryUuid, const ZrbString& typeName, int objectId,
                          const ZrbString& objectUuid, const ZrbString& oldName,
                          const ZrbString& newName) = 0;
  // identity: the object's lineage resource identity.
  virtual void postChangeByUri(const ZrbString& repositoryUuid, const ZrbString& uri,
                               RepositoryEventChangeType changeType, const ZrbString& identity) = 0;

 protected:
  ~RepositoryEventManager() = default;
};

// The event manager to post to, or null when no host registered one with
// zrSetRepositoryEventManager (then nothing is posted). The object belongs to the library and
// is never released. Each call goes to the host's callbacks registered at that moment; an
// exception a callback throws is caught and logged at level 5, never passed on to the caller.
RepositoryEventManager* getRepositoryEventManager();

// The word for a change code: 0 "Created", 1 "Deleted", 2 "Modified", 3 "Locked",
// 4 "Unlocked". Any other code gives "Unknown" and false.
bool getRepositoryEventChangeTypeString(int changeType, ZrbString& text);

#endif  // ZORVANEX_PLATFORM_REPOSRES_ZR_REPOSITORY_EVENT_MANAGER_H_
