// Bulk load of frequency rows (FLD_ID, FR_VAL of about 20 bytes, 64-bit FR_MC and FR_CNT) through
// the data access, each beside the raw engine in the same run:
//   - a SQLite file: bulkLoadBegin/Row/End beside raw sqlite3 (one prepared INSERT, one
//     transaction);
//   - PostgreSQL (ZR_TEST_PG): bulkLoadBegin/Row/End with batches of 10,000 beside raw libpq COPY
//     of the same batches in one transaction.
// Then copies a file repository holding a million distribution rows (100 frequency tables of
// 10,000 rows) to PostgreSQL and from there into a new file, through RepositoryAdmin.
// Prints how much slower each data-access path is than its raw counterpart, the rows per second
// of each copy direction beside those of the bulk load, and the peak memory of the process.
// Release build; one iteration per benchmark (a million rows each).

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "admin/repository_impl.h"
#include "dataaccess/repos_data_access.h"
#include "platform/dac/dac_connection_text.h"
#include "platform/dac/drivers/pgsql/pg_sql_text.h"
#include "zorvanex/zr_repository_admin.h"

namespace {

constexpr int kRows = 1'000'000;
constexpr int kBatch = 10'000;
constexpr int kRowsPerField = 10'000;
constexpr int kCopiedTables = kRows / kRowsPerField;

struct Setup {
  std::filesystem::path folder;
  ReposDataAccessPtr fileAccess;
  sqlite3* rawFile = nullptr;
  std::string server;
  ReposDataAccessPtr pgAccess;
  PGconn* rawPg = nullptr;
  std::string schema;
  // The copy: a file repository, a PostgreSQL one and a second file, opened by one admin.
  RepositoryAdmin* admin = nullptr;
  Repository* copySource = nullptr;
  Repository* copyTarget = nullptr;
  Repository* copyBack = nullptr;
};
Setup* setup = nullptr;

// About 20 bytes, as a profiled value.
std::string rowValue(int i) { return "value " + std::to_string(i) + " of field"; }
int64_t rowMatches(int i) { return 5'000'000'000LL + i; }
int64_t rowCount(int i) { return static_cast<int64_t>(i) * 3; }

std::vector<ReposColumnInfo> frequencyColumns() {
  return {{ZrbString("FLD_ID"), ZRB_TYPE_INTEGER, 0, false},
          {ZrbString("FR_VAL"), ZRB_TYPE_STRING, 255, false},
          {ZrbString("FR_MC"), ZRB_TYPE_INTEGER, 0, false},
          {ZrbString("FR_CNT"), ZRB_TYPE_INTEGER, 0, false}};
}

void countRows(benchmark::State& state) {
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(kRows), benchmark::Counter::kIsIterationInvariantRate);
}

// Empties a table through the data access outside the measured time.
bool emptyTable(benchmark::State& state, ReposDataAccess& access, const std::string& table) {
  state.PauseTiming();
  const bool ok = access.paramExec(ZrbString("DELETE FROM " + table), nullptr);
  if (!ok) state.SkipWithError(access.getLastError().c_str());
  state.ResumeTiming();
  return ok;
}

// The rows through bulkLoadBegin/Row/End of a data access.
bool loadThroughDataAccess(ReposDataAccess& access, const std::string& table, std::string* error) {
  const std::vector<ReposColumnInfo> columns = frequencyColumns();
  if (!access.bulkLoadBegin(kBatch, ZrbString(table), &columns)) {
    *error = access.getLastError().str();
    return false;
  }
  for (int i = 0; i < kRows; ++i) {
    // As a store writes a row: the values straight into the statement's parameters.
    if (!access.bulkLoadRow({i / kRowsPerField, rowValue(i), rowMatches(i), rowCount(i)})) {
      *error = access.getLastError().str();
      return false;
    }
  }
  if (access.bulkLoadEnd(true)) return true;
  *error = access.getLastError().str();
  return false;
}

bool rawFileExec(const char* sql, std::string* error) {
  char* message = nullptr;
  if (sqlite3_exec(setup->rawFile, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
  *error = message != nullptr ? message : sqlite3_errmsg(setup->rawFile);
  sqlite3_free(message);
  return false;
}

void BM_FileRawInsert(benchmark::State& state) {
  std::string error;
  sqlite3_stmt* insert = nullptr;
  if (sqlite3_prepare_v2(setup->rawFile,
                         "INSERT INTO FRQDST1 (FLD_ID, FR_VAL, FR_MC, FR_CNT) VALUES (?, ?, ?, ?)",
                         -1, &insert, nullptr) != SQLITE_OK) {
    state.SkipWithError(sqlite3_errmsg(setup->rawFile));
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    const bool emptied = rawFileExec("DELETE FROM FRQDST1", &error);
    state.ResumeTiming();
    if (!emptied || !rawFileExec("BEGIN IMMEDIATE TRANSACTION", &error)) break;
    for (int i = 0; i < kRows && error.empty(); ++i) {
      const std::string value = rowValue(i);
      sqlite3_bind_int64(insert, 1, i / kRowsPerField);
      sqlite3_bind_text(insert, 2, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
      sqlite3_bind_int64(insert, 3, rowMatches(i));
      sqlite3_bind_int64(insert, 4, rowCount(i));
      if (sqlite3_step(insert) != SQLITE_DONE) error = sqlite3_errmsg(setup->rawFile);
      sqlite3_reset(insert);
    }
    if (!error.empty() || !rawFileExec("COMMIT TRANSACTION", &error)) break;
  }
  sqlite3_finalize(insert);
  if (!error.empty()) state.SkipWithError(error.c_str());
  countRows(state);
}

void BM_FileBulkLoad(benchmark::State& state) {
  std::string error;
  for (auto _ : state) {
    if (!emptyTable(state, *setup->fileAccess, "FRQDST1")) return;
    if (!loadThroughDataAccess(*setup->fileAccess, "FRQDST1", &error)) break;
  }
  if (!error.empty()) state.SkipWithError(error.c_str());
  countRows(state);
}

bool rawPgCommand(const std::string& sql, std::string* error) {
  PGresult* result = PQexec(setup->rawPg, sql.c_str());
  const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
  if (!ok) *error = PQresultErrorMessage(result);
  PQclear(result);
  return ok;
}

void appendNumber(std::string& data, int64_t value) {
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  data.append(buffer, ec == std::errc() ? end - buffer : 0);
}

void BM_PostgresRawCopy(benchmark::State& state) {
  const std::string table = setup->schema + ".PXFRQDST1";
  const std::string copy = "COPY " + table + " (FLD_ID, FR_VAL, FR_MC, FR_CNT) FROM STDIN";
  std::string data;
  std::string error;
  for (auto _ : state) {
    state.PauseTiming();
    const bool emptied = rawPgCommand("TRUNCATE " + table, &error);
    state.ResumeTiming();
    if (!emptied || !rawPgCommand("BEGIN", &error)) break;
    for (int first = 0; first < kRows && error.empty(); first += kBatch) {
      data.clear();
      for (int i = first; i < first + kBatch && i < kRows; ++i) {
        appendNumber(data, i / kRowsPerField);
        data += '\t';
        pgAppendCopyField(data, rowValue(i));
        data += '\t';
        appendNumber(data, rowMatches(i));
        data += '\t';
        appendNumber(data, rowCount(i));
        data += '\n';
      }
      PGresult* started = PQexec(setup->rawPg, copy.c_str());
      const bool copying = PQresultStatus(started) == PGRES_COPY_IN;
      if (!copying) error = PQresultErrorMessage(started);
      PQclear(started);
      if (!copying) break;
      if (PQputCopyData(setup->rawPg, data.data(), static_cast<int>(data.size())) != 1 ||
          PQputCopyEnd(setup->rawPg, nullptr) != 1) {
        error = PQerrorMessage(setup->rawPg);
      }
      while (PGresult* result = PQgetResult(setup->rawPg)) {
        if (PQresultStatus(result) != PGRES_COMMAND_OK && error.empty()) {
          error = PQresultErrorMessage(result);
        }
        PQclear(result);
      }
    }
    if (!rawPgCommand(error.empty() ? "COMMIT" : "ROLLBACK", &error) || !error.empty()) break;
  }
  if (!error.empty()) state.SkipWithError(error.c_str());
  countRows(state);
}

void BM_PostgresBulkLoad(benchmark::State& state) {
  ReposDataAccess& access = *setup->pgAccess;
  const std::string qualified = access.getTableName("FRQDST", true, 1).str();
  const std::string bare = access.getTableName("FRQDST", false, 1).str();
  std::string error;
  for (auto _ : state) {
    state.PauseTiming();
    const bool emptied = rawPgCommand("TRUNCATE " + qualified, &error);
    state.ResumeTiming();
    if (!emptied || !loadThroughDataAccess(access, bare, &error)) break;
  }
  if (!error.empty()) state.SkipWithError(error.c_str());
  countRows(state);
}

void copyBetween(benchmark::State& state, Repository* from, Repository* to) {
  std::string error;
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
  if (!error.empty()) state.SkipWithError(error.c_str());
  countRows(state);
}

void BM_CopyFileToPostgres(benchmark::State& state) {
  copyBetween(state, setup->copySource, setup->copyTarget);
}
void BM_CopyPostgresToFile(benchmark::State& state) {
  copyBetween(state, setup->copyTarget, setup->copyBack);
}

BENCHMARK(BM_FileRawInsert)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_FileBulkLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_PostgresRawCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_PostgresBulkLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
// The second copy reads what the first wrote: they run in this order.
BENCHMARK(BM_CopyFileToPostgres)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_CopyPostgresToFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Keeps the time of every benchmark for the ratios printed at the end.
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

  void printRate(const char* what, const std::string& name) const {
    auto found = seconds_.find(name);
    if (found == seconds_.end() || found->second <= 0) {
      std::printf("%-44s not measured\n", what);
      return;
    }
    std::printf("%-44s %.0f rows/s\n", what, kRows / found->second);
  }

  void printRatio(const char* what, const std::string& ours, const std::string& raw) const {
    auto o = seconds_.find(ours);
    auto r = seconds_.find(raw);
    if (o == seconds_.end() || r == seconds_.end() || r->second <= 0) {
      std::printf("%-44s not measured\n", what);
      return;
    }
    std::printf("%-44s %.2fx the raw time (%.0f vs %.0f rows/s)\n", what, o->second / r->second,
                kRows / o->second, kRows / r->second);
  }

 private:
  std::map<std::string, double> seconds_;
};

const char* kCreateFile =
    "CREATE TABLE FRQDST1 (FLD_ID INTEGER, FR_VAL VARCHAR, FR_MC INTEGER, FR_CNT INTEGER)";

bool prepareFile(std::string* error) {
  char pattern[] = "/tmp/zr_bulk_bench_XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    *error = "no temp folder";
    return false;
  }
  setup->folder = pattern;
  ZrbString reason;
  setup->fileAccess.reset(createRepositoryDataAccess(
      kReposDataAccessCreateSqlite, ZrbString((setup->folder / "ours.db").string()), ZrbString(""),
      nullptr, &reason));
  if (setup->fileAccess == nullptr ||
      !setup->fileAccess->paramExec(ZrbString(kCreateFile), nullptr)) {
    *error = setup->fileAccess == nullptr ? reason.str() : setup->fileAccess->getLastError().str();
    return false;
  }
  if (sqlite3_open((setup->folder / "raw.db").c_str(), &setup->rawFile) != SQLITE_OK) {
    *error = sqlite3_errmsg(setup->rawFile);
    return false;
  }
  return rawFileExec(kCreateFile, error);
}

// libpq keywords of a connection text, for the raw connection.
bool openRawPg(const DacConnectionText& text, std::string* error) {
  const std::pair<const char*, const char*> keys[] = {
      {"CONNINFO", "dbname"}, {"HOST", "host"},    {"PORT", "port"},      {"DATABASE", "dbname"},
      {"UID", "user"},        {"PWD", "password"}, {"SSLMODE", "sslmode"}};
  std::vector<std::string> values;
  std::vector<const char*> k;
  std::vector<const char*> v;
  values.reserve(std::size(keys));
  for (const auto& [key, keyword] : keys) {
    if (std::optional<std::string> value = text.get(key)) {
      values.push_back(*value);
      k.push_back(keyword);
      v.push_back(values.back().c_str());
    }
  }
  k.push_back(nullptr);
  v.push_back(nullptr);
  setup->rawPg = PQconnectdbParams(k.data(), v.data(), text.has("CONNINFO") ? 1 : 0);
  if (PQstatus(setup->rawPg) == CONNECTION_OK) return true;
  *error = PQerrorMessage(setup->rawPg);
  return false;
}

bool preparePostgres(std::string* error) {
  DacConnectionText parsed;
  if (!DacConnectionText::parse(setup->server, &parsed, error) || !openRawPg(parsed, error)) {
    return false;
  }
  setup->schema = "ZRBULK" + std::to_string(::getpid());
  if (!rawPgCommand("CREATE SCHEMA " + setup->schema, error)) {
    setup->schema.clear();
    return false;
  }
  if (!rawPgCommand("CREATE TABLE " + setup->schema +
                        ".PXFRQDST1 (FLD_ID INTEGER, FR_VAL VARCHAR(255), FR_MC BIGINT, "
                        "FR_CNT BIGINT)",
                    error)) {
    return false;
  }
  ZrbString reason;
  setup->pgAccess.reset(createRepositoryDataAccess(kReposDataAccessDac, ZrbString(setup->server),
                                                   ZrbString(setup->schema + ".PX"), nullptr,
                                                   &reason));
  if (setup->pgAccess != nullptr) return true;
  *error = reason.str();
  return false;
}

// A current repository in a fresh place: every catalogue table and the version rows.
bool makeCurrent(ReposDataAccess& access, std::string* error) {
  for (bool ncoa : {false, true}) {
    TableCreateOptions options;
    options.useNcoaCatalogue = ncoa;
    options.create = true;
    if (!access.createTables(options)) {
      *error = access.getLastError().str();
      return false;
    }
  }
  const ZrbDatavar unified("ZRREPOSITORY"), ncoa("NCOA"), six(6), one(1), zero(0), id("bench");
  const ZrbString insert = ZrbString("INSERT INTO " + access.getTableName("INFO", true).str() +
                                     " (I_TYPE, I_VERS, I_MVER, I_UUID) VALUES (?,?,?,?)");
  if (access.paramExec(insert, nullptr, {unified, six, zero, id}) &&
      access.paramExec(insert, nullptr, {ncoa, one, zero, id})) {
    return true;
  }
  *error = access.getLastError().str();
  return false;
}

// The file the copy starts from: kCopiedTables fields, each with a frequency table of
// kRowsPerField rows.
bool fillCopySource(ReposDataAccess& access, std::string* error) {
  if (!makeCurrent(access, error)) return false;
  const std::vector<ReposColumnInfo> columns = {
      {ZrbString("FR_VALUE"), ZRB_TYPE_STRING, 255, false},
      {ZrbString("FR_COUNT"), ZRB_TYPE_INTEGER, 0, false},
      {ZrbString("FR_PCT"), ZRB_TYPE_REAL, 0, false}};
  const ZrbString field = ZrbString("INSERT INTO " + access.getTableName("FLD", true).str() +
                                    " (FLD_ID, TBL_ID) VALUES (?, 1)");
  for (int n = 1; n <= kCopiedTables; ++n) {
    const ZrbString key(std::string("FRQDST") + std::to_string(n));
    const ZrbDatavar id(n);
    if (!access.paramExec(field, nullptr, {id}) || !access.createTable(key, columns) ||
        !access.bulkLoadBegin(kBatch, access.getTableName(key.view(), false), &columns)) {
      *error = access.getLastError().str();
      return false;
    }
    for (int i = 0; i < kRowsPerField; ++i) {
      const ZrbDatavar value(ZrbString(rowValue(i))), count(rowCount(i)), pct(i * 0.001);
      if (!access.bulkLoadRow({value, count, pct})) {
        *error = access.getLastError().str();
        return false;
      }
    }
    if (!access.bulkLoadEnd(true) || !access.createFrequencyIndexes(n)) {
      *error = access.getLastError().str();
      return false;
    }
  }
  return true;
}

bool prepareCopy(std::string* error) {
  const std::string source = (setup->folder / "copy-source.db").string();
  const std::string back = (setup->folder / "copy-back.db").string();
  for (const std::string& file : {source, back}) {
    ZrbString reason;
    ReposDataAccessPtr access(createRepositoryDataAccess(
        kReposDataAccessCreateSqlite, ZrbString(file), ZrbString(""), nullptr, &reason));
    if (access == nullptr) {
      *error = reason.str();
      return false;
    }
    if (!(file == source ? fillCopySource(*access, error) : makeCurrent(*access, error))) {
      return false;
    }
  }
  ZrbString reason;
  ReposDataAccessPtr target(
      createRepositoryDataAccess(kReposDataAccessDac, ZrbString(setup->server),
                                 ZrbString(setup->schema + ".CP"), nullptr, &reason));
  if (target == nullptr) {
    *error = reason.str();
    return false;
  }
  if (!makeCurrent(*target, error)) return false;
  target.reset();
  setup->admin = createRepositoryAdmin(kRepositoryAdminNoListFile, nullptr);
  if (setup->admin == nullptr) {
    *error = "no administration object";
    return false;
  }
  setup->copySource = setup->admin->openFileRepository(ZrbString(source), true);
  setup->copyTarget = setup->admin->openRepository(ZrbString(setup->server),
                                                   ZrbString(setup->schema + ".CP"), true);
  setup->copyBack = setup->admin->openFileRepository(ZrbString(back), true);
  if (setup->copySource != nullptr && setup->copyTarget != nullptr && setup->copyBack != nullptr) {
    return true;
  }
  *error = setup->admin->getErrorMessage().str();
  return false;
}

long peakMemoryKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Setup state;
  setup = &state;
  std::string error;
  int status = 0;
  if (!prepareFile(&error)) {
    std::fprintf(stderr, "file setup failed: %s\n", error.c_str());
    status = 1;
  }
  const char* server = std::getenv("ZR_TEST_PG");
  if (server == nullptr || *server == '\0') {
    std::fprintf(stderr, "ZR_TEST_PG names no PostgreSQL server: only the file is measured\n");
  } else {
    state.server = server;
    if (!preparePostgres(&error)) {
      std::fprintf(stderr, "PostgreSQL setup failed: %s\n", error.c_str());
      status = 1;
    } else if (!prepareCopy(&error)) {
      std::fprintf(stderr, "copy setup failed: %s\n", error.c_str());
      status = 1;
    }
  }
  if (status == 0) {
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%d frequency rows per run:\n", kRows);
    reporter.printRatio("file: bulk load / raw prepared INSERT", "BM_FileBulkLoad",
                        "BM_FileRawInsert");
    reporter.printRatio("PostgreSQL: bulk load / raw COPY batches", "BM_PostgresBulkLoad",
                        "BM_PostgresRawCopy");
    reporter.printRate("PostgreSQL bulk load:", "BM_PostgresBulkLoad");
    reporter.printRate("copy, file to PostgreSQL:", "BM_CopyFileToPostgres");
    reporter.printRate("copy, PostgreSQL to file:", "BM_CopyPostgresToFile");
    std::printf("peak memory: %ld KiB\n", peakMemoryKb());
  }
  for (Repository* repository : {state.copySource, state.copyTarget, state.copyBack}) {
    if (repository != nullptr) repository->release();
  }
  if (state.admin != nullptr) state.admin->release();
  state.pgAccess.reset();
  if (state.rawPg != nullptr) {
    if (!state.schema.empty()) rawPgCommand("DROP SCHEMA " + state.schema + " CASCADE", &error);
    PQfinish(state.rawPg);
  }
  state.fileAccess.reset();
  if (state.rawFile != nullptr) sqlite3_close(state.rawFile);
  if (!state.folder.empty()) std::filesystem::remove_all(state.folder);
  benchmark::Shutdown();
  return status;
}
