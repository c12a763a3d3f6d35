// The reference data store's accounts beside raw prepared SQL on the same engine in the same run:
//  - 100,000 insertAccount in one transaction of the caller: per account the id counter moved
//    and the INSERT of its eight values and creation date;
//  - getAccounts without a filter giving the 100,000 rows, copied into memory;
//  - growth: 1,000 accounts added to a table already holding 1,000 or 100,000, to see whether an
//    insert costs more per row as the table grows.
// The raw side runs the same statements, prepared once, through sqlite3 or libpq, on a table of
// the same layout, and copies the rows it reads into memory. On PostgreSQL the data access runs
// each statement of a transaction under a savepoint (sent in the same round trip); the raw side
// runs once without and once with the same savepoints, and the store is held to the second.
//
// The SQLite file (in memory-backed storage where there is some) always runs; PostgreSQL runs when
// ZR_TEST_PG names a server (eval "$(scripts/start-postgres.sh start)"). ZR_BENCH_SCALE scales the
// row counts.

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/support/bench_support.h"
#include "dataaccess/repos_data_access.h"
#include "stores/refdata/refdata_rdaimpl.h"
#include "stores/refdata/refdata_tables.h"

namespace {

const int kAccounts = static_cast<int>(zrbench::scaled(100000));
const int kGrowthAccounts = static_cast<int>(zrbench::scaled(1000));
const int kSmallTable = static_cast<int>(zrbench::scaled(1000));
const int kLargeTable = static_cast<int>(zrbench::scaled(100000));
// Rows made before a growth run start above every id the counter hands out in it.
constexpr int kPrefilledIds = 100000000;
constexpr double kNow = 46000.5;

enum Engine : int { kSqlite = 0, kPostgres = 1 };

// RDACTS as the table set makes it, under a prefix.
std::string createAccounts(const std::string& prefix, bool server) {
  std::string sql = "CREATE TABLE " + prefix + "RDACTS (";
  bool first = true;
  kRDACTS.forEachColumn([&](const StoreColumn& column) {
    if (!first) sql += ", ";
    first = false;
    sql += column.name;
    switch (column.kind) {
      case ColumnKind::kInteger:
        sql += server ? " BIGINT" : " INTEGER";
        break;
      case ColumnKind::kText:
        sql += server ? " VARCHAR(" + std::to_string(column.width) + ")" : " VARCHAR";
        break;
      case ColumnKind::kDate:
        sql += server ? " DOUBLE PRECISION" : " FLOAT";
        break;
    }
    if (column.name == kRDACTS.idColumn) sql += " NOT NULL PRIMARY KEY";
  });
  return sql + ")";
}

bool createTables(ReposDataAccess& dataAccess, const std::string& prefix, bool server,
                  std::string* error) {
  if (!zrbench::createCatalogTables(dataAccess, {"UCURID", "BIGSTR", "KEYVAL"}, error))
    return false;
  for (const std::string& sql :
       {createAccounts(prefix, server), "INSERT INTO " +
                                            dataAccess.getTableName("UCURID", true, -1).str() +
                                            " (NI_KEY, NI_VAL) VALUES ('RDACTS', 0)"}) {
    if (!dataAccess.paramExec(ZrbString(sql), nullptr)) {
      *error = sql + ": " + dataAccess.getLastError().str();
      return false;
    }
  }
  return true;
}

std::string nameOf(int n) { return "account " + std::to_string(n); }
std::string emailOf(int n) { return "user" + std::to_string(n) + "@example.org"; }

// The raw statements of one engine: the counter, the insert and the read of every row.
class RawDb {
 public:
  virtual ~RawDb() = default;
  virtual bool begin(std::string* error) = 0;
  virtual bool commit(std::string* error) = 0;
  // Moves the counter and inserts account n with the new id.
  virtual bool insertAccount(int n, std::string* error) = 0;
  // Every row, copied into memory; the number of rows, -1 on failure.
  virtual long readAll(std::string* error) = 0;
};

using Rows = std::vector<std::vector<std::optional<std::string>>>;
constexpr int kAccountColumns = 10;

std::string counterText(const std::string& p) {
  return "UPDATE " + p + "UCURID SET NI_VAL=NI_VAL+1 WHERE NI_KEY=? RETURNING NI_VAL";
}
std::string insertText(const std::string& p) {
  return "INSERT INTO " + p +
         "RDACTS (ID,ACTNAME,ACTTYPE,AUTHSVR,EMAIL,PHONE,ADDRESS,DEFROLID,CRTDATE) VALUES "
         "(?,?,?,?,?,?,?,?,?)";
}
std::string readText(const std::string& p) { return "SELECT * FROM " + p + "RDACTS"; }

class RawSqlite final : public RawDb {
 public:
  ~RawSqlite() override {
    for (sqlite3_stmt* statement : {counter_, insert_, read_}) sqlite3_finalize(statement);
    sqlite3_close_v2(db_);
  }
  bool open(const std::string& path, std::string* error) {
    return (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX,
                            nullptr) == SQLITE_OK ||
            fail(error)) &&
           prepare(counterText(""), &counter_, error) && prepare(insertText(""), &insert_, error) &&
           prepare(readText(""), &read_, error);
  }
  bool begin(std::string* error) override { return exec("BEGIN IMMEDIATE TRANSACTION", error); }
  bool commit(std::string* error) override { return exec("COMMIT TRANSACTION", error); }
  bool insertAccount(int n, std::string* error) override {
    text(counter_, 1, "RDACTS");
    if (sqlite3_step(counter_) != SQLITE_ROW) return fail(error);
    const sqlite3_int64 id = sqlite3_column_int64(counter_, 0);
    while (sqlite3_step(counter_) == SQLITE_ROW) {
    }
    sqlite3_reset(counter_);
    sqlite3_bind_int64(insert_, 1, id);
    text(insert_, 2, nameOf(n));
    text(insert_, 3, "user");
    text(insert_, 4, "ldap");
    text(insert_, 5, emailOf(n));
    text(insert_, 6, "555-0100");
    text(insert_, 7, "1 Main Road");
    sqlite3_bind_int64(insert_, 8, 3);
    sqlite3_bind_double(insert_, 9, kNow);
    const bool ok = sqlite3_step(insert_) == SQLITE_DONE;
    sqlite3_reset(insert_);
    return ok || fail(error);
  }
  long readAll(std::string* error) override {
    Rows rows;
    int step;
    while ((step = sqlite3_step(read_)) == SQLITE_ROW) {
      auto& row = rows.emplace_back();
      for (int column = 0; column < kAccountColumns; ++column) {
        const unsigned char* value = sqlite3_column_text(read_, column);
        row.push_back(value == nullptr
                          ? std::nullopt
                          : std::optional<std::string>(reinterpret_cast<const char*>(value)));
      }
    }
    sqlite3_reset(read_);
    if (step != SQLITE_DONE) return fail(error), -1;
    return static_cast<long>(rows.size());
  }

