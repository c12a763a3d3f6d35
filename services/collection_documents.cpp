// Collections as documents. A collection is a global category: its GCATS row travels as the
// root's properties, its GCDEF rows in the list "CategoryDefitions" and its GCFLD rows in the list
// "CategoryFields". GCATS keeps no uuid, so the name is what identifies a collection: an import
// adds the document's definitions and fields to the stored collection of the name it is to have,
// or to a new one. The store's inserts keep a definition or field the collection has already, so
// importing one document twice writes its rows once.

#include <string>
#include <vector>

#include "dataaccess/repos_cursor_walk.h"
#include "platform/base/zrb_format.h"
#include "platform/base/zrb_uuid.h"
#include "platform/messages/zrb_messages.h"
#include "services/import_export_owner.h"
#include "services/metadata_handler.h"
#include "services/object_managers.h"
#include "stores/kit/store_handle.h"
#include "zorvanex/zr_common_store.h"
#include "zorvanex/zr_release_ptr.h"
#include "zorvanex/zr_repos_cursor.h"

namespace {

constexpr const char* kCollection = "Collection";
constexpr const char* kDefinitionList = "CategoryDefitions";
constexpr const char* kDefinitionType = "GlobalCategoryDefinition";
constexpr const char* kFieldList = "CategoryFields";
constexpr const char* kFieldType = "GlobalCategoryField";

ZrbString noCommonStore(const char* operation) {
  return zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary, ZRMSG_RL_SERVICE_NO_STORE,
                         zrbFormat("%s of a Collection object", operation), "common");
}

ZrbString listUnreadable(const char* list, int collectionId, CommonRDAImpl* store) {
  return zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary,
                         ZRMSG_RL_EXPORT_LIST_UNREADABLE, list, kCollection, collectionId,
                         storeFailureText(store));
}

// The GC_ID of the first row of rows; -1 without a row, kLookupFailed when the read failed (the
// data access keeps why). Every lookup here has a name or an id, so no cursor means its query
// failed.
int firstCollectionId(ReposDataAccessCursor* rows) {
  const int step = firstStep(rows);
  if (step == kReposCursorError) return kLookupFailed;
  if (step != kReposCursorRow) return -1;
  const int column = cursorColumn(*rows, "GC_ID");
  return column < 0 ? -1 : rows->getInt(column);
}

// A failure of a collection type manager: text to the action log at level 0 and into error.
bool refuse(RepositoryMetadataSerializationContext* context, ZrbString& error,
            const ZrbString& text) {
  context->addMessage(0, text);
  error = text;
  return false;
}

ZrbString rootWithoutName() {
  return zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary,
                         ZRMSG_RL_IMPORT_ROOT_WITHOUT_NAME, kCollection, "GCNAME");
}

}  // namespace

bool RepositoryMetadataExporter::exportCollection(RepositoryMetadataObject* root,
                                                  ZrbString& error) {
  if (root->getName().isEmpty()) root->setName(zrbGetUUID());
  objectUuid_ = root->getName();
  CommonRDAImpl* store = commonStore();
  if (store == nullptr) return fail(error, noCommonStore("export"));
  const ZrReleasePtr<ReposDataAccessCursor> row(store->getGlobalCategory(objectId_));
  // An id without a row is not exported as an empty collection: nothing of it was found.
  const int step = row != nullptr ? row->next() : kReposCursorEnd;
  if (step == kReposCursorError) return failRead(error);
  if (step != kReposCursorRow) {
    context()->addMessage(
        0, zrbStringFormat("Unable to find collection object with id=%d", objectId_));
    error = ZrbString("A collection was not found to export.");
    return false;
  }
  setRowProperties(root, *row);
  ZrbString name("");
  root->getProperty(ZrbString("GCNAME"), name);
  context()->addMessage(3, zrbStringFormat("Global category (Collection) name=%s", name));
  return exportCategoryDefinitions(root, objectId_, error) &&
         exportCategoryFields(root, objectId_, error);
}

bool RepositoryMetadataExporter::exportCategoryDefinitions(RepositoryMetadataObject* collection,
                                                           int collectionId, ZrbString& error) {
  CommonRDAImpl* store = commonStore();
  if (store == nullptr) return fail(error, noCommonStore("export"));
  // Each row is read once, in place, as it is met.
  const ReposCursorPtr rows(store->readCategoryDefinitions(collectionId));
  // A failed read is no collection without definitions: the document would lose them.
  if (rows == nullptr) return fail(error, listUnreadable("definitions", collectionId, store));
  const int idColumn = cursorColumn(*rows, "DEF_ID");
  const std::vector<ZrbString> names = columnNames(*rows);
  const ZrbString type(kDefinitionType);
  const ZrbString key("DEF_ID");
  const ZrbString list(kDefinitionList);
  for (int step; (step = rows->next()) != kReposCursorEnd;) {
    if (step != kReposCursorRow) return failRead(error);
    const ZrbString id(idColumn < 0 ? std::string() : std::to_string(rows->getInt(idColumn)));
    RepositoryMetadataObject* definition = context()->getObject(type, key, id);
    if (definition == nullptr) continue;
    setRowProperties(definition, *rows, names);
    collection->addChild(list, definition);
    if (!context()->hasActionSink()) continue;
    context()->addMessage(3, zrbStringFormat("Global category (Collection) definition UUID=%s",
                                             definition->getName()));
  }
  return true;
}

