#include <memory>

#include "admin/catalogue_message.h"
#include "admin/repository_impl.h"
#include "catalog/repos_catalog.h"
#include "platform/base/zrb_format.h"
#include "platform/base/zrb_uuid.h"
#include "platform/dac/dac_connection_text.h"
#include "platform/messages/zrb_messages.h"
#include "zorvanex/zr_release_ptr.h"

// Bringing an opened repository up to date in place: missing tables, columns and indexes of the
// catalogues, the XML table sets in update mode, the data-upgrade steps and the INFO version rows.

namespace {

constexpr int kUnifiedVersion = 6;
constexpr int kNcoaVersion = 1;

}  // namespace

bool RepositoryImpl::failFromDataAccess() {
  recordFailure();
  return false;
}

#define ZR_UPGRADE_LOG(level, ...) \
  logMessage(logger_, (level), "repositoryimpl", __LINE__, __VA_ARGS__)

RepositoryImpl* RepositoryImpl::newRepositoryForUpgrade() { return new RepositoryImpl(); }

bool RepositoryImpl::upgrade() {
  // Upgraded in place, an old profile store would keep its rows in old tables and columns that
  // nothing reads: it moves into a new file repository instead.
  if (!isDatabase_ && kind_ == kRepositoryKindProfile && !infoUnreadable_)
    return migrateProfileStore();
  if (!isDatabase_) return upgradeThroughConnectionLibrary();
  ZR_UPGRADE_LOG(ZR_LOG_DETAIL, "Starting repository upgrade.");
  if (infoUnreadable_) {
    // error_ holds why INFO could not be read: upgrading would write the rows of a new repository
    // over an existing one.
    ZR_UPGRADE_LOG(ZR_LOG_ERROR, "%s", error_.get());
    return false;
  }
  if (kind_ == kRepositoryKindUnified && version_ >= kUnifiedVersion) {
    if (minorVersion_ < 0) {
      ZR_UPGRADE_LOG(ZR_LOG_DETAIL, "Minor version upgrade started.");
    } else {
      int due = 0;
      if (!processXmlTables(false, false, true, true, &due)) return false;
      if (due < 1) {
        ZR_UPGRADE_LOG(ZR_LOG_DETAIL,
                       "Repository upgrade not necessary. Major, Minor, and XML versions are up to "
                       "date.");
        error_ = catalogueMessage(ZRMSG_RL_NO_UPGRADE_NEEDED);
        return false;
      }
      ZR_UPGRADE_LOG(ZR_LOG_DETAIL, "XML defined tables upgrade started.");
    }
  }
  ZR_UPGRADE_LOG(ZR_LOG_DETAIL, "Validating table metadata descriptions");
  if (!validateTableDefinitions()) ZR_UPGRADE_LOG(ZR_LOG_ERROR, "Table Metadata did not validate.");
  ZR_UPGRADE_LOG(ZR_LOG_DETAIL, "Adding missing database table structure.");
  if (!dataAccess_->checkTables(TableCreateOptions{})) return failFromDataAccess();
  if (kind_ != kRepositoryKindUnified) {
    // The version rows written below give this repository an NCOA row at the current version:
    // its NCOA tables must then exist too.
    TableCreateOptions ncoa;
    ncoa.useNcoaCatalogue = true;
    if (!dataAccess_->checkTables(ncoa)) return failFromDataAccess();
  }
  if (!processXmlTables(false, false, true, false, nullptr)) return false;
  ZR_UPGRADE_LOG(ZR_LOG_DETAIL, "Applying data structure changes.");
  if (!applyDataUpgrades(false)) return false;
  ZR_UPGRADE_LOG(ZR_LOG_DETAIL, "Updating unified database version information.");
  if (!updateVersionInfo(false)) return false;
  if (!readVersions()) return false;
  ZR_UPGRADE_LOG(ZR_LOG_DETAIL, "Successful finish of repository upgrade.");
  return true;
}

bool RepositoryImpl::upgradeThroughConnectionLibrary() {
  ZrReleasePtr<RepositoryImpl> second(newRepositoryForUpgrade());
  ZrbString error;
  // The path is quoted so that ';', '=' or braces in it cannot end the FILE value.
  const ZrbString text = zrbStringFormat("FILE=%s;CREATE=TRUE;ZRXTYPE=SQLITE",
                                         dacConnectionTextValue(connection_.view()));
  if (!second->init(0, admin_, kRepositoryOpenDatabase, text, owner_, callback_, &error)) {
    error_ = error;
    ZR_UPGRADE_LOG(ZR_LOG_ERROR, "%s", error_.get());
    return false;
  }
  const bool upgraded = second->upgrade();
  // The second object's reason (or its "no upgrade needed") goes to the caller's repository
  // before that object is released.
  if (!upgraded) error_ = second->getErrorMessage();
  return upgraded;
}

