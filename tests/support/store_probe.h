#ifndef ZORVANEX_TESTS_SUPPORT_STORE_PROBE_H_
#define ZORVANEX_TESTS_SUPPORT_STORE_PROBE_H_

// A store with nothing of its own, whose store-level pieces the tests call directly.

#include <string>
#include <string_view>
#include <vector>

#include "stores/kit/base_rda_impl.h"
#include "zorvanex/zr_release_ptr.h"

class ProbeStore final : public BaseRDAImpl {
 public:
  explicit ProbeStore(ReposDataAccess* dataAccess) : BaseRDAImpl(dataAccess) {}

  using BaseRDAImpl::count;
  using BaseRDAImpl::deleteObject;
  using BaseRDAImpl::exec;
  using BaseRDAImpl::execEach;
  using BaseRDAImpl::exists;
  using BaseRDAImpl::failWithText;
  using BaseRDAImpl::find;
  using BaseRDAImpl::firstRow;
  using BaseRDAImpl::hasDataAccess;
  using BaseRDAImpl::insertUnlessFound;
  using BaseRDAImpl::insertWithId;
  using BaseRDAImpl::inTransaction;
  using BaseRDAImpl::preparedExec;
  using BaseRDAImpl::preparedSelect;
  using BaseRDAImpl::readIdByKey;
  using BaseRDAImpl::readIdByText;
  using BaseRDAImpl::readInt;
  using BaseRDAImpl::runCascade;
  using BaseRDAImpl::select;
  using BaseRDAImpl::selectAll;
  using BaseRDAImpl::sqlText;
  using BaseRDAImpl::statement;
  using BaseRDAImpl::textCondition;
  using BaseRDAImpl::whereName;
  using BaseRDAImpl::whereText;
};

// The earlier name of ZrRelease in these tests.
using StoreRelease = ZrRelease;

// The tables of the repository object types (explorations, profile jobs, rules, tasks, sources,
// dimensions, dashboards, thresholds).
inline std::vector<std::string_view> objectTypeTables() {
  return {"MPRJ", "JSETUP", "RULE", "MJOB", "EXSRC", "DIMENS", "RPTGRP", "THRHLD"};
}

// Every row of a cursor as text (values joined by '|'); the cursor is released.
std::vector<std::string> cursorRows(ReposDataAccessCursor* cursor);

#endif  // ZORVANEX_TESTS_SUPPORT_STORE_PROBE_H_
