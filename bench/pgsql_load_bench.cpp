// Loading rows of (integer, real, text) into PostgreSQL four ways in one run: through a prepared
// DAC statement in one transaction, through the DAC bulk loader, and through raw libpq with
// PQexecPrepared in one transaction and with one COPY. Prints how much slower each DAC path is
// than its raw counterpart. The server comes from ZR_TEST_PG, as for the tests
// (eval "$(scripts/start-postgres.sh start)").

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "platform/dac/dac.h"
#include "platform/dac/dac_connection_text.h"
#include "platform/dac/drivers/pgsql/pg_sql_text.h"

namespace {

// Rows in one load, and the base of the batch sizes. It is also used to turn seconds per iteration
// into rows per second, so each benchmark has to load exactly this many rows in an iteration.
constexpr int kRows = 20000;

// Both connections to the same server, and the names of the table that all four benchmarks fill.
// The DAC connection is owned through its pointer, while the raw one is closed by hand with
// PQfinish in main.
struct Setup {
  DacPtr<DacConnection> dac;
  PGconn* raw = nullptr;
  std::string schema;
  std::string table;
};
// Points at a local of main and is set before prepareSetup runs. The helpers and benchmarks below
// use it without a null check, so none of them may run earlier.
Setup* setup = nullptr;

// The longest value, "row 19999 of the sample load", has 28 characters and so fits the VARCHAR(64)
// column.
std::string rowText(int i) { return "row " + std::to_string(i) + " of the sample load"; }
// Steps of a quarter are exact in binary: row 3 gives 45001.25.
double rowReal(int i) { return i * 0.25 + 45000.5; }

// Succeeds only for statements that return no rows, since a query would report another status. The
// message is copied before PQclear frees the result that holds it, and *error stays untouched on
// success.
bool rawCommand(const char* sql, std::string* error) {
  PGresult* result = PQexec(setup->raw, sql);
  bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
  if (!ok) *error = PQresultErrorMessage(result);
  PQclear(result);
  return ok;
}

// Empties the table outside the measured time.
bool emptyTable(benchmark::State& state) {
  // TRUNCATE goes over the raw connection for the DAC benchmarks too, so the reset is the same for
  // all four.
  state.PauseTiming();
  std::string error;
  bool ok = rawCommand(("TRUNCATE " + setup->table).c_str(), &error);
  if (!ok) state.SkipWithError(error.c_str());
  state.ResumeTiming();
  return ok;
}

void countRows(benchmark::State& state) {
  // The library multiplies this count by the iterations and divides by the elapsed time: 5
  // iterations in 2 seconds give 20000 * 5 / 2 = 50000 rows/s.
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(kRows), benchmark::Counter::kIsIterationInvariantRate);
}

// The view points into the caller's buffer, has no terminating zero and lasts only until the
// buffer is reused. It is empty if the conversion fails.
template <typename T>
std::string_view numberText(char (&buffer)[32], T value) {
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string_view(buffer, ec == std::errc() ? end - buffer : 0);
}

// The statement is prepared once, outside the measured loop. BEGIN, the inserts and COMMIT are all
// measured, as they are on the DAC side.
void BM_RawExecPrepared(benchmark::State& state) {
  const std::string sql = "INSERT INTO " + setup->table + " (ID, R, S) VALUES ($1, $2, $3)";
  PGresult* prepared = PQprepare(setup->raw, "bench_insert", sql.c_str(), 3, nullptr);
  bool ok = PQresultStatus(prepared) == PGRES_COMMAND_OK;
  if (!ok) state.SkipWithError(PQresultErrorMessage(prepared));
  PQclear(prepared);
  if (!ok) return;
  std::string error;
  for (auto _ : state) {
    if (!emptyTable(state)) break;
    if (!rawCommand("BEGIN", &error)) break;
    for (int i = 0; i < kRows && error.empty(); ++i) {
      char idBuffer[32];
      char realBuffer[32];
      // libpq reads text parameters as zero-terminated strings, so the views are copied into
      // strings that outlive the call.
      std::string id(numberText(idBuffer, i));
      std::string real(numberText(realBuffer, rowReal(i)));
      std::string text = rowText(i);
      const char* values[] = {id.c_str(), real.c_str(), text.c_str()};
      PGresult* result = PQexecPrepared(setup->raw, "bench_insert", 3, values, nullptr, nullptr, 0);
      if (PQresultStatus(result) != PGRES_COMMAND_OK) error = PQresultErrorMessage(result);
      PQclear(result);
    }
    if (!error.empty() || !rawCommand("COMMIT", &error)) break;
  }
  if (!error.empty()) state.SkipWithError(error.c_str());
  // The library may call this function several times while it looks for a suitable iteration
  // count. Without this, the next PQprepare would find the name bench_insert already in use on the
  // session. An error stored here is no longer reported.
  rawCommand("DEALLOCATE bench_insert", &error);
  countRows(state);
}

