/*
 * Implements the administration object's work on the repository list file and on opening
 * repositories. Changes to the list all take one path: lock the list, load it into list_, edit it
 * in memory, write it back. Enumeration is separate: refreshRepositoryList() fills list_ and
 * resets the cursor next_, then getNextRepository() hands out one entry per call. The opening
 * methods end in openRepositoryImpl(), which builds, initialises and optionally version-checks a
 * repository before giving it to the caller. Failures leave their reason in error_ for
 * getErrorMessage(), and most are logged as well.
 */
#include "admin/repository_admin_impl.h"

#include <memory>
#include <new>

#include "admin/catalogue_message.h"
#include "admin/repository_impl.h"
#include "platform/base/zrb_format.h"
#include "platform/dac/dac_connection_text.h"
#include "platform/fio/np_fio.h"
#include "platform/messages/zrb_messages.h"
#include "platform/reposres/zr_repository_configuration.h"
#include "zorvanex/zr_release_ptr.h"
#include "zorvanex/zrb_datavar.h"

namespace {

constexpr const char* kLoggerName = "ZR.Repos.ReposAdmin.RepositoryAdminImpl";

// Turns the kind found by a probe into display texts. monitorVersion is used only for the
// profile-and-monitor kind, which carries two versions; the other kinds show version alone. Any
// kind without a case of its own reads as "No repository".
void describeKind(RepositoryListEntry& entry, int version, int monitorVersion) {
  switch (entry.kind) {
    case kRepositoryKindProfile:
      entry.status = "Zorvanex repository";
      entry.versionText = zrbStringFormat("Profile v.%d", version);
      break;
    case kRepositoryKindMonitor:
      entry.status = "Zorvanex repository";
      entry.versionText = zrbStringFormat("Monitor v.%d", version);
      break;
    case kRepositoryKindUnified:
      entry.status = "Zorvanex repository";
      entry.versionText = zrbStringFormat("Unified v.%d", version);
      break;
    case kRepositoryKindProfileMonitor:
      entry.status = "Zorvanex repository";
      entry.versionText = zrbStringFormat("Profile v.%d/Monitor v.%d", version, monitorVersion);
      break;
    default:
      entry.status = "No repository";
      entry.versionText = "n/a";
      break;
  }
}

}  // namespace

// Parses the setting by hand into whole milliseconds, so no floating point rounding enters. Every
// early return gives back the untouched default, number and text together. "0.25" collects 25 with
// decimals 2, and one more factor of ten makes 250; "30" never sees a point, so three factors make
// 30000.
ListLockWait listLockWait() {
  ListLockWait wait;
  auto options = zrbGetConfigOptions("");
  ZrbString value;
  if (!options || !options->getValue("REPOS/REPOSITORY_LIST_LOCK_WAIT", value) || value.isEmpty())
    return wait;
  // Seconds, with up to three decimals: "30", "0.25".
  const std::string_view text = value.view();
  long long milliseconds = 0;
  int decimals = -1;  // digits after the point; -1 before it
  bool digits = false;
  for (char c : text) {
    if (c == '.' && decimals < 0) {
      // The limit is tested before the multiplication, so the value stays below about ten times
      // the maximum and a long run of digits cannot overflow. A fourth decimal or a second point
      // falls through to the default.
      decimals = 0;
    } else if (c >= '0' && c <= '9' && decimals < 3 &&
               milliseconds <= kListLockWaitMaxSeconds * 1000LL) {
      milliseconds = milliseconds * 10 + (c - '0');
      digits = true;
      if (decimals >= 0) ++decimals;
    } else {
      return wait;  // not a number of seconds: the default holds
    }
  }
  // A lone "." passes the loop without giving a number.
  if (!digits) return wait;
  // Brings seconds with 0 to 3 decimals to milliseconds: each decimal already read saves one
  // factor of ten.
  for (int i = decimals < 0 ? 0 : decimals; i < 3; ++i) milliseconds *= 10;
  if (milliseconds > kListLockWaitMaxSeconds * 1000LL) return wait;
  // At most 86400000 after the check above, so the cast to int loses nothing.
  wait.milliseconds = static_cast<int>(milliseconds);
  // The configured text is kept as written, for the timeout message to show what was set.
  wait.seconds = value;
  return wait;
}

