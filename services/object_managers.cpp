/*
 * Deletes and exports repository objects from one constant row per object type, and supplies the
 * steps that the types' imports and updates share: choosing a name or uuid, finding the store and
 * reporting. The constructors at the end bind each manager to its row. Both public deletes meet in
 * deleteRow, which finds the store, runs the row's delete and then announces the change if the row
 * asks for it. An export creates the document root, lets a handler fill it and passes it to the
 * owner to be serialized. Everything is reached through owner_, so no method may be called after
 * release.
 */
#include "services/object_managers.h"

#include <memory>
#include <new>

#include "platform/base/zrb_format.h"
#include "platform/messages/zrb_messages.h"
#include "services/metadata_handler.h"
#include "services/monitor_object_documents.h"
#include "services/profile_job_exporter.h"
#include "services/task_documents.h"
#include "stores/kit/store_events.h"
#include "stores/kit/store_handle.h"
#include "stores/profile/profile_rdaimpl.h"
#include "zorvanex/zr_release_ptr.h"

namespace {

// The owner's store of a row's kind as the class of that kind: obtainStore chose the store by
// the same row.
template <typename Store>
Store& as(BaseRDAImpl& store) {
  // The cast is unchecked: a row whose lambda names a class other than the one its TypeStore
  // stands for still compiles, and its delete is then undefined behaviour.
  return static_cast<Store&>(store);
}

// The monitor-object types' export handler: a MonitorObjectExporter over the owner's monitor
// store.
RepositoryMetadataExporter* newMonitorObjectExporter(ImportExportOwner* owner, int id,
                                                     const ZrbString& uuid) {
  // Gives null instead of throwing when memory runs out; exportObject turns that null into the
  // row's handlerFailure text.
  return new (std::nothrow) MonitorObjectExporter(owner, id, uuid);
}

// The rows of the delete and export families, in the order the types are registered.
constexpr TypeManagerRow kTaskRow{"Task",
                                  TypeStore::kMonitor,
                                  [](BaseRDAImpl& store, int id, const KnownObjectPath* known) {
                                    // A lambda without captures converts to the plain function
                                    // pointer the row holds, which lets the row be constexpr.
                                    // known is null when the delete came through deleteObject.
                                    return as<MonitorRDAImpl>(store).deleteTask(id, known);
                                  },
                                  true,
                                  nullptr,
                                  "Unable to create export metadata object for task.",
                                  "Unable to create task export object.",
                                  &RepositoryMetadataExporter::exportTask};
// The last two members keep their defaults, so exportObject makes a plain
// RepositoryMetadataExporter and does not ask for the store first.
constexpr TypeManagerRow kRuleRow{"Rule",
                                  TypeStore::kCommon,
                                  [](BaseRDAImpl& store, int id, const KnownObjectPath* known) {
                                    return as<CommonRDAImpl>(store).deleteRule(id, known);
                                  },
                                  true,
                                  nullptr,
                                  "Unable to create export metadata object for rule.",
                                  "Unable to create rule export object.",
                                  &RepositoryMetadataExporter::exportRuleRoot};
// The path parameter is unnamed because deleteCustomMetric takes only the id, so for this type
// deleteObjectAt has the same effect as deleteObject.
constexpr TypeManagerRow kCustomMetricRow{
    "CustomMetric",
    TypeStore::kCommon,
    [](BaseRDAImpl& store, int id, const KnownObjectPath*) {
      return as<CommonRDAImpl>(store).deleteCustomMetric(id);
    },
    true,
    nullptr,
    "Unable to create export metadata object for custom metric.",
    "Unable to create custom metric export object.",
    &RepositoryMetadataExporter::exportCustomMetric};
// With announcesDeletion false, deleteRow posts no change event for this type; known still reaches
// the store's own delete.
constexpr TypeManagerRow kDataExplorationRow{
    "DataExploration",
    TypeStore::kExplorer,
    [](BaseRDAImpl& store, int id, const KnownObjectPath* known) {
      return as<ExplorerRDAImpl>(store).deleteProject(id, known);
    },
    false,
    nullptr,
    "Unable to create export metadata object for data exploration.",
    "Unable to create data exploration export object.",
    &RepositoryMetadataExporter::exportDataExploration};
// The one row with exportNeedsStore set. Without that check a missing profile store would reach
// ProfileJobExporter as null, and the export would report the job as not found instead of naming
// the missing store.
constexpr TypeManagerRow kProfileJobRow{
    "ProfileJob", TypeStore::kProfile,
    [](BaseRDAImpl& store, int id, const KnownObjectPath* known) {
      return as<ProfileRDAImpl>(store).deleteProfileJob(id, known);
    },
    true, nullptr, "Unable to create export metadata object for profile.",
    "Unable to create Profile export object.",
    // Called only on the ProfileJobExporter newExporter makes.
    static_cast<bool (RepositoryMetadataExporter::*)(RepositoryMetadataObject*, ZrbString&)>(
        &ProfileJobExporter::exportProfileJob),
    [](ImportExportOwner* owner, int id, const ZrbString& uuid) -> RepositoryMetadataExporter* {
      return new (std::nothrow) ProfileJobExporter(owner, owner->profileStore(), id, uuid);
    },
    true};
constexpr TypeManagerRow kCollectionRow{"Collection",
                                        TypeStore::kCommon,
                                        [](BaseRDAImpl& store, int id, const KnownObjectPath*) {
                                          return as<CommonRDAImpl>(store).deleteGlobalCategory(id);
                                        },
                                        true,
                                        nullptr,
                                        "Unable to create export metadata object for collection.",
                                        "Unable to create collection export object.",
                                        &RepositoryMetadataExporter::exportCollection};
// exportTop and newExporter must change together: the cast lets a member of MonitorObjectExporter
// be stored as one of its base class, and calling it on a plain RepositoryMetadataExporter would
// be undefined behaviour. The noun goes into the log as written, so deleting id 7 logs "Deleting
// Source object with id=7".
constexpr TypeManagerRow kSourceRow{
    "Source", TypeStore::kMonitor,
    [](BaseRDAImpl& store, int id, const KnownObjectPath*) {
      return as<MonitorRDAImpl>(store).deleteSource(id);
    },
    false, "Source", "Unable to create export metadata object for source.",
    "Unable to create source export object.",
    // Called only on the MonitorObjectExporter newExporter makes.
    static_cast<bool (RepositoryMetadataExporter::*)(RepositoryMetadataObject*, ZrbString&)>(
        &MonitorObjectExporter::exportSource),
    &newMonitorObjectExporter};
constexpr TypeManagerRow kThresholdRow{
    "Threshold", TypeStore::kMonitor,
    [](BaseRDAImpl& store, int id, const KnownObjectPath*) {
      return as<MonitorRDAImpl>(store).deleteThreshold(id);
    },
    false, "threshold", "Unable to create export metadata object for threshold.",
    "Unable to create threshold export object.",
    // Called only on the MonitorObjectExporter newExporter makes.
    static_cast<bool (RepositoryMetadataExporter::*)(RepositoryMetadataObject*, ZrbString&)>(
        &MonitorObjectExporter::exportThreshold),
    &newMonitorObjectExporter};
constexpr TypeManagerRow kDimensionRow{
    "Dimension", TypeStore::kMonitor,
    [](BaseRDAImpl& store, int id, const KnownObjectPath*) {
      return as<MonitorRDAImpl>(store).deleteDimension(id);
    },
    false, "dimension", "Unable to create export metadata object for dimension.",
    "Unable to create dimension export object.",
    // Called only on the MonitorObjectExporter newExporter makes.
    static_cast<bool (RepositoryMetadataExporter::*)(RepositoryMetadataObject*, ZrbString&)>(
        &MonitorObjectExporter::exportDimension),
    &newMonitorObjectExporter};

// Supplies the store's word for the message about a missing store. The switch has no default, so a
// compiler that checks enum switches can point out a new TypeStore value that lacks a case here.
const char* storeName(TypeStore store) {
  switch (store) {
    case TypeStore::kCommon:
      return "common";
    case TypeStore::kMonitor:
      return "monitor";
    case TypeStore::kExplorer:
      return "exploration";
    case TypeStore::kProfile:
      return "profile";
  }
  return "";
}

}  // namespace

