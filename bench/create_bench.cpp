// Creating a whole repository (both catalogues, seed data, id counters, dashboard objects, INFO
// rows) through the administration object: createFileRepository on a new SQLite file, and
// createRepository in a new PostgreSQL schema. Beside each, in the same run, the statements of
// that create as captured in its DDL script, run one by one through raw sqlite3_exec on a new file
// or raw PQexec in a new schema.
//
// The SQLite file always runs; PostgreSQL runs when ZR_TEST_PG names a server
// (eval "$(ZR_BUILD_DIR=$PWD/build-rel scripts/start-postgres.sh start)").

#include <sqlite3.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/bench_support.h"
#include "platform/dac/dac_connection_text.h"
#include "zorvanex/zorvanex.h"

namespace {

using zrbench::Comparison;

// Each statement of a captured script ends with this suffix and a line feed.
constexpr const char* kStatementEnd = ";";
// The schema the PostgreSQL script names; made anew for each run of the script.
constexpr const char* kScriptSchema = "ZRBENCH_SCRIPT";

struct Setup {
  std::unique_ptr<zrbench::TempFolder> folder;
  std::unique_ptr<zrbench::PgPlace> pg;  // null without a server
  std::vector<std::string> sqliteScript;
  std::vector<std::string> pgScript;
  int counter = 0;
};
Setup* setup = nullptr;

std::vector<std::string> readStatements(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  const std::string all = text.str();
  const std::string end = std::string(kStatementEnd) + "\n";
  std::vector<std::string> statements;
  size_t start = 0;
  for (size_t at = all.find(end); at != std::string::npos; at = all.find(end, start)) {
    statements.push_back(all.substr(start, at - start));
    start = at + end.size();
  }
  return statements;
}

std::string newName(const char* what) {
  return std::string(what) + std::to_string(getpid()) + "_" + std::to_string(setup->counter++);
}

// One create through the administration object: a file path, or an owner on the server.
bool createThroughLibrary(bool file, const std::string& place, std::string* error) {
  RepositoryAdmin* admin = createRepositoryAdmin(kRepositoryAdminNoListFile, nullptr);
  const bool done =
      file ? admin->createFileRepository(ZrbString(place))
           : admin->createRepository(ZrbString(zrbench::pgServer()), ZrbString(place + "."));
  if (!done) *error = admin->getErrorMessage().str();
  admin->release();
  return done;
}

void BM_CreateFileRepository(benchmark::State& state) {
  for (auto _ : state) {
    std::string error;
    if (!createThroughLibrary(true, setup->folder->file(newName("direct") + ".db"), &error)) {
      state.SkipWithError(error.c_str());
      break;
    }
  }
}

void BM_RawScriptSqlite(benchmark::State& state) {
  for (auto _ : state) {
    const std::string file = setup->folder->file(newName("raw") + ".db");
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
      state.SkipWithError("the file cannot be created");
      sqlite3_close_v2(db);
      break;
    }
    bool ok = true;
    for (const std::string& statement : setup->sqliteScript) {
      if (sqlite3_exec(db, statement.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        state.SkipWithError(sqlite3_errmsg(db));
        ok = false;
        break;
      }
    }
    sqlite3_close_v2(db);
    if (!ok) break;
  }
}

void BM_CreateRepositoryPostgres(benchmark::State& state) {
  if (setup->pg == nullptr) {
    state.SkipWithError("ZR_TEST_PG names no PostgreSQL server");
    return;
  }
  std::string schema;
  std::string error;
  const auto drop = [&] {
    std::string ignored;
    setup->pg->run("DROP SCHEMA IF EXISTS " + schema + " CASCADE", &ignored);
    return true;
  };
  zrbench::timeSteps(
      state, error,
      [&] {
        schema = newName("ZRBENCH_CREATE_");
        return setup->pg->run("CREATE SCHEMA " + schema, &error);
      },
      [&] {
        if (createThroughLibrary(false, schema, &error)) return true;
        drop();
        return false;
      },
      drop);
}

void BM_RawScriptPostgres(benchmark::State& state) {
  if (setup->pg == nullptr) {
    state.SkipWithError("ZR_TEST_PG names no PostgreSQL server");
    return;
  }
  const std::string schema = kScriptSchema;
  std::string error;
  zrbench::timeSteps(
      state, error,
      [&] {
        return setup->pg->run("DROP SCHEMA IF EXISTS " + schema + " CASCADE", &error) &&
               setup->pg->run("CREATE SCHEMA " + schema, &error);
      },
      [&] {
        bool ok = true;
        for (size_t i = 0; ok && i < setup->pgScript.size(); ++i)
          ok = setup->pg->run(setup->pgScript[i], &error);
        return ok;
      });
  std::string ignored;
  setup->pg->run("DROP SCHEMA IF EXISTS " + schema + " CASCADE", &ignored);
}

void shape(benchmark::internal::Benchmark* benchmark) {
  benchmark->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
}

BENCHMARK(BM_RawScriptSqlite)->Apply(shape);
BENCHMARK(BM_CreateFileRepository)->Apply(shape);
BENCHMARK(BM_RawScriptPostgres)->Apply(shape);
BENCHMARK(BM_CreateRepositoryPostgres)->Apply(shape);

// Captures the script of a create on each engine, into an empty file and an empty schema.
bool captureScripts(std::string* error) {
  RepositoryAdmin* admin = createRepositoryAdmin(kRepositoryAdminNoListFile, nullptr);
  const std::string sqliteScript = setup->folder->file("sqlite.sql");
  bool done = admin->createRepositoryWithDDL(
      ZrbString("ZRXTYPE=SQLITE;CREATE=TRUE;FILE=" +
                dacConnectionTextValue(setup->folder->file("scripted.db"))),
      ZrbString(""), ZrbString(sqliteScript));
  if (done && setup->pg != nullptr) {
    const std::string pgScript = setup->folder->file("postgres.sql");
    done =
        setup->pg->run(std::string("DROP SCHEMA IF EXISTS ") + kScriptSchema + " CASCADE", error) &&
        setup->pg->run(std::string("CREATE SCHEMA ") + kScriptSchema, error) &&
        admin->createRepositoryWithDDL(ZrbString(zrbench::pgServer()),
                                       ZrbString(std::string(kScriptSchema) + "."),
                                       ZrbString(pgScript));
    setup->pgScript = readStatements(pgScript);
  }
  if (!done && error->empty()) *error = admin->getErrorMessage().str();
  setup->sqliteScript = readStatements(sqliteScript);
  admin->release();
  return done;
}

bool prepare(std::string* error) {
  setup->folder = std::make_unique<zrbench::TempFolder>();
  if (!setup->folder->ok()) {
    *error = "no temp folder";
    return false;
  }
  // No table sets: the catalogues and the seed data alone.
  zrConfigSet("REPOS/TABLE_LIST_PATH", setup->folder->file("no-table-sets").c_str());
  zrConfigSet("BASE/REPOS_DDL_LINE_SUFFIX", kStatementEnd);
  if (!zrbench::pgServer().empty()) {
    setup->pg = std::make_unique<zrbench::PgPlace>();
    if (!setup->pg->open("CREATE", error)) return false;
  }
  if (!captureScripts(error)) return false;
  std::printf("Script statements: %zu on a SQLite file, %zu on PostgreSQL\n",
              setup->sqliteScript.size(), setup->pgScript.size());
  zrbench::compare(Comparison{"sqlite: createFileRepository / its script",
                              "BM_CreateFileRepository", "BM_RawScriptSqlite", 2.0, "repositories",
                              1});
  zrbench::compare(Comparison{"postgres: createRepository / its script",
                              "BM_CreateRepositoryPostgres", "BM_RawScriptPostgres", 2.0,
                              "repositories", 1});
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Setup state;
  setup = &state;
  return zrbench::runBenchmarks(argc, argv, prepare, [] {
    setup->pg.reset();
    setup->folder.reset();
  });
}
