#ifndef ZORVANEX_BENCH_SUPPORT_BENCH_SUPPORT_H_
#define ZORVANEX_BENCH_SUPPORT_BENCH_SUPPORT_H_

// What every benchmark program shares: sample rows, temporary places on both engines, peak memory,
// and the comparison of each library path with its raw baseline measured in the same run. A
// program registers its benchmarks with BENCHMARK, states its comparisons with compare, and calls
// runBenchmarks from main.

#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "dataaccess/repos_data_access.h"

namespace zrbench {

// A row count of a program, multiplied by ZR_BENCH_SCALE (a positive number, default 1): a quick
// look at a program runs it with, say, ZR_BENCH_SCALE=0.01. At least 1.
int64_t scaled(int64_t count);

// The sample row i: (integer, text of 20 to 40 bytes, integer, real).
int64_t sampleInt(int64_t i);
std::string sampleText(int64_t i);
int64_t sampleSecondInt(int64_t i);
double sampleReal(int64_t i);
// A text of exactly length bytes of printable ASCII, different for every seed.
std::string sampleLongText(int64_t seed, size_t length);

// Appends the text of a number as raw COPY data carries it (a real in its shortest form that reads
// back exactly).
template <typename T>
void appendNumber(std::string& out, T value) {
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, ec == std::errc() ? end : buffer);
}

// Writes the sample rows 0 .. rows-1 through insert, a prepared INSERT of the four sample columns,
// one executeWith a row, in one transaction of the data access (rolled back when a row fails).
// False with the data access's error when a call failed.
bool insertSampleRows(ReposDataAccess& dataAccess, ReposDataAccessStatement& insert, int64_t rows,
                      std::string* error);
// Writes the same rows through the data access's bulk load into the columns A, S, B, R of table,
// batch rows to a batch (0: the data access's choice). False with its error when a call failed.
bool bulkLoadSampleRows(ReposDataAccess& dataAccess, const char* table, int batch, int64_t rows,
                        std::string* error);

// A fresh folder, removed with everything in it at the end. memoryBacked: in /dev/shm, so that a
// file's syncs cost no disk time (falls back to the temp folder where there is none).
class TempFolder {
 public:
  explicit TempFolder(bool memoryBacked = false);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  bool ok() const { return !path_.empty(); }
  bool isMemoryBacked() const { return memoryBacked_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  // A data access on the SQLite file name in the folder (created by the first); null with the
  // reason in error. The caller owns it.
  ReposDataAccess* newSqliteDataAccess(const std::string& name, std::string* error) const;

 private:
  std::filesystem::path path_;
  bool memoryBacked_ = false;
};

// The server of the tests (ZR_TEST_PG), or empty.
std::string pgServer();

// A schema of its own on the server for one program, dropped with everything in it at the end,
// and a raw libpq connection beside the data access.
class PgPlace {
 public:
  PgPlace() = default;
  ~PgPlace();
  PgPlace(const PgPlace&) = delete;
  PgPlace& operator=(const PgPlace&) = delete;
  // Connects raw and creates the schema ZRBENCH<tag><pid>.
  bool open(const std::string& tag, std::string* error);
  PGconn* raw() const { return raw_; }
  const std::string& schema() const { return schema_; }
  // A data access with the schema (and tablePrefix after it) as its owner prefix.
  ReposDataAccess* newDataAccess(std::string* error, const std::string& tablePrefix = "") const;
  // Runs a command on the raw connection.
  bool run(const std::string& sql, std::string* error) const;

 private:
  PGconn* raw_ = nullptr;
  std::string schema_;
};

// Runs the prepared statement name as the PostgreSQL driver runs a statement inside a
// transaction: SAVEPOINT, the statement and RELEASE sent in one pipelined round trip. The
// statement's own result, which the caller clears; null, with the reason in error, when the
// pipeline could not be sent or the savepoint or its release failed.
PGresult* execPreparedUnderSavepoint(PGconn* connection, const char* name, int count,
                                     const char* const* values, std::string* error);

// Raw libpq, as the baselines run it: a command (false with the server's text in error), a named
// prepared statement, and a prepared query's rows copied into memory as texts (a NULL as none),
// giving the number of rows (-1 with the server's text in error).
bool pgCommand(PGconn* connection, const std::string& sql, std::string* error);
bool pgPrepare(PGconn* connection, const char* name, const std::string& sql, std::string* error);
// sql with its '?' markers numbered as libpq takes them ($1, $2, ...).
std::string pgNumberedMarkers(const std::string& sql);
long pgCopyRows(PGconn* connection, const char* name, std::initializer_list<const char*> parameters,
                std::string* error);

// Copies every value of every row of a library cursor into memory as texts (a NULL as none), as
// a host reading the rows would, and releases the cursor: the number of rows, -1 for a null cursor.
long copyCursorRows(ReposDataAccessCursor* cursor);

// Creates catalogue tables (UCURID, BIGSTR, KEYVAL ...) through a data access, as a repository
// holds them.
bool createCatalogTables(ReposDataAccess& dataAccess, std::initializer_list<std::string_view> keys,
                         std::string* error);
bool createCatalogTables(ReposDataAccess& dataAccess, std::span<const std::string_view> keys,
                         std::string* error);

// The process's peak resident memory from construction on, above what it held then. Reported by
// setPeakMemory as the counter "peak_MB".
class PeakMemory {
 public:
  PeakMemory();
  double megabytes() const;

 private:
  long baseKilobytes_ = 0;
};
void setPeakMemory(benchmark::State& state, const PeakMemory& peak);

// Sets the rate counter "<unit>/s" of a benchmark doing units of work per iteration.
void setRate(benchmark::State& state, const std::string& unit, double units);

// One comparison printed after the run: a library benchmark beside its raw baseline, both named
// as "function" or "function/args" (args as Google Benchmark prints them). The ratio is library
// time over raw time; target (when above 0) is what it should stay within. memoryTarget (when
// above 0) compares the "peak_MB" counters of the two as well.
struct Comparison {
  std::string label;
  std::string library;
  std::string raw;
  double target = 0;
  std::string unit = "rows";
  double unitsPerIteration = 0;
  double memoryTarget = 0;
};
void compare(Comparison comparison);

// Runs setup, the benchmarks selected on the command line, the comparisons and teardown. Returns
// the exit code of the program (1 when setup failed).
int runBenchmarks(int argc, char** argv, const std::function<bool(std::string*)>& setup,
                  const std::function<void()>& teardown);

}  // namespace zrbench

#endif  // ZORVANEX_BENCH_SUPPORT_BENCH_SUPPORT_H_