// The base destructor is protected, so code holding a base pointer frees the manager through this
// method. It must have been made with new; the virtual destructor lets the delete destroy the
// derived object too.
void RepositoryObjectManagerImpl::release() {
  owner_ = nullptr;
  delete this;
}

// Asks the owner on every call and does not test owner_ for null.
RepositoryMetadataSerializationContext* RepositoryObjectManagerImpl::context() const {
  return owner_->context();
}

// Call it once the row exists, because the path is looked up by newId. The type name comes from
// the root, so the path and the context's object info carry the same one.
void RepositoryObjectManagerImpl::recordObjectInfo(RepositoryMetadataObject* root, int newId,
                                                   const ZrbString& uuid,
                                                   std::string_view createdLine) {
  const ZrbString type = root->getTypeName();
  context()->setObjectInfo(owner_->objectPathOrUnknown(newId, type, uuid), type);
  context()->addMessage(2, ZrbString(createdLine));
}

// For a document name "Orders", the argument "Invoices" gives "Invoices", while "Orders" or an
// empty argument gives "Orders". An empty document name is not refused here, unlike in importName.
ZrbString RepositoryObjectManagerImpl::chooseName(std::string_view typeName,
                                                  const ZrbString& documentName,
                                                  const ZrbString& nameArgument) {
  if (!nameArgument.isEmpty() && nameArgument.compare(documentName.view(), true) != 0) {
    context()->addMessage(
        2, zrbStringFormat("Changing '%s' name from original \"%s\" to new \"%s\" on import.",
                           typeName, documentName, nameArgument));
    return nameArgument;
  }
  context()->addMessage(
      2, zrbStringFormat("Using original '%s' name \"%s\" on import.", typeName, documentName));
  return documentName;
}