FileRepositoryTarget fileRepositoryTarget(const ZrbString& path, const ZrbConfigOptions& options) {
  ZrbString value;
  options.getValue("REPOS/FORCE_FILE_BASED", value);
  bool isBoolean = false;
  // isBoolean is needed beside the result: a value that is no boolean must open the file directly,
  // and only a real false may select mode 1.
  const bool forced = ZrbDatavar(value).asBool(&isBoolean);
  if (value.isEmpty() || !isBoolean || forced) return FileRepositoryTarget{0, path};
  // A path holding ';' or '=' would otherwise end the FILE value early and add keys of its own.
  return FileRepositoryTarget{1, zrbStringFormat("FILE=%s;CREATE=TRUE;ZRXTYPE=SQLITE",
                                                 dacConnectionTextValue(path.view()))};
}

// callback_ starts at the built-in dummy, so it can be used without a null test. A list file that
// does not exist yet is accepted; for any other stat failure error_ is set, which
// createRepositoryAdmin() takes as a failed creation and releases the object.
RepositoryAdminImpl::RepositoryAdminImpl(int flags, const char* listFile)
    : logger_(zrlogGetLogger(kLoggerName)), callback_(&dummyCallback_) {
  if ((flags & kRepositoryAdminNoListFile) != 0 || listFile == nullptr) return;
  listFile_ = ZrbString(listFile);
  const int code = np_fio_stat(listFile_.view());
  if (code != ZR_FIO_OK && code != ZR_FIO_NOT_FOUND)
    error_ = catalogueMessage(ZRMSG_RL_LIST_PATH_UNKNOWN, listFile_);
}

// The destructor is private, so this is how an owner ends the object; it must have been made with
// new and must not be touched afterwards.
void RepositoryAdminImpl::release() { delete this; }

// The callback is borrowed, not owned: it has to stay valid until it is replaced or the object is
// released. Null restores the dummy, which keeps callback_ non-null.
void RepositoryAdminImpl::setStatusCallback(RepositoryStatusCallback* callback) {
  callback_ = callback != nullptr ? callback : &dummyCallback_;
}

// The list operations do not clear error_ when they succeed, so its text is meaningful only right
// after a call that reported failure.
void RepositoryAdminImpl::fail(const ZrbString& text, const char* sourceFile, int line) {
  error_ = text;
  logMessage(logger_, ZR_LOG_ERROR, sourceFile, line, "%s", text);
}

// A macro rather than a function, so that __LINE__ names the place of the failure and not a line
// in fail().
#define ZR_ADMIN_FAIL(text) fail((text), zrLogBaseName(__FILE__), __LINE__)

// Replaces list_ with what the file holds, which drops any probe results. next_ is not reset here,
// so an enumeration has to begin with refreshRepositoryList().
bool RepositoryAdminImpl::loadRepositoryList() {
  list_.clear();
  if (listFile_.isEmpty()) {
    ZR_ADMIN_FAIL(catalogueMessage(ZRMSG_RL_NO_LIST_PATH));
    return false;
  }
  ZrbString error;
  if (!readRepositoryList(listFile_, list_, error)) {
    ZR_ADMIN_FAIL(error);
    return false;
  }
  return true;
}

// Reading the list, changing it and writing it back is one step for every administration object
// of every process: "<list>.lock" is locked around it, so no change is lost to another written
// over it. A lock that cannot be taken (a link, a folder or a pipe at its name, no permission),
// or one another holds past REPOS/REPOSITORY_LIST_LOCK_WAIT, fails the change: it is never made
// without the lock.
bool RepositoryAdminImpl::lockListForChange(NpFioLock& lock) {
  if (listFile_.isEmpty()) return true;  // the load says why there is no list
  const ListLockWait wait = listLockWait();
  const ZrbString lockFile(listFile_.str() + ".lock");
  // The lock is held through the caller's object, which the callers declare before the load and
  // keep in scope until the save has returned.
  const int code = np_fio_lock(lockFile.view(), lock, wait.milliseconds);
  if (code == ZR_FIO_OK) return true;
  ZR_ADMIN_FAIL(code == ZR_FIO_LOCK_TIMEOUT
                    ? catalogueMessage(ZRMSG_RL_LIST_LOCK_TIMEOUT, lockFile, wait.seconds)
                    : catalogueMessage(ZRMSG_RL_LIST_LOCK_FAILED, lockFile, np_fio_errdesc(code)));
  return false;
}

