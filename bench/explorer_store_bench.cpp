// The explorer store's contents of a project beside raw prepared SQL on the same engine in the
// same run, for 1,000 and 100,000 fields:
//  - insert: per field insertField (its id from the MDFLD counter, then the INSERT) and
//    insertProjectField, all in one transaction of the host;
//  - delete: deleteProject, which empties the project's 24 child tables and its MPRJ row in one
//    transaction.
// The raw side runs the same statements, prepared once, through sqlite3 or libpq: the two
// INSERTs, the 25 DELETEs, and the counter moved as the data access moves it (read and guarded
// UPDATE on a file, one UPDATE ... RETURNING on PostgreSQL). Like the data access, it draws the
// field ids in blocks: the counter moved once per block, the ids handed out of it in memory, and
// the counter set back to the last id handed out before the commit (zrbench::IdBlocks). On
// PostgreSQL the data access runs each statement of a transaction under a savepoint; the raw side
// runs once plainly and once with the same savepoints sent in the same round trip, and the store is
// held to the second.
//
// Every child table holds rows of another project besides (a tenth of the larger field count),
// so a delete meets tables that are not empty; six of them (MIDDEF, MDEFVL, MDRLMD, MPJPRF,
// MMATC5, MMDEFS) have no catalogue index on PRJ_ID but the table set EXPLORERIX's, which both
// sides' tables get, and the raw delete reports their share of its time.
// After the comparisons the program prints the growth from 1,000 to 100,000 fields per field.
//
// The SQLite file (in memory-backed storage where there is some) always runs; PostgreSQL runs when
// ZR_TEST_PG names a server (eval "$(scripts/start-postgres.sh start)"). ZR_BENCH_SCALE scales the
// larger field count.

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/support/bench_support.h"
#include "dataaccess/repos_data_access.h"
#include "stores/explorer/explorer_rdaimpl.h"

namespace {

const int kManyFields = static_cast<int>(zrbench::scaled(100000));
constexpr int kFewFields = 1000;
constexpr int kOtherProject = 999;

enum Engine : int { kSqlite = 0, kPostgres = 1 };
const char* const kEngineNames[] = {"sqlite", "pgsql"};

// The child tables in the order the store empties them; those without an index on PRJ_ID, and
// those whose key column must be given a value.
const char* const kChildTables[] = {"MIDDEF", "MDEFVL", "MPKEY",  "MPKFLD", "MFKEY",  "MFKFLD",
                                    "MSP",    "MSPFLD", "MINDEX", "MSMPLG", "MDRLMD", "MPRJDB",
                                    "MPJTBL", "MPJFLD", "MPJPRF", "MNOTES", "MMATC1", "MMATC2",
                                    "MMATC3", "MMATC4", "MMATC5", "MMATC6", "MMDEFS", "MPJFL2"};
bool unindexed(const std::string& table) {
  return table == "MIDDEF" || table == "MDEFVL" || table == "MDRLMD" || table == "MPJPRF" ||
         table == "MMATC5" || table == "MMDEFS";
}
const char* keyColumnOf(const std::string& table) {
  if (table == "MIDDEF") return "ID_UID";
  if (table == "MSP") return "SP_ID";
  if (table == "MSMPLG") return "SMP_ID";
  if (table == "MNOTES") return "MN_ID";
  if (table == "MMDEFS") return "MASN_ID";
  return nullptr;
}

// The raw statements on one engine, over the tables the store uses.
class RawExplorer {
 public:
  virtual ~RawExplorer() = default;
  virtual bool run(const std::string& sql, std::string* error) = 0;
  // A field with its id from the counter, and its link to the project.
  virtual bool insertField(int project, int n, std::string* error) = 0;
  // One DELETE of the project's rows (an MMATC5 project id as text).
  virtual bool deleteRows(const std::string& table, int project, std::string* error) = 0;
  virtual void setSavepoints(bool on) { (void)on; }
  // Before the commit of an insert: the counter set back to the last field id handed out.
  bool settleIds(std::string* error) { return ids_->settle(error); }
  void forgetIds() { ids_->forget(); }

