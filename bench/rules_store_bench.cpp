// The common store's rules beside raw prepared SQL on the same engine in the same run:
//  - 10,000 insertRule, each with 5 insertRuleField, then deleteRule of every rule, the caller
//    committing every 1,000 rules. Per rule the name lookup, the id counter and the INSERT; per
//    field the field-name count (and, the first time, the MFLD row), the link count, the largest
//    sequence and the INSERT; per delete the rule's row (for its path) and the nine deletes.
//  - growth: 1,000 rules with their fields added to tables already holding 1,000 or 100,000 rules
//    (five field links each), to see whether the name lookup and the largest-sequence read cost
//    more per rule as the tables grow.
// The raw side runs the same statements, prepared once, through sqlite3 or libpq, on tables made
// by the same catalogue DDL. Like the data access, it draws the rule ids of a transaction in
// blocks: the counter moved once per block (UPDATE ... RETURNING), the ids handed out of it in
// memory, and the counter set back to the last id handed out before each commit
// (zrbench::IdBlocks). On PostgreSQL the data access runs each statement of a transaction
// under a savepoint (sent in the same round trip); the raw side runs once without and once with
// the same savepoints, and the store is held to the second.
//
// The SQLite file (in memory-backed storage where there is some) always runs; PostgreSQL runs when
// ZR_TEST_PG names a server (eval "$(scripts/start-postgres.sh start)"). ZR_BENCH_SCALE scales the
// rule counts.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/support/bench_support.h"
#include "dataaccess/repos_data_access.h"
#include "stores/common/common_rdaimpl.h"

