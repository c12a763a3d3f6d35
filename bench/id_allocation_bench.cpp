// Reserving 100,000 ids from the counter table UCURID through the data access, one id at a time
// (getNextId) and in blocks of 100 (getNextIds), beside a bare counter loop on the same engine in
// the same run ("UPDATE ... SET NI_VAL = NI_VAL + n WHERE NI_KEY = ? RETURNING NI_VAL", prepared
// once, through raw sqlite3 or raw libpq). Every allocation commits on its own, as it does when a
// store inserts a row outside a transaction. Prints how much slower each data-access path is than
// its bare loop.
//
// The SQLite file always runs; PostgreSQL runs when ZR_TEST_PG names a server
// (eval "$(scripts/start-postgres.sh start)").

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "catalog/repos_catalog.h"
#include "dataaccess/repos_data_access.h"
#include "platform/dac/dac.h"
#include "platform/dac/dac_connection_text.h"

namespace {

constexpr int kIds = 100000;
constexpr int kBlock = 100;

enum Engine : int { kSqlite = 0, kPostgres = 1 };
const char* const kEngineNames[] = {"sqlite", "postgres"};

// A bare counter on one engine: the UPDATE ... RETURNING, prepared once.
class RawCounter {
 public:
  virtual ~RawCounter() = default;
  // The new value after adding step to the counter of key; false with error set on failure.
  virtual bool advance(const std::string& key, int step, long long* value, std::string* error) = 0;
};

class RawSqliteCounter final : public RawCounter {
 public:
  ~RawSqliteCounter() override {
    sqlite3_finalize(update_);
    sqlite3_close_v2(db_);
  }

