/*
 * Gives a data access test its own place on one of three engines and opens data accesses there.
 * Opening a place either makes a temp folder with a file path in it or connects to the PostgreSQL
 * server named by ZR_TEST_PG and creates a uniquely named schema, which the place's destructor
 * drops. The fixture's SetUp obtains the place first, then connects through it, then creates the
 * three catalogue tables, and it stops at the first step that fails. The query helpers turn cursor
 * rows into plain strings that tests can compare.
 */
#include "tests/dataaccess/rda_engine_fixture.h"

#include <cstdlib>
#include <vector>

#include "catalog/repos_catalog.h"
#include "dataaccess/rda_long_text.h"
#include "tests/support/unique_name.h"

namespace {

const char* engineName(RdaEngine engine) {
  switch (engine) {
    case RdaEngine::kSqliteFile:
      return "SqliteFile";
    case RdaEngine::kDacSqlite:
      return "DacSqlite";
    case RdaEngine::kDacPostgres:
      return "DacPostgres";
  }
  return "Unknown";
}

// A separator goes in only when both sides have text and the base does not already end in one:
// "A=1" and "B=2" give "A=1;B=2", and so do "A=1;" and "B=2".
std::string joinKeys(std::string_view base, std::string_view extra) {
  std::string text(base);
  if (!extra.empty()) {
    if (!text.empty() && text.back() != ';') text += ';';
    text += extra;
  }
  return text;
}

}  // namespace

void PrintTo(RdaEngine engine, std::ostream* out) { *out << engineName(engine); }

std::string rdaEngineName(const ::testing::TestParamInfo<RdaEngine>& info) {
  return engineName(info.param);
}

bool createCatalogTables(ReposDataAccess& dataAccess, std::span<const std::string_view> keys,
                         std::string* error) {
  const std::vector<ReposColumnDef> rows = reposTableDefRowsOf(keys);
  TableCreateOptions options;
  options.create = true;
  options.explicitColumns = rows.data();
  if (dataAccess.createTables(options)) return true;
  *error = dataAccess.getLastError().str();
  return false;
}

namespace {

// GTEST_SKIP and FAIL return from the function they stand in, so they need a void function, and
// the caller goes on running afterwards. An empty reason means that open has already recorded a
// failure.
void skipOrFail(const std::string& skipReason) {
  if (!skipReason.empty()) GTEST_SKIP() << skipReason;
  FAIL() << "no place for the test";
}

}  // namespace

std::unique_ptr<RdaTestPlace> RdaTestPlace::openForTest(RdaEngine engine) {
  std::string skipReason;
  std::unique_ptr<RdaTestPlace> place = open(engine, &skipReason);
  if (place == nullptr) skipOrFail(skipReason);
  return place;
}

std::unique_ptr<RdaTestPlace> RdaTestPlace::open(RdaEngine engine, std::string* skipReason) {
  // The constructor is private, so make_unique cannot reach it. Holding the half-built place in a
  // unique_ptr lets each early return clean up through the destructor.
  std::unique_ptr<RdaTestPlace> place(new RdaTestPlace(engine));
  if (engine != RdaEngine::kDacPostgres) {
    place->dir_ = std::make_unique<TempDir>();
    place->file_ = place->dir_->file("repository.db");
    return place;
  }
  const char* server = std::getenv("ZR_TEST_PG");
  if (server == nullptr || *server == '\0') {
    *skipReason = "ZR_TEST_PG names no PostgreSQL server";
    return nullptr;
  }
  place->server_ = server;
  place->schema_ = uniqueTestName("ZRT_RDA_");
  DacPtr<DacDataSource> source(dacCreateDataSource());
  ZrbString name;
  if (source == nullptr || !source->connect(place->server_, &name)) {
    // A server that is configured but does not answer counts as a failure, not a skip, so
    // skipReason stays empty here. A missing data source is tested first because it has no message
    // to read.
    ADD_FAILURE() << "ZR_TEST_PG cannot be reached: "
                  << (source == nullptr ? std::string() : source->getErrorMessage().str());
    return nullptr;
  }
  place->admin_.reset(source->getConnection(name.view()));
  if (place->admin_ == nullptr ||
      !place->admin_->executeDirect("CREATE SCHEMA " + place->schema_)) {
    ADD_FAILURE() << "the test schema cannot be made: "
                  << (place->admin_ == nullptr ? source->getErrorMessage().str()
                                               : place->admin_->getErrorMessage().str());
    return nullptr;
  }
  return place;
}

