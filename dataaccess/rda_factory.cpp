/*
 * Builds the data access object a repository works through and hands it back ready for use. The
 * entry point taking a kind forwards to one function per case, and these run the same template
 * with their own back end and create flag. The caller gets a raw pointer it then owns, or null.
 */
#include <memory>
#include <new>

#include "dataaccess/rda_dac.h"
#include "dataaccess/rda_sqlite.h"
#include "platform/log/zr_log.h"
#include "platform/messages/zrb_messages.h"

namespace {

// The general text followed by the reason, so the host that opened the repository learns why.
ZrbString failureText(const ZrbString& general, const ZrbString& reason) {
  // An empty part adds no stray space: "Open failed" and "" give "Open failed", and two empty
  // texts give an empty one.
  if (reason.isEmpty()) return general;
  if (general.isEmpty()) return reason;
  return general + " " + reason;
}

// A new back end of type Backend on which init succeeded, or null with error set.
template <typename Backend>
ReposDataAccess* initialised(const ZrbString& connectionOrFile, const ZrbString& prefix,
                             bool create, RepositoryStatusCallback* callback, ZrbString* error) {
  try {
    // Until release() the holder owns the back end, so a failed or throwing init disposes of it
    // through RDA_Discard.
    std::unique_ptr<RDA_BaseImpl, RDA_Discard> dataAccess(new Backend());
    if (dataAccess->init(connectionOrFile, prefix, create, callback)) return dataAccess.release();
    // Both texts are read here, while the back end that holds them still exists.
    if (error != nullptr) {
      *error = failureText(dataAccess->getErrorMessage(), dataAccess->getLastError());
    }
  } catch (const std::bad_alloc&) {
    // Only running out of memory becomes a null result; other exceptions pass on to the caller.
    if (error != nullptr) {
      *error =
          zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary, ZRMSG_RL_OUT_OF_MEMORY);
    }
  }
  return nullptr;
}

}  // namespace

ReposDataAccess* createRepositoryDataAccess(int kind, const ZrbString& connectionOrFile,
                                            const ZrbString& prefix,
                                            RepositoryStatusCallback* callback, ZrbString* error) {
  switch (kind) {
    case kReposDataAccessDac:
      return createDacRepositoryDataAccess(connectionOrFile, prefix, callback, error);
    case kReposDataAccessCreateSqlite:
      return createSqliteRepositoryDataAccess(connectionOrFile, callback, error);
    case kReposDataAccessOpenSqlite:
      return openSqliteRepositoryDataAccess(connectionOrFile, callback, error);
    // An unknown kind leaves error as it was.
    default:
      return nullptr;
  }
}

ReposDataAccess* createDacRepositoryDataAccess(const ZrbString& connection, const ZrbString& prefix,
                                               RepositoryStatusCallback* callback,
                                               ZrbString* error) {
  return initialised<RDA_DAC>(connection, prefix, false, callback, error);
}

ReposDataAccess* createSqliteRepositoryDataAccess(const ZrbString& file,
                                                  RepositoryStatusCallback* callback,
                                                  ZrbString* error) {
  // The prefix is empty because RDA_Sqlite ignores it; true leads its init_INT to init_create,
  // false to init_open.
  return initialised<RDA_Sqlite>(file, ZrbString(""), true, callback, error);
}

ReposDataAccess* openSqliteRepositoryDataAccess(const ZrbString& file,
                                                RepositoryStatusCallback* callback,
                                                ZrbString* error) {
  return initialised<RDA_Sqlite>(file, ZrbString(""), false, callback, error);
}
