/*
 * Gives each test a repository of its own, in a SQLite file in a temporary folder or in a new
 * schema on the PostgreSQL server that ZR_TEST_PG names. create prepares the place with open,
 * fills it by copying a template or through createHere, and opens it with reopen; empty stops
 * after the first step. The query helpers work through the repository that reopen set, so they
 * need it open.
 */
#include "tests/support/fresh_repository.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <vector>

#include "admin/repository_impl.h"
#include "platform/dac/dac.h"
#include "tests/support/scoped_config.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unique_name.h"

namespace {

const char* engineName(RepositoryEngine engine) {
  return engine == RepositoryEngine::kSqliteFile ? "SqliteFile" : "Postgres";
}

// Runs one statement on the test server outside any repository (making and dropping schemas).
bool serverExec(const std::string& server, const std::string& sql, std::string* error) {
  DacPtr<DacDataSource> source(dacCreateDataSource());
  ZrbString name;
  if (source == nullptr || !source->connect(server, &name)) {
    *error = source == nullptr ? "no data source" : source->getErrorMessage().str();
    return false;
  }
  // Declared after source, so it is destroyed before the data source it came from.
  DacPtr<DacConnection> connection(source->getConnection(name.view()));
  if (connection == nullptr) {
    *error = source->getErrorMessage().str();
    return false;
  }
  if (!connection->executeDirect(sql)) {
    *error = connection->getErrorMessage().str();
    return false;
  }
  return true;
}

// Table sets applied at creation: the folder given, or an empty one.
class TableSetScope {
 public:
  explicit TableSetScope(const std::string& folder)
      : config_{{"REPOS/TABLE_LIST_PATH", folder.empty() ? empty_.path().string() : folder}} {}

