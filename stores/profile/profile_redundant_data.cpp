// Redundant-data analysis: a run's configurations (RDACFG), each a group of fields compared with
// one another (FLDRDA), optionally by a match-code definition (MATCH), and the figures of every
// compared pair (RDARES), kept in the orientation they were stored in.

#include <string>

#include "platform/messages/zrb_messages.h"
#include "stores/profile/profile_rdaimpl.h"
#include "stores/profile/profile_tables.h"

namespace {

// A configuration with its match-code definition; one without comes back with NULLs.
constexpr const char* kConfigurations =
    "SELECT %s, b.MC_DEF, b.MC_SENS, b.MC_LOC FROM %s a LEFT OUTER JOIN %s b ON a.MC_ID=b.MC_ID "
    "WHERE ";

// A pair's figures seen from the other side: the same positions with left and right exchanged.
constexpr const char* kTurnedResultColumns =
    "FLD_IDR, FLD_IDL, RGTCNT, LFTCNT, RGTSUM, LFTSUM, DMATCH, DRSUM, DLSUM, JOB_ID, RDACFGID";

}  // namespace

// Takes the new id first, then checks the match code, so an id is drawn even when the check fails
// and no row is written. Passing -1 means the configuration has no match code and skips the check.
// The caller's configId is set only after the INSERT succeeds and may be null when the id isn't
// wanted.
bool ProfileRDAImpl::insertRDACfg(int jobId, const ZrbString& name, const ZrbString& description,
                                  int matchCodeId, int* configId) {
  int newId = 0;
  if (!nextId(kRDACFG.key, &newId)) return false;
  if (matchCodeId != -1) {
    // The cursor is held by a smart pointer, so each early return below releases it. A null cursor
    // counts as a read error, not as an unknown code.
    const ReposCursorPtr definition(getMatchCode(matchCodeId));
    // A failed read keeps its own reason; only a read without a row names the code unknown.
    const int step = definition == nullptr ? kReposCursorError : definition->next();
    if (step == kReposCursorError) return false;
    if (step != kReposCursorRow) {
      failWithMessage(ZRMSG_RL_MATCH_CODE_UNKNOWN, nullptr);
      return false;
    }
  }
  // With no match code, -1 itself is stored in MC_ID rather than NULL. The outer join in
  // kConfigurations still returns such a row, with NULL match-code columns as long as no
  // definition has the id -1.
  if (!exec("INSERT INTO %s (RDACFGID, RDACFGNM, RDACFGDS, MC_ID, JOB_ID) VALUES (?,?,?,?,?)",
            kRDACFG, {newId, stored(name), stored(description), matchCodeId, jobId})) {
    return false;
  }
  if (configId != nullptr) *configId = newId;
  return true;
}

// The row's contents are ignored, hence the empty reader; only the three-way outcome matters. It
// keeps "not there" apart from "could not look", which addFieldToRDACfg depends on.
RowRead ProfileRDAImpl::findRDACfgField(int fieldId, int configId) {
  return firstRow("SELECT %s FROM %s WHERE FLD_ID=? AND RDACFGID=?",
                  {SqlName::columnsOf(kFLDRDA), kFLDRDA}, {fieldId, configId},
                  [](ReposDataAccessCursor&) {});
}

// Adding a field that is already in the configuration succeeds without a second row, so callers
// may repeat the call.
bool ProfileRDAImpl::addFieldToRDACfg(int jobId, int fieldId, int configId) {
  // A failed lookup inserts nothing: the pair might be stored already.
  switch (findRDACfgField(fieldId, configId)) {
    case RowRead::kRow:
      return true;
    case RowRead::kError:
      return false;
    case RowRead::kNoRow:
      break;
  }
  return exec("INSERT INTO %s (FLD_ID, RDACFGID, JOB_ID) VALUES (?,?,?)", kFLDRDA,
              {fieldId, configId, jobId});
}