namespace {

const int kRules = static_cast<int>(zrbench::scaled(10000));
const int kGrowthRules = static_cast<int>(zrbench::scaled(1000));
constexpr int kFieldsPerRule = 5;
constexpr int kCommitEvery = 1000;
const int kSmallTable = static_cast<int>(zrbench::scaled(1000));
const int kLargeTable = static_cast<int>(zrbench::scaled(100000));
// Rows made before a growth run start above every id the counter hands out in it.
constexpr int kPrefilledIds = 100000000;

enum Engine : int { kSqlite = 0, kPostgres = 1 };

// The tables a rule's delete reaches, then RULE itself.
constexpr const char* kRuleTables[] = {"RURSME", "TRIG",   "ROWLOG", "JBRUME", "RULEVT",
                                       "RUFIME", "RUCMME", "CMFMAP", "RULE"};

std::vector<std::string_view> catalogTables() {
  return {"KEYVAL", "UCURID", "BIGSTR", "FOLDER", "RULE",   "MFLD",   "RUFIME",
          "RURSME", "TRIG",   "ROWLOG", "JBRUME", "RULEVT", "RUCMME", "CMFMAP"};
}

bool createTables(ReposDataAccess& dataAccess, std::string* error) {
  const std::vector<std::string_view> keys = catalogTables();
  for (std::string_view key : keys) {
    if (!zrbench::createCatalogTables(dataAccess, {key}, error)) return false;
  }
  const ZrbString counter("INSERT INTO " + dataAccess.getTableName("UCURID", true, -1).str() +
                          " (NI_KEY, NI_VAL) VALUES ('RULE', 0)");
  if (dataAccess.paramExec(counter, nullptr)) return true;
  *error = dataAccess.getLastError().str();
  return false;
}

// The statements of the workload, by number.
enum Statement : int {
  kFindRule,
  kNextId,
  kSetBackId,
  kInsertRule,
  kCountField,
  kInsertField,
  kCountLink,
  kMaxSequence,
  kInsertLink,
  kRuleRow,
  kFirstDelete,  // one per table of kRuleTables
};

std::vector<std::string> statementTexts(const std::string& p) {
  const zrbench::CounterTexts counter = zrbench::counterTexts(p + "UCURID");
  std::vector<std::string> texts = {
      "SELECT RU_ID FROM " + p + "RULE WHERE RU_DESC=?",
      counter.readAndMove,
      counter.move,
      "INSERT INTO " + p +
          "RULE (RU_ID, RU_DESC, RU_TYPE, RU_EXPR, RU_GROUP, RU_META, RU_USER, RU_CRDAT, "
          "RU_EDDAT, RU_CRUSR, RU_UUID, FLDR_ID, RU_COMM, RU_DISP) VALUES "
          "(?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
      "SELECT COUNT(*) FROM " + p + "MFLD WHERE FI_NAME=?",
      "INSERT INTO " + p + "MFLD (FI_NAME, FI_DESC) VALUES (?,?)",
      "SELECT COUNT(*) FROM " + p + "RUFIME WHERE RU_ID=? AND FI_NAME || '' = ?",
      "SELECT MAX(RF_SEQ) FROM " + p + "RUFIME",
      "INSERT INTO " + p + "RUFIME (RU_ID, FI_NAME, RF_SEQ) VALUES (?,?,?)",
      "SELECT RU_ID, RU_DESC, RU_UUID, FLDR_ID FROM " + p + "RULE WHERE RU_ID=?",
  };
  for (const char* table : kRuleTables)
    texts.push_back("DELETE FROM " + p + table + " WHERE RU_ID=?");
  return texts;
}

std::string ruleName(int n) { return "rule number " + std::to_string(n); }
std::string fieldName(int f) { return "field" + std::to_string(f); }

// The raw workload: rules first .. first+count-1 inserted with their fields; deleted after when
// asked. The ids made are kept for the delete.
bool rawRules(zrbench::RawStatements& db, int first, int count, bool deleteAfter,
              std::string* error) {
  std::vector<long long> ids;
  ids.reserve(count);
  zrbench::IdBlocks blocks = zrbench::rawIdBlocks(db, kNextId, kSetBackId);
  const double now = 46000.5;
  for (int n = 0; n < count; ++n) {
    if (n % kCommitEvery == 0 && !db.begin(error)) return false;
    const std::string name = ruleName(first + n);
    long long found = 0, id = 0;
    if (!db.run(kFindRule, {name}, &found, error) || (id = blocks.next("RULE", error)) < 0 ||
        !db.run(kInsertRule,
                {id, name, "SET", "x > 1", "grp", "meta", "ann", now, now, "ann",
                 "RU-" + std::to_string(first + n), 0, "comment", "Display"},
                nullptr, error))
      return false;
    ids.push_back(id);
    for (int f = 0; f < kFieldsPerRule; ++f) {
      const std::string field = fieldName(f);
      long long stored = 0, linked = 0, last = 0;
      if (!db.run(kCountField, {field}, &stored, error)) return false;
      if (stored < 1 && (!db.run(kCountField, {field}, &stored, error) ||
                         !db.run(kInsertField, {field, "a field"}, nullptr, error)))
        return false;
      if (!db.run(kCountLink, {id, field}, &linked, error) ||
          !db.run(kMaxSequence, {}, &last, error) ||
          !db.run(kInsertLink, {id, field, last + 1}, nullptr, error))
        return false;
    }
    if (((n + 1) % kCommitEvery == 0 || n + 1 == count) &&
        !(blocks.settle(error) && db.commit(error)))
      return false;
  }
  if (!deleteAfter) return true;
  for (int n = 0; n < count; ++n) {
    if (n % kCommitEvery == 0 && !db.begin(error)) return false;
    long long row = 0;
    if (!db.run(kRuleRow, {ids[n]}, &row, error)) return false;
    for (int t = 0; t < static_cast<int>(std::size(kRuleTables)); ++t) {
      if (!db.run(kFirstDelete + t, {ids[n]}, nullptr, error)) return false;
    }
    if (((n + 1) % kCommitEvery == 0 || n + 1 == count) && !db.commit(error)) return false;
  }
  return true;
}

// The same through the store.
bool storeRules(CommonRDAImpl& store, ReposDataAccess& dataAccess, int first, int count,
                bool deleteAfter, std::string* error) {
  std::vector<int> ids;
  ids.reserve(count);
  const auto failed = [&](const char* what) {
    *error = std::string(what) + ": " + dataAccess.getLastError().str();
    return false;
  };
  for (int n = 0; n < count; ++n) {
    if (n % kCommitEvery == 0 && !store.beginTransaction(false, nullptr)) return failed("begin");
    const int id =
        store.insertRule(ZrbString(ruleName(first + n)), "SET", "x > 1", "grp", "meta", "ann",
                         ZrbString("RU-" + std::to_string(first + n)), 0, "comment", "Display");
    if (id <= 0) return failed("insertRule");
    ids.push_back(id);
    for (int f = 0; f < kFieldsPerRule; ++f) {
      if (!store.insertRuleField(id, ZrbString(fieldName(f)), "a field"))
        return failed("insertRuleField");
    }
    if (((n + 1) % kCommitEvery == 0 || n + 1 == count) && !store.endTransaction(true))
      return failed("commit");
  }
  if (!deleteAfter) return true;
  for (int n = 0; n < count; ++n) {
    if (n % kCommitEvery == 0 && !store.beginTransaction(false, nullptr)) return failed("begin");
    if (!store.deleteRule(ids[n])) return failed("deleteRule");
    if (((n + 1) % kCommitEvery == 0 || n + 1 == count) && !store.endTransaction(true))
      return failed("commit");
  }
  return true;
}

struct EngineSetup : zrbench::EngineState {
  ReposDataAccessPtr dataAccess;
  ZrReleasePtr<CommonRDAImpl> store;
  std::unique_ptr<zrbench::RawStatements> raw;
  std::unique_ptr<zrbench::RawStatements> rawWithSavepoints;
};

using Setup = zrbench::EnginePlaces<EngineSetup>;
Setup* setup = nullptr;

bool prepareSqlite(std::string* error) {
  EngineSetup& engine = setup->engines[kSqlite];
  if (!zrbench::prepareStoreFiles(setup->folder, engine.dataAccess, createTables, error)) {
    return false;
  }
  auto raw = std::make_unique<zrbench::SqliteStatements>();
  if (!raw->open(setup->folder->file("raw.db"), statementTexts(""), error)) return false;
  engine.store.reset(new CommonRDAImpl(engine.dataAccess.get()));
  engine.raw = std::move(raw);
  return true;
}

bool preparePostgres(std::string* error) {
  if (!setup->place.open("RULES", error)) return false;
  EngineSetup& engine = setup->engines[kPostgres];
  engine.dataAccess.reset(setup->place.newDataAccess(error));
  if (engine.dataAccess == nullptr || !createTables(*engine.dataAccess, error)) return false;
  {
    ReposDataAccessPtr maker(setup->place.newDataAccess(error, "RAW"));
    if (maker == nullptr || !createTables(*maker, error)) return false;
  }
  const std::string prefix = setup->place.schema() + ".RAW";
  if (!zrbench::preparePgSides(setup->place.raw(), "", statementTexts(prefix), engine.raw,
                               engine.rawWithSavepoints, error)) {
    return false;
  }
  engine.store.reset(new CommonRDAImpl(engine.dataAccess.get()));
  return true;
}

EngineSetup* engineOf(benchmark::State& state) { return zrbench::engineOf(state, setup->engines); }

void BM_StoreRules(benchmark::State& state) {
  EngineSetup* engine = engineOf(state);
  if (engine == nullptr) return;
  std::string error;
  zrbench::timeEach(state, error, "rules", static_cast<double>(kRules), [&] {
    return storeRules(*engine->store, *engine->dataAccess, 0, kRules, true, &error);
  });
}

void BM_RawRules(benchmark::State& state) {
  EngineSetup* engine = engineOf(state);
  if (engine == nullptr) return;
  zrbench::RawStatements* raw = zrbench::rawSideOf(state, engine->raw, engine->rawWithSavepoints);
  if (raw == nullptr) return;
  std::string error;
  zrbench::timeEach(state, error, "rules", static_cast<double>(kRules),
                    [&] { return rawRules(*raw, 0, kRules, true, &error); });
}

// Fills RULE and RUFIME of the store with rows rules (five links each) the counter never reaches.
bool prefill(ReposDataAccess& dataAccess, bool server, int rows, std::string* error) {
  const std::string rule = dataAccess.getTableName("RULE", true, -1).str();
  const std::string links = dataAccess.getTableName("RUFIME", true, -1).str();
  const std::string base = std::to_string(kPrefilledIds);
  return zrbench::execAll(
      dataAccess,
      {"INSERT INTO " + rule + " (RU_ID, RU_DESC, RU_UUID, FLDR_ID) SELECT " + base +
           " + I, 'prefilled ' || I, 'PRE-' || I, 0 FROM " + zrbench::seriesTable(server, rows),
       "INSERT INTO " + links + " (RU_ID, FI_NAME, RF_SEQ) SELECT " + base + " + I / " +
           std::to_string(kFieldsPerRule) + ", 'field' || (I % " + std::to_string(kFieldsPerRule) +
           "), I FROM " + zrbench::seriesTable(server, rows * kFieldsPerRule)},
      error);
}

bool emptyRuleTables(ReposDataAccess& dataAccess, std::string* error) {
  return zrbench::execAll(dataAccess,
                          {"DELETE FROM " + dataAccess.getTableName("RULE", true, -1).str(),
                           "DELETE FROM " + dataAccess.getTableName("RUFIME", true, -1).str()},
                          error);
}

void BM_StoreRulesGrowth(benchmark::State& state) {
  EngineSetup* engine = engineOf(state);
  if (engine == nullptr) return;
  const int rows = static_cast<int>(state.range(1));
  std::string error;
  if (zrbench::timeSteps(
          state, error,
          [&] {
            return emptyRuleTables(*engine->dataAccess, &error) &&
                   prefill(*engine->dataAccess, state.range(0) == kPostgres, rows, &error);
          },
          [&] {
            return storeRules(*engine->store, *engine->dataAccess, 0, kGrowthRules, false, &error);
          }) &&
      !emptyRuleTables(*engine->dataAccess, &error)) {
    state.SkipWithError(error.c_str());
  }
  zrbench::setRate(state, "rules", static_cast<double>(kGrowthRules));
}

void growthArguments(benchmark::internal::Benchmark* benchmark) {
  zrbench::sizeRuns(benchmark, "rows", {kSmallTable, kLargeTable});
}

BENCHMARK(BM_RawRules)->Apply(zrbench::rawWriteRuns);
BENCHMARK(BM_StoreRules)->Apply(zrbench::writeRuns);
BENCHMARK(BM_StoreRulesGrowth)->Apply(growthArguments);

}  // namespace

