// Creating a repository's tables and rows in an empty database or file (or as a DDL script), and
// dropping everything a repository may hold.

#include <memory>

#include "admin/ddl_callback.h"
#include "admin/repository_admin_impl.h"
#include "admin/repository_impl.h"
#include "platform/base/zrb_format.h"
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
  // A path holding ';' or '=' would otherwise end the FILE value early and add keys of its own.
  return createRepositoryTables(
      zrbStringFormat("FILE=%s;CREATE=TRUE;ZRXTYPE=SQLITE", dacConnectionTextValue(path.view())),
      ZrbString(""), nullptr);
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
  RepositoryPtr repository(connectRepository(connection, owner, false));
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
  // in, so that the log shows every table that failed.
  bool result = true;
  ReposDataAccess& dataAccess = *repository->dataAccess();
  for (bool ncoa : {false, true}) {
    if (!dataAccess.createTables(catalogueOptions(ncoa, true))) {
      ZR_ADMIN_FAIL(dataAccess.getLastError());
      result = false;
    }
  }
  if (!repository->processXmlTables(true, true, false, false, nullptr)) {
    ZR_ADMIN_FAIL(repository->getErrorMessage());
    result = false;
  } else if (!repository->insertInitialData()) {
    ZR_ADMIN_FAIL(repository->getErrorMessage());
    result = false;
  }
  repository.reset();
  if (ddlFile != nullptr) {
    ZrbString error;
    if (!script.close(error)) {
      ZR_ADMIN_FAIL(error);
      result = false;
    }
  }
  return result;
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