bool RepositoryMetadataExporter::exportCategoryFields(RepositoryMetadataObject* collection,
                                                      int collectionId, ZrbString& error) {
  CommonRDAImpl* store = commonStore();
  if (store == nullptr) return fail(error, noCommonStore("export"));
  // Each row is read once, in place, as it is met.
  const ReposCursorPtr rows(store->readCategoryFields(collectionId));
  if (rows == nullptr) return fail(error, listUnreadable("fields", collectionId, store));
  const std::vector<ZrbString> names = columnNames(*rows);
  const ZrbString type(kFieldType);
  const ZrbString list(kFieldList);
  bool any = false;
  for (int step; (step = rows->next()) != kReposCursorEnd;) {
    if (step != kReposCursorRow) return failRead(error);
    any = true;
    RepositoryMetadataObject* field = context()->createObject(type, zrbGetUUID());
    if (field == nullptr) continue;
    setRowProperties(field, *rows, names);
    collection->addChild(list, field);
    if (!context()->hasActionSink()) continue;
    context()->addMessage(
        3,
        zrbStringFormat("Global category (Collection) definition field UUID=%s", field->getName()));
  }
  if (!any) {
    context()->addMessage(3,
                          ZrbString("Global category (Collection) definition fields not found."));
  }
  return true;
}

bool RepositoryMetadataImporter::importCollection(int /*folderId*/, ZrbString& error) {
  if (source_ == nullptr) return false;
  if (commonStore() == nullptr) return fail(error, noCommonStore("import"));
  // Fields are not written once a definition failed.
  return importCategoryDefinitions(source_, targetId_, error) &&
         importCategoryFields(source_, targetId_, error);
}

bool RepositoryMetadataImporter::importCategoryDefinitions(RepositoryMetadataObject* source,
                                                           int collectionId, ZrbString& error) {
  CommonRDAImpl* store = commonStore();
  if (store == nullptr) return fail(error, noCommonStore("import"));
  bool inserted = true;
  // Every failing definition is told; the exported DEF_ID and GC_ID are not used.
  const bool walked =
      forEachChild(source, kDefinitionList, kDefinitionType, error, [&](auto* definition) {
        ZrbString locale("");
        ZrbString definitionName("");
        ZrbString tokenName("");
        ZrbString tokenDescription("");
        int definitionId = 0;
        int tokenId = 0;
        readProperties(definition, {{"DEF_LOC", &locale},
                                    {"OZ_ID", &definitionId},
                                    {"OZ_NM", &definitionName},
                                    {"TKN_ID", &tokenId},
                                    {"TKN_NM", &tokenName},
                                    {"TKN_DESC", &tokenDescription}});
        context()->addMessage(
            2, zrbStringFormat("Creating global category (Collection) definition \"%s\".",
                               definitionName));
        if (store->insertGlobalCategoryDefinition(collectionId, locale, definitionId,
                                                  definitionName, tokenId, tokenName,
                                                  tokenDescription) == -1) {
          fail(error, zrbStringFormat("Unable to create global category definition: %s",
                                      storeFailureText(store)));
          inserted = false;
        }
        return true;
      });
  return walked && inserted;
}

bool RepositoryMetadataImporter::importCategoryFields(RepositoryMetadataObject* source,
                                                      int collectionId, ZrbString& error) {
  CommonRDAImpl* store = commonStore();
  if (store == nullptr) return fail(error, noCommonStore("import"));
  bool inserted = true;
  // The collection's stored fields, read once for the whole list and kept up to date by it.
  CommonRDAImpl::CategoryFieldPlaces seen;
  const bool walked = forEachChild(source, kFieldList, kFieldType, error, [&](auto* field) {
    ZrbString dsn("");
    ZrbString catalog("");
    ZrbString schema("");
    ZrbString table("");
    ZrbString name("");
    ZrbString fieldType("");
    bool include = false;
    int length = 0;
    int position = 0;
    readProperties(field, {{"MAP_DSN", &dsn},
                           {"MAP_CAT", &catalog},
                           {"MAP_SCH", &schema},
                           {"MAP_TBL", &table},
                           {"MAP_FLD", &name},
                           {"MAP_INC", &include},
                           {"FLD_TYPE", &fieldType},
                           {"FLD_LEN", &length},
                           {"FLD_POS", &position}});
    context()->addMessage(
        2, zrbStringFormat("Creating global category (Collection) field\"%s\".", name));
    if (!store->insertGlobalCategoryField(collectionId, dsn, catalog, schema, table, name, include,
                                          fieldType, length, position, &seen)) {
      fail(error,
           zrbStringFormat("Unable to create global category field: %s", storeFailureText(store)));
      inserted = false;
    }
    return true;
  });
  return walked && inserted;
}

