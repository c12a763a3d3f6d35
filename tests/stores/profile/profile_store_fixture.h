#ifndef ZORVANEX_TESTS_STORES_PROFILE_PROFILE_STORE_FIXTURE_H_
#define ZORVANEX_TESTS_STORES_PROFILE_PROFILE_STORE_FIXTURE_H_

// The profile store over a forwarding data access on the result tables, and a run written through
// the store: a report, a run, one source, its tables and their fields with all 24 metrics.

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "stores/profile/profile_rdaimpl.h"
#include "tests/support/store_fixture.h"

// What seedRun writes.
struct RunSeed {
  int profileJob = 7;
  int report = -1;  // -1: a new report
  std::string dsn = "Sales";
  std::string kind = "N";
  std::string catalog = "cat";
  std::string schema = "dbo";
  std::vector<std::string> tables = {"ORDERS", "ITEMS"};
  std::vector<std::string> fields = {"ID", "NAME", "PRICE"};
  double date = 45000.0;
  // Metric n of a field: an integer, a real or a text by n % 3 (metricText gives it as stored).
  bool metrics = true;
};

// The ids seedRun made; fields[t] are the fields of tables[t], in the order of the seed.
struct SeededRun {
  int report = -1;
  int job = -1;
  int dsn = -1;
  std::vector<int> tables;
  std::vector<std::vector<int>> fields;
};

SeededRun seedRun(ProfileRepositoryDataAccess& store, const RunSeed& seed = {});
// Metric n of the field with this id as seedRun writes it and the store reads it back.
std::string metricText(int n, int fieldId);
ZrbDatavar metricValue(int n, int fieldId);

class ProfileStoreTest : public ForwardedStoreTest<ProfileRDAImpl> {
 protected:
  StoreTables tables() const override {
    return {"REPORT", "JOB", "JOBCFG", "EXELOG", "DSN", "TBL", "FLD", "PKFK", "FLDRDA"};
  }
  // The result tables above and more, for a fixture whose cases also use those.
  StoreTables tablesAnd(std::initializer_list<std::string_view> more) const {
    StoreTables keys = ProfileStoreTest::tables();
    keys.insert(keys.end(), more);
    return keys;
  }
  // The rows of a store's cursor, values joined by '|'; the cursor is released.
  static std::vector<std::string> all(ReposDataAccessCursor* cursor);
  // Column column of every row of a store's cursor.
  static std::vector<std::string> column(ReposDataAccessCursor* cursor, int column);
};

#endif  // ZORVANEX_TESTS_STORES_PROFILE_PROFILE_STORE_FIXTURE_H_