 private:
  bool fail(std::string* error) {
    *error = sqlite3_errmsg(db_);
    return false;
  }
  bool exec(const char* sql, std::string* error) {
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK || fail(error);
  }
  bool prepare(const std::string& sql, sqlite3_stmt** statement, std::string* error) {
    return sqlite3_prepare_v2(db_, sql.c_str(), -1, statement, nullptr) == SQLITE_OK || fail(error);
  }
  static void text(sqlite3_stmt* statement, int index, const std::string& value) {
    sqlite3_bind_text(statement, index, value.data(), static_cast<int>(value.size()),
                      SQLITE_TRANSIENT);
  }

  sqlite3* db_ = nullptr;
  sqlite3_stmt* counter_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* read_ = nullptr;
};

class RawPostgres final : public RawDb {
 public:
  RawPostgres(PGconn* connection, bool savepoints, std::string tag)
      : connection_(connection), savepoints_(savepoints), tag_(std::move(tag)) {}
  bool open(const std::string& prefix, std::string* error) {
    return prepare("counter", counterText(prefix), error) &&
           prepare("insert", insertText(prefix), error) && prepare("read", readText(prefix), error);
  }
  bool begin(std::string* error) override {
    inTransaction_ = command("BEGIN", error);
    return inTransaction_;
  }
  bool commit(std::string* error) override {
    inTransaction_ = false;
    return command("COMMIT", error);
  }
  bool insertAccount(int n, std::string* error) override {
    std::string id;
    if (!run("counter", {"RDACTS"}, &id, error)) return false;
    const std::string name = nameOf(n), email = emailOf(n), now = std::to_string(kNow);
    return run("insert",
               {id.c_str(), name.c_str(), "user", "ldap", email.c_str(), "555-0100", "1 Main Road",
                "3", now.c_str()},
               nullptr, error);
  }
  long readAll(std::string* error) override {
    const std::string name = tag_ + "read";
    PGresult* result = PQexecPrepared(connection_, name.c_str(), 0, nullptr, nullptr, nullptr, 0);
    if (PQresultStatus(result) != PGRES_TUPLES_OK) {
      *error = PQresultErrorMessage(result);
      PQclear(result);
      return -1;
    }
    Rows rows;
    const int count = PQntuples(result);
    rows.reserve(count);
    for (int r = 0; r < count; ++r) {
      auto& row = rows.emplace_back();
      for (int column = 0; column < kAccountColumns; ++column) {
        row.push_back(PQgetisnull(result, r, column)
                          ? std::nullopt
                          : std::optional<std::string>(PQgetvalue(result, r, column)));
      }
    }
    PQclear(result);
    return static_cast<long>(rows.size());
  }

