#ifndef ZORVANEX_TESTS_STORES_EXPLORER_EXPLORER_STORE_FIXTURE_H_
#define ZORVANEX_TESTS_STORES_EXPLORER_EXPLORER_STORE_FIXTURE_H_

// An explorer store over a real repository on each engine, reached through a forwarding data
// access so a test can make one call fail, with the project tables and the repository's INFO row
// (under which changes are announced).

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "stores/explorer/explorer_rdaimpl.h"
#include "tests/support/store_fixture.h"
#include "tests/support/store_probe.h"

// The tables a project's deletion empties, in its order.
inline constexpr const char* kProjectChildTables[] = {
    "MIDDEF", "MDEFVL", "MPKEY",  "MPKFLD", "MFKEY",  "MFKFLD", "MSP",    "MSPFLD",
    "MINDEX", "MSMPLG", "MDRLMD", "MPRJDB", "MPJTBL", "MPJFLD", "MPJPRF", "MNOTES",
    "MMATC1", "MMATC2", "MMATC3", "MMATC4", "MMATC5", "MMATC6", "MMDEFS", "MPJFL2"};

class ExplorerStoreTest : public ForwardedStoreTest<ExplorerRDAImpl> {
 protected:
  StoreTables tables() const override {
    StoreTables tables{"INFO", "FOLDER", "MPRJ", "MDBCON", "MTABLE", "MDFLD"};
    tables.insert(tables.end(), std::begin(kProjectChildTables), std::end(kProjectChildTables));
    return tables;
  }
  void SetUp() override {
    ForwardedStoreTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    insertRepositoryInfo();
  }

  // The rows of a project in a table (MMATC5 keeps the project id as a text).
  size_t projectRows(const char* key, int project) {
    const StatementParam id = std::string(key) == "MMATC5" ? StatementParam(std::to_string(project))
                                                           : StatementParam(project);
    return query("SELECT PRJ_ID FROM " + table(key) + " WHERE PRJ_ID=?", {id}).size();
  }
};

#endif  // ZORVANEX_TESTS_STORES_EXPLORER_EXPLORER_STORE_FIXTURE_H_
