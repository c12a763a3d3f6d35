#include "admin/repository_impl.h"

#include <algorithm>
#include <new>
#include <vector>

#include "admin/catalogue_message.h"
#include "platform/base/zrb_config.h"
#include "platform/base/zrb_format.h"
#include "platform/base/zrb_library.h"
#include "platform/base/zrb_path.h"
#include "platform/messages/zrb_messages.h"

namespace {

constexpr const char* kRepositoryLoggerName = "ZR.Repos.ReposAdmin.RepositoryImpl";

// INFO row types with a meaning of their own; any other type is an XML table set's name.
constexpr std::string_view kInfoUnified = "ZRREPOSITORY";
constexpr std::string_view kInfoNcoa = "NCOA";
constexpr std::string_view kInfoProfile = "PROFILE_RESULTSET";
constexpr std::string_view kInfoMonitor = "MONITOR";

// Minor versions exist from this unified version on.
constexpr int kLastVersionWithoutMinor = 3;
// The version of the unified layout, and of the change-of-address tables, that is current.
constexpr int kCurrentUnifiedVersion = 6;
constexpr int kCurrentNcoaVersion = 1;

// An old profile store kept in a SQLite file stores its version as a real with one decimal
// (1.8 for 18). The stored double is scaled as it is: through a float, 1.8 would give 17.
int profileVersionOfFile(double stored) { return static_cast<int>(stored * 10.0); }

}  // namespace

RepositoryImpl::RepositoryImpl() : logger_(zrlogGetLogger(kRepositoryLoggerName)) {}

RepositoryImpl::~RepositoryImpl() = default;

void RepositoryImpl::release() { delete this; }

bool RepositoryImpl::init(int flags, RepositoryAdminImpl* admin, int mode,
                          const ZrbString& connection, const ZrbString& owner,
                          RepositoryStatusCallback* callback, ZrbString* error) {
  admin_ = admin;
  connection_ = connection;
  owner_ = owner;
  callback_ = callback;
  tableSetReader_.reset();
  ddlCapture_ = false;
  versions_.clear();
  auto fail = [&](const ZrbString& text, bool logged) {
    error_ = text;
    if (error != nullptr) *error = text;
    if (logged) ZR_LOG(logger_, ZR_LOG_ERROR, "%s", text);
    return false;
  };

  int kind = kReposDataAccessDac;
  if (mode == kRepositoryOpenDatabase) {
    isDatabase_ = true;
  } else if (mode == kRepositoryOpenFile) {
    isDatabase_ = false;
    kind = (flags & kRepositoryCreateFile) != 0 ? kReposDataAccessCreateSqlite
                                                : kReposDataAccessOpenSqlite;
  } else {
    return fail(catalogueMessage(ZRMSG_RL_UNSUPPORTED_MODE_OR_TYPE), false);
  }
  ZrbString reason;
  dataAccess_.reset(createRepositoryDataAccess(kind, connection, owner, callback, &reason));
  if (dataAccess_ == nullptr) return fail(reason, false);

  const auto options = zrbGetConfigOptions("");
  if (!options) return fail(catalogueMessage(ZRMSG_RL_NO_CONFIG_OPTIONS), true);
  // $ZREXEC_HOME/etc/reposcreate; without an installation folder, the table sets installed beside
  // the library (or, for a library in its build tree, those of the sources), so a host that sets
  // nothing still creates complete repositories. A relative etc/reposcreate when neither exists.
  ZrbString home;
  options->getValue("ZREXEC_HOME", home);
  ZrbString folder = home.isEmpty() ? zrbDefaultTableSetFolder() : ZrbString();
  if (folder.isEmpty())
    folder = zrbConcatPath(zrbConcatPath(home.view(), "etc").view(), "reposcreate");
  ZrbString listPath;
  if (options->getValue("REPOS/TABLE_LIST_PATH", listPath)) folder = listPath;

  tableSetReader_.reset(new (std::nothrow) ReposTableSetReader());
  if (tableSetReader_ == nullptr) return fail(catalogueMessage(ZRMSG_RL_OUT_OF_MEMORY), true);
  if (!tableSetReader_->open(folder)) {
    ZR_LOG(logger_, ZR_LOG_WARNING, "%s", tableSetReader_->getErrorMessage());
  }
  return readVersions();
}

bool RepositoryImpl::tableMissing(std::string_view key, bool* exists) {
  std::vector<ReposColumnInfo> columns;
  const bool looked = dataAccess_->findColumns(ZrbString(key), columns);
  if (exists != nullptr) *exists = !columns.empty();
  return looked && columns.empty();
}

