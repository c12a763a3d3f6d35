#include "admin/repository_impl.h"

// Repository operations whose bodies this library does not hold yet: the stores and services not
// built yet. Each answers null or false with RL1362 naming it as the last error (logged at level
// 5); none touches the database.

ProfileRepositoryDataAccess* RepositoryImpl::getProfileDataAccess() {
  return notAvailable("getProfileDataAccess", nullptr);
}
ExplorerRepositoryDataAccess* RepositoryImpl::getExplorerDataAccess() {
  return notAvailable("getExplorerDataAccess", nullptr);
}
MonitorRepositoryDataAccess* RepositoryImpl::getMonitorDataAccess() {
  return notAvailable("getMonitorDataAccess", nullptr);
}
RefDataRepositoryDataAccess* RepositoryImpl::getRefDataDataAccess() {
  return notAvailable("getRefDataDataAccess", nullptr);
}
RepositoryFolderManager* RepositoryImpl::getFolderManager() {
  return notAvailable("getFolderManager", nullptr);
}
RepositoryImpactAnalysis* RepositoryImpl::getImpactAnalysis() {
  return notAvailable("getImpactAnalysis", nullptr);
}
RepositoryImportExportManager* RepositoryImpl::getImportExportManager() {
  return notAvailable("getImportExportManager", nullptr);
}
RepositoryEventQueueManager* RepositoryImpl::getEventQueueManager() {
  return notAvailable("getEventQueueManager", nullptr);
}
NCOARepositoryDataAccess* RepositoryImpl::getNCOADataAccess() {
  return notAvailable("getNCOADataAccess", nullptr);
}
FieldMappingAdminObject* RepositoryImpl::getFieldMappingAdmin() {
  return notAvailable("getFieldMappingAdmin", nullptr);
}
