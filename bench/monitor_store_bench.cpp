// The monitoring store's dashboard reads and deletes beside the same SQL run raw, on the same
// tables in the same run:
//  - history: getReportGroupExecutions of one report group, every column of every row read, over
//    EXEC tables of 1,000 and 100,000 executions spread over ten groups (tasks of ten rules, a TRIG
//    row per rule of each execution of the group), so the group's history has 100 or 10,000
//    executions and ten rows for each. The raw side runs the same query prepared once and reads
//    every value.
//  - re-pointing: deleteDimension of a dimension that 1,000 or 100,000 task rules (JBRUME) refer
//    to, beside the same three statements (delete the dimension, point the rules at the default
//    dimension, delete its report-group links) prepared once and run raw in one transaction. On
//    PostgreSQL the data access runs each statement of a transaction under a savepoint (sent in
//    the same round trip); the raw side runs once without and once with the same savepoints, and
//    the store is held to the second.
// Growth is read from the two sizes: the cost per row at 100,000 beside the cost at 1,000.
//
// The SQLite file (in memory-backed storage where there is some) always runs; PostgreSQL runs when
// ZR_TEST_PG names a server (eval "$(scripts/start-postgres.sh start)"). ZR_BENCH_SCALE scales the
// row counts.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/support/bench_support.h"
#include "dataaccess/repos_data_access.h"
#include "stores/monitor/monitor_rdaimpl.h"

