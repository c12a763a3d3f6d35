#ifndef ZORVANEX_TESTS_SUPPORT_FRESH_REPOSITORY_H_
#define ZORVANEX_TESTS_SUPPORT_FRESH_REPOSITORY_H_

// A repository made by the library's own create operation and opened as current, for tests that
// need real repository tables and seed rows: on a SQLite file in a temp folder, and on PostgreSQL
// (ZR_TEST_PG) in a schema of its own that is dropped at the end.
//
//   class MyStoreTest : public FreshRepositoryTest {};
//   TEST_P(MyStoreTest, Works) { ... repository() ... dataAccess() ... rows("SELECT ...") ... }
//   INSTANTIATE_TEST_SUITE_P(Engines, MyStoreTest,
//                            ::testing::ValuesIn(kFreshRepositoryEngines), freshRepositoryName);

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "dataaccess/repos_data_access.h"
#include "zorvanex/zr_release_ptr.h"
#include "zorvanex/zr_repository.h"
#include "zorvanex/zr_repository_admin.h"

class RepositoryImpl;
class TempDir;

// The earlier name of ZrReleasePtr in these tests.
template <typename T>
using ReleasedObject = ZrReleasePtr<T>;

enum class RepositoryEngine {
  kSqliteFile,  // a file made through the connection library, opened directly
  kPostgres,    // a schema of its own on ZR_TEST_PG, owner "SCHEMA."
};
inline constexpr RepositoryEngine kFreshRepositoryEngines[] = {RepositoryEngine::kSqliteFile,
                                                               RepositoryEngine::kPostgres};
void PrintTo(RepositoryEngine engine, std::ostream* out);
std::string freshRepositoryName(const ::testing::TestParamInfo<RepositoryEngine>& info);

class FreshRepository {
 public:
  // A new repository, created and opened as current. Null with skipReason set when the engine is
  // not available (PostgreSQL without ZR_TEST_PG); any other failure is added to the test.
  // tableSetFolder names the XML table sets applied at creation; empty: none. memoryBacked puts a
  // SQLite file in memory-backed storage (see TempDir), for tests of many commits.
  static std::unique_ptr<FreshRepository> create(RepositoryEngine engine, std::string* skipReason,
                                                 const std::string& tableSetFolder = {},
                                                 bool memoryBacked = false);
  // A place on the engine with nothing created in it yet (an absent file, an empty schema): for
  // tests of create itself.
  static std::unique_ptr<FreshRepository> empty(RepositoryEngine engine, std::string* skipReason);
  ~FreshRepository();
  FreshRepository(const FreshRepository&) = delete;
  FreshRepository& operator=(const FreshRepository&) = delete;

  RepositoryEngine engine() const { return engine_; }
  RepositoryAdmin& admin() { return *admin_; }
  // The opened repository (null for a place made by empty() until reopen()).
  Repository* repository() { return repository_; }
  RepositoryImpl& impl();
  ReposDataAccess& dataAccess();

  // What create and open take: the file path, or the connection text and owner "SCHEMA.".
  const std::string& file() const { return file_; }
  std::string connection() const;
  std::string owner() const;
  const std::string& schema() const { return schema_; }
  // Runs the library's create on the place (createFileRepository or createRepository).
  bool createHere();
  // Releases the open repository, if any, and opens the place again; false when the open fails.
  bool reopen(bool requireCurrent);
  // Releases the open repository.
  void close();
  // Every route by which a host reaches this repository: the open repository, and for a SQLite
  // file the same file opened as current through the connection library
  // ("FILE=...;ZRXTYPE=SQLITE"), held by *opened (release those before this object). A route that
  // cannot be opened adds a test failure and is left out.
  std::vector<Repository*> routes(std::vector<ReleasedObject<Repository>>* opened);

  // All rows of a query as text, values joined by '|', one string per row.
  std::vector<std::string> rows(const std::string& sql, ReposValueList values = {});
  // The qualified physical name of a table key.
  std::string table(std::string_view key);
  // SELECT COUNT(*) of a table key; -1 when it cannot be read.
  int count(std::string_view key);
  // Runs one statement on the repository's data access; false adds a test failure.
  bool exec(const std::string& sql, ReposValueList values = {});
  // Whether the index named after a table key, "<unqualified physical name of key><suffix>", is in
  // the repository's schema (PostgreSQL, any letter case) or file.
  bool hasIndex(std::string_view key, std::string_view suffix);
  // Drops that index; false adds a test failure.
  bool dropIndex(std::string_view key, std::string_view suffix);

 private:
  explicit FreshRepository(RepositoryEngine engine);
  bool open(RepositoryEngine engine, std::string* skipReason, bool memoryBacked = false);

  RepositoryEngine engine_;
  std::unique_ptr<TempDir> dir_;
  std::string file_;
  std::string server_;
  std::string schema_;
  RepositoryAdmin* admin_ = nullptr;
  Repository* repository_ = nullptr;
};

// One fresh repository per test, on each engine of the parameter.
class FreshRepositoryTest : public ::testing::TestWithParam<RepositoryEngine> {
 protected:
  void SetUp() override;
  // The XML table sets applied at creation (see FreshRepository::create); empty: none.
  virtual std::string tableSetFolder() const { return {}; }

  Repository& repository() { return *fresh_->repository(); }
  RepositoryImpl& impl() { return fresh_->impl(); }
  ReposDataAccess& dataAccess() { return fresh_->dataAccess(); }
  std::vector<std::string> rows(const std::string& sql, ReposValueList values = {}) {
    return fresh_->rows(sql, values);
  }
  std::string table(std::string_view key) { return fresh_->table(key); }
  int count(std::string_view key) { return fresh_->count(key); }
  // Runs a statement of the test (seeding rows); fails the test when it fails.
  void run(const std::string& sql, ReposValueList values = {}) {
    ASSERT_TRUE(fresh_->exec(sql, values)) << sql;
  }

  std::unique_ptr<FreshRepository> fresh_;
};

#endif  // ZORVANEX_TESTS_SUPPORT_FRESH_REPOSITORY_H_