 private:
  bool prepare(const char* name, const std::string& sql, std::string* error) {
    std::string numbered;
    int marker = 0;
    for (const char c : sql) {
      if (c != '?') {
        numbered += c;
        continue;
      }
      numbered += '$' + std::to_string(++marker);
    }
    PGresult* result = PQprepare(connection_, (tag_ + name).c_str(), numbered.c_str(), 0, nullptr);
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    if (!ok) *error = PQresultErrorMessage(result);
    PQclear(result);
    return ok;
  }
  bool run(const char* name, std::initializer_list<const char*> values, std::string* first,
           std::string* error) {
    std::vector<const char*> parameters(values);
    const std::string statement = tag_ + name;
    PGresult* result =
        savepoints_ && inTransaction_
            // The savepoint, the statement and the release in one round trip, as the driver
            // sends them.
            ? zrbench::execPreparedUnderSavepoint(connection_, statement.c_str(),
                                                  static_cast<int>(parameters.size()),
                                                  parameters.data(), error)
            : PQexecPrepared(connection_, statement.c_str(), static_cast<int>(parameters.size()),
                             parameters.data(), nullptr, nullptr, 0);
    if (result == nullptr) return false;
    const ExecStatusType status = PQresultStatus(result);
    const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    if (!ok) *error = PQresultErrorMessage(result);
    if (ok && first != nullptr && PQntuples(result) > 0) *first = PQgetvalue(result, 0, 0);
    PQclear(result);
    return ok;
  }
  bool command(const std::string& sql, std::string* error) {
    PGresult* result = PQexec(connection_, sql.c_str());
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    if (!ok && error != nullptr) *error = PQresultErrorMessage(result);
    PQclear(result);
    return ok;
  }

  PGconn* connection_;
  bool savepoints_;
  std::string tag_;
  bool inTransaction_ = false;
};

bool rawAccounts(RawDb& db, int first, int count, std::string* error) {
  if (!db.begin(error)) return false;
  for (int n = first; n < first + count; ++n) {
    if (!db.insertAccount(n, error)) return false;
  }
  return db.commit(error);
}