// Writes the whole of list_, not a single change. It therefore belongs after a load under the same
// lock; otherwise entries added by others in between would be lost.
bool RepositoryAdminImpl::saveRepositoryList() {
  if (listFile_.isEmpty()) {
    ZR_ADMIN_FAIL(catalogueMessage(ZRMSG_RL_NO_LIST_PATH));
    return false;
  }
  ZrbString error;
  if (!writeRepositoryList(listFile_, list_, error)) {
    ZR_ADMIN_FAIL(error);
    return false;
  }
  return true;
}

// Only reads the list, so it takes no lock. A repository that cannot be reached does not fail the
// refresh; its entry says so instead. Without probe each entry gets version -1 and no kind, so
// onlyCurrent then leaves getNextRepository() nothing to return.
bool RepositoryAdminImpl::refreshRepositoryList(bool probe, bool onlyCurrent) {
  onlyCurrent_ = onlyCurrent;
  next_ = 0;
  if (!loadRepositoryList()) return false;
  for (RepositoryListEntry& entry : list_) {
    if (probe) {
      this->probe(entry);
    } else {
      entry.status = "unknown";
      entry.versionText = "unknown";
      entry.version = -1;
      entry.kind = kRepositoryKindNone;
    }
  }
  return true;
}

// Opens the repository only long enough to ask its type; the pointer releases it on return. The
// version is not required to be current, so that an older repository is shown with its version
// rather than as a failed connection.
void RepositoryAdminImpl::probe(RepositoryListEntry& entry) {
  ZrReleasePtr<Repository> repository(entry.isFileBased
                                          ? openFileRepository(entry.connection, false)
                                          : openRepository(entry.connection, entry.owner, false));
  if (!repository) {
    entry.status = "Failed to connect";
    entry.versionText = "n/a";
    entry.version = -1;
    entry.kind = kRepositoryKindNone;
    return;
  }
  int isDatabase = 0;
  int kind = kRepositoryKindNone;
  int version = 0;
  int monitorVersion = 0;
  repository->getRepositoryType(&isDatabase, &kind, &version, &monitorVersion);
  entry.version = version;
  entry.kind = kind;
  describeKind(entry, version, monitorVersion);
}

// Returns the entry at next_ and steps past it. At the end of the list it returns false and leaves
// the output arguments as they were.
bool RepositoryAdminImpl::getNextRepository(ZrbString& name, bool& isDefault, ZrbString& connection,
                                            ZrbString& owner, ZrbString& status,
                                            ZrbString& versionText, bool& isFileBased) {
  // The filter works here rather than in the refresh, so list_ keeps its full contents and only
  // the cursor skips entries that are not unified repositories of the current version.
  if (onlyCurrent_) {
    while (next_ < list_.size() && (list_[next_].version != kCurrentRepositoryVersion ||
                                    list_[next_].kind != kRepositoryKindUnified))
      ++next_;
  }
  if (next_ >= list_.size()) return false;
  const RepositoryListEntry& entry = list_[next_++];
  name = entry.name;
  isDefault = entry.isDefault;
  connection = entry.connection;
  owner = entry.owner;
  status = entry.status;
  versionText = entry.versionText;
  isFileBased = entry.isFileBased;
  return true;
}

bool RepositoryAdminImpl::deleteFile(const ZrbString& path) {
  callback_->trace(zrbStringFormat("Delete file %S", path));
  const int code = np_fio_unlink(path.view());
  // A file that is already gone counts as deleted, so repeating the call succeeds.
  if (code == ZR_FIO_OK || code == ZR_FIO_NOT_FOUND) return true;
  ZR_ADMIN_FAIL(zrbStringFormat("%s: %s", path, np_fio_errdesc(code)));
  return false;
}

