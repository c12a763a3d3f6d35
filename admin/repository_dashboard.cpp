// The default objects of the monitoring dashboard: report group 1, the six default dimensions
// linked to every report group, and threshold 1.

#include <vector>

#include "admin/repository_impl.h"
#include "platform/base/zrb_format.h"
#include "platform/base/zrb_uuid.h"

namespace {

// Seeds the default rows of the monitoring dashboard, or completes them where they already exist,
// inside one transaction that is committed whole or rolled back whole. The order is report group,
// dimensions with their links to the groups, rows lacking a group, then the threshold and rows
// lacking a threshold or dimension. Statements go through helpers that trace the SQL first and
// keep the failure reason in error_, so the steps just return false. While ddlCapture_ is set, the
// helpers read nothing and answer as for an empty repository, which makes the insert branches run.
struct DefaultDimension {
  int id;  // -1: a new id from the DIMENS counter
  const char* name;
  const char* description;
};

// Order matters: dimensions without a fixed id draw from the counter in this sequence when they
// are missing.
constexpr DefaultDimension defaultDimensions[] = {
    {1, "Accuracy", ""},   {-1, "Consistency", ""}, {-1, "Structure", ""},
    {-1, "Integrity", ""}, {-1, "Validity", ""},    {-1, "Completeness", ""},
};

// Besides being a group id, this 1 is also bound as a DIM_ID in the cleanup of dimensions and in
// the last update.
constexpr int kDefaultGroup = 1;
constexpr int kDefaultThreshold = 1;

}  // namespace

bool RepositoryImpl::ensureDefaultDashboard() {
  // A begin that failed opened nothing, so there is nothing to end.
  if (!dataAccess_->beginTransaction()) {
    recordFailure();
    return false;
  }
  if (!ensureDefaultDashboardObjects()) {
    // No recordFailure here: the helpers stored the reason when their statement failed, before
    // this rollback.
    dataAccess_->endTransaction(false);
    return false;
  }
  if (!dataAccess_->endTransaction(true)) {
    // A failed commit is reported by no helper, so its reason is stored here.
    recordFailure();
    return false;
  }
  return true;
}

