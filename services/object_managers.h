#ifndef ZORVANEX_SERVICES_OBJECT_MANAGERS_H_
#define ZORVANEX_SERVICES_OBJECT_MANAGERS_H_

// The type managers of the import/export manager, one per object type. What the types share is
// one body each: the delete family and the export family run from a row of what differs (the
// store, its delete operation, whether a deletion is announced, the export handler's top
// operation, the texts); the object-info step and the naming rule of updates are helpers of the
// base. Each type's import and update are its own.

#include <functional>
#include <optional>
#include <string_view>

#include "platform/reposres/zr_metadata_document.h"
#include "services/import_export_owner.h"
#include "stores/kit/store_events.h"
#include "zorvanex/zrb_string.h"

class BaseRDAImpl;
class RepositoryMetadataExporter;

class RepositoryObjectManagerImpl {
 public:
  // owner is not owned; the type manager lives as long as it.
  explicit RepositoryObjectManagerImpl(ImportExportOwner* owner) : owner_(owner) {}
  RepositoryObjectManagerImpl(const RepositoryObjectManagerImpl&) = delete;
  RepositoryObjectManagerImpl& operator=(const RepositoryObjectManagerImpl&) = delete;

  // Forgets the owner and frees the type manager.
  virtual void release();
  // Deletes the object of that id (uuid: the object's, for the change event).
  virtual bool deleteObject(int id, const ZrbString& uuid, ZrbString& error) = 0;
  // The same for an object found by its path: known holds its path and UUID as stored, which a
  // store that announces the deletion by the object's URI then takes without reading them again.
  virtual bool deleteObjectAt(int id, const ZrbString& uuid, const KnownObjectPath& /*known*/,
                              ZrbString& error) {
    return deleteObject(id, uuid, error);
  }
  // Writes the object of that id into exportTarget, the document root named by uuid.
  virtual bool exportObject(int id, const ZrbString& uuid, ZrbString& exportTarget,
                            ZrbString& error) = 0;
  // Makes a repository object of the document root, filed in folderId; newName (when not empty)
  // replaces the document's name.
  virtual bool importObject(RepositoryMetadataObject* root, int folderId, const ZrbString& newName,
                            ZrbString& error) = 0;
  // Writes the document root over the object id; uuid and name are the object's in the
  // repository.
  virtual bool updateObject(RepositoryMetadataObject* root, int id, const ZrbString& uuid,
                            int folderId, const ZrbString& name, ZrbString& error) = 0;

 protected:
  virtual ~RepositoryObjectManagerImpl() = default;

  RepositoryMetadataSerializationContext* context() const;

  // The object-info step of an import that has made or chosen the row newId: the object's path
  // (its UNKNOWN form when it cannot be built, with uuid) becomes the context's object info,
  // then createdLine goes to the action log at level 2.
  void recordObjectInfo(RepositoryMetadataObject* root, int newId, const ZrbString& uuid,
                        std::string_view createdLine);
  // The naming rule of updates, its decision told in the action log at level 2. The name: the
  // name argument when it is not empty and differs from the document's, else the document's.
  ZrbString chooseName(std::string_view typeName, const ZrbString& documentName,
                       const ZrbString& nameArgument);
  // The uuid: the document's, unless the argument is not empty and differs. Then, with a search
  // (findByUuid gives the id of the object of the type holding a uuid, or -1), the argument wins
  // only when the document's uuid is held by an object other than id; without a search
  // (findByUuid empty) the argument always wins. A search that gives kLookupFailed fails the
  // choice: no value, the reason (store's failure text) in error and the action log at level 0.
  std::optional<ZrbString> chooseUuid(std::string_view typeName, const ZrbString& documentUuid,
                                      const ZrbString& uuidArgument, int id,
                                      const std::function<int(const ZrbString&)>& findByUuid,
                                      BaseRDAImpl* store, ZrbString& error);

  ImportExportOwner* owner_;
};

// The store a type keeps its rows in.
enum class TypeStore { kCommon, kMonitor, kExplorer, kProfile };

// What one type's delete and export differ in.
struct TypeManagerRow {
  const char* typeName;
  TypeStore store;
  // store is the owner's store of the row's kind; known (may be null) is the object's path and
  // UUID when the caller has them, for a store that announces the deletion by the object's URI.
  bool (*deleteRow)(BaseRDAImpl& store, int id, const KnownObjectPath* known);
  // Whether a successful delete is announced (change type "deleted", the type, id and uuid).
  bool announcesDeletion;
  // Logged at level 2 before a delete ("Deleting %s object with id=%d"), or null.
  const char* deletingNoun;
  const char* rootFailure;
  const char* handlerFailure;
  // The export handler's top operation.
  bool (RepositoryMetadataExporter::*exportTop)(RepositoryMetadataObject* root, ZrbString& error);
  // Makes the export handler when the type's is not a plain RepositoryMetadataExporter (null on
  // allocation failure); exportTop is then a member of the handler made here.
  RepositoryMetadataExporter* (*newExporter)(ImportExportOwner* owner, int id,
                                             const ZrbString& uuid) = nullptr;
  // The export needs the type's store (none: the export fails before the handler is made).
  bool exportNeedsStore = false;
};

// A type manager whose delete and export run from its row.
class TypeManagerImpl : public RepositoryObjectManagerImpl {
 public:
  TypeManagerImpl(ImportExportOwner* owner, const TypeManagerRow& row)
      : RepositoryObjectManagerImpl(owner), row_(row) {}

