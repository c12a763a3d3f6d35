/*
 * Exports, deletes, imports and updates repository objects by handing each one to the manager
 * registered for its type name, around a serialization context and stores that all operations of
 * one instance share. An export opens a read transaction and lets the type's manager do the
 * reading; an import or update first deserializes the document into the context, then writes
 * within one transaction that is committed only if every step agreed. The by-path calls turn the
 * path into ids or a folder through a folder manager first. Exports, imports and updates each
 * reset the one context, so they must run one after another on an instance.
 */
#include "services/import_export_manager_impl.h"

#include <exception>
#include <new>
#include <string>

#include "dataaccess/repos_cursor_walk.h"
#include "dataaccess/repos_data_access.h"
#include "platform/base/zrb_format.h"
#include "platform/messages/zrb_messages.h"
#include "services/folder_manager_impl.h"
#include "services/monitor_object_documents.h"
#include "services/object_managers.h"
#include "services/task_documents.h"
#include "stores/kit/object_types.h"
#include "stores/kit/store_handle.h"
#include "stores/metadata/meta_rdaimpl.h"
#include "zorvanex/zr_folder_manager.h"
#include "zorvanex/zr_release_ptr.h"
#include "zorvanex/zr_repos_cursor.h"

namespace {

constexpr const char* kImportLog = "\nImport Log:\n";

// The action log of one import or update: every line kept (a refused document's lines go into
// the error) and passed on to the host's sink when there is one.
class CallLog final : public RepositoryActionEvent {
 public:
  explicit CallLog(RepositoryActionEvent* host) : host_(host) {}
  // lines_ is owned here but let go through release(), as the repository's other released objects
  // are, not through delete.
  ~CallLog() override { lines_->release(); }
  CallLog(const CallLog&) = delete;
  CallLog& operator=(const CallLog&) = delete;

  // The line is kept before the host is asked, so text() has it even when the host answers false.
  // The answer is the host's own, or true when there is no host.
  bool logEvent(int level, const ZrbString& source, const ZrbString& message) override {
    lines_->logEvent(level, source, message);
    return host_ == nullptr || host_->logEvent(level, source, message);
  }
  // Does nothing, because a CallLog lives on the stack of the operation that made it: a release by
  // whoever holds it as a sink must not destroy it.
  void release() override {}
  ZrbString text() const { return lines_->getText(); }

 private:
  RepositoryActionEvent* host_;
  RepositoryActionEventStringImpl* lines_ = new RepositoryActionEventStringImpl();
};

// Calls context's reset when the scope ends, so no document, record or sink of one operation
// outlives it (the host's sink is used during the call only).
class ResetAtEnd {
 public:
  explicit ResetAtEnd(RepositoryMetadataSerializationContext* context) : context_(context) {}
  ~ResetAtEnd() {
    if (context_ != nullptr) context_->reset();
  }
  ResetAtEnd(const ResetAtEnd&) = delete;
  ResetAtEnd& operator=(const ResetAtEnd&) = delete;

 private:
  RepositoryMetadataSerializationContext* context_;
};

// The reads of one export as of one moment: a read transaction on the repository's data access
// for the life of the scope, so that an object deleted or changed by another connection meanwhile
// is exported whole as it was, or found missing, never in part. Inside a transaction the caller
// holds, the export reads in that one.
class ReadAsOfOneMoment {
 public:
  explicit ReadAsOfOneMoment(CommonRDAImpl* store)
      : store_(store), dataAccess_(store != nullptr ? store->getDataAccess() : nullptr) {
    // begun_ records whether this scope opened the transaction, so the destructor ends exactly
    // what was begun here. With no data access nothing is begun, and ready() is still true.
    begun_ = dataAccess_ != nullptr && dataAccess_->beginReadTransaction();
  }
  // The reads are over: nothing was written, so the end only lets go of the snapshot.
  ~ReadAsOfOneMoment() {
    if (begun_) dataAccess_->endTransaction(true);
  }
  ReadAsOfOneMoment(const ReadAsOfOneMoment&) = delete;
  ReadAsOfOneMoment& operator=(const ReadAsOfOneMoment&) = delete;

  // False, with failureText() saying why, when the repository's data access refused the begin;
  // true also without a store, whose absence the type manager reports.
  bool ready() const { return begun_ || dataAccess_ == nullptr; }
  ZrbString failureText() const { return storeFailureText(store_); }