// Runs inside the caller's transaction and leaves ending it to the caller. It can be repeated:
// existence counts choose between insert and update, and links already present are skipped.
bool RepositoryImpl::ensureDefaultDashboardObjects() {
  const ZrbString rptgrp = dataAccess_->getTableName("RPTGRP", true);
  const ZrbString dimens = dataAccess_->getTableName("DIMENS", true);
  const ZrbString dimgrp = dataAccess_->getTableName("DIMGRP", true);
  const ZrbString thrhld = dataAccess_->getTableName("THRHLD", true);
  const ZrbString jbrume = dataAccess_->getTableName("JBRUME", true);

  int count = 0;
  if (!singletonTraced(zrbStringFormat("SELECT COUNT(*) FROM %s WHERE GRP_ID=?", rptgrp),
                       {kDefaultGroup}, &count))
    return false;
  if (count == 0) {
    if (!execTraced(zrbStringFormat("INSERT INTO %s (GRP_ID, GRP_NAME, GRP_DESC, INTNUM, INTLEN, "
                                    "THR_ID, UUID, CRDAT, EDDAT, FLDR_ID) "
                                    "VALUES (?,?,?,?,?,?,?,?,?,?)",
                                    rptgrp),
                    {kDefaultGroup, "Default", "Default dashboard", 7, 24, kDefaultThreshold,
                     zrbGetUUID(), ZrbDate::currentDate(), ZrbDate::currentDate(), 0}))
      return false;
  } else if (count == 1) {
    // An existing group 1 only gets its description reset; its name, intervals and threshold stay
    // as they are.
    if (!execTraced(zrbStringFormat("UPDATE %s SET GRP_DESC=? WHERE GRP_ID=?", rptgrp),
                    {"Default dashboard", kDefaultGroup}))
      return false;
  }
  // Group 1 was written with a constant id instead of one drawn from the counter, so the counter
  // is adjusted whether the row is new or old.
  if (!raiseIdCounter("RPTGRP", kDefaultGroup)) return false;

  // Must precede the dimension loop: a row "Default" holding id 1 would make ensureDimension count
  // one holder and give Accuracy a new id instead of 1.
  if (!execTraced(zrbStringFormat("DELETE FROM %s WHERE DIM_ID=? AND DIM_NAME=?", dimens),
                  {kDefaultGroup, "Default"}))
    return false;

  // Read after group 1 is ensured, so a group inserted just above is linked as well.
  std::vector<int> groups;
  if (!readReportGroups(rptgrp, groups)) return false;
  for (const DefaultDimension& entry : defaultDimensions) {
    int id = 0;
    if (!ensureDimension(dimens, entry.id, entry.name, entry.description, id)) return false;
    for (int group : groups) {
      int links = 0;
      if (!singletonTraced(
              zrbStringFormat("SELECT COUNT(*) FROM %s WHERE DIM_ID=? AND GRP_ID=?", dimgrp),
              {id, group}, &links))
        return false;
      // A link already there keeps its own threshold and weight.
      if (links != 0) continue;
      if (!execTraced(zrbStringFormat(
                          "INSERT INTO %s (DIM_ID, GRP_ID, THR_ID, WGHT) VALUES (?,?,?,?)", dimgrp),
                      {id, group, kDefaultThreshold, 1.0}))
        return false;
    }
  }

  if (!execTraced(zrbStringFormat("UPDATE %s SET GRP_ID=? WHERE GRP_ID IS NULL",
                                  dataAccess_->getTableName("EXEC", true)),
                  {kDefaultGroup}))
    return false;

  if (!singletonTraced(zrbStringFormat("SELECT COUNT(*) FROM %s WHERE THR_ID=?", thrhld),
                       {kDefaultThreshold}, &count))
    return false;
  // The three ranges as NAME_n, START_n, END_n, COLOR_n; the first two ends are integers.
  const std::vector<StatementParam> ranges = {"Low", 0.1, 90,     1,    "Medium", 90.1,
                                              98,    3,   "High", 98.1, 100.1,    4};
  if (count == 0) {
    std::vector<StatementParam> values = {kDefaultThreshold,
                                          "Default",
                                          "Default threshold",
                                          zrbGetUUID(),
                                          ZrbDate::currentDate(),
                                          ZrbDate::currentDate(),
                                          0};
    // The values must follow the column list: 7 leading ones plus 3 ranges of 4 make the 19
    // markers.
    values.insert(values.end(), ranges.begin(), ranges.end());
    if (!execTraced(
            zrbStringFormat("INSERT INTO %s (THR_ID, THR_NAME, THR_DESC, UUID, CRDAT, EDDAT, "
                            "FLDR_ID, NAME_0, START_0, END_0, COLOR_0, NAME_1, START_1, END_1, "
                            "COLOR_1, NAME_2, START_2, END_2, COLOR_2) "
                            "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                            thrhld),
            values))
      return false;
  } else if (count == 1) {
    // Here the 12 range values come first and the id last, matching the 13 markers. The ranges of
    // an existing threshold 1 are overwritten, while its name and description stay.
    std::vector<StatementParam> values = ranges;
    values.push_back(kDefaultThreshold);
    if (!execTraced(zrbStringFormat("UPDATE %s SET NAME_0=?, START_0=?, END_0=?, COLOR_0=?, "
                                    "NAME_1=?, START_1=?, END_1=?, COLOR_1=?, NAME_2=?, "
                                    "START_2=?, END_2=?, COLOR_2=? WHERE THR_ID=?",
                                    thrhld),
                    values))
      return false;
  }
  if (!raiseIdCounter("THRHLD", kDefaultThreshold)) return false;

  for (const ZrbString* table : {&rptgrp, &dimgrp, &jbrume}) {
    if (!execTraced(zrbStringFormat("UPDATE %s SET THR_ID=? WHERE THR_ID IS NULL", *table),
                    {kDefaultThreshold}))
      return false;
  }
  return execTraced(zrbStringFormat("UPDATE %s SET DIM_ID=? WHERE DIM_ID IS NULL", jbrume),
                    {kDefaultGroup});
}

// Appends to groups, so the caller passes an empty vector. The ids are collected before any link
// is inserted.
bool RepositoryImpl::readReportGroups(const ZrbString& rptgrp, std::vector<int>& groups) {
  // A script is for an empty repository, whose only group is the default one.
  if (ddlCapture_) {
    groups = {kDefaultGroup};
    return true;
  }
  const ZrbString sql = zrbStringFormat("SELECT GRP_ID FROM %s", rptgrp);
  callback_->trace(sql);
  ReposCursorPtr cursor(dataAccess_->paramSelect(sql));
  if (cursor == nullptr || !cursor->cacheAll()) {
    recordFailure();
    return false;
  }
  int step;
  while ((step = cursor->next()) == kReposCursorRow) groups.push_back(cursor->getInt(0));
  if (step != kReposCursorEnd) {
    recordFailure();
    return false;
  }
  return true;
}

// Finds a dimension by name or inserts it, and returns its id either way. Accuracy asks for id 1:
// if another dimension holds 1, holders is 1, fixed turns false and the id comes from the DIMENS
// counter.
bool RepositoryImpl::ensureDimension(const ZrbString& dimens, int fixedId, const char* name,
                                     const char* description, int& id) {
  if (!ddlCapture_) {
    const ZrbString sql = zrbStringFormat("SELECT DIM_ID FROM %s WHERE DIM_NAME=?", dimens);
    callback_->trace(sql);
    ReposCursorPtr cursor(dataAccess_->paramSelect(sql, {name}));
    // A missing cursor is folded into the error step, so one branch handles both failures.
    const int step = cursor == nullptr ? kReposCursorError : cursor->next();
    if (step == kReposCursorError) {
      recordFailure();
      return false;
    }
    if (step == kReposCursorRow) {
      // The first row of that name wins, and its description is left alone.
      id = cursor->getInt(0);
      return true;
    }
  }
  // The fixed id only while no other dimension holds it; else a new one like the others.
  bool fixed = fixedId > 0;
  if (fixed) {
    int holders = 0;
    if (!singletonTraced(zrbStringFormat("SELECT COUNT(*) FROM %s WHERE DIM_ID=?", dimens),
                         {fixedId}, &holders))
      return false;
    fixed = holders == 0;
  }
  if (fixed) {
    id = fixedId;
    if (!raiseIdCounter("DIMENS", fixedId)) return false;
  } else {
    ZrbDatavar newId;
    if (!takeNextId("DIMENS", &newId)) {
      recordFailure();
      return false;
    }
    id = newId.asInt();
  }
  return execTraced(
      zrbStringFormat("INSERT INTO %s (DIM_ID, DIM_NAME, DIM_DESC, UUID, CRDAT, "
                      "EDDAT, FLDR_ID) VALUES (?,?,?,?,?,?,?)",
                      dimens),
      {id, name, description, zrbGetUUID(), ZrbDate::currentDate(), ZrbDate::currentDate(), 0});
}

// Tracing comes before execution, so a failing statement still appears in the trace, followed by
// its reason.
bool RepositoryImpl::execTraced(const ZrbString& sql, ReposValueList values, int* rowsAffected) {
  callback_->trace(sql);
  if (dataAccess_->paramExec(sql, rowsAffected, values)) return true;
  recordFailure();
  return false;
}

bool RepositoryImpl::singletonTraced(const ZrbString& sql, ReposValueList values, int* result) {
  // A script is written for an empty database: nothing is read from the connected one.
  if (ddlCapture_) {
    *result = 0;
    // A count of 0 steers callers to their inserts, so the script creates the group, the links and
    // the threshold instead of updating them.
    return true;
  }
  callback_->trace(sql);
  if (dataAccess_->paramSingleton(sql, result, values)) return true;
  recordFailure();
  return false;
}

// Takes the data access's last error, or its general message when that is empty. Call it right
// after the failing call, before another one can change what the data access reports.
void RepositoryImpl::recordFailure() {
  ZrbString reason = dataAccess_->getLastError();
  if (reason.isEmpty()) reason = dataAccess_->getErrorMessage();
  error_ = reason;
  callback_->trace(reason);
}
