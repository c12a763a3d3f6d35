#ifndef ZORVANEX_TESTS_PLATFORM_DAC_DAC_CONFORMANCE_H_
#define ZORVANEX_TESTS_PLATFORM_DAC_DAC_CONFORMANCE_H_

// The conformance suite every driver of the connection library must pass. A driver's test program
// links the object library zr_dac_conformance and instantiates the suite with its targets:
//
//   INSTANTIATE_TEST_SUITE_P(Pgsql, DacConformanceTest, ::testing::Values(myTarget()),
//                            dacConformanceTargetName);
//
// The tests use only upper-case plain names and qualify every table with the target's schema, so
// engines that fold unquoted names pass as well.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/dac/dac.h"

// A fresh, empty place to work in for one test: a new file, or a new schema that the destructor
// drops.
class DacConformanceDatabase {
 public:
  virtual ~DacConformanceDatabase() = default;
  virtual std::string connectionText() const = 0;
  // The schema the tables go in; empty where the engine has none.
  virtual std::string schema() const = 0;
};

struct DacConformanceTarget {
  std::string name;  // letters and digits: part of the test names
  // A new database for one test, or null with skipReason set when the engine is not available.
  std::function<std::unique_ptr<DacConformanceDatabase>(std::string* skipReason)> open;
};

// Test names and ctest show the target by its name.
void PrintTo(const DacConformanceTarget& target, std::ostream* out);

// Every row of a query on a connection, read to its end; a failed query or read is a test failure.
std::vector<std::vector<ZrbDatavar>> dacQueryRows(DacConnection* on, const std::string& sql);

std::string dacConformanceTargetName(const ::testing::TestParamInfo<DacConformanceTarget>& info);

class DacConformanceTest : public ::testing::TestWithParam<DacConformanceTarget> {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A table name qualified with the target's schema, for SQL written by the test.
  std::string table(const std::string& name) const;
  const std::string& schema() const { return schema_; }
  DacConnection* connection() const { return connection_.get(); }
  // Another session with the same database.
  DacPtr<DacConnection> openSecondConnection();

  // Runs one statement on the main connection, failing the test on error.
  void execute(const std::string& sql);
  // All rows of a query on a connection (the main one by default).
  std::vector<std::vector<ZrbDatavar>> queryRows(const std::string& sql,
                                                 DacConnection* on = nullptr);
  int64_t countRows(const std::string& tableName, DacConnection* on = nullptr);

  // Creates T with an integer key ID, a real R and a text S through a table definition.
  void createSampleTable(const std::string& name);

 private:
  std::unique_ptr<DacConformanceDatabase> database_;
  std::string schema_;
  DacPtr<DacDataSource> dataSource_;
  ZrbString sourceName_;
  DacPtr<DacConnection> connection_;
};

#endif  // ZORVANEX_TESTS_PLATFORM_DAC_DAC_CONFORMANCE_H_
