#include <vector>

#include "admin/repository_impl.h"
#include "dataaccess/rda_ddl_script.h"
#include "dataaccess/rda_long_text.h"
#include "platform/dac/dac.h"
#include "platform/messages/zrb_messages.h"

// The operations that hand a request straight to the repository's data access: ids, names,
// long texts, a free parameterised SELECT, the DDL callback and the repository UUID.

bool RepositoryImpl::getNextIdBlock(const ZrbString& key, int count, int* id, ZrbString* error) {
  if (dataAccess_ == nullptr) return false;
  if (key.isEmpty()) {
    // A counter without a name would be a counter row nothing finds again (a NULL key a new one
    // on every call, since NULLs never meet the unique index).
    const ZrbString reason =
        zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary, ZRMSG_RL_MISSING_OBJECT);
    ZR_LOG(logger_, ZR_LOG_ERROR, "getNextIdBlock: %s", reason);
    if (error != nullptr) *error = reason;
    return false;
  }
  ZrbDatavar first;
  if (!dataAccess_->getNextIds(key, count, &first, error)) return false;
  bool fits = false;
  const int value = first.asInt(&fits);
  if (!fits) {
    // The counter has passed what an int holds: the ids were reserved but cannot be handed out.
    const ZrbString reason = zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary,
                                             ZRMSG_RL_SINGLETON_OUT_OF_RANGE, first.asString());
    ZR_LOG(logger_, ZR_LOG_ERROR, "%s: %s", key, reason);
    if (error != nullptr) *error = reason;
    return false;
  }
  if (id != nullptr) *id = value;
  return true;
}

bool RepositoryImpl::getNextId(const ZrbString& key, int* id, ZrbString* error) {
  return getNextIdBlock(key, -1, id, error);
}

DacConnection* RepositoryImpl::getConnectionHandle() {
  return dataAccess_ == nullptr ? nullptr : dataAccess_->getDacConnection();
}

// The handle's own release, which a host cannot reach: the public headers declare the
// connection's class without its operations.
void zrReleaseConnectionHandle(DacConnection* handle) {
  if (handle != nullptr) handle->release();
}

bool RepositoryImpl::getTableName(const ZrbString& name, bool qualified, ZrbString* out,
                                  ZrbString*) {
  if (out != nullptr && dataAccess_ != nullptr)
    *out = dataAccess_->getTableName(name.view(), qualified, -1);
  return true;
}

bool RepositoryImpl::getSchemaName(ZrbString* out, ZrbString*) {
  if (out != nullptr && dataAccess_ != nullptr) *out = dataAccess_->getSchema();
  return true;
}

bool RepositoryImpl::getTablePrefix(bool afterDotOnly, ZrbString* prefix, ZrbString* error) {
  if (prefix == nullptr) return true;
  if (dataAccess_ == nullptr) return false;
  if (dataAccess_->getPrefix(afterDotOnly, prefix, error)) return true;
  if (error != nullptr) *error = dataAccess_->getLastError();
  return false;
}

bool RepositoryImpl::readBigString(const ZrbString& value, ZrbString* text, ZrbString* error) {
  return dataAccess_ != nullptr && dataAccess_->readBigString(value, text, error);
}

bool RepositoryImpl::writeBigString(const ZrbString& text, ZrbString* stored, ZrbString* error) {
  return dataAccess_ != nullptr && dataAccess_->writeBigString(text, stored, error);
}

int RepositoryImpl::getMaxTextLength() {
  return dataAccess_ == nullptr ? 0 : dataAccess_->getMaxTextLength();
}

ZrbString RepositoryImpl::getRepositoryUUID() {
  return dataAccess_ == nullptr ? ZrbString("") : dataAccess_->getRepositoryUUID();
}

ReposDataAccessCursor* RepositoryImpl::selectWithParameters(const ZrbString& sql, ZrbString* error,
                                                            std::span<const ZrbDatavar> values) {
  if (dataAccess_ == nullptr) return nullptr;
  // The host's values take the repository's typing conventions on their way to the binder.
  const std::vector<StatementParam> params(values.begin(), values.end());
  // A text that begins as a long-text reference is stored as a long text of its own where the
  // statement writes it; anywhere else (a filter, a WITH, a SELECT feeding an INSERT) it could
  // find or read another row's long text by its reference, and is refused.
  const int forged = rdaReferenceOutsideWrittenMarkers(sql.view(), params);
  if (forged >= 0) [[unlikely]] {
    const ZrbString reason =
        zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary,
                        ZRMSG_RL_REFERENCE_TEXT_REFUSED, forged, kRdaLongTextPrefix);
    ZR_LOG(logger_, ZR_LOG_ERROR, "selectWithParameters: %s", reason);
    if (error != nullptr) *error = reason;
    return nullptr;
  }
  ReposDataAccessCursor* cursor = dataAccess_->paramSelect(sql, params);
  if (cursor == nullptr && error != nullptr) *error = dataAccess_->getLastError();
  return cursor;
}

void RepositoryImpl::setDDLCallback(ReposDDLCallback* callback) {
  if (dataAccess_ != nullptr) dataAccess_->setDDLCallback(callback);
  ddlCapture_ = true;
}