 protected:
  std::optional<zrbench::IdBlocks> ids_;
};

class RawSqliteExplorer final : public RawExplorer {
 public:
  bool open(const std::string& path, std::string* error) {
    if (!raw_.open(path, error, false, 2000) ||
        !raw_.prepare("SELECT NI_VAL FROM UCURID WHERE NI_KEY=? ORDER BY NI_VAL DESC", &counter_,
                      error) ||
        !raw_.prepare("UPDATE UCURID SET NI_VAL=? WHERE NI_KEY=? AND NI_VAL=?", &move_, error) ||
        !raw_.prepare(
            "INSERT INTO MDFLD (FLD_ID, FLD_NM, FLD_TYP, FLD_LEN, FLD_POS, TBL_ID, DB_ID) "
            "VALUES (?,?,?,?,?,?,?)",
            &field_, error) ||
        !raw_.prepare("INSERT INTO MPJFLD (PRJ_ID, FLD_ID) VALUES (?,?)", &link_, error)) {
      return false;
    }
    ids_.emplace(zrbench::sqliteIdBlocks(raw_, counter_, move_));
    std::vector<std::string> tables(std::begin(kChildTables), std::end(kChildTables));
    tables.push_back("MPRJ");
    for (const std::string& table : tables) {
      if (!raw_.prepare("DELETE FROM " + table + " WHERE PRJ_ID=?", &deletes_[table], error))
        return false;
    }
    return true;
  }

  bool run(const std::string& sql, std::string* error) override { return raw_.exec(sql, error); }

  bool insertField(int project, int n, std::string* error) override {
    const long long id = ids_->next("RAWFLD", error);
    if (id < 0) return false;
    sqlite3_bind_int64(field_, 1, id);
    zrbench::sqliteBindText(field_, 2, "field" + std::to_string(n));
    zrbench::sqliteBindText(field_, 3, "INTEGER");
    sqlite3_bind_int(field_, 4, 4);
    sqlite3_bind_int(field_, 5, n);
    sqlite3_bind_int(field_, 6, 1);
    sqlite3_bind_int(field_, 7, 1);
    if (!raw_.done(field_, error)) return false;
    sqlite3_bind_int(link_, 1, project);
    sqlite3_bind_int64(link_, 2, id);
    return raw_.done(link_, error);
  }

  bool deleteRows(const std::string& table, int project, std::string* error) override {
    sqlite3_stmt* statement = deletes_[table];
    if (table == "MMATC5") {
      zrbench::sqliteBindText(statement, 1, std::to_string(project));
    } else {
      sqlite3_bind_int(statement, 1, project);
    }
    return raw_.done(statement, error);
  }

 private:
  zrbench::SqliteRaw raw_;
  sqlite3_stmt* counter_ = nullptr;
  sqlite3_stmt* move_ = nullptr;
  sqlite3_stmt* field_ = nullptr;
  sqlite3_stmt* link_ = nullptr;
  std::map<std::string, sqlite3_stmt*> deletes_;
};

class RawPostgresExplorer final : public RawExplorer {
 public:
  explicit RawPostgresExplorer(const zrbench::PgPlace& place)
      : place_(place), connection_(place.raw()), schema_(place.schema()) {}

  bool open(std::string* error) {
    const std::string p = schema_ + ".";
    const zrbench::CounterTexts counter = zrbench::counterTexts(p + "UCURID");
    if (!zrbench::pgPrepare(connection_, "counter", zrbench::pgNumberedMarkers(counter.readAndMove),
                            error) ||
        !zrbench::pgPrepare(connection_, "counter_move", zrbench::pgNumberedMarkers(counter.move),
                            error) ||
        !zrbench::pgPrepare(connection_, "field",
                            "INSERT INTO " + p +
                                "MDFLD (FLD_ID, FLD_NM, FLD_TYP, FLD_LEN, FLD_POS, TBL_ID, DB_ID) "
                                "VALUES ($1,$2,$3,$4,$5,$6,$7)",
                            error) ||
        !zrbench::pgPrepare(connection_, "link",
                            "INSERT INTO " + p + "MPJFLD (PRJ_ID, FLD_ID) VALUES ($1,$2)", error)) {
      return false;
    }
    std::vector<std::string> tables(std::begin(kChildTables), std::end(kChildTables));
    tables.push_back("MPRJ");
    for (const std::string& table : tables) {
      if (!zrbench::pgPrepare(connection_, ("delete_" + table).c_str(),
                              "DELETE FROM " + p + table + " WHERE PRJ_ID=$1", error))
        return false;
    }
    ids_.emplace(zrbench::pgIdBlocks(connection_, "counter", "counter_move", &savepoints_));
    return true;
  }

  void setSavepoints(bool on) override { savepoints_ = on; }

  bool run(const std::string& sql, std::string* error) override { return place_.run(sql, error); }

