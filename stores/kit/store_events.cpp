/*
 * Hands changes of repository objects to the event manager through callbacks that run after
 * commit. What a posting needs is gathered at the call and copied into the callback. The manager
 * is looked up twice, at the call and again in the callback, because it may be gone by then. A
 * deletion is prepared as an object first, since its path must be known before the row disappears.
 */
#include "stores/kit/store_events.h"

#include <memory>
#include <string>
#include <utility>

#include "dataaccess/repos_data_access.h"
#include "platform/base/zrb_format.h"
#include "platform/reposres/zr_repos_uri.h"
#include "platform/reposres/zr_resource_manager.h"
#include "zorvanex/zr_release_ptr.h"

// Postings wait for the commit of the transaction the change was made in: a change rolled back
// is never announced. The repository UUID is read while the change's transaction is still open.
void postObjectChange(ReposDataAccess* dataAccess, RepositoryEventChangeType change,
                      std::string_view typeName, int objectId, const ZrbString& key) {
  if (getRepositoryEventManager() == nullptr || dataAccess == nullptr) return;
  // typeName is only a view, so it is copied into a ZrbString that lives until the callback runs.
  dataAccess->afterCommit([repository = dataAccess->getRepositoryUUID(), change,
                           type = ZrbString(typeName), objectId, key] {
    RepositoryEventManager* manager = getRepositoryEventManager();
    if (manager != nullptr) manager->postChange(repository, change, type, objectId, key);
  });
}

void postObjectUpdate(ReposDataAccess* dataAccess, std::string_view typeName, int objectId,
                      const ZrbString& uuid, const ZrbString& oldName, const ZrbString& newName) {
  if (getRepositoryEventManager() == nullptr || dataAccess == nullptr) return;
  dataAccess->afterCommit([repository = dataAccess->getRepositoryUUID(), type = ZrbString(typeName),
                           objectId, uuid, oldName, newName] {
    RepositoryEventManager* manager = getRepositoryEventManager();
    if (manager == nullptr) return;
    // A null old name means it is unknown, so no rename can be claimed. "Sales" to "sales" is a
    // rename.
    if (oldName.isNull() || oldName.compare(newName.view(), true) == 0) {
      manager->postChange(repository, kChangeModified, type, objectId, uuid);
    } else {
      manager->postRename(repository, type, objectId, uuid, oldName, newName);
    }
  });
}

// typeName_ keeps a view, so the caller's text must outlive the event up to post().
ObjectDeletionEvent::ObjectDeletionEvent(std::string_view typeName, int objectId, ZrbString path,
                                         ZrbString uuid)
    : typeName_(typeName), path_(std::move(path)), uuid_(std::move(uuid)) {
  ZrReleasePtr<ZrResourceManager> resources(createZrResourceManager());
  if (resources != nullptr) {
    // Reads the member uuid_, because the parameter was moved from above.
    resources->makeObjectIdentity(ZrbString(""), ZrbString(typeName),
                                  ZrbString(std::to_string(objectId)), uuid_, identity_);
  }
}

void ObjectDeletionEvent::post(ReposDataAccess* dataAccess) const {
  if (path_.isEmpty() || dataAccess == nullptr || getRepositoryEventManager() == nullptr) return;
  ZrReposURI* uri = getReposURIFromComponents(ZrbString(""), path_, ZrbString(typeName_));
  if (uri == nullptr) return;
  // Captures the URI as text, so the URI object can be released below without waiting for the
  // commit.
  dataAccess->afterCommit([repository = dataAccess->getRepositoryUUID(), location = uri->toString(),
                           identity = identity_] {
    RepositoryEventManager* manager = getRepositoryEventManager();
    if (manager != nullptr) {
      manager->postChangeByUri(repository, location, kChangeDeleted, identity);
    }
  });
  uri->release();
}
