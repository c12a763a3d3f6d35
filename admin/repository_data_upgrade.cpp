// The data-upgrade steps: what an upgrade does to the rows once the structure is current. Old
// profile and monitor counters are merged into UCURID, renamed columns copied, seed data added,
// empty UUIDs, users and dates filled, identification definitions given ids, the counters rebuilt,
// unfiled objects filed and the dashboard objects made sure of. Every step looks for its own work,
// so a second run changes nothing beyond the seed data and the counters.

#include <algorithm>
#include <map>
#include <span>
#include <tuple>
#include <vector>

#include "admin/repository_impl.h"
#include "catalog/repos_catalog.h"
#include "platform/base/zrb_format.h"
#include "platform/base/zrb_uuid.h"
#include "platform/messages/zrb_messages.h"
#include "platform/sys/np_osinf.h"
#include "zorvanex/zr_folder_manager.h"
#include "zorvanex/zr_metadata_store.h"

namespace {

constexpr const char* kDataUpgradeSource = "versiondata";

template <typename... Args>
ZrbString libraryMessage(int number, const Args&... args) {
  return zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary, number, args...);
}

// {old integer NI_KEY, UCURID key}, in the order they are merged.
struct CounterKey {
  int oldKey;
  const char* key;
};
constexpr CounterKey profileCounterKeys[] = {
    {1, "JOB"},    {2, "DSN"},   {3, "TBL"}, {4, "FLD"},     {5, "EXELOG"},  {6, "TBLNOT"},
    {7, "FLDNOT"}, {8, "ALERT"}, {9, "CHT"}, {10, "NOTCAT"}, {11, "REPORT"}, {12, "FOLDER"},
};
constexpr CounterKey monitorCounterKeys[] = {
    {1, "RULE"},  {2, "RULSET"}, {3, "MFLD"},   {4, "FLDSET"}, {5, "MJOB"},    {6, "EXEC"},
    {7, "EVENT"}, {8, "CUSTM"},  {9, "HGMETA"}, {10, "EXSRC"}, {11, "BIGSTR"},
};

// Renamed columns: the new column takes the old one's values. An old column the table lacks makes
// its statement fail, which is ignored.
struct RenamedColumn {
  const char* table;
  const char* column;
  const char* oldColumn;
};
constexpr RenamedColumn renamedColumns[] = {
    {"NOTCAT", "NCAT_DSC", "NCAT_DESC"},         {"REDUN2", "R_CMNLFT", "R_CMN_LEFT"},
    {"REDUN2", "R_CMNRGT", "R_CMN_RIGHT"},       {"FOLDER", "FLDR_PAR", "FLDR_PARENT_ID"},
    {"FOLDER", "FLDR_NAM", "FLDR_NAME"},         {"REPORT", "RPT_CRDT", "RPT_CREATED_DATE"},
    {"REPORT", "RPT_MODT", "RPT_MODIFIED_DATE"},
};

// A column left NULL or empty by an older release, filled row by row, the row found by its key.
struct FillStep {
  const char* table;
  const char* key;
  const char* column;
  bool userName;  // the current user's name for every row, else a new UUID per row
};
enum FillStepIndex : int {
  kTaskCodes,
  kExternalSourceUUIDs,
  kExplorationUUIDs,
  kRuleUUIDs,
  kRuleCreators,
  kCustomMetricUUIDs,
  kRepositoryUUID,
};
constexpr FillStep fillSteps[] = {
    {"MJOB", "JB_ID", "JB_CODE", false},   {"EXSRC", "ES_ID", "ES_UUID", false},
    {"MPRJ", "PRJ_ID", "PRJ_UUID", false}, {"RULE", "RU_ID", "RU_UUID", false},
    {"RULE", "RU_ID", "RU_CRUSR", true},   {"CUSTM", "CM_ID", "CM_UUID", false},
    {"INFO", "I_DESC", "I_UUID", false},
};

// The columns an identification definition keeps through the relink (GC_ID and LOCALE do not).
constexpr const char* kDefinitionColumns =
    "IDENT_ID, IDENT_NM, ID_CRVER, ID_DLVER, ID_MDVER, PRJ_ID, SMPTYP";

}  // namespace