  // With savepoints each statement goes between SAVEPOINT and RELEASE in one round trip, as the
  // data access sends its statements inside a transaction.
  bool insertField(int project, int n, std::string* error) override {
    const long long next = ids_->next("RAWFLD", error);
    if (next < 0) return false;
    const std::string id = std::to_string(next);
    const std::string name = "field" + std::to_string(n), position = std::to_string(n),
                      owner = std::to_string(project);
    return zrbench::pgRun(connection_, "field",
                          {id.c_str(), name.c_str(), "INTEGER", "4", position.c_str(), "1", "1"},
                          error, savepoints_) &&
           zrbench::pgRun(connection_, "link", {owner.c_str(), id.c_str()}, error, savepoints_);
  }

  bool deleteRows(const std::string& table, int project, std::string* error) override {
    const std::string id = std::to_string(project);
    return zrbench::pgRun(connection_, ("delete_" + table).c_str(), {id.c_str()}, error,
                          savepoints_);
  }

 private:
  const zrbench::PgPlace& place_;
  PGconn* connection_;
  std::string schema_;
  bool savepoints_ = false;
};

struct EngineSetup : zrbench::EngineState {
  ReposDataAccessPtr dataAccess;
  std::unique_ptr<ExplorerRDAImpl, void (*)(ExplorerRDAImpl*)> store{
      nullptr, [](ExplorerRDAImpl* store) { store->release(); }};
  std::unique_ptr<RawExplorer> raw;
};

struct Setup {
  std::unique_ptr<zrbench::TempFolder> folder;
  zrbench::PgPlace place;
  EngineSetup engines[2];
  // Seconds per run, by benchmark name; the raw deletes' seconds in the unindexed tables.
  std::map<std::string, double> seconds;
  std::map<std::string, double> unindexedSeconds;
};
Setup* setup = nullptr;

// The raw side prepares its statements before the clock; the store prepares each of its own on
// first use. One untimed field inserted into a project of its own and the project deleted makes
// the store's statements ready too, so both sides are timed on statements already prepared.
constexpr int kWarmProject = 998;

bool warmStore(EngineSetup& engine, std::string* error) {
  ReposDataAccess& da = *engine.dataAccess;
  const std::string id = std::to_string(kWarmProject);
  int field = 0;
  if (!zrbench::execAll(da,
                        {"INSERT INTO " + da.getTableName("MPRJ", true).str() +
                         " (PRJ_ID, PRJ_NM, FLDR_ID) VALUES (" + id + ", 'warm', 0)"},
                        error))
    return false;
  if (!engine.store->beginTransaction(false, nullptr) ||
      !engine.store->insertField(1, 1, ZrbString("warm"), ZrbString("INTEGER"), 4, 0, &field) ||
      !engine.store->insertProjectField(kWarmProject, field) ||
      !engine.store->endTransaction(true) || !engine.store->deleteProject(kWarmProject) ||
      !zrbench::execAll(da, {"DELETE FROM " + da.getTableName("MDFLD", true).str()}, error)) {
    if (error->empty()) *error = "warming the store: " + da.getLastError().str();
    return false;
  }
  return true;
}

// The tables, the counters and the other project's rows, made through the store's data access.
bool prepareTables(EngineSetup& engine, bool server, std::string* error) {
  std::vector<std::string_view> keys = {"UCURID", "BIGSTR", "KEYVAL", "INFO", "FOLDER",
                                        "MPRJ",   "MDBCON", "MTABLE", "MDFLD"};
  keys.insert(keys.end(), std::begin(kChildTables), std::end(kChildTables));
  if (!zrbench::createCatalogTables(*engine.dataAccess, keys, error) ||
      !zrbench::createShippedIndexes(*engine.dataAccess, keys, error))
    return false;
  ReposDataAccess& da = *engine.dataAccess;
  const int background = kManyFields / 10;
  std::vector<std::string> statements = {"INSERT INTO " + da.getTableName("UCURID", true).str() +
                                         " (NI_KEY, NI_VAL) VALUES ('RAWFLD', 0)"};
  for (const char* key : kChildTables) {
    const std::string table = key, physical = da.getTableName(key, true).str();
    const char* keyColumn = keyColumnOf(table);
    const std::string columns =
        keyColumn != nullptr ? std::string("PRJ_ID, ") + keyColumn : "PRJ_ID";
    const std::string project = table == "MMATC5" ? "'999'" : "999";
    const std::string values = keyColumn != nullptr ? project + ", n" : project;
    statements.push_back(
        server ? "INSERT INTO " + physical + " (" + columns + ") SELECT " + values +
                     " FROM generate_series(1, " + std::to_string(background) + ") AS n"
               : "INSERT INTO " + physical + " (" + columns +
                     ") WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s WHERE n < " +
                     std::to_string(background) + ") SELECT " + values + " FROM s");
  }
  if (!zrbench::execAll(da, statements, error)) return false;
  engine.store.reset(new ExplorerRDAImpl(engine.dataAccess.get()));
  return warmStore(engine, error);
}

bool prepareSqlite(std::string* error) {
  setup->folder = std::make_unique<zrbench::TempFolder>(true);
  EngineSetup& engine = setup->engines[kSqlite];
  engine.dataAccess.reset(setup->folder->newSqliteDataAccess("explorer.db", error));
  if (engine.dataAccess == nullptr || !prepareTables(engine, false, error)) return false;
  auto raw = std::make_unique<RawSqliteExplorer>();
  if (!raw->open(setup->folder->file("explorer.db"), error)) return false;
  engine.raw = std::move(raw);
  return true;
}

bool preparePostgres(std::string* error) {
  if (!setup->place.open("EXPLORER", error)) return false;
  EngineSetup& engine = setup->engines[kPostgres];
  engine.dataAccess.reset(setup->place.newDataAccess(error));
  if (engine.dataAccess == nullptr || !prepareTables(engine, true, error)) return false;
  auto raw = std::make_unique<RawPostgresExplorer>(setup->place);
  if (!raw->open(error)) return false;
  engine.raw = std::move(raw);
  return true;
}

// What one benchmark does; each runs once and leaves the tables as the next one needs them.
enum class Side { kStore, kRaw, kRawSavepoints };
enum class Step { kInsert, kDelete };

std::string benchmarkName(Side side, Step step, int engine, int fields) {
  const char* sides[] = {"Store", "Raw", "RawSavepoints"};
  return std::string(sides[static_cast<int>(side)]) +
         (step == Step::kInsert ? "InsertFields/" : "DeleteProject/") + kEngineNames[engine] +
         "/fields:" + std::to_string(fields);
}

int projectOf(Side side, int fields) {
  return (static_cast<int>(side) + 1) * 10 + (fields > kFewFields);
}

bool storeInsert(EngineSetup& engine, int project, int fields, std::string* error) {
  if (!engine.store->beginTransaction(false, nullptr)) return *error = "begin", false;
  for (int n = 0; n < fields; ++n) {
    int field = 0;
    if (!engine.store->insertField(1, 1, ZrbString("field" + std::to_string(n)),
                                   ZrbString("INTEGER"), 4, n, &field) ||
        !engine.store->insertProjectField(project, field)) {
      *error = "insert: " + engine.dataAccess->getLastError().str();
      engine.store->endTransaction(false);
      return false;
    }
  }
  return engine.store->endTransaction(true) || (*error = "commit", false);
}

bool rawInsert(EngineSetup& engine, int project, int fields, std::string* error) {
  if (!engine.raw->run("BEGIN", error)) return false;
  for (int n = 0; n < fields; ++n) {
    if (!engine.raw->insertField(project, n, error)) {
      engine.raw->forgetIds();
      return engine.raw->run("ROLLBACK", error), false;
    }
  }
  return engine.raw->settleIds(error) && engine.raw->run("COMMIT", error);
}

bool rawDelete(EngineSetup& engine, int project, double* unindexedSeconds, std::string* error) {
  if (!engine.raw->run("BEGIN", error)) return false;
  std::vector<std::string> tables(std::begin(kChildTables), std::end(kChildTables));
  tables.push_back("MPRJ");
  for (const std::string& table : tables) {
    const auto start = std::chrono::steady_clock::now();
    if (!engine.raw->deleteRows(table, project, error))
      return engine.raw->run("ROLLBACK", error), false;
    if (unindexed(table))
      *unindexedSeconds +=
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  return engine.raw->run("COMMIT", error);
}

void runStep(benchmark::State& state, Side side, Step step, int engineIndex, int fields) {
  EngineSetup& engine = setup->engines[engineIndex];
  if (!engine.ready) {
    state.SkipWithError(engine.skipReason.c_str());
    return;
  }
  const int project = projectOf(side, fields);
  std::string error;
  const auto reset = [&] {
    engine.raw->setSavepoints(side == Side::kRawSavepoints);
    if (step == Step::kInsert) {
      // Each insert starts from a field table without the rows of the runs before it, and with
      // the project's row the delete removes.
      const std::string id = std::to_string(project);
      engine.raw->run("DELETE FROM " + engine.dataAccess->getTableName("MDFLD", true).str(),
                      &error);
      engine.raw->run("INSERT INTO " + engine.dataAccess->getTableName("MPRJ", true).str() +
                          " (PRJ_ID, PRJ_NM, FLDR_ID) VALUES (" + id + ", 'bench" + id + "', 0)",
                      &error);
    }
    return true;
  };
  zrbench::timeSteps(state, error, reset, [&] {
    const auto start = std::chrono::steady_clock::now();
    double unindexedSeconds = 0;
    bool ok = false;
    if (step == Step::kInsert) {
      ok = side == Side::kStore ? storeInsert(engine, project, fields, &error)
                                : rawInsert(engine, project, fields, &error);
    } else if (side == Side::kStore) {
      ok = engine.store->deleteProject(project) ||
           (error = "deleteProject: " + engine.dataAccess->getLastError().str(), false);
    } else {
      ok = rawDelete(engine, project, &unindexedSeconds, &error);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::string name = benchmarkName(side, step, engineIndex, fields);
    setup->seconds[name] = seconds;
    if (step == Step::kDelete && side != Side::kStore) {
      setup->unindexedSeconds[name] = unindexedSeconds;
      state.counters["unindexed_share"] = seconds > 0 ? unindexedSeconds / seconds : 0;
    }
    return ok;
  });
  zrbench::setRate(state, "fields", static_cast<double>(fields));
}

// Registers, in the order they run, for each engine and field count: the raw insert and delete
// (on PostgreSQL also with savepoints), then the store's.
void registerSteps() {
  for (int engine : {kSqlite, kPostgres}) {
    for (int fields : {kFewFields, kManyFields}) {
      std::vector<Side> sides = {Side::kRaw};
      if (engine == kPostgres) sides.push_back(Side::kRawSavepoints);
      sides.push_back(Side::kStore);
      for (Side side : sides) {
        for (Step step : {Step::kInsert, Step::kDelete}) {
          benchmark::RegisterBenchmark(benchmarkName(side, step, engine, fields).c_str(),
                                       [side, step, engine, fields](benchmark::State& state) {
                                         runStep(state, side, step, engine, fields);
                                       })
              ->Unit(benchmark::kMillisecond)
              ->UseRealTime()
              ->Iterations(1);
        }
      }
    }
  }
}

void printGrowth() {
  std::printf("\nGrowth from %d to %d fields (time per field at %d over time per field at %d):\n",
              kFewFields, kManyFields, kManyFields, kFewFields);
  for (const auto& [name, seconds] : setup->seconds) {
    const std::string suffix = "/fields:" + std::to_string(kManyFields);
    if (!name.ends_with(suffix)) continue;
    const std::string few =
        name.substr(0, name.size() - suffix.size()) + "/fields:" + std::to_string(kFewFields);
    auto small = setup->seconds.find(few);
    if (small == setup->seconds.end() || small->second <= 0) continue;
    std::printf("  %-40s %6.2f\n", name.substr(0, name.size() - suffix.size()).c_str(),
                (seconds / kManyFields) / (small->second / kFewFields));
  }
  std::printf("\nShare of the raw delete's time in the six child tables the table set indexes:\n");
  for (const auto& [name, seconds] : setup->unindexedSeconds) {
    const double total = setup->seconds[name];
    std::printf("  %-40s %5.1f%%\n", name.c_str(), total > 0 ? 100 * seconds / total : 0.0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  registerSteps();
  return zrbench::runWithSetup<Setup>(
      argc, argv, setup,
      [&](Setup& state, std::string*) {
        zrbench::prepareEngines(state.engines, prepareSqlite, preparePostgres);
        for (int engine : {kSqlite, kPostgres}) {
          const char* label = engine == kSqlite ? "SQLite file" : "PostgreSQL";
          for (int fields : {kFewFields, kManyFields}) {
            const double rows = fields;
            const std::string count = std::to_string(fields);
            for (Step step : {Step::kInsert, Step::kDelete}) {
              const std::string what =
                  step == Step::kInsert ? "insertField + insertProjectField" : "deleteProject";
              const Side baseline = engine == kPostgres ? Side::kRawSavepoints : Side::kRaw;
              zrbench::compare({std::string(label) + ", " + what + ", " + count + " fields",
                                benchmarkName(Side::kStore, step, engine, fields),
                                benchmarkName(baseline, step, engine, fields), 1.5, "fields",
                                rows});
              if (engine == kPostgres) {
                zrbench::compare({std::string(label) + ", " + what + ", " + count +
                                      " fields, beside plain raw (no savepoints)",
                                  benchmarkName(Side::kStore, step, engine, fields),
                                  benchmarkName(Side::kRaw, step, engine, fields), 0, "fields",
                                  rows});
              }
            }
          }
        }
        return true;
      },
      printGrowth);
}