// The store is used only for its failure text; the search itself goes through findByUuid. Callers
// must test the result for a value before using it, since a failed search gives none.
std::optional<ZrbString> RepositoryObjectManagerImpl::chooseUuid(
    std::string_view typeName, const ZrbString& documentUuid, const ZrbString& uuidArgument, int id,
    const std::function<int(const ZrbString&)>& findByUuid, BaseRDAImpl* store, ZrbString& error) {
  // With no argument, or one equal to the document's uuid, there is nothing to decide, so the
  // search is not run and cannot fail the update.
  if (uuidArgument.isEmpty() || uuidArgument.compare(documentUuid.view(), true) == 0) {
    context()->addMessage(
        2, zrbStringFormat("Using original '%s' UUID \"%s\" on import.", typeName, documentUuid));
    return documentUuid;
  }
  // This start value is the answer when findByUuid is empty.
  bool argumentWins = true;
  if (findByUuid) {
    const int holder = findByUuid(documentUuid);
    // Must come before the holder is compared below; otherwise a failed search would be taken for
    // an answer about who holds the uuid.
    if (holder == kLookupFailed) {
      error = zrbStringFormat("Error looking up '%s' UUID \"%s\" in database: %s", typeName,
                              documentUuid, storeFailureText(store));
      context()->addMessage(0, error);
      return std::nullopt;
    }
    // With id 7, a holder of -1 (nobody) or 7 (the object itself) leaves the document's uuid free
    // to use, so it is kept. A holder of 12 is another object, so the argument wins and the two do
    // not share a uuid.
    argumentWins = holder >= 0 && holder != id;
  }
  if (argumentWins) {
    context()->addMessage(
        2, zrbStringFormat("Changing '%s' UUID from original \"%s\" to new \"%s\" on import.",
                           typeName, documentUuid, uuidArgument));
    return uuidArgument;
  }
  context()->addMessage(
      2, zrbStringFormat("Reset '%s' UUID to original \"%s\" from new \"%s\" on import.", typeName,
                         documentUuid, uuidArgument));
  return documentUuid;
}

