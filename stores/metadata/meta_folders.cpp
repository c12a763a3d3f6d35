// The folder tree of the metadata store (FOLDER). The root folder has the id 0 and no row; every
// name search compares NAM_NORM, the name lower-cased. Sibling names are not kept unique, and no
// folder operation opens a transaction of its own but the lookup of the shared data folder, which
// makes that folder when it is missing.

#include <vector>

#include "dataaccess/repos_cursor_walk.h"
#include "platform/base/zrb_format.h"
#include "platform/messages/zrb_messages.h"
#include "stores/kit/store_table.h"
#include "stores/metadata/meta_rdaimpl.h"
#include "stores/metadata/meta_tables.h"

namespace {

constexpr const char* kSharedDataFolder = "Shared Data";
constexpr std::string_view kFolderRows = "SELECT FLDR_ID, FLDR_NAM, FLDR_PAR FROM %s";
// A level of a path: the folder of that name under the level above.
constexpr std::string_view kFolderOfName = "SELECT FLDR_ID, FLDR_NAM FROM %s";
constexpr std::string_view kUnderParent = "FLDR_PAR=?";

}  // namespace

void MetadataRDAImpl::splitPath(const ZrbString& path, std::vector<ZrbString>& parts) {
  const std::string_view text = path.view();
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('/', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) parts.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
}

bool MetadataRDAImpl::normalizeName(const ZrbString& name, ZrbString* out) {
  if (name.isEmpty() || out == nullptr) return false;
  *out = name.lowercase();
  return true;
}

bool MetadataRDAImpl::insertFolder(int parent, const ZrbString& name, int* id) {
  // Neither the parent nor the sibling names are checked; an empty name gets an empty NAM_NORM.
  return insertWithId("FOLDER",
                      "INSERT INTO %s (FLDR_ID, FLDR_PAR, FLDR_NAM, NAM_NORM) VALUES (?,?,?,?)",
                      kFOLDER, {parent, name, name.lowercase()}, id);
}

ReposDataAccessCursor* MetadataRDAImpl::getFolders(int parent) {
  return select(statement(kFolderRows, kFOLDER).where("FLDR_PAR=?", ReposFilter::id(parent)));
}

ReposDataAccessCursor* MetadataRDAImpl::findFolders(int parent, const ZrbString& name) {
  ReposSqlBuilder query = statement(kFolderRows, kFOLDER);
  return select(whereText(query.where("FLDR_PAR=?", ReposFilter::id(parent)), kFOLDER, "NAM_NORM",
                          name.lowercase()));
}

bool MetadataRDAImpl::getFolderIdByPath(const ZrbString& path, int* id, ZrbString& error) {
  return getFolderIdByPath(path, id, nullptr, error);
}

bool MetadataRDAImpl::getFolderIdByPath(const ZrbString& path, int* id, ZrbString* storedPath,
                                        ZrbString& error) {
  if (!hasDataAccess()) return false;
  // A path without names ("", "///") is the root.
  std::vector<ZrbString> parts;
  splitPath(path, parts);
  int folder = 0;
  ZrbString stored("");
  for (const ZrbString& part : parts) {
    // Same-named siblings: whichever row the database gives first.
    ReposSqlBuilder query = statement(kFolderOfName, kFOLDER);
    whereText(query, kFOLDER, "NAM_NORM", StatementParam(part.lowercase()));
    query.whereAll(kUnderParent, {folder});
    const RowRead read = firstRow(query, [&](ReposDataAccessCursor& row) {
      if (folder != 0) stored += '/';
      folder = row.getInt(0);
      stored += row.getString(1);
    });
    if (read == RowRead::kError) return false;
    if (read == RowRead::kNoRow) {
      return failWithText(error,
                          zrbStringFormat("Unable to find folder/object by path: \"%s\"", path),
                          ZR_LOG_WARNING);
    }
  }
  if (id != nullptr) *id = folder;
  if (storedPath != nullptr) *storedPath = stored;
  return true;
}

bool MetadataRDAImpl::getFolderParent(int folder, int* parent) {
  return readInt("SELECT FLDR_PAR FROM %s WHERE FLDR_ID=?", kFOLDER, {folder}, parent) ==
         RowRead::kRow;
}