// The values are checked before the lock is taken, so bad input fails without waiting for another
// holder.
bool RepositoryAdminImpl::addRepository(const ZrbString& connection, const ZrbString& owner,
                                        const ZrbString& name, bool isFileBased) {
  ZrbString error;
  if (!checkRepositoryListValues(name, connection, owner, error)) {
    ZR_ADMIN_FAIL(error);
    return false;
  }
  NpFioLock lock;
  if (!lockListForChange(lock) || !loadRepositoryList()) return false;
  for (const RepositoryListEntry& entry : list_) {
    // removeRepository() and setDefaultRepository() compare names the same way, so a name refused
    // here is one they could not tell from the existing entry.
    if (entry.name.compare(name.view(), false) == 0) {
      ZR_ADMIN_FAIL(catalogueMessage(ZRMSG_RL_NAME_ALREADY_LISTED));
      return false;
    }
  }
  // Comes after the name check, so a name already listed costs no connection. The list lock stays
  // held while the database is contacted. File-based entries are not opened at all.
  if (!isFileBased && !checkDatabaseSupported(connection, owner)) return false;
  RepositoryListEntry entry;
  entry.name = name;
  entry.connection = connection;
  entry.owner = owner;
  entry.isFileBased = isFileBased;
  list_.push_back(std::move(entry));
  // If the save fails, list_ still holds the new entry although the file does not; the next load
  // discards it.
  return saveRepositoryList();
}

bool RepositoryAdminImpl::checkDatabaseSupported(const ZrbString& connection,
                                                 const ZrbString& owner) {
  // The version is not required to be current: the question is about the database, whatever
  // repository it holds.
  ZrReleasePtr<RepositoryImpl> repository(connectRepository(connection, owner, false));
  if (!repository) return false;
  if (repository->dataAccess()->isSupportedDatabase()) return true;
  // The reason rather than the data access's general text, which would not say what is refused.
  ZrbString reason = repository->dataAccess()->getLastError();
  if (reason.isEmpty()) reason = repository->dataAccess()->getErrorMessage();
  ZR_ADMIN_FAIL(reason);
  return false;
}

// Takes out the list entry only; the repository's tables stay, and dropping them is the work of
// deleteRepository(). An unknown name is no error: the list is written back as it was read.
bool RepositoryAdminImpl::removeRepository(const ZrbString& name) {
  NpFioLock lock;
  if (!lockListForChange(lock) || !loadRepositoryList()) return false;
  for (auto it = list_.begin(); it != list_.end(); ++it) {
    if (it->name.compare(name.view(), false) == 0) {
      list_.erase(it);
      // Erasing invalidates the iterator, so the loop must end here.
      break;
    }
  }
  return saveRepositoryList();
}

bool RepositoryAdminImpl::setDefaultRepository(const ZrbString& name) {
  NpFioLock lock;
  if (!lockListForChange(lock) || !loadRepositoryList()) return false;
  // Assigning to every entry also clears the previous default. A name that matches nothing leaves
  // the list without a default, and the call still succeeds.
  for (RepositoryListEntry& entry : list_)
    entry.isDefault = entry.name.compare(name.view(), false) == 0;
  return saveRepositoryList();
}

// Asks the configuration manager, not list_, so no refresh is needed first. connection and owner
// are overwritten only by non-empty values; a caller's own values otherwise survive, so they
// should be initialised beforehand.
bool RepositoryAdminImpl::getRepositoryConfiguration(const ZrbString& name, ZrbString& connection,
                                                     ZrbString& owner, bool& isFileBased) {
  ZrReleasePtr<RepositoryConfigurationManager> manager(getRepositoryConfigurationManager());
  // A missing manager and an unknown name end in the same error.
  ZrReleasePtr<RepositoryConfiguration> configuration(manager ? manager->findRepository(name)
                                                              : nullptr);
  if (!configuration) {
    ZR_ADMIN_FAIL(catalogueMessage(ZRMSG_RL_NAME_UNKNOWN, name));
    return false;
  }
  isFileBased = configuration->getType() == ZR_REPOSITORY_FILE;
  ZrbString value = configuration->getConnection();
  if (!value.isEmpty()) connection = value;
  value = configuration->getOwner();
  if (!value.isEmpty()) owner = value;
  return true;
}