bool CollectionManagerImpl::importObject(RepositoryMetadataObject* root, int folderId,
                                         const ZrbString& newName, ZrbString& error) {
  ZrbString reason;
  CommonRDAImpl* const store = obtainStoreAs<CommonRDAImpl>("import", reason);
  if (store == nullptr) return refuse(context(), error, reason);
  ZrbString documentName("");
  ZrbString description("");
  RepositoryMetadataImporter::readProperties(root,
                                             {{"GCNAME", &documentName}, {"GCDESC", &description}});
  ZrbString name = documentName;
  if (!newName.isEmpty()) {
    context()->addMessage(
        1, zrbStringFormat("Changing Collection name from original \"%s\" to new \"%s\" on import.",
                           documentName, newName));
    name = newName;
  }
  // A collection without a name could never be found again: refused before anything is written.
  if (name.isEmpty()) return refuse(context(), error, rootWithoutName());
  // The name the collection is to have finds it (the store has no uuid to search by).
  int id = -1;
  {
    const ZrReleasePtr<ReposDataAccessCursor> found(
        store->findGlobalCategory(-1, name, root->getName()));
    id = firstCollectionId(found.get());
  }
  if (id == kLookupFailed) {
    return refuse(context(), error,
                  zrbStringFormat("Error looking up collection \"%s\" for import: %s", name,
                                  storeFailureText(store)));
  }
  if (id > 0) {
    context()->addMessage(2, zrbStringFormat("Using existing collection \"%s\" for import.", name));
    context()->setTargetId(root, ZrbString("TARGETID"), id);
  } else {
    id = store->insertGlobalCategory(name, description);
    if (id <= 0) return refuse(context(), error, storeFailureText(store));
    context()->setTargetId(root, ZrbString("TARGETID"), id);
    recordObjectInfo(root, id, root->getName(), "Created collection import object");
  }
  RepositoryMetadataImporter importer(owner_, root);
  return importer.importCollection(folderId, error);
}

bool CollectionManagerImpl::updateObject(RepositoryMetadataObject* root, int id,
                                         const ZrbString& uuid, int folderId, const ZrbString& name,
                                         ZrbString& error) {
  ZrbString reason;
  CommonRDAImpl* const store = obtainStoreAs<CommonRDAImpl>("update", reason);
  if (store == nullptr) return refuse(context(), error, reason);
  if (id < 1) return true;
  {
    const ZrReleasePtr<ReposDataAccessCursor> stored(store->getGlobalCategory(id));
    const int found = firstCollectionId(stored.get());
    if (found == kLookupFailed) {
      return refuse(context(), error,
                    zrbStringFormat("The %s object with id=%d could not be read: %s", kCollection,
                                    id, storeFailureText(store)));
    }
    if (found != id) {
      return refuse(context(), error,
                    zrbStringFormat("The %s object with id=%d and uuid=%s does not exist and "
                                    "cannot be updated.",
                                    kCollection, id, uuid));
    }
  }
  ZrbString documentName("");
  ZrbString description("");
  RepositoryMetadataImporter::readProperties(root,
                                             {{"GCNAME", &documentName}, {"GCDESC", &description}});
  const ZrbString chosenName = chooseName(kCollection, documentName, name);
  if (chosenName.isEmpty()) return refuse(context(), error, rootWithoutName());
  // GCATS keeps no uuid: the search finds nothing and the decision shows in the action log only.
  const auto findByUuid = [&](const ZrbString& documentUuid) {
    return lastRowId(store->findGlobalCategory(-1, ZrbString(""), documentUuid), "GC_ID");
  };
  if (!chooseUuid(kCollection, root->getName(), uuid, id, findByUuid, store, error)) {
    return false;
  }
  if (!store->updateGlobalCategory(id, chosenName, description)) {
    const ZrbString text = storeFailureText(store);
    return refuse(context(), error,
                  text.isEmpty()
                      ? ZrbString("Error updating collection in database")
                      : zrbStringFormat("Error updating collection in database: %s", text));
  }
  RepositoryMetadataImporter importer(owner_, root, RepositoryMetadataImporter::TargetRule::kApply,
                                      id);
  return importer.importCollection(folderId, error);
}
