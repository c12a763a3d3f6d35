// The metadata store: its frame and the lineage resources (IMPRCS) with their dependencies
// (IMPDEP). A dependency row (RCS_ID = a, RCS_USED = b) says that resource b uses resource a.

#include "stores/core/meta_rdaimpl.h"

#include "platform/base/zrb_format.h"
#include "platform/messages/zrb_messages.h"
#include "stores/core/store_tables.h"

namespace {

const SqlName kResourceColumns = SqlName::columnsOf(kIMPRCS);
// RCS_IDTY and RCS_TYPE have an index each. Without statistics a SQLite file would search by the
// type, whose index holds every resource of that type, and each lookup (every insertResource)
// would read them all; comparing the type through an expression leaves the identity index to
// serve the lookup on every engine.
constexpr std::string_view kResourceByIdentity =
    "SELECT %s FROM %s WHERE RCS_IDTY=? AND RCS_TYPE || '' = ?";

}  // namespace

MetadataRDAImpl::~MetadataRDAImpl() = default;

bool MetadataRDAImpl::beginTransaction(bool immediate, bool* busy) {
  return BaseRDAImpl::beginTransaction(immediate, busy);
}

bool MetadataRDAImpl::endTransaction(bool commit) { return BaseRDAImpl::endTransaction(commit); }

ZrbString MetadataRDAImpl::getErrorMessage() { return BaseRDAImpl::getErrorMessage(); }

void MetadataRDAImpl::setDDLCallback(ReposDDLCallback* callback) {
  BaseRDAImpl::setDDLCallback(callback);
}

void MetadataRDAImpl::release() { BaseRDAImpl::release(); }

bool MetadataRDAImpl::getFolderPath(int folder, ZrbString& path, ZrbString& name,
                                    ZrbString& error) {
  return BaseRDAImpl::getFolderPath(folder, path, name, error);
}

void MetadataRDAImpl::notifyObjectChange(RepositoryEventChangeType change, const ZrbString& type,
                                         int id, const ZrbString& key) {
  postObjectChange(getDataAccess(), change, type.view(), id, key);
}

RowRead MetadataRDAImpl::findResource(const ZrbString& identity, const ZrbString& type) {
  const RowRead read = firstRow(kResourceByIdentity, {kResourceColumns, kIMPRCS}, {identity, type},
                                [](ReposDataAccessCursor&) {});
  if (read != RowRead::kNoRow || !mayBeStoredAsLongText(identity)) return read;
  return readIdOfLongText("SELECT RCS_ID, RCS_IDTY FROM %s WHERE RCS_IDTY LIKE ? AND RCS_TYPE=?",
                          kIMPRCS, {longTextPattern(), type}, identity, nullptr);
}

bool MetadataRDAImpl::insertResource(const ZrbString& name, const ZrbString& identity,
                                     const ZrbString& type, int* id) {
  // A failed existence query fails the insert rather than risk a second row for the pair.
  if (findResource(identity, type) != RowRead::kNoRow) return false;
  return insertWithId("IMPRCS",
                      "INSERT INTO %s (RCS_ID, RCS_NM, RCS_IDTY, RCS_TYPE) VALUES(?,?,?,?)",
                      kIMPRCS, {name, identity, type}, id);
}

bool MetadataRDAImpl::resourceExists(const ZrbString& type, const ZrbString& identity) {
  return findResource(identity, type) == RowRead::kRow;
}

ReposDataAccessCursor* MetadataRDAImpl::getResourcesByIdentity(const ZrbString& identity,
                                                               const ZrbString& type) {
  return select(kResourceByIdentity, {kResourceColumns, kIMPRCS}, {identity, type});
}

ReposDataAccessCursor* MetadataRDAImpl::getResource(int id) {
  return select("SELECT %s FROM %s WHERE RCS_ID=?", {kResourceColumns, kIMPRCS}, {id});
}

ReposDataAccessCursor* MetadataRDAImpl::getResourcesOfType(const ZrbString& type) {
  return select("SELECT %s FROM %s WHERE RCS_TYPE=?", {kResourceColumns, kIMPRCS}, {type});
}

ReposDataAccessCursor* MetadataRDAImpl::getResourcesUsing(int id) {
  return select(
      "SELECT %s FROM %s WHERE %s.RCS_ID IN (SELECT %s.RCS_USED FROM %s WHERE %s.RCS_ID = ?)",
      {kResourceColumns, kIMPRCS, kIMPRCS, kIMPDEP, kIMPDEP, kIMPDEP}, {id});
}

ReposDataAccessCursor* MetadataRDAImpl::getResourcesUsedBy(int id) {
  return select("SELECT %s FROM %s WHERE RCS_ID IN (SELECT RCS_ID FROM %s WHERE RCS_USED = ?)",
                {kResourceColumns, kIMPRCS, kIMPDEP}, {id});
}

ReposDataAccessCursor* MetadataRDAImpl::getResourcesOfTypeUsedBy(int id, const ZrbString& type) {
  return select(
      "SELECT %s FROM %s WHERE RCS_TYPE = ? AND RCS_ID IN "
      "(SELECT RCS_ID FROM %s WHERE RCS_USED = ?)",
      {kResourceColumns, kIMPRCS, kIMPDEP}, {type, id});
}

bool MetadataRDAImpl::insertDependency(int user, int used) {
  return exec("INSERT INTO %s (RCS_ID,RCS_USED) VALUES (?,?)", kIMPDEP, {used, user});
}

bool MetadataRDAImpl::deleteDependency(int user, int used) {
  return exec("DELETE FROM %s WHERE RCS_ID = ? AND RCS_USED = ?", kIMPDEP, {used, user});
}

bool MetadataRDAImpl::deleteDependenciesOf(int id) {
  return exec("DELETE FROM %s WHERE RCS_USED = ?", kIMPDEP, {id});
}

bool MetadataRDAImpl::setResourceAccessDate(int id, double date) {
  return exec("UPDATE %s SET RCS_ADAT = ? WHERE RCS_ID = ?", kIMPRCS, {date, id});
}
