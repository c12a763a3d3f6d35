#ifndef ZORVANEX_SERVICES_IMPORT_EXPORT_MANAGER_IMPL_H_
#define ZORVANEX_SERVICES_IMPORT_EXPORT_MANAGER_IMPL_H_

#include <cstring>
#include <functional>
#include <map>

#include "admin/repository_door.h"
#include "dataaccess/repos_data_access.h"
#include "platform/log/zr_log.h"
#include "platform/reposres/zr_metadata_document.h"
#include "services/import_export_owner.h"
#include "stores/common/common_rdaimpl.h"
#include "stores/explorer/explorer_rdaimpl.h"
#include "stores/monitor/monitor_rdaimpl.h"
#include "stores/profile/profile_rdaimpl.h"
#include "zorvanex/zr_folder_manager.h"
#include "zorvanex/zr_import_export.h"
#include "zorvanex/zr_release_ptr.h"

class RepositoryFolderManagerImpl;

class RepositoryObjectManagerImpl;

// Type names as the manager keys them: two names that agree in their first 255 characters are
// one key.
struct TypeNameLess {
  bool operator()(const char* a, const char* b) const { return std::strncmp(a, b, 255) < 0; }
};

// The import/export manager: the work common to every object type (paths, the serialization
// context, the choice of type manager, the action log, the transaction of an import), with one
// type manager per type name doing the rest. The type managers and handlers see it as their
// ImportExportOwner.
class RepositoryImportExportManagerImpl final : public RepositoryImportExportManager,
                                                public ImportExportOwner {
 public:
  // repository is not owned and must outlive the manager; null gives a manager without stores.
  explicit RepositoryImportExportManagerImpl(RepositoryDoor* repository);
  RepositoryImportExportManagerImpl(const RepositoryImportExportManagerImpl&) = delete;
  RepositoryImportExportManagerImpl& operator=(const RepositoryImportExportManagerImpl&) = delete;

  void release() override;
  bool exportObject(int id, const ZrbString& type, const ZrbString& uuid, ZrbString& exportTarget,
                    ZrbString& error, RepositoryActionEvent* sink) override;
  bool exportObjectByPath(const ZrbString& path, const ZrbString& type, ZrbString& exportTarget,
                          ZrbString& error) override;
  bool importObjectAtPath(const ZrbString& path, const ZrbString& document,
                          ZrbString& error) override;
  bool deleteObjectByPath(const ZrbString& path, const ZrbString& type, ZrbString& error) override;
  void setExportOption(bool indented) override { exportOption_ = indented; }
  bool importObject(const ZrbString& document, int folderId, ZrbString& error) override;
  bool updateObjectFromImport(int id, const ZrbString& type, const ZrbString& uuid,
                              const ZrbString& document, int folderId, ZrbString& error,
                              RepositoryActionEvent* sink) override;

  // --- ImportExportOwner: what the type managers and handlers use ---
  RepositoryMetadataSerializationContext* context() const override { return context_; }
  ZrLogger* logger() const override { return logger_; }
  bool serializeObject(RepositoryMetadataObject* root, ZrbString& exportTarget,
                       ZrbString& error) override;
  ZrbString objectPathOrUnknown(int id, const ZrbString& type, const ZrbString& uuid) override;
  bool hasRepository() const override { return repository_ != nullptr; }
  CommonRDAImpl* commonStore() override;
  MonitorRDAImpl* monitorStore() override;
  ExplorerRDAImpl* explorerStore() override;
  ProfileRDAImpl* profileStore() override;

  bool exportOption() const { return exportOption_; }
  // The object at the path, through a folder manager taken for the call. The ids start at -1.
  // storedPath receives the object's path with its names as stored (empty for an object without
  // a name). False, with the reason in error, when the path names no object of that type or the
  // repository gives no folder manager.
  bool resolveObjectPath(const ZrbString& path, const ZrbString& type, int& folderId, int& objectId,
                         ZrbString& itemName, ZrbString& uuid, ZrbString& storedPath,
                         ZrbString& error);
  // Puts manager (owned from now on) in charge of typeName (a constant text), replacing and
  // releasing the one there was. For types added later and for tests.
  void setTypeManager(const char* typeName, RepositoryObjectManagerImpl* manager);

 private:
  ~RepositoryImportExportManagerImpl();
  RepositoryObjectManagerImpl* typeManager(const ZrbString& typeName) const;
  // Runs body (a type manager's import or update) in one transaction of the repository's data
  // access, which body is handed: committed when body answers true and the document held no
  // unreadable number, rolled back otherwise. thrown tells whether body raised an exception (then
  // false).
  bool inImportTransaction(ZrbString& error, bool& thrown,
                           const std::function<bool(ReposDataAccess& dataAccess)>& body);
  // Where an imported root goes: folderId and newName set, or false (refused, error set). Runs in
  // the import's transaction, on its data access.
  using Placement = std::function<bool(RepositoryMetadataObject* root, ReposDataAccess& dataAccess,
                                       int& folderId, ZrbString& newName)>;
  // The frame of importObject and importObjectAtPath: the document read (a refused one's error
  // ends with the import log), then placed and imported by its type's manager in one
  // transaction. An exception ends the error with the unknown-error text and the import log.
  bool importDocument(const ZrbString& document, ZrbString& error, const Placement& place);
  // The folder of the path and its last part as the new name; refused when the folder does not
  // exist, cannot be listed, or holds an object of that type and name. Imports at one path take
  // turns from the check to the end of the transaction (the path's lock on dataAccess), so of two
  // imports at one path the second finds the first one's object.
  bool placeAtPath(const ZrbString& path, const ZrbString& type, ReposDataAccess& dataAccess,
                   int& folderId, ZrbString& itemName, ZrbString& error);
  // A folder manager for the call; null when there is no repository or it cannot be allocated.
  ZrReleasePtr<RepositoryFolderManagerImpl> newFolderManager();
  // newFolderManager, or null with RL1853 naming the path in error.
  ZrReleasePtr<RepositoryFolderManagerImpl> folderManagerFor(const ZrbString& path,
                                                             ZrbString& error, bool toActionLog);
  void failWith(ZrbString& error, const ZrbString& text, bool toActionLog);

  // The store of each kind, made on first use.
  template <typename Store>
  Store* kept(ZrReleasePtr<Store>& store, Store* (RepositoryDoor::*make)());

  RepositoryDoor* repository_;
  ZrReleasePtr<CommonRDAImpl> commonStore_;
  ZrReleasePtr<MonitorRDAImpl> monitorStore_;
  ZrReleasePtr<ExplorerRDAImpl> explorerStore_;
  ZrReleasePtr<ProfileRDAImpl> profileStore_;
  RepositoryMetadataSerializationContext* context_;
  bool exportOption_ = true;
  ZrLogger* logger_;
  std::map<const char*, RepositoryObjectManagerImpl*, TypeNameLess> typeManagers_;
};

#endif  // ZORVANEX_SERVICES_IMPORT_EXPORT_MANAGER_IMPL_H_