  bool open(const std::string& path, std::string* error) {
    if (sqlite3_open_v2(path.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK ||
        sqlite3_exec(db_,
                     "PRAGMA journal_mode=DELETE; CREATE TABLE COUNTER (NI_KEY VARCHAR(32), "
                     "NI_VAL INTEGER); INSERT INTO COUNTER VALUES ('SINGLE', 0), ('BLOCK', 0)",
                     nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db_,
                           "UPDATE COUNTER SET NI_VAL = NI_VAL + ? WHERE NI_KEY = ? RETURNING "
                           "NI_VAL",
                           -1, &update_, nullptr) != SQLITE_OK) {
      *error = sqlite3_errmsg(db_);
      return false;
    }
    return true;
  }

  bool advance(const std::string& key, int step, long long* value, std::string* error) override {
    sqlite3_bind_int(update_, 1, step);
    sqlite3_bind_text(update_, 2, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    bool ok = sqlite3_step(update_) == SQLITE_ROW;
    if (ok) *value = sqlite3_column_int64(update_, 0);
    ok = sqlite3_step(update_) == SQLITE_DONE && ok;
    if (!ok) *error = sqlite3_errmsg(db_);
    sqlite3_reset(update_);
    return ok;
  }

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* update_ = nullptr;
};

class RawPostgresCounter final : public RawCounter {
 public:
  ~RawPostgresCounter() override {
    if (connection_ != nullptr) PQfinish(connection_);
  }

  // libpq keywords of a connection text of the connection library.
  bool open(const DacConnectionText& text, const std::string& schema, std::string* error) {
    const std::pair<const char*, const char*> keys[] = {
        {"HOST", "host"}, {"PORT", "port"},    {"DATABASE", "dbname"},
        {"UID", "user"},  {"PWD", "password"}, {"SSLMODE", "sslmode"}};
    std::vector<std::string> values;
    std::vector<const char*> keywords;
    std::vector<const char*> pointers;
    values.reserve(std::size(keys));
    for (const auto& [key, keyword] : keys) {
      if (std::optional<std::string> value = text.get(key)) {
        values.push_back(*value);
        keywords.push_back(keyword);
        pointers.push_back(values.back().c_str());
      }
    }
    keywords.push_back(nullptr);
    pointers.push_back(nullptr);
    connection_ = PQconnectdbParams(keywords.data(), pointers.data(), 0);
    const std::string table = schema + ".COUNTER";
    if (PQstatus(connection_) != CONNECTION_OK ||
        !command("CREATE TABLE " + table + " (NI_KEY VARCHAR(32), NI_VAL INTEGER)", error) ||
        !command("INSERT INTO " + table + " VALUES ('SINGLE', 0), ('BLOCK', 0)", error)) {
      if (error->empty()) *error = PQerrorMessage(connection_);
      return false;
    }
    PGresult* prepared =
        PQprepare(connection_, "advance",
                  ("UPDATE " + table +
                   " SET NI_VAL = NI_VAL + $1::integer WHERE NI_KEY = $2 RETURNING "
                   "NI_VAL")
                      .c_str(),
                  2, nullptr);
    const bool ok = PQresultStatus(prepared) == PGRES_COMMAND_OK;
    if (!ok) *error = PQresultErrorMessage(prepared);
    PQclear(prepared);
    return ok;
  }

  bool advance(const std::string& key, int step, long long* value, std::string* error) override {
    const std::string stepText = std::to_string(step);
    const char* parameters[] = {stepText.c_str(), key.c_str()};
    PGresult* result = PQexecPrepared(connection_, "advance", 2, parameters, nullptr, nullptr, 0);
    const bool ok = PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1;
    if (ok) {
      *value = std::atoll(PQgetvalue(result, 0, 0));
    } else {
      *error = PQresultErrorMessage(result);
    }
    PQclear(result);
    return ok;
  }

 private:
  bool command(const std::string& sql, std::string* error) {
    PGresult* result = PQexec(connection_, sql.c_str());
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    if (!ok) *error = PQresultErrorMessage(result);
    PQclear(result);
    return ok;
  }

  PGconn* connection_ = nullptr;
};

struct EngineSetup {
  ReposDataAccessPtr dataAccess;
  std::unique_ptr<RawCounter> raw;
  std::string skipReason;
};

struct Setup {
  std::filesystem::path folder;
  std::string schema;
  DacPtr<DacConnection> admin;
  EngineSetup engines[2];
};
Setup* setup = nullptr;

// CREATE TABLE of the catalogue table UCURID for the engine of the data access.
bool createCounterTable(ReposDataAccess& dataAccess, std::string* error) {
  std::string sql;
  for (const ReposColumnDef& row : reposTableDefRows()) {
    if (row.table == nullptr || row.column == nullptr || std::string_view(row.table) != "UCURID") {
      continue;
    }
    sql +=
        sql.empty() ? "CREATE TABLE " + dataAccess.getTableName("UCURID", true).str() + " (" : ", ";
    sql += row.column;
    sql += row.type == ZRB_TYPE_INTEGER
               ? " INTEGER"
               : (dataAccess.isDacBackEnd() ? " VARCHAR(" + std::to_string(row.length) + ")"
                                            : std::string(" VARCHAR"));
  }
  sql += ")";
  if (dataAccess.paramExec(ZrbString(sql), nullptr)) return true;
  *error = dataAccess.getLastError().str();
  return false;
}

bool prepareSqlite(std::string* error) {
  std::string pattern = (std::filesystem::temp_directory_path() / "zrbench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    *error = "no temporary folder";
    return false;
  }
  setup->folder = pattern;
  EngineSetup& engine = setup->engines[kSqlite];
  ZrbString reason;
  engine.dataAccess.reset(
      createSqliteRepositoryDataAccess((setup->folder / "rda.db").string(), nullptr, &reason));
  if (engine.dataAccess == nullptr) {
    *error = reason.str();
    return false;
  }
  auto raw = std::make_unique<RawSqliteCounter>();
  if (!createCounterTable(*engine.dataAccess, error) ||
      !raw->open((setup->folder / "raw.db").string(), error)) {
    return false;
  }
  engine.raw = std::move(raw);
  return true;
}

bool preparePostgres(const std::string& server, std::string* error) {
  DacConnectionText parsed;
  if (!DacConnectionText::parse(server, &parsed, error)) return false;
  DacPtr<DacDataSource> source(dacCreateDataSource());
  ZrbString name;
  if (source->connect(server, &name)) setup->admin.reset(source->getConnection(name.view()));
  if (setup->admin == nullptr) {
    *error = source->getErrorMessage().str();
    return false;
  }
  setup->schema = "ZRBENCHIDS" + std::to_string(::getpid());
  if (!setup->admin->executeDirect("CREATE SCHEMA " + setup->schema)) {
    *error = setup->admin->getErrorMessage().str();
    setup->schema.clear();
    return false;
  }
  EngineSetup& engine = setup->engines[kPostgres];
  ZrbString reason;
  engine.dataAccess.reset(createDacRepositoryDataAccess(
      ZrbString(server), ZrbString(setup->schema + "."), nullptr, &reason));
  if (engine.dataAccess == nullptr) {
    *error = reason.str();
    return false;
  }
  auto raw = std::make_unique<RawPostgresCounter>();
  if (!createCounterTable(*engine.dataAccess, error) || !raw->open(parsed, setup->schema, error)) {
    return false;
  }
  engine.raw = std::move(raw);
  return true;
}

// Runs one pass of kIds ids as kIds / step allocations of step ids each.
template <typename Allocate>
void runPasses(benchmark::State& state, int step, Allocate allocate) {
  EngineSetup& engine = setup->engines[state.range(0)];
  if (engine.dataAccess == nullptr || engine.raw == nullptr) {
    state.SkipWithError(engine.skipReason.c_str());
    return;
  }
  std::string error;
  for (auto _ : state) {
    for (int i = 0; i < kIds / step && error.empty(); ++i) allocate(engine, &error);
    if (!error.empty()) break;
  }
  if (!error.empty()) state.SkipWithError(error.c_str());
  state.counters["ids/s"] =
      benchmark::Counter(static_cast<double>(kIds), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_DataAccessSingleIds(benchmark::State& state) {
  runPasses(state, 1, [](EngineSetup& engine, std::string* error) {
    ZrbDatavar id;
    if (!engine.dataAccess->getNextId(ZrbString("SINGLE"), &id)) {
      *error = engine.dataAccess->getLastError().str();
    }
  });
}

void BM_DataAccessBlocks(benchmark::State& state) {
  runPasses(state, kBlock, [](EngineSetup& engine, std::string* error) {
    ZrbDatavar id;
    ZrbString reason;
    if (!engine.dataAccess->getNextIds(ZrbString("BLOCK"), kBlock, &id, &reason)) {
      *error = reason.str();
    }
  });
}

void BM_RawSingleIds(benchmark::State& state) {
  runPasses(state, 1, [](EngineSetup& engine, std::string* error) {
    long long value = 0;
    engine.raw->advance("SINGLE", 1, &value, error);
  });
}

void BM_RawBlocks(benchmark::State& state) {
  runPasses(state, kBlock, [](EngineSetup& engine, std::string* error) {
    long long value = 0;
    engine.raw->advance("BLOCK", kBlock, &value, error);
  });
}

void engineArguments(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgName("engine")->Arg(kSqlite)->Arg(kPostgres);
  benchmark->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
}

BENCHMARK(BM_RawSingleIds)->Apply(engineArguments);
BENCHMARK(BM_DataAccessSingleIds)->Apply(engineArguments);
BENCHMARK(BM_RawBlocks)->Apply(engineArguments);
BENCHMARK(BM_DataAccessBlocks)->Apply(engineArguments);

// Keeps the time per iteration of every benchmark for the ratios printed at the end.
class RatioReporter final : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (!run.error_occurred && run.iterations > 0) {
        seconds_[run.run_name.function_name + "/" + run.run_name.args] =
            run.real_accumulated_time / run.iterations;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void printRatio(const std::string& what, const std::string& ours, const std::string& raw) const {
    auto o = seconds_.find(ours);
    auto r = seconds_.find(raw);
    if (o == seconds_.end() || r == seconds_.end() || r->second <= 0) {
      std::printf("%-44s not measured\n", what.c_str());
      return;
    }
    std::printf("%-44s %.2fx the bare time (%.0f vs %.0f ids/s)\n", what.c_str(),
                o->second / r->second, kIds / o->second, kIds / r->second);
  }

 private:
  std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Setup state;
  setup = &state;
  std::string error;
  if (!prepareSqlite(&error)) state.engines[kSqlite].skipReason = "SQLite setup: " + error;
  const char* server = std::getenv("ZR_TEST_PG");
  std::string pgError;
  if (server == nullptr || *server == '\0') {
    state.engines[kPostgres].skipReason = "ZR_TEST_PG names no PostgreSQL server";
  } else if (!preparePostgres(server, &pgError)) {
    state.engines[kPostgres].skipReason = "PostgreSQL setup: " + pgError;
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n%d ids per run, each allocation committed on its own:\n", kIds);
  for (int engine : {kSqlite, kPostgres}) {
    const std::string args = std::string("engine:") + std::to_string(engine);
    const std::string name = kEngineNames[engine];
    reporter.printRatio(name + ", one id at a time / bare UPDATE:",
                        "BM_DataAccessSingleIds/" + args, "BM_RawSingleIds/" + args);
    reporter.printRatio(name + ", blocks of 100 / bare UPDATE of 100:",
                        "BM_DataAccessBlocks/" + args, "BM_RawBlocks/" + args);
  }
  for (EngineSetup& engine : state.engines) {
    engine.dataAccess.reset();
    engine.raw.reset();
  }
  if (!state.schema.empty()) state.admin->executeDirect("DROP SCHEMA " + state.schema + " CASCADE");
  state.admin.reset();
  if (!state.folder.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(state.folder, ignored);
  }
  return 0;
}
