// The NCOA store's export runs beside raw prepared SQL on the same engine in the same run:
//  - writing 1,000 runs: the 241 statistics values set, then insertExportRun (the NCOAEX row and
//    241 NCOAED rows in one transaction); the raw side runs the same two INSERTs, prepared once,
//    one transaction per run. Inside a transaction the data access runs each PostgreSQL statement
//    under a savepoint, so there the raw side runs once plainly and once with the same savepoint
//    around each statement (SAVEPOINT, the INSERT and RELEASE in one pipelined round trip);
//  - getExportRuns of those runs (one row of 245 values per run) beside a raw select of every
//    detail row with its run's columns, copied into memory.
// Growth: on the SQLite file, the time per run of writing and of reading 100 runs and 10,000.
//
// The SQLite file (in memory-backed storage where there is some) always runs; PostgreSQL runs when
// ZR_TEST_PG names a server (eval "$(scripts/start-postgres.sh start)"). ZR_BENCH_SCALE scales the
// run counts.

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/support/bench_support.h"
#include "catalog/repos_catalog.h"
#include "dataaccess/repos_data_access.h"
#include "stores/ncoa/ncoa_rdaimpl.h"

namespace {

const int kRuns = static_cast<int>(zrbench::scaled(1000));
const int kFewRuns = static_cast<int>(zrbench::scaled(100));
const int kManyRuns = static_cast<int>(zrbench::scaled(10000));
constexpr int kFields = 241;
constexpr int kColumns = kFields + 4;

enum Engine : int { kSqlite = 0, kPostgres = 1 };

// The value of statistics field index (4 to 244) of run n, of the field's type.
ZrbDatavar valueOf(const NCOAExportColumn& field, int run, int index) {
  switch (field.type) {
    case ZRB_TYPE_INTEGER:
      return ZrbDatavar(run * 1000 + index);
    case ZRB_TYPE_REAL:
      return ZrbDatavar(45000.5 + run + index / 1000.0);
    default:
      // A text that fits its field.
      return ZrbDatavar(std::to_string(run % 997 + index).substr(0, field.length));
  }
}

std::vector<std::string> rawSchema(const std::string& prefix, bool server) {
  const std::string text = server ? "VARCHAR(255)" : "VARCHAR";
  const std::string integer = server ? "BIGINT" : "INTEGER";
  const std::string real = server ? "DOUBLE PRECISION" : "FLOAT";
  const std::string index = prefix.substr(prefix.find('.') + 1);
  return {"CREATE TABLE " + prefix + "NCOAEX (RUN_ID " + integer + " PRIMARY KEY, PAF_ID " +
              integer + ", GRP_ID " + integer + ", EX_DATE " + real + ")",
          "CREATE TABLE " + prefix + "NCOAED (RUN_ID " + integer + ", SEQ_ID " + integer +
              ", DNAME " + text + ", DVALUE " + text + ")",
          "CREATE INDEX " + index + "NCOAED_RUN ON " + prefix + "NCOAED (RUN_ID)"};
}

using Rows = std::vector<std::vector<std::optional<std::string>>>;

// The raw statements on one engine.
class RawRuns {
 public:
  virtual ~RawRuns() = default;
  // One run in a transaction of its own: the NCOAEX row, then the detail rows.
  virtual bool writeRun(int run, const std::vector<NCOAExportColumn>& map, bool savepoints,
                        std::string* error) = 0;
  // Every detail row with its run's columns, copied into memory; the number of rows.
  virtual long readDetails(std::string* error) = 0;
  virtual bool empty(std::string* error) = 0;
};

class RawSqliteRuns final : public RawRuns {
 public:
  ~RawSqliteRuns() override {
    for (sqlite3_stmt* statement : {run_, detail_, select_}) sqlite3_finalize(statement);
    sqlite3_close_v2(db_);
  }

