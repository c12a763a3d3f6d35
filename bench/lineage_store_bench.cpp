// The metadata store's lineage resources beside raw prepared SQL on the same engine in the same
// run. Two workloads:
//  - insertResource of 100,000 new resources, the caller committing every 1,000: per resource the
//    existence query, the id and the INSERT;
//  - getResourcesOfType giving 100,000 rows, copied into memory.
// The raw side runs the same statements, prepared once, through sqlite3 or libpq, and copies the
// rows into memory. Like the data access, it draws the ids of a transaction in blocks: the counter
// moved once per block (read, then a guarded UPDATE on a file; one UPDATE ... RETURNING on
// PostgreSQL), the ids handed out of it in memory, and the counter set back to the last id handed
// out before each commit (zrbench::IdBlocks). Prints how much slower the store is than the raw
// statements.
//
// The SQLite file (in memory-backed storage where there is some) always runs; PostgreSQL runs when
// ZR_TEST_PG names a server (eval "$(scripts/start-postgres.sh start)"). ZR_BENCH_SCALE scales the
// row count.

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/support/bench_support.h"
#include "dataaccess/repos_data_access.h"
#include "stores/metadata/meta_rdaimpl.h"

namespace {

const int kResources = static_cast<int>(zrbench::scaled(100000));
constexpr int kCommitEvery = 1000;

enum Engine : int { kSqlite = 0, kPostgres = 1 };

// The tables of both sides, with the indexes the catalogue gives IMPRCS.
std::vector<std::string> schemaStatements(const std::string& prefix, bool server) {
  const std::string text = server ? "VARCHAR(255)" : "VARCHAR";
  const std::string integer = server ? "BIGINT" : "INTEGER";
  const std::string real = server ? "DOUBLE PRECISION" : "FLOAT";
  // Index names live in the schema: named after the table prefix without its schema.
  const std::string index = prefix.substr(prefix.find('.') + 1);
  return {"CREATE TABLE " + prefix + "IMPRCS (RCS_ID " + integer + ", RCS_NM " + text +
              ", RCS_IDTY " + text + ", RCS_TYPE " + text + ", RCS_ADAT " + real + ")",
          "CREATE INDEX " + index + "IMPRCS_IDTY ON " + prefix + "IMPRCS (RCS_IDTY)",
          "CREATE INDEX " + index + "IMPRCS_TYPE ON " + prefix + "IMPRCS (RCS_TYPE)",
          "CREATE TABLE " + prefix + "UCURID (NI_KEY " + text + ", NI_VAL " + integer + ")",
          "INSERT INTO " + prefix + "UCURID VALUES ('IMPRCS', 0)"};
}

std::string identityOf(int n) { return "TABLE|bench|db|schema|table" + std::to_string(n); }

// The raw statements on one engine.
class RawLineage {
 public:
  virtual ~RawLineage() = default;
  virtual bool begin(std::string* error) = 0;
  // The counter set back to the last id handed out, then the commit.
  virtual bool commit(std::string* error) = 0;
  // Existence query, the id from the block, INSERT.
  virtual bool insertResource(const std::string& name, const std::string& identity,
                              const std::string& type, std::string* error) = 0;
  // The rows of a type, copied into memory; the number of rows.
  virtual long selectOfType(const std::string& type, std::string* error) = 0;

 protected:
  std::optional<zrbench::IdBlocks> ids_;
};

class RawSqliteLineage final : public RawLineage {
 public:
  bool open(const std::string& path, std::string* error) {
    const bool prepared =
        raw_.open(path, error, true) && raw_.execAll(schemaStatements("", false), error) &&
        raw_.prepare(
            "SELECT RCS_ID, RCS_NM, RCS_IDTY, RCS_TYPE, RCS_ADAT FROM IMPRCS WHERE "
            "RCS_IDTY=? AND RCS_TYPE || '' = ?",
            &exists_, error) &&
        raw_.prepare("SELECT NI_VAL FROM UCURID WHERE NI_KEY=? ORDER BY NI_VAL DESC", &counter_,
                     error) &&
        raw_.prepare("UPDATE UCURID SET NI_VAL=? WHERE NI_KEY=? AND NI_VAL=?", &move_, error) &&
        raw_.prepare("INSERT INTO IMPRCS (RCS_ID, RCS_NM, RCS_IDTY, RCS_TYPE) VALUES(?,?,?,?)",
                     &insert_, error) &&
        raw_.prepare(
            "SELECT RCS_ID, RCS_NM, RCS_IDTY, RCS_TYPE, RCS_ADAT FROM IMPRCS WHERE "
            "RCS_TYPE=?",
            &select_, error);
    if (prepared) ids_.emplace(zrbench::sqliteIdBlocks(raw_, counter_, move_));
    return prepared;
  }

  bool begin(std::string* error) override { return raw_.begin(error); }
  bool commit(std::string* error) override { return ids_->settle(error) && raw_.commit(error); }