#define ZR_DATA_LOG(level, ...) \
  logMessage(logger_, (level), kDataUpgradeSource, __LINE__, __VA_ARGS__)

bool RepositoryImpl::runDataUpgradeSteps() {
  if (kind_ != kRepositoryKindUnified) {
    if (isDatabase_) {
      if ((kind_ == kRepositoryKindProfile || kind_ == kRepositoryKindProfileMonitor) &&
          !mergeIdCounters(true))
        return false;
      if ((kind_ == kRepositoryKindMonitor || kind_ == kRepositoryKindProfileMonitor) &&
          !mergeIdCounters(false))
        return false;
    }
    if (kind_ == kRepositoryKindProfile && !installInitialMonitorData()) return false;
    if (kind_ == kRepositoryKindMonitor && !installInitialProfileData()) return false;
    copyRenamedColumns();
    // A store opened straight from a file counts its version in tenths (1.8 is 18).
    if ((kind_ == kRepositoryKindProfile || kind_ == kRepositoryKindProfileMonitor) &&
        version_ < (isDatabase_ ? 5 : 18) && !installInitialProfileData())
      return false;
  } else {
    ZR_DATA_LOG(ZR_LOG_DETAIL, "Insert Monitor information");
    if (!installInitialMonitorData()) return false;
    // An index that exists already is no reason to stop.
    dataAccess_->createIndex(ZrbString("MCDIST"), ZrbString("MC_VALUE"),
                             dataAccess_->getIndexName(115, ZrbString("")));
  }
  // An old store's counters may lag behind its tables on any connection: the rebuild only
  // raises them, so it runs there whatever the connection can do.
  const bool oldStore = kind_ != kRepositoryKindUnified;
  struct Step {
    const char* line;
    bool (RepositoryImpl::*run)();
  };
  static constexpr Step steps[] = {
      {"Ensure Identity Definition linkage", &RepositoryImpl::relinkIdentityDefinitions},
      {"Ensure UUIDs on Tasks", &RepositoryImpl::ensureTaskCodes},
      {"Ensure Create/Edit Date(s) on Tasks", &RepositoryImpl::ensureTaskDates},
      {"Ensure UUID on Unified Repository.", &RepositoryImpl::ensureRepositoryUUID},
      {"Ensure UUIDs on Rules.", &RepositoryImpl::ensureRuleUUIDs},
      {"Ensure created user is set on Rules.", &RepositoryImpl::ensureRuleCreators},
      {"Ensure UUIDs on Custom Metrics.", &RepositoryImpl::ensureCustomMetricUUIDs},
      {nullptr, &RepositoryImpl::ensureExternalSourceUUIDs},
      {"Ensure UUIDs on Data Explorations.", &RepositoryImpl::ensureExplorationUUIDs},
      {"Ensure objects are put into folders.", &RepositoryImpl::moveObjectsToFolders},
      {"Ensure monitor dashboard default objects exist.", &RepositoryImpl::ensureDefaultDashboard},
  };
  ZR_DATA_LOG(ZR_LOG_DETAIL, "Ensure UCURID entries are valid.");
  if (!rebuildIdCounters(oldStore)) {
    recordFailure();
    return false;
  }
  for (const Step& step : steps) {
    if (step.line != nullptr) ZR_DATA_LOG(ZR_LOG_DETAIL, "%s", step.line);
    if (!(this->*step.run)()) return false;
  }
  return true;
}

void RepositoryImpl::failWith(const ZrbString& reason) {
  error_ = reason;
  callback_->trace(reason);
}

template <typename Body>
bool RepositoryImpl::inDataTransaction(Body&& body) {
  // A begin that failed opened nothing, so there is nothing to end.
  if (!dataAccess_->beginTransaction()) return failFromDataAccess();
  if (!body()) {
    dataAccess_->endTransaction(false);
    return false;
  }
  if (!dataAccess_->endTransaction(true)) return failFromDataAccess();
  return true;
}