  bool deleteObject(int id, const ZrbString& uuid, ZrbString& error) override;
  bool deleteObjectAt(int id, const ZrbString& uuid, const KnownObjectPath& known,
                      ZrbString& error) override;
  bool exportObject(int id, const ZrbString& uuid, ZrbString& exportTarget,
                    ZrbString& error) override;

  const TypeManagerRow& row() const { return row_; }

 protected:
  // The owner's common store for an import or update of a type kept there; null when it has
  // none, with RL1854 in error and the action log.
  CommonRDAImpl* obtainCommonStore(std::string_view operation, ZrbString& error);
  // The name an imported root is stored under: newName when not empty (changeLine, a format of
  // the document's name and newName, then goes to the action log at level 1), else the root's
  // nameProperty. False, nothing written, when that leaves no name: RL1910 in error, the log
  // and the action log.
  bool importName(RepositoryMetadataObject* root, std::string_view nameProperty,
                  const ZrbString& newName, std::string_view changeLine, ZrbString& name,
                  ZrbString& error);
  // The owner's store of the type's kind (borrowed); null when it has none, with RL1854 naming
  // operation in error.
  BaseRDAImpl* obtainStore(std::string_view operation, ZrbString& error);
  // The owner's monitor store for an import or update of a type kept there; null when it has
  // none, with RL1854 in error and the action log.
  MonitorRDAImpl* obtainMonitorStore(std::string_view operation, ZrbString& error);
  // obtainStore as the class of the type's kind (the row names the store of that class).
  template <typename Store>
  Store* obtainStoreAs(std::string_view operation, ZrbString& error) {
    return static_cast<Store*>(obtainStore(operation, error));
  }
  // obtainStore, the failure also in the action log.
  BaseRDAImpl* obtainReportedStore(std::string_view operation, ZrbString& error);

 private:
  // The delete family's one body; known as deleteRow takes it.
  bool deleteRow(int id, const ZrbString& uuid, const KnownObjectPath* known, ZrbString& error);
  const TypeManagerRow& row_;
};

// Tasks: services/task_documents.h; sources, thresholds and dimensions:
// services/monitor_object_documents.h.

// Rules: an import reuses the rule stored under the document's uuid (else its name when it has no
// uuid) unchanged, or inserts the rule with the document's uuid and fills it; an update rewrites
// the row (name and uuid by the naming rule of updates) and refills it.
class RuleManagerImpl final : public TypeManagerImpl {
 public:
  explicit RuleManagerImpl(ImportExportOwner* owner);
  bool importObject(RepositoryMetadataObject* root, int folderId, const ZrbString& newName,
                    ZrbString& error) override;
  bool updateObject(RepositoryMetadataObject* root, int id, const ZrbString& uuid, int folderId,
                    const ZrbString& name, ZrbString& error) override;
};

// Custom metrics: an import reuses the metric stored under the document's uuid (else its name
// when it has no uuid) unchanged, or inserts a new one (under a uuid of the store's) with the
// document's fields; an update rewrites the row and replaces its fields.
class CustomMetricManagerImpl final : public TypeManagerImpl {
 public:
  explicit CustomMetricManagerImpl(ImportExportOwner* owner);
  bool importObject(RepositoryMetadataObject* root, int folderId, const ZrbString& newName,
                    ZrbString& error) override;
  bool updateObject(RepositoryMetadataObject* root, int id, const ZrbString& uuid, int folderId,
                    const ZrbString& name, ZrbString& error) override;
};

// Profile jobs. An import makes a new job of the document (a fresh uuid; refused when its name is
// taken in the folder); an update rewrites the job's row (never its uuid) and replaces its
// contents. Both write the contents through a ProfileJobImporter and announce the job at the
// commit of the import's transaction (the store stays silent inside one).
class ProfileJobManagerImpl final : public TypeManagerImpl {
 public:
  explicit ProfileJobManagerImpl(ImportExportOwner* owner);
  bool importObject(RepositoryMetadataObject* root, int folderId, const ZrbString& newName,
                    ZrbString& error) override;
  bool updateObject(RepositoryMetadataObject* root, int id, const ZrbString& uuid, int folderId,
                    const ZrbString& name, ZrbString& error) override;
};

// Data explorations: only the project row travels. An import as a new object is refused; an
// update renames the project and takes the document's comment.
class DataExplorationManagerImpl final : public TypeManagerImpl {
 public:
  explicit DataExplorationManagerImpl(ImportExportOwner* owner);
  bool importObject(RepositoryMetadataObject* root, int folderId, const ZrbString& newName,
                    ZrbString& error) override;
  bool updateObject(RepositoryMetadataObject* root, int id, const ZrbString& uuid, int folderId,
                    const ZrbString& name, ZrbString& error) override;
};

// Collections (global categories with their definitions and fields). A collection has no uuid
// in the repository: an import takes the stored collection of the name it is to have, else makes
// one, and adds the document's definitions and fields to it; an update renames the collection and
// adds them likewise.
class CollectionManagerImpl final : public TypeManagerImpl {
 public:
  explicit CollectionManagerImpl(ImportExportOwner* owner);
  bool importObject(RepositoryMetadataObject* root, int folderId, const ZrbString& newName,
                    ZrbString& error) override;
  bool updateObject(RepositoryMetadataObject* root, int id, const ZrbString& uuid, int folderId,
                    const ZrbString& name, ZrbString& error) override;
};

#endif  // ZORVANEX_SERVICES_OBJECT_MANAGERS_H_