bool RepositoryImpl::readVersions() {
  kind_ = kRepositoryKindNone;
  version_ = 0;
  monitorVersion_ = 0;
  minorVersion_ = 0;
  ncoaVersion_ = 0;
  infoUnreadable_ = false;
  versions_.clear();
  versions_[ZrbString(kInfoProfile)] = 0;
  versions_[ZrbString(kInfoMonitor)] = 0;
  if (dataAccess_ == nullptr) return true;

  // The engine's catalogue says whether INFO is there and which version column it has, so that
  // opening an empty database (as every create does) runs no statement that fails. When the
  // catalogue cannot be read, the queries below find out.
  std::vector<ReposColumnInfo> columns;
  const bool listed = dataAccess_->findColumns(ZrbString("INFO"), columns);
  if (listed && columns.empty()) return true;
  const bool versionColumnOld =
      listed && std::ranges::none_of(columns, [](const ReposColumnInfo& column) {
        return column.name.compare("I_VERS", false) == 0;
      });

  const ZrbString info = dataAccess_->getTableName("INFO", true);
  ReposDataAccessCursor* cursor = nullptr;
  if (!versionColumnOld) cursor = dataAccess_->paramSelect("SELECT I_TYPE, I_VERS FROM " + info);
  if (cursor == nullptr) cursor = dataAccess_->paramSelect("SELECT I_TYPE, I_VERSION FROM " + info);
  // Kind 0 stays when INFO cannot be read (an empty database opens to be created in), but a
  // repository whose INFO exists is never taken for an empty one.
  if (cursor == nullptr) {
    const ZrbString reason = dataAccessFailure();
    if (!tableMissing("INFO")) markInfoUnreadable(reason);
    return true;
  }
  if (!cursor->cacheAll()) {
    // The query was accepted, so INFO exists; its rows could not be read (a lock held past the
    // busy wait, ...).
    markInfoUnreadable(dataAccessFailure());
    cursor->release();
    return true;
  }

  bool profileSeen = false;
  bool monitorSeen = false;
  bool unifiedSeen = false;
  int profileVersion = 0;
  int monitorValue = 0;
  while (cursor->next() == kReposCursorRow) {
    const ZrbString type = cursor->getString(0);
    if (type.compare(kInfoProfile, true) == 0) {
      profileSeen = true;
      profileVersion = isDatabase_ ? cursor->getInt(1) : profileVersionOfFile(cursor->getDouble(1));
      versions_[type] = profileVersion;
    } else if (type.compare(kInfoMonitor, true) == 0) {
      monitorSeen = true;
      monitorValue = cursor->getInt(1);
      versions_[type] = monitorValue;
    } else if (type.compare(kInfoUnified, true) == 0) {
      unifiedSeen = true;
      version_ = cursor->getInt(1);
      kind_ = kRepositoryKindUnified;
      if (version_ > kLastVersionWithoutMinor) {
        ReposDataAccessCursor* minor = dataAccess_->paramSelect(
            zrbStringFormat("SELECT I_MVER FROM %s WHERE I_TYPE='%s'", info, kInfoUnified));
        if (minor != nullptr) {
          while (minor->next() == kReposCursorRow) {
            for (int column = 0; column < minor->getNumCols(); ++column) {
              if (minor->getColName(column).compare("I_MVER", false) == 0)
                minorVersion_ = minor->getInt(column);
            }
          }
          minor->release();
        }
      }
      versions_[type] = version_;
    } else if (type.compare(kInfoNcoa, true) == 0) {
      unifiedSeen = true;
      ncoaVersion_ = cursor->getInt(1);
      kind_ = kRepositoryKindUnified;
      versions_[type] = ncoaVersion_;
    } else {
      versions_[type] = cursor->getInt(1);
    }
  }
  cursor->release();

  if (!unifiedSeen) {
    if (profileSeen && monitorSeen) {
      kind_ = kRepositoryKindProfileMonitor;
      version_ = profileVersion;
      monitorVersion_ = monitorValue;
    } else if (profileSeen) {
      kind_ = kRepositoryKindProfile;
      version_ = profileVersion;
    } else if (monitorSeen) {
      kind_ = kRepositoryKindMonitor;
      version_ = monitorValue;
    }
  }
  return true;
}

ZrbString RepositoryImpl::dataAccessFailure() {
  const ZrbString reason = dataAccess_->getLastError();
  const ZrbString general = dataAccess_->getErrorMessage();
  if (general == catalogueMessage(ZRMSG_RL_LOCK_LOST, reason)) return general;
  return reason.isEmpty() ? general : reason;
}

void RepositoryImpl::markInfoUnreadable(const ZrbString& reason) {
  infoUnreadable_ = true;
  infoUnreadableReason_ = catalogueMessage(ZRMSG_RL_INFO_UNREADABLE, reason);
  error_ = infoUnreadableReason_;
  ZR_LOG(logger_, ZR_LOG_WARNING, "%s", error_.get());
}

void RepositoryImpl::getRepositoryType(int* isDatabase, int* kind, int* version,
                                       int* monitorVersion) {
  if (isDatabase != nullptr) *isDatabase = isDatabase_ ? 1 : 0;
  if (kind != nullptr) *kind = kind_;
  if (version != nullptr) *version = version_;
  if (monitorVersion != nullptr) *monitorVersion = monitorVersion_;
}

void RepositoryImpl::getConnectionInfo(ZrbString& connection, ZrbString& owner) {
  connection = connection_;
  owner = owner_;
}

bool RepositoryImpl::isCurrentVersion() {
  return kind_ == kRepositoryKindUnified && version_ == kCurrentUnifiedVersion;
}

bool RepositoryImpl::hasNCOA() {
  return kind_ == kRepositoryKindUnified && ncoaVersion_ == kCurrentNcoaVersion;
}

bool RepositoryImpl::isMinorVersionValid() { return minorVersion_ >= 0; }

bool RepositoryImpl::getTableSetVersion(const ZrbString& name, int* version, ZrbString*) {
  const auto found = versions_.find(name);
  if (version != nullptr) *version = found == versions_.end() ? 0 : found->second;
  return true;
}