  bool open(const std::string& path, std::string* error) {
    if (sqlite3_open_v2(path.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
      return fail(error);
    }
    for (const std::string& sql : rawSchema("", false))
      if (!exec(sql.c_str(), error)) return false;
    return prepare("INSERT INTO NCOAEX (RUN_ID, PAF_ID, GRP_ID, EX_DATE) VALUES (?, ?, ?, ?)",
                   &run_, error) &&
           prepare("INSERT INTO NCOAED (RUN_ID, SEQ_ID, DNAME, DVALUE) VALUES (?,?,?,?)", &detail_,
                   error) &&
           prepare(
               "SELECT A.RUN_ID, A.PAF_ID, A.GRP_ID, A.EX_DATE, B.SEQ_ID, B.DVALUE FROM (NCOAEX A "
               "INNER JOIN NCOAED B ON A.RUN_ID=B.RUN_ID) ORDER BY A.RUN_ID, B.SEQ_ID",
               &select_, error);
  }

  bool writeRun(int run, const std::vector<NCOAExportColumn>& map, bool,
                std::string* error) override {
    if (!exec("BEGIN IMMEDIATE TRANSACTION", error)) return false;
    sqlite3_bind_int64(run_, 1, run);
    sqlite3_bind_int64(run_, 2, 1);
    sqlite3_bind_int64(run_, 3, 7);
    sqlite3_bind_double(run_, 4, 46000.5);
    bool ok = step(run_);
    for (int index = 4; ok && index < kColumns; ++index) {
      const NCOAExportColumn& field = map[static_cast<size_t>(index)];
      const std::string value = valueOf(field, run, index).asString().str();
      sqlite3_bind_int64(detail_, 1, run);
      sqlite3_bind_int64(detail_, 2, index - 4);
      sqlite3_bind_text(detail_, 3, field.name.c_str(), static_cast<int>(field.name.length()),
                        SQLITE_TRANSIENT);
      sqlite3_bind_text(detail_, 4, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
      ok = step(detail_);
    }
    if (!ok) {
      fail(error);
      exec("ROLLBACK", error);
      return false;
    }
    return exec("COMMIT TRANSACTION", error);
  }

  long readDetails(std::string* error) override {
    Rows rows;
    int state;
    while ((state = sqlite3_step(select_)) == SQLITE_ROW) {
      auto& row = rows.emplace_back();
      for (int column = 0; column < 6; ++column) {
        const unsigned char* text = sqlite3_column_text(select_, column);
        row.push_back(text == nullptr
                          ? std::nullopt
                          : std::optional<std::string>(reinterpret_cast<const char*>(text)));
      }
    }
    sqlite3_reset(select_);
    if (state != SQLITE_DONE) return fail(error), -1;
    return static_cast<long>(rows.size());
  }

  bool empty(std::string* error) override {
    return exec("DELETE FROM NCOAED", error) && exec("DELETE FROM NCOAEX", error);
  }

 private:
  bool fail(std::string* error) {
    *error = sqlite3_errmsg(db_);
    return false;
  }
  bool exec(const char* sql, std::string* error) {
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK || fail(error);
  }
  bool prepare(const char* sql, sqlite3_stmt** statement, std::string* error) {
    return sqlite3_prepare_v2(db_, sql, -1, statement, nullptr) == SQLITE_OK || fail(error);
  }
  static bool step(sqlite3_stmt* statement) {
    const bool ok = sqlite3_step(statement) == SQLITE_DONE;
    sqlite3_reset(statement);
    return ok;
  }

  sqlite3* db_ = nullptr;
  sqlite3_stmt* run_ = nullptr;
  sqlite3_stmt* detail_ = nullptr;
  sqlite3_stmt* select_ = nullptr;
};

class RawPostgresRuns final : public RawRuns {
 public:
  explicit RawPostgresRuns(PGconn* connection) : connection_(connection) {}

  bool open(const std::string& schema, std::string* error) {
    prefix_ = schema + ".RAW";
    for (const std::string& sql : rawSchema(prefix_, true))
      if (!command(sql, error)) return false;
    return prepare("run",
                   "INSERT INTO " + prefix_ +
                       "NCOAEX (RUN_ID, PAF_ID, GRP_ID, EX_DATE) VALUES ($1, $2, $3, $4)",
                   error) &&
           prepare("detail",
                   "INSERT INTO " + prefix_ +
                       "NCOAED (RUN_ID, SEQ_ID, DNAME, DVALUE) VALUES ($1, $2, $3, $4)",
                   error) &&
           prepare("select",
                   "SELECT A.RUN_ID, A.PAF_ID, A.GRP_ID, A.EX_DATE, B.SEQ_ID, B.DVALUE FROM (" +
                       prefix_ + "NCOAEX A INNER JOIN " + prefix_ +
                       "NCOAED B ON A.RUN_ID=B.RUN_ID) ORDER BY A.RUN_ID, B.SEQ_ID",
                   error);
  }

  bool writeRun(int run, const std::vector<NCOAExportColumn>& map, bool savepoints,
                std::string* error) override {
    if (!command("BEGIN", error)) return false;
    const std::string id = std::to_string(run);
    bool ok = insert("run", {id.c_str(), "1", "7", "46000.5"}, savepoints, error);
    for (int index = 4; ok && index < kColumns; ++index) {
      const NCOAExportColumn& field = map[static_cast<size_t>(index)];
      const std::string seq = std::to_string(index - 4);
      const std::string value = valueOf(field, run, index).asString().str();
      ok = insert("detail", {id.c_str(), seq.c_str(), field.name.c_str(), value.c_str()},
                  savepoints, error);
    }
    if (!ok) {
      std::string ignored;
      command("ROLLBACK", &ignored);
      return false;
    }
    return command("COMMIT", error);
  }

  long readDetails(std::string* error) override {
    return zrbench::pgCopyRows(connection_, "select", {}, error);
  }

  bool empty(std::string* error) override {
    return command("DELETE FROM " + prefix_ + "NCOAED", error) &&
           command("DELETE FROM " + prefix_ + "NCOAEX", error);
  }

 private:
  bool command(const std::string& sql, std::string* error) {
    return zrbench::pgCommand(connection_, sql, error);
  }
  bool prepare(const char* name, const std::string& sql, std::string* error) {
    return zrbench::pgPrepare(connection_, name, sql, error);
  }
  // Runs a prepared INSERT; with savepoints inside SAVEPOINT and RELEASE, as the driver does.
  bool insert(const char* name, std::initializer_list<const char*> parameters, bool savepoints,
              std::string* error) {
    const std::vector<const char*> values(parameters);
    PGresult* result =
        savepoints ? zrbench::execPreparedUnderSavepoint(
                         connection_, name, static_cast<int>(values.size()), values.data(), error)
                   : PQexecPrepared(connection_, name, static_cast<int>(values.size()),
                                    values.data(), nullptr, nullptr, 0);
    const bool ok = result != nullptr && PQresultStatus(result) == PGRES_COMMAND_OK;
    if (!ok && result != nullptr) *error = PQresultErrorMessage(result);
    PQclear(result);
    return ok;
  }

  PGconn* connection_;
  std::string prefix_;
};

struct EngineSetup {
  ReposDataAccessPtr dataAccess;
  ZrReleasePtr<NCOARDAImpl> store;
  std::unique_ptr<RawRuns> raw;
  std::string skipReason;
};

struct Setup {
  std::unique_ptr<zrbench::TempFolder> folder;
  zrbench::PgPlace place;
  EngineSetup engines[2];
};
Setup* setup = nullptr;

bool prepareStore(EngineSetup& engine, std::string* error) {
  if (!zrbench::createCatalogTables(*engine.dataAccess, {"UCURID", "BIGSTR", "KEYVAL"}, error))
    return false;
  TableCreateOptions ncoa;
  ncoa.create = true;
  ncoa.useNcoaCatalogue = true;
  if (!engine.dataAccess->createTables(ncoa)) {
    *error = engine.dataAccess->getLastError().str();
    return false;
  }
  engine.store.reset(new NCOARDAImpl(engine.dataAccess.get()));
  if (!engine.store->buildExportColumnMap()) {
    *error = "the export column map";
    return false;
  }
  return true;
}

bool prepareSqlite(std::string* error) {
  setup->folder = std::make_unique<zrbench::TempFolder>(true);
  EngineSetup& engine = setup->engines[kSqlite];
  engine.dataAccess.reset(setup->folder->newSqliteDataAccess("store.db", error));
  if (engine.dataAccess == nullptr || !prepareStore(engine, error)) return false;
  auto raw = std::make_unique<RawSqliteRuns>();
  if (!raw->open(setup->folder->file("raw.db"), error)) return false;
  engine.raw = std::move(raw);
  return true;
}

bool preparePostgres(std::string* error) {
  if (zrbench::pgServer().empty()) {
    *error = "ZR_TEST_PG names no PostgreSQL server";
    return false;
  }
  if (!setup->place.open("NCOA", error)) return false;
  EngineSetup& engine = setup->engines[kPostgres];
  engine.dataAccess.reset(setup->place.newDataAccess(error));
  if (engine.dataAccess == nullptr || !prepareStore(engine, error)) return false;
  auto raw = std::make_unique<RawPostgresRuns>(setup->place.raw());
  if (!raw->open(setup->place.schema(), error)) return false;
  engine.raw = std::move(raw);
  return true;
}

EngineSetup* engineOf(benchmark::State& state) {
  EngineSetup& engine = setup->engines[state.range(0)];
  if (engine.store == nullptr || engine.raw == nullptr) {
    state.SkipWithError(engine.skipReason.c_str());
    return nullptr;
  }
  return &engine;
}

bool emptyStore(EngineSetup& engine, std::string* error) {
  for (const char* key : {"NCOAED", "NCOAEX"}) {
    const ZrbString sql("DELETE FROM " + engine.dataAccess->getTableName(key, true).str());
    if (!engine.dataAccess->paramExec(sql, nullptr)) {
      *error = engine.dataAccess->getLastError().str();
      return false;
    }
  }
  return true;
}

// Writes runs runs through the store; the first failure in error.
void storeWrites(EngineSetup& engine, int runs, std::string* error) {
  const std::vector<NCOAExportColumn>& map = engine.store->exportColumnMap();
  for (int run = 1; run <= runs && error->empty(); ++run) {
    engine.store->setExportColumnValue(2, ZrbDatavar(7));
    for (int index = 4; index < kColumns; ++index)
      engine.store->setExportColumnValue(index,
                                         valueOf(map[static_cast<size_t>(index)], run, index));
    if (!engine.store->insertExportRun(0, 1, nullptr))
      *error = "insertExportRun: " + engine.dataAccess->getLastError().str();
  }
}

// The benchmarks' argument: the engine, and for the raw writes on PostgreSQL whether each statement
// runs under a savepoint; for the growth ones the number of runs.
void BM_StoreWriteRuns(benchmark::State& state) {
  EngineSetup* engine = engineOf(state);
  if (engine == nullptr) return;
  std::string error;
  for (auto _ : state) {
    state.PauseTiming();
    emptyStore(*engine, &error);
    state.ResumeTiming();
    storeWrites(*engine, kRuns, &error);
  }
  if (!error.empty()) state.SkipWithError(error.c_str());
  zrbench::setRate(state, "runs", static_cast<double>(kRuns));
}

void BM_RawWriteRuns(benchmark::State& state) {
  EngineSetup* engine = engineOf(state);
  if (engine == nullptr) return;
  const bool savepoints = state.range(1) != 0;
  const std::vector<NCOAExportColumn>& map = engine->store->exportColumnMap();
  std::string error;
  for (auto _ : state) {
    state.PauseTiming();
    engine->raw->empty(&error);
    state.ResumeTiming();
    for (int run = 1; run <= kRuns && error.empty(); ++run)
      engine->raw->writeRun(run, map, savepoints, &error);
  }
  if (!error.empty()) state.SkipWithError(error.c_str());
  zrbench::setRate(state, "runs", static_cast<double>(kRuns));
}

void BM_StoreReadRuns(benchmark::State& state) {
  EngineSetup* engine = engineOf(state);
  if (engine == nullptr) return;
  long runs = 0;
  for (auto _ : state) {
    ReposCursorPtr cursor(
        engine->store->getExportRuns(ZrbDate(), ZrbDate(), ZrbString(), -1, -1, -1));
    runs = 0;
    if (cursor != nullptr)
      while (cursor->next() == kReposCursorRow) ++runs;
  }
  if (runs != kRuns) state.SkipWithError(("runs: " + std::to_string(runs)).c_str());
  zrbench::setRate(state, "runs", static_cast<double>(kRuns));
}

void BM_RawReadRuns(benchmark::State& state) {
  EngineSetup* engine = engineOf(state);
  if (engine == nullptr) return;
  std::string error;
  long rows = 0;
  for (auto _ : state) rows = engine->raw->readDetails(&error);
  if (rows != static_cast<long>(kRuns) * kFields)
    state.SkipWithError(("rows: " + std::to_string(rows) + error).c_str());
  zrbench::setRate(state, "runs", static_cast<double>(kRuns));
}

void BM_StoreGrowth(benchmark::State& state) {
  EngineSetup* engine = engineOf(state);
  if (engine == nullptr) return;
  const int runs = static_cast<int>(state.range(1));
  std::string error;
  long read = 0;
  for (auto _ : state) {
    state.PauseTiming();
    emptyStore(*engine, &error);
    state.ResumeTiming();
    storeWrites(*engine, runs, &error);
    ReposCursorPtr cursor(
        engine->store->getExportRuns(ZrbDate(), ZrbDate(), ZrbString(), -1, -1, -1));
    read = 0;
    if (cursor != nullptr)
      while (cursor->next() == kReposCursorRow) ++read;
  }
  if (error.empty() && read != runs) error = "runs read: " + std::to_string(read);
  if (!error.empty()) state.SkipWithError(error.c_str());
  zrbench::setRate(state, "runs", static_cast<double>(runs));
}

// Writes repeat three times (each on emptied tables) and compare their medians.
void writeArguments(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"engine", "savepoints"})->Args({kSqlite, 0})->Args({kPostgres, 0});
  benchmark->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
}

void rawWriteArguments(benchmark::internal::Benchmark* benchmark) {
  writeArguments(benchmark);
  benchmark->Args({kPostgres, 1});
}

void readArguments(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgName("engine")->Arg(kSqlite)->Arg(kPostgres);
  benchmark->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
}

void growthArguments(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"engine", "runs"})->Args({kSqlite, kFewRuns})->Args({kSqlite, kManyRuns});
  benchmark->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
}

