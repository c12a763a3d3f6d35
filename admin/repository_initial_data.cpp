// The rows a new repository needs before it can be used: the profile and monitor seed data, the
// id counters, the default dashboard objects and the INFO rows naming the repository's versions.

#include "admin/repository_admin_impl.h"
#include "admin/repository_impl.h"
#include "platform/base/zrb_format.h"
#include "platform/base/zrb_uuid.h"

namespace {

// Log lines of the seed data go out under this source name.
constexpr const char* kSeedSource = "repositoryimpl";

struct InitialEventType {
  const char* code;
  const char* description;
  const char* isDefault;
};

constexpr InitialEventType initialEventTypes[] = {
    {"LOGREPOS", "Log error to repository", "Y"},
    {"LOGFILE", "Log error to text file", "N"},
    {"EMAIL", "Send email message", "N"},
    {"TABLEWRITE", "Write a row to a table", "N"},
    {"EXEC", "Execute a program", "N"},
    {"KESTJOB", "Launch a data flow job on a Management server", "N"},
    {"KESTSVC", "Call a realtime service", "N"},
    {"KESTCONF", "Set a data flow key/value", "N"},
    {"KESTRAVON", "Run a local job", "N"},
    {"PROFILE", "Run a local profile", "N"},
    {"RAISEEVENT", "Raise an event on the process job (if hosted)", "N"},
};

struct InitialPropertyValue {
  const char* name;
  const char* value;
};

constexpr InitialPropertyValue initialPropertyValues[] = {
    {"STATUS", "UNRESOLVED"}, {"STATUS", "ASSIGNED"},       {"STATUS", "RESOLVED"},
    {"REASON", "AGING"},      {"REASON", "INTEGRATION"},    {"REASON", "ORGANIZATIONAL"},
    {"REASON", "PROCESS"},    {"REASON", "TRANSFORMATION"}, {"REASON", "USAGE"},
    {"REASON", "USER ERROR"},
};

constexpr const char* kRepositoryInfoType = "ZRREPOSITORY";
constexpr const char* kNcoaInfoType = "NCOA";
constexpr int kNcoaVersion = 1;

// Version-map entries that are not XML table sets: their INFO rows are written apart or not at all.
bool isTableSetEntry(const ZrbString& name) {
  for (const char* other : {kNcoaInfoType, kRepositoryInfoType, "PROFILE_RESULTSET", "MONITOR"}) {
    if (name.equalsIgnoreCase(other)) return false;
  }
  return true;
}

}  // namespace

#define ZR_SEED_LOG(...) logMessage(logger_, ZR_LOG_DETAIL, kSeedSource, __LINE__, __VA_ARGS__)

bool RepositoryImpl::insertInitialData() {
  ZR_SEED_LOG("Initial insert of profile metadata into repository.");
  if (!installInitialProfileData()) return false;
  ZR_SEED_LOG("Initial insert of monitor metadata into repository.");
  if (!installInitialMonitorData()) return false;

  // Every INFO row is tried: one that fails must not keep the others out, but a repository
  // missing one of them does not open as what it is, so the create fails.
  const ZrbString info = dataAccess_->getTableName("INFO", true);
  const ZrbString versionRow =
      zrbStringFormat("INSERT INTO %s (I_TYPE, I_VERS) VALUES (?,?)", info);
  bool allWritten = true;
  ZR_SEED_LOG("Creating of data for info table.");
  allWritten &= execTraced(
      zrbStringFormat("INSERT INTO %s (I_TYPE, I_VERS, I_DESC, I_UUID, I_MVER) VALUES (?,?,?,?,?)",
                      info),
      {kRepositoryInfoType, kCurrentRepositoryVersion, "Zorvanex Repository", zrbGetUUID(), 0});
  ZR_SEED_LOG("Setting NCOA version.");
  allWritten &= execTraced(versionRow, {kNcoaInfoType, kNcoaVersion});
  for (const auto& [name, setVersion] : versions_) {
    if (!isTableSetEntry(name)) continue;
    ZR_SEED_LOG("Setting %s version.", name);
    allWritten &= execTraced(versionRow, {name, setVersion});
  }
  return allWritten;
}

bool RepositoryImpl::installInitialProfileData() {
  if (!callback_->status("Installing initial Profile data")) return false;
  if (!execTraced(zrbStringFormat("INSERT INTO %s (NCAT_ID, NCAT_DSC) VALUES (?, ?)",
                                  dataAccess_->getTableName("NOTCAT", true)),
                  {0, "General"}))
    return false;
  const ZrbString folderName("Profiling Reports");
  return execTraced(zrbStringFormat("INSERT INTO %s (FLDR_ID, FLDR_NAM, NAM_NORM) VALUES (?, ?, ?)",
                                    dataAccess_->getTableName("FOLDER", true)),
                    {0, folderName, folderName.lowercase()});
}

bool RepositoryImpl::installInitialMonitorData() {
  if (!callback_->status("Installing initial Monitor data")) return false;

  const ZrbString event = dataAccess_->getTableName("EVENT", true);
  if (!execTraced(zrbStringFormat("DELETE FROM %s", event), {})) return false;
  const ZrbString eventInsert =
      zrbStringFormat("INSERT INTO %s (EV_CODE, EV_DESC, EV_ISDEF) VALUES (?,?,?)", event);
  callback_->trace(eventInsert);
  for (const InitialEventType& row : initialEventTypes) {
    if (!dataAccess_->paramExec(eventInsert, nullptr, {row.code, row.description, row.isDefault})) {
      recordFailure();
      return false;
    }
  }

  const ZrbString property = dataAccess_->getTableName("EXPRTP", true);
  if (!execTraced(zrbStringFormat("DELETE FROM %s", property), {})) return false;
  const ZrbString propertyInsert =
      zrbStringFormat("INSERT INTO %s (PR_NAME, PR_VALUE) VALUES (?,?)", property);
  callback_->trace(propertyInsert);
  for (const InitialPropertyValue& row : initialPropertyValues) {
    if (!dataAccess_->paramExec(propertyInsert, nullptr, {row.name, row.value})) {
      recordFailure();
      return false;
    }
  }

  if (!rebuildIdCounters()) {
    recordFailure();
    return false;
  }
  // ensureDefaultDashboard records its own failures.
  if (!ensureDefaultDashboard()) return false;
  // A script's counters lived in the repository; the script recreated UCURID empty.
  return !ddlCapture_ || writeScriptIdCounters();
}
