// Creating a repository's tables and rows in an empty database or file (or as a DDL script), and
// dropping everything a repository may hold.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>

#include "admin/ddl_callback.h"
#include "admin/repository_admin_impl.h"
#include "admin/repository_impl.h"
#include "platform/base/zrb_format.h"
#include "platform/dac/dac.h"
#include "platform/dac/dac_connection_text.h"
#include "platform/messages/zrb_messages.h"
#include "platform/text/np_uchar.h"
#include "zorvanex/zr_release_ptr.h"

namespace {

using RepositoryPtr = ZrReleasePtr<RepositoryImpl>;

// Drops the numbered tables of each prefix (FRQDST1, FRQDST2, ...) up to the highest id of a
// table's key column, whether or not each of them was ever made.
void dropNumberedTables(ReposDataAccess& dataAccess, std::string_view table,
                        std::string_view keyColumn, std::initializer_list<std::string_view> kinds) {
  int highest = 0;
  if (!dataAccess.paramSingleton(zrbStringFormat("SELECT MAX(%s) FROM %s", keyColumn,
                                                 dataAccess.getTableName(table, true)),
                                 &highest))
    return;
  for (int number = 1; number <= highest; ++number) {
    for (std::string_view kind : kinds)
      dataAccess.dropTable(dataAccess.getTableName(kind, false, number));
  }
}

// A file createFileRepository made at a path where nothing stood, and whether a journal stood
// beside it before.
struct MadeFile {
  std::string path;  // empty when nothing was made
  dev_t device = 0;
  ino_t inode = 0;
  bool journalBefore = false;
};

MadeFile makeFileIfMissing(const ZrbString& path) {
  MadeFile made;
  const std::string file(path.view());
  // ":memory:" names no file to the engine; a NUL would name another one.
  if (file.empty() || file == ":memory:" || file.find('\0') != std::string::npos) return made;
  const int fd = ::open(file.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return made;
  struct stat info;
  if (::fstat(fd, &info) == 0) {
    made.path = file;
    made.device = info.st_dev;
    made.inode = info.st_ino;
    made.journalBefore = ::lstat((file + "-journal").c_str(), &info) == 0;
  }
  ::close(fd);
  return made;
}

// Removes the file made, unless something else has taken its name since, and a journal of it.
void removeMadeFile(const MadeFile& made) {
  struct stat info;
  if (made.path.empty() || ::lstat(made.path.c_str(), &info) != 0 || info.st_dev != made.device ||
      info.st_ino != made.inode)
    return;
  ::unlink(made.path.c_str());
  if (!made.journalBefore) ::unlink((made.path + "-journal").c_str());
}

// The connection text a create connects with: a SQLite file is never reached through a link (a
// create would write its repository into whatever file the link points to), unless the text says
// NOFOLLOW itself. A text that does not parse is left for the connect to refuse.
ZrbString withoutFollowingLinks(const ZrbString& connection) {
  DacConnectionText parsed;
  std::string error;
  if (!DacConnectionText::parse(connection.view(), &parsed, &error)) return connection;
  const std::optional<std::string> type = parsed.get("ZRXTYPE");
  if (!type || !dacSameName(*type, "SQLITE") || parsed.has("NOFOLLOW")) return connection;
  return zrbStringFormat("%s;NOFOLLOW=TRUE", connection);
}

TableCreateOptions catalogueOptions(bool ncoa, bool create) {
  TableCreateOptions options;
  options.useNcoaCatalogue = ncoa;
  options.dropFirst = true;
  options.create = create;
  return options;
}

}  // namespace

#define ZR_ADMIN_FAIL(text) fail((text), zrLogBaseName(__FILE__), __LINE__)

bool RepositoryAdminImpl::createRepository(const ZrbString& connection, const ZrbString& owner) {
  return createRepositoryTables(connection, owner, nullptr);
}

bool RepositoryAdminImpl::createFileRepository(const ZrbString& path) {
  // The file is made here, exclusively, when nothing stands at the path (an empty file is an
  // empty database to the engine), so that a create that fails removes the file it made, and its
  // journal, but never a file that was there before.
  const MadeFile made = makeFileIfMissing(path);
  // A path holding ';' or '=' would otherwise end the FILE value early and add keys of its own.
  const bool created = createRepositoryTables(
      zrbStringFormat("FILE=%s;CREATE=TRUE;ZRXTYPE=SQLITE", dacConnectionTextValue(path.view())),
      ZrbString(""), nullptr);
  if (!created) removeMadeFile(made);
  return created;
}

bool RepositoryAdminImpl::createRepositoryWithDDL(const ZrbString& connection,
                                                  const ZrbString& owner,
                                                  const ZrbString& ddlFile) {
  if (ddlFile.isNull()) return createRepositoryTables(connection, owner, nullptr);
  return createRepositoryTables(connection, owner, &ddlFile);
}

bool RepositoryAdminImpl::createRepositoryTables(const ZrbString& connection,
                                                 const ZrbString& owner, const ZrbString* ddlFile) {
  if (!owner.isEmpty() && !np_uchar_isalpha(owner.c_str())) {
    ZR_ADMIN_FAIL(zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary, 1303));
    return false;
  }
  // The script outlives the repository: the file is closed once the repository has gone.
  DDLCB script;
  RepositoryPtr repository(connectRepository(withoutFollowingLinks(connection), owner, false));
  if (repository == nullptr) return false;