 private:
  CommonRDAImpl* store_;
  ReposDataAccess* dataAccess_;
  bool begun_ = false;
};

// error followed by text (a null error reads as empty).
void append(ZrbString& error, std::string_view text) {
  // The joined string is complete before error is assigned, so text may even be a view into error
  // itself. No separator is added: callers put line breaks or spaces into text.
  error = ZrbString(error.str() + std::string(text));
}

// The import log a refused document's error ends with.
void appendImportLog(ZrbString& error, const CallLog& log) {
  // A reason "Bad document." with one logged line ends as "Bad document.", then "Import Log:" on a
  // line of its own, then that line.
  append(error, kImportLog);
  append(error, log.text().view());
}

// what completes the sentence after "to": "export" and type Foo give: The object type "Foo" is not
// a known type to export.
ZrbString unknownTypeText(const char* what, const ZrbString& type) {
  return zrbStringFormat("The object type \"%s\" is not a known type to %s.", type, what);
}

}  // namespace

// The names given to setTypeManager are the ones typeManager() looks up, so a type missing from
// this list is refused as unknown by export, import, update and delete. Each manager receives this
// object while it is still under construction. The map owns the managers from here on.
RepositoryImportExportManagerImpl::RepositoryImportExportManagerImpl(RepositoryDoor* repository)
    : repository_(repository),
      context_(createRepositoryMetadataSerializationContext()),
      logger_(zrlogGetLogger("ZR.Repos.ReposAdmin.ImportExport")) {
  setTypeManager("Task", new TaskManagerImpl(this));
  setTypeManager("Rule", new RuleManagerImpl(this));
  setTypeManager("CustomMetric", new CustomMetricManagerImpl(this));
  setTypeManager("DataExploration", new DataExplorationManagerImpl(this));
  setTypeManager("ProfileJob", new ProfileJobManagerImpl(this));
  setTypeManager("Collection", new CollectionManagerImpl(this));
  setTypeManager("Source", new SourceManagerImpl(this));
  setTypeManager("Threshold", new ThresholdManagerImpl(this));
  setTypeManager("Dimension", new DimensionManagerImpl(this));
}

RepositoryImportExportManagerImpl::~RepositoryImportExportManagerImpl() {
  // The managers go first, while the context and the stores they were given access to through this
  // object still exist; the store members are released after this body. repository_ is only
  // forgotten, not released, because it belongs to someone else.
  for (auto& entry : typeManagers_) entry.second->release();
  typeManagers_.clear();
  if (context_ != nullptr) context_->release();
  repository_ = nullptr;
}

// The object must have been made with new, and the caller's pointer is dead after this call.
void RepositoryImportExportManagerImpl::release() { delete this; }

// Makes a store on the first request and returns the same one from then on. The pointer stays
// owned by the member, so callers must not release it. When the repository is null or the make
// function returns null, the member stays null and the caller gets null; the next call tries
// again.
template <typename Store>
Store* RepositoryImportExportManagerImpl::kept(ZrReleasePtr<Store>& store,
                                               Store* (RepositoryDoor::*make)()) {
  if (store == nullptr && repository_ != nullptr) store.reset((repository_->*make)());
  return store.get();
}

// The store whose data access carries the export's read transaction and the import's write
// transaction, so both depend on it being the same one from call to call.
CommonRDAImpl* RepositoryImportExportManagerImpl::commonStore() {
  return kept(commonStore_, &RepositoryDoor::newCommonStore);
}

MonitorRDAImpl* RepositoryImportExportManagerImpl::monitorStore() {
  return kept(monitorStore_, &RepositoryDoor::newMonitorStore);
}

ExplorerRDAImpl* RepositoryImportExportManagerImpl::explorerStore() {
  return kept(explorerStore_, &RepositoryDoor::newExplorerStore);
}

ProfileRDAImpl* RepositoryImportExportManagerImpl::profileStore() {
  return kept(profileStore_, &RepositoryDoor::newProfileStore);
}

// Each call makes a new folder manager that the caller owns. The result is null without a
// repository or when memory runs out, so every caller has to test it.
ZrReleasePtr<RepositoryFolderManagerImpl> RepositoryImportExportManagerImpl::newFolderManager() {
  return ZrReleasePtr<RepositoryFolderManagerImpl>(
      repository_ != nullptr ? new (std::nothrow) RepositoryFolderManagerImpl(repository_)
                             : nullptr);
}

