#ifndef ZORVANEX_ZR_REPOSITORY_ADMIN_H_
#define ZORVANEX_ZR_REPOSITORY_ADMIN_H_

#include "zorvanex/zr_callbacks.h"
#include "zorvanex/zr_export.h"
#include "zorvanex/zr_repository.h"
#include "zorvanex/zrb_string.h"

// The administration object: keeps the repository-list file (the repositories a host knows by
// name), and opens, creates, deletes and copies repositories. Made by createRepositoryAdmin and
// ended with release(), never by delete. Not thread-safe: one host thread at a time. It must
// outlive every repository it opened.
class RepositoryAdmin {
 protected:
  virtual ~RepositoryAdmin() = default;

 public:
  // Why the last failing operation failed (empty until one fails; a success does not clear it).
  virtual ZrbString getErrorMessage() const = 0;
  virtual void release() = 0;
  // Used by every later operation and every repository opened afterwards. Must not be null and
  // must outlive this object.
  virtual void setStatusCallback(RepositoryStatusCallback* callback) = 0;
  // The layout version of a current repository.
  virtual int getCurrentVersion() const = 0;
  // The list-file path; empty when the object works without a list file.
  virtual ZrbString getConfigFile() const = 0;

  // Reloads the list and restarts the iteration. With probe, every listed repository is opened
  // to read its kind and version (and released again); onlyCurrent then limits the iteration to
  // current unified repositories. False only when the list cannot be read (reason in
  // getErrorMessage()); a repository that does not open is listed as "Failed to connect" and
  // leaves its reason in getErrorMessage().
  virtual bool refreshRepositoryList(bool probe, bool onlyCurrent) = 0;
  // The next entry of the last refresh; false at the end.
  virtual bool getNextRepository(ZrbString& name, bool& isDefault, ZrbString& connection,
                                 ZrbString& owner, ZrbString& status, ZrbString& versionText,
                                 bool& isFileBased) = 0;

  virtual bool createRepository(const ZrbString& connection, const ZrbString& owner) = 0;
  virtual bool createFileRepository(const ZrbString& path) = 0;
  virtual bool deleteRepository(const ZrbString& connection, const ZrbString& owner) = 0;
  // True when the file is gone afterwards (also when it never existed).
  virtual bool deleteFile(const ZrbString& path) = 0;

  // Appends an entry to the list file. A database entry is opened first to check that its
  // database is supported; a file-based entry (connection = the SQLite file path) is not.
  virtual bool addRepository(const ZrbString& connection, const ZrbString& owner,
                             const ZrbString& name, bool isFileBased) = 0;
  virtual bool removeRepository(const ZrbString& name) = 0;
  virtual bool setDefaultRepository(const ZrbString& name) = 0;

  // Opened repositories belong to the caller, who ends them with Repository::release() before
  // this object is released. Null on failure, with the reason in getErrorMessage(): why the file
  // or connection could not be opened, RL1306 for a name the configuration does not know, RL292
  // without configuration options, RL1052 when requireCurrent refuses a repository that needs an
  // upgrade (or holds none), RL1363 when requireCurrent finds INFO there but cannot read it, with
  // the reason (RL1585 and the engine's reason while another connection holds the lock; the open
  // is then tried again, never taken for an upgrade). A file's open that meets another
  // connection's lock past the busy wait fails saying that another connection holds the lock.
  // A database without a repository opens (kind 0) unless requireCurrent.
  // openFileRepository opens the file directly (a missing file fails and is not created) unless
  // REPOS/FORCE_FILE_BASED reads as false; then it goes through the connection library, which
  // creates a missing file empty (kind 0).
  virtual Repository* openFileRepository(const ZrbString& path, bool requireCurrent) = 0;
  virtual Repository* openRepositoryByName(const ZrbString& name, bool requireCurrent) = 0;
  virtual Repository* openRepository(const ZrbString& connection, const ZrbString& owner,
                                     bool requireCurrent) = 0;
  // Looks a name up in the repository configuration manager. connection and owner keep the
  // caller's values where the configuration has none.
  virtual bool getRepositoryConfiguration(const ZrbString& name, ZrbString& connection,
                                          ZrbString& owner, bool& isFileBased) = 0;
  // Writes the DDL of a new repository to ddlFile instead of running it.
  virtual bool createRepositoryWithDDL(const ZrbString& connection, const ZrbString& owner,
                                       const ZrbString& ddlFile) = 0;
  // Copies one current repository into another (see the README). Refused (RL1372) when both are
  // one repository, however its file path or connection text is written; false with the reason
  // in getErrorMessage() when a table fails (the tables copied before it stay copied).
  virtual bool copyRepository(Repository* source, Repository* target) = 0;
};

// Flag bit 0 of createRepositoryAdmin: work without a repository-list file.
inline constexpr int kRepositoryAdminNoListFile = 1;

// Creates the administration object over the repository-list file listFile (which need not exist
// yet). Null on failure; getRepositoryAdminError() then says why.
ZR_EXTERN_C ZR_EXPORT RepositoryAdmin* createRepositoryAdmin(int flags, const char* listFile);

// Why the last failing createRepositoryAdmin of the process failed ("" after a success). The text
// is a copy owned by the calling thread, valid until that thread calls again.
ZR_EXTERN_C ZR_EXPORT const char* getRepositoryAdminError(void);

#endif  // ZORVANEX_ZR_REPOSITORY_ADMIN_H_
