// The rows a new repository needs before it can be used: the profile and monitor seed data, the
// id counters, the default dashboard objects and the INFO rows naming the repository's versions.

#include <array>
#include <iterator>
#include <string>
#include <vector>

#include "admin/repository_admin_impl.h"
#include "admin/repository_impl.h"
#include "platform/base/zrb_format.h"
#include "platform/base/zrb_uuid.h"

namespace {

// Log lines of the seed data go out under this source name.
constexpr const char* kSeedSource = "repositoryimpl";

// Each row's texts in column order: EV_CODE, EV_DESC, EV_ISDEF.
constexpr std::array<const char*, 3> initialEventTypes[] = {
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

// Each row's texts in column order: PR_NAME, PR_VALUE.
constexpr std::array<const char*, 2> initialPropertyValues[] = {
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

  // A table's rows are replaced: every row deleted, then one INSERT, traced once, per row. The
  // first failing row ends the seed data; the rows before it stay.
  const auto replaceRows = [this](std::string_view key, std::string_view columns,
                                  const auto& rows) {
    const ZrbString table = dataAccess_->getTableName(key, true);
    if (!execTraced(zrbStringFormat("DELETE FROM %s", table), {})) return false;
    std::string markers;
    for (size_t i = 0; i < std::size(rows[0]); ++i) markers += i > 0 ? ",?" : "?";
    const ZrbString insert =
        zrbStringFormat("INSERT INTO %s (%s) VALUES (%s)", table, columns, markers);
    callback_->trace(insert);
    for (const auto& row : rows) {
      const std::vector<StatementParam> values(std::begin(row), std::end(row));
      if (!dataAccess_->paramExec(insert, nullptr, values)) {
        recordFailure();
        return false;
      }
    }
    return true;
  };
  if (!replaceRows("EVENT", "EV_CODE, EV_DESC, EV_ISDEF", initialEventTypes) ||
      !replaceRows("EXPRTP", "PR_NAME, PR_VALUE", initialPropertyValues))
    return false;

  if (!rebuildIdCounters()) {
    recordFailure();
    return false;
  }
  // ensureDefaultDashboard records its own failures.
  if (!ensureDefaultDashboard()) return false;
  // A script's counters lived in the repository; the script recreated UCURID empty.
  return !ddlCapture_ || writeScriptIdCounters();
}