bool storeAccounts(RefDataRDAImpl& store, ReposDataAccess& dataAccess, int first, int count,
                   std::string* error) {
  const auto failed = [&](const char* what) {
    *error = std::string(what) + ": " + dataAccess.getLastError().str();
    return false;
  };
  if (!store.beginTransaction(false, nullptr)) return failed("begin");
  for (int n = first; n < first + count; ++n) {
    int id = 0;
    if (!store.insertAccount(ZrbString(nameOf(n)), "user", "ldap", ZrbString(emailOf(n)),
                             "555-0100", "1 Main Road", "", 3, &id))
      return failed("insertAccount");
  }
  return store.endTransaction(true) || failed("commit");
}

struct EngineSetup {
  ReposDataAccessPtr dataAccess;
  ZrReleasePtr<RefDataRDAImpl> store;
  std::unique_ptr<RawDb> raw;
  std::unique_ptr<RawDb> rawWithSavepoints;
  std::string skipReason;
};

struct Setup {
  std::unique_ptr<zrbench::TempFolder> folder;
  zrbench::PgPlace place;
  EngineSetup engines[2];
};
Setup* setup = nullptr;

bool prepareSqlite(std::string* error) {
  setup->folder = std::make_unique<zrbench::TempFolder>(true);
  EngineSetup& engine = setup->engines[kSqlite];
  engine.dataAccess.reset(setup->folder->newSqliteDataAccess("store.db", error));
  if (engine.dataAccess == nullptr || !createTables(*engine.dataAccess, "", false, error))
    return false;
  {
    ReposDataAccessPtr maker(setup->folder->newSqliteDataAccess("raw.db", error));
    if (maker == nullptr || !createTables(*maker, "", false, error)) return false;
  }
  auto raw = std::make_unique<RawSqlite>();
  if (!raw->open(setup->folder->file("raw.db"), error)) return false;
  engine.store.reset(new RefDataRDAImpl(engine.dataAccess.get()));
  engine.raw = std::move(raw);
  return true;
}