void RepositoryImportExportManagerImpl::setTypeManager(const char* typeName,
                                                       RepositoryObjectManagerImpl* manager) {
  // try_emplace leaves an existing entry as it is and hands it back, so registering a name a
  // second time releases the old manager and puts the new one in its place. Ownership of manager
  // passes to the map in both cases.
  auto [entry, added] = typeManagers_.try_emplace(typeName, manager);
  if (!added) {
    entry->second->release();
    entry->second = manager;
  }
}

RepositoryObjectManagerImpl* RepositoryImportExportManagerImpl::typeManager(
    const ZrbString& typeName) const {
  // The view is copied because the lookup takes a C string, and a view does not promise a
  // terminating zero.
  const std::string key(typeName.view());
  const auto found = typeManagers_.find(key.c_str());
  return found == typeManagers_.end() ? nullptr : found->second;
}

// Replaces whatever error held; to keep earlier text, use append instead. toActionLog also sends
// the text to the sink of the running operation, which makes sense only between setActionEvent and
// the context's reset.
void RepositoryImportExportManagerImpl::failWith(ZrbString& error, const ZrbString& text,
                                                 bool toActionLog) {
  // The text goes in as an argument, not as the format, since it can hold names and paths with
  // percent signs.
  ZR_LOG(logger_, ZR_LOG_ERROR, "%s", text);
  error = text;
  if (toActionLog && context_ != nullptr) context_->addMessage(0, text);
}

// Gives a name for messages and does not make the operation fail: the path when it is found,
// otherwise a placeholder such as [UNKNOWN Task Id=7 UUID=abc]. Only a missing folder manager
// gives an empty string.
ZrbString RepositoryImportExportManagerImpl::objectPathOrUnknown(int id, const ZrbString& type,
                                                                 const ZrbString& uuid) {
  const ZrReleasePtr<RepositoryFolderManagerImpl> folders = newFolderManager();
  if (folders == nullptr) return ZrbString("");
  // Custom metrics and collections are not filed in folders: they have no path to look for, so
  // they are named by the placeholder without a failure reported.
  const BaseRDAImpl* const store = commonStore();
  // Unfiled means that a manager is registered for the type but the object type catalog does not
  // list it. A type without any manager is not counted as unfiled, so it goes through the path
  // lookup and its failure is logged.
  const bool unfiled = store != nullptr && typeManager(type) != nullptr &&
                       ObjectTypeCatalog(store).find(type.view()) == nullptr;
  if (!unfiled) {
    ZrbString path("");
    if (folders->getObjectPath(id, type, path)) return path;
    ZR_LOG(logger_, ZR_LOG_ERROR, "%s",
           zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary,
                           ZRMSG_RL_OBJECT_PATH_FAILED, type, id));
  }
  return zrbStringFormat("[UNKNOWN %s Id=%d UUID=%s]", type, id, uuid);
}

// exportOption_ must still be the value exportObject passed to writeAhead: the parts written ahead
// and the rest of the document end up in one text and need the same layout.
bool RepositoryImportExportManagerImpl::serializeObject(RepositoryMetadataObject* root,
                                                        ZrbString& exportTarget, ZrbString& error) {
  ZR_LOG(logger_, ZR_LOG_INFO, "Serialization started...");
  // The export's last use of the context (it is reset at the end of the export in any case): the
  // text written ahead is let go of as the document takes it.
  const bool written = context_->serializeLast(root, exportTarget, error, exportOption_);
  ZR_LOG(logger_, ZR_LOG_INFO, "Serialization complete...");
  return written;
}

// A null result has already been reported through failWith, so callers just return false.
// toActionLog is true for imports, which have a sink set, and false for plain path lookups.
ZrReleasePtr<RepositoryFolderManagerImpl> RepositoryImportExportManagerImpl::folderManagerFor(
    const ZrbString& path, ZrbString& error, bool toActionLog) {
  ZrReleasePtr<RepositoryFolderManagerImpl> folders = newFolderManager();
  if (folders == nullptr) {
    failWith(error,
             zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary,
                             ZRMSG_RL_NO_FOLDER_MANAGER_FOR_PATH, path),
             toActionLog);
  }
  return folders;
}

