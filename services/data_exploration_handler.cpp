// Data explorations as documents: only the project row travels, so an export writes the MPRJ
// columns and warns that the document is incomplete, and an update renames the project and takes
// the document's comment, warning likewise. Importing one as a new object is refused.

#include "dataaccess/repos_cursor_walk.h"
#include "platform/base/zrb_format.h"
#include "platform/messages/zrb_messages.h"
#include "services/import_export_owner.h"
#include "services/metadata_handler.h"
#include "services/object_managers.h"
#include "stores/kit/store_handle.h"
#include "zorvanex/zr_explorer_store.h"
#include "zorvanex/zr_release_ptr.h"
#include "zorvanex/zr_repos_cursor.h"

namespace {

constexpr const char* kDataExploration = "DataExploration";

ZrbString noExplorerStore(const char* operation) {
  return zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary, ZRMSG_RL_SERVICE_NO_STORE,
                         zrbFormat("%s of a DataExploration object", operation), "exploration");
}

}  // namespace

bool RepositoryMetadataExporter::exportDataExploration(RepositoryMetadataObject* root,
                                                       ZrbString& error) {
  objectUuid_ = root->getName();
  ExplorerRDAImpl* const store = owner()->explorerStore();
  if (store == nullptr) return fail(error, noExplorerStore("export"));
  const ZrReleasePtr<ReposDataAccessCursor> project(store->getProject(objectId_));
  // A project without a row is not exported as an empty document: nothing of it was found.
  const int step = project != nullptr ? project->next() : kReposCursorEnd;
  if (step == kReposCursorError) return failRead(error);
  if (step != kReposCursorRow) {
    ZR_LOG(owner()->logger(), ZR_LOG_INFO, "Unable to find data exploration object with id=%d",
           objectId_);
    return fail(error, ZrbString("A data exploration was not found to export."));
  }
  setRowProperties(root, *project);
  for (int column = 0; column < project->getNumCols(); ++column) {
    if (project->getColName(column).compare("PRJ_ID", false) == 0) {
      objectId_ = project->getInt(column);
    }
  }
  context()->addMessage(
      1, ZrbString("The export does not contain all known metadata for this object."));
  return true;
}

DataExplorationImporter::DataExplorationImporter(ImportExportOwner* owner,
                                                 ExplorerRDAImpl* explorerStore,
                                                 RepositoryMetadataObject* source)
    : RepositoryMetadataImporter(owner, source, TargetRule::kNone), explorerStore_(explorerStore) {}

bool DataExplorationImporter::importContents(int /*folderId*/, ZrbString& /*error*/) {
  if (source_ == nullptr) return true;
  context()->addMessage(
      1, ZrbString("Update metadata for Data Exploration: Not all known metadata is contained."));
  return true;
}

bool DataExplorationManagerImpl::importObject(RepositoryMetadataObject*, int, const ZrbString&,
                                              ZrbString& error) {
  error = ZrbString("NOT IMPLEMENTED.");
  return false;
}

bool DataExplorationManagerImpl::updateObject(RepositoryMetadataObject* root, int id,
                                              const ZrbString& uuid, int folderId,
                                              const ZrbString& name, ZrbString& error) {
  ZrbString reason;
  ExplorerRDAImpl* const store = obtainStoreAs<ExplorerRDAImpl>("update", reason);
  if (store == nullptr) {
    context()->addMessage(0, reason);
    error = reason;
    return false;
  }
  if (id < 1) return true;
  ZrbString documentName("");
  ZrbString comment("");
  RepositoryMetadataImporter::readProperties(root,
                                             {{"PRJ_NM", &documentName}, {"PRJ_COMM", &comment}});
  const ZrbString chosenName = chooseName(kDataExploration, documentName, name);
  // The uuid is not stored by an update: the decision shows in the action log only.
  chooseUuid(kDataExploration, root->getName(), uuid, id, nullptr, store, error);
  if (!store->updateProject(id, chosenName, comment)) {
    error = storeFailureText(store);
    context()->addMessage(0, error);
    return false;
  }
  DataExplorationImporter importer(owner_, store, root);
  return importer.importContents(folderId, error);
}