 private:
  // Must stay declared before config_, whose initialiser reads its path; members are built in
  // declaration order.
  TempDir empty_;
  ScopedConfig config_;
};

// A SQLite repository is made once per test program for each folder of table sets (none: the
// empty folder) and copied for every test: the create itself is tested elsewhere, and a copy
// costs a fraction of it.
std::mutex templateMutex;
// Made at first use and kept until the program ends, because later tests still copy from it.
std::unique_ptr<TempDir> templateDir;
// By the table-set folder and what its files hold, so a folder rewritten by a test gets a
// template of its own.
std::map<std::string, std::string> templateFiles;

// Joins the folder with the name and bytes of each file, set apart by zero characters: folder "f"
// with a file "a" holding "x" gives f, 0, a, 0, x. A folder that cannot be opened gives its name
// alone.
std::string tableSetsKey(const std::string& folder) {
  std::string key = folder;
  if (folder.empty()) return key;
  std::vector<std::filesystem::path> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    files.push_back(entry.path());
  // Directory order is unspecified, so without the sort the same files could give different keys.
  std::sort(files.begin(), files.end());
  for (const std::filesystem::path& file : files) {
    std::ifstream in(file, std::ios::binary);
    key += '\0' + file.filename().string() + '\0';
    key.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return key;
}

const std::string& sqliteTemplate(const std::string& tableSetFolder) {
  std::lock_guard<std::mutex> guard(templateMutex);
  // The lookup adds an empty entry, so the size used below already counts it and the first file is
  // template1.db. The entry is filled only when the create succeeds, so a failed one is tried
  // again by the next call. References into a std::map survive later insertions, which lets the
  // function return one.
  std::string& templateFile = templateFiles[tableSetsKey(tableSetFolder)];
  if (!templateFile.empty()) return templateFile;
  if (templateDir == nullptr) templateDir = std::make_unique<TempDir>();
  const std::string file =
      templateDir->file("template" + std::to_string(templateFiles.size()) + ".db");
  TableSetScope sets(tableSetFolder);
  RepositoryAdmin* admin = createRepositoryAdmin(kRepositoryAdminNoListFile, nullptr);
  if (admin->createFileRepository(ZrbString(file)))
    templateFile = file;
  else
    ADD_FAILURE() << "the template repository cannot be created: "
                  << admin->getErrorMessage().str();
  admin->release();
  return templateFile;
}

}  // namespace

void PrintTo(RepositoryEngine engine, std::ostream* out) { *out << engineName(engine); }

std::string freshRepositoryName(const ::testing::TestParamInfo<RepositoryEngine>& info) {
  return engineName(info.param);
}

FreshRepository::FreshRepository(RepositoryEngine engine)
    : engine_(engine), admin_(createRepositoryAdmin(kRepositoryAdminNoListFile, nullptr)) {}

// The order matters: the repository is released before the admin object that opened it, and the
// schema is dropped once both are gone.
FreshRepository::~FreshRepository() {
  close();
  if (admin_ != nullptr) admin_->release();
  if (!schema_.empty()) {
    std::string error;
    serverExec(server_, "DROP SCHEMA IF EXISTS " + schema_ + " CASCADE", &error);
  }
}

// False has two meanings. A missing server sets skipReason, which lets the caller skip the test; a
// schema that cannot be made adds a test failure and leaves skipReason alone.
bool FreshRepository::open(RepositoryEngine engine, std::string* skipReason, bool memoryBacked) {
  if (engine == RepositoryEngine::kSqliteFile) {
    dir_ = std::make_unique<TempDir>(memoryBacked);
    // An empty file is an empty database, which a direct open accepts.
    file_ = dir_->write("repository.db", "");
    return true;
  }
  const char* server = std::getenv("ZR_TEST_PG");
  if (server == nullptr || *server == '\0') {
    *skipReason = "ZR_TEST_PG names no PostgreSQL server";
    return false;
  }
  server_ = server;
  const std::string schema = uniqueTestName("ZRT_REPO_");
  std::string error;
  if (!serverExec(server_, "CREATE SCHEMA " + schema, &error)) {
    ADD_FAILURE() << "the test schema cannot be made: " << error;
    return false;
  }
  // Set only after CREATE SCHEMA succeeded, so the destructor drops only a schema that this object
  // made.
  schema_ = schema;
  return true;
}

// Neither creates nor opens a repository: the caller does that with createHere and reopen before
// it uses helpers such as rows.
std::unique_ptr<FreshRepository> FreshRepository::empty(RepositoryEngine engine,
                                                        std::string* skipReason) {
  std::unique_ptr<FreshRepository> fresh(new FreshRepository(engine));
  if (!fresh->open(engine, skipReason)) return nullptr;
  return fresh;
}

std::unique_ptr<FreshRepository> FreshRepository::create(RepositoryEngine engine,
                                                         std::string* skipReason,
                                                         const std::string& tableSetFolder,
                                                         bool memoryBacked) {
  std::unique_ptr<FreshRepository> fresh(new FreshRepository(engine));
  if (!fresh->open(engine, skipReason, memoryBacked)) return nullptr;
  bool created = false;
  if (engine == RepositoryEngine::kSqliteFile) {
    const std::string& source = sqliteTemplate(tableSetFolder);
    std::error_code error;
    // An empty source was already reported by sqliteTemplate, so it adds no second failure below.
    // The copy must overwrite, because open has already written an empty file at that path.
    created = !source.empty() &&
              std::filesystem::copy_file(source, fresh->file_,
                                         std::filesystem::copy_options::overwrite_existing, error);
    if (!created && !source.empty()) ADD_FAILURE() << "the template cannot be copied: " << error;
  } else {
    TableSetScope sets(tableSetFolder);
    created = fresh->createHere();
    if (!created)
      ADD_FAILURE() << "the repository cannot be created: "
                    << fresh->admin_->getErrorMessage().str();
  }
  if (!created) return nullptr;
  // The scope in the PostgreSQL branch ended with its block, and the SQLite branch had none here.
  // This one puts the open under the same table sets as the create.
  TableSetScope sets(tableSetFolder);
  if (!fresh->reopen(true)) {
    ADD_FAILURE() << "the new repository cannot be opened as current: "
                  << fresh->admin_->getErrorMessage().str();
    return nullptr;
  }
  return fresh;
}

// Gives repository_ first and, for SQLite, the same file opened again through a connection string.
// The second is owned by opened, which must outlive the returned pointer; the first stays valid
// until close or reopen.
std::vector<Repository*> FreshRepository::routes(std::vector<ReleasedObject<Repository>>* opened) {
  std::vector<Repository*> found = {repository_};
  if (engine_ != RepositoryEngine::kSqliteFile) return found;
  opened->emplace_back(
      admin_->openRepository(ZrbString("FILE=" + file_ + ";ZRXTYPE=SQLITE"), ZrbString(""), true));
  if (opened->back() == nullptr) {
    ADD_FAILURE() << "the file cannot be opened through the connection library: "
                  << admin_->getErrorMessage().str();
    // Removes the null entry just added, so opened holds only repositories that were really
    // opened.
    opened->pop_back();
    return found;
  }
  found.push_back(opened->back().get());
  return found;
}

std::string FreshRepository::connection() const {
  return engine_ == RepositoryEngine::kSqliteFile ? file_ : server_;
}

// Ends with the dot, so it can stand directly before an object's name; for SQLite it is empty and
// the name stands alone.
std::string FreshRepository::owner() const {
  return engine_ == RepositoryEngine::kSqliteFile ? std::string() : schema_ + ".";
}

bool FreshRepository::createHere() {
  if (engine_ == RepositoryEngine::kSqliteFile)
    return admin_->createFileRepository(ZrbString(file_));
  return admin_->createRepository(ZrbString(server_), ZrbString(owner()));
}

// Releases the current repository first, so pointers and references taken from it end here, even
// when the new open fails.
bool FreshRepository::reopen(bool requireCurrent) {
  close();
  repository_ =
      engine_ == RepositoryEngine::kSqliteFile
          ? admin_->openFileRepository(ZrbString(file_), requireCurrent)
          : admin_->openRepository(ZrbString(server_), ZrbString(owner()), requireCurrent);
  return repository_ != nullptr;
}

void FreshRepository::close() {
  if (repository_ != nullptr) repository_->release();
  // Cleared so that a second close, such as the destructor's after a test's own, releases nothing
  // twice.
  repository_ = nullptr;
}

// The cast is unchecked: it relies on the admin object's opens returning a RepositoryImpl, and on
// one being open.
RepositoryImpl& FreshRepository::impl() { return *static_cast<RepositoryImpl*>(repository_); }

ReposDataAccess& FreshRepository::dataAccess() { return *impl().dataAccess(); }

// A row of 5, a null and an empty text reads "5|NULL|". A stored text "NULL" looks the same as a
// null, and a '|' inside a value is not escaped.
std::vector<std::string> FreshRepository::rows(const std::string& sql, ReposValueList values) {
  std::vector<std::string> out;
  ReposCursorPtr cursor(dataAccess().paramSelect(ZrbString(sql), values));
  if (cursor == nullptr) {
    ADD_FAILURE() << sql << ": " << dataAccess().getLastError().str();
    return out;
  }
  int step;
  while ((step = cursor->next()) == kReposCursorRow) {
    std::string row;
    for (int column = 0; column < cursor->getNumCols(); ++column) {
      if (column > 0) row += '|';
      row += cursor->isNull(column) ? "NULL" : cursor->getString(column).str();
    }
    out.push_back(std::move(row));
  }
  // The loop stops at the end and at an error alike; only this test tells them apart. The rows
  // read before an error are still returned.
  if (step != kReposCursorEnd) ADD_FAILURE() << sql << ": the cursor failed";
  return out;
}

std::string FreshRepository::table(std::string_view key) {
  return dataAccess().getTableName(key, true).str();
}

// -1 means the query failed and 0 an empty table. Unlike rows and exec, it adds no test failure
// itself.
int FreshRepository::count(std::string_view key) {
  int result = -1;
  if (!dataAccess().paramSingleton(ZrbString("SELECT COUNT(*) FROM " + table(key)), &result))
    return -1;
  return result;
}

bool FreshRepository::exec(const std::string& sql, ReposValueList values) {
  if (dataAccess().paramExec(ZrbString(sql), nullptr, values)) return true;
  ADD_FAILURE() << sql << ": " << dataAccess().getLastError().str();
  return false;
}

namespace {

// Asks for the name with false where table passes true: the suffix is appended here, and dropIndex
// puts the owner in front itself.
std::string indexName(ReposDataAccess& dataAccess, std::string_view key, std::string_view suffix) {
  return dataAccess.getTableName(key, false).str() + std::string(suffix);
}

}  // namespace

bool FreshRepository::hasIndex(std::string_view key, std::string_view suffix) {
  const ZrbString name(indexName(dataAccess(), key, suffix));
  // PostgreSQL folds unquoted names to lower case, so the schema is stored in lower case although
  // schema_ keeps its capitals; hence lower on both sides. The schema condition keeps out equal
  // index names in other tests' schemas.
  if (engine_ == RepositoryEngine::kPostgres) {
    return !rows(
                "SELECT indexname FROM pg_indexes WHERE lower(schemaname)=lower(?) AND "
                "lower(indexname)=lower(?)",
                {ZrbString(schema_), name})
                .empty();
  }
  return !rows("SELECT name FROM sqlite_master WHERE type='index' AND name=?", {name}).empty();
}

bool FreshRepository::dropIndex(std::string_view key, std::string_view suffix) {
  // A PostgreSQL index lives in its table's schema, so the drop names that schema through owner().
  return exec("DROP INDEX " + owner() + indexName(dataAccess(), key, suffix));
}

void FreshRepositoryTest::SetUp() {
  std::string skipReason;
  fresh_ = FreshRepository::create(GetParam(), &skipReason, tableSetFolder());
  if (fresh_ == nullptr) {
    // A null result with an empty reason is an error that create has already reported, so it must
    // fail, not skip. Both macros return from SetUp, and the test body does not run.
    if (!skipReason.empty()) GTEST_SKIP() << skipReason;
    FAIL() << "no fresh repository";
  }
}
