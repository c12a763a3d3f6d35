// The metadata store: the folder path of its interface and the lineage resources (IMPRCS) with
// their dependencies (IMPDEP). A dependency row (RCS_ID = a, RCS_USED = b) says that resource b
// uses resource a.

#include "stores/metadata/meta_rdaimpl.h"

#include "platform/base/zrb_format.h"
#include "platform/messages/zrb_messages.h"
#include "stores/kit/store_table.h"
#include "stores/metadata/meta_tables.h"

namespace {

// RCS_IDTY and RCS_TYPE have an index each. Without statistics a SQLite file would search by the
// type, whose index holds every resource of that type, and each lookup (every insertResource)
// would read them all; comparing the type through an expression leaves the identity index to
// serve the lookup on every engine.
constexpr const char* kTypeByExpression = "RCS_TYPE || '' = ?";
constexpr StoreTable kResources{.key = kIMPRCS, .idColumn = "RCS_ID"};

// The key writers of the resource of (type, identity) take turns on.
UniqueKey resourceKey(const ZrbString& type, const ZrbString& identity) {
  return {kIMPRCS, zrbStringFormat("%S/%S", type, identity)};
}

}  // namespace

bool MetadataRDAImpl::getFolderPath(int folder, ZrbString& path, ZrbString& name,
                                    ZrbString& error) {
  return BaseRDAImpl::getFolderPath(folder, path, name, error);
}

void MetadataRDAImpl::notifyObjectChange(RepositoryEventChangeType change, const ZrbString& type,
                                         int id, const ZrbString& key) {
  postObjectChange(getDataAccess(), change, type.view(), id, key);
}

RowRead MetadataRDAImpl::findResource(const ZrbString& identity, const ZrbString& type) {
  return readIdByText(kResources, "RCS_IDTY", identity, kTypeByExpression, {type}, nullptr);
}

bool MetadataRDAImpl::insertResource(const ZrbString& name, const ZrbString& identity,
                                     const ZrbString& type, int* id) {
  // A failed existence query fails the insert rather than risk a second row for the pair; the
  // query, the id counter and the INSERT each end the transaction at their first failure.
  return insertUnlessFound(
             resourceKey(type, identity), OnFailedLookup::kRefuse,
             [&] { return findResource(identity, type); }, "IMPRCS",
             "INSERT INTO %s (RCS_ID, RCS_NM, RCS_IDTY, RCS_TYPE) VALUES(?,?,?,?)", kIMPRCS,
             {name, identity, type}, id, StoreWhere::current(),
             KeyTransaction::kWhole) == Stored::kInserted;
}

bool MetadataRDAImpl::renewResource(const ZrbString& type, const ZrbString& identity,
                                    const ZrbString& earlierIdentity, const ZrbString& earlierName,
                                    const ZrbString& name) {
  const UniqueKey key = resourceKey(type, identity);
  return inTransactionForKey(key.table, key.text, [&] {
    const RowRead current = findResource(identity, type);
    if (current != RowRead::kNoRow) return current == RowRead::kRow;
    int id = 0;
    const RowRead earlier =
        readIdByText(kResources, "RCS_IDTY", earlierIdentity, kTypeByExpression, {type}, &id);
    if (earlier != RowRead::kRow) return earlier == RowRead::kNoRow;
    if (earlierName.isEmpty() || earlierName == name)
      return exec("UPDATE %s SET RCS_IDTY = ? WHERE RCS_ID = ?", kIMPRCS, {identity, id});
    return exec(
        "UPDATE %s SET RCS_IDTY = ?, RCS_NM = CASE WHEN RCS_NM = ? THEN ? ELSE RCS_NM END WHERE "
        "RCS_ID = ?",
        kIMPRCS, {identity, earlierName, name, id});
  });
}

bool MetadataRDAImpl::resourceExists(const ZrbString& type, const ZrbString& identity) {
  return findResource(identity, type) == RowRead::kRow;
}

ReposSqlBuilder MetadataRDAImpl::resourceQuery(const ZrbString& identity, const ZrbString& type) {
  ReposSqlBuilder query = selectAll(kIMPRCS);
  whereText(query, kIMPRCS, "RCS_IDTY", identity).where(kTypeByExpression, type);
  return query;
}

ReposSqlBuilder MetadataRDAImpl::resourceQuery(int id) {
  return selectAll(kIMPRCS).where("RCS_ID=?", id);
}

ReposDataAccessCursor* MetadataRDAImpl::getResourcesByIdentity(const ZrbString& identity,
                                                               const ZrbString& type) {
  return select(resourceQuery(identity, type));
}

ReposDataAccessCursor* MetadataRDAImpl::getResource(int id) { return select(resourceQuery(id)); }

// Every createResource runs these: their statements stay prepared for the next call.
ReposCursorPtr MetadataRDAImpl::resourceRow(const ZrbString& identity, const ZrbString& type) {
  return ReposCursorPtr(selectDirect(resourceQuery(identity, type)));
}

ReposCursorPtr MetadataRDAImpl::resourceRow(int id) {
  return ReposCursorPtr(selectDirect(resourceQuery(id)));
}

ReposSqlBuilder MetadataRDAImpl::listingQuery(ResourceListing listing, int id,
                                              const ZrbString& type) {
  ReposSqlBuilder q = selectAll(kIMPRCS);
  switch (listing) {
    case ResourceListing::kOfType:
      return std::move(whereText(q, kIMPRCS, "RCS_TYPE", type));
    case ResourceListing::kUsing:
      return std::move(q.where(
          sqlText("RCS_ID IN (SELECT RCS_USED FROM %s WHERE RCS_ID = ?)", kIMPDEP).view(), id));
    case ResourceListing::kUsedBy:
      return std::move(q.where(
          sqlText("RCS_ID IN (SELECT RCS_ID FROM %s WHERE RCS_USED = ?)", kIMPDEP).view(), id));
    case ResourceListing::kOfTypeUsedBy:
      return std::move(
          whereText(q, kIMPRCS, "RCS_TYPE", type)
              .where(
                  sqlText("RCS_ID IN (SELECT RCS_ID FROM %s WHERE RCS_USED = ?)", kIMPDEP).view(),
                  id));
  }
  return q;
}

ReposCursorPtr MetadataRDAImpl::listResources(ResourceListing listing, int id,
                                              const ZrbString& type) {
  // The data access keeps the statement prepared for the next listing of the same kind.
  return ReposCursorPtr(selectDirect(listingQuery(listing, id, type)));
}

ReposDataAccessCursor* MetadataRDAImpl::getResourcesOfType(const ZrbString& type) {
  return select(listingQuery(ResourceListing::kOfType, 0, type));
}

ReposDataAccessCursor* MetadataRDAImpl::getResourcesUsing(int id) {
  return select(listingQuery(ResourceListing::kUsing, id, ZrbString()));
}

ReposDataAccessCursor* MetadataRDAImpl::getResourcesUsedBy(int id) {
  return select(listingQuery(ResourceListing::kUsedBy, id, ZrbString()));
}

ReposDataAccessCursor* MetadataRDAImpl::getResourcesOfTypeUsedBy(int id, const ZrbString& type) {
  return select(listingQuery(ResourceListing::kOfTypeUsedBy, id, type));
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