bool preparePostgres(std::string* error) {
  if (zrbench::pgServer().empty()) {
    *error = "ZR_TEST_PG names no PostgreSQL server";
    return false;
  }
  if (!setup->place.open("REFDATA", error)) return false;
  EngineSetup& engine = setup->engines[kPostgres];
  engine.dataAccess.reset(setup->place.newDataAccess(error));
  const std::string schema = setup->place.schema() + ".";
  if (engine.dataAccess == nullptr || !createTables(*engine.dataAccess, schema, true, error))
    return false;
  {
    ReposDataAccessPtr maker(setup->place.newDataAccess(error, "RAW"));
    if (maker == nullptr || !createTables(*maker, schema + "RAW", true, error)) return false;
  }
  const std::string prefix = schema + "RAW";
  auto raw = std::make_unique<RawPostgres>(setup->place.raw(), false, "plain");
  auto withSavepoints = std::make_unique<RawPostgres>(setup->place.raw(), true, "saved");
  if (!raw->open(prefix, error) || !withSavepoints->open(prefix, error)) return false;
  engine.store.reset(new RefDataRDAImpl(engine.dataAccess.get()));
  engine.raw = std::move(raw);
  engine.rawWithSavepoints = std::move(withSavepoints);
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

// Empties the table of a side (the store's, or the raw one under "RAW") and restarts its counter.
bool emptyAccounts(ReposDataAccess& dataAccess, bool rawSide, std::string* error) {
  const std::string p = rawSide ? "RAW" : "";
  const std::string schema = dataAccess.getSchema().str();
  const std::string q = schema.empty() ? p : schema + "." + p;
  for (const std::string& sql : {"DELETE FROM " + q + "RDACTS",
                                 "UPDATE " + q + "UCURID SET NI_VAL=0 WHERE NI_KEY='RDACTS'"}) {
    if (!dataAccess.paramExec(ZrbString(sql), nullptr)) {
      *error = sql + ": " + dataAccess.getLastError().str();
      return false;
    }
  }
  return true;
}

void BM_StoreInsertAccounts(benchmark::State& state) {
  EngineSetup* engine = engineOf(state);
  if (engine == nullptr) return;
  std::string error;
  for (auto _ : state) storeAccounts(*engine->store, *engine->dataAccess, 0, kAccounts, &error);
  if (!error.empty()) state.SkipWithError(error.c_str());
  zrbench::setRate(state, "rows", static_cast<double>(kAccounts));
}

void BM_RawInsertAccounts(benchmark::State& state) {
  EngineSetup* engine = engineOf(state);
  if (engine == nullptr) return;
  RawDb* raw = state.range(1) != 0 ? engine->rawWithSavepoints.get() : engine->raw.get();
  if (raw == nullptr) {
    state.SkipWithError("only on PostgreSQL");
    return;
  }
  std::string error;
  for (auto _ : state) {
    state.PauseTiming();
    // The savepoint run writes the same rows again: the table starts empty for each side.
    if (state.range(1) != 0) {
      PGresult* result = PQexec(setup->place.raw(),
                                ("DELETE FROM " + setup->place.schema() + ".RAWRDACTS").c_str());
      PQclear(result);
    }
    state.ResumeTiming();
    rawAccounts(*raw, 0, kAccounts, &error);
  }
  if (!error.empty()) state.SkipWithError(error.c_str());
  zrbench::setRate(state, "rows", static_cast<double>(kAccounts));
}

void BM_StoreGetAccounts(benchmark::State& state) {
  EngineSetup* engine = engineOf(state);
  if (engine == nullptr) return;
  const ZrbString none;
  long rows = 0;
  for (auto _ : state) {
    ReposCursorPtr cursor(engine->store->getAccounts(-1, none, none, none, none, none, none));
    rows = 0;
    if (cursor != nullptr)
      while (cursor->next() == kReposCursorRow) ++rows;
  }
  if (rows != kAccounts) state.SkipWithError(("rows: " + std::to_string(rows)).c_str());
  zrbench::setRate(state, "rows", static_cast<double>(kAccounts));
}

void BM_RawGetAccounts(benchmark::State& state) {
  EngineSetup* engine = engineOf(state);
  if (engine == nullptr) return;
  std::string error;
  long rows = 0;
  for (auto _ : state) rows = engine->raw->readAll(&error);
  if (rows != kAccounts) state.SkipWithError(("rows: " + std::to_string(rows) + error).c_str());
  zrbench::setRate(state, "rows", static_cast<double>(kAccounts));
}

// Fills the store's RDACTS with rows accounts whose ids the counter never reaches.
bool prefill(ReposDataAccess& dataAccess, bool server, int rows, std::string* error) {
  const std::string accounts = dataAccess.getTableName("RDACTS", true, -1).str();
  const std::string series =
      server ? "generate_series(1, " + std::to_string(rows) + ") AS N(I)"
             : "(WITH RECURSIVE S(I) AS (SELECT 1 UNION ALL SELECT I+1 FROM S WHERE I<" +
                   std::to_string(rows) + ") SELECT I FROM S) AS N";
  const std::string sql = "INSERT INTO " + accounts + " (ID, ACTNAME, EMAIL, CRTDATE) SELECT " +
                          std::to_string(kPrefilledIds) +
                          " + I, 'prefilled ' || I, 'pre' || I || '@example.org', 1 FROM " + series;
  if (dataAccess.paramExec(ZrbString(sql), nullptr)) return true;
  *error = sql + ": " + dataAccess.getLastError().str();
  return false;
}

void BM_StoreInsertGrowth(benchmark::State& state) {
  EngineSetup* engine = engineOf(state);
  if (engine == nullptr) return;
  const int rows = static_cast<int>(state.range(1));
  std::string error;
  for (auto _ : state) {
    state.PauseTiming();
    if (!emptyAccounts(*engine->dataAccess, false, &error) ||
        !prefill(*engine->dataAccess, state.range(0) == kPostgres, rows, &error)) {
      break;
    }
    state.ResumeTiming();
    storeAccounts(*engine->store, *engine->dataAccess, 0, kGrowthAccounts, &error);
  }
  if (!error.empty()) state.SkipWithError(error.c_str());
  zrbench::setRate(state, "rows", static_cast<double>(kGrowthAccounts));
}

void insertArguments(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"engine", "savepoints"});
  benchmark->Args({kSqlite, 0})->Args({kPostgres, 0});
  benchmark->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
}

