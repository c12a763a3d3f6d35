// A SQLite file through ReposDataAccess beside raw sqlite3 in the same run: 1,000,000 rows of
// (integer, text, integer, real) inserted through one prepared statement in one transaction (its
// markers bound all at once, and one at a time as the stores bind them) and through the bulk load
// (bulkLoadBegin / bulkLoadRow / bulkLoadEnd, one reused INSERT on a file), and read back through a
// cursor. Each side has a file of its own in a fresh temporary folder, with the same engine
// settings (rollback journal).

#include <sqlite3.h>

#include <memory>
#include <vector>

#include "bench/support/bench_support.h"

namespace {

// The inserts, both read checks and the rates share this count, so a scaled run stays consistent:
// a read that gives fewer or more rows than kRows is reported as an error.
const int64_t kRows = zrbench::scaled(1000000);
// One column list makes the tables in both files, so the two sides store the same layout.
constexpr const char* kColumns = " (A INTEGER, S VARCHAR, B INTEGER, R FLOAT)";
constexpr const char* kInsert = "INSERT INTO LOADROWS (A, S, B, R) VALUES (?, ?, ?, ?)";
// The reads fetch by position, so this order fixes A at 0, S at 1, B at 2 and R at 3.
constexpr const char* kSelect = "SELECT A, S, B, R FROM READROWS";

// The raw handle is a plain pointer that no destructor closes; the teardown passed in main does
// it.
struct Setup {
  std::unique_ptr<zrbench::TempFolder> folder;
  ReposDataAccessPtr dataAccess;
  sqlite3* raw = nullptr;
};
// Benchmark functions receive only their State, so they reach the open databases through this
// pointer, which main sets before anything runs.
Setup* setup = nullptr;

// Writes the error only on failure. SQLite may leave the message null, in which case the
// connection's last error text is used.
bool rawExec(sqlite3* db, const std::string& sql, std::string* error) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return true;
  *error = message != nullptr ? message : sqlite3_errmsg(db);
  // The message is allocated by SQLite and has already been copied into the string; freeing null
  // does nothing.
  sqlite3_free(message);
  return false;
}