bool MetadataRDAImpl::getSharedDataFolder(int* id) {
  // The exact name, not NAM_NORM. A failed lookup creates nothing: a folder made after every
  // failed lookup would leave one duplicate per failure. Callers asking at the same time take
  // turns, so the folder is made once.
  return insertUnlessFound(
             UniqueKey::scoped(kFOLDER, 0, kSharedDataFolder), OnFailedLookup::kRefuse,
             [&] {
               return readInt("SELECT FLDR_ID FROM %s WHERE FLDR_NAM = ? AND FLDR_PAR = ?", kFOLDER,
                              {kSharedDataFolder, 0}, id);
             },
             [&] { return insertFolder(0, kSharedDataFolder, id); }) != Stored::kFailed;
}

bool MetadataRDAImpl::deleteFolder(int folder, ZrbString& error) {
  if (!hasDataAccess()) return false;
  if (folder == 0) return failWithText(error, ZrbString("Root level folder cannot be deleted"));
  // Only this row goes: subfolders keep their parent and objects their folder column. The folder
  // manager deletes only empty folders.
  return exec("DELETE FROM %s WHERE FLDR_ID=?", kFOLDER, {folder});
}

bool MetadataRDAImpl::renameFolder(int folder, const ZrbString& name) {
  if (!hasDataAccess()) return false;
  ZrbString normalized;
  if (!normalizeName(name, &normalized)) return false;
  return exec("UPDATE %s SET FLDR_NAM=?, NAM_NORM=? WHERE FLDR_ID=?", kFOLDER,
              {name, normalized, folder});
}

bool MetadataRDAImpl::moveFolder(int folder, int newParent) {
  if (!hasDataAccess()) return false;
  if (folder == newParent) return false;
  // Under one of its own descendants the folder's subtree would hang from itself and leave the
  // tree: the new parent's ancestors must not include the folder (nor come round in a cycle). A
  // missing row ends the walk and the move runs.
  switch (walkFolderChain(newParent, {folder}, [](const ZrbString&, int) {})) {
    case FolderChain::kRepeated:
      failWithMessage(ZRMSG_RL_FOLDER_OWN_PARENT, nullptr);
      return false;
    case FolderChain::kError:
      return false;
    case FolderChain::kRoot:
    case FolderChain::kNoRow:
      break;
  }
  return exec("UPDATE %s SET FLDR_PAR=? WHERE FLDR_ID=?", kFOLDER, {newParent, folder});
}

bool MetadataRDAImpl::normalizeFolderNames(RepositoryStatusCallback* callback, ZrbString& error) {
  if (!hasDataAccess()) return false;
  logAt(ZR_LOG_DETAIL, ZrbString("Ensure normalized folder names for search and uniqueness."));
  // A data-upgrade step: the callback traces each statement before it runs. No transaction, so
  // rows updated before a failure stay updated.
  const ZrbString query =
      sqlText("SELECT FLDR_ID, FLDR_NAM FROM %s WHERE NAM_NORM IS NULL OR NAM_NORM = ''", kFOLDER);
  if (callback != nullptr) callback->trace(query);
  ReposCursorPtr rows(select(ReposSqlBuilder(query.str())));
  if (rows == nullptr) {
    error = getErrorMessage();
    return false;
  }
  if (!rows->cacheAll()) {
    failWithMessage(ZRMSG_RL_CACHE_LOAD_FAILED, &error);
    return false;
  }
  constexpr std::string_view kUpdate = "UPDATE %s SET NAM_NORM = ? WHERE FLDR_ID = ?";
  if (callback != nullptr) callback->trace(sqlText(kUpdate, kFOLDER));
  // A failed step stops the upgrade as a failed update does: the data access keeps the reason.
  const bool walked = readEveryRow(*rows, [&](ReposDataAccessCursor& row) {
    ZrbString normalized;
    if (!normalizeName(row.getString(1), &normalized)) return true;
    return exec(kUpdate, kFOLDER, {normalized, row.getInt(0)});
  });
  if (!walked) error = getErrorMessage();
  return walked;
}
