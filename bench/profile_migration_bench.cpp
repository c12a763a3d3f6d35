// Migrating an old profile store (version 2.0) into a new file repository: moveSqliteData copying
// every catalogue table the store has and its 100 per-field frequency tables, beside raw sqlite3
// copying the same rows from the same store into the same empty repository file (a prepared
// SELECT and a prepared INSERT per table, one transaction per table, the frequency tables created
// and indexed as the migration makes them; a second raw run leaves the indexes out). The store
// holds 1,000,000 frequency rows and 100,000 FLD rows, and a second one a hundredth of that: the
// growth line compares the two migrations (100 times the rows; a cost that grows no faster than
// the rows stays at or below 100). Each run reports the growth of the process's peak resident
// memory (peak_MB), so that the two sizes show whether a migration holds its rows.
//
// ZR_BENCH_SCALE multiplies the row counts. Runs on SQLite files only.

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "admin/repository_impl.h"
#include "bench/support/bench_support.h"
#include "zorvanex/zorvanex.h"

namespace {

using zrbench::Comparison;

constexpr int kFrequencyTables = 100;
constexpr int64_t kLargeFrequencyRows = 1000000;
constexpr int64_t kSmallFrequencyRows = kLargeFrequencyRows / 100;
// FLD rows per frequency row.
constexpr int64_t kFrequencyRowsPerField = 10;

struct Setup {
  std::unique_ptr<zrbench::TempFolder> folder;
  std::string emptyRepository;  // a created repository file, copied for each run
  int counter = 0;
};
Setup* setup = nullptr;

std::string oldStore(int64_t frequencyRows) {
  return setup->folder->file("old" + std::to_string(frequencyRows) + ".db");
}

std::string metricList(const char* prefix, const char* separator) {
  std::string list;
  for (int i = 0; i < 24; ++i)
    list += (i > 0 ? separator : "") + std::string(prefix) + std::to_string(i);
  return list;
}

// One marker per metric column, joined by ",".
std::string metricMarkers() {
  std::string markers = "?";
  for (int i = 1; i < 24; ++i) markers += ",?";
  return markers;
}

bool exec(sqlite3* db, const std::string& sql, std::string* error) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return true;
  *error = sql + ": " + (message != nullptr ? message : "failed");
  sqlite3_free(message);
  return false;
}

// Fills a table through one prepared INSERT in one transaction; row(statement, i) binds row i.
template <typename Row>
bool fill(sqlite3* db, const std::string& insert, int64_t rows, Row row, std::string* error) {
  sqlite3_stmt* statement = nullptr;
  if (!exec(db, "BEGIN", error)) return false;
  if (sqlite3_prepare_v2(db, insert.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    *error = sqlite3_errmsg(db);
    return false;
  }
  bool ok = true;
  for (int64_t i = 0; ok && i < rows; ++i) {
    row(statement, i);
    ok = sqlite3_step(statement) == SQLITE_DONE;
    sqlite3_reset(statement);
  }
  if (!ok) *error = sqlite3_errmsg(db);
  sqlite3_finalize(statement);
  return ok && exec(db, "COMMIT", error);
}

// An old 2.0 store: INFO, one job, data source and table per field group, the FLD rows and the
// per-field frequency tables frqdist1 .. frqdist100.
bool makeOldStore(const std::string& path, int64_t frequencyRows, std::string* error) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  const int64_t perTable = frequencyRows / kFrequencyTables;
  const int64_t fields = frequencyRows / kFrequencyRowsPerField;
  bool ok =
      exec(db, "CREATE TABLE info (i_type TEXT, i_version REAL)", error) &&
      exec(db, "INSERT INTO info VALUES ('PROFILE_RESULTSET', 2.0)", error) &&
      exec(db, "CREATE TABLE job (job_id, job_date, job_desc)", error) &&
      exec(db, "INSERT INTO job VALUES (1, 45000.5, 'bench')", error) &&
      exec(db, "CREATE TABLE dsn (dsn_id, job_id, dsn_name, dsn_conn, dsn_textfile)", error) &&
      exec(db, "INSERT INTO dsn VALUES (1, 1, 'source', 'DSN=bench', 'N')", error) &&
      exec(db,
           "CREATE TABLE fld (dsn_id, tbl_id, fld_id, fld_type, fld_name, " +
               metricList("met_", ", ") + ")",
           error);
  std::string markers = "?";
  for (int i = 1; i < 29; ++i) markers += ",?";
  ok = ok && fill(
                 db, "INSERT INTO fld VALUES (" + markers + ")", fields,
                 [](sqlite3_stmt* s, int64_t i) {
                   sqlite3_bind_int64(s, 1, 1);
                   sqlite3_bind_int64(s, 2, 1 + i % kFrequencyTables);
                   sqlite3_bind_int64(s, 3, i + 1);
                   sqlite3_bind_text(s, 4, "S", -1, SQLITE_STATIC);
                   const std::string name = "field" + std::to_string(i);
                   sqlite3_bind_text(s, 5, name.c_str(), -1, SQLITE_TRANSIENT);
                   for (int m = 0; m < 24; ++m) {
                     const std::string value = std::to_string(i * 24 + m);
                     sqlite3_bind_text(s, 6 + m, value.c_str(), -1, SQLITE_TRANSIENT);
                   }
                 },
                 error);
  for (int table = 1; ok && table <= kFrequencyTables; ++table) {
    const std::string name = "frqdist" + std::to_string(table);
    ok = exec(db, "CREATE TABLE " + name + " (fr_value, fr_count)", error) &&
         fill(
             db, "INSERT INTO " + name + " VALUES (?, ?)", perTable,
             [](sqlite3_stmt* s, int64_t i) {
               const std::string value = zrbench::sampleText(i);
               sqlite3_bind_text(s, 1, value.c_str(), -1, SQLITE_TRANSIENT);
               sqlite3_bind_int64(s, 2, zrbench::sampleInt(i));
             },
             error);
  }
  sqlite3_close(db);
  return ok;
}

