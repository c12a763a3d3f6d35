// Reserving ids from the counter table UCURID through ReposDataAccess, one id at a time
// (getNextId) and in blocks of 100 (getNextIds), beside a bare counter loop on the same engine in
// the same run ("UPDATE ... SET NI_VAL = NI_VAL + n WHERE NI_KEY = ? RETURNING NI_VAL", prepared
// once, through raw sqlite3 or raw libpq). Every allocation commits on its own, as it does when a
// store inserts a row outside a transaction. On PostgreSQL the bare UPDATE also runs on rows of
// the library's own UCURID (keyed by its unique index), so that one comparison is of the code
// paths alone. Each benchmark runs five times and the comparison takes the medians.
//
// The SQLite files lie in a memory-backed folder (/dev/shm), so the comparison is of the two code
// paths, not of the disk's sync; where there is no such folder the label says it measures the
// disk. PostgreSQL runs when ZR_TEST_PG names a server (eval "$(scripts/start-postgres.sh start)").

#include <sqlite3.h>

#include <memory>

#include "bench/support/bench_support.h"

namespace {

const int64_t kIds = zrbench::scaled(20000);
constexpr int kBlock = 100;

enum Engine : int { kSqlite = 0, kPostgres = 1 };

// A bare counter on one engine: the UPDATE ... RETURNING, prepared once.
class RawCounter {
 public:
  virtual ~RawCounter() = default;
  // Adds step to the counter of key; false with error set on failure.
  virtual bool advance(const char* key, int step, std::string* error) = 0;
};

class RawSqliteCounter final : public RawCounter {
 public:
  bool open(const std::string& path, std::string* error) {
    return raw_.open(path, error, true) &&
           raw_.exec(
               "PRAGMA journal_mode=DELETE; CREATE TABLE COUNTER (NI_KEY VARCHAR(32), NI_VAL "
               "INTEGER); INSERT INTO COUNTER VALUES ('SINGLE', 0), ('BLOCK', 0)",
               error) &&
           raw_.prepare("UPDATE COUNTER SET NI_VAL = NI_VAL + ? WHERE NI_KEY = ? RETURNING NI_VAL",
                        &update_, error);
  }

  bool advance(const char* key, int step, std::string* error) override {
    sqlite3_bind_int(update_, 1, step);
    sqlite3_bind_text(update_, 2, key, -1, SQLITE_STATIC);
    long long value = 0;
    if (!raw_.first(update_, &value, error)) return false;
    benchmark::DoNotOptimize(value);
    if (value < 0) *error = std::string("no counter ") + key;
    return value >= 0;
  }

 private:
  zrbench::SqliteRaw raw_;
  sqlite3_stmt* update_ = nullptr;
};

class RawPostgresCounter final : public RawCounter {
 public:
  // ucurid: the counters are rows of the library's own UCURID (keyed as the library made it)
  // under keys of their own; else a table of two rows without a key.
  RawPostgresCounter(const zrbench::PgPlace& place, bool ucurid)
      : place_(place), ucurid_(ucurid), name_(ucurid ? "advance_ucurid" : "advance") {}

  bool open(std::string* error) {
    const std::string table = place_.schema() + (ucurid_ ? ".UCURID" : ".COUNTER");
    if (ucurid_) {
      if (!place_.run("INSERT INTO " + table + " VALUES ('RAW_SINGLE', 0), ('RAW_BLOCK', 0)",
                      error)) {
        return false;
      }
    } else if (!place_.run("CREATE TABLE " + table + " (NI_KEY VARCHAR(32), NI_VAL INTEGER)",
                           error) ||
               !place_.run("INSERT INTO " + table + " VALUES ('SINGLE', 0), ('BLOCK', 0)", error)) {
      return false;
    }
    return zrbench::pgPrepare(
        place_.raw(), name_.c_str(),
        "UPDATE " + table + " SET NI_VAL = NI_VAL + $1::integer WHERE NI_KEY = $2 RETURNING NI_VAL",
        error);
  }

  bool advance(const char* key, int step, std::string* error) override {
    const std::string stepText = std::to_string(step);
    const std::string ownKey = ucurid_ ? std::string("RAW_") + key : std::string(key);
    const char* parameters[] = {stepText.c_str(), ownKey.c_str()};
    PGresult* result = zrbench::pgExec(place_.raw(), name_.c_str(), parameters, false, error);
    if (result == nullptr) return false;
    const bool ok = PQntuples(result) == 1;
    if (ok) {
      benchmark::DoNotOptimize(std::atoll(PQgetvalue(result, 0, 0)));
    } else {
      *error = "no counter " + ownKey;
    }
    PQclear(result);
    return ok;
  }