bool RepositoryImportExportManagerImpl::resolveObjectPath(const ZrbString& path,
                                                          const ZrbString& type, int& folderId,
                                                          int& objectId, ZrbString& itemName,
                                                          ZrbString& uuid, ZrbString& storedPath,
                                                          ZrbString& error) {
  // Both ids are set before anything can fail, so a caller that gets false does not go on with an
  // id from an earlier lookup.
  folderId = -1;
  objectId = -1;
  const ZrReleasePtr<RepositoryFolderManagerImpl> folders = folderManagerFor(path, error, false);
  if (folders == nullptr) return false;
  return folders->getObjectIdFromPath(path, type, folderId, objectId, itemName, uuid, storedPath,
                                      error);
}

// Runs under one context and one read transaction, both ended by scope guards on every return. The
// return value and, past the checks here, the error text are those of the type's manager.
bool RepositoryImportExportManagerImpl::exportObject(int id, const ZrbString& type,
                                                     const ZrbString& uuid, ZrbString& exportTarget,
                                                     ZrbString& error,
                                                     RepositoryActionEvent* sink) {
  if (context_ == nullptr) return false;
  try {
    // Clears what an earlier use may have left behind. The sink is set only after this, because a
    // reset lets go of it.
    context_->reset();
    const ResetAtEnd reset(context_);
    if (sink != nullptr) context_->setActionEvent(sink);
    // Begun before the path lookup, the first read of the export. Declared after the reset guard,
    // it is destroyed before it: the transaction ends first, then the context is cleared.
    const ReadAsOfOneMoment snapshot(commonStore());
    if (!snapshot.ready()) {
      failWith(error, snapshot.failureText(), true);
      return false;
    }
    context_->setObjectInfo(objectPathOrUnknown(id, type, uuid), type);
    // Objects an exporter finishes are written as it goes, in the layout serializeObject uses.
    context_->writeAhead(exportOption_);
    context_->addMessage(2, ZrbString("Starting serialization of Database object."));
    // An empty type is told apart from an unknown one, so the caller learns that the type was left
    // out instead of reading that "" is not known. This reason reaches the sink as well; the
    // unknown type below goes only to error and the logger.
    if (type.isEmpty()) {
      failWith(error,
               ZrbString("Type not specified to export object.  You must specify a type for "
                         "export."),
               true);
      return false;
    }
    RepositoryObjectManagerImpl* manager = typeManager(type);
    if (manager == nullptr) {
      failWith(error, unknownTypeText("export", type), false);
      return false;
    }
    return manager->exportObject(id, uuid, exportTarget, error);
  } catch (...) {
    // The guards in the try block have already run here, so the context is reset and has no sink
    // any more. That is why the text is not sent to the action log.
    failWith(error, ZrbString("The object could not be exported due to an unknown error."), false);
    return false;
  }
}

// Resolves the path to id and uuid, then exports as if called with them, without a sink. The
// lookup happens before exportObject opens its read transaction, so an object deleted in between
// is for the type's manager to find missing.
bool RepositoryImportExportManagerImpl::exportObjectByPath(const ZrbString& path,
                                                           const ZrbString& type,
                                                           ZrbString& exportTarget,
                                                           ZrbString& error) {
  ZR_LOG(logger_, ZR_LOG_INFO, "Export object by path started...");
  bool exported = false;
  try {
    int folderId = -1;
    int objectId = -1;
    ZrbString itemName;
    ZrbString uuid;
    ZrbString storedPath;
    if (resolveObjectPath(path, type, folderId, objectId, itemName, uuid, storedPath, error)) {
      // exportObject catches its own exceptions and fills error; the catch below is there for the
      // lookup.
      exported = exportObject(objectId, type, uuid, exportTarget, error, nullptr);
    }
  } catch (...) {
    failWith(error, ZrbString("The object could not be exported due to an unknown error."), false);
    exported = false;
  }
  ZR_LOG(logger_, ZR_LOG_INFO, "Export object by path completed...");
  return exported;
}