bool RepositoryImpl::mergeIdCounters(bool profile) {
  const ZrbString select =
      zrbStringFormat("SELECT NI_VAL FROM %s WHERE NI_KEY = ?",
                      dataAccess_->getTableName(profile ? "CURID" : "MCURID", true));
  const ZrbString ucurid = dataAccess_->getTableName("UCURID", true);
  // A key that has a row already (a rerun after a failed upgrade) keeps the higher value.
  const ZrbString raise = zrbStringFormat(
      "UPDATE %s SET NI_VAL = ? WHERE NI_KEY = ? AND (NI_VAL IS NULL OR NI_VAL < ?)", ucurid);
  const ZrbString count = zrbStringFormat("SELECT COUNT(*) FROM %s WHERE NI_KEY = ?", ucurid);
  const ZrbString insert = zrbStringFormat("INSERT INTO %s (NI_KEY, NI_VAL) VALUES( ?, ?)", ucurid);
  const std::span<const CounterKey> keys = profile
                                               ? std::span<const CounterKey>(profileCounterKeys)
                                               : std::span<const CounterKey>(monitorCounterKeys);
  return inDataTransaction([&] {
    for (const CounterKey& entry : keys) {
      callback_->trace(select);
      ReposCursorPtr cursor(dataAccess_->paramSelect(select, {entry.oldKey}));
      if (cursor == nullptr) return failFromDataAccess();
      const int step = cursor->next();
      if (step == kReposCursorError) {
        failWith(libraryMessage(ZRMSG_RL_ID_COUNTER_MERGE_ERROR));
        return false;
      }
      if (step == kReposCursorEnd) continue;
      const int value = cursor->getInt(0);
      cursor.reset();
      int raised = 0;
      if (!execTraced(raise, {value, entry.key, value}, &raised)) return false;
      if (raised > 0) continue;
      int rows = 0;
      if (!singletonTraced(count, {entry.key}, &rows)) return false;
      if (rows == 0 && !execTraced(insert, {entry.key, value})) return false;
    }
    return true;
  });
}

bool RepositoryImpl::copyRenamedColumns() {
  if (!isDatabase_) return true;
  for (const RenamedColumn& renamed : renamedColumns) {
    const ZrbString sql =
        zrbStringFormat("UPDATE %s SET %s = %s", dataAccess_->getTableName(renamed.table, true),
                        renamed.column, renamed.oldColumn);
    callback_->trace(sql);
    dataAccess_->paramExec(sql, nullptr);
  }
  return true;
}

bool RepositoryImpl::runFillStep(int index) {
  const FillStep& step = fillSteps[index];
  const ZrbString table = dataAccess_->getTableName(step.table, true);
  const ZrbString select = zrbStringFormat("SELECT %s FROM %s WHERE %s IS NULL OR %s = ''",
                                           step.key, table, step.column, step.column);
  const ZrbString update =
      zrbStringFormat("UPDATE %s SET %s = ? WHERE %s = ?", table, step.column, step.key);
  return inDataTransaction([&] {
    callback_->trace(select);
    ReposCursorPtr cursor(dataAccess_->paramSelect(select));
    if (cursor == nullptr) return failFromDataAccess();
    if (!cursor->cacheAll()) {
      failWith(libraryMessage(ZRMSG_RL_CACHE_LOAD_FAILED));
      return false;
    }
    callback_->trace(update);
    const ZrbString user = step.userName ? getCurrentUserName() : ZrbString();
    ReposStatementPtr statement(dataAccess_->prepareStatement(update));
    if (statement == nullptr) return failFromDataAccess();
    while (cursor->next() == kReposCursorRow) {
      // A NULL key is matched by no row: INFO rows without a description keep their empty UUID.
      if (!statement->executeWith({step.userName ? user : zrbGetUUID(), cursor->getValue(0)}))
        return failFromDataAccess();
    }
    return true;
  });
}