// All arguments are ints, so the compiler can't catch a swapped pair. A call with left count 100,
// left sum 40, right count 80 and right sum 30 binds 100, 80, 40, 30 to LFTCNT, RGTCNT, LFTSUM,
// RGTSUM.
bool ProfileRDAImpl::insertRDAResult(int jobId, int configId, int leftFieldId, int rightFieldId,
                                     int leftCount, int leftSum, int rightCount, int rightSum,
                                     int distinctMatches, int distinctLeftSum,
                                     int distinctRightSum) {
  // The arguments give each side's count and sum together; the columns give both counts first.
  return exec(
      "INSERT INTO %s (FLD_IDL, FLD_IDR, LFTCNT, RGTCNT, LFTSUM, RGTSUM, DMATCH, DLSUM, DRSUM, "
      "JOB_ID, RDACFGID) VALUES (?,?,?,?,?,?,?,?,?,?,?)",
      kRDARES,
      {leftFieldId, rightFieldId, leftCount, rightCount, leftSum, rightSum, distinctMatches,
       distinctLeftSum, distinctRightSum, jobId, configId});
}

// The configuration columns carry the alias "a" because both joined tables have an MC_ID, which
// would be ambiguous without it.
ReposDataAccessCursor* ProfileRDAImpl::getRDACfgsOfJob(int jobId) {
  return select(std::string(kConfigurations) + "a.JOB_ID=?",
                {SqlName::columnsOf(kRDACFG, "a"), kRDACFG, kMATCH}, {jobId});
}

// The name goes through stored() just as it does on insert and update, so the comparison uses the
// same form that was written.
ReposDataAccessCursor* ProfileRDAImpl::findRDACfg(const ZrbString& name, int jobId) {
  // The statement already contains its WHERE, so whereOpened() has to tell the builder before the
  // name condition is appended.
  ReposSqlBuilder query = statement(std::string(kConfigurations) + "a.JOB_ID=?",
                                    {SqlName::columnsOf(kRDACFG, "a"), kRDACFG, kMATCH}, {jobId});
  return select(whereText(query.whereOpened(), kRDACFG, "RDACFGNM", stored(name), true, "a"));
}

ReposDataAccessCursor* ProfileRDAImpl::getRDACfg(int configId) {
  return select(std::string(kConfigurations) + "a.RDACFGID=?",
                {SqlName::columnsOf(kRDACFG, "a"), kRDACFG, kMATCH}, {configId});
}

// DISTINCT returns a configuration once even if several field rows match. Unlike the other
// configuration queries, this one doesn't join the match-code definition, so its rows lack those
// trailing columns.
ReposDataAccessCursor* ProfileRDAImpl::getRDACfgsOfField(int fieldId) {
  return select("SELECT DISTINCT %s FROM %s a, %s b WHERE a.RDACFGID=b.RDACFGID AND b.FLD_ID=?",
                {SqlName::columnsOf(kRDACFG, "a"), kRDACFG, kFLDRDA}, {fieldId});
}

ReposDataAccessCursor* ProfileRDAImpl::getRDACfgFields(int configId) {
  return select("SELECT %s FROM %s WHERE RDACFGID=?", {SqlName::columnsOf(kFLDRDA), kFLDRDA},
                {configId});
}

// The match-code filter goes through a subquery because the field rows hold only the configuration
// id, while MC_ID is in the configuration table.
ReposDataAccessCursor* ProfileRDAImpl::getRDAFields(int matchCodeId, int fieldId) {
  if (!hasDataAccess()) return nullptr;
  // The first filter keeps the fields of the configurations that compare by that match code.
  const std::string byMatchCode =
      "RDACFGID IN (SELECT RDACFGID FROM " + sqlText("%s", kRDACFG).str() + " WHERE MC_ID=?)";
  ReposSqlBuilder query = selectAll(kFLDRDA);
  // The subquery with its marker is one condition, so its text and its value stay together. The
  // values follow the order of the markers: match code first, then field.
  query.where(byMatchCode, ReposFilter::id(matchCodeId))
      .where("FLD_ID=?", ReposFilter::id(fieldId));
  return preparedSelect(query);
}

