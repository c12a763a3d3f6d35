#ifndef ZORVANEX_SERVICES_LINEAGE_STATEMENTS_H_
#define ZORVANEX_SERVICES_LINEAGE_STATEMENTS_H_

#include "services/impact_analysis_impl.h"
#include "stores/kit/base_rda_impl.h"
#include "stores/kit/store_tables.h"

// The statements the analysis runs itself, on the repository's data access.
class RepositoryImpactAnalysisImpl::LineageStatements final : public BaseRDAImpl {
 public:
  using BaseRDAImpl::BaseRDAImpl;
  using BaseRDAImpl::inTransaction;

  // Every resource no dependency names, in one statement: atomic by itself, and it sees the
  // dependencies as they are when it runs. Two NOT EXISTS over the indexed columns rather than
  // NOT IN over their union: a server that cannot hash the union in memory would compare every
  // resource with every dependency, and a NULL in the union would make NOT IN keep every row.
  bool removeUnused() {
    return exec(
        "DELETE FROM %s WHERE NOT EXISTS (SELECT 1 FROM %s D WHERE D.RCS_ID = %s.RCS_ID) AND NOT "
        "EXISTS (SELECT 1 FROM %s D WHERE D.RCS_USED = %s.RCS_ID)",
        {kIMPRCS, kIMPDEP, kIMPRCS, kIMPDEP, kIMPRCS});
  }
  bool removeAll() {
    return inTransaction([&] { return execEach("DELETE FROM %s", {kIMPDEP, kIMPRCS}); });
  }
  // The resources linked to id in either direction (that it uses or that use it).
  bool countLinks(int id, int* links) {
    return count(
        "SELECT COUNT(*) FROM %s WHERE RCS_ID IN (SELECT RCS_USED FROM %s WHERE RCS_ID = ? "
        "UNION SELECT RCS_ID FROM %s WHERE RCS_USED = ?)",
        {kIMPRCS, kIMPDEP, kIMPDEP}, {id, id}, links);
  }
  bool removeResource(int id) { return exec("DELETE FROM %s WHERE RCS_ID = ?", kIMPRCS, {id}); }
  bool rename(int id, const ZrbString& name) {
    return exec("UPDATE %s SET RCS_NM = ? WHERE RCS_ID = ?", kIMPRCS, {name, id});
  }
  // Rows (RU_UUID, RU_ID, RU_DESC) of a rule.
  enum RuleRowColumn : int { kRuleUuid = 0, kRuleId = 1, kRuleName = 2 };
  ReposDataAccessCursor* ruleRows(int id) {
    return select("SELECT RU_UUID,RU_ID,RU_DESC FROM %s WHERE RU_ID=?", kRULE, {id});
  }
  // Rows (EV_CODE, EV_DATA) of the events of a rule in a task.
  enum RuleEventColumn : int { kEventCode = 0, kEventData = 1 };
  ReposDataAccessCursor* ruleEvents(int task, int rule) {
    return select("SELECT EV_CODE, EV_DATA FROM %s WHERE JB_ID=? AND RU_ID=?", kRULEVT,
                  {task, rule});
  }
};

template <typename Body>
bool RepositoryImpactAnalysisImpl::inOneTransaction(Body&& body, Where where) {
  const unsigned before = failures_;
  if (statements_->inTransaction(body)) return true;
  if (failures_ == before) failFromDataAccess(where);
  return false;
}

#endif  // ZORVANEX_SERVICES_LINEAGE_STATEMENTS_H_