// Inserts the sample rows through raw sqlite3 in one transaction.
bool rawInsert(sqlite3* db, const char* table, std::string* error) {
  sqlite3_stmt* insert = nullptr;
  // A table name cannot be bound to a marker, so it is joined into the text; the values go through
  // markers.
  const std::string sql = std::string("INSERT INTO ") + table + " (A, S, B, R) VALUES (?, ?, ?, ?)";
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &insert, nullptr) != SQLITE_OK) {
    *error = sqlite3_errmsg(db);
    return false;
  }
  // If BEGIN fails, the loop is skipped and the ROLLBACK below fails too, but its message goes to
  // a separate string, so the first error survives.
  bool ok = rawExec(db, "BEGIN", error);
  for (int64_t i = 0; ok && i < kRows; ++i) {
    const std::string text = zrbench::sampleText(i);
    sqlite3_bind_int64(insert, 1, zrbench::sampleInt(i));
    // Markers count from 1, unlike result columns, which count from 0. SQLITE_TRANSIENT makes
    // SQLite copy the text, because a reset keeps bindings and this string ends with the loop
    // pass.
    sqlite3_bind_text(insert, 2, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(insert, 3, zrbench::sampleSecondInt(i));
    sqlite3_bind_double(insert, 4, zrbench::sampleReal(i));
    if (sqlite3_step(insert) != SQLITE_DONE) {
      *error = sqlite3_errmsg(db);
      ok = false;
    }
    // A stepped statement must be reset before its markers can be bound again.
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  std::string ignored;
  // The trailing check of ok keeps the result false after a failed row, even when the ROLLBACK
  // itself succeeds.
  return rawExec(db, ok ? "COMMIT" : "ROLLBACK", ok ? error : &ignored) && ok;
}

// Empties both insert tables outside the measured time.
bool emptyTables(benchmark::State& state) {
  std::string error;
  const bool ok = zrbench::untimed(state, [&] {
    if (!rawExec(setup->raw, "DELETE FROM LOADROWS", &error)) return false;
    if (setup->dataAccess->paramExec("DELETE FROM LOADROWS", nullptr)) return true;
    error = setup->dataAccess->getLastError().str();
    return false;
  });
  // The failure is reported to the benchmark here, so callers just return.
  if (!ok) state.SkipWithError(error.c_str());
  return ok;
}

void BM_RawInsert(benchmark::State& state) {
  std::string error;
  for (auto _ : state) {
    if (!emptyTables(state)) return;
    // A failed insert leaves the loop with its text in error, and the check after the loop reports
    // it.
    if (!rawInsert(setup->raw, "LOADROWS", &error)) break;
  }
  if (!error.empty()) state.SkipWithError(error.c_str());
  zrbench::setRate(state, "rows", static_cast<double>(kRows));
}

// The library's prepared INSERT; with state.range(0), its markers bound one at a time as the
// stores bind them (setParameterInfo, then setParameter), else all at once (executeWith).
void BM_LibraryInsert(benchmark::State& state) {
  ReposDataAccess* dataAccess = setup->dataAccess.get();
  // Prepared before the timed loop, whereas rawInsert prepares its statement inside the measured
  // time, once for the whole load.
  ReposStatementPtr insert(dataAccess->prepareStatement(kInsert));
  if (insert == nullptr) {
    state.SkipWithError(dataAccess->getLastError().c_str());
    return;
  }
  std::string error;
  for (auto _ : state) {
    if (!emptyTables(state)) return;
    if (!zrbench::insertSampleRows(*dataAccess, *insert, kRows, &error, state.range(0) != 0)) {
      break;
    }
  }
  if (!error.empty()) state.SkipWithError(error.c_str());
  zrbench::setRate(state, "rows", static_cast<double>(kRows));
}

// Fills the same LOADROWS table with the same number of rows as the other inserts, so its time can
// be set beside BM_RawInsert.
void BM_LibraryBulkLoad(benchmark::State& state) {
  std::string error;
  for (auto _ : state) {
    if (!emptyTables(state)) return;
    if (!zrbench::bulkLoadSampleRows(*setup->dataAccess, "LOADROWS", 10000, kRows, &error)) break;
  }
  if (!error.empty()) state.SkipWithError(error.c_str());
  zrbench::setRate(state, "rows", static_cast<double>(kRows));
}

void BM_RawRead(benchmark::State& state) {
  sqlite3_stmt* select = nullptr;
  if (sqlite3_prepare_v2(setup->raw, kSelect, -1, &select, nullptr) != SQLITE_OK) {
    state.SkipWithError(sqlite3_errmsg(setup->raw));
    return;
  }
  int64_t rows = 0;
  for (auto _ : state) {
    int64_t sum = 0;
    rows = 0;
    // The end of the rows and an error both stop this loop; the row count checked after the timing
    // tells them apart.
    while (sqlite3_step(select) == SQLITE_ROW) {
      sum += sqlite3_column_int64(select, 0);
      const unsigned char* text = sqlite3_column_text(select, 1);
      // The text is fetched before its byte count, so the count is that of the UTF-8 form. A value
      // "abc" adds 3 + 97 = 100, and a NULL adds 0.
      sum += sqlite3_column_bytes(select, 1) + (text != nullptr ? text[0] : 0);
      sum += sqlite3_column_int64(select, 2);
      sum += static_cast<int64_t>(sqlite3_column_double(select, 3));
      ++rows;
    }
    sqlite3_reset(select);
    // Keeps the compiler from dropping the column reads whose results go nowhere else.
    benchmark::DoNotOptimize(sum);
  }
  sqlite3_finalize(select);
  if (rows != kRows) state.SkipWithError("the raw read missed rows");
  zrbench::setRate(state, "rows", static_cast<double>(kRows));
}

// Opens a new cursor in every iteration, so running the select and releasing the cursor are both
// timed; the raw side reuses one prepared statement.
void BM_LibraryRead(benchmark::State& state) {
  ReposDataAccess* dataAccess = setup->dataAccess.get();
  int64_t rows = 0;
  for (auto _ : state) {
    ReposCursorPtr cursor(dataAccess->paramSelect(kSelect));
    if (cursor == nullptr) {
      state.SkipWithError(dataAccess->getLastError().c_str());
      return;
    }
    int64_t sum = 0;
    rows = 0;
    while (cursor->next() == kReposCursorRow) {
      sum += cursor->getInt(0);
      const ZrbString text = cursor->getString(1);
      // An empty string has no first character to read, hence the test. The sum serves to consume
      // the values and is not compared with the raw side's.
      sum += static_cast<int64_t>(text.view().size()) + (text.isEmpty() ? 0 : text.view()[0]);
      sum += cursor->getInt(2);
      sum += static_cast<int64_t>(cursor->getDouble(3));
      ++rows;
    }
    benchmark::DoNotOptimize(sum);
  }
  if (rows != kRows) state.SkipWithError("the cursor missed rows");
  zrbench::setRate(state, "rows", static_cast<double>(kRows));
}

// One iteration is already a full pass over the rows, so repetitions supply the samples. Real time
// also counts waiting on the disk, which CPU time would miss.
void shape(benchmark::internal::Benchmark* benchmark) {
  benchmark->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
}
BENCHMARK(BM_RawInsert)->Apply(shape);
// The argument name becomes part of the run names, such as by_marker:0, which the comparisons in
// main spell out; change both together.
BENCHMARK(BM_LibraryInsert)->ArgName("by_marker")->Arg(0)->Arg(1)->Apply(shape);
BENCHMARK(BM_LibraryBulkLoad)->Apply(shape);
BENCHMARK(BM_RawRead)->Apply(shape);
BENCHMARK(BM_LibraryRead)->Apply(shape);

bool prepare(std::string* error) {
  setup->folder = std::make_unique<zrbench::TempFolder>();
  setup->dataAccess.reset(setup->folder->newSqliteDataAccess("library.db", error));
  if (setup->dataAccess == nullptr) return false;
  for (const char* table : {"LOADROWS", "READROWS"}) {
    if (!setup->dataAccess->paramExec(ZrbString(std::string("CREATE TABLE ") + table + kColumns),
                                      nullptr)) {
      *error = setup->dataAccess->getLastError().str();
      return false;
    }
  }
  // The library's read table is filled by raw sqlite3 on its own connection to the file.
  sqlite3* filler = nullptr;
  // Opened without SQLITE_OPEN_CREATE, so the file and READROWS must already have been made
  // through the data access.
  const bool filled = sqlite3_open_v2(setup->folder->file("library.db").c_str(), &filler,
                                      SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
                      rawInsert(filler, "READROWS", error);
  // Closed whether or not the fill worked, since a failed open can still leave a handle to
  // release.
  sqlite3_close_v2(filler);
  if (!filled) return false;
  if (sqlite3_open_v2(setup->folder->file("raw.db").c_str(), &setup->raw,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    *error = sqlite3_errmsg(setup->raw);
    return false;
  }
  // The journal mode is set before any table is written, and the chain stops at the first failure,
  // leaving that step's error.
  return rawExec(setup->raw, "PRAGMA journal_mode=DELETE", error) &&
         rawExec(setup->raw, std::string("CREATE TABLE LOADROWS") + kColumns, error) &&
         rawExec(setup->raw, std::string("CREATE TABLE READROWS") + kColumns, error) &&
         rawInsert(setup->raw, "READROWS", error);
}

}  // namespace

int main(int argc, char** argv) {
  Setup state;
  setup = &state;
  const double rows = static_cast<double>(kRows);
  zrbench::compare({"SQLite file, prepared INSERT in one transaction",
                    "BM_LibraryInsert/by_marker:0", "BM_RawInsert", 1.1, "rows", rows});
  zrbench::compare({"SQLite file, prepared INSERT bound marker by marker",
                    "BM_LibraryInsert/by_marker:1", "BM_RawInsert", 1.1, "rows", rows});
  // Both runs here are the library's own, so this shows the cost of binding style rather than the
  // distance from raw sqlite3.
  zrbench::compare({"SQLite file, marker by marker beside all markers at once",
                    "BM_LibraryInsert/by_marker:1", "BM_LibraryInsert/by_marker:0", 1.05, "rows",
                    rows});
  zrbench::compare({"SQLite file, bulk load (one reused INSERT)", "BM_LibraryBulkLoad",
                    "BM_RawInsert", 1.3, "rows", rows});
  zrbench::compare({"SQLite file, cursor read (int, text, int, real)", "BM_LibraryRead",
                    "BM_RawRead", 1.2, "rows", rows});
  // Both connections are closed before the folder holding their files is released. The raw handle
  // is still null if prepare stopped before opening it.
  return zrbench::runBenchmarks(argc, argv, prepare, [] {
    setup->dataAccess.reset();
    if (setup->raw != nullptr) sqlite3_close_v2(setup->raw);
    setup->folder.reset();
  });
}