bool RepositoryImportExportManagerImpl::deleteObjectByPath(const ZrbString& path,
                                                           const ZrbString& type,
                                                           ZrbString& error) {
  try {
    int folderId = -1;
    int objectId = -1;
    ZrbString itemName;
    ZrbString uuid;
    ZrbString storedPath;
    if (!resolveObjectPath(path, type, folderId, objectId, itemName, uuid, storedPath, error))
      return false;
    // The type is checked only after the path was resolved, so a path that cannot be found is
    // reported before an unknown type. No context is in use during a delete, hence the false for
    // the action log.
    RepositoryObjectManagerImpl* manager = typeManager(type);
    if (manager == nullptr) {
      // Nothing was deleted: a caller told true would take the object for gone.
      failWith(error, unknownTypeText("delete", type), false);
      return false;
    }
    // An object without a name has no path: its store reads what it can and logs the rest.
    if (storedPath.isEmpty()) return manager->deleteObject(objectId, uuid, error);
    // The path found by the lookup travels with the delete; the uuid joins it only when the lookup
    // gave one.
    KnownObjectPath known{storedPath, ZrbString()};
    if (!uuid.isEmpty()) known.uuid = uuid;
    return manager->deleteObjectAt(objectId, uuid, known, error);
  } catch (...) {
    failWith(error, ZrbString("The object could not be deleted due to an unknown error."), false);
    return false;
  }
}

// Runs body in a write transaction and commits only when it returns true. A body that returns
// false must have set error itself. When body throws, thrown is set, the transaction is rolled
// back and error gets no text here: the caller adds its own. With thrown false, a false result
// means error already holds the reason.
bool RepositoryImportExportManagerImpl::inImportTransaction(
    ZrbString& error, bool& thrown, const std::function<bool(ReposDataAccess& dataAccess)>& body) {
  thrown = false;
  CommonRDAImpl* const store = commonStore();
  if (store == nullptr) {
    failWith(error,
             zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary,
                             ZRMSG_RL_SERVICE_NO_STORE, "import", "common"),
             true);
    return false;
  }
  ReposDataAccess* dataAccess = store->getDataAccess();
  bool busy = false;
  if (dataAccess == nullptr || !store->beginTransaction(true, &busy)) {
    failWith(error, storeFailureText(store), true);
    return false;
  }
  bool done = false;
  try {
    done = body(*dataAccess);
    ZrbString type;
    ZrbString name;
    ZrbString property;
    ZrbString value;
    // Asked after body, because a property is read only while the object is imported, and before
    // the commit, because one unreadable value must undo the whole import. It is skipped when body
    // refused, so that body's reason is not overwritten.
    if (done && context_->getUnreadableProperty(type, name, property, value)) {
      failWith(error,
               zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary,
                               ZRMSG_RL_IMPORT_PROPERTY_UNREADABLE, property, type, name, value),
               true);
      done = false;
    }
  } catch (...) {
    // The exception stops here so that the rollback below is reached; otherwise the transaction
    // would stay open on the shared store.
    thrown = true;
    done = false;
  }
  if (!done) {
    // The result of the rollback is not looked at, so error keeps the reason the work was refused.
    store->endTransaction(false);
    return false;
  }
  // A commit can fail too, and then the import counts as failed even though body succeeded.
  if (!store->endTransaction(true)) {
    failWith(error, storeFailureText(store), true);
    return false;
  }
  return true;
}

// The common path of both imports; they differ only in place, which runs inside the transaction
// and chooses the folder and, if it wants, a new name. place returns false after setting error to
// refuse the import. Callers have checked that context_ is not null.
bool RepositoryImportExportManagerImpl::importDocument(const ZrbString& document, ZrbString& error,
                                                       const Placement& place) {
  context_->reset();
  CallLog log(nullptr);
  // Must stay below log: locals are destroyed in reverse order, so the context gives up its sink
  // before the log it points to is gone. Standing outside the try block, both also last until the
  // error text at the end is built.
  const ResetAtEnd reset(context_);
  try {
    context_->setActionEvent(&log);
    // root is not released here; it belongs to the context and may be used only until the reset at
    // the end of this scope.
    RepositoryMetadataObject* root = context_->deserialize(document, error);
    if (root == nullptr) {
      appendImportLog(error, log);
      return false;
    }
    // The placement's checks and the import run in one transaction: nothing another writer
    // stores between them goes unseen.
    bool thrown = false;
    if (inImportTransaction(error, thrown, [&](ReposDataAccess& dataAccess) {
          int folderId = -1;
          ZrbString newName("");
          if (!place(root, dataAccess, folderId, newName)) return false;
          RepositoryObjectManagerImpl* manager = typeManager(root->getTypeName());
          if (manager == nullptr) {
            failWith(error, unknownTypeText("import", root->getTypeName()), true);
            return false;
          }
          return manager->importObject(root, folderId, newName, error);
        })) {
      return true;
    }
    // Refused without an exception: error already says why, so the text about an unknown error
    // must not follow it. Only thrown exceptions reach the lines below.
    if (!thrown) return false;
  } catch (...) {
  }
  // Appended, not assigned, so a reason set before the exception stays in front, and the import
  // log comes last.
  append(error, "The object could not be imported due to an unknown error.");
  ZR_LOG(logger_, ZR_LOG_ERROR, "Error importing object.");
  appendImportLog(error, log);
  return false;
}