Repository* RepositoryAdminImpl::openRepositoryByName(const ZrbString& name, bool requireCurrent) {
  ZrbString connection;
  ZrbString owner;
  bool isFileBased = false;
  if (!getRepositoryConfiguration(name, connection, owner, isFileBased)) return nullptr;
  // For a file repository the connection is the file's path, and the owner plays no part.
  if (isFileBased) return openFileRepository(connection, requireCurrent);
  return openRepository(connection, owner, requireCurrent);
}

Repository* RepositoryAdminImpl::openRepository(const ZrbString& connection, const ZrbString& owner,
                                                bool requireCurrent) {
  return connectRepository(connection, owner, requireCurrent);
}

// Returns the implementation type because callers here need dataAccess() and other members that
// the public interface lacks. A failed init is recorded in error_ but not logged by this class, so
// probing an unreachable entry adds no error line here.
RepositoryImpl* RepositoryAdminImpl::connectRepository(const ZrbString& connection,
                                                       const ZrbString& owner,
                                                       bool requireCurrent) {
  return openRepositoryImpl(kRepositoryOpenDatabase, connection, owner, requireCurrent, false);
}

// The smart pointer owns the repository through all the checks, so each early return releases it;
// only the last line passes ownership to the caller.
RepositoryImpl* RepositoryAdminImpl::openRepositoryImpl(int mode, const ZrbString& connection,
                                                        const ZrbString& owner, bool requireCurrent,
                                                        bool logInitFailure) {
  // With nothrow a failed allocation gives null, which becomes an ordinary error message instead
  // of an exception.
  ZrReleasePtr<RepositoryImpl> repository(new (std::nothrow) RepositoryImpl());
  if (!repository) {
    ZR_ADMIN_FAIL(catalogueMessage(ZRMSG_RL_OUT_OF_MEMORY));
    return nullptr;
  }
  ZrbString error;
  if (!repository->init(0, this, mode, connection, owner, callback_, &error)) {
    if (logInitFailure) {
      ZR_ADMIN_FAIL(error);
    } else {
      error_ = error;
    }
    return nullptr;
  }
  // INFO that could not be read (a lock held past the wait, ...) says nothing of the version: the
  // reason is told, so that a host never upgrades a current repository it could not read.
  if (requireCurrent && repository->isInfoUnreadable()) {
    ZR_ADMIN_FAIL(repository->getErrorMessage());
    return nullptr;
  }
  if (requireCurrent && (!repository->isCurrentVersion() || !repository->isMinorVersionValid())) {
    ZR_ADMIN_FAIL(catalogueMessage(ZRMSG_RL_REPOSITORY_NOT_CURRENT));
    return nullptr;
  }
  return repository.release();
}

Repository* RepositoryAdminImpl::openFileRepository(const ZrbString& path, bool requireCurrent) {
  auto options = zrbGetConfigOptions("");
  // Unlike listLockWait(), which falls back to its default, opening a file gives up without
  // options, since they decide how the file is reached.
  if (!options) {
    ZR_ADMIN_FAIL(catalogueMessage(ZRMSG_RL_NO_CONFIG_OPTIONS));
    return nullptr;
  }
  const FileRepositoryTarget target = fileRepositoryTarget(path, *options);
  logMessage(logger_, ZR_LOG_DETAIL, zrLogBaseName(__FILE__), __LINE__,
             "Opening file repository %s %s", path,
             target.mode == kRepositoryOpenFile ? "directly" : "through the connection library");
  // A file repository has no owner, hence the empty string. Init failures are logged here, unlike
  // those of connectRepository().
  return openRepositoryImpl(target.mode, target.connection, ZrbString(""), requireCurrent, true);
}