// One COPY per batch of state.range(0) rows, like the loader.
void BM_RawCopy(benchmark::State& state) {
  const int batch = static_cast<int>(state.range(0));
  const std::string sql = "COPY " + setup->table + " (ID, R, S) FROM STDIN";
  std::string data;
  std::string error;
  for (auto _ : state) {
    if (!emptyTable(state)) break;
    // With a batch of 5000 the COPY commands start at rows 0, 5000, 10000 and 15000; std::min cuts
    // the last one short if the batch size does not divide kRows.
    for (int first = 0; first < kRows && error.empty(); first += batch) {
      data.clear();
      for (int i = first; i < std::min(kRows, first + batch); ++i) {
        // One buffer serves both numbers because the first is appended to data before the second
        // overwrites it.
        char buffer[32];
        data += numberText(buffer, i);
        data += '\t';
        data += numberText(buffer, rowReal(i));
        data += '\t';
        // Tab and newline separate columns and rows in COPY's text format, so the text column goes
        // through pgAppendCopyField, while the digits are appended as they are.
        pgAppendCopyField(data, rowText(i));
        data += '\n';
      }
      PGresult* started = PQexec(setup->raw, sql.c_str());
      bool copying = PQresultStatus(started) == PGRES_COPY_IN;
      if (!copying) error = PQresultErrorMessage(started);
      PQclear(started);
      if (!copying) break;
      if (PQputCopyData(setup->raw, data.data(), static_cast<int>(data.size())) != 1 ||
          PQputCopyEnd(setup->raw, nullptr) != 1) {
        error = PQerrorMessage(setup->raw);
      }
      // The outcome of the COPY arrives only here, and libpq needs the results read until null
      // before it takes the next command. The first error is the one kept.
      while (PGresult* result = PQgetResult(setup->raw)) {
        if (PQresultStatus(result) != PGRES_COMMAND_OK && error.empty()) {
          error = PQresultErrorMessage(result);
        }
        PQclear(result);
      }
    }
    if (!error.empty()) break;
  }
  if (!error.empty()) state.SkipWithError(error.c_str());
  countRows(state);
}

void BM_DacPreparedStatement(benchmark::State& state) {
  DacConnection* dac = setup->dac.get();
  DacPtr<DacStatement> insert(
      dac->prepare("INSERT INTO " + setup->table + " (ID, R, S) VALUES (?, ?, ?)"));
  if (insert == nullptr) {
    state.SkipWithError(dac->getErrorMessage().c_str());
    return;
  }
  std::string error;
  for (auto _ : state) {
    if (!emptyTable(state)) break;
    if (!dac->beginTransaction()) {
      error = dac->getErrorMessage().str();
      break;
    }
    for (int i = 0; i < kRows && error.empty(); ++i) {
      // The chain stops at the first failure, so execute runs only once all three parameters are
      // set.
      if (!insert->setParameter(0, ZrbDatavar(i)) ||
          !insert->setParameter(1, ZrbDatavar(rowReal(i))) ||
          !insert->setParameter(2, ZrbDatavar(rowText(i))) || !insert->execute()) {
        error = insert->getErrorMessage().str();
      }
    }
    // Called after a failed row as well, with false, so that the transaction is ended either way.
    // An error from a row takes precedence over one from here.
    if (!dac->endTransaction(error.empty()) && error.empty()) error = dac->getErrorMessage().str();
    if (!error.empty()) break;
  }
  if (!error.empty()) state.SkipWithError(error.c_str());
  countRows(state);
}

