// The stores a repository hands out: each call makes a new store over the repository's own data
// access, which the store shares and never releases; the caller ends it with its release() before
// the repository. The key/value settings go through a common store that lives for one call.

#include "admin/repository_impl.h"
#include "admin/repository_rows.h"
#include "platform/messages/zrb_messages.h"
#include "services/event_queue_manager_impl.h"
#include "services/folder_manager_impl.h"
#include "services/impact_analysis_impl.h"
#include "services/import_export_manager_impl.h"
#include "stores/common/common_rdaimpl.h"
#include "stores/common/field_mapping.h"
#include "stores/explorer/explorer_rdaimpl.h"
#include "stores/metadata/meta_rdaimpl.h"
#include "stores/monitor/monitor_rdaimpl.h"
#include "stores/ncoa/ncoa_rdaimpl.h"
#include "stores/profile/profile_rdaimpl.h"
#include "stores/refdata/refdata_rdaimpl.h"
#include "zorvanex/zr_release_ptr.h"

// One row per store (ZR_STORE_ROW) or service (ZR_SERVICE_ROW, ZR_DATA_SERVICE_ROW); see
// admin/repository_rows.h.
ZR_STORE_ROW(getCommonDataAccess, CommonRDAImpl);
ZR_STORE_ROW(getMetadataDataAccess, MetadataRDAImpl);
ZR_STORE_ROW(getExplorerDataAccess, ExplorerRDAImpl);
ZR_STORE_ROW(getMonitorDataAccess, MonitorRDAImpl);
ZR_STORE_ROW_READIED_BY(getNCOADataAccess, NCOARDAImpl, buildExportColumnMap);
ZR_STORE_ROW(getRefDataDataAccess, RefDataRDAImpl);
ZR_STORE_ROW(getProfileDataAccess, ProfileRDAImpl);
ZR_STORE_ROW(newCommonStore, CommonRDAImpl);
ZR_STORE_ROW(newMetadataStore, MetadataRDAImpl);
ZR_STORE_ROW(newExplorerStore, ExplorerRDAImpl);
ZR_STORE_ROW(newMonitorStore, MonitorRDAImpl);
ZR_STORE_ROW(newProfileStore, ProfileRDAImpl);
ZR_SERVICE_ROW(getFolderManager, RepositoryFolderManagerImpl);
ZR_SERVICE_ROW(getEventQueueManager, RepositoryEventQueueManagerImpl);
ZR_SERVICE_ROW(getImportExportManager, RepositoryImportExportManagerImpl);
ZR_BOUND_SERVICE_ROW(getFieldMappingAdmin, FieldMappingAdminImpl);
ZR_DATA_SERVICE_ROW(getImpactAnalysis, RepositoryImpactAnalysisImpl);

// Runs one operation of a common store made for it and released before returning; failed when
// the store cannot be allocated. A failure the data access kept a reason for leaves that reason
// in getErrorMessage() (a missing key answered false without a failure leaves it as it was).
template <typename Result, typename Operation>
Result RepositoryImpl::throughCommonStore(Result failed, Operation&& operation) {
  const ZrReleasePtr<CommonRDAImpl> store(handOut<CommonRDAImpl>(dataAccess_.get()));
  if (store == nullptr) return failed;
  const Result result = operation(*store);
  if (result == failed && dataAccess_ != nullptr) {
    const ZrbString reason = dataAccess_->getLastError();
    if (!reason.isEmpty()) error_ = reason;
  }
  return result;
}

bool RepositoryImpl::setKeyValue(const ZrbString& key, const ZrbString& value) {
  if (key.isNull()) {
    // A NULL key never counts as stored: every call would add a row no key reads or deletes.
    error_ =
        zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary, ZRMSG_RL_MISSING_OBJECT);
    ZR_LOG(logger_, ZR_LOG_ERROR, "setKeyValue: %s", error_.get());
    return false;
  }
  return throughCommonStore(false,
                            [&](CommonRDAImpl& store) { return store.setKeyValue(key, value); });
}

bool RepositoryImpl::getKeyValue(const ZrbString& key, ZrbString& value) {
  return throughCommonStore(false,
                            [&](CommonRDAImpl& store) { return store.getKeyValue(key, &value); });
}

bool RepositoryImpl::deleteKeyValue(const ZrbString& key) {
  return throughCommonStore(false, [&](CommonRDAImpl& store) { return store.deleteKeyValue(key); });
}

ReposDataAccessCursor* RepositoryImpl::listKeys() {
  return throughCommonStore(static_cast<ReposDataAccessCursor*>(nullptr),
                            [](CommonRDAImpl& store) { return store.getKeys(); });
}

ReposDataAccessCursor* RepositoryImpl::selectKeyValues() {
  return throughCommonStore(static_cast<ReposDataAccessCursor*>(nullptr),
                            [](CommonRDAImpl& store) { return store.getKeyValues(); });
}