bool RepositoryImportExportManagerImpl::importObject(const ZrbString& document, int folderId,
                                                     ZrbString& error) {
  // An empty document is refused by the document layer with its reason, as at a path.
  if (context_ == nullptr) return false;
  // The folder is the caller's, and the new name stays empty, so nothing is checked against the
  // folder's contents on this way in.
  return importDocument(
      document, error,
      [folderId](RepositoryMetadataObject*, ReposDataAccess&, int& folder, ZrbString&) {
        folder = folderId;
        return true;
      });
}

bool RepositoryImportExportManagerImpl::importObjectAtPath(const ZrbString& path,
                                                           const ZrbString& document,
                                                           ZrbString& error) {
  if (context_ == nullptr) return false;
  // Capturing by reference is sound because importDocument calls the placement before it returns
  // and does not keep it.
  return importDocument(document, error,
                        [&](RepositoryMetadataObject* root, ReposDataAccess& dataAccess,
                            int& folderId, ZrbString& itemName) {
                          return placeAtPath(path, root->getTypeName(), dataAccess, folderId,
                                             itemName, error);
                        });
}

// Splits the path into folder and item name, and refuses it when the folder is not found or
// already holds an object of that type and name. It must run inside the import's transaction, as
// the lock it takes lasts until that ends. For a Task named Nightly in folder 12 the lock key is
// 12/Task/Nightly, so imports to other names are not held up.
bool RepositoryImportExportManagerImpl::placeAtPath(const ZrbString& path, const ZrbString& type,
                                                    ReposDataAccess& dataAccess, int& folderId,
                                                    ZrbString& itemName, ZrbString& error) {
  const ZrReleasePtr<RepositoryFolderManagerImpl> folders = folderManagerFor(path, error, true);
  if (folders == nullptr) return false;
  ZrbString folderPath;
  folders->splitPath(path, folderPath, itemName);
  if (!folders->getFolderIdFromPath(folderPath, folderId)) {
    failWith(error, zrbStringFormat("Unable to determine folder id from path: %s", folderPath),
             true);
    return false;
  }
  // The folder listing compares type and name exactly, and so does the lock's key.
  if (!dataAccess.lockUntilTransactionEnds("FOLDER",
                                           zrbStringFormat("%d/%S/%S", folderId, type, itemName))) {
    failWith(error, dataAccess.getLastError(), true);
    return false;
  }
  // Listed only once the lock is held. The other way round, two imports to the same path could
  // both see the name free and both store it.
  const ZrReleasePtr<ReposDataAccessCursor> items(folders->getFolderItems(folderId));
  if (items == nullptr) {
    // Without the listing the path cannot be checked: never import over a name unseen.
    failWith(error,
             zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary,
                             ZRMSG_RL_IMPORT_FOLDER_UNREADABLE, folderPath, path,
                             folders->getLastError()),
             true);
    return false;
  }
  bool taken = false;
  const bool read = readEveryRow(*items, [&](ReposDataAccessCursor& item) {
    // The stored type is trimmed, so padding around it does not hide a match; the name is compared
    // as it stands, so "Nightly" and "Nightly " are two names. Objects of different types may
    // share a name.
    taken = item.getString(RepositoryObjectRow::kType).trim().compare(type.view(), true) == 0 &&
            item.getString(RepositoryObjectRow::kName).compare(itemName.view(), true) == 0;
    return !taken;
  });
  // Tested before read: a match stops the walk early, and one matching row settles the question
  // however the walk ended.
  if (taken) {
    failWith(error, zrbStringFormat("An object already exists at the path: %s", path), true);
    return false;
  }
  // A listing that broke off may have missed the very row that matters, so finding no match in it
  // does not count as a free name.
  if (!read) {
    failWith(error,
             zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary,
                             ZRMSG_RL_IMPORT_FOLDER_UNREADABLE, folderPath, path,
                             dataAccess.getLastError()),
             true);
    return false;
  }
  return true;
}

