#ifndef ZORVANEX_TESTS_DATAACCESS_RDA_ENGINE_FIXTURE_H_
#define ZORVANEX_TESTS_DATAACCESS_RDA_ENGINE_FIXTURE_H_

// Data accesses on the three engines whose behaviour is meant to be the same: a SQLite file
// through the SQLite back end, the same kind of file through the connection library, and
// PostgreSQL through the connection library (ZR_TEST_PG; skipped without it).

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dataaccess/repos_data_access.h"
#include "platform/dac/dac.h"
#include "tests/support/temp_dir.h"
#include "zorvanex/zr_callbacks.h"

// Receives DDL script statements.
class ScriptRecorder final : public ReposDDLCallback {
 public:
  void writeDDL(const ZrbString& statement) override { statements.push_back(statement.str()); }
  std::vector<std::string> statements;
};

enum class RdaEngine { kSqliteFile, kDacSqlite, kDacPostgres };

void PrintTo(RdaEngine engine, std::ostream* out);
std::string rdaEngineName(const ::testing::TestParamInfo<RdaEngine>& info);

// Creates the tables of catalogue keys (UCURID, BIGSTR, ...) with their keys and indexes through
// the data access's own DDL (createTables over those tables' catalogue rows).
bool createCatalogTables(ReposDataAccess& dataAccess, std::span<const std::string_view> keys,
                         std::string* error);
inline bool createCatalogTables(ReposDataAccess& dataAccess,
                                std::initializer_list<std::string_view> keys, std::string* error) {
  return createCatalogTables(dataAccess,
                             std::span<const std::string_view>(keys.begin(), keys.size()), error);
}

// One test's own place on an engine: a temp folder holding the file, or a PostgreSQL schema
// dropped (with everything in it) at the end.
class RdaTestPlace {
 public:
  // Null with skipReason set when the engine is not available (PostgreSQL without ZR_TEST_PG).
  static std::unique_ptr<RdaTestPlace> open(RdaEngine engine, std::string* skipReason);
  // The place for the running test, or null with the test skipped (the engine is not available)
  // or failed; a fixture's SetUp or a test returns on null.
  static std::unique_ptr<RdaTestPlace> openForTest(RdaEngine engine);
  ~RdaTestPlace();

  RdaEngine engine() const { return engine_; }
  bool isDac() const { return engine_ != RdaEngine::kSqliteFile; }
  // The connection text of a DAC engine with further KEY=VALUE pairs appended.
  std::string connectionText(std::string_view extraKeys = {}) const;
  // The prefix of a DAC engine: the test's schema (PostgreSQL) and a table prefix.
  std::string prefix(std::string_view tablePrefix = {}) const;
  const std::string& schema() const { return schema_; }
  const std::string& file() const { return file_; }

  // A new data access on the place: the first on a SQLite file creates it, later ones open it.
  ReposDataAccessPtr connect(std::string_view extraKeys, std::string_view tablePrefix,
                             ZrbString* error, RepositoryStatusCallback* callback = nullptr);

 private:
  explicit RdaTestPlace(RdaEngine engine) : engine_(engine) {}

  RdaEngine engine_;
  std::unique_ptr<TempDir> dir_;
  std::string file_;
  bool fileMade_ = false;
  std::string server_;
  std::string schema_;
  DacPtr<DacConnection> admin_;
};

// A data access on each engine with UCURID, BIGSTR and KEYVAL in place.
class RdaEngineTest : public ::testing::TestWithParam<RdaEngine> {
 protected:
  void SetUp() override;

  // Another data access on the same place (the file or the schema).
  ReposDataAccessPtr connectAgain(std::string_view extraKeys = {});
  // All rows of a query as text, one string per row with values joined by '|'.
  std::vector<std::string> rows(ReposDataAccess& on, const std::string& sql,
                                ReposValueList values = {});
  // The chunks stored in BIGSTR under a reference, in sequence order.
  std::vector<std::string> chunksOf(const ZrbString& reference);
  std::string lastError() { return dataAccess_->getLastError().str(); }
  bool isDac() const { return place_->isDac(); }
  std::string table(std::string_view key) { return dataAccess_->getTableName(key, true).str(); }

  std::unique_ptr<RdaTestPlace> place_;
  // Extra connection-text pairs of the data accesses of this test (DAC engines).
  std::string extraKeys_;
  ReposDataAccessPtr dataAccess_;
};

#endif  // ZORVANEX_TESTS_DATAACCESS_RDA_ENGINE_FIXTURE_H_