// The turned flag changes only the order of the selected columns, for every row returned; it
// doesn't depend on which orientation matched. A row stored as fields 5 and 9 with counts 100 and
// 80 reads as 9, 5, 80, 100 when turned. The caller therefore has to know which way round it wants
// the figures.
ReposDataAccessCursor* ProfileRDAImpl::getRDAResults(int configId, int leftFieldId,
                                                     int rightFieldId, bool turned) {
  ReposSqlBuilder query =
      turned ? statement(std::string("SELECT ") + kTurnedResultColumns + " FROM %s", kRDARES)
             : selectAll(kRDARES);
  query.where("RDACFGID=?", configId);
  // One statement finds the pair in either orientation.
  if (leftFieldId != -1 && rightFieldId != -1) {
    // Both ids must be given for the pair to narrow the result; if either is -1, all results of
    // the configuration come back. The outer parentheses keep the OR from escaping the
    // configuration condition.
    query.whereAll("((FLD_IDL=? AND FLD_IDR=?) OR (FLD_IDL=? AND FLD_IDR=?))",
                   {leftFieldId, rightFieldId, rightFieldId, leftFieldId});
  }
  return select(query);
}

// Deletes from the configuration table only; field rows and results have their own delete methods
// here.
bool ProfileRDAImpl::deleteRDACfg(int configId) {
  return exec("DELETE FROM %s WHERE RDACFGID=?", kRDACFG, {configId});
}

bool ProfileRDAImpl::deleteRDACfg2(int configId) { return deleteRDACfg(configId); }

// All three columns are overwritten on every call, so to change one, pass the current values of
// the others. A matchCodeId of -1 writes the same value that insertRDACfg stores for no match
// code.
bool ProfileRDAImpl::updateRDACfg(int configId, const ZrbString& name, const ZrbString& description,
                                  int matchCodeId) {
  return exec("UPDATE %s SET RDACFGNM=?, RDACFGDS=?, MC_ID=? WHERE RDACFGID=?", kRDACFG,
              {stored(name), stored(description), matchCodeId, configId});
}

bool ProfileRDAImpl::updateRDACfg2(int configId, const ZrbString& name,
                                   const ZrbString& description, int matchCodeId) {
  return updateRDACfg(configId, name, description, matchCodeId);
}

bool ProfileRDAImpl::removeFieldFromRDACfg(int configId, int fieldId) {
  return exec("DELETE FROM %s WHERE RDACFGID=? AND FLD_ID=?", kFLDRDA, {configId, fieldId});
}

// Relies on the id filter treating -1 as no restriction, so that every field row of the
// configuration goes.
bool ProfileRDAImpl::removeFieldsFromRDACfg(int configId) {
  return removeFieldsFromRDACfg2(configId, -1);
}

bool ProfileRDAImpl::removeFieldsFromRDACfg2(int configId, int fieldId) {
  ReposSqlBuilder remove = statement("DELETE FROM %s WHERE RDACFGID=?", kFLDRDA, {configId});
  remove.whereOpened().where("FLD_ID=?", ReposFilter::id(fieldId));
  return preparedExec(remove);
}

// Takes the configuration first, the reverse of findRDACfgField. A failed read also gives false,
// so false alone doesn't prove the field is absent.
bool ProfileRDAImpl::getRDACfgField(int configId, int fieldId) {
  return findRDACfgField(fieldId, configId) == RowRead::kRow;
}

// Works across all configurations but only in the given orientation: for 5 and 9, a row stored as
// 9 and 5 stays.
bool ProfileRDAImpl::deleteRDAResultsOfPair(int leftFieldId, int rightFieldId) {
  return exec("DELETE FROM %s WHERE FLD_IDL=? AND FLD_IDR=?", kRDARES, {leftFieldId, rightFieldId});
}

// Each side is filtered on its own column, so a single id can narrow the delete. Unlike
// getRDAResults, it doesn't look for the pair the other way round.
bool ProfileRDAImpl::deleteRDAResults(int configId, int leftFieldId, int rightFieldId) {
  ReposSqlBuilder remove = statement("DELETE FROM %s WHERE RDACFGID=?", kRDARES, {configId});
  remove.whereOpened()
      .where("FLD_IDL=?", ReposFilter::id(leftFieldId))
      .where("FLD_IDR=?", ReposFilter::id(rightFieldId));
  return preparedExec(remove);
}