bool RepositoryImpl::ensureTaskCodes() { return runFillStep(kTaskCodes); }
bool RepositoryImpl::ensureExternalSourceUUIDs() { return runFillStep(kExternalSourceUUIDs); }
bool RepositoryImpl::ensureExplorationUUIDs() { return runFillStep(kExplorationUUIDs); }
bool RepositoryImpl::ensureRuleUUIDs() { return runFillStep(kRuleUUIDs); }
bool RepositoryImpl::ensureRuleCreators() { return runFillStep(kRuleCreators); }
bool RepositoryImpl::ensureCustomMetricUUIDs() { return runFillStep(kCustomMetricUUIDs); }
bool RepositoryImpl::ensureRepositoryUUID() { return runFillStep(kRepositoryUUID); }

bool RepositoryImpl::ensureTaskDates() {
  const ZrbString mjob = dataAccess_->getTableName("MJOB", true);
  const ZrbString select =
      zrbStringFormat("SELECT JB_ID FROM %s WHERE JB_CRDAT IS NULL OR JB_CRDAT = 0.0", mjob);
  const ZrbString update = zrbStringFormat(
      "UPDATE %s SET JB_CRDAT=?, JB_CRUSR=?, JB_EDDAT=?, JB_EDUSR=? WHERE JB_ID = ?", mjob);
  return inDataTransaction([&] {
    callback_->trace(select);
    std::vector<int> ids;
    {
      ReposCursorPtr cursor(dataAccess_->paramSelect(select));
      if (cursor == nullptr) return failFromDataAccess();
      if (!cursor->cacheAll()) {
        failWith(libraryMessage(ZRMSG_RL_CACHE_LOAD_FAILED));
        return false;
      }
      while (cursor->next() == kReposCursorRow) {
        const int id = cursor->getInt(0);
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
      }
    }
    const StatementParam date(ZrbDate::currentDate());
    const ZrbString user = getCurrentUserName();
    callback_->trace(update);
    ReposStatementPtr statement(dataAccess_->prepareStatement(update));
    if (statement == nullptr) return failFromDataAccess();
    for (int id : ids) {
      if (!statement->executeWith({date, user, date, user, id})) return failFromDataAccess();
    }
    return true;
  });
}

bool RepositoryImpl::relinkIdentityDefinitions() {
  const ZrbString middef = dataAccess_->getTableName("MIDDEF", true);
  const ZrbString copy = dataAccess_->getTableName("tmpZa", true);
  int linked = 0;
  // A count that cannot be taken is not "none linked": relinking linked definitions would point
  // their values at the wrong ones.
  if (!dataAccess_->paramSingleton(
          zrbStringFormat("SELECT COUNT(ID_UID) FROM %s WHERE ID_UID > 0", middef), &linked)) {
    recordFailure();
    ZR_DATA_LOG(ZR_LOG_ERROR, "%s", error_.get());
    return false;
  }
  if (linked > 0) return true;

  // A copy with rows beside an empty MIDDEF is what an interrupted run left: the only copy of
  // the definitions. It is restored inside the relink's transaction and kept if that fails.
  int definitions = 0;
  int copied = 0;
  if (!dataAccess_->paramSingleton(zrbStringFormat("SELECT COUNT(*) FROM %s", middef),
                                   &definitions)) {
    recordFailure();
    ZR_DATA_LOG(ZR_LOG_ERROR, "%s", error_.get());
    return false;
  }
  const bool restore =
      definitions == 0 &&
      dataAccess_->paramSingleton(zrbStringFormat("SELECT COUNT(*) FROM %s", copy), &copied) &&
      copied > 0;

  const bool relinked = relinkIdentityDefinitionsInTransaction(restore);
  // The copy goes once the transaction has ended and its cursors are released, unless it is
  // again the only copy of the definitions.
  if (!relinked && restore) return false;
  if (!dataAccess_->paramExec(zrbStringFormat("DROP TABLE %s", copy), nullptr) && relinked)
    ZR_DATA_LOG(ZR_LOG_INFO, "%s", dataAccess_->getLastError());
  return relinked;
}

