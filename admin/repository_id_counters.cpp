// The id counters of UCURID: rebuilt from the counters stored and the highest key of every table,
// raised where default objects take fixed ids, and kept in the repository while a create goes to
// a DDL script.

#include <map>

#include "admin/distribution_tables.h"
#include "admin/repository_impl.h"
#include "platform/base/zrb_format.h"

namespace {

// Failures of the rebuild are logged under this source name.
constexpr const char* kRebuildSource = "versiondata";

}  // namespace

bool RepositoryImpl::rebuildIdCounters(bool evenWithoutCapability) {
  // A script's counters are the repository's own and are written by the seed data.
  if (ddlCapture_) return true;
  if (isDatabase_ && !evenWithoutCapability && !dataAccess_->isConnectionType3()) return true;
  const auto logFailure = [&](int level, int line) {
    logMessage(logger_, level, kRebuildSource, line, "%s", dataAccess_->getLastError());
  };
  // The counters are read and then deleted and written anew: other connections' allocators wait
  // meanwhile, so that no counter they move is set back to what was read (see
  // reposBeginKeepingWritersOut). A begin that failed left nothing open.
  ZrbString refused;
  if (!reposBeginKeepingWritersOut(*dataAccess_, ZrbString("UCURID"), &refused)) {
    logMessage(logger_, ZR_LOG_ERROR, kRebuildSource, __LINE__, "%s", refused);
    return false;
  }
  std::map<ZrbString, int> counters;
  const auto raise = [&counters](const ZrbString& key, int value) {
    const auto counter = counters.find(key);
    if (counter == counters.end())
      counters.emplace(key, value);
    else if (value > counter->second)
      counter->second = value;
  };

  const ZrbString ucurid = dataAccess_->getTableName("UCURID", true);
  bool done = true;
  {
    ReposCursorPtr cursor(
        dataAccess_->paramSelect(zrbStringFormat("SELECT NI_KEY, NI_VAL FROM %s", ucurid)));
    int step = cursor == nullptr ? kReposCursorError : cursor->next();
    while (step == kReposCursorRow) {
      raise(cursor->getString(0), cursor->getInt(1));
      step = cursor->next();
    }
    done = step == kReposCursorEnd;
  }
  if (!done) logFailure(ZR_LOG_ERROR, __LINE__);

  ReposTableDefWalker walker;
  walker.resetTableDefs();
  bool afterEnd = false;
  for (const ReposColumnDef* row = walker.nextTableDef(); done && row != nullptr;
       row = walker.nextTableDef()) {
    if (row->table == nullptr) {
      if (afterEnd) break;
      afterEnd = true;
      continue;
    }
    afterEnd = false;
    if ((row->flags & RCF_PRIMARY_KEY) == 0 || row->type != ZRB_TYPE_INTEGER) continue;
    ReposCursorPtr cursor(dataAccess_->paramSelect(zrbStringFormat(
        "SELECT MAX(%s) FROM %s", row->column, dataAccess_->getTableName(row->table, true))));
    if (cursor == nullptr) {
      // A table the repository lacks has no ids to keep.
      logFailure(ZR_LOG_INFO, __LINE__);
      continue;
    }
    if (cursor->next() == kReposCursorRow && !cursor->isNull(0))
      raise(ZrbString(row->table), cursor->getInt(0));
  }

  if (done && !dataAccess_->paramExec(zrbStringFormat("DELETE FROM %s", ucurid), nullptr)) {
    logFailure(ZR_LOG_ERROR, __LINE__);
    done = false;
  }
  if (done && !counters.empty()) {
    ReposStatementPtr insert(dataAccess_->prepareStatement(
        zrbStringFormat("INSERT INTO %s (NI_KEY, NI_VAL) VALUES (?,?)", ucurid)));
    done = insert != nullptr;
    for (auto counter = counters.begin(); done && counter != counters.end(); ++counter) {
      done = insert->executeWith({counter->first, counter->second});
    }
    if (!done) logFailure(ZR_LOG_ERROR, __LINE__);
  }
  if (!done) {
    dataAccess_->endTransaction(false);
    return false;
  }
  if (!dataAccess_->endTransaction(true)) {
    logFailure(ZR_LOG_ERROR, __LINE__);
    return false;
  }
  return true;
}

bool RepositoryImpl::takeNextId(const ZrbString& key, ZrbDatavar* id) {
  if (!ddlCapture_) return dataAccess_->getNextId(key, id);
  *id = ZrbDatavar(++scriptCounters_[key]);
  return true;
}

bool RepositoryImpl::raiseIdCounter(const ZrbString& key, int id) {
  if (ddlCapture_) {
    int& counter = scriptCounters_[key];
    if (counter < id) counter = id;
    return true;
  }
  const ZrbString ucurid = dataAccess_->getTableName("UCURID", true);
  int highest = 0;
  if (!singletonTraced(zrbStringFormat("SELECT MAX(NI_VAL) FROM %s WHERE NI_KEY=?", ucurid), {key},
                       &highest))
    return false;
  if (highest >= id) return true;
  // One row per key: the row is moved when there is one, made when there is none.
  int changed = 0;
  if (!execTraced(zrbStringFormat("UPDATE %s SET NI_VAL=? WHERE NI_KEY=?", ucurid), {id, key},
                  &changed))
    return false;
  if (changed > 0) return true;
  return execTraced(zrbStringFormat("INSERT INTO %s (NI_KEY, NI_VAL) VALUES (?,?)", ucurid),
                    {key, id});
}

bool RepositoryImpl::writeScriptIdCounters() {
  if (scriptCounters_.empty()) return true;
  const ZrbString insert = zrbStringFormat("INSERT INTO %s (NI_KEY, NI_VAL) VALUES (?,?)",
                                           dataAccess_->getTableName("UCURID", true));
  callback_->trace(insert);
  for (const auto& [key, last] : scriptCounters_) {
    if (!dataAccess_->paramExec(insert, nullptr, {key, last})) {
      recordFailure();
      return false;
    }
  }
  return true;
}

void RepositoryImpl::captureCreateScript(ReposDDLCallback* script) {
  setDDLCallback(script);
  // The script is for an empty database: the versions and counters of the connected one play no
  // part in it.
  forgetVersionsForCreate();
  scriptCounters_.clear();
}

void RepositoryImpl::forgetVersionsForCreate() {
  versions_.clear();
  versions_[ZrbString("PROFILE_RESULTSET")] = 0;
  versions_[ZrbString("MONITOR")] = 0;
}
