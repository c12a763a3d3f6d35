// Inserting rows of (integer, real, text) into a SQLite file two ways in one run: through a
// prepared statement of the data access (every marker bound through the locked statement, then
// execute) in one transaction, and through raw sqlite3 (prepare once, bind, step, reset) in one
// transaction. Prints how much slower the data-access path is than the raw one. Each way writes its
// own file in a fresh temporary folder with the same engine settings (rollback journal).

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "dataaccess/repos_data_access.h"

namespace {

constexpr int kRows = 100000;
constexpr const char* kCreateTable = "CREATE TABLE LOADROWS (ID INTEGER, R FLOAT, S VARCHAR)";
constexpr const char* kInsert = "INSERT INTO LOADROWS (ID, R, S) VALUES (?, ?, ?)";

struct Setup {
  std::filesystem::path folder;
  ReposDataAccessPtr dataAccess;
  sqlite3* raw = nullptr;
};
Setup* setup = nullptr;

std::string rowText(int i) { return "row " + std::to_string(i) + " of the sample load"; }
double rowReal(int i) { return i * 0.25 + 45000.5; }

void countRows(benchmark::State& state) {
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(kRows), benchmark::Counter::kIsIterationInvariantRate);
}

bool rawExec(const char* sql, std::string* error) {
  char* message = nullptr;
  if (sqlite3_exec(setup->raw, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
  *error = message != nullptr ? message : sqlite3_errmsg(setup->raw);
  sqlite3_free(message);
  return false;
}

// Empties both tables outside the measured time.
bool emptyTables(benchmark::State& state) {
  state.PauseTiming();
  std::string error;
  bool ok = rawExec("DELETE FROM LOADROWS", &error);
  if (ok && !setup->dataAccess->paramExec("DELETE FROM LOADROWS", nullptr)) {
    ok = false;
    error = setup->dataAccess->getLastError().str();
  }
  if (!ok) state.SkipWithError(error.c_str());
  state.ResumeTiming();
  return ok;
}

void BM_RawSqlite(benchmark::State& state) {
  sqlite3_stmt* insert = nullptr;
  if (sqlite3_prepare_v2(setup->raw, kInsert, -1, &insert, nullptr) != SQLITE_OK) {
    state.SkipWithError(sqlite3_errmsg(setup->raw));
    return;
  }
  std::string error;
  for (auto _ : state) {
    if (!emptyTables(state)) break;
    if (!rawExec("BEGIN TRANSACTION", &error)) break;
    for (int i = 0; i < kRows && error.empty(); ++i) {
      const std::string text = rowText(i);
      sqlite3_bind_int64(insert, 1, i);
      sqlite3_bind_double(insert, 2, rowReal(i));
      sqlite3_bind_text(insert, 3, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
      if (sqlite3_step(insert) != SQLITE_DONE) error = sqlite3_errmsg(setup->raw);
      sqlite3_reset(insert);
    }
    if (!rawExec(error.empty() ? "COMMIT TRANSACTION" : "ROLLBACK TRANSACTION", &error)) break;
    if (!error.empty()) break;
  }
  sqlite3_finalize(insert);
  if (!error.empty()) state.SkipWithError(error.c_str());
  countRows(state);
}

void BM_DataAccessStatement(benchmark::State& state) {
  ReposDataAccess* dataAccess = setup->dataAccess.get();
  std::string error;
  ReposStatementPtr insert(dataAccess->prepareStatement(kInsert));
  if (insert == nullptr) {
    error = dataAccess->getLastError().str();
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) {
    if (!emptyTables(state)) break;
    if (!dataAccess->beginTransaction()) {
      error = dataAccess->getLastError().str();
      break;
    }
    for (int i = 0; i < kRows && error.empty(); ++i) {
      const ZrbDatavar id(i), real(rowReal(i)), text(rowText(i));
      insert->setParameterInfo(0, ZRB_TYPE_INTEGER, 0);
      insert->setParameterInfo(1, ZRB_TYPE_REAL, 0);
      insert->setParameterInfo(2, ZRB_TYPE_STRING, 64);
      if (!insert->setParameter(0, &id) || !insert->setParameter(1, &real) ||
          !insert->setParameter(2, &text) || !insert->execute()) {
        error = dataAccess->getLastError().str();
      }
    }
    if (!dataAccess->endTransaction(error.empty()) && error.empty()) {
      error = dataAccess->getLastError().str();
    }
    if (!error.empty()) break;
  }
  if (!error.empty()) state.SkipWithError(error.c_str());
  countRows(state);
}

BENCHMARK(BM_RawSqlite)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_DataAccessStatement)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Keeps the time per iteration of every benchmark for the ratio printed at the end.
class RatioReporter final : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (!run.error_occurred && run.iterations > 0) {
        seconds_[run.run_name.function_name] = run.real_accumulated_time / run.iterations;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void printRatio(const char* what, const std::string& ours, const std::string& raw) const {
    auto o = seconds_.find(ours);
    auto r = seconds_.find(raw);
    if (o == seconds_.end() || r == seconds_.end() || r->second <= 0) {
      std::printf("%-48s not measured\n", what);
      return;
    }
    std::printf("%-48s %.2fx the raw time (%.0f vs %.0f rows/s)\n", what, o->second / r->second,
                kRows / o->second, kRows / r->second);
  }

 private:
  std::map<std::string, double> seconds_;
};

bool prepareSetup(std::string* error) {
  std::string pattern = (std::filesystem::temp_directory_path() / "zrbench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    *error = "no temporary folder";
    return false;
  }
  setup->folder = pattern;
  ZrbString reason;
  setup->dataAccess.reset(
      createSqliteRepositoryDataAccess((setup->folder / "rda.db").string(), nullptr, &reason));
  if (setup->dataAccess == nullptr) {
    *error = reason.str();
    return false;
  }
  if (!setup->dataAccess->paramExec(kCreateTable, nullptr)) {
    *error = setup->dataAccess->getLastError().str();
    return false;
  }
  const std::string rawPath = (setup->folder / "raw.db").string();
  if (sqlite3_open_v2(rawPath.c_str(), &setup->raw,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    *error = sqlite3_errmsg(setup->raw);
    return false;
  }
  return rawExec("PRAGMA journal_mode=DELETE", error) && rawExec(kCreateTable, error);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Setup state;
  setup = &state;
  std::string error;
  int status = 0;
  if (prepareSetup(&error)) {
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%d rows of (integer, real, text) per run, one transaction:\n", kRows);
    reporter.printRatio("Data-access prepared statement / raw sqlite3:", "BM_DataAccessStatement",
                        "BM_RawSqlite");
  } else {
    std::fprintf(stderr, "setup failed: %s\n", error.c_str());
    status = 1;
  }
  state.dataAccess.reset();
  if (state.raw != nullptr) sqlite3_close_v2(state.raw);
  if (!state.folder.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(state.folder, ignored);
  }
  benchmark::Shutdown();
  return status;
}