// The writes run first: the reads read the runs they left. The growth runs last, on a store it
// empties first.
BENCHMARK(BM_RawWriteRuns)->Apply(rawWriteArguments);
BENCHMARK(BM_StoreWriteRuns)->Apply(writeArguments);
BENCHMARK(BM_RawReadRuns)->Apply(readArguments);
BENCHMARK(BM_StoreReadRuns)->Apply(readArguments);
BENCHMARK(BM_StoreGrowth)->Apply(growthArguments);

}  // namespace

int main(int argc, char** argv) {
  Setup state;
  setup = &state;
  const double runs = static_cast<double>(kRuns);
  return zrbench::runBenchmarks(
      argc, argv,
      [&](std::string*) {
        std::string error;
        if (!prepareSqlite(&error)) state.engines[kSqlite].skipReason = "SQLite setup: " + error;
        error.clear();
        if (!preparePostgres(&error)) state.engines[kPostgres].skipReason = error;
        for (const auto& [engine, name] : {std::pair<int, std::string>{kSqlite, "SQLite file"},
                                           std::pair<int, std::string>{kPostgres, "PostgreSQL"}}) {
          const std::string args = "/engine:" + std::to_string(engine);
          const std::string plain = args + "/savepoints:0";
          zrbench::compare({name + ", insertExportRun (241 values set)",
                            "BM_StoreWriteRuns" + plain, "BM_RawWriteRuns" + plain,
                            engine == kSqlite ? 1.5 : 0, "runs", runs});
          if (engine == kPostgres) {
            zrbench::compare({name + ", insertExportRun, raw with the same savepoints",
                              "BM_StoreWriteRuns" + plain,
                              "BM_RawWriteRuns" + args + "/savepoints:1", 1.5, "runs", runs});
          }
          zrbench::compare({name + ", getExportRuns", "BM_StoreReadRuns" + args,
                            "BM_RawReadRuns" + args, 1.5, "runs", runs});
        }
        // 10,000 runs written and read over 100: linear growth is 100x; allow a quarter more.
        const double linear = static_cast<double>(kManyRuns) / kFewRuns;
        zrbench::compare({"SQLite file, growth: 10,000 runs written and read over 100",
                          "BM_StoreGrowth/engine:0/runs:" + std::to_string(kManyRuns),
                          "BM_StoreGrowth/engine:0/runs:" + std::to_string(kFewRuns), 1.25 * linear,
                          "runs", 0});
        return true;
      },
      [&] {
        for (EngineSetup& engine : state.engines) {
          engine.store.reset();
          engine.dataAccess.reset();
          engine.raw.reset();
        }
        state.folder.reset();
      });
}
