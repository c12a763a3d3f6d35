#ifndef ZORVANEX_ZR_REPOSITORY_EVENTS_H_
#define ZORVANEX_ZR_REPOSITORY_EVENTS_H_

#include "zorvanex/zr_export.h"

/* The host's repository event manager: callbacks that receive the changes the library makes
   to repository objects. Calls come on the thread of the library call that made the change,
   after the change is stored; several threads may post at once. A change made inside a
   transaction the host began is posted while that thread keeps the repository's lock (see
   Repository): the callback must not wait for another thread that uses the repository. Texts are
   UTF-8 and valid only during the call. An exception a C++ callback throws is caught and logged by
   the library and does not affect the change. */

/* The change codes (also written, as words, to the repository's event log). */
enum ZrRepositoryEventChangeType {
  ZR_CHANGE_CREATED = 0,
  ZR_CHANGE_DELETED = 1,
  ZR_CHANGE_MODIFIED = 2,
  ZR_CHANGE_LOCKED = 3,
  ZR_CHANGE_UNLOCKED = 4
};

typedef struct ZrRepositoryEventManager {
  /* Passed back as the first argument of every callback. */
  void* context;
  /* An object was created, modified, deleted, locked or unlocked. key is the object's UUID (a
     task's code for tasks; empty for an unlock). */
  void (*postChange)(void* context, const char* repositoryUuid, int changeType,
                     const char* typeName, int objectId, const char* key);
  /* An object's name changed. */
  void (*postRename)(void* context, const char* repositoryUuid, const char* typeName, int objectId,
                     const char* objectUuid, const char* oldName, const char* newName);
  /* An object named by its repository URI changed (deletions); identity is its lineage
     resource identity. */
  void (*postChangeByUri)(void* context, const char* repositoryUuid, const char* uri,
                          int changeType, const char* identity);
} ZrRepositoryEventManager;

/* Registers the host's event manager (copied; a null callback skips that kind of event), or
   removes it when manager is null. When the call returns the previous callbacks are no longer
   called and no call to them is still running, so the host may free their context (unless it
   calls from inside one of those callbacks: it then waits for nothing). Without a registered
   manager nothing is posted. Returns 0. */
ZR_EXTERN_C ZR_EXPORT int zrSetRepositoryEventManager(const ZrRepositoryEventManager* manager);

#endif /* ZORVANEX_ZR_REPOSITORY_EVENTS_H_ */
