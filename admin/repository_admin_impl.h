#ifndef ZORVANEX_ADMIN_REPOSITORY_ADMIN_IMPL_H_
#define ZORVANEX_ADMIN_REPOSITORY_ADMIN_IMPL_H_

#include <vector>

#include "admin/repository_list.h"
#include "catalog/repos_catalog.h"
#include "platform/base/zrb_config.h"
#include "platform/log/zr_log.h"
#include "zorvanex/zr_callbacks.h"
#include "zorvanex/zr_repository_admin.h"
#include "zorvanex/zrb_string.h"

// The version of the current repository layout: the one the catalogue describes.
inline constexpr int kCurrentRepositoryVersion = kReposCatalogVersion;

// How a SQLite file repository is reached: straight on the file (mode 0, the file must exist), or
// through the connection library (mode 1) with a connection text naming the file.
struct FileRepositoryTarget {
  int mode = 0;
  ZrbString connection;
};

// REPOS/FORCE_FILE_BASED decides: only a value that reads as boolean false goes through the
// connection library; unset, empty, true and anything that is no boolean open the file directly.
FileRepositoryTarget fileRepositoryTarget(const ZrbString& path, const ZrbConfigOptions& options);

// How long a change of the repository list waits for "<list>.lock" while another holds it:
// REPOS/REPOSITORY_LIST_LOCK_WAIT in seconds (up to three decimals, at most a day); unset, empty
// or anything else the default of 30 seconds.
inline constexpr int kListLockWaitDefaultSeconds = 30;
inline constexpr int kListLockWaitMaxSeconds = 86400;
struct ListLockWait {
  int milliseconds = kListLockWaitDefaultSeconds * 1000;
  ZrbString seconds = "30";  // as shown in a message
};
ListLockWait listLockWait();

class NpFioLock;
class RepositoryImpl;

class RepositoryImpl;

class RepositoryAdminImpl final : public RepositoryAdmin {
 public:
  // flags bit 0 set: no list file, listFile is ignored. Otherwise the list path is examined; a
  // path that can be neither found nor confirmed missing leaves its reason in getErrorMessage().
  RepositoryAdminImpl(int flags, const char* listFile);

  ZrbString getErrorMessage() const override { return error_; }
  void release() override;
  void setStatusCallback(RepositoryStatusCallback* callback) override;
  int getCurrentVersion() const override { return kCurrentRepositoryVersion; }
  ZrbString getConfigFile() const override { return listFile_; }

  bool refreshRepositoryList(bool probe, bool onlyCurrent) override;
  bool getNextRepository(ZrbString& name, bool& isDefault, ZrbString& connection, ZrbString& owner,
                         ZrbString& status, ZrbString& versionText, bool& isFileBased) override;

  bool createRepository(const ZrbString& connection, const ZrbString& owner) override;
  bool createFileRepository(const ZrbString& path) override;
  bool deleteRepository(const ZrbString& connection, const ZrbString& owner) override;
  bool deleteFile(const ZrbString& path) override;

  bool addRepository(const ZrbString& connection, const ZrbString& owner, const ZrbString& name,
                     bool isFileBased) override;
  bool removeRepository(const ZrbString& name) override;
  bool setDefaultRepository(const ZrbString& name) override;

  Repository* openFileRepository(const ZrbString& path, bool requireCurrent) override;
  Repository* openRepositoryByName(const ZrbString& name, bool requireCurrent) override;
  Repository* openRepository(const ZrbString& connection, const ZrbString& owner,
                             bool requireCurrent) override;
  bool getRepositoryConfiguration(const ZrbString& name, ZrbString& connection, ZrbString& owner,
                                  bool& isFileBased) override;
  bool createRepositoryWithDDL(const ZrbString& connection, const ZrbString& owner,
                               const ZrbString& ddlFile) override;
  bool copyRepository(Repository* source, Repository* target) override;
  // The distribution tables of the copy under way, from its source to its target (true when no
  // copy is under way).
  bool copyHistogramTables();
  bool copyFrequencyTables();

 private:
  ~RepositoryAdminImpl() override = default;

  // The list file as the list operations see it; false with the reason in getErrorMessage().
  bool loadRepositoryList();
  bool saveRepositoryList();
  // Takes the lock that makes a load, change and save of the list one step (see the .cpp); false
  // with the reason in getErrorMessage() when it cannot be taken.
  bool lockListForChange(NpFioLock& lock);

  // A repository reached through the connection library, opened without (requireCurrent false)
  // or with the version requirement; null with the reason in getErrorMessage(). The caller owns
  // the repository and ends it with release().
  RepositoryImpl* connectRepository(const ZrbString& connection, const ZrbString& owner,
                                    bool requireCurrent);
  // Creates a repository's tables and rows through the connection library; with ddlFile (not
  // null) the data access writes them to that script file instead, for an empty database.
  bool createRepositoryTables(const ZrbString& connection, const ZrbString& owner,
                              const ZrbString* ddlFile);
  // Opens a database entry to ask whether its database is supported.
  bool checkDatabaseSupported(const ZrbString& connection, const ZrbString& owner);
  void probe(RepositoryListEntry& entry);
  // Builds and initialises a repository (mode of RepositoryImpl::init, flags 0) and, with
  // requireCurrent, refuses one whose INFO cannot be read (RL1363 with the reason, RL1585 within
  // for a lock) or that is not current (RL1052). Every repository of a failed open
  // is released before null is returned. logInitFailure logs init's reason at level 5.
  RepositoryImpl* openRepositoryImpl(int mode, const ZrbString& connection, const ZrbString& owner,
                                     bool requireCurrent, bool logInitFailure);
  // Sets the last error and logs it as an error.
  void fail(const ZrbString& text, const char* sourceFile, int line);

  // Copying (repository_copy.cpp).
  bool copyAll();
  bool copyCatalogTable(std::string_view key, const std::vector<const ReposColumnDef*>& rows);
  bool copyFailed(const ZrbString& reason);
  RepositoryImpl* copySource_ = nullptr;
  RepositoryImpl* copyTarget_ = nullptr;

  ZrbString error_;
  DummyCallback dummyCallback_;
  std::vector<RepositoryListEntry> list_;
  size_t next_ = 0;
  bool onlyCurrent_ = false;
  ZrLogger* logger_;
  ZrbString listFile_;
  RepositoryStatusCallback* callback_;
};

#endif  // ZORVANEX_ADMIN_REPOSITORY_ADMIN_IMPL_H_