void BM_DacBulkLoader(benchmark::State& state) {
  DacConnection* dac = setup->dac.get();
  const std::string select = "SELECT ID, R, S FROM " + setup->table;
  std::string error;
  for (auto _ : state) {
    if (!emptyTable(state)) break;
    // A new loader is made for every iteration, so its creation and finish() count towards the
    // measured time. Columns 0 to 2 below follow the order of the SELECT list.
    DacPtr<DacBulkLoader> loader(dac->createBulkLoader(select, static_cast<int>(state.range(0))));
    if (loader == nullptr) {
      error = dac->getErrorMessage().str();
      break;
    }
    for (int i = 0; i < kRows && error.empty(); ++i) {
      if (!loader->setValue(0, ZrbDatavar(i)) || !loader->setValue(1, ZrbDatavar(rowReal(i))) ||
          !loader->setValue(2, ZrbDatavar(rowText(i))) || !loader->addRow()) {
        error = loader->getErrorMessage().str();
      }
    }
    if (error.empty() && !loader->finish()) error = loader->getErrorMessage().str();
    if (!error.empty()) break;
  }
  if (!error.empty()) state.SkipWithError(error.c_str());
  countRows(state);
}

// Real time is used because the client spends much of a load waiting for the server, which its own
// CPU time would not show.
BENCHMARK(BM_RawExecPrepared)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_DacPreparedStatement)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
// All rows in one batch, and in four: each batch costs the server a COPY of its own.
BENCHMARK(BM_RawCopy)
    ->Arg(kRows)
    ->Arg(kRows / 4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);
