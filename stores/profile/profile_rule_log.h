#ifndef ZORVANEX_STORES_PROFILE_PROFILE_RULE_LOG_H_
#define ZORVANEX_STORES_PROFILE_PROFILE_RULE_LOG_H_

// The business-rule row log (PBRLOG): the rows of a table that failed a rule, written through one
// INSERT prepared at the outermost begin and reused for every row, inside one transaction level of
// the data access. Begins and ends nest by a counter (one pair per table, one per rule inside
// it, say): only the outermost begin opens the level and prepares, only the outermost end
// releases the statement and commits.
//
// A row that cannot be written rolls the log's level back at once and marks the log failed: later
// rows are refused without running, every end answers false, and the outermost end releases the
// statement and has no level left to end. So a log is committed whole or not at all, also inside
// a caller's transaction, whose commit then fails.
//
// The profile store owns one object of this class and calls it from its own operations, one
// thread at a time, with its data access.

#include "dataaccess/repos_data_access.h"
#include "zorvanex/zrb_string.h"

class ProfileRDAImpl;

class BusinessRuleLog {
 public:
  // store owns this object and outlives it.
  explicit BusinessRuleLog(ProfileRDAImpl& store) : store_(store) {}
  BusinessRuleLog(const BusinessRuleLog&) = delete;
  BusinessRuleLog& operator=(const BusinessRuleLog&) = delete;

  // Opens the log, or one more level of an open one. False (logged) without a data access, when
  // the level or the INSERT cannot be had, and on an open log that failed (RL1841).
  bool begin();
  // Writes one row. False (logged) without a data access, without an open log (RL1840), on a
  // failed log (RL1841), and when the row cannot be written, which fails the log.
  bool add(int tableId, int ruleId, int instance, int logId, int pieceSequence,
           const ZrbString& data);
  // Ends one level; the outermost end commits. False (logged) without a data access, without an
  // open log (RL1842), on a failed log and when the commit fails.
  bool end();
  // Rolls an open log back (RL1843 at level 4), as the store goes; nothing when none is open.
  void abandon();

 private:
  // Releases the statement and clears the log's state.
  void close();

  ProfileRDAImpl& store_;
  ReposStatementPtr statement_;
  // How many levels of the log are open.
  int nesting_ = 0;
  // A row of the open log failed: its level is rolled back already.
  bool failed_ = false;
};

#endif  // ZORVANEX_STORES_PROFILE_PROFILE_RULE_LOG_H_