int main(int argc, char** argv) {
  const double rules = static_cast<double>(kRules);
  return zrbench::runWithSetup<Setup>(argc, argv, setup, [&](Setup& state, std::string*) {
    zrbench::prepareEngines(state.engines, prepareSqlite, preparePostgres);
    const std::string sqlite = "/engine:0/savepoints:0", pg = "/engine:1/savepoints:0";
    zrbench::compare({"SQLite file, rules with 5 fields, then deleted", "BM_StoreRules" + sqlite,
                      "BM_RawRules" + sqlite, 1.5, "rules", rules});
    zrbench::compare({"PostgreSQL, the same, raw with the same savepoints", "BM_StoreRules" + pg,
                      "BM_RawRules/engine:1/savepoints:1", 1.5, "rules", rules});
    zrbench::compare({"PostgreSQL, the same, plain raw", "BM_StoreRules" + pg, "BM_RawRules" + pg,
                      0, "rules", rules});
    for (const auto& [engine, name] : zrbench::engineLabels()) {
      const std::string at = "BM_StoreRulesGrowth/engine:" + std::to_string(engine) + "/rows:";
      zrbench::compare({name + ", per rule at " + std::to_string(kLargeTable) + " rules beside " +
                            std::to_string(kSmallTable),
                        at + std::to_string(kLargeTable), at + std::to_string(kSmallTable), 1.5,
                        "rules", static_cast<double>(kGrowthRules)});
    }
    return true;
  });
}
