// The folder path of a folder, the row and path of a repository object, and the deletion event
// made from that path: the BaseRDAImpl operations over the object type catalogue.

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/base/zrb_format.h"
#include "platform/messages/zrb_messages.h"
#include "stores/kit/base_rda_impl.h"
#include "stores/kit/object_types.h"
#include "stores/kit/store_tables.h"

// Turns ids into slash-separated paths: a folder's by climbing its parents, an object's by reading
// its row and putting its folder's path in front. The object type catalogue supplies the table and
// column names for the row query. A deletion event takes its path and UUID from the same lookup
// unless the caller already knows them. Lookups report failure by false or a null pointer, so test
// the result and not the error text.
bool BaseRDAImpl::getFolderPath(int folderId, ZrbString& path, ZrbString& name, ZrbString& error) {
  if (!hasDataAccess()) return false;
  path = ZrbString("");
  // Folder 0 is the root: its path is empty, and name keeps whatever the caller passed in.
  if (folderId == 0) return true;
  if (folderId < 0) return false;

  // Names from the folder up. A chain of parents that comes back to any folder met (not only a
  // folder that is its own parent) ends with RL1257. So does a folder whose own parent is -1: the
  // walk counts -1 as the folder before the first. Further up, -1 is a parent without a row.
  std::vector<ZrbString> names;
  bool underMinusOne = false;
  FolderChain chain = walkFolderChain(folderId, {}, [&](const ZrbString& folder, int parent) {
    if (names.empty() && parent == -1) underMinusOne = true;
    names.push_back(folder);
  });
  // For folder 7 with parent -1 the walk goes on to look up -1; whatever that gives is replaced
  // here, so the repeated-folder message is used.
  if (underMinusOne) chain = FolderChain::kRepeated;
  switch (chain) {
    case FolderChain::kRoot:
      break;
    case FolderChain::kNoRow:
      failWithMessage(ZRMSG_RL_FOLDER_ROW_MISSING, &error);
      return false;
    case FolderChain::kRepeated:
      failWithMessage(ZRMSG_RL_FOLDER_OWN_PARENT, &error);
      return false;
    case FolderChain::kError:
      return false;
  }
  ZrbString built("");
  // The walk collected names from the folder upwards, so "c" then "b" is joined backwards into
  // "b/c".
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    if (it != names.rbegin()) built += '/';
    built += *it;
  }
  path = built;
  // Reaching the root from a non-zero folder takes at least one row, so front() exists and is the
  // starting folder's name.
  name = names.front();
  return true;
}

// A caller can seed seen with ids that must not turn up; its own list stays unchanged because seen
// is a copy. Each pass adds a new id, so a loop in the data ends: 3, 4, 3 stops at the second 3,
// after two onFolder calls.
BaseRDAImpl::FolderChain BaseRDAImpl::walkFolderChain(
    int folder, std::vector<int> seen,
    const std::function<void(const ZrbString& name, int parent)>& onFolder, StoreWhere where) {
  for (int current = folder; current != 0;) {
    if (std::ranges::find(seen, current) != seen.end()) return FolderChain::kRepeated;
    seen.push_back(current);
    const RowRead read = firstRow(
        "SELECT FLDR_NAM, FLDR_PAR FROM %s WHERE FLDR_ID = ?", kFOLDER, {current},
        [&](ReposDataAccessCursor& row) {
          current = row.getInt(1);
          onFolder(row.getString(0), current);
        },
        where);
    if (read == RowRead::kError) return FolderChain::kError;
    if (read == RowRead::kNoRow) return FolderChain::kNoRow;
  }
  return FolderChain::kRoot;
}

const ObjectTypeInfo* BaseRDAImpl::objectTypeOrFail(const ZrbString& type, ZrbString& error,
                                                    StoreWhere where) {
  const ObjectTypeInfo* info = ObjectTypeCatalog(this).find(type.view());
  if (info == nullptr) {
    error = zrbStringFormat("Unable to find type: %s", type);
    logError(error, where);
  }
  return info;
}

// The caller takes over the cursor. Table and column names become part of the text, while id is
// bound to the question mark.
ReposDataAccessCursor* BaseRDAImpl::selectObjectRow(int id, const ZrbString& type,
                                                    ZrbString& error) {
  if (!hasDataAccess()) return nullptr;
  const ObjectTypeInfo* info = objectTypeOrFail(type, error);
  if (info == nullptr) return nullptr;
  return select("%s WHERE %s=?",
                {SqlName::constant(RepositoryObjectRow::selectFrom(*info, *getDataAccess()).view()),
                 SqlName::constant(info->getIdColumn())},
                {id});
}

bool BaseRDAImpl::getObjectPath(int id, const ZrbString& type, ZrbString& path, ZrbString& uuid,
                                ZrbString& error) {
  ZrbString lookupError;
  ReposCursorPtr row(selectObjectRow(id, type, lookupError));
  if (row == nullptr) return false;
  ZrbString name;
  int folder = 0;
  const int step = row->next();
  if (step == kReposCursorError) {
    error = getErrorMessage();
    return false;
  }
  if (step == kReposCursorRow) {
    name = row->getString(RepositoryObjectRow::kName);
    folder = row->getInt(RepositoryObjectRow::kFolderId);
    const ZrbString objectUuid = row->getString(RepositoryObjectRow::kUuid);
    // Set before the path is built, so deletionEvent still has the UUID when the folder walk
    // fails.
    if (!objectUuid.isEmpty()) uuid = objectUuid;
  }
  row.reset();
  // An empty name means either no row or a row without a name.
  if (name.isEmpty()) return false;
  ZrbString folderPath;
  ZrbString folderName;
  if (!getFolderPath(folder, folderPath, folderName, error)) return false;
  ZrbString built = folderPath;
  if (!built.isEmpty()) built += '/';
  built += name;
  path = built;
  return true;
}

// A path that cannot be built is only logged; the event then carries an empty path, which post()
// skips.
ObjectDeletionEvent BaseRDAImpl::deletionEvent(std::string_view typeName, int id,
                                               std::string_view pathLabel,
                                               const KnownObjectPath* known, StoreWhere where) {
  if (known != nullptr) return ObjectDeletionEvent(typeName, id, known->path, known->uuid);
  ZrbString path;
  ZrbString uuid;
  ZrbString error;
  if (!getObjectPath(id, ZrbString(typeName), path, uuid, error)) {
    path = ZrbString("");
    logError(zrbStringFormat("Error building path for %s=%d", pathLabel, id), where);
  }
  return ObjectDeletionEvent(typeName, id, std::move(path), std::move(uuid));
}