  if (ddlFile == nullptr) {
    // An INFO table that could not be read may well hold a repository: nothing is dropped.
    if (repository->isInfoUnreadable()) {
      ZR_ADMIN_FAIL(repository->getErrorMessage());
      return false;
    }
    int isDatabase = 0;
    int kind = kRepositoryKindNone;
    int version = 0;
    int monitorVersion = 0;
    repository->getRepositoryType(&isDatabase, &kind, &version, &monitorVersion);
    if (kind != kRepositoryKindNone) {
      ZR_ADMIN_FAIL(zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary, 1304));
      return false;
    }
    // INFO rows of table sets alone (a create that failed before its own rows) do not make a
    // repository; the tables are made anew, and so are the sets.
    repository->forgetVersionsForCreate();
  } else {
    ZrbString error;
    if (!script.open(*ddlFile, error)) {
      ZR_ADMIN_FAIL(error);
      return false;
    }
    repository->captureCreateScript(&script);
  }

  logMessage(logger_, ZR_LOG_DETAIL, zrLogBaseName(__FILE__), __LINE__,
             "Validating table metadata descriptions");
  if (!validateTableDefinitions())
    logMessage(logger_, ZR_LOG_ERROR, zrLogBaseName(__FILE__), __LINE__,
               "Table Metadata did not validate.");

  // A catalogue whose tables could not all be made is reported at the end; the rest still goes
  // in, so that the log shows every table that failed. The first failure that gives a reason is
  // the reason: the later ones may only follow from it (a full disk leaves a table out, the seed
  // rows then find no table).
  bool failed = false;
  ZrbString firstFailure;
  const auto failure = [&](const ZrbString& reason) {
    if (firstFailure.isEmpty()) firstFailure = reason;
    failed = true;
    ZR_ADMIN_FAIL(reason);
  };
  ReposDataAccess& dataAccess = *repository->dataAccess();
  for (bool ncoa : {false, true}) {
    if (!dataAccess.createTables(catalogueOptions(ncoa, true))) failure(dataAccess.getLastError());
  }
  if (!repository->processXmlTables(true, true, false, false, nullptr)) {
    failure(repository->getErrorMessage());
  } else if (!repository->insertInitialData()) {
    failure(repository->getErrorMessage());
  }
  repository.reset();
  if (ddlFile != nullptr) {
    ZrbString error;
    if (!script.close(error)) failure(error);
  }
  if (!failed) return true;
  error_ = firstFailure;
  return false;
}

bool RepositoryAdminImpl::deleteRepository(const ZrbString& connection, const ZrbString& owner) {
  RepositoryPtr repository(connectRepository(connection, owner, false));
  if (repository == nullptr) return false;
  ReposDataAccess& dataAccess = *repository->dataAccess();

  dropNumberedTables(dataAccess, "FLD", "FLD_ID", {"FRQDST"});
  dropNumberedTables(dataAccess, "HGMETA", "HGM_ID", {"HSM", "HCM"});
  for (bool ncoa : {false, true}) {
    if (!dataAccess.createTables(catalogueOptions(ncoa, false))) error_ = dataAccess.getLastError();
  }
  const bool result = repository->processXmlTables(true, false, false, false, nullptr);
  if (!result) ZR_ADMIN_FAIL(repository->getErrorMessage());
  for (std::string_view key : {"FRQDST", "CURID", "KEYVAL", "REDUN"})
    dataAccess.dropTable(dataAccess.getTableName(key, false));
  return result;
}