  bool insertResource(const std::string& name, const std::string& identity, const std::string& type,
                      std::string* error) override {
    zrbench::sqliteBindText(exists_, 1, identity);
    zrbench::sqliteBindText(exists_, 2, type);
    const int found = sqlite3_step(exists_);
    sqlite3_reset(exists_);
    if (found != SQLITE_DONE) return found == SQLITE_ROW ? true : raw_.fail(error);
    const long long id = ids_->next("IMPRCS", error);
    if (id < 0) return false;
    sqlite3_bind_int64(insert_, 1, id);
    zrbench::sqliteBindText(insert_, 2, name);
    zrbench::sqliteBindText(insert_, 3, identity);
    zrbench::sqliteBindText(insert_, 4, type);
    return raw_.done(insert_, error);
  }

  long selectOfType(const std::string& type, std::string* error) override {
    zrbench::sqliteBindText(select_, 1, type);
    return raw_.copyRows(select_, error);
  }

 private:
  zrbench::SqliteRaw raw_;
  sqlite3_stmt* exists_ = nullptr;
  sqlite3_stmt* counter_ = nullptr;
  sqlite3_stmt* move_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* select_ = nullptr;
};

class RawPostgresLineage final : public RawLineage {
 public:
  explicit RawPostgresLineage(PGconn* connection) : connection_(connection) {}

  bool open(const std::string& schema, std::string* error) {
    const std::string p = schema + ".RAW";
    for (const std::string& sql : schemaStatements(p, true))
      if (!zrbench::pgCommand(connection_, sql, error)) return false;
    const zrbench::CounterTexts counter = zrbench::counterTexts(p + "UCURID");
    ids_.emplace(zrbench::pgIdBlocks(connection_, "counter", "move", &savepoints_));
    return prepare("exists",
                   "SELECT RCS_ID, RCS_NM, RCS_IDTY, RCS_TYPE, RCS_ADAT FROM " + p +
                       "IMPRCS WHERE RCS_IDTY=$1 AND RCS_TYPE || '' = $2",
                   error) &&
           prepare("counter", zrbench::pgNumberedMarkers(counter.readAndMove), error) &&
           prepare("move", zrbench::pgNumberedMarkers(counter.move), error) &&
           prepare("insert",
                   "INSERT INTO " + p +
                       "IMPRCS (RCS_ID, RCS_NM, RCS_IDTY, RCS_TYPE) VALUES($1,$2,$3,$4)",
                   error) &&
           prepare("select",
                   "SELECT RCS_ID, RCS_NM, RCS_IDTY, RCS_TYPE, RCS_ADAT FROM " + p +
                       "IMPRCS WHERE RCS_TYPE=$1",
                   error);
  }

  bool begin(std::string* error) override {
    return zrbench::pgCommand(connection_, "BEGIN", error);
  }
  bool commit(std::string* error) override {
    return ids_->settle(error) && zrbench::pgCommand(connection_, "COMMIT", error);
  }

  bool insertResource(const std::string& name, const std::string& identity, const std::string& type,
                      std::string* error) override {
    std::string found;
    if (!zrbench::pgRun(connection_, "exists", {identity.c_str(), type.c_str()}, error, false,
                        &found))
      return false;
    if (!found.empty()) return true;
    const long long id = ids_->next("IMPRCS", error);
    if (id < 0) return false;
    const std::string next = std::to_string(id);
    return zrbench::pgRun(connection_, "insert",
                          {next.c_str(), name.c_str(), identity.c_str(), type.c_str()}, error);
  }

  long selectOfType(const std::string& type, std::string* error) override {
    return zrbench::pgCopyRows(connection_, "select", {type.c_str()}, error);
  }

 private:
  bool prepare(const char* name, const std::string& sql, std::string* error) {
    return zrbench::pgPrepare(connection_, name, sql, error);
  }

