#ifndef ZORVANEX_TESTS_SUPPORT_NULL_OPERATIONS_H_
#define ZORVANEX_TESTS_SUPPORT_NULL_OPERATIONS_H_

// The check every store's operations pass without a data access: each gives its failure value and
// logs exactly one level-5 line, starting with its null line, from the file it stands in.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/log_capture.h"

// Operation has name, fails (runs the operation on the store; true when it gave its failure
// value), nullLine and file (null for defaultFile).
template <typename Store, typename Operation>
void expectEachFailsWithoutDataAccess(Store& store, const std::vector<Operation>& operations,
                                      const char* defaultFile) {
  for (const Operation& operation : operations) {
    LogCapture log;
    EXPECT_TRUE(operation.fails(store)) << operation.name;
    const std::vector<LogRecord> errors = log.atLevel(5);
    ASSERT_EQ(errors.size(), 1u) << operation.name;
    EXPECT_TRUE(errors[0].text.starts_with(operation.nullLine))
        << operation.name << ": " << errors[0].text;
    const std::string file = operation.file != nullptr ? operation.file : defaultFile;
    EXPECT_EQ(errors[0].file, file) << operation.name;
  }
}

// One operation of a store's null check (the checks of the explorer and monitoring stores share
// it): its name, fails (runs the operation; true when it gave its failure value), the file it
// logs from (null for the check's default file) and the start of its line.
template <typename Store>
struct StoreOperation {
  const char* name;
  std::function<bool(Store&)> fails;
  const char* file = nullptr;
  const char* nullLine = "Repository Data Access object is null";
};

// The frame every store shares, logging from the store base.
template <typename Store>
std::vector<StoreOperation<Store>> storeFrameOperations() {
  const char* base = "base_rda_impl.cpp";
  return {
      {"beginTransaction", [](Store& s) { return !s.beginTransaction(false, nullptr); }, base,
       "RL1161:"},
      {"endTransaction", [](Store& s) { return !s.endTransaction(true); }, base, "RL1161:"},
      {"setDDLCallback", [](Store& s) { return s.setDDLCallback(nullptr), true; }, base, "RL1161:"},
  };
}

#endif  // ZORVANEX_TESTS_SUPPORT_NULL_OPERATIONS_H_