namespace {

const int kSmall = static_cast<int>(zrbench::scaled(1000));
const int kLarge = static_cast<int>(zrbench::scaled(100000));
constexpr int kTasks = 100;
constexpr int kRulesPerTask = 10;
constexpr int kGroups = 10;
// The group read and the dimension deleted.
constexpr int kGroup = 1;
constexpr int kDimension = 2;

enum Engine : int { kSqlite = 0, kPostgres = 1 };

// The statements run raw: the store's history query and the three statements of deleteDimension.
enum Statement : int { kHistory, kDeleteDimension, kRepointRules, kDeleteLinks };

std::vector<std::string> statementTexts(const std::string& p) {
  return {
      "SELECT E.EX_NROWS, T.TR_CNT, J.DIM_ID, J.WGHT, J.THR_ID, R.RU_ID, R.RU_DESC, R.RU_COMM, "
      "R.RU_DISP, M.JB_ID, M.JB_DESC, M.JB_COMM, M.JB_DISP, M.JB_CODE, E.GRP_ID, E.EX_DATE FROM " +
          p + "EXEC E LEFT JOIN " + p + "MJOB M ON M.JB_ID=E.JB_ID LEFT JOIN " + p +
          "JBRUME J ON J.JB_ID=E.JB_ID LEFT JOIN " + p + "RULE R ON J.RU_ID=R.RU_ID LEFT JOIN " +
          p +
          "TRIG T ON (T.EX_ID=E.EX_ID AND T.RU_ID=J.RU_ID) WHERE E.GRP_ID=? AND E.EX_NROWS <> -1 "
          "AND E.EX_DATE>? AND E.EX_DATE<? ORDER BY E.EX_DATE DESC",
      "DELETE FROM " + p + "DIMENS WHERE DIM_ID=?",
      "UPDATE " + p + "JBRUME SET DIM_ID=1 WHERE DIM_ID=?",
      "DELETE FROM " + p + "DIMGRP WHERE DIM_ID=?",
  };
}

// The values of the history query: the group, from and to.
const std::vector<zrbench::RawValue> kHistoryValues = {kGroup, 0, 1000000000};

// Tasks of ten rules with their rules, and executions executions over ten groups, with a trigger
// count for each rule of each execution of the group read.
bool fillHistory(ReposDataAccess& dataAccess, bool server, int executions, std::string* error) {
  const auto t = [&](const char* key) { return dataAccess.getTableName(key, true, -1).str(); };
  const std::string rules = std::to_string(kRulesPerTask);
  std::vector<std::string> statements = {
      "DELETE FROM " + t("EXEC"),
      "DELETE FROM " + t("TRIG"),
      "DELETE FROM " + t("MJOB"),
      "DELETE FROM " + t("JBRUME"),
      "DELETE FROM " + t("RULE"),
      "INSERT INTO " + t("MJOB") +
          " (JB_ID, JB_DESC, JB_CODE, JB_COMM, JB_DISP) SELECT I, 'task ' || I, 'T' || I, "
          "'a task', 'Task ' || I FROM " +
          zrbench::seriesTable(server, kTasks),
      "INSERT INTO " + t("RULE") +
          " (RU_ID, RU_DESC, RU_COMM, RU_DISP) SELECT I, 'rule ' || I, 'a rule', 'Rule ' || I "
          "FROM " +
          zrbench::seriesTable(server, kTasks * kRulesPerTask),
      "INSERT INTO " + t("JBRUME") + " (JB_ID, RU_ID, DIM_ID, THR_ID, WGHT) SELECT 1 + (I - 1) / " +
          rules + ", I, 1, 1, 1.5 FROM " + zrbench::seriesTable(server, kTasks * kRulesPerTask),
      "INSERT INTO " + t("EXEC") + " (EX_ID, JB_ID, EX_DATE, EX_NROWS, GRP_ID) SELECT I, 1 + I % " +
          std::to_string(kTasks) + ", 40000 + I, I % 1000, 1 + I % " + std::to_string(kGroups) +
          " FROM " + zrbench::seriesTable(server, executions),
      "INSERT INTO " + t("TRIG") + " (EX_ID, RU_ID, TR_CNT) SELECT E.EX_ID, J.RU_ID, 3 FROM " +
          t("EXEC") + " E JOIN " + t("JBRUME") +
          " J ON J.JB_ID=E.JB_ID WHERE E.GRP_ID=" + std::to_string(kGroup)};
  // A server plans the joins from its statistics: taken now, as a repository in use has them.
  if (server) {
    for (const char* key : {"EXEC", "TRIG", "MJOB", "JBRUME", "RULE"})
      statements.push_back("ANALYZE " + t(key));
  }
  return zrbench::execAll(dataAccess, statements, error);
}

// rows task rules of the dimension deleted, with the dimension and ten report-group links.
bool fillDimension(ReposDataAccess& dataAccess, bool server, int rows, std::string* error) {
  const auto t = [&](const char* key) { return dataAccess.getTableName(key, true, -1).str(); };
  const std::string dimension = std::to_string(kDimension);
  return zrbench::execAll(
      dataAccess,
      {"DELETE FROM " + t("JBRUME"), "DELETE FROM " + t("DIMENS"), "DELETE FROM " + t("DIMGRP"),
       "INSERT INTO " + t("DIMENS") + " (DIM_ID, DIM_NAME) VALUES (" + dimension + ", 'gone')",
       "INSERT INTO " + t("DIMGRP") + " (DIM_ID, GRP_ID, THR_ID, WGHT) SELECT " + dimension +
           ", I, 1, 1.0 FROM " + zrbench::seriesTable(server, 10),
       "INSERT INTO " + t("JBRUME") + " (JB_ID, RU_ID, DIM_ID, THR_ID, WGHT) SELECT I, I, " +
           dimension + ", 1, 1.0 FROM " + zrbench::seriesTable(server, rows)},
      error);
}

struct EngineSetup : zrbench::EngineState {
  ReposDataAccessPtr dataAccess;
  ZrReleasePtr<MonitorRDAImpl> store;
  std::unique_ptr<zrbench::RawStatements> raw;
  std::unique_ptr<zrbench::RawStatements> rawWithSavepoints;
};

using Setup = zrbench::EnginePlaces<EngineSetup>;
Setup* setup = nullptr;

bool createTables(ReposDataAccess& dataAccess, std::string* error) {
  return zrbench::createCatalogTables(
      dataAccess,
      {"KEYVAL", "UCURID", "BIGSTR", "EXEC", "MJOB", "JBRUME", "RULE", "TRIG", "DIMENS", "DIMGRP"},
      error);
}

bool prepareSqlite(std::string* error) {
  setup->folder = std::make_unique<zrbench::TempFolder>(true);
  EngineSetup& engine = setup->engines[kSqlite];
  engine.dataAccess.reset(setup->folder->newSqliteDataAccess("monitor.db", error));
  if (engine.dataAccess == nullptr || !createTables(*engine.dataAccess, error)) return false;
  // The raw side reads and writes the same tables through a connection of its own.
  auto raw = std::make_unique<zrbench::SqliteStatements>();
  if (!raw->open(setup->folder->file("monitor.db"), statementTexts(""), error, 10000)) return false;
  engine.store.reset(new MonitorRDAImpl(engine.dataAccess.get()));
  engine.raw = std::move(raw);
  return true;
}

bool preparePostgres(std::string* error) {
  if (!setup->place.open("MONITOR", error)) return false;
  EngineSetup& engine = setup->engines[kPostgres];
  engine.dataAccess.reset(setup->place.newDataAccess(error));
  if (engine.dataAccess == nullptr || !createTables(*engine.dataAccess, error)) return false;
  const std::string prefix = setup->place.schema() + ".";
  if (!zrbench::preparePgSides(setup->place.raw(), "", statementTexts(prefix), engine.raw,
                               engine.rawWithSavepoints, error)) {
    return false;
  }
  engine.store.reset(new MonitorRDAImpl(engine.dataAccess.get()));
  return true;
}

EngineSetup* engineOf(benchmark::State& state) { return zrbench::engineOf(state, setup->engines); }

// The history has ten rows for each execution of the group.
double historyRows(int executions) {
  return static_cast<double>(executions / kGroups * kRulesPerTask);
}

// A history read (its arguments: engine, executions) on the engine's filled history: read(engine,
// error) gives the rows it read, -1 on failure.
template <typename Read>
void timeHistory(benchmark::State& state, Read&& read) {
  EngineSetup* engine = engineOf(state);
  if (engine == nullptr) return;
  const int executions = static_cast<int>(state.range(1));
  std::string error;
  if (!fillHistory(*engine->dataAccess, state.range(0) == kPostgres, executions, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  const double rows = historyRows(executions);
  zrbench::timeRows(
      state, static_cast<long>(rows), [&] { return read(*engine, &error); }, &error, "rows", rows);
}

void BM_StoreHistory(benchmark::State& state) {
  timeHistory(state, [](EngineSetup& engine, std::string* error) -> long {
    ReposCursorPtr cursor(
        engine.store->getReportGroupExecutions(kGroup, ZrbDate(0), ZrbDate(1000000000.0)));
    if (cursor == nullptr) {
      *error = " getReportGroupExecutions: " + engine.dataAccess->getLastError().str();
      return -1;
    }
    size_t bytes = 0;
    long read = 0;
    while (cursor->next() == kReposCursorRow) {
      ++read;
      for (int c = 0; c < cursor->getNumCols(); ++c) bytes += cursor->getString(c).view().size();
    }
    benchmark::DoNotOptimize(bytes);
    return read;
  });
}

void BM_RawHistory(benchmark::State& state) {
  timeHistory(state, [](EngineSetup& engine, std::string* error) {
    return engine.raw->read(kHistory, kHistoryValues, error);
  });
}

// The reset of a repoint: the dimension filled again with its rows and their links.
auto fill(EngineSetup& engine, const benchmark::State& state, int rows, std::string* error) {
  return [&engine, server = state.range(0) == kPostgres, rows, error] {
    return fillDimension(*engine.dataAccess, server, rows, error);
  };
}

void BM_StoreRepoint(benchmark::State& state) {
  EngineSetup* engine = engineOf(state);
  if (engine == nullptr) return;
  const int rows = static_cast<int>(state.range(2));
  std::string error;
  zrbench::timeSteps(state, error, fill(*engine, state, rows, &error), [&] {
    if (engine->store->deleteDimension(kDimension)) return true;
    error = "deleteDimension: " + engine->dataAccess->getLastError().str();
    return false;
  });
  zrbench::setRate(state, "rows", static_cast<double>(rows));
}

void BM_RawRepoint(benchmark::State& state) {
  EngineSetup* engine = engineOf(state);
  if (engine == nullptr) return;
  zrbench::RawStatements* raw = zrbench::rawSideOf(state, engine->raw, engine->rawWithSavepoints);
  if (raw == nullptr) return;
  const int rows = static_cast<int>(state.range(2));
  const std::vector<zrbench::RawValue> dimension = {kDimension};
  std::string error;
  zrbench::timeSteps(state, error, fill(*engine, state, rows, &error), [&] {
    return raw->begin(&error) && raw->run(kDeleteDimension, dimension, nullptr, &error) &&
           raw->run(kRepointRules, dimension, nullptr, &error) &&
           raw->run(kDeleteLinks, dimension, nullptr, &error) && raw->commit(&error);
  });
  zrbench::setRate(state, "rows", static_cast<double>(rows));
}

void historyArguments(benchmark::internal::Benchmark* benchmark) {
  zrbench::sizeArguments(benchmark, "executions", {kSmall, kLarge});
  benchmark->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);
}

void repointArguments(benchmark::internal::Benchmark* benchmark, bool raw) {
  benchmark->ArgNames({"engine", "savepoints", "rows"});
  for (int rows : {kSmall, kLarge}) {
    benchmark->Args({kSqlite, 0, rows})->Args({kPostgres, 0, rows});
    if (raw) benchmark->Args({kPostgres, 1, rows});
  }
  benchmark->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
}

BENCHMARK(BM_RawHistory)->Apply(historyArguments);
BENCHMARK(BM_StoreHistory)->Apply(historyArguments);
BENCHMARK(BM_RawRepoint)->Apply([](benchmark::internal::Benchmark* b) {
  repointArguments(b, true);
});
BENCHMARK(BM_StoreRepoint)->Apply([](benchmark::internal::Benchmark* b) {
  repointArguments(b, false);
});

}  // namespace

int main(int argc, char** argv) {
  return zrbench::runWithSetup<Setup>(argc, argv, setup, [&](Setup& state, std::string*) {
    zrbench::prepareEngines(state.engines, prepareSqlite, preparePostgres);
    const std::string small = std::to_string(kSmall), large = std::to_string(kLarge);
    for (const auto& [engine, name] : zrbench::engineLabels()) {
      const std::string at = "/engine:" + std::to_string(engine) + "/executions:";
      zrbench::compare({name + ", history of " + large + " executions",
                        "BM_StoreHistory" + at + large, "BM_RawHistory" + at + large, 1.5, "rows",
                        historyRows(kLarge)});
      zrbench::compare({name + ", history per row at " + large + " executions beside " + small,
                        "BM_StoreHistory" + at + large, "BM_StoreHistory" + at + small,
                        historyRows(kLarge) / historyRows(kSmall) * 1.5, "rows",
                        historyRows(kLarge)});
      const std::string repoint = "/engine:" + std::to_string(engine) + "/savepoints:0/rows:";
      zrbench::compare({name + ", deleteDimension re-pointing " + large + " task rules" +
                            (engine == kPostgres ? ", plain raw" : ""),
                        "BM_StoreRepoint" + repoint + large, "BM_RawRepoint" + repoint + large,
                        engine == kPostgres ? 0 : 1.5, "rows", static_cast<double>(kLarge)});
      zrbench::compare({name + ", re-pointing " + large + " rules beside " + small,
                        "BM_StoreRepoint" + repoint + large, "BM_StoreRepoint" + repoint + small,
                        static_cast<double>(kLarge) / kSmall * 1.5, "rows",
                        static_cast<double>(kLarge)});
    }
    zrbench::compare({"PostgreSQL, deleteDimension, raw with the same savepoints",
                      "BM_StoreRepoint/engine:1/savepoints:0/rows:" + std::to_string(kLarge),
                      "BM_RawRepoint/engine:1/savepoints:1/rows:" + std::to_string(kLarge), 1.5,
                      "rows", static_cast<double>(kLarge)});
    return true;
  });
}