RdaTestPlace::~RdaTestPlace() {
  // admin_ stays null on the SQLite engines and when the connection failed, so there is nothing to
  // drop then. CASCADE also removes the tables that the test left in the schema.
  if (admin_ != nullptr) admin_->executeDirect("DROP SCHEMA " + schema_ + " CASCADE");
}

std::string RdaTestPlace::connectionText(std::string_view extraKeys) const {
  switch (engine_) {
    case RdaEngine::kDacSqlite:
      return joinKeys("ZRXTYPE=SQLITE;CREATE=TRUE;FILE=" + file_, extraKeys);
    case RdaEngine::kDacPostgres:
      return joinKeys(server_, extraKeys);
    case RdaEngine::kSqliteFile:
      break;
  }
  return file_;
}

std::string RdaTestPlace::prefix(std::string_view tablePrefix) const {
  return engine_ == RdaEngine::kDacPostgres ? schema_ + "." + std::string(tablePrefix)
                                            : std::string(tablePrefix);
}

ReposDataAccessPtr RdaTestPlace::connect(std::string_view extraKeys, std::string_view tablePrefix,
                                         ZrbString* error, RepositoryStatusCallback* callback) {
  if (engine_ == RdaEngine::kSqliteFile) {
    // The create kind is used until one creation succeeds, because fileMade_ is set only after a
    // non-null result. The extra keys and the table prefix have no effect on this engine.
    const int kind = fileMade_ ? kReposDataAccessOpenSqlite : kReposDataAccessCreateSqlite;
    ReposDataAccessPtr dataAccess(
        createRepositoryDataAccess(kind, ZrbString(file_), ZrbString(""), callback, error));
    if (dataAccess != nullptr) fileMade_ = true;
    return dataAccess;
  }
  return ReposDataAccessPtr(
      createRepositoryDataAccess(kReposDataAccessDac, ZrbString(connectionText(extraKeys)),
                                 ZrbString(prefix(tablePrefix)), callback, error));
}

void RdaEngineTest::SetUp() {
  place_ = RdaTestPlace::openForTest(GetParam());
  // A skip or failure inside openForTest does not leave this function, so the null test is what
  // prevents the use of a missing place.
  if (place_ == nullptr) return;
  ZrbString error;
  dataAccess_ = place_->connect(extraKeys_, "", &error);
  ASSERT_NE(dataAccess_, nullptr) << error.str();
  std::string failure;
  ASSERT_TRUE(createCatalogTables(*dataAccess_, {"UCURID", "BIGSTR", "KEYVAL"}, &failure))
      << failure;
}

ReposDataAccessPtr RdaEngineTest::connectAgain(std::string_view extraKeys) {
  ZrbString error;
  ReposDataAccessPtr dataAccess = place_->connect(extraKeys, "", &error);
  EXPECT_NE(dataAccess, nullptr) << error.str();
  return dataAccess;
}

std::vector<std::string> RdaEngineTest::rows(ReposDataAccess& on, const std::string& sql,
                                             ReposValueList values) {
  std::vector<std::string> out;
  ReposDataAccessCursor* cursor = on.paramSelect(ZrbString(sql), values);
  EXPECT_NE(cursor, nullptr) << sql << ": " << on.getLastError().str();
  if (cursor == nullptr) return out;
  int step;
  while ((step = cursor->next()) == kReposCursorRow) {
    std::string row;
    for (int column = 0; column < cursor->getNumCols(); ++column) {
      if (column > 0) row += '|';
      row += cursor->getString(column).str();
    }
    out.push_back(std::move(row));
  }
  // The loop ends on any step other than a row, so this check tells a normal end from a read that
  // broke off with only part of the rows collected.
  EXPECT_EQ(step, kReposCursorEnd) << sql;
  cursor->release();
  return out;
}

std::vector<std::string> RdaEngineTest::chunksOf(const ZrbString& reference) {
  int parsed = -1;
  EXPECT_TRUE(rdaParseLongTextReference(reference.view(), &parsed)) << reference.str();
  const ZrbDatavar id(parsed);
  return rows(*dataAccess_,
              "SELECT BS_DATA FROM " + table("BIGSTR") + " WHERE BS_REFID = ? ORDER BY BS_SEQ",
              {id});
}