  PGconn* connection_;             // the place's raw connection
  const bool savepoints_ = false;  // the store's lineage writes are compared with plain raw
};

struct EngineSetup : zrbench::EngineState {
  ReposDataAccessPtr dataAccess;
  std::unique_ptr<MetadataRDAImpl, void (*)(MetadataRDAImpl*)> store{
      nullptr, [](MetadataRDAImpl* store) { store->release(); }};
  std::unique_ptr<RawLineage> raw;
};

using Setup = zrbench::EnginePlaces<EngineSetup>;
Setup* setup = nullptr;

bool prepareStore(EngineSetup& engine, const std::string& prefix, bool server, std::string* error) {
  if (!zrbench::execAll(*engine.dataAccess, schemaStatements(prefix, server), error)) return false;
  engine.store.reset(new MetadataRDAImpl(engine.dataAccess.get()));
  return true;
}

bool prepareSqlite(std::string* error) {
  setup->folder = std::make_unique<zrbench::TempFolder>(true);
  EngineSetup& engine = setup->engines[kSqlite];
  engine.dataAccess.reset(setup->folder->newSqliteDataAccess("store.db", error));
  if (engine.dataAccess == nullptr) return false;
  auto raw = std::make_unique<RawSqliteLineage>();
  if (!prepareStore(engine, "", false, error) || !raw->open(setup->folder->file("raw.db"), error)) {
    return false;
  }
  engine.raw = std::move(raw);
  return true;
}

bool preparePostgres(std::string* error) {
  if (!setup->place.open("LINEAGE", error)) return false;
  EngineSetup& engine = setup->engines[kPostgres];
  engine.dataAccess.reset(setup->place.newDataAccess(error));
  if (engine.dataAccess == nullptr) return false;
  auto raw = std::make_unique<RawPostgresLineage>(setup->place.raw());
  if (!prepareStore(engine, setup->place.schema() + ".", true, error) ||
      !raw->open(setup->place.schema(), error)) {
    return false;
  }
  engine.raw = std::move(raw);
  return true;
}

EngineSetup* engineOf(benchmark::State& state) { return zrbench::engineOf(state, setup->engines); }

void BM_StoreInsertResources(benchmark::State& state) {
  EngineSetup* engine = engineOf(state);
  if (engine == nullptr) return;
  std::string error;
  for (auto _ : state) {
    for (int n = 0; n < kResources && error.empty(); ++n) {
      if (n % kCommitEvery == 0 && !engine->store->beginTransaction(false, nullptr)) {
        error = engine->dataAccess->getLastError().str();
      }
      int id = 0;
      if (!engine->store->insertResource(ZrbString("table" + std::to_string(n)),
                                         ZrbString(identityOf(n)), ZrbString("Table"), &id)) {
        error = "insertResource: " + engine->dataAccess->getLastError().str();
      }
      if ((n + 1) % kCommitEvery == 0 && !engine->store->endTransaction(true)) {
        error = engine->dataAccess->getLastError().str();
      }
    }
  }
  if (!error.empty()) state.SkipWithError(error.c_str());
  zrbench::setRate(state, "rows", static_cast<double>(kResources));
}

void BM_RawInsertResources(benchmark::State& state) {
  EngineSetup* engine = engineOf(state);
  if (engine == nullptr) return;
  std::string error;
  for (auto _ : state) {
    for (int n = 0; n < kResources && error.empty(); ++n) {
      if (n % kCommitEvery == 0) engine->raw->begin(&error);
      engine->raw->insertResource("table" + std::to_string(n), identityOf(n), "Table", &error);
      if ((n + 1) % kCommitEvery == 0) engine->raw->commit(&error);
    }
  }
  if (!error.empty()) state.SkipWithError(error.c_str());
  zrbench::setRate(state, "rows", static_cast<double>(kResources));
}

void BM_StoreResourcesOfType(benchmark::State& state) {
  EngineSetup* engine = engineOf(state);
  if (engine == nullptr) return;
  zrbench::timeRows(
      state, kResources,
      [&] {
        return zrbench::countCursorRows(engine->store->getResourcesOfType(ZrbString("Table")));
      },
      nullptr, "rows", static_cast<double>(kResources));
}

void BM_RawResourcesOfType(benchmark::State& state) {
  EngineSetup* engine = engineOf(state);
  if (engine == nullptr) return;
  std::string error;
  zrbench::timeRows(
      state, kResources, [&] { return engine->raw->selectOfType("Table", &error); }, &error, "rows",
      static_cast<double>(kResources));
}

// The inserts run first: the selects read the rows they left.
BENCHMARK(BM_RawInsertResources)->Apply(zrbench::engineRuns);
BENCHMARK(BM_StoreInsertResources)->Apply(zrbench::engineRuns);
BENCHMARK(BM_RawResourcesOfType)->Apply(zrbench::engineRuns<5>);
BENCHMARK(BM_StoreResourcesOfType)->Apply(zrbench::engineRuns<5>);

}  // namespace

int main(int argc, char** argv) {
  const double rows = static_cast<double>(kResources);
  return zrbench::runWithSetup<Setup>(argc, argv, setup, [&](Setup& state, std::string*) {
    zrbench::prepareEngines(state.engines, prepareSqlite, preparePostgres);
    for (const auto& [engine, name] : zrbench::engineLabels()) {
      const std::string args = "/engine:" + std::to_string(engine);
      zrbench::compare({name + ", insertResource (commit per 1,000)",
                        "BM_StoreInsertResources" + args, "BM_RawInsertResources" + args, 1.5,
                        "rows", rows});
      zrbench::compare({name + ", getResourcesOfType", "BM_StoreResourcesOfType" + args,
                        "BM_RawResourcesOfType" + args, 1.5, "rows", rows});
    }
    return true;
  });
}
