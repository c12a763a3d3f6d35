// The parts of many rules read at once, for the exports that carry a rule's contents for every
// rule they name: one statement per part and list of ids instead of one per rule.

#include <algorithm>
#include <string>

#include "stores/common/common_rdaimpl.h"
#include "stores/common/common_tables.h"

namespace {

// The statement of a part around its list of markers: its start up to "IN (" and what follows
// the list.
struct PartStatement {
  // Still a format: its %s markers are filled from partNames, so both functions must agree on the
  // number and order of names for each part.
  std::string_view head;
  std::string_view tail;
};

PartStatement partStatement(CommonRDAImpl::RulePart part) {
  switch (part) {
    case CommonRDAImpl::RulePart::kRules:
      return {"SELECT %s FROM %s WHERE RU_ID IN (", ")"};
    case CommonRDAImpl::RulePart::kFields:
      return {
          "SELECT A.FI_NAME, A.FI_DESC, B.RF_SEQ, B.RU_ID FROM %s A INNER JOIN %s B ON "
          "A.FI_NAME=B.FI_NAME WHERE B.RU_ID IN (",
          ") ORDER BY B.RU_ID"};
    case CommonRDAImpl::RulePart::kCustomMetrics:
      return {
          "SELECT A.CM_ID, A.CM_DESC, A.CM_PREXP, A.CM_EXP, A.CM_POSTXP, B.RM_SEQ, B.RU_ID "
          "FROM %s A INNER JOIN %s B ON A.CM_ID=B.CM_ID WHERE B.RU_ID IN (",
          ") ORDER BY B.RU_ID, A.CM_DESC"};
    case CommonRDAImpl::RulePart::kMetricFields:
      // The ids here are those of custom metrics, not of rules as in the other parts.
      return {"SELECT CM_FLDNM, CM_TYPE, CM_ID FROM %s WHERE CM_ID IN (",
              ") ORDER BY CM_ID, CM_FLDNM"};
    case CommonRDAImpl::RulePart::kFieldMaps:
      return {"SELECT %s FROM %s WHERE RU_ID IN (", ") ORDER BY RU_ID, CM_ID, CM_FLDNM"};
  }
  return {};
}

SqlNames partNames(CommonRDAImpl::RulePart part) {
  switch (part) {
    case CommonRDAImpl::RulePart::kRules:
      return {SqlName::columnsOf(kRULE), kRULE};
    case CommonRDAImpl::RulePart::kFields:
      return {kMFLD, kRUFIME};
    case CommonRDAImpl::RulePart::kCustomMetrics:
      return {kCUSTM, kRUCMME};
    case CommonRDAImpl::RulePart::kMetricFields:
      return {kCMFLD};
    case CommonRDAImpl::RulePart::kFieldMaps:
      return {SqlName::columnsOf(kCMFMAP), kCMFMAP};
  }
  return {};
}

}  // namespace

// Returns true without touching columns or calling onRow when ids is empty. On false, onRow may
// already have received rows from earlier statements or from the one that failed, so a caller must
// not take what it gathered as complete.
bool CommonRDAImpl::readRuleParts(RulePart part, std::vector<int> ids,
                                  std::vector<ZrbString>& columns,
                                  const std::function<void(ReposDataAccessCursor&)>& onRow) {
  if (!hasDataAccess()) return false;
  // Ascending ids make each statement cover a higher range than the one before, so the order by id
  // that most parts ask for holds across statements too. A repeated id must go, since its rows
  // would come twice if the copies fell into different statements.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  const PartStatement statement = partStatement(part);
  const SqlNames names = partNames(part);
  std::vector<StatementParam> values;
  // With a limit of 100, for example, 250 ids would run as statements of 100, 100 and 50.
  for (size_t first = 0; first < ids.size(); first += kIdsPerStatement) {
    const size_t count = std::min(kIdsPerStatement, ids.size() - first);
    std::string format(statement.head);
    // The markers take 2 * count - 1 characters: three ids give "?,?,?", which is five.
    format.reserve(format.size() + count * 2 + statement.tail.size());
    for (size_t i = 0; i < count; ++i) format += i == 0 ? "?" : ",?";
    format += statement.tail;
    values.assign(ids.begin() + static_cast<std::ptrdiff_t>(first),
                  ids.begin() + static_cast<std::ptrdiff_t>(first + count));
    const ReposCursorPtr rows(selectDirect(format, names, values));
    if (rows == nullptr) return false;
    // Every statement of a part selects the same columns, so the first one names them, even when
    // it returns no row.
    if (first == 0) {
      columns.clear();
      for (int column = 0; column < rows->getNumCols(); ++column) {
        columns.push_back(rows->getColName(column));
      }
    }
    int step;
    while ((step = rows->next()) == kReposCursorRow) onRow(*rows);
    // The loop also stops on a failed step, which must not pass for the end of the rows.
    if (step != kReposCursorEnd) {
      logFailure();
      return false;
    }
  }
  return true;
}