bool RepositoryImpl::relinkIdentityDefinitionsInTransaction(bool restoreFromCopy) {
  const ZrbString middef = dataAccess_->getTableName("MIDDEF", true);
  const ZrbString mdefvl = dataAccess_->getTableName("MDEFVL", true);
  const ZrbString copy = dataAccess_->getTableName("tmpZa", true);
  const auto fail = [this] {
    recordFailure();
    ZR_DATA_LOG(ZR_LOG_ERROR, "%s", error_.get());
    return false;
  };
  const auto run = [&](const ZrbString& sql) { return dataAccess_->paramExec(sql, nullptr); };

  // The copy has the catalogue's MIDDEF columns, read from a walk of its own.
  std::vector<ReposColumnInfo> columns;
  ReposTableDefWalker walker;
  walker.resetTableDefs();
  bool afterEnd = false;
  for (const ReposColumnDef* row = walker.nextTableDef(); row != nullptr;
       row = walker.nextTableDef()) {
    if (row->table == nullptr) {
      if (afterEnd || !columns.empty()) break;
      afterEnd = true;
      continue;
    }
    afterEnd = false;
    if (row->column == nullptr || ZrbString(row->table).compare("MIDDEF", true) != 0) continue;
    columns.push_back(ReposColumnInfo{ZrbString(row->column), row->type, row->length, false});
  }

  const bool done = inDataTransaction([&] {
    // The definitions are copied and then deleted: other connections' writers of MIDDEF wait
    // meanwhile, so that none of their rows goes uncopied.
    if (!dataAccess_->keepWritersOut(ZrbString("MIDDEF"))) return fail();
    if (restoreFromCopy && !run(zrbStringFormat("INSERT INTO %s (%s) SELECT %s FROM %s", middef,
                                                kDefinitionColumns, kDefinitionColumns, copy)))
      return fail();
    // A copy an earlier run left behind (now in MIDDEF if it was needed) makes way for this one.
    run(zrbStringFormat("DROP TABLE %s", copy));
    if (!dataAccess_->createTable(ZrbString("tmpZa"), columns)) return fail();
    int copied = 0;
    if (!dataAccess_->paramExec(zrbStringFormat("INSERT INTO %s (%s) SELECT %s FROM %s", copy,
                                                kDefinitionColumns, kDefinitionColumns, middef),
                                &copied) ||
        !run(zrbStringFormat("DELETE FROM %s", middef)))
      return fail();

    {
      ReposCursorPtr cursor(
          dataAccess_->paramSelect(zrbStringFormat("SELECT %s FROM %s", kDefinitionColumns, copy)));
      if (cursor == nullptr || !cursor->cacheAll()) return fail();
      ReposStatementPtr insert(dataAccess_->prepareStatement(zrbStringFormat(
          "INSERT INTO %s (%s, ID_UID) VALUES (?,?,?,?,?,?,?,?)", middef, kDefinitionColumns)));
      if (insert == nullptr) return fail();
      // The ids of all copied definitions are taken from the counter at once: one move of its
      // row instead of one a definition, which on a server is one more savepoint each.
      ZrbDatavar first;
      if (copied > 0 && !dataAccess_->getNextIds(ZrbString("MIDDEF"), copied, &first, nullptr))
        return fail();
      // The copy holds what the INSERT copied in this transaction: as many rows as ids.
      int64_t id = first.asInt64();
      int step = cursor->next();
      for (; step == kReposCursorRow; step = cursor->next()) {
        if (!insert->executeWith({cursor->getInt(0), cursor->getString(1), cursor->getInt(2),
                                  cursor->getInt(3), cursor->getInt(4), cursor->getInt(5),
                                  cursor->getInt(6), ZrbDatavar(id++)}))
          return fail();
      }
      if (step == kReposCursorError) return fail();
    }
    if (!dataAccess_->paramExec(zrbStringFormat("UPDATE %s SET LOCALE=?", middef), nullptr,
                                {"ENUSA"}))
      return fail();

    // The values of each definition: MDEFVL is read once; a value whose (IDENT_ID, PRJ_ID,
    // sampling) matches several definitions goes to the first one read.
    using ValueKey = std::tuple<int, int, int>;
    std::map<ValueKey, std::vector<int>> values;
    {
      ReposCursorPtr cursor(dataAccess_->paramSelect(zrbStringFormat(
          "SELECT IDVALRID, IDENT_ID, PRJ_ID, SMPTYP FROM %s WHERE IDENT_ID IS NOT NULL AND "
          "PRJ_ID IS NOT NULL AND SMPTYP IN (0, 1) AND IDVALRID IS NOT NULL",
          mdefvl)));
      if (cursor == nullptr) return fail();
      int step = cursor->next();
      for (; step == kReposCursorRow; step = cursor->next()) {
        values[{cursor->getInt(1), cursor->getInt(2), cursor->getInt(3)}].push_back(
            cursor->getInt(0));
      }
      if (step == kReposCursorError) return fail();
    }
    std::map<int, int> relinked;  // IDVALRID -> ID_UID
    {
      ReposCursorPtr cursor(dataAccess_->paramSelect(
          zrbStringFormat("SELECT IDENT_ID, PRJ_ID, SMPTYP, ID_UID FROM %s", middef)));
      if (cursor == nullptr) return fail();
      int step = cursor->next();
      for (; step == kReposCursorRow; step = cursor->next()) {
        const auto found =
            values.find({cursor->getInt(0), cursor->getInt(1), cursor->getInt(2) == 1 ? 1 : 0});
        if (found == values.end()) continue;
        for (int value : found->second) relinked.emplace(value, cursor->getInt(3));
      }
      if (step == kReposCursorError) return fail();
    }
    ReposStatementPtr update(dataAccess_->prepareStatement(
        zrbStringFormat("UPDATE %s SET IDENT_ID=? WHERE IDVALRID=?", mdefvl)));
    if (update == nullptr) return fail();
    for (const auto& [value, definition] : relinked) {
      if (!update->executeWith({definition, value})) return fail();
    }
    return true;
  });
  return done;
}

