/*
 * Turns changes to stored objects into repository events and hands them to the shared event
 * manager. A change or an update is posted in one call. A deletion takes two steps: an
 * ObjectDeletionEvent must be built while the object can still be looked up, since it captures the
 * path, UUID and identity that post() sends later. Without a manager or a data access, nothing is
 * posted and the caller is not told.
 */
#include "stores/core/store_events.h"

#include <memory>
#include <string>

#include "dataaccess/repos_data_access.h"
#include "platform/base/zrb_format.h"
#include "platform/reposres/zr_repos_uri.h"
#include "platform/reposres/zr_resource_manager.h"
#include "stores/core/base_rda_impl.h"
#include "zorvanex/zr_release_ptr.h"

void postObjectChange(ReposDataAccess* dataAccess, RepositoryEventChangeType change,
                      std::string_view typeName, int objectId, const ZrbString& key) {
  RepositoryEventManager* manager = getRepositoryEventManager();
  if (manager == nullptr || dataAccess == nullptr) return;
  manager->postChange(dataAccess->getRepositoryUUID(), change, ZrbString(typeName), objectId, key);
}

void postObjectUpdate(ReposDataAccess* dataAccess, std::string_view typeName, int objectId,
                      const ZrbString& uuid, const ZrbString& oldName, const ZrbString& newName) {
  RepositoryEventManager* manager = getRepositoryEventManager();
  if (manager == nullptr || dataAccess == nullptr) return;
  const ZrbString repository = dataAccess->getRepositoryUUID();
  // Without an old name there is nothing to compare, so the update goes out as a modification.
  // Only a known name that differs, such as "A" becoming "B", is posted as a rename.
  if (oldName.isNull() || oldName.compare(newName.view(), true) == 0) {
    manager->postChange(repository, kChangeModified, ZrbString(typeName), objectId, uuid);
  } else {
    manager->postRename(repository, ZrbString(typeName), objectId, uuid, oldName, newName);
  }
}

ObjectDeletionEvent::ObjectDeletionEvent(BaseRDAImpl& store, std::string_view typeName,
                                         int objectId, std::string_view pathLabel,
                                         std::source_location where)
    : typeName_(typeName) {
  ZrbString error;
  if (!store.getObjectPath(objectId, ZrbString(typeName), path_, uuid_, error)) {
    // The empty path is the mark post() tests: a failed lookup costs the event, not the deletion.
    path_ = ZrbString("");
    logMessage(store.getLogger(), ZR_LOG_ERROR, zrLogBaseName(where.file_name()),
               static_cast<int>(where.line()), "Error building path for %s=%d", pathLabel,
               objectId);
  }
  ZrReleasePtr<ZrResourceManager> resources(createZrResourceManager());
  if (resources != nullptr) {
    resources->makeObjectIdentity(ZrbString(""), ZrbString(typeName),
                                  ZrbString(std::to_string(objectId)), uuid_, identity_);
  }
}

void ObjectDeletionEvent::post(ReposDataAccess* dataAccess) const {
  if (path_.isEmpty() || dataAccess == nullptr) return;
  RepositoryEventManager* manager = getRepositoryEventManager();
  if (manager == nullptr) return;
  ZrReposURI* uri = getReposURIFromComponents(ZrbString(""), path_, ZrbString(typeName_));
  if (uri == nullptr) return;
  manager->postChangeByUri(dataAccess->getRepositoryUUID(), uri->toString(), kChangeDeleted,
                           identity_);
  // Released only after toString() has been read; the earlier returns hold no URI to release.
  uri->release();
}
