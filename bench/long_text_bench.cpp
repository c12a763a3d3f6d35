// Long texts on PostgreSQL through ReposDataAccess beside raw libpq in the same run: 10,000 texts
// of 100 KB written through a prepared INSERT in one transaction (the data access stores each in
// BIGSTR chunks and keeps a reference in the row) and read back through a cursor (which expands the
// references), beside the same texts in one plain TEXT column written with PQexecPrepared and read
// row by row. The server comes from ZR_TEST_PG (eval "$(scripts/start-postgres.sh start)").

#include <memory>

#include "bench/support/bench_support.h"

namespace {

// Times writing and reading the same long texts by two routes, with shared state behind one
// file-wide setup pointer. main points it at a local Setup and passes prepare to the runner;
// prepare creates the tables, the sample texts and the prepared INSERT that the benchmark bodies
// rely on. Both write functions truncate before they insert, so a repeated run leaves kTexts rows
// rather than adding to them. The reads refill a short table first, then check the byte total.
// Failures travel as message text, where an empty string means success.
const int64_t kTexts = zrbench::scaled(10000);
constexpr size_t kTextBytes = 100 * 1024;
// The cast comes first, so the product is computed in double: 10,000 texts of 102,400 bytes give
// 976.5625 MB.
const double kMegabytes = static_cast<double>(kTexts) * kTextBytes / (1024.0 * 1024.0);

// Members are destroyed in reverse order, so dataAccess goes before place even if the teardown in
// main has not run.
struct Setup {
  zrbench::PgPlace place;
  ReposDataAccessPtr dataAccess;
  std::string rawTable;
  std::string libraryTable;
  std::string bigStrings;
  std::vector<std::string> texts;  // a few distinct texts, used in turn
};
Setup* setup = nullptr;

// Texts repeat with the period of the vector: with 16 texts, rows 0 and 16 share one. The vector
// must be filled first, since an empty one would mean a modulo by zero.
const std::string& textOf(int64_t i) { return setup->texts[i % setup->texts.size()]; }

// Expects an empty error on entry, because the loop condition reads it. TRUNCATE runs before
// BEGIN, so a failed write leaves the table empty rather than with its old rows.
bool rawWrite(std::string* error) {
  PGconn* raw = setup->place.raw();
  if (!setup->place.run("TRUNCATE " + setup->rawTable, error) ||
      !setup->place.run("BEGIN", error)) {
    return false;
  }
  for (int64_t i = 0; i < kTexts && error->empty(); ++i) {
    const std::string id = std::to_string(i);
    const char* values[] = {id.c_str(), textOf(i).c_str()};
    PGresult* result = PQexecPrepared(raw, "bench_text", 2, values, nullptr, nullptr, 0);
    // The message belongs to the result, so it must be copied before PQclear.
    if (PQresultStatus(result) != PGRES_COMMAND_OK) *error = PQresultErrorMessage(result);
    PQclear(result);
  }
  std::string ignored;
  // The rollback reports into a string of its own to keep the first error, and "&& false" makes
  // the function fail even when the rollback succeeds.
  if (!error->empty()) return setup->place.run("ROLLBACK", &ignored) && false;
  return setup->place.run("COMMIT", error);
}

bool libraryWrite(std::string* error) {
  ReposDataAccess* dataAccess = setup->dataAccess.get();
  // Both tables are emptied together: the rows hold references to the chunks, so clearing one
  // alone would leave the two out of step.
  if (!setup->place.run("TRUNCATE " + setup->libraryTable + ", " + setup->bigStrings, error)) {
    return false;
  }
  ReposStatementPtr insert(dataAccess->prepareStatement(
      ZrbString("INSERT INTO " + setup->libraryTable + " (ID, S) VALUES (?, ?)")));
  if (insert == nullptr || !dataAccess->beginTransaction()) {
    *error = dataAccess->getLastError().str();
    return false;
  }
  for (int64_t i = 0; i < kTexts && error->empty(); ++i) {
    if (!insert->bindAll({i, textOf(i)}) || !insert->execute()) {
      *error = dataAccess->getLastError().str();
    }
  }
  // The transaction is ended after a failed insert too, with false as its argument; an error from
  // ending it is kept only when no earlier one exists.
  if (!dataAccess->endTransaction(error->empty()) && error->empty()) {
    *error = dataAccess->getLastError().str();
  }
  return error->empty();
}

template <typename Write>
void measureWrite(benchmark::State& state, Write write) {
  std::string error;
  zrbench::timeEach(state, error, "MB", kMegabytes, [&] { return write(&error); });
}

void BM_RawWrite(benchmark::State& state) { measureWrite(state, rawWrite); }
void BM_LibraryWrite(benchmark::State& state) { measureWrite(state, libraryWrite); }

// Writes the texts first (outside the measured time) when the table does not hold them all.
template <typename Write>
bool ensureWritten(benchmark::State& state, const std::string& table, Write write) {
  std::string error;
  PGresult* result = PQexec(setup->place.raw(), ("SELECT COUNT(*) FROM " + table).c_str());
  // A failed count leaves full false without reading a value, so the write is tried and its error
  // is the one reported.
  const bool full =
      PQresultStatus(result) == PGRES_TUPLES_OK && std::atoll(PQgetvalue(result, 0, 0)) == kTexts;
  PQclear(result);
  if (full || write(&error)) return true;
  // SkipWithError does not leave the benchmark function, so callers must return when they get
  // false.
  state.SkipWithError(error.c_str());
  return false;
}

void BM_RawRead(benchmark::State& state) {
  if (!ensureWritten(state, setup->rawTable, rawWrite)) return;
  PGconn* raw = setup->place.raw();
  const std::string sql = "SELECT ID, S FROM " + setup->rawTable;
  std::string error;
  int64_t bytes = 0;
  const bool ok = zrbench::timeEach(state, error, "MB", kMegabytes, [&] {
    bytes = 0;
    // Single-row mode must be chosen after sending and before the first PQgetResult; without it
    // libpq would collect the whole result in memory.
    if (PQsendQuery(raw, sql.c_str()) != 1 || PQsetSingleRowMode(raw) != 1) {
      error = PQerrorMessage(raw);
      return false;
    }
    // Runs until null even after an error, since the connection takes no new command before that.
    // The rows are followed by an empty PGRES_TUPLES_OK result, which is not a failure.
    while (PGresult* result = PQgetResult(raw)) {
      const ExecStatusType status = PQresultStatus(result);
      if (status == PGRES_SINGLE_TUPLE) {
        // The text as a caller holds it: a string of its own.
        const std::string text(PQgetvalue(result, 0, 1), PQgetlength(result, 0, 1));
        // Multiplying by zero reads and parses the ID without changing the byte total.
        bytes += static_cast<int64_t>(text.size()) + std::atoi(PQgetvalue(result, 0, 0)) * 0;
      } else if (status != PGRES_TUPLES_OK && error.empty()) {
        error = PQresultErrorMessage(result);
      }
      PQclear(result);
    }
    return error.empty();
  });
  // bytes restarts in each timed run, so this checks the last one: 10,000 texts must give
  // 1,024,000,000 bytes.
  if (ok && bytes != kTexts * static_cast<int64_t>(kTextBytes)) {
    state.SkipWithError("the raw read missed texts");
  }
}

void BM_LibraryRead(benchmark::State& state) {
  if (!ensureWritten(state, setup->libraryTable, libraryWrite)) return;
  ReposDataAccess* dataAccess = setup->dataAccess.get();
  const ZrbString sql("SELECT ID, S FROM " + setup->libraryTable);
  std::string error;
  int64_t bytes = 0;
  const bool ok = zrbench::timeEach(state, error, "MB", kMegabytes, [&] {
    bytes = 0;
    ReposCursorPtr cursor(dataAccess->paramSelect(sql));
    if (cursor == nullptr) {
      error = dataAccess->getLastError().str();
      return false;
    }
    int step;
    while ((step = cursor->next()) == kReposCursorRow) {
      bytes += static_cast<int64_t>(cursor->getString(1).view().size()) + cursor->getInt(0) * 0;
    }
    // The loop ends on any step other than a row, so the error must be told apart from the normal
    // end here.
    if (step == kReposCursorError) error = dataAccess->getLastError().str();
    return error.empty();
  });
  if (ok && bytes != kTexts * static_cast<int64_t>(kTextBytes)) {
    state.SkipWithError("the cursor missed texts");
  }
}

void shape(benchmark::internal::Benchmark* benchmark) { zrbench::timedRuns(benchmark, 1, 3); }
// The writes are registered ahead of the reads, which then normally find full tables.
BENCHMARK(BM_RawWrite)->Apply(shape);
BENCHMARK(BM_LibraryWrite)->Apply(shape);
BENCHMARK(BM_RawRead)->Apply(shape);
BENCHMARK(BM_LibraryRead)->Apply(shape);

bool prepare(std::string* error) {
  if (!setup->place.open("TEXT", error)) return false;
  setup->dataAccess.reset(setup->place.newDataAccess(error));
  if (setup->dataAccess == nullptr ||
      !zrbench::createCatalogTables(*setup->dataAccess, {"UCURID", "BIGSTR", "KEYVAL"}, error)) {
    return false;
  }
  setup->rawTable = setup->place.schema() + ".RAWTEXTS";
  setup->libraryTable = setup->place.schema() + ".LIBTEXTS";
  setup->bigStrings = setup->dataAccess->getTableName("BIGSTR", true).str();
  // Sixteen texts take about 1.6 MB of memory, where distinct ones for 10,000 rows would take
  // nearly 1 GB.
  for (int seed = 0; seed < 16; ++seed) {
    setup->texts.push_back(zrbench::sampleLongText(seed, kTextBytes));
  }
  if (!setup->place.run("CREATE TABLE " + setup->rawTable + " (ID INTEGER, S TEXT)", error) ||
      !setup->place.run("CREATE TABLE " + setup->libraryTable + " (ID INTEGER, S VARCHAR(" +
                            std::to_string(setup->dataAccess->getMaxTextLength()) + "))",
                        error)) {
    return false;
  }
  // The table must exist by now, because the server resolves the column types while preparing. The
  // statement name is known only to this connection, the one rawWrite uses.
  PGresult* prepared = PQprepare(
      setup->place.raw(), "bench_text",
      ("INSERT INTO " + setup->rawTable + " (ID, S) VALUES ($1, $2)").c_str(), 2, nullptr);
  const bool ok = PQresultStatus(prepared) == PGRES_COMMAND_OK;
  if (!ok) *error = PQresultErrorMessage(prepared);
  PQclear(prepared);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  Setup state;
  setup = &state;
  zrbench::compare({"PostgreSQL, 100 KB texts written (BIGSTR chunks / TEXT)", "BM_LibraryWrite",
                    "BM_RawWrite", 2.0, "MB", kMegabytes});
  zrbench::compare({"PostgreSQL, 100 KB texts read (expanded / TEXT)", "BM_LibraryRead",
                    "BM_RawRead", 1.5, "MB", kMegabytes});
  return zrbench::runBenchmarks(argc, argv, prepare, [] { setup->dataAccess.reset(); });
}