 private:
  const zrbench::PgPlace& place_;
  bool ucurid_;
  std::string name_;
};

struct EngineSetup : zrbench::EngineState {
  ReposDataAccessPtr dataAccess;
  std::unique_ptr<RawCounter> raw;
  std::unique_ptr<RawCounter> rawOnUcurid;  // PostgreSQL: the bare UPDATE on the library's table
};

using Setup = zrbench::EnginePlaces<EngineSetup>;
Setup* setup = nullptr;

bool prepareSqlite(std::string* error) {
  setup->folder = std::make_unique<zrbench::TempFolder>(true);
  EngineSetup& engine = setup->engines[kSqlite];
  engine.dataAccess.reset(setup->folder->newSqliteDataAccess("library.db", error));
  if (engine.dataAccess == nullptr) return false;
  auto raw = std::make_unique<RawSqliteCounter>();
  if (!zrbench::createCatalogTables(*engine.dataAccess, {"UCURID", "KEYVAL"}, error) ||
      !raw->open(setup->folder->file("raw.db"), error)) {
    return false;
  }
  engine.raw = std::move(raw);
  return true;
}

bool preparePostgres(std::string* error) {
  if (!setup->place.open("IDS", error)) return false;
  EngineSetup& engine = setup->engines[kPostgres];
  engine.dataAccess.reset(setup->place.newDataAccess(error));
  if (engine.dataAccess == nullptr) return false;
  auto raw = std::make_unique<RawPostgresCounter>(setup->place, false);
  auto rawOnUcurid = std::make_unique<RawPostgresCounter>(setup->place, true);
  if (!zrbench::createCatalogTables(*engine.dataAccess, {"UCURID", "KEYVAL"}, error) ||
      !raw->open(error) || !rawOnUcurid->open(error)) {
    return false;
  }
  engine.raw = std::move(raw);
  engine.rawOnUcurid = std::move(rawOnUcurid);
  return true;
}

// Runs kIds ids as kIds / step allocations of step ids each, per iteration.
template <typename Allocate>
void runPasses(benchmark::State& state, int step, Allocate allocate) {
  EngineSetup* ready = zrbench::engineOf(state, setup->engines);
  if (ready == nullptr) return;
  EngineSetup& engine = *ready;
  std::string error;
  zrbench::timeEach(state, error, "ids", static_cast<double>(kIds), [&] {
    for (int64_t i = 0; i < kIds / step && error.empty(); ++i) allocate(engine, &error);
    return error.empty();
  });
}

void BM_LibrarySingleIds(benchmark::State& state) {
  runPasses(state, 1, [](EngineSetup& engine, std::string* error) {
    ZrbDatavar id;
    if (!engine.dataAccess->getNextId(ZrbString("SINGLE"), &id)) {
      *error = engine.dataAccess->getLastError().str();
    }
  });
}

void BM_LibraryBlocks(benchmark::State& state) {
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
    engine.raw->advance("SINGLE", 1, error);
  });
}

void BM_RawBlocks(benchmark::State& state) {
  runPasses(state, kBlock, [](EngineSetup& engine, std::string* error) {
    engine.raw->advance("BLOCK", kBlock, error);
  });
}

void BM_RawSingleIdsOnUcurid(benchmark::State& state) {
  runPasses(state, 1, [](EngineSetup& engine, std::string* error) {
    engine.rawOnUcurid->advance("SINGLE", 1, error);
  });
}

void BM_RawBlocksOnUcurid(benchmark::State& state) {
  runPasses(state, kBlock, [](EngineSetup& engine, std::string* error) {
    engine.rawOnUcurid->advance("BLOCK", kBlock, error);
  });
}

BENCHMARK(BM_RawSingleIds)->Apply(zrbench::engineRuns<1, 5>);
BENCHMARK(BM_LibrarySingleIds)->Apply(zrbench::engineRuns<1, 5>);
BENCHMARK(BM_RawBlocks)->Apply(zrbench::engineRuns<1, 5>);
BENCHMARK(BM_LibraryBlocks)->Apply(zrbench::engineRuns<1, 5>);
void shapeOnUcurid(benchmark::internal::Benchmark* benchmark) {
  zrbench::timedRuns(benchmark->ArgName("engine")->Arg(kPostgres), 1, 5);
}
BENCHMARK(BM_RawSingleIdsOnUcurid)->Apply(shapeOnUcurid);
BENCHMARK(BM_RawBlocksOnUcurid)->Apply(shapeOnUcurid);

}  // namespace

int main(int argc, char** argv) {
  const double ids = static_cast<double>(kIds);
  return zrbench::runWithSetup<Setup>(argc, argv, setup, [&](Setup& state, std::string*) {
    zrbench::prepareEngines(state.engines, prepareSqlite, preparePostgres);
    const std::string file = state.folder != nullptr && state.folder->isMemoryBacked()
                                 ? "SQLite file in memory"
                                 : "SQLite file on disk (measures its syncs)";
    for (const auto& [engine, name] : {std::pair<int, std::string>{kSqlite, file},
                                       std::pair<int, std::string>{kPostgres, "PostgreSQL"}}) {
      const std::string args = "/engine:" + std::to_string(engine);
      zrbench::compare({name + ", one id at a time / bare UPDATE", "BM_LibrarySingleIds" + args,
                        "BM_RawSingleIds" + args, 1.2, "ids", ids});
      zrbench::compare({name + ", blocks of 100 / bare UPDATE of 100", "BM_LibraryBlocks" + args,
                        "BM_RawBlocks" + args, 1.2, "ids", ids});
    }
    // The same bare UPDATE on the library's own counter table, keyed as the library keys it:
    // the difference left is the library's statement and code, not the table.
    const std::string args = "/engine:" + std::to_string(kPostgres);
    zrbench::compare({"PostgreSQL, one id at a time / bare UPDATE on UCURID",
                      "BM_LibrarySingleIds" + args, "BM_RawSingleIdsOnUcurid" + args, 1.2, "ids",
                      ids});
    zrbench::compare({"PostgreSQL, blocks of 100 / bare UPDATE of 100 on UCURID",
                      "BM_LibraryBlocks" + args, "BM_RawBlocksOnUcurid" + args, 1.2, "ids", ids});
    return true;
  });
}
