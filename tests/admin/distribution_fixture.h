#ifndef ZORVANEX_TESTS_ADMIN_DISTRIBUTION_FIXTURE_H_
#define ZORVANEX_TESTS_ADMIN_DISTRIBUTION_FIXTURE_H_

// A repository object opened on one engine (a SQLite file straight through the SQLite back end,
// or PostgreSQL in a schema of its own with the table prefix PX), with helpers to make and read
// the distribution tables FRQDST<n>, HSM<n> and HCM<n>.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "admin/repository_impl.h"
#include "tests/dataaccess/rda_engine_fixture.h"
#include "tests/support/scoped_config.h"
#include "tests/support/temp_dir.h"
#include "zorvanex/zr_release_ptr.h"
#include "zorvanex/zr_repository_admin.h"

using RepositoryPtr = ZrReleasePtr<Repository>;
using AdminPtr = ZrReleasePtr<RepositoryAdmin>;

class DistributionRepository {
 public:
  // Null with skipReason set when the engine is not available; null with a test failure when
  // the repository cannot be opened. extraKeys are added to a database's connection text.
  static std::unique_ptr<DistributionRepository> open(RdaEngine engine, std::string* skipReason,
                                                      std::string_view extraKeys = {});
  // A repository made by the administration object's create operation, with its seed rows.
  static std::unique_ptr<DistributionRepository> create(RdaEngine engine, std::string* skipReason);

  RepositoryImpl& repository() { return *static_cast<RepositoryImpl*>(repository_.get()); }
  ReposDataAccess& data() { return *repository().dataAccess(); }
  RdaTestPlace& place() { return *place_; }
  RepositoryAdmin& admin() { return *admin_; }
  bool isDatabase() const { return place_->isDac(); }

  // The physical names of a key: as tables are named in SQL, and as files are named.
  std::string qualified(std::string_view key) { return data().getTableName(key, true).str(); }
  std::string bare(std::string_view key) { return data().getTableName(key, false).str(); }

  // Runs a statement; a failure fails the test.
  void exec(const std::string& sql, ReposValueList values = {});
  // All rows of a query, each as its values joined by '|' (NULL for a NULL), sorted.
  std::vector<std::string> rows(const std::string& sql);
  // The indexes of a table as "name:field" lines, sorted.
  std::vector<std::string> indexes(std::string_view key);
  bool tableExists(std::string_view key);

  // Makes the repository current: every table of both catalogues and the INFO rows of version 6
  // (minor 0) with this uuid, and NCOA 1.
  void makeCurrent(const char* uuid);
  // Every row of every table of both catalogues but KEYVAL, INFO and BIGSTR (UCURID without its
  // BIGSTR counter), as "TABLE|values" lines, sorted; long texts read whole.
  std::vector<std::string> catalogueContent();

  // A frequency table FRQDST<n> (FR_VALUE text, FR_COUNT integer, FR_PCT real) with its indexes
  // and the given rows (value, count, percent; null pointers for NULL).
  struct FrequencyRow {
    const char* value;
    const int64_t* count;
    const double* percent;
  };
  void createFrequencyTable(int n, const std::vector<FrequencyRow>& rows);

 private:
  DistributionRepository() = default;
  // The place, the configuration and the administration object both open and create start from;
  // null when the place is missing (skipReason set) or the test failed.
  static std::unique_ptr<DistributionRepository> prepare(RdaEngine engine, std::string* skipReason);

  TempDir tableSets_;
  ScopedConfig config_;
  std::unique_ptr<RdaTestPlace> place_;
  AdminPtr admin_;
  RepositoryPtr repository_;
};

#endif  // ZORVANEX_TESTS_ADMIN_DISTRIBUTION_FIXTURE_H_