// The arguments have to match those of BM_RawCopy, since the ratios pair the two by batch size.
BENCHMARK(BM_DacBulkLoader)
    ->Arg(kRows)
    ->Arg(kRows / 4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

// Keeps the time per iteration of every benchmark for the ratios printed at the end.
class RatioReporter final : public benchmark::ConsoleReporter {
 public:
  // Stores seconds per iteration under function name and arguments only, such as
  // "BM_RawCopy/5000", leaving out the suffixes that MinTime and UseRealTime add to the displayed
  // name. Failed runs are not stored, so printRatio reports them as not measured.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (!run.error_occurred && run.iterations > 0) {
        std::string name = run.run_name.function_name;
        if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
        seconds_[name] = run.real_accumulated_time / run.iterations;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // With 0.4 s for DAC and 0.2 s for raw this prints 2.00x and 50000 vs 100000 rows/s. A benchmark
  // left out by a filter has no entry and gives "not measured".
  void printRatio(const char* what, const std::string& dac, const std::string& raw) const {
    auto d = seconds_.find(dac);
    auto r = seconds_.find(raw);
    if (d == seconds_.end() || r == seconds_.end() || r->second <= 0) {
      std::printf("%-48s not measured\n", what);
      return;
    }
    std::printf("%-48s %.2fx the raw time (%.0f vs %.0f rows/s)\n", what, d->second / r->second,
                kRows / d->second, kRows / r->second);
  }

 private:
  std::map<std::string, double> seconds_;
};

// libpq keywords of a DAC connection text, for the raw connection.
bool openRaw(const DacConnectionText& text, std::string* error) {
  // CONNINFO maps to dbname because libpq accepts a whole connection string there when asked to
  // expand it, which the last argument of PQconnectdbParams does.
  const std::pair<const char*, const char*> keys[] = {
      {"CONNINFO", "dbname"}, {"HOST", "host"},    {"PORT", "port"},      {"DATABASE", "dbname"},
      {"UID", "user"},        {"PWD", "password"}, {"SSLMODE", "sslmode"}};
  std::vector<std::string> values;
  std::vector<const char*> k;
  std::vector<const char*> v;
  // v keeps pointers into these strings. Reserving room for every key prevents a reallocation that
  // would move them and leave the pointers dangling.
  values.reserve(std::size(keys));
  for (const auto& [key, keyword] : keys) {
    if (std::optional<std::string> value = text.get(key)) {
      values.push_back(*value);
      k.push_back(keyword);
      v.push_back(values.back().c_str());
    }
  }
  // libpq finds the end of both arrays by the null entry.
  k.push_back(nullptr);
  v.push_back(nullptr);
  // Stored even when the connection fails, because libpq still needs PQfinish for it; main does
  // that.
  setup->raw = PQconnectdbParams(k.data(), v.data(), text.has("CONNINFO") ? 1 : 0);
  if (PQstatus(setup->raw) == CONNECTION_OK) return true;
  *error = PQerrorMessage(setup->raw);
  return false;
}

// Opens both connections, then creates the schema and table. On failure it returns early and
// leaves whatever is already in setup for main to clean up.
bool prepareSetup(const std::string& connectionText, std::string* error) {
  DacConnectionText parsed;
  if (!DacConnectionText::parse(connectionText, &parsed, error)) return false;
  DacPtr<DacDataSource> source(dacCreateDataSource());
  ZrbString name;
  if (!source->connect(connectionText, &name)) {
    *error = source->getErrorMessage().str();
    return false;
  }
  setup->dac.reset(source->getConnection(name.view()));
  if (setup->dac == nullptr) {
    *error = source->getErrorMessage().str();
    return false;
  }
  if (!openRaw(parsed, error)) return false;
  // The process id keeps runs going on at the same time on one machine in separate schemas. The
  // name is set only after both connections are open, and main takes an empty name to mean there
  // is nothing to drop.
  setup->schema = "ZRBENCH" + std::to_string(::getpid());
  setup->table = setup->schema + ".LOADROWS";
  for (const std::string& sql :
       {"CREATE SCHEMA " + setup->schema,
        "CREATE TABLE " + setup->table + " (ID INTEGER, R DOUBLE PRECISION, S VARCHAR(64))"}) {
    if (!setup->dac->executeDirect(sql)) {
      *error = setup->dac->getErrorMessage().str();
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Takes the library's own flags, such as a filter, out of argv.
  benchmark::Initialize(&argc, argv);
  const char* server = std::getenv("ZR_TEST_PG");
  if (server == nullptr || *server == '\0') {
    std::fprintf(stderr,
                 "ZR_TEST_PG names no PostgreSQL server: eval \"$(scripts/start-postgres.sh "
                 "start)\" first\n");
    return 1;
  }
  Setup state;
  setup = &state;
  std::string error;
  int status = 0;
  if (prepareSetup(server, &error)) {
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%d rows of (integer, real, text) per run:\n", kRows);
    reporter.printRatio("DAC prepared statement / raw PQexecPrepared:", "BM_DacPreparedStatement",
                        "BM_RawExecPrepared");
    // These sizes must equal the registered Arg values, or the names built here match no stored
    // time.
    for (int batch : {kRows, kRows / 4}) {
      std::string args = "/" + std::to_string(batch);
      std::string what = "DAC bulk loader / raw COPY, batches of " + std::to_string(batch) + ":";
      reporter.printRatio(what.c_str(), "BM_DacBulkLoader" + args, "BM_RawCopy" + args);
    }
  } else {
    std::fprintf(stderr, "setup failed: %s\n", error.c_str());
    status = 1;
  }
  // Also runs after a setup that failed halfway. It has to come before the DAC connection is
  // released, and CASCADE removes the table along with the schema.
  if (!state.schema.empty() && state.dac != nullptr) {
    state.dac->executeDirect("DROP SCHEMA " + state.schema + " CASCADE");
  }
  state.dac.reset();
  // Still null if setup stopped before openRaw made its connection attempt.
  if (state.raw != nullptr) PQfinish(state.raw);
  benchmark::Shutdown();
  return status;
}