// Failures go to error and the log but not to the action log; obtainReportedStore adds that. On
// success error is left as it was.
BaseRDAImpl* TypeManagerImpl::obtainStore(std::string_view operation, ZrbString& error) {
  // Starts as null so that a kind without a case ends in the error branch below.
  BaseRDAImpl* store = nullptr;
  switch (row_.store) {
    case TypeStore::kCommon:
      store = owner_->commonStore();
      break;
    case TypeStore::kMonitor:
      store = owner_->monitorStore();
      break;
    case TypeStore::kExplorer:
      store = owner_->explorerStore();
      break;
    case TypeStore::kProfile:
      store = owner_->profileStore();
      break;
  }
  if (store == nullptr) {
    // For a task delete the message is given "delete of a Task object" and "monitor".
    error = zrb_get_message(
        __FILE__, __LINE__, kCatalogRepositoryLibrary, ZRMSG_RL_SERVICE_NO_STORE,
        zrbFormat("%s of a %s object", operation, row_.typeName), storeName(row_.store));
    ZR_LOG(owner_->logger(), ZR_LOG_ERROR, "%s", error);
  }
  return store;
}

// The message is added after obtainStore has filled error, so the action log gets the same text
// the caller gets.
BaseRDAImpl* TypeManagerImpl::obtainReportedStore(std::string_view operation, ZrbString& error) {
  BaseRDAImpl* store = obtainStore(operation, error);
  if (store == nullptr) context()->addMessage(0, error);
  return store;
}

// The row of a type kept in the monitor store names that store, and likewise for the common one.
MonitorRDAImpl* TypeManagerImpl::obtainMonitorStore(std::string_view operation, ZrbString& error) {
  // Only for managers whose row says kMonitor, as the cast is unchecked. A null store stays null
  // through it, so callers can test the result.
  return static_cast<MonitorRDAImpl*>(obtainReportedStore(operation, error));
}

CommonRDAImpl* TypeManagerImpl::obtainCommonStore(std::string_view operation, ZrbString& error) {
  return static_cast<CommonRDAImpl*>(obtainReportedStore(operation, error));
}

// Any newName that is not empty wins and is reported as a change, even one equal to the document's
// name; chooseName treats equal names as no change. A root without a name is accepted if newName
// supplies one. On failure name has already been overwritten with the empty value.
bool TypeManagerImpl::importName(RepositoryMetadataObject* root, std::string_view nameProperty,
                                 const ZrbString& newName, std::string_view changeLine,
                                 ZrbString& name, ZrbString& error) {
  ZrbString documentName("");
  root->getProperty(ZrbString(nameProperty), documentName);
  name = documentName;
  if (!newName.isEmpty()) {
    context()->addMessage(1, zrbStringFormat(changeLine, documentName, newName));
    name = newName;
  }
  if (!name.isEmpty()) return true;
  error = zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary,
                          ZRMSG_RL_IMPORT_ROOT_WITHOUT_NAME, root->getTypeName(), nameProperty);
  ZR_LOG(owner_->logger(), ZR_LOG_ERROR, "%s", error);
  context()->addMessage(0, error);
  return false;
}

bool TypeManagerImpl::deleteObject(int id, const ZrbString& uuid, ZrbString& error) {
  return deleteRow(id, uuid, nullptr, error);
}

// The base class's version drops known; this one hands it to the row's delete, where some rows
// ignore it.
bool TypeManagerImpl::deleteObjectAt(int id, const ZrbString& uuid, const KnownObjectPath& known,
                                     ZrbString& error) {
  return deleteRow(id, uuid, &known, error);
}

