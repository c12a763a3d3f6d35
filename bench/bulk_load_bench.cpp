// Bulk load of frequency rows (FLD_ID, FR_VAL of about 20 bytes, 64-bit FR_MC and FR_CNT) through
// the data access, each beside the raw engine in the same run:
//   - a SQLite file: bulkLoadBegin/Row/End beside raw sqlite3 (one prepared INSERT, one
//     transaction);
//   - PostgreSQL (ZR_TEST_PG): bulkLoadBegin/Row/End with batches of 10,000 beside raw libpq COPY
//     of the same batches in one transaction.
// Then copies a file repository holding a million distribution rows (100 frequency tables of
// 10,000 rows) to PostgreSQL and from there into a new file, through RepositoryAdmin; the rows/s
// of each direction stand beside those of the bulk loads, with the peak memory of each.
// Release build; one iteration per benchmark.

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "admin/repository_impl.h"
#include "bench/support/bench_support.h"
#include "platform/dac/drivers/pgsql/pg_sql_text.h"
#include "zorvanex/zr_release_ptr.h"
#include "zorvanex/zr_repository_admin.h"

namespace {

// Every benchmark here reports its rate over this count, so the rates of the loads and the copies
// can be set side by side.
const int64_t kRows = zrbench::scaled(1'000'000);
// Given to bulkLoadBegin and used as the size of one raw COPY, so both sides work in equal
// batches: 1,000,000 rows make 100 raw COPY statements.
constexpr int kBatch = 10'000;
// Rows of one frequency table: the copy moves kRows / kRowsPerField of them.
const int64_t kRowsPerField = std::min<int64_t>(kRows, 10'000);

// Shared by every benchmark through the setup pointer. Members are destroyed in reverse order, so
// folder, declared first, goes last, after everything that may still hold a file in it.
struct Setup {
  zrbench::TempFolder folder;
  ReposDataAccessPtr fileAccess;
  // A plain handle with no owner: teardown closes it.
  sqlite3* rawFile = nullptr;
  zrbench::PgPlace place;
  // Stays false when no server could be opened; pgAccess and the copy repositories are then null,
  // so server benchmarks must ask needServer first.
  bool hasServer = false;
  ReposDataAccessPtr pgAccess;
  ZrReleasePtr<RepositoryAdmin> admin;
  // The copy: a file repository, a PostgreSQL one and a second file.
  ZrReleasePtr<Repository> copySource, copyTarget, copyBack;
};
// Benchmark functions receive only their state, so they reach the prepared places through this
// pointer, which main sets to its local Setup.
Setup* setup = nullptr;

// About 20 bytes, as a profiled value.
std::string rowValue(int64_t i) { return "value " + std::to_string(i) + " of field"; }
// Starts at five billion, above the 32-bit range, so every value needs a 64-bit column.
int64_t rowMatches(int64_t i) { return 5'000'000'000LL + i; }
int64_t rowCount(int64_t i) { return i * 3; }

// The order must match the values loadThroughDataAccess hands to bulkLoadRow: field id, value,
// matches, count.
std::vector<ReposColumnInfo> frequencyColumns() {
  return {{ZrbString("FLD_ID"), ZRB_TYPE_INTEGER, 0, false},
          {ZrbString("FR_VAL"), ZRB_TYPE_STRING, 255, false},
          {ZrbString("FR_MC"), ZRB_TYPE_INTEGER, 0, false},
          {ZrbString("FR_CNT"), ZRB_TYPE_INTEGER, 0, false}};
}

// Closes a run whether it worked or not: an empty error means success, any other text marks the
// benchmark as failed.
void finishRun(benchmark::State& state, const zrbench::PeakMemory& peak, const std::string& error) {
  if (!error.empty()) state.SkipWithError(error.c_str());
  zrbench::setPeakMemory(state, peak);
  zrbench::setRate(state, "rows", static_cast<double>(kRows));
}

// The rows through bulkLoadBegin/Row/End of a data access, as a store writes them.
bool loadThroughDataAccess(ReposDataAccess& access, const std::string& table, std::string* error) {
  // Kept in a named variable because bulkLoadBegin takes its address; it lives until the load has
  // ended.
  const std::vector<ReposColumnInfo> columns = frequencyColumns();
  if (!access.bulkLoadBegin(kBatch, ZrbString(table), &columns)) {
    *error = access.getLastError().str();
    return false;
  }
  for (int64_t i = 0; i < kRows; ++i) {
    // The integer division groups the rows by field: with 10,000 rows per field, row 25,000 gets
    // FLD_ID 2.
    if (!access.bulkLoadRow({i / kRowsPerField, rowValue(i), rowMatches(i), rowCount(i)})) {
      *error = access.getLastError().str();
      return false;
    }
  }
  if (access.bulkLoadEnd(true)) return true;
  *error = access.getLastError().str();
  return false;
}

// Runs SQL text on the raw connection. SQLite allocates the message, so it is copied into error
// and then released with sqlite3_free, which accepts null; without a message the connection's own
// error text is used.
bool rawFileExec(const char* sql, std::string* error) {
  char* message = nullptr;
  if (sqlite3_exec(setup->rawFile, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
  *error = message != nullptr ? message : sqlite3_errmsg(setup->rawFile);
  sqlite3_free(message);
  return false;
}

void BM_FileRawInsert(benchmark::State& state) {
  zrbench::PeakMemory peak;
  std::string error;
  sqlite3_stmt* insert = nullptr;
  if (sqlite3_prepare_v2(setup->rawFile,
                         "INSERT INTO FRQDST1 (FLD_ID, FR_VAL, FR_MC, FR_CNT) VALUES (?, ?, ?, ?)",
                         -1, &insert, nullptr) != SQLITE_OK) {
    state.SkipWithError(sqlite3_errmsg(setup->rawFile));
    return;
  }
  // The first step empties the table and the second fills it, so a load starts without rows from
  // an earlier one.
  zrbench::timeSteps(
      state, error, [&] { return rawFileExec("DELETE FROM FRQDST1", &error); },
      [&] {
        // One transaction around all rows spares a commit per INSERT; IMMEDIATE takes the write
        // lock here rather than at the first row.
        if (!rawFileExec("BEGIN IMMEDIATE TRANSACTION", &error)) return false;
        for (int64_t i = 0; i < kRows && error.empty(); ++i) {
          const std::string value = rowValue(i);
          sqlite3_bind_int64(insert, 1, i / kRowsPerField);
          // SQLITE_STATIC makes SQLite read the bytes in place without a copy, so value must stay
          // alive and unchanged until the step below has run.
          sqlite3_bind_text(insert, 2, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
          sqlite3_bind_int64(insert, 3, rowMatches(i));
          sqlite3_bind_int64(insert, 4, rowCount(i));
          if (sqlite3_step(insert) != SQLITE_DONE) error = sqlite3_errmsg(setup->rawFile);
          // A stepped statement must be reset before new values can be bound. The error text is
          // taken before this call.
          sqlite3_reset(insert);
        }
        return error.empty() && rawFileExec("COMMIT TRANSACTION", &error);
      });
  // Must come before teardown closes the connection, since sqlite3_close refuses while a prepared
  // statement is still open.
  sqlite3_finalize(insert);
  finishRun(state, peak, error);
}

// Loads into a database file of its own, apart from the raw one, though both tables come from the
// same CREATE statement.
void BM_FileBulkLoad(benchmark::State& state) {
  zrbench::PeakMemory peak;
  std::string error;
  zrbench::timeSteps(
      state, error,
      [&] {
        if (setup->fileAccess->paramExec(ZrbString("DELETE FROM FRQDST1"), nullptr)) return true;
        error = setup->fileAccess->getLastError().str();
        return false;
      },
      [&] { return loadThroughDataAccess(*setup->fileAccess, "FRQDST1", &error); });
  finishRun(state, peak, error);
}

// Benchmarks on the server skip without one.
bool needServer(benchmark::State& state) {
  if (setup->hasServer) return true;
  state.SkipWithError("ZR_TEST_PG names no PostgreSQL server");
  return false;
}

// The reset of a load on the server: its table emptied.
auto truncated(const std::string& table, std::string* error) {
  // The table name is captured by reference, so callers must pass a string that outlives the
  // returned step, not a temporary.
  return [&table, error] { return setup->place.run("TRUNCATE " + table, error); };
}

void BM_PostgresRawCopy(benchmark::State& state) {
  if (!needServer(state)) return;
  zrbench::PeakMemory peak;
  PGconn* raw = setup->place.raw();
  const std::string table = setup->place.schema() + ".PXFRQDST1";
  const std::string copy = "COPY " + table + " (FLD_ID, FR_VAL, FR_MC, FR_CNT) FROM STDIN";
  std::string data;
  std::string error;
  zrbench::timeSteps(state, error, truncated(table, &error), [&] {
    if (!setup->place.run("BEGIN", &error)) return false;
    for (int64_t first = 0; first < kRows && error.empty(); first += kBatch) {
      // Clearing keeps the capacity, so later batches reuse the buffer the first one grew.
      data.clear();
      // The second bound cuts the last batch short: 25,000 rows give batches of 10,000, 10,000 and
      // 5,000.
      for (int64_t i = first; i < first + kBatch && i < kRows; ++i) {
        zrbench::appendNumber(data, i / kRowsPerField);
        // In COPY's text format a tab separates the columns and a newline ends the row.
        data += '\t';
        pgAppendCopyField(data, rowValue(i));
        data += '\t';
        zrbench::appendNumber(data, rowMatches(i));
        data += '\t';
        zrbench::appendNumber(data, rowCount(i));
        data += '\n';
      }
      PGresult* started = PQexec(raw, copy.c_str());
      const bool copying = PQresultStatus(started) == PGRES_COPY_IN;
      if (!copying) error = PQresultErrorMessage(started);
      PQclear(started);
      // Leaves the batch loop, not the function, so the transaction is still ended by the ROLLBACK
      // below.
      if (!copying) break;
      // The int cast holds because one batch is only about half a megabyte: 10,000 rows of some 45
      // bytes.
      if (PQputCopyData(raw, data.data(), static_cast<int>(data.size())) != 1 ||
          PQputCopyEnd(raw, nullptr) != 1) {
        error = PQerrorMessage(raw);
      }
      // libpq accepts no new command until PQgetResult has returned null. Rows the server rejects
      // are also reported only here, and the first error is the one kept.
      while (PGresult* result = PQgetResult(raw)) {
        if (PQresultStatus(result) != PGRES_COMMAND_OK && error.empty()) {
          error = PQresultErrorMessage(result);
        }
        PQclear(result);
      }
    }
    // A separate string, so that a failing ROLLBACK does not replace the error that caused it.
    std::string ended;
    if (!setup->place.run(error.empty() ? "COMMIT" : "ROLLBACK", &ended) && error.empty()) {
      error = ended;
    }
    return error.empty();
  });
  finishRun(state, peak, error);
}

void BM_PostgresBulkLoad(benchmark::State& state) {
  if (!needServer(state)) return;
  zrbench::PeakMemory peak;
  ReposDataAccess& access = *setup->pgAccess;
  // TRUNCATE goes over the plain connection and needs the schema in the name, while bulkLoadBegin
  // gets the name without it.
  const std::string qualified = access.getTableName("FRQDST", true, 1).str();
  const std::string bare = access.getTableName("FRQDST", false, 1).str();
  std::string error;
  zrbench::timeSteps(state, error, truncated(qualified, &error),
                     [&] { return loadThroughDataAccess(access, bare, &error); });
  finishRun(state, peak, error);
}

void copyBetween(benchmark::State& state, Repository* from, Repository* to) {
  if (!needServer(state)) return;
  zrbench::PeakMemory peak;
  std::string error;
  // Nothing empties the target between passes; shape limits each benchmark to a single iteration.
  for (auto _ : state) {
    if (from == nullptr || to == nullptr) {
      error = "no repositories to copy";
      break;
    }
    if (!setup->admin->copyRepository(from, to)) {
      error = setup->admin->getErrorMessage().str();
      break;
    }
  }
  finishRun(state, peak, error);
}

void BM_CopyFileToPostgres(benchmark::State& state) {
  copyBetween(state, setup->copySource.get(), setup->copyTarget.get());
}
void BM_CopyPostgresToFile(benchmark::State& state) {
  copyBetween(state, setup->copyTarget.get(), setup->copyBack.get());
}

// Wall time is measured because the server works in another process, whose effort this process's
// CPU time would miss.
void shape(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
}
BENCHMARK(BM_FileRawInsert)->Apply(shape);
BENCHMARK(BM_FileBulkLoad)->Apply(shape);
BENCHMARK(BM_PostgresRawCopy)->Apply(shape);
BENCHMARK(BM_PostgresBulkLoad)->Apply(shape);
// The second copy reads what the first wrote: they run in this order.
BENCHMARK(BM_CopyFileToPostgres)->Apply(shape);
BENCHMARK(BM_CopyPostgresToFile)->Apply(shape);

constexpr const char* kCreateFile =
    "CREATE TABLE FRQDST1 (FLD_ID INTEGER, FR_VAL VARCHAR, FR_MC INTEGER, FR_CNT INTEGER)";

bool prepareFile(std::string* error) {
  if (!setup->folder.ok()) {
    *error = "no temp folder";
    return false;
  }
  ZrbString reason;
  setup->fileAccess.reset(createRepositoryDataAccess(kReposDataAccessCreateSqlite,
                                                     ZrbString(setup->folder.file("ours.db")),
                                                     ZrbString(""), nullptr, &reason));
  // Two sources of error text: without an object only reason can explain the failure, otherwise
  // the object's last error does.
  if (setup->fileAccess == nullptr ||
      !setup->fileAccess->paramExec(ZrbString(kCreateFile), nullptr)) {
    *error = setup->fileAccess == nullptr ? reason.str() : setup->fileAccess->getLastError().str();
    return false;
  }
  // SQLite normally hands back a handle even when opening fails, so the message can be read from
  // it, and it still has to be closed.
  if (sqlite3_open(setup->folder.file("raw.db").c_str(), &setup->rawFile) != SQLITE_OK) {
    *error = sqlite3_errmsg(setup->rawFile);
    return false;
  }
  return rawFileExec(kCreateFile, error);
}

// The caller owns the result, null on failure. The prefix follows the schema and a dot, so "PX"
// leads to tables such as PXFRQDST1, the one preparePostgres creates.
ReposDataAccess* openPostgres(const std::string& tablePrefix, std::string* error) {
  ZrbString reason;
  ReposDataAccess* access = createRepositoryDataAccess(
      kReposDataAccessDac, ZrbString(zrbench::pgServer()),
      ZrbString(setup->place.schema() + "." + tablePrefix), nullptr, &reason);
  if (access == nullptr) *error = reason.str();
  return access;
}

bool preparePostgres(std::string* error) {
  // FR_MC must be BIGINT here, as PostgreSQL's INTEGER has 32 bits and the values start at five
  // billion; SQLite's INTEGER holds them as it is.
  if (!setup->place.run("CREATE TABLE " + setup->place.schema() +
                            ".PXFRQDST1 (FLD_ID INTEGER, FR_VAL VARCHAR(255), FR_MC BIGINT, "
                            "FR_CNT BIGINT)",
                        error)) {
    return false;
  }
  setup->pgAccess.reset(openPostgres("PX", error));
  return setup->pgAccess != nullptr;
}

// A current repository in a fresh place: every catalogue table and the version rows.
bool makeCurrent(ReposDataAccess& access, std::string* error) {
  // Two passes, as each createTables call covers one catalogue: first the one without NCOA, then
  // the NCOA one.
  for (bool ncoa : {false, true}) {
    TableCreateOptions options;
    options.useNcoaCatalogue = ncoa;
    options.create = true;
    if (!access.createTables(options)) {
      *error = access.getLastError().str();
      return false;
    }
  }
  const ZrbString insert = ZrbString("INSERT INTO " + access.getTableName("INFO", true).str() +
                                     " (I_TYPE, I_VERS, I_MVER, I_UUID) VALUES (?,?,?,?)");
  if (access.paramExec(insert, nullptr, {"ZRREPOSITORY", 6, 0, "bench"}) &&
      access.paramExec(insert, nullptr, {"NCOA", 1, 0, "bench"})) {
    return true;
  }
  *error = access.getLastError().str();
  return false;
}

// The file the copy starts from: kRows / kRowsPerField fields, each with a frequency table of
// kRowsPerField rows.
bool fillCopySource(ReposDataAccess& access, std::string* error) {
  // Comes first because the loop below inserts into the FLD table that this creates.
  if (!makeCurrent(access, error)) return false;
  const std::vector<ReposColumnInfo> columns = {
      {ZrbString("FR_VALUE"), ZRB_TYPE_STRING, 255, false},
      {ZrbString("FR_COUNT"), ZRB_TYPE_INTEGER, 0, false},
      {ZrbString("FR_PCT"), ZRB_TYPE_REAL, 0, false}};
  const ZrbString field = ZrbString("INSERT INTO " + access.getTableName("FLD", true).str() +
                                    " (FLD_ID, TBL_ID) VALUES (?, 1)");
  // Counts from 1, as n is both the FLD_ID and the table number: a million rows give FRQDST1 to
  // FRQDST100.
  for (int n = 1; n <= kRows / kRowsPerField; ++n) {
    const ZrbString key(std::string("FRQDST") + std::to_string(n));
    if (!access.paramExec(field, nullptr, {n}) || !access.createTable(key, columns) ||
        !access.bulkLoadBegin(kBatch, access.getTableName(key.view(), false), &columns)) {
      *error = access.getLastError().str();
      return false;
    }
    for (int64_t i = 0; i < kRowsPerField; ++i) {
      // Row 2,500 becomes "value 2500 of field", 7500 and 2.5.
      if (!access.bulkLoadRow({rowValue(i), rowCount(i), i * 0.001})) {
        *error = access.getLastError().str();
        return false;
      }
    }
    // The indexes follow the load, so they are not maintained row by row while it runs.
    if (!access.bulkLoadEnd(true) || !access.createFrequencyIndexes(n)) {
      *error = access.getLastError().str();
      return false;
    }
  }
  return true;
}

bool prepareCopy(std::string* error) {
  const std::string source = setup->folder.file("copy-source.db");
  const std::string back = setup->folder.file("copy-back.db");
  for (const std::string& file : {source, back}) {
    ZrbString reason;
    // Released at the end of each pass, so neither file is still held here when the admin object
    // opens it below.
    ReposDataAccessPtr access(createRepositoryDataAccess(
        kReposDataAccessCreateSqlite, ZrbString(file), ZrbString(""), nullptr, &reason));
    if (access == nullptr) {
      *error = reason.str();
      return false;
    }
    // Only the source gets rows; the other file receives just the catalogue tables and version
    // rows.
    if (!(file == source ? fillCopySource(*access, error) : makeCurrent(*access, error))) {
      return false;
    }
  }
  // The prefix "CP" keeps these tables apart from the "PX" table of the bulk load in the same
  // schema.
  ReposDataAccessPtr target(openPostgres("CP", error));
  if (target == nullptr || !makeCurrent(*target, error)) return false;
  target.reset();
  setup->admin.reset(createRepositoryAdmin(kRepositoryAdminNoListFile, nullptr));
  if (setup->admin == nullptr) {
    *error = "no administration object";
    return false;
  }
  RepositoryAdmin& admin = *setup->admin;
  setup->copySource.reset(admin.openFileRepository(ZrbString(source), true));
  setup->copyTarget.reset(admin.openRepository(ZrbString(zrbench::pgServer()),
                                               ZrbString(setup->place.schema() + ".CP"), true));
  setup->copyBack.reset(admin.openFileRepository(ZrbString(back), true));
  if (setup->copySource != nullptr && setup->copyTarget != nullptr && setup->copyBack != nullptr) {
    return true;
  }
  *error = admin.getErrorMessage().str();
  return false;
}

bool prepare(std::string* error) {
  if (!prepareFile(error)) return false;
  // Kept apart from error, because a missing server is not a failure of the preparation.
  std::string noServer;
  if (!setup->place.open("BULK", &noServer)) {
    // Without a server only the file is measured.
    std::fprintf(stderr, "%s: only the file is measured\n", noServer.c_str());
    return true;
  }
  // Set before the copy is prepared, which also needs the server: without one, the copy's files
  // are not made at all.
  setup->hasServer = true;
  return preparePostgres(error) && prepareCopy(error);
}

// The repositories go before the admin object that opened them, and everything is closed before
// main's Setup removes its folder. Pointers never filled, as without a server, are simply null.
void teardown() {
  setup->copySource.reset();
  setup->copyTarget.reset();
  setup->copyBack.reset();
  setup->admin.reset();
  setup->pgAccess.reset();
  setup->fileAccess.reset();
  if (setup->rawFile != nullptr) sqlite3_close(setup->rawFile);
}

}  // namespace

int main(int argc, char** argv) {
  // Lives on main's stack until runBenchmarks has returned, which keeps setup valid for prepare,
  // every benchmark and teardown.
  Setup state;
  setup = &state;
  const double rows = static_cast<double>(kRows);
  // The names must match the registered benchmark functions. The two copies have no raw
  // counterpart, so no comparison is registered for them.
  zrbench::compare({"file: bulk load / raw prepared INSERT", "BM_FileBulkLoad", "BM_FileRawInsert",
                    1.5, "rows", rows});
  zrbench::compare({"PostgreSQL: bulk load / raw COPY batches", "BM_PostgresBulkLoad",
                    "BM_PostgresRawCopy", 1.5, "rows", rows});
  return zrbench::runBenchmarks(argc, argv, prepare, teardown);
}