bool RepositoryImpl::moveObjectsToFolders() {
  bool result = false;
  ZrReleasePtr<RepositoryFolderManager> folders(getFolderManager());
  if (folders == nullptr) {
    failWith(libraryMessage(ZRMSG_RL_FOLDER_MANAGER_UNAVAILABLE));
    return false;
  }
  int folderId = 0;
  if (!folders->getOrphanedObjectsFolderId(folderId)) {
    failWith(libraryMessage(ZRMSG_RL_SHARED_FOLDER_UNAVAILABLE, folders->getLastError()));
    return false;
  }
  {
    // Null is a failed query; no unfiled object gives an empty cursor.
    ReposCursorPtr items(folders->getItemsNotInFolder());
    if (items == nullptr) {
      failWith(libraryMessage(ZRMSG_RL_UNFILED_OBJECTS_UNREADABLE, folders->getLastError()));
      return false;
    }
    int step = items->next();
    if (step == kReposCursorEnd) {
      ZR_DATA_LOG(ZR_LOG_DETAIL, "There are no objects to migrate to folders.");
    } else if (step == kReposCursorRow) {
      ZR_DATA_LOG(ZR_LOG_DETAIL, "Put objects in to default shared data folder.");
    }
    for (; step == kReposCursorRow; step = items->next()) {
      if (!folders->moveObjectToFolder(items->getInt(2), items->getString(0), folderId)) {
        failWith(zrbStringFormat("Error moving %s to folder=\"%d\":  %s", items->getString(0),
                                 folderId, folders->getLastError()));
        return false;
      }
    }
    if (step == kReposCursorError) {
      failWith(libraryMessage(ZRMSG_RL_UNFILED_OBJECTS_UNREADABLE, dataAccess_->getLastError()));
      return false;
    }
    result = true;
  }
  folders.reset();
  ZrReleasePtr<MetadataRepositoryDataAccess> metadata(getMetadataDataAccess());
  if (metadata != nullptr) {
    // A failure leaves its reason as the last error; the step goes on.
    ZrbString reason;
    if (!metadata->normalizeFolderNames(callback_, reason)) error_ = reason;
  }
  return result;
}
