#ifndef ZORVANEX_SERVICES_FOLDER_MANAGER_IMPL_H_
#define ZORVANEX_SERVICES_FOLDER_MANAGER_IMPL_H_

#include <source_location>

#include "admin/repository_door.h"
#include "platform/log/zr_log.h"
#include "stores/metadata/meta_rdaimpl.h"
#include "zorvanex/zr_folder_manager.h"

// The folder manager over a metadata store of its own, taken from the repository at construction
// and released with the manager. Each operation forwards to one store operation and adds the
// records and the last error of the failure convention (failed()).
class RepositoryFolderManagerImpl final : public RepositoryFolderManager {
 public:
  // repository is not owned and must outlive the manager; null gives a manager without a store.
  explicit RepositoryFolderManagerImpl(RepositoryDoor* repository);
  ~RepositoryFolderManagerImpl() override;
  RepositoryFolderManagerImpl(const RepositoryFolderManagerImpl&) = delete;
  RepositoryFolderManagerImpl& operator=(const RepositoryFolderManagerImpl&) = delete;

  void release() override;
  ZrbString getLastError() override;

  ReposDataAccessCursor* getFolderItems(int folderId) override;
  ReposDataAccessCursor* getChildFolders(int folderId) override;
  ReposDataAccessCursor* getChildFolder(int parentId, const ZrbString& name) override;
  bool createFolder(int parentId, const ZrbString& name, int& folderId) override;
  bool getFolderPath(int folderId, ZrbString& path, ZrbString& folderName) override;
  bool getFolderIdFromPath(const ZrbString& path, int& folderId) override;
  bool splitPath(const ZrbString& objectPath, ZrbString& folderPath, ZrbString& itemName) override;
  bool deleteFolder(int folderId) override;
  bool renameFolder(int folderId, const ZrbString& newName) override;
  bool moveFolder(int folderId, int newParentId) override;
  bool isFolderEmpty(int folderId, bool& empty) override;
  bool getParentFolder(int folderId, int& parentId) override;
  bool getObjectFolder(const ZrbString& objectType, int objectId, int& folderId) override;
  bool getOrphanedObjectsFolderId(int& folderId) override;
  ReposDataAccessCursor* getItemsNotInFolder() override;
  bool isObjectLocked(int objectId, const ZrbString& objectType) override;
  bool lockObject(int objectId, const ZrbString& objectType, const ZrbString& user,
                  const ZrbString& objectUuid) override;
  bool unlockObject(int objectId, const ZrbString& objectType) override;
  bool getLockInfo(int objectId, const ZrbString& objectType, ZrbString& objectUuid,
                   ZrbString& lockUser, ZrbDatavar& lockDate) override;
  bool moveObjectToFolder(int objectId, const ZrbString& objectType, int folderId) override;
  bool getObjectIdFromPath(const ZrbString& objectPath, const ZrbString& objectType, int& folderId,
                           int& objectId, ZrbString& itemName, ZrbString& objectUuid,
                           ZrbString& error) override;
  bool objectExistsAtPath(const ZrbString& objectPath, const ZrbString& objectType) override;
  bool getObjectPath(int objectId, const ZrbString& objectType, ZrbString& objectPath) override;

  // As getObjectIdFromPath; storedPath also receives the object's path with its folder and item
  // names as stored ("a/b/name", what getObjectPath gives for the object), read by the same
  // statements, or stays empty when the object has no name.
  bool getObjectIdFromPath(const ZrbString& objectPath, const ZrbString& objectType, int& folderId,
                           int& objectId, ZrbString& itemName, ZrbString& objectUuid,
                           ZrbString& storedPath, ZrbString& error);

 private:
  // getFolderIdFromPath; storedPath (when given) receives the folder's path as stored.
  bool folderIdFromPath(const ZrbString& path, int& folderId, ZrbString* storedPath);
  // The failure convention: the operation's record at its level, then the reason kept as the
  // last error and logged at level 5. The reason is reason when it is not empty, else the
  // store's error text. Logged with the caller's file and line.
  void failed(const ZrbString& record, const ZrbString& reason = ZrbString(),
              int level = ZR_LOG_ERROR,
              std::source_location where = std::source_location::current());
  // Logs a success record at level 1 with the caller's file and line.
  void succeeded(const ZrbString& record,
                 std::source_location where = std::source_location::current());

  RepositoryDoor* repository_;
  ZrLogger* logger_;
  ZrbString lastError_;
  MetadataRDAImpl* metadataStore_;
};

#endif  // ZORVANEX_SERVICES_FOLDER_MANAGER_IMPL_H_