// Replaces the stored object with the document's content. In order: the document must deserialize,
// its root type must equal type, and the row must exist; only then are the targets set and the
// write transaction begun. uuid is the caller's and serves the target and the messages, while the
// manager gets the uuid and name read from the row.
bool RepositoryImportExportManagerImpl::updateObjectFromImport(int id, const ZrbString& type,
                                                               const ZrbString& uuid,
                                                               const ZrbString& document,
                                                               int folderId, ZrbString& error,
                                                               RepositoryActionEvent* sink) {
  if (context_ == nullptr) return false;
  context_->reset();
  // Unlike an import's log, this one also passes each line on to the caller's sink. It has to be
  // declared before the reset guard for the same reason as there.
  CallLog log(sink);
  const ResetAtEnd reset(context_);
  try {
    context_->setActionEvent(&log);
    context_->setObjectInfo(objectPathOrUnknown(id, type, uuid), type);
    context_->addMessage(2, ZrbString("Starting de-serialization of Database object."));
    RepositoryMetadataObject* root = context_->deserialize(document, error);
    if (root == nullptr) {
      appendImportLog(error, log);
      return false;
    }
    const ZrbString rootType = root->getTypeName();
    // Without this check a Rule document could be written over the Task with the given id, since
    // the manager is chosen by the document's type.
    if (rootType.compare(type.view(), true) != 0) {
      failWith(error,
               zrbStringFormat("The object type \"%s\" appears to differ from imported object "
                               "type \"%s\".",
                               type, rootType),
               true);
      return false;
    }
    ZrbString rowUuid;
    ZrbString rowName;
    bool found = false;
    {
      // The store is declared before the cursor so that the cursor is released first, and the
      // block lets go of both before the write transaction begins.
      const ZrReleasePtr<MetadataRDAImpl> metadata(
          repository_ != nullptr ? repository_->newMetadataStore() : nullptr);
      ZrbString reason;
      const ZrReleasePtr<ReposDataAccessCursor> rows(
          metadata != nullptr ? metadata->getObject(id, type, reason) : nullptr);
      const bool read = rows != nullptr && readEveryRow(*rows, [&](ReposDataAccessCursor& row) {
                          rowUuid = row.getString(RepositoryObjectRow::kUuid);
                          rowName = row.getString(RepositoryObjectRow::kName);
                          found = true;
                          // The walk goes on to the end even after a row is found, because read
                          // must tell whether the whole result could be read.
                          return true;
                        });
      // A query that failed (no cursor without a reason of its own, or a failed step) is no
      // answer on the row: only an unknown type or a read to the end says it is not there.
      if (metadata != nullptr && (rows == nullptr ? reason.isEmpty() : !read)) {
        failWith(error,
                 zrbStringFormat("The %s object with id=%d could not be read: %s", type, id,
                                 metadata->getErrorMessage()),
                 true);
        return false;
      }
    }
    if (!found) {
      failWith(error,
               zrbStringFormat("The %s object with id=%d and uuid=%s does not exist and cannot be "
                               "updated.",
                               type, id, uuid),
               true);
      return false;
    }
    // Tells the context which stored object the document's root stands for; this has to be done
    // before updateObject works on root.
    context_->setTargetId(root, ZrbString("TARGETID"), id);
    context_->setTargetString(root, ZrbString("TARGETUUID"), uuid);
    RepositoryObjectManagerImpl* manager = typeManager(rootType);
    if (manager == nullptr) {
      failWith(error, unknownTypeText("update on import", type), true);
      return false;
    }
    bool thrown = false;
    if (inImportTransaction(error, thrown, [&](ReposDataAccess&) {
          return manager->updateObject(root, id, rowUuid, folderId, rowName, error);
        })) {
      return true;
    }
    if (!thrown) return false;
  } catch (...) {
  }
  append(error, "The object could not be updated on import due to an unknown error.");
  // The reset guard has not run yet at this point, so the message still reaches the log and,
  // through it, the caller's sink.
  context_->addMessage(
      0, ZrbString("The object could not be updated on import due to an unknown error."));
  return false;
}