std::string newTarget() {
  const std::string path = setup->folder->file("target" + std::to_string(setup->counter++) + ".db");
  std::filesystem::copy_file(setup->emptyRepository, path);
  return path;
}

void BM_MoveSqliteData(benchmark::State& state) {
  const std::string from = oldStore(state.range(0));
  std::string target;
  DummyCallback callback;
  RepositoryImpl* repository = nullptr;
  std::string error;
  zrbench::PeakMemory peak;
  const auto release = [&] {
    repository->release();
    repository = nullptr;
    std::filesystem::remove(target);
  };
  zrbench::timeSteps(
      state, error,
      [&] {
        target = newTarget();
        repository = new RepositoryImpl();
        ZrbString reason;
        if (repository->init(0, nullptr, kRepositoryOpenFile, ZrbString(target), ZrbString(""),
                             &callback, &reason))
          return true;
        error = reason.str();
        release();
        return false;
      },
      [&] {
        if (repository->moveSqliteData(ZrbString(from), ZrbString(target))) return true;
        error = repository->getErrorMessage().str();
        release();
        return false;
      },
      [&] {
        release();
        return true;
      });
  zrbench::setRate(state, "rows", static_cast<double>(state.range(0)));
  zrbench::setPeakMemory(state, peak);
}

// One table through a prepared SELECT on the old store and a prepared INSERT on the target, in
// one transaction of the target.
bool copyTable(sqlite3* from, sqlite3* to, const std::string& select, const std::string& insert,
               std::string* error) {
  sqlite3_stmt* reader = nullptr;
  sqlite3_stmt* writer = nullptr;
  bool ok = sqlite3_prepare_v2(from, select.c_str(), -1, &reader, nullptr) == SQLITE_OK &&
            sqlite3_prepare_v2(to, insert.c_str(), -1, &writer, nullptr) == SQLITE_OK &&
            exec(to, "BEGIN", error);
  const int columns = ok ? sqlite3_column_count(reader) : 0;
  while (ok && sqlite3_step(reader) == SQLITE_ROW) {
    for (int i = 0; i < columns; ++i)
      sqlite3_bind_value(writer, i + 1, sqlite3_column_value(reader, i));
    ok = sqlite3_step(writer) == SQLITE_DONE;
    sqlite3_reset(writer);
  }
  if (!ok && error->empty())
    *error = std::string(sqlite3_errmsg(to)) + " / " + sqlite3_errmsg(from);
  sqlite3_finalize(reader);
  sqlite3_finalize(writer);
  return ok && exec(to, "COMMIT", error);
}

