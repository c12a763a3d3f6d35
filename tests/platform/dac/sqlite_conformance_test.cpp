#include "platform/dac/dac_connection_text.h"
#include "tests/platform/dac/dac_conformance.h"
#include "tests/support/temp_dir.h"

namespace {

// A new SQLite file in a folder of its own; extra keys and a schema name vary the target.
class SqliteConformanceDatabase final : public DacConformanceDatabase {
 public:
  SqliteConformanceDatabase(std::string extra, std::string schema)
      : extra_(std::move(extra)), schema_(std::move(schema)) {}
  std::string connectionText() const override {
    return "FILE=" + dacConnectionTextValue(dir_.file("conformance db;1.sqlite")) +
           ";CREATE=TRUE;ZRXTYPE=SQLITE" + extra_;
  }
  std::string schema() const override { return schema_; }

 private:
  TempDir dir_;
  std::string extra_;
  std::string schema_;
};

DacConformanceTarget sqliteTarget(std::string name, std::string extra, std::string schema) {
  return {std::move(name), [extra, schema](std::string*) {
            return std::make_unique<SqliteConformanceDatabase>(extra, schema);
          }};
}

INSTANTIATE_TEST_SUITE_P(
    Sqlite, DacConformanceTest,
    ::testing::Values(sqliteTarget("File", "", ""),
                      // The schema every file has, named: qualified names all the way through.
                      sqliteTarget("MainSchema", "", "main"),
                      sqliteTarget("BulkCapability", ";CAPABILITY=2;BUSYTIMEOUT=500", "")),
    dacConformanceTargetName);

}  // namespace
