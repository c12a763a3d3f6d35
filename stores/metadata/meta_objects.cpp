// Repository objects of any catalogued type as the metadata store reads, lists and files them:
// rows in the RepositoryObjectRow shape, listings of a folder across the folder-listed types, the
// folder of an object and its move to another folder.

#include <span>
#include <string>

#include "platform/base/zrb_format.h"
#include "stores/kit/object_types.h"
#include "stores/metadata/meta_rdaimpl.h"

namespace {

// Which objects of each type a listing takes.
enum class Listing {
  kAll,       // every object, filed or not
  kInFolder,  // the objects filed in one folder (0: the root)
  kUnfiled,   // the objects whose folder column is NULL or empty
};

// One SELECT per type in the RepositoryObjectRow shape, joined by UNION ALL. Two rows of one
// listing are never identical: each branch gives its own type literal and the type's key column, so
// nothing is left for a UNION to remove, and its sort of every row (which on a file spills to a
// temporary table and grows faster than the listing) is saved.
ReposSqlBuilder objectListing(ReposDataAccess& dataAccess, std::span<const ObjectTypeInfo> types,
                              Listing listing, int folder) {
  ReposSqlBuilder built("");
  for (const ObjectTypeInfo& type : types) {
    std::string branch = &type == types.data() ? "" : " UNION ALL ";
    branch += RepositoryObjectRow::selectFrom(type, dataAccess).str();
    const std::string column(type.getFolderIdColumn());
    switch (listing) {
      case Listing::kAll:
        built.append(branch);
        break;
      case Listing::kInFolder:
        built.append(branch + " WHERE " + column + "=?", {folder});
        break;
      case Listing::kUnfiled:
        // The folder column is an integer: compared as text, so every engine takes the test and a
        // file whose column holds an empty text still lists the object.
        built.append(branch + " WHERE " + column + " IS NULL OR CAST(" + column +
                     " AS VARCHAR(32)) = ''");
        break;
    }
  }
  return built;
}

}  // namespace

ReposDataAccessCursor* MetadataRDAImpl::getFolderObjects(int folder) {
  if (!hasDataAccess()) return nullptr;
  return select(objectListing(*getDataAccess(), ObjectTypeCatalog(this).folderListingTypes(),
                              folder == -1 ? Listing::kAll : Listing::kInFolder, folder));
}

ReposDataAccessCursor* MetadataRDAImpl::getUnfiledObjects() {
  if (!hasDataAccess()) return nullptr;
  return select(objectListing(*getDataAccess(), ObjectTypeCatalog(this).folderListingTypes(),
                              Listing::kUnfiled, 0));
}

ReposDataAccessCursor* MetadataRDAImpl::getObjectsOfType(int folder, const ZrbString& type) {
  if (!hasDataAccess()) return nullptr;
  // Any catalogued type, also those the folder listings leave out; an unknown or empty type,
  // or a type kept outside folders asked for in a folder, gives null without a statement.
  const ObjectTypeInfo* info = ObjectTypeCatalog(this).find(type.view());
  if (info == nullptr) return nullptr;
  if (folder != -1 && info->getFolderIdColumn().empty()) return nullptr;
  return select(objectListing(*getDataAccess(), {info, 1},
                              folder == -1 ? Listing::kAll : Listing::kInFolder, folder));
}

ReposDataAccessCursor* MetadataRDAImpl::getObject(int id, const ZrbString& type, ZrbString& error) {
  return selectObjectRow(id, type, error);
}

RowRead MetadataRDAImpl::getObjectNameAndFolder(int id, const ZrbString& type, ZrbString& name,
                                                int& folder, ZrbString& error) {
  if (!hasDataAccess()) return RowRead::kError;
  const ObjectTypeInfo* info = objectTypeOrFail(type, error);
  if (info == nullptr) return RowRead::kError;
  return firstRow(
      "SELECT %s, %s FROM %s WHERE %s=?",
      {SqlName::constant(info->getNameColumn()), SqlName::constant(info->getFolderIdColumn()),
       TableKey{info->getTableKey()}, SqlName::constant(info->getIdColumn())},
      {id}, [&](ReposDataAccessCursor& row) {
        name = row.getString(0);
        folder = row.getInt(1);
      });
}

bool MetadataRDAImpl::getObjectFolder(const ZrbString& type, int id, int* folder) {
  if (!hasDataAccess()) return false;
  const ObjectTypeInfo* info = ObjectTypeCatalog(this).find(type.view());
  if (info == nullptr) {
    logError(zrbStringFormat("Unable to obtain folder id for item, unknown type: %s", type));
    return false;
  }
  // A missing object is no failure: true with folder untouched.
  return readInt("SELECT %s FROM %s WHERE %s=?",
                 {SqlName::constant(info->getFolderIdColumn()), TableKey{info->getTableKey()},
                  SqlName::constant(info->getIdColumn())},
                 {id}, folder) != RowRead::kError;
}

bool MetadataRDAImpl::moveObject(int id, const ZrbString& type, int folder, ZrbString& error) {
  if (!hasDataAccess()) return false;
  const ObjectTypeInfo* info = objectTypeOrFail(type, error);
  if (info == nullptr) return false;
  return exec("UPDATE %s SET %s=? WHERE %s=?",
              {TableKey{info->getTableKey()}, SqlName::constant(info->getFolderIdColumn()),
               SqlName::constant(info->getIdColumn())},
              {folder, id});
}