void rawInsertArguments(benchmark::internal::Benchmark* benchmark) {
  insertArguments(benchmark);
  benchmark->Args({kPostgres, 1});
}

void selectArguments(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgName("engine")->Arg(kSqlite)->Arg(kPostgres);
  benchmark->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
}

void growthArguments(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"engine", "rows"});
  for (int engine : {kSqlite, kPostgres}) {
    benchmark->Args({engine, kSmallTable})->Args({engine, kLargeTable});
  }
  benchmark->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
}

// The inserts run first: the selects read the rows they left; the growth runs last, as it
// empties the store's table.
BENCHMARK(BM_RawInsertAccounts)->Apply(rawInsertArguments);
BENCHMARK(BM_StoreInsertAccounts)->Apply(insertArguments);
BENCHMARK(BM_RawGetAccounts)->Apply(selectArguments);
BENCHMARK(BM_StoreGetAccounts)->Apply(selectArguments);
BENCHMARK(BM_StoreInsertGrowth)->Apply(growthArguments);

}  // namespace

int main(int argc, char** argv) {
  Setup state;
  setup = &state;
  const double rows = static_cast<double>(kAccounts);
  return zrbench::runBenchmarks(
      argc, argv,
      [&](std::string*) {
        std::string error;
        if (!prepareSqlite(&error)) state.engines[kSqlite].skipReason = "SQLite setup: " + error;
        error.clear();
        if (!preparePostgres(&error)) state.engines[kPostgres].skipReason = error;
        const std::string sqlite = "/engine:0/savepoints:0", pg = "/engine:1/savepoints:0";
        zrbench::compare({"SQLite file, insertAccount in one transaction",
                          "BM_StoreInsertAccounts" + sqlite, "BM_RawInsertAccounts" + sqlite, 1.5,
                          "rows", rows});
        zrbench::compare({"PostgreSQL, the same, raw with the same savepoints",
                          "BM_StoreInsertAccounts" + pg,
                          "BM_RawInsertAccounts/engine:1/savepoints:1", 1.5, "rows", rows});
        zrbench::compare({"PostgreSQL, the same, plain raw", "BM_StoreInsertAccounts" + pg,
                          "BM_RawInsertAccounts" + pg, 0, "rows", rows});
        for (const auto& [engine, name] : {std::pair<int, std::string>{kSqlite, "SQLite file"},
                                           std::pair<int, std::string>{kPostgres, "PostgreSQL"}}) {
          const std::string args = "/engine:" + std::to_string(engine);
          zrbench::compare({name + ", getAccounts of every row", "BM_StoreGetAccounts" + args,
                            "BM_RawGetAccounts" + args, 1.5, "rows", rows});
          const std::string at = "BM_StoreInsertGrowth" + args + "/rows:";
          zrbench::compare({name + ", per account at " + std::to_string(kLargeTable) +
                                " accounts beside " + std::to_string(kSmallTable),
                            at + std::to_string(kLargeTable), at + std::to_string(kSmallTable), 1.5,
                            "rows", static_cast<double>(kGrowthAccounts)});
        }
        return true;
      },
      [&] {
        for (EngineSetup& engine : state.engines) {
          engine.store.reset();
          engine.dataAccess.reset();
          engine.raw.reset();
          engine.rawWithSavepoints.reset();
        }
        state.folder.reset();
      });
}
