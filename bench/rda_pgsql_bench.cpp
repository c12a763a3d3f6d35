// PostgreSQL through ReposDataAccess beside raw libpq in the same run, rows of (integer, text,
// integer, real): a prepared INSERT per row in one transaction (its markers bound all at once, and
// one at a time as the stores bind them) beside PQexecPrepared plainly and under the per-statement
// savepoints the data access runs inside a transaction, and the data
// access's bulk load (bulkLoadBegin / bulkLoadRow / bulkLoadEnd) beside raw COPY, in batches of
// 10,000 and in one COPY of all 1,000,000 rows, with the peak memory of each. The server comes
// from ZR_TEST_PG (eval "$(scripts/start-postgres.sh start)").

#include <algorithm>
#include <memory>

#include "bench/support/bench_support.h"
#include "platform/dac/drivers/pgsql/pg_sql_text.h"

namespace {

const int64_t kPreparedRows = zrbench::scaled(20000);
const int64_t kLoadRows = zrbench::scaled(1000000);
constexpr int kBatch = 10000;
constexpr size_t kPiece = 1 << 20;  // raw COPY data goes out in pieces of this size
constexpr const char* kColumns = " (A INTEGER, S VARCHAR(64), B INTEGER, R DOUBLE PRECISION)";

struct Setup {
  zrbench::PgPlace place;
  ReposDataAccessPtr dataAccess;
  std::string rawTable;
  std::string libraryTable;
};
Setup* setup = nullptr;

// Empties both tables outside the measured time; with peak, starts the peak memory over from there.
bool emptyTables(benchmark::State& state, std::unique_ptr<zrbench::PeakMemory>* peak = nullptr) {
  std::string error;
  const bool ok = zrbench::untimed(state, [&] {
    const bool emptied =
        setup->place.run("TRUNCATE " + setup->rawTable + ", " + setup->libraryTable, &error);
    if (peak != nullptr) *peak = std::make_unique<zrbench::PeakMemory>();
    return emptied;
  });
  if (!ok) state.SkipWithError(error.c_str());
  return ok;
}

// Raw libpq: one PQexecPrepared a row in one transaction; with state.range(0), each under a
// savepoint of its own as the data access runs a statement inside a transaction.
void BM_RawExecPrepared(benchmark::State& state) {
  const bool savepoints = state.range(0) != 0;
  PGconn* raw = setup->place.raw();
  const std::string sql =
      "INSERT INTO " + setup->rawTable + " (A, S, B, R) VALUES ($1, $2, $3, $4)";
  PGresult* prepared = PQprepare(raw, "bench_insert", sql.c_str(), 4, nullptr);
  const bool ok = PQresultStatus(prepared) == PGRES_COMMAND_OK;
  if (!ok) state.SkipWithError(PQresultErrorMessage(prepared));
  PQclear(prepared);
  if (!ok) return;
  std::string error;
  for (auto _ : state) {
    if (!emptyTables(state) || !setup->place.run("BEGIN", &error)) break;
    for (int64_t i = 0; i < kPreparedRows && error.empty(); ++i) {
      std::string a, b, r;
      zrbench::appendNumber(a, zrbench::sampleInt(i));
      zrbench::appendNumber(b, zrbench::sampleSecondInt(i));
      zrbench::appendNumber(r, zrbench::sampleReal(i));
      const std::string s = zrbench::sampleText(i);
      const char* values[] = {a.c_str(), s.c_str(), b.c_str(), r.c_str()};
      PGresult* result =
          savepoints ? zrbench::execPreparedUnderSavepoint(raw, "bench_insert", 4, values, &error)
                     : PQexecPrepared(raw, "bench_insert", 4, values, nullptr, nullptr, 0);
      if (result == nullptr) break;
      if (PQresultStatus(result) != PGRES_COMMAND_OK) error = PQresultErrorMessage(result);
      PQclear(result);
    }
    if (!error.empty() || !setup->place.run("COMMIT", &error)) break;
  }
  std::string ignored;
  setup->place.run("DEALLOCATE bench_insert", &ignored);
  if (!error.empty()) state.SkipWithError(error.c_str());
  zrbench::setRate(state, "rows", static_cast<double>(kPreparedRows));
}

// The library's prepared INSERT; with state.range(0), its markers bound one at a time as the
// stores bind them (setParameterInfo, then setParameter), else all at once (executeWith).
void BM_LibraryPrepared(benchmark::State& state) {
  const bool byMarker = state.range(0) != 0;
  ReposDataAccess* dataAccess = setup->dataAccess.get();
  ReposStatementPtr insert(dataAccess->prepareStatement(
      ZrbString("INSERT INTO " + setup->libraryTable + " (A, S, B, R) VALUES (?, ?, ?, ?)")));
  if (insert == nullptr) {
    state.SkipWithError(dataAccess->getLastError().c_str());
    return;
  }
  std::string error;
  for (auto _ : state) {
    if (!emptyTables(state)) break;
    if (!zrbench::insertSampleRows(*dataAccess, *insert, kPreparedRows, &error, byMarker)) break;
  }
  if (!error.empty()) state.SkipWithError(error.c_str());
  zrbench::setRate(state, "rows", static_cast<double>(kPreparedRows));
}

// Raw COPY as a libpq program streams it: one COPY per batch (state.range(0) rows, 0 for all in
// one), rows formatted into a buffer sent whenever it holds a piece, all in one transaction.
void BM_RawCopy(benchmark::State& state) {
  PGconn* raw = setup->place.raw();
  const int64_t batch = state.range(0) > 0 ? state.range(0) : kLoadRows;
  const std::string sql = "COPY " + setup->rawTable + " (A, S, B, R) FROM STDIN";
  std::string error;
  std::unique_ptr<zrbench::PeakMemory> peak;
  for (auto _ : state) {
    if (!emptyTables(state, &peak)) break;
    if (!setup->place.run("BEGIN", &error)) break;
    std::string data;
    data.reserve(kPiece + kPiece / 8);
    for (int64_t first = 0; first < kLoadRows && error.empty(); first += batch) {
      PGresult* started = PQexec(raw, sql.c_str());
      const bool copying = PQresultStatus(started) == PGRES_COPY_IN;
      if (!copying) error = PQresultErrorMessage(started);
      PQclear(started);
      if (!copying) break;
      for (int64_t i = first; i < std::min(kLoadRows, first + batch) && error.empty(); ++i) {
        zrbench::appendNumber(data, zrbench::sampleInt(i));
        data += '\t';
        pgAppendCopyField(data, zrbench::sampleText(i));
        data += '\t';
        zrbench::appendNumber(data, zrbench::sampleSecondInt(i));
        data += '\t';
        zrbench::appendNumber(data, zrbench::sampleReal(i));
        data += '\n';
        if (data.size() >= kPiece) {
          if (PQputCopyData(raw, data.data(), static_cast<int>(data.size())) != 1) {
            error = PQerrorMessage(raw);
          }
          data.clear();
        }
      }
      if ((!data.empty() && PQputCopyData(raw, data.data(), static_cast<int>(data.size())) != 1) ||
          PQputCopyEnd(raw, nullptr) != 1) {
        error = PQerrorMessage(raw);
      }
      data.clear();
      while (PGresult* result = PQgetResult(raw)) {
        if (PQresultStatus(result) != PGRES_COMMAND_OK && error.empty()) {
          error = PQresultErrorMessage(result);
        }
        PQclear(result);
      }
    }
    std::string ignored;
    if (!setup->place.run(error.empty() ? "COMMIT" : "ROLLBACK",
                          error.empty() ? &error : &ignored)) {
      break;
    }
    if (!error.empty()) break;
  }
  if (!error.empty()) state.SkipWithError(error.c_str());
  if (peak != nullptr) zrbench::setPeakMemory(state, *peak);
  zrbench::setRate(state, "rows", static_cast<double>(kLoadRows));
}

void BM_LibraryBulkLoad(benchmark::State& state) {
  ReposDataAccess* dataAccess = setup->dataAccess.get();
  if (!dataAccess->isBulkLoadAvailable()) {
    state.SkipWithError("the connection offers no bulk load");
    return;
  }
  std::string error;
  std::unique_ptr<zrbench::PeakMemory> peak;
  for (auto _ : state) {
    if (!emptyTables(state, &peak)) break;
    if (!zrbench::bulkLoadSampleRows(*dataAccess, "LOADLIB", static_cast<int>(state.range(0)),
                                     kLoadRows, &error)) {
      break;
    }
  }
  if (!error.empty()) state.SkipWithError(error.c_str());
  if (peak != nullptr) zrbench::setPeakMemory(state, *peak);
  zrbench::setRate(state, "rows", static_cast<double>(kLoadRows));
}

void shape(benchmark::internal::Benchmark* benchmark) {
  benchmark->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
}
BENCHMARK(BM_RawExecPrepared)->ArgName("savepoints")->Arg(0)->Arg(1)->Apply(shape);
BENCHMARK(BM_LibraryPrepared)->ArgName("by_marker")->Arg(0)->Arg(1)->Apply(shape);
// Batches of 10,000 rows, and all rows in one COPY (0).
BENCHMARK(BM_RawCopy)->ArgName("batch")->Arg(kBatch)->Arg(0)->Apply(shape);
BENCHMARK(BM_LibraryBulkLoad)->ArgName("batch")->Arg(kBatch)->Arg(0)->Apply(shape);

bool prepare(std::string* error) {
  if (!setup->place.open("LOAD", error)) return false;
  setup->rawTable = setup->place.schema() + ".LOADRAW";
  setup->libraryTable = setup->place.schema() + ".LOADLIB";
  if (!setup->place.run("CREATE TABLE " + setup->rawTable + kColumns, error) ||
      !setup->place.run("CREATE TABLE " + setup->libraryTable + kColumns, error)) {
    return false;
  }
  setup->dataAccess.reset(setup->place.newDataAccess(error));
  return setup->dataAccess != nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  Setup state;
  setup = &state;
  const double prepared = static_cast<double>(kPreparedRows);
  const double load = static_cast<double>(kLoadRows);
  // Inside a transaction the data access runs each statement under a savepoint: the target is
  // held beside raw libpq doing the same, the plain raw ratio printed beside it.
  zrbench::compare({"PostgreSQL, prepared INSERT per row in a transaction",
                    "BM_LibraryPrepared/by_marker:0", "BM_RawExecPrepared/savepoints:1", 1.1,
                    "rows", prepared});
  zrbench::compare({"PostgreSQL, prepared INSERT per row, beside raw without savepoints",
                    "BM_LibraryPrepared/by_marker:0", "BM_RawExecPrepared/savepoints:0", 0, "rows",
                    prepared});
  zrbench::compare({"PostgreSQL, prepared INSERT bound marker by marker",
                    "BM_LibraryPrepared/by_marker:1", "BM_RawExecPrepared/savepoints:1", 1.1,
                    "rows", prepared});
  zrbench::compare({"PostgreSQL, marker by marker beside all markers at once",
                    "BM_LibraryPrepared/by_marker:1", "BM_LibraryPrepared/by_marker:0", 1.05,
                    "rows", prepared});
  zrbench::compare({"PostgreSQL, bulk load in batches of 10,000", "BM_LibraryBulkLoad/batch:10000",
                    "BM_RawCopy/batch:10000", 1.2, "rows", load, 2.0});
  zrbench::compare({"PostgreSQL, bulk load in one COPY", "BM_LibraryBulkLoad/batch:0",
                    "BM_RawCopy/batch:0", 1.2, "rows", load, 2.0});
  return zrbench::runBenchmarks(argc, argv, prepare, [] { setup->dataAccess.reset(); });
}