bool rawCopy(const std::string& fromPath, const std::string& toPath, bool indexes,
             std::string* error) {
  sqlite3* from = nullptr;
  sqlite3* to = nullptr;
  sqlite3_open_v2(fromPath.c_str(), &from, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_open_v2(toPath.c_str(), &to, SQLITE_OPEN_READWRITE, nullptr);
  bool ok =
      copyTable(from, to, "select job_id, 1 as rpt_id, job_date, job_desc from job",
                "INSERT INTO \"JOB\" (JOB_ID, RPT_ID, JOB_DATE, JOB_DESC) VALUES (?, ?, ?, ?)",
                error) &&
      copyTable(from, to,
                "select dsn_id, job_id, dsn_name, dsn_conn, dsn_textfile as dsn_tf from dsn",
                "INSERT INTO \"DSN\" (DSN_ID, JOB_ID, DSN_NAME, DSN_CONN, DSN_TF) VALUES (?, ?, ?, "
                "?, ?)",
                error) &&
      copyTable(from, to,
                "select dsn_id, tbl_id, fld_id, fld_type, fld_name, " + metricList("met_", ", ") +
                    " from fld",
                "INSERT INTO \"FLD\" (DSN_ID, TBL_ID, FLD_ID, FLD_TYPE, FLD_NAME, " +
                    metricList("MET_", ",") + ") VALUES (?, ?, ?, ?, ?, " + metricMarkers() + ")",
                error);
  for (int table = 1; ok && table <= kFrequencyTables; ++table) {
    const std::string name = "FRQDST" + std::to_string(table);
    ok = exec(to, "CREATE TABLE " + name + " (fr_value TEXT, fr_count INTEGER, fr_mcval TEXT)",
              error) &&
         copyTable(from, to, "select fr_value, fr_count from frqdist" + std::to_string(table),
                   "INSERT INTO " + name + " (fr_value, fr_count) VALUES (?,?)", error) &&
         (!indexes ||
          (exec(to, "CREATE INDEX " + name + "_fr_value on " + name + "(fr_value)", error) &&
           exec(to, "CREATE INDEX " + name + "_fr_count on " + name + "(fr_count)", error)));
  }
  sqlite3_close(from);
  sqlite3_close(to);
  return ok;
}

void BM_RawCopy(benchmark::State& state) {
  const std::string from = oldStore(state.range(0));
  std::string target;
  std::string error;
  zrbench::PeakMemory peak;
  zrbench::timeSteps(
      state, error,
      [&] {
        target = newTarget();
        return true;
      },
      [&] { return rawCopy(from, target, state.range(1) != 0, &error); },
      [&] { return std::filesystem::remove(target); });
  zrbench::setRate(state, "rows", static_cast<double>(state.range(0)));
  zrbench::setPeakMemory(state, peak);
}

int64_t largeRows() { return zrbench::scaled(kLargeFrequencyRows); }
int64_t smallRows() { return zrbench::scaled(kSmallFrequencyRows); }

void shape(benchmark::internal::Benchmark* benchmark) {
  benchmark->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
}

bool prepare(std::string* error) {
  setup->folder = std::make_unique<zrbench::TempFolder>();
  if (!setup->folder->ok()) {
    *error = "no temp folder";
    return false;
  }
  zrConfigSet("REPOS/TABLE_LIST_PATH", setup->folder->file("no-table-sets").c_str());
  setup->emptyRepository = setup->folder->file("empty.db");
  RepositoryAdmin* admin = createRepositoryAdmin(kRepositoryAdminNoListFile, nullptr);
  const bool created = admin->createFileRepository(ZrbString(setup->emptyRepository));
  if (!created) *error = admin->getErrorMessage().str();
  admin->release();
  if (!created) return false;
  for (int64_t rows : {smallRows(), largeRows()}) {
    if (!makeOldStore(oldStore(rows), rows, error)) return false;
  }
  for (int64_t rows : {smallRows(), largeRows()}) {
    const std::string size = std::to_string(rows);
    const double units = static_cast<double>(rows + rows / kFrequencyRowsPerField);
    zrbench::compare(
        Comparison{"moveSqliteData / raw copy with indexes, " + size + " frequency rows",
                   "BM_MoveSqliteData/" + size, "BM_RawCopy/" + size + "/1", 1.5, "rows", units});
    zrbench::compare(
        Comparison{"moveSqliteData / raw copy without indexes, " + size + " frequency rows",
                   "BM_MoveSqliteData/" + size, "BM_RawCopy/" + size + "/0", 0, "rows", units});
  }
  // The fixed cost (the catalogue walk, table and index creation) is the same at both sizes, so
  // a linear copy gives a ratio below the ratio of the rows.
  zrbench::compare(Comparison{"growth: moveSqliteData at 100x the rows (linear <= 100)",
                              "BM_MoveSqliteData/" + std::to_string(largeRows()),
                              "BM_MoveSqliteData/" + std::to_string(smallRows()), 100.0, "rows",
                              0});
  return true;
}

}  // namespace

BENCHMARK(BM_RawCopy)
    ->Apply(shape)
    ->ArgsProduct({{zrbench::scaled(kSmallFrequencyRows), zrbench::scaled(kLargeFrequencyRows)},
                   {1, 0}});
BENCHMARK(BM_MoveSqliteData)
    ->Apply(shape)
    ->Arg(zrbench::scaled(kSmallFrequencyRows))
    ->Arg(zrbench::scaled(kLargeFrequencyRows));

int main(int argc, char** argv) {
  Setup state;
  setup = &state;
  return zrbench::runBenchmarks(argc, argv, prepare, [] { setup->folder.reset(); });
}