bool TypeManagerImpl::deleteRow(int id, const ZrbString& uuid, const KnownObjectPath* known,
                                ZrbString& error) {
  // Logged before the store is looked up, so the line also appears for deletes that then fail.
  if (row_.deletingNoun != nullptr) {
    ZR_LOG(owner_->logger(), ZR_LOG_INFO, "Deleting %s object with id=%d", row_.deletingNoun, id);
  }
  BaseRDAImpl* const store = obtainStore("delete", error);
  if (store == nullptr) return false;
  if (!row_.deleteRow(*store, id, known)) {
    error = storeFailureText(store);
    return false;
  }
  // Comes after the row's delete has succeeded, so a failed delete is never announced here. The
  // event carries the uuid the caller passed, which is not checked against the store.
  if (row_.announcesDeletion)
    postObjectChange(store->getDataAccess(), kChangeDeleted, row_.typeName, id, uuid);
  return true;
}

// Without a repository it returns false and leaves error untouched; the later failures in this
// method fill error from the row or pass it to the step that failed. Checking the store first
// means no root is created for an export that cannot run.
bool TypeManagerImpl::exportObject(int id, const ZrbString& uuid, ZrbString& exportTarget,
                                   ZrbString& error) {
  if (!owner_->hasRepository()) return false;
  if (row_.exportNeedsStore && obtainStore("export", error) == nullptr) return false;
  RepositoryMetadataObject* root = context()->createObject(ZrbString(row_.typeName), uuid);
  if (root == nullptr) {
    error = ZrbString(row_.rootFailure);
    return false;
  }
  // The handler is freed through release on every way out, and after serializeObject has finished.
  // A unique_ptr does not call its deleter for null, so a failed allocation simply reaches the
  // test below.
  std::unique_ptr<RepositoryMetadataExporter, void (*)(RepositoryMetadataExporter*)> handler(
      row_.newExporter != nullptr ? row_.newExporter(owner_, id, uuid)
                                  : new (std::nothrow) RepositoryMetadataExporter(owner_, id, uuid),
      &RepositoryMetadataExporter::release);
  if (handler == nullptr) {
    error = ZrbString(row_.handlerFailure);
    return false;
  }
  // When the handler fails, the partly filled root is not serialized.
  if (!(handler.get()->*row_.exportTop)(root, error)) return false;
  return owner_->serializeObject(root, exportTarget, error);
}

// row_ is a reference, so a row must outlive its manager; these constants last for the whole
// program.
TaskManagerImpl::TaskManagerImpl(ImportExportOwner* owner) : TypeManagerImpl(owner, kTaskRow) {}
RuleManagerImpl::RuleManagerImpl(ImportExportOwner* owner) : TypeManagerImpl(owner, kRuleRow) {}
CustomMetricManagerImpl::CustomMetricManagerImpl(ImportExportOwner* owner)
    : TypeManagerImpl(owner, kCustomMetricRow) {}
DataExplorationManagerImpl::DataExplorationManagerImpl(ImportExportOwner* owner)
    : TypeManagerImpl(owner, kDataExplorationRow) {}
ProfileJobManagerImpl::ProfileJobManagerImpl(ImportExportOwner* owner)
    : TypeManagerImpl(owner, kProfileJobRow) {}
CollectionManagerImpl::CollectionManagerImpl(ImportExportOwner* owner)
    : TypeManagerImpl(owner, kCollectionRow) {}
// The row and the MonitorObjectType must name the same kind, since nothing here checks one against
// the other.
SourceManagerImpl::SourceManagerImpl(ImportExportOwner* owner)
    : MonitorObjectManagerImpl(owner, kSourceRow, MonitorObjectType::kSource) {}
ThresholdManagerImpl::ThresholdManagerImpl(ImportExportOwner* owner)
    : MonitorObjectManagerImpl(owner, kThresholdRow, MonitorObjectType::kThreshold) {}
DimensionManagerImpl::DimensionManagerImpl(ImportExportOwner* owner)
    : MonitorObjectManagerImpl(owner, kDimensionRow, MonitorObjectType::kDimension) {}
