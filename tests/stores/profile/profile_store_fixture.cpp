/*
 * Writes a small, predictable profile run through the store's own inserts and turns cursors into
 * text that tests can compare. seedRun goes from report to job to source to tables to fields,
 * since each insert needs the id the one before it handed out. Metric values derive from metric
 * number and field id, so a test can work out the expected text without reading it first.
 */
#include "tests/stores/profile/profile_store_fixture.h"

#include <gtest/gtest.h>

#include "tests/support/store_probe.h"

// Must stay in step with metricValue. For field 12, metric 3 gives "3012", metric 4 gives "4.5"
// and metric 5 gives "t5'12", whose quote would break a statement that pasted it in unescaped.
std::string metricText(int n, int fieldId) {
  switch (n % 3) {
    case 0:
      return std::to_string(n * 1000 + fieldId);
    case 1:
      return std::to_string(n) + ".5";
    default:
      return "t" + std::to_string(n) + "'" + std::to_string(fieldId);
  }
}

ZrbDatavar metricValue(int n, int fieldId) {
  switch (n % 3) {
    case 0:
      return ZrbDatavar(n * 1000 + fieldId);
    case 1:
      return ZrbDatavar(n + 0.5);
    default:
      return ZrbDatavar(ZrbString(metricText(n, fieldId)));
  }
}

SeededRun seedRun(ProfileRepositoryDataAccess& store, const RunSeed& seed) {
  SeededRun run;
  run.report = seed.report;
  if (run.report == -1) {
    EXPECT_TRUE(store.insertReport(seed.profileJob, 0, "Report", seed.date, "ann", &run.report));
  }
  EXPECT_TRUE(store.insertJob("run", seed.date, run.report, &run.job));
  EXPECT_TRUE(store.insertDataSource(run.job, seed.dsn, "DSN=" + seed.dsn, seed.kind, &run.dsn));
  for (const std::string& name : seed.tables) {
    int table = -1;
    EXPECT_TRUE(store.insertTable(run.dsn, seed.catalog, seed.schema, name, "", "", "", 1, &table));
    run.tables.push_back(table);
    // Added even when the seed has no fields, so fields[t] keeps matching tables[t].
    std::vector<int>& fields = run.fields.emplace_back();
    for (const std::string& fieldName : seed.fields) {
      int field = -1;
      EXPECT_TRUE(store.insertField(run.dsn, table, fieldName, "S", &field));
      fields.push_back(field);
      for (int n = 0; seed.metrics && n < kStandardFieldMetricCount; ++n) {
        EXPECT_TRUE(store.setFieldMetric(field, n, metricValue(n, field)));
      }
    }
  }
  return run;
}

std::vector<std::string> ProfileStoreTest::all(ReposDataAccessCursor* cursor) {
  EXPECT_NE(cursor, nullptr);
  return cursorRows(cursor);
}

std::vector<std::string> ProfileStoreTest::column(ReposDataAccessCursor* cursor, int column) {
  std::vector<std::string> values;
  EXPECT_NE(cursor, nullptr);
  // EXPECT_NE records a failure but does not return, so the null cursor has to be stopped here.
  if (cursor == nullptr) return values;
  while (cursor->next() == kReposCursorRow) values.push_back(cursor->getString(column).str());
  cursor->release();
  return values;
}