bool RepositoryImpl::upgradeNCOA() {
  ZR_UPGRADE_LOG(ZR_LOG_DETAIL, "Starting NCOA repository upgrade.");
  for (std::string_view key : {"INFO", "KEYVAL"}) {
    bool exists = false;
    if (tableMissing(key, &exists)) {
      ZR_UPGRADE_LOG(ZR_LOG_ERROR, "Repository needs to be created before upgrading.");
      error_ = catalogueMessage(ZRMSG_RL_NCOA_UPGRADE_NO_INFO);
      callback_->trace(error_.get());
      return false;
    }
    // The lookup itself failed (a lock held past the busy wait, ...): its reason, not "there is
    // no repository".
    if (!exists) return failFromDataAccess();
  }
  if (infoUnreadable_) {
    // error_ holds why INFO could not be read: the repository may well be a unified one.
    ZR_UPGRADE_LOG(ZR_LOG_ERROR, "%s", error_.get());
    return false;
  }
  if (kind_ == kRepositoryKindUnified && ncoaVersion_ == kNcoaVersion) {
    ZR_UPGRADE_LOG(ZR_LOG_DETAIL, "NCOA repository upgrade not necessary.");
    return true;
  }
  if (kind_ != kRepositoryKindUnified) {
    // The NCOA row alone would make an old store read as a unified repository, whose main
    // upgrade then skips the steps an old store needs.
    error_ = catalogueMessage(ZRMSG_RL_NCOA_UPGRADE_NEEDS_UNIFIED);
    ZR_UPGRADE_LOG(ZR_LOG_ERROR, "%s", error_.get());
    return false;
  }
  ZR_UPGRADE_LOG(ZR_LOG_DETAIL, "Validating NCOA table metadata descriptions");
  if (!validateTableDefinitions()) ZR_UPGRADE_LOG(ZR_LOG_ERROR, "Table Metadata did not validate.");
  ZR_UPGRADE_LOG(ZR_LOG_DETAIL, "Adding missing database table structure.");
  TableCreateOptions options;
  options.useNcoaCatalogue = true;
  if (!dataAccess_->checkTables(options)) return failFromDataAccess();
  ZR_UPGRADE_LOG(ZR_LOG_DETAIL, "Applying NCOA data structure changes.");
  if (!applyDataUpgrades(true)) return false;
  ZR_UPGRADE_LOG(ZR_LOG_DETAIL, "Updating NCOA version information.");
  if (!updateVersionInfo(true) || !readVersions()) return false;
  ZR_UPGRADE_LOG(ZR_LOG_DETAIL, "Successful finish of NCOA repository upgrade.");
  return true;
}

bool RepositoryImpl::applyDataUpgrades(bool ncoaOnly) {
  if (!callback_->status("Applying data upgrades")) return false;
  if (ncoaOnly) return true;
  return runDataUpgradeSteps();
}

bool RepositoryImpl::updateVersionInfo(bool ncoaOnly) {
  callback_->status("Updating version info");
  const ZrbString info = dataAccess_->getTableName("INFO", true);
  const bool unified = kind_ == kRepositoryKindUnified;
  if (unified && ncoaOnly) {
    int rows = 0;
    const bool counted = dataAccess_->paramSingleton(
        zrbStringFormat("SELECT COUNT(*) FROM %s WHERE I_TYPE='%s'", info, "NCOA"), &rows);
    const ZrbString sql = counted && rows != 0
                              ? zrbStringFormat("UPDATE %s SET I_VERS = %d WHERE I_TYPE='%s'", info,
                                                kNcoaVersion, "NCOA")
                              : zrbStringFormat("INSERT INTO %s (I_TYPE, I_VERS) VALUES ('%s',%d)",
                                                info, "NCOA", kNcoaVersion);
    if (!execTraced(sql, {}, nullptr)) return false;
    ncoaVersion_ = kNcoaVersion;
    return true;
  }
  if (ncoaOnly) {
    // upgradeNCOA refuses other kinds before it gets here.
    error_ = catalogueMessage(ZRMSG_RL_NCOA_UPGRADE_NEEDS_UNIFIED);
    return false;
  }
  if (unified) {
    // A repository already past these versions keeps them.
    if (!execTraced(zrbStringFormat("UPDATE %s SET I_VERS = %d WHERE I_TYPE='%s' AND (I_VERS IS "
                                    "NULL OR I_VERS < %d)",
                                    info, kUnifiedVersion, "ZRREPOSITORY", kUnifiedVersion),
                    {}, nullptr) ||
        !execTraced(zrbStringFormat("UPDATE %s SET I_MVER = %d WHERE I_TYPE='%s' AND (I_MVER IS "
                                    "NULL OR I_MVER < %d)",
                                    info, 0, "ZRREPOSITORY", 0),
                    {}, nullptr))
      return false;
  } else {
    // The repository's UUID identifies it as an event source; the step that fills an empty one
    // has already run, so the new row gets it here.
    if (!execTraced(zrbStringFormat("INSERT INTO %s (I_TYPE, I_VERS, I_DESC, I_UUID) VALUES "
                                    "('%s',%d,'%s',?)",
                                    info, "ZRREPOSITORY", kUnifiedVersion, "Zorvanex Repository"),
                    {zrbGetUUID()}, nullptr) ||
        !execTraced(zrbStringFormat("INSERT INTO %s (I_TYPE, I_VERS) VALUES ('%s',%d)", info,
                                    "NCOA", kNcoaVersion),
                    {}, nullptr))
      return false;
  }
  const ZrbString remove = zrbStringFormat("DELETE FROM %s WHERE I_TYPE=?", info);
  callback_->trace(remove);
  for (const char* type : {"PROFILE_RESULTSET", "MONITOR"}) {
    if (!dataAccess_->paramExec(remove, nullptr, {type})) return failFromDataAccess();
  }
  return true;
}
