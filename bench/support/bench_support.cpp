/*
 * Gives the benchmark programs their common ground: sample rows, temporary SQLite files and
 * PostgreSQL schemas, raw SQLite and libpq helpers beside the library's data access, and a
 * reporter that sets the two sides against each other. A program registers pairs with compare and
 * minimum rates with rateFloor, which fill two process-wide lists. runBenchmarks then runs setup,
 * the benchmarks engine by engine, the comparison and teardown. ComparingReporter keeps time and
 * peak memory by benchmark name, and the registered pairs are looked up by that name at the end.
 */
#include "bench/support/bench_support.h"

#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <vector>

#include "catalog/repos_catalog.h"
#include "catalog/table_create_options.h"
#include "platform/dac/dac_connection_text.h"

namespace zrbench {

namespace {

std::vector<Comparison>& comparisons() {
  static std::vector<Comparison> all;
  return all;
}

std::vector<RateFloor>& rateFloors() {
  static std::vector<RateFloor> all;
  return all;
}

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"), or 0.
long statusKilobytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  // The colon keeps a field whose name merely starts the same from matching. For "VmRSS:   5120
  // kB" atol skips the blanks, reads 5120 and stops at the unit.
  const std::string prefix = std::string(field) + ":";
  while (std::getline(status, line)) {
    if (line.rfind(prefix, 0) == 0) return std::atol(line.c_str() + prefix.size());
  }
  return 0;
}

// What one benchmark measured: seconds per iteration and its peak memory, from the median of its
// repetitions when it has several.
struct Measured {
  double seconds = 0;
  double peakMegabytes = -1;
};

// Prints as the console reporter does and also keeps each benchmark's result by name. One instance
// has to serve both passes of runByEngine, because printComparisons looks up the two sides of a
// pair in the same map.
class ComparingReporter final : public benchmark::ConsoleReporter {
 public:
  // The machine's description once, however many passes the benchmarks run in.
  bool ReportContext(const Context& context) override {
    if (contextReported_) return true;
    contextReported_ = true;
    return ConsoleReporter::ReportContext(context);
  }

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.iterations <= 0) continue;
      const bool aggregate = run.run_type == Run::RT_Aggregate;
      if (aggregate && run.aggregate_name != "median") continue;
      std::string name = run.run_name.function_name;
      // Built from function and arguments alone, so "BM_x/engine:0/iterations:1/real_time" is kept
      // as "BM_x/engine:0". A Comparison or RateFloor must name its benchmarks in this short form.
      if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
      // A median replaces the single repetitions; without repetitions the one run stands.
      if (!aggregate && medians_.count(name) != 0) continue;
      if (aggregate) medians_[name] = true;
      Measured& measured = measured_[name];
      measured.seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
      auto peak = run.counters.find("peak_MB");
      if (peak != run.counters.end()) measured.peakMegabytes = peak->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Prints the ratio table, then the rate floors; with ZR_BENCH_RATIOS naming a file, also appends
  // one line a ratio or floor to it for scripts/bench.sh: program, label, the ratio or rate (or
  // "-" when not measured), target (0: none) and what the target is, "max" (a ratio stays within
  // it) or "min" (a rate stays at least at it), each separated by a tab.
  void printComparisons(const std::string& program) const {
    if (comparisons().empty() && rateFloors().empty()) return;
    const auto record = [&](const std::string& label, double ratio, bool measured, double target) {
      recordRatio(program, label, measured ? std::optional<double>(ratio) : std::nullopt, target);
    };
    std::printf("\n%-58s %14s %14s %8s %8s\n", "library beside raw, same run", "library", "raw",
                "ratio", "target");
    for (const Comparison& c : comparisons()) {
      auto library = measured_.find(c.library);
      auto raw = measured_.find(c.raw);
      // A side can be missing when a filter left it out or its run failed. The line is still
      // printed and recorded, and a raw time of 0 stays out of the division.
      if (library == measured_.end() || raw == measured_.end() || raw->second.seconds <= 0) {
        std::printf("%-58s %14s\n", c.label.c_str(), "not measured");
        record(c.label, 0, false, c.target);
        continue;
      }
      // Above 1 the library is slower: 3 ms against 2 ms gives 1.50x, which meets a target of 1.5
      // and misses 1.2. Both sides must do the same work in an iteration, since unitsPerIteration
      // enters the printed rates but not the ratio.
      const double ratio = library->second.seconds / raw->second.seconds;
      record(c.label, ratio, true, c.target);
      std::printf("%-58s %14s %14s %7.2fx %s\n", c.label.c_str(),
                  rate(c, library->second.seconds).c_str(), rate(c, raw->second.seconds).c_str(),
                  ratio, verdict(ratio, c.target).c_str());
      if (c.memoryTarget > 0 && library->second.peakMegabytes >= 0 &&
          raw->second.peakMegabytes >= 0) {
        // A few MB either way is noise of the allocator, not of the path.
        const double libraryMb = std::max(library->second.peakMegabytes, 1.0);
        // Both peaks count as at least 1 MB: 0.4 MB against 0.1 MB gives 1.00x instead of 4.00x,
        // and a raw peak of 0 cannot become the divisor.
        const double rawMb = std::max(raw->second.peakMegabytes, 1.0);
        char libraryText[32];
        char rawText[32];
        std::snprintf(libraryText, sizeof libraryText, "%.0f MB", library->second.peakMegabytes);
        std::snprintf(rawText, sizeof rawText, "%.0f MB", raw->second.peakMegabytes);
        std::printf("%-58s %14s %14s %7.2fx %s\n", "  peak memory", libraryText, rawText,
                    libraryMb / rawMb, verdict(libraryMb / rawMb, c.memoryTarget).c_str());
        record(c.label + ", peak memory", libraryMb / rawMb, true, c.memoryTarget);
      }
    }
    if (!rateFloors().empty()) {
      std::printf("\n%-58s %14s %23s\n", "rate of a path, at least", "measured", "floor");
    }
    for (const RateFloor& f : rateFloors()) {
      auto measured = measured_.find(f.benchmark);
      if (measured == measured_.end() || measured->second.seconds <= 0) {
        std::printf("%-58s %14s\n", f.label.c_str(), "not measured");
        recordRatio(program, f.label, std::nullopt, f.minimum, true);
        continue;
      }
      const double perSecond = f.unitsPerIteration / measured->second.seconds;
      std::printf("%-58s %14s %14s %s\n", f.label.c_str(),
                  rate(f.unit, f.unitsPerIteration, measured->second.seconds).c_str(),
                  rate(f.unit, f.minimum, 1.0).c_str(), perSecond >= f.minimum ? "met" : "MISSED");
      recordRatio(program, f.label, perSecond, f.minimum, true);
    }
  }

 private:
  bool contextReported_ = false;
  static std::string rate(const Comparison& c, double seconds) {
    return rate(c.unit, c.unitsPerIteration, seconds);
  }
  static std::string rate(const std::string& unit, double units, double seconds) {
    char text[48];
    const double perSecond = units / seconds;
    if (perSecond >= 1e6) {
      std::snprintf(text, sizeof text, "%.2fM %s/s", perSecond / 1e6, unit.c_str());
    } else if (perSecond >= 1e3) {
      std::snprintf(text, sizeof text, "%.1fk %s/s", perSecond / 1e3, unit.c_str());
    } else {
      std::snprintf(text, sizeof text, "%.1f %s/s", perSecond, unit.c_str());
    }
    return text;
  }

  // A target of 0 or less means none was set, so the column stays empty. A ratio equal to the
  // target is still met.
  static std::string verdict(double ratio, double target) {
    if (target <= 0) return "";
    char text[48];
    std::snprintf(text, sizeof text, "%6.2fx %s", target, ratio <= target ? "met" : "MISSED");
    return text;
  }

  std::map<std::string, Measured> measured_;
  std::map<std::string, bool> medians_;
};

}  // namespace

// The factor is read once and kept for the process; unset, unreadable or non-positive text counts
// as 1. The result is truncated but stays at least 1: with 0.1, 1000 becomes 100 and 5 becomes 1.
int64_t scaled(int64_t count) {
  static const double scale = [] {
    const char* text = std::getenv("ZR_BENCH_SCALE");
    const double value = text != nullptr ? std::atof(text) : 1.0;
    return value > 0 ? value : 1.0;
  }();
  const auto result = static_cast<int64_t>(static_cast<double>(count) * scale);
  return result > 0 ? result : 1;
}

int64_t sampleInt(int64_t i) { return i; }
// i must not be negative, because i % 21 becomes a size. The trailing letters vary the length from
// row to row: row 1 gives "sample value 7919x", row 21 gives "sample value 166299".
std::string sampleText(int64_t i) {
  std::string text = "sample value " + std::to_string(i * 7919 % 1000003);
  text.append(static_cast<size_t>(i % 21), 'x');
  return text;
}
int64_t sampleSecondInt(int64_t i) { return (i * 31) % 100000; }
double sampleReal(int64_t i) { return static_cast<double>(i) * 0.25 + 45000.5; }

std::string sampleLongText(int64_t seed, size_t length) {
  std::string text;
  text.reserve(length);
  uint64_t state = static_cast<uint64_t>(seed) * 6364136223846793005ULL + 1442695040888963407ULL;
  while (text.size() < length) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    // The low bits of such a generator repeat after short periods, so bits 33 and up are used.
    // Quotes, & and < can occur, so the text must be bound or escaped in SQL and XML.
    const char c = static_cast<char>(' ' + (state >> 33) % 95);  // printable ASCII
    text += c;
  }
  return text;
}

namespace {

// One sample row through insert, its markers bound one at a time as the stores bind them.
bool insertSampleRowByMarker(ReposDataAccessStatement& insert, int64_t i) {
  const ZrbDatavar values[] = {
      ZrbDatavar(static_cast<long long>(sampleInt(i))), ZrbDatavar(ZrbString(sampleText(i))),
      ZrbDatavar(static_cast<long long>(sampleSecondInt(i))), ZrbDatavar(sampleReal(i))};
  for (int marker = 0; marker < 4; ++marker) {
    const ZrbDatavar& value = values[marker];
    const int length =
        value.getType() == ZRB_TYPE_STRING ? static_cast<int>(value.stringView().size()) : 0;
    insert.setParameterInfo(marker, value.getType(), length);
    if (!insert.setParameter(marker, &value)) return false;
  }
  return insert.execute();
}

}  // namespace

bool insertSampleRows(ReposDataAccess& dataAccess, ReposDataAccessStatement& insert, int64_t rows,
                      std::string* error, bool byMarker) {
  if (!dataAccess.beginTransaction()) {
    *error = dataAccess.getLastError().str();
    return false;
  }
  bool ok = true;
  for (int64_t i = 0; ok && i < rows; ++i) {
    ok = byMarker
             ? insertSampleRowByMarker(insert, i)
             : insert.executeWith({sampleInt(i), sampleText(i), sampleSecondInt(i), sampleReal(i)});
  }
  // The reason is read before endTransaction, since a further call may replace the last error. A
  // failing end therefore reports its own error only when the rows went well.
  if (!ok) *error = dataAccess.getLastError().str();
  if (!dataAccess.endTransaction(ok) && ok) {
    *error = dataAccess.getLastError().str();
    ok = false;
  }
  return ok;
}

bool bulkLoadSampleRows(ReposDataAccess& dataAccess, const char* table, int batch, int64_t rows,
                        std::string* error) {
  std::vector<ReposColumnInfo> columns(4);
  const char* names[] = {"A", "S", "B", "R"};
  for (size_t c = 0; c < columns.size(); ++c) columns[c].name = ZrbString(names[c]);
  if (!dataAccess.bulkLoadBegin(batch, ZrbString(table), &columns)) {
    *error = dataAccess.getLastError().str();
    return false;
  }
  bool ok = true;
  for (int64_t i = 0; ok && i < rows; ++i) {
    ok = dataAccess.bulkLoadRow({sampleInt(i), sampleText(i), sampleSecondInt(i), sampleReal(i)});
  }
  if (!ok) *error = dataAccess.getLastError().str();
  if (!dataAccess.bulkLoadEnd(ok) && ok) {
    *error = dataAccess.getLastError().str();
    ok = false;
  }
  return ok;
}

// Falls back to the system's temporary folder when /dev/shm is not there; memoryBacked_ then is
// not set, so it tells what was obtained and not what was asked for.
TempFolder::TempFolder(bool memoryBacked) {
  std::filesystem::path base = std::filesystem::temp_directory_path();
  std::error_code ignored;
  if (memoryBacked && std::filesystem::is_directory("/dev/shm", ignored)) {
    base = "/dev/shm";
    memoryBacked_ = true;
  }
  std::string pattern = (base / "zrbench-XXXXXX").string();
  // mkdtemp writes the unique name over the X's, so pattern has to be writable and is copied
  // afterwards. On failure path_ stays empty, which the destructor takes as nothing to remove.
  if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

ReposDataAccess* TempFolder::newSqliteDataAccess(const std::string& name,
                                                 std::string* error) const {
  if (!ok()) {
    *error = "no temporary folder";
    return nullptr;
  }
  ZrbString reason;
  ReposDataAccess* dataAccess = createSqliteRepositoryDataAccess(file(name), nullptr, &reason);
  if (dataAccess == nullptr) *error = reason.str();
  return dataAccess;
}

TempFolder::~TempFolder() {
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string pgServer() {
  const char* server = std::getenv("ZR_TEST_PG");
  return server != nullptr ? server : "";
}

// raw_ can be set without a schema, when the connection or CREATE SCHEMA failed; PQfinish is still
// due then. CASCADE drops the tables left in the schema with it.
PgPlace::~PgPlace() {
  if (raw_ == nullptr) return;
  std::string ignored;
  if (!schema_.empty()) run("DROP SCHEMA " + schema_ + " CASCADE", &ignored);
  PQfinish(raw_);
}

bool PgPlace::open(const std::string& tag, std::string* error) {
  const std::string server = pgServer();
  if (server.empty()) {
    *error = "ZR_TEST_PG names no PostgreSQL server (eval \"$(scripts/start-postgres.sh start)\")";
    return false;
  }
  DacConnectionText text;
  if (!DacConnectionText::parse(server, &text, error)) return false;
  // Pairs a key of the connection text with its libpq keyword. CONNINFO goes in as dbname, which
  // libpq expands as a whole connection string because expand_dbname is 1 when that key is
  // present.
  const std::pair<const char*, const char*> keys[] = {
      {"CONNINFO", "dbname"}, {"HOST", "host"},    {"PORT", "port"},      {"DATABASE", "dbname"},
      {"UID", "user"},        {"PWD", "password"}, {"SSLMODE", "sslmode"}};
  std::vector<std::string> values;
  std::vector<const char*> keywords;
  std::vector<const char*> pointers;
  // The reserve is needed for correctness: pointers holds c_str() of the elements, and a growing
  // vector would move the short strings with their characters and leave those pointers dangling.
  values.reserve(std::size(keys));
  for (const auto& [key, keyword] : keys) {
    if (std::optional<std::string> value = text.get(key)) {
      values.push_back(*value);
      keywords.push_back(keyword);
      pointers.push_back(values.back().c_str());
    }
  }
  keywords.push_back(nullptr);
  pointers.push_back(nullptr);
  raw_ = PQconnectdbParams(keywords.data(), pointers.data(), text.has("CONNINFO") ? 1 : 0);
  if (PQstatus(raw_) != CONNECTION_OK) {
    *error = PQerrorMessage(raw_);
    return false;
  }
  const std::string schema = "ZRBENCH" + tag + std::to_string(::getpid());
  if (!run("CREATE SCHEMA " + schema, error)) return false;
  // Stored after the create succeeded, so the destructor never drops a schema that this object did
  // not make.
  schema_ = schema;
  return true;
}

ReposDataAccess* PgPlace::newDataAccess(std::string* error, const std::string& tablePrefix) const {
  ZrbString reason;
  ReposDataAccess* dataAccess = createDacRepositoryDataAccess(
      ZrbString(pgServer()), ZrbString(schema_ + "." + tablePrefix), nullptr, &reason);
  if (dataAccess == nullptr) *error = reason.str();
  return dataAccess;
}

// Sends the statement between SAVEPOINT and RELEASE in pipeline mode, so the three cost one round
// trip instead of three. It needs an open transaction, since a savepoint cannot be set outside
// one. The caller clears the result; null means failure.
PGresult* execPreparedUnderSavepoint(PGconn* connection, const char* name, int count,
                                     const char* const* values, std::string* error) {
  const bool sent =
      PQenterPipelineMode(connection) == 1 &&
      PQsendQueryParams(connection, "SAVEPOINT zr_statement", 0, nullptr, nullptr, nullptr, nullptr,
                        0) == 1 &&
      PQsendQueryPrepared(connection, name, count, values, nullptr, nullptr, 0) == 1 &&
      PQsendQueryParams(connection, "RELEASE SAVEPOINT zr_statement", 0, nullptr, nullptr, nullptr,
                        nullptr, 0) == 1 &&
      PQpipelineSync(connection) == 1;
  PGresult* main = nullptr;
  bool ok = sent;
  // Results come in the order sent: 0 is SAVEPOINT, 1 the prepared statement, 2 RELEASE. The
  // status of 1 needs no test: when it fails, the server skips the rest up to the sync, so 2 is
  // not PGRES_COMMAND_OK and ok turns false.
  for (int item = 0; sent && item < 3; ++item) {
    PGresult* result = PQgetResult(connection);
    if (item == 1) {
      main = result;
    } else {
      if (PQresultStatus(result) != PGRES_COMMAND_OK) {
        if (ok) *error = PQresultErrorMessage(result);
        ok = false;
      }
      PQclear(result);
    }
    while (PGresult* more = PQgetResult(connection)) PQclear(more);
  }
  // The sync point has a result of its own, which must be fetched first: PQexitPipelineMode fails
  // while results are pending.
  if (sent) {
    PGresult* sync = PQgetResult(connection);
    if (PQresultStatus(sync) != PGRES_PIPELINE_SYNC) ok = false;
    PQclear(sync);
  }
  if (!ok && error->empty()) *error = PQerrorMessage(connection);
  PQexitPipelineMode(connection);
  if (!ok) {
    PQclear(main);
    return nullptr;
  }
  return main;
}

bool PgPlace::run(const std::string& sql, std::string* error) const {
  PGresult* result = PQexec(raw_, sql.c_str());
  const ExecStatusType status = PQresultStatus(result);
  const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
  if (!ok) *error = sql + ": " + PQresultErrorMessage(result);
  PQclear(result);
  return ok;
}

bool createCatalogTables(ReposDataAccess& dataAccess, std::initializer_list<std::string_view> keys,
                         std::string* error) {
  return createCatalogTables(dataAccess,
                             std::span<const std::string_view>(keys.begin(), keys.size()), error);
}

bool createCatalogTables(ReposDataAccess& dataAccess, std::span<const std::string_view> keys,
                         std::string* error) {
  // Created by the data access's own DDL with the keys and indexes a repository has.
  const std::vector<ReposColumnDef> rows = reposTableDefRowsOf(keys);
  TableCreateOptions options;
  options.create = true;
  options.explicitColumns = rows.data();
  if (dataAccess.createTables(options)) return true;
  *error = dataAccess.getLastError().str();
  return false;
}

bool createShippedIndexes(ReposDataAccess& dataAccess, std::span<const std::string_view> keys,
                          std::string* error) {
  // The sets' create statements of the form CREATE INDEX IF NOT EXISTS ##KEY##_X ON $$KEY$$ (...),
  // with the markers replaced as a repository's create replaces them.
  static const std::regex statement(
      R"(<stmt><sql>(CREATE INDEX IF NOT EXISTS )##(\w+)##(\w+) ON \$\$(\w+)\$\$( \([^<]*\))</sql></stmt>)");
  for (const std::filesystem::directory_entry& file :
       std::filesystem::directory_iterator(ZR_BENCH_TABLE_SETS)) {
    if (file.path().extension() != ".xml") continue;
    std::ifstream in(file.path());
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Cuts off what follows the createrepos part, so later statements do not match; a file without
    // that end tag is searched whole, as find returns npos. The string needs a name because the
    // regex iterator refers to it throughout the loop.
    const std::string creates = text.substr(0, text.find("</createrepos>"));
    for (std::sregex_iterator match(creates.begin(), creates.end(), statement), end; match != end;
         ++match) {
      const std::string key = (*match)[4];
      if (std::find(keys.begin(), keys.end(), key) == keys.end()) continue;
      // Group 1 is the CREATE INDEX text, 3 the suffix of the index, 4 the table key and 5 the
      // column list. For ##RULE##_X ON $$RULE$$ (A) these are _X, RULE and (A) after the first.
      const std::string sql = (*match)[1].str() + dataAccess.getTableName(key, false).str() +
                              (*match)[3].str() + " ON " +
                              dataAccess.getTableName(key, true).str() + (*match)[5].str();
      if (!dataAccess.paramExec(ZrbString(sql), nullptr, {})) {
        *error = sql + ": " + dataAccess.getLastError().str();
        return false;
      }
    }
  }
  return true;
}

// Releases the cursor, so the caller must not use it again. Null counts as 0 rows, and the loop
// ends at the first result that is not a row, so a failure midway gives the rows read until then.
long countCursorRows(ReposDataAccessCursor* cursor) {
  if (cursor == nullptr) return 0;
  long rows = 0;
  while (cursor->next() == kReposCursorRow) ++rows;
  cursor->release();
  return rows;
}

// Copies each field to an owned string, as appendPgRows and appendSqliteRow do on the raw side, so
// both sides pay for it. Unlike countCursorRows it returns -1 for a null cursor.
long copyCursorRows(ReposDataAccessCursor* cursor) {
  if (cursor == nullptr) return -1;
  std::vector<std::vector<std::optional<std::string>>> rows;
  const int columns = cursor->getNumCols();
  while (cursor->next() == kReposCursorRow) {
    auto& row = rows.emplace_back();
    row.reserve(static_cast<size_t>(columns));
    for (int column = 0; column < columns; ++column) {
      row.push_back(cursor->isNull(column)
                        ? std::nullopt
                        : std::optional<std::string>(cursor->getString(column).str()));
    }
  }
  cursor->release();
  return static_cast<long>(rows.size());
}

bool pgCommand(PGconn* connection, const std::string& sql, std::string* error) {
  PGresult* result = PQexec(connection, sql.c_str());
  const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
  if (!ok) *error = PQresultErrorMessage(result);
  PQclear(result);
  return ok;
}

// Makes the server write out its dirty pages now, so that this does not fall into a later
// measurement. CHECKPOINT needs a privileged role; without one the error is dropped and nothing is
// settled.
void pgSettle(PGconn* connection) {
  std::string ignored;
  pgCommand(connection, "CHECKPOINT", &ignored);
}

bool pgPrepare(PGconn* connection, const char* name, const std::string& sql, std::string* error) {
  PGresult* result = PQprepare(connection, name, sql.c_str(), 0, nullptr);
  const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
  if (!ok) *error = PQresultErrorMessage(result);
  PQclear(result);
  return ok;
}

// Turns "A=? AND B=?" into "A=$1 AND B=$2". A question mark inside a quoted literal would be
// numbered too, so the texts must not contain one there.
std::string pgNumberedMarkers(const std::string& sql) {
  std::string numbered;
  int marker = 0;
  for (const char c : sql) {
    if (c != '?') {
      numbered += c;
      continue;
    }
    numbered += '$';
    numbered += std::to_string(++marker);
  }
  return numbered;
}

long pgCopyRows(PGconn* connection, const char* name, std::initializer_list<const char*> parameters,
                std::string* error) {
  PGresult* result =
      pgExec(connection, name, std::span(parameters.begin(), parameters.size()), false, error);
  return result == nullptr ? -1 : pgCopyResultRows(result);
}

// Sends the values as text, a null pointer standing for SQL NULL. On success the caller clears the
// result; a failed one is cleared here once its message was copied, and null is returned.
PGresult* pgExec(PGconn* connection, const char* name, std::span<const char* const> values,
                 bool underSavepoint, std::string* error) {
  const int count = static_cast<int>(values.size());
  PGresult* result =
      underSavepoint ? execPreparedUnderSavepoint(connection, name, count, values.data(), error)
                     : PQexecPrepared(connection, name, count, values.data(), nullptr, nullptr, 0);
  if (result == nullptr) return nullptr;
  const ExecStatusType status = PQresultStatus(result);
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return result;
  *error = PQresultErrorMessage(result);
  PQclear(result);
  return nullptr;
}

bool pgRun(PGconn* connection, const char* name, std::initializer_list<const char*> values,
           std::string* error, bool underSavepoint, std::string* first) {
  PGresult* result =
      pgExec(connection, name, std::span(values.begin(), values.size()), underSavepoint, error);
  if (result == nullptr) return false;
  if (first != nullptr && PQntuples(result) > 0) *first = PQgetvalue(result, 0, 0);
  PQclear(result);
  return true;
}

void appendPgRows(const PGresult* result, RawRows* rows) {
  const int count = PQntuples(result);
  const int columns = PQnfields(result);
  rows->reserve(rows->size() + static_cast<size_t>(count));
  for (int r = 0; r < count; ++r) {
    auto& row = rows->emplace_back();
    row.reserve(static_cast<size_t>(columns));
    for (int column = 0; column < columns; ++column) {
      // PQgetvalue returns an empty string for NULL too, so PQgetisnull is asked first to keep the
      // two apart.
      row.push_back(PQgetisnull(result, r, column)
                        ? std::nullopt
                        : std::optional<std::string>(PQgetvalue(result, r, column)));
    }
  }
}

void appendSqliteRow(sqlite3_stmt* statement, RawRows* rows) {
  const int columns = sqlite3_column_count(statement);
  auto& row = rows->emplace_back();
  row.reserve(static_cast<size_t>(columns));
  for (int column = 0; column < columns; ++column) {
    const unsigned char* text = sqlite3_column_text(statement, column);
    row.push_back(text == nullptr
                      ? std::nullopt
                      : std::optional<std::string>(reinterpret_cast<const char*>(text)));
  }
}

// Takes over result and clears it, after the rows are copied and first is read. Without a row,
// first keeps its old value.
long pgCopyResultRows(PGresult* result, int64_t* first) {
  RawRows rows;
  appendPgRows(result, &rows);
  if (first != nullptr && !rows.empty()) *first = std::atoll(PQgetvalue(result, 0, 0));
  PQclear(result);
  return static_cast<long>(rows.size());
}

// Statements are finalized before the close, since sqlite3_close_v2 would otherwise keep the
// connection alive until the last of them is gone.
SqliteRaw::~SqliteRaw() {
  for (sqlite3_stmt* statement : statements_) sqlite3_finalize(statement);
  sqlite3_close_v2(db_);
}

// Without create a missing file is an error instead of a new empty database. SQLite hands out a
// handle even when the open fails, so fail() can read the message and the destructor closes it.
// With busyMillis 0 no timeout is set here.
bool SqliteRaw::open(const std::string& path, std::string* error, bool create, int busyMillis) {
  const int flags =
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
  if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) return fail(error);
  if (busyMillis > 0) sqlite3_busy_timeout(db_, busyMillis);
  return true;
}

sqlite3_stmt* SqliteRaw::prepare(const std::string& sql, std::string* error) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    fail(error);
    return nullptr;
  }
  statements_.push_back(statement);
  return statement;
}

bool SqliteRaw::prepare(const std::string& sql, sqlite3_stmt** statement, std::string* error) {
  *statement = prepare(sql, error);
  return *statement != nullptr;
}

bool SqliteRaw::exec(const std::string& sql, std::string* error) const {
  return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK || fail(error);
}

bool SqliteRaw::execAll(const std::vector<std::string>& statements, std::string* error) const {
  for (const std::string& sql : statements) {
    if (!exec(sql, error)) return false;
  }
  return true;
}

// IMMEDIATE takes the write lock at the start, so a conflict with another writer shows here and
// not at the first write.
bool SqliteRaw::begin(std::string* error) const {
  return exec("BEGIN IMMEDIATE TRANSACTION", error);
}
bool SqliteRaw::commit(std::string* error) const { return exec("COMMIT TRANSACTION", error); }

// sqlite3_errmsg describes the latest call on the connection, so fail() has to run before another
// call replaces the message.
bool SqliteRaw::fail(std::string* error) const {
  *error = sqlite3_errmsg(db_);
  return false;
}

// Takes the message before ROLLBACK replaces it, and returns false so that a caller can pass it on
// as its own failure.
bool SqliteRaw::rollback(std::string* error) const {
  fail(error);
  sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  return false;
}

// For statements that return no row: a row counts as a failure. The reset makes the statement
// ready to run again; after a failed step it reports that same failure, so the message is still
// there for fail().
bool SqliteRaw::done(sqlite3_stmt* statement, std::string* error) const {
  const bool ok = sqlite3_step(statement) == SQLITE_DONE;
  sqlite3_reset(statement);
  return ok || fail(error);
}

// A result without rows sets value to -1 and is no failure. Further rows are stepped over, so that
// the statement runs to its end and SQLITE_DONE tells success.
bool SqliteRaw::first(sqlite3_stmt* statement, long long* value, std::string* error) const {
  int step = sqlite3_step(statement);
  *value = step == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
  while (step == SQLITE_ROW) step = sqlite3_step(statement);
  sqlite3_reset(statement);
  return step == SQLITE_DONE || fail(error);
}

long SqliteRaw::copyRows(sqlite3_stmt* statement, std::string* error, int64_t* first) const {
  RawRows rows;
  int step;
  while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
    if (first != nullptr && rows.empty()) *first = sqlite3_column_int64(statement, 0);
    appendSqliteRow(statement, &rows);
  }
  sqlite3_reset(statement);
  if (step != SQLITE_DONE) return fail(error), -1;
  return static_cast<long>(rows.size());
}

// index counts from 1. SQLITE_TRANSIENT makes SQLite copy the text at once, so the caller's buffer
// may go before the statement runs; the length is passed because a view need not end in a zero
// byte.
void sqliteBindText(sqlite3_stmt* statement, int index, std::string_view text) {
  sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

void RawValue::bind(sqlite3_stmt* statement, int index) const {
  switch (kind_) {
    case kNull:
      sqlite3_bind_null(statement, index);
      break;
    case kInteger:
      sqlite3_bind_int64(statement, index, integer_);
      break;
    case kReal:
      sqlite3_bind_double(statement, index, real_);
      break;
    case kText:
      sqliteBindText(statement, index, text_);
      break;
  }
}

// Null gives the same empty string as an empty text, so a caller that must tell them apart asks
// isNull(), as PgStatements::exec does.
std::string RawValue::text() const {
  std::string out;
  switch (kind_) {
    case kNull:
      break;
    case kInteger:
      appendNumber(out, integer_);
      break;
    case kReal:
      appendNumber(out, real_);
      break;
    case kText:
      out = text_;
      break;
  }
  return out;
}

// The file must exist with its tables, because create is false and preparing a statement looks
// them up. A statement's number is its place in texts, from 0.
bool SqliteStatements::open(const std::string& path, const std::vector<std::string>& texts,
                            std::string* error, int busyMillis) {
  if (!raw_.open(path, error, false, busyMillis)) return false;
  for (const std::string& sql : texts) {
    sqlite3_stmt* statement = raw_.prepare(sql, error);
    if (statement == nullptr) return false;
    statements_.push_back(statement);
  }
  return true;
}

// Value 0 goes to marker 1 and so on. A reset keeps earlier bindings, so a call must pass a value
// for each marker, or an old one is used again. number must be a place in texts.
sqlite3_stmt* SqliteStatements::bound(int number, std::span<const RawValue> values) const {
  sqlite3_stmt* statement = statements_[static_cast<size_t>(number)];
  for (size_t i = 0; i < values.size(); ++i) values[i].bind(statement, static_cast<int>(i) + 1);
  return statement;
}

bool SqliteStatements::execute(int number, std::span<const RawValue> values, long long* first,
                               std::string* error) {
  sqlite3_stmt* statement = bound(number, values);
  long long ignored = 0;
  return raw_.first(statement, first != nullptr ? first : &ignored, error);
}

long SqliteStatements::read(int number, const std::vector<RawValue>& values, std::string* error) {
  sqlite3_stmt* statement = bound(number, values);
  long rows = 0;
  size_t bytes = 0;
  int step = sqlite3_step(statement);
  for (; step == SQLITE_ROW; step = sqlite3_step(statement)) {
    ++rows;
    for (int c = 0; c < sqlite3_column_count(statement); ++c) {
      // The text is asked for before the length, since the conversion decides how many bytes there
      // are: the integer 1234 counts as 4.
      if (sqlite3_column_text(statement, c) != nullptr)
        bytes += static_cast<size_t>(sqlite3_column_bytes(statement, c));
    }
  }
  benchmark::DoNotOptimize(bytes);
  sqlite3_reset(statement);
  return step == SQLITE_DONE || raw_.fail(error) ? rows : -1;
}

// Prepared statements last as long as the session, so they are removed here to free their names.
// The connection must therefore still be open when this object goes.
PgStatements::~PgStatements() {
  std::string ignored;
  for (const std::string& name : names_) pgCommand(connection_, "DEALLOCATE " + name, &ignored);
}

// The names are the tag and a running number: tag "plain" gives plain0, plain1 and so on, and a
// second call goes on from there. Two objects on one connection need different tags.
bool PgStatements::prepare(const std::vector<std::string>& texts, std::string* error) {
  for (const std::string& sql : texts) {
    const std::string name = tag_ + std::to_string(names_.size());
    if (!pgPrepare(connection_, name.c_str(), pgNumberedMarkers(sql), error)) return false;
    names_.push_back(name);
  }
  return true;
}

bool PgStatements::begin(std::string* error) {
  inTransaction_ = pgCommand(connection_, "BEGIN", error);
  return inTransaction_;
}

bool PgStatements::commit(std::string* error) {
  // Cleared before the command, so exec() sets no more savepoints whether or not COMMIT succeeds.
  inTransaction_ = false;
  return pgCommand(connection_, "COMMIT", error);
}

PGresult* PgStatements::exec(int number, std::span<const RawValue> values,
                             std::string* error) const {
  std::vector<std::string> texts;
  std::vector<const char*> parameters;
  texts.reserve(values.size());
  // The texts are complete before the second loop takes pointers into them, so no pointer is left
  // behind by a moved string. NULL travels as a null pointer, which text() cannot express.
  for (const RawValue& value : values) texts.push_back(value.text());
  for (size_t i = 0; i < values.size(); ++i)
    parameters.push_back(values[i].isNull() ? nullptr : texts[i].c_str());
  return pgExec(connection_, names_[static_cast<size_t>(number)].c_str(), parameters,
                savepoints_ && inTransaction_, error);
}

bool PgStatements::execute(int number, std::span<const RawValue> values, long long* first,
                           std::string* error) {
  PGresult* result = exec(number, values, error);
  if (result == nullptr) return false;
  if (first != nullptr) *first = PQntuples(result) == 0 ? -1 : std::atoll(PQgetvalue(result, 0, 0));
  PQclear(result);
  return true;
}

long PgStatements::read(int number, const std::vector<RawValue>& values, std::string* error) {
  PGresult* result = exec(number, values, error);
  if (result == nullptr) return -1;
  size_t bytes = 0;
  const int rows = PQntuples(result);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < PQnfields(result); ++c) {
      if (!PQgetisnull(result, r, c)) bytes += std::string_view(PQgetvalue(result, r, c)).size();
    }
  }
  benchmark::DoNotOptimize(bytes);
  PQclear(result);
  return rows;
}

CounterTexts counterTexts(const std::string& counters) {
  // The order of the markers binds the callers: new value, key and old value for move, step and
  // key for readAndMove. With the old value in its condition, move changes the counter only while
  // it still holds what was read.
  CounterTexts t;
  t.read = "SELECT NI_VAL FROM " + counters + " WHERE NI_KEY=? ORDER BY NI_VAL DESC";
  t.move = "UPDATE " + counters + " SET NI_VAL=? WHERE NI_KEY=? AND NI_VAL=?";
  // What a hand-written program runs on a server: move the counter and read it in one statement.
  t.readAndMove = "UPDATE " + counters + " SET NI_VAL=NI_VAL+? WHERE NI_KEY=? RETURNING NI_VAL";
  return t;
}

// Returns the counter's new value, the last of count new ids: from 100 with count 5 it stores and
// returns 105, for the ids 101 to 105. Inside a transaction from SqliteRaw::begin no other
// connection can move the counter between the two statements.
long long sqliteNextId(const SqliteRaw& raw, sqlite3_stmt* read, sqlite3_stmt* move,
                       const char* key, std::string* error, long long count) {
  sqliteBindText(read, 1, key);
  long long old = 0;
  if (!raw.first(read, &old, error)) return -1;
  if (old < 0) return raw.fail(error), -1;
  sqlite3_bind_int64(move, 1, old + count);
  sqliteBindText(move, 2, key);
  sqlite3_bind_int64(move, 3, old);
  return raw.done(move, error) ? old + count : -1;
}

long long pgNextId(PGconn* connection, const char* name, const char* key, bool underSavepoint,
                   std::string* error, long long count) {
  const std::string step = std::to_string(count);
  const char* values[] = {step.c_str(), key};
  PGresult* moved = pgExec(connection, name, values, underSavepoint, error);
  if (moved == nullptr) return -1;
  // An UPDATE that matches no row succeeds on the server, so a missing counter shows here as a
  // result without a row.
  const bool ok = PQntuples(moved) == 1;
  const long long id = ok ? std::atoll(PQgetvalue(moved, 0, 0)) : -1;
  if (!ok) *error = "the counter read no row";
  PQclear(moved);
  return id;
}

// Hands out ids from a block reserved for key, so the counter is touched once for kIdBlock ids. If
// kIdBlock were 10 and the counter stood at 40, reserve_ would return 50 and the calls would give
// 41 to 50.
long long IdBlocks::next(const char* key, std::string* error) {
  auto at = blocks_.find(std::string_view(key));
  if (at == blocks_.end()) at = blocks_.emplace(key, Block()).first;
  Block& block = at->second;
  // next is 0 before the first reservation and one above reserved when the block is used up. A
  // failed reservation leaves the block as it was, so a later call tries again.
  if (block.next == 0 || block.next > block.reserved) {
    const long long reserved = reserve_(key, kIdBlock, error);
    if (reserved < 0) return -1;
    block.next = reserved - kIdBlock + 1;
    block.reserved = reserved;
  }
  return block.next++;
}

// Gives back the unused ids. With 41 to 50 reserved and 43 handed out last, next is 44 and the
// counter goes from 50 back to 43; a block used to its end is skipped. After one failure the
// remaining counters are not set back.
bool IdBlocks::settle(std::string* error) {
  bool ok = true;
  for (const auto& [key, block] : blocks_) {
    if (ok && block.next != 0 && block.next <= block.reserved)
      ok = setBack_(key.c_str(), block.next - 1, block.reserved, error);
  }
  // Cleared after a failure too, so a later next() reserves anew instead of handing out ids that
  // were given back.
  blocks_.clear();
  return ok;
}

IdBlocks sqliteIdBlocks(const SqliteRaw& raw, sqlite3_stmt* read, sqlite3_stmt* move) {
  return IdBlocks(
      [&raw, read, move](const char* key, long long count, std::string* error) {
        return sqliteNextId(raw, read, move, key, error, count);
      },
      [&raw, move](const char* key, long long last, long long reserved, std::string* error) {
        // Uses the move statement backwards: last is the new value and reserved the expected old
        // one, so a counter that has moved on meanwhile keeps its value.
        sqlite3_bind_int64(move, 1, last);
        sqliteBindText(move, 2, key);
        sqlite3_bind_int64(move, 3, reserved);
        return raw.done(move, error);
      });
}

// savepoints is kept as a pointer and read at each call, so the caller can switch the mode later.
// The flag, both names and the connection must outlive the returned object.
IdBlocks pgIdBlocks(PGconn* connection, const char* readAndMove, const char* move,
                    const bool* savepoints) {
  return IdBlocks(
      [=](const char* key, long long count, std::string* error) {
        return pgNextId(connection, readAndMove, key, *savepoints, error, count);
      },
      [=](const char* key, long long last, long long reserved, std::string* error) {
        const std::string to = std::to_string(last), at = std::to_string(reserved);
        return pgRun(connection, move, {to.c_str(), key, at.c_str()}, error, *savepoints);
      });
}

IdBlocks rawIdBlocks(RawStatements& statements, int readAndMove, int move) {
  return IdBlocks(
      [&statements, readAndMove](const char* key, long long count, std::string* error) {
        long long moved = -1;
        if (!statements.run(readAndMove, {count, key}, &moved, error)) return -1LL;
        if (moved < 0) *error = "the counter read no row";
        return moved;
      },
      [&statements, move](const char* key, long long last, long long reserved, std::string* error) {
        return statements.run(move, {last, key, reserved}, nullptr, error);
      });
}

// Prepares the same texts twice on one connection, which the differing tags allow. The outputs are
// set after both succeeded; otherwise the destructors remove what was prepared.
bool preparePgSides(PGconn* connection, const std::string& suffix,
                    const std::vector<std::string>& texts, std::unique_ptr<RawStatements>& plain,
                    std::unique_ptr<RawStatements>& withSavepoints, std::string* error) {
  auto bare = std::make_unique<PgStatements>(connection, "plain" + suffix);
  auto saved = std::make_unique<PgStatements>(connection, "saved" + suffix, true);
  if (!bare->prepare(texts, error) || !saved->prepare(texts, error)) return false;
  plain = std::move(bare);
  withSavepoints = std::move(saved);
  return true;
}

// Makes two files with the same tables. store.db stays open through dataAccess; maker closes
// raw.db on return and leaves a file that SqliteRaw can open without create. dataAccess should go
// before folder, which deletes the files.
bool prepareStoreFiles(std::unique_ptr<TempFolder>& folder, ReposDataAccessPtr& dataAccess,
                       const std::function<bool(ReposDataAccess&, std::string*)>& makeTables,
                       std::string* error) {
  folder = std::make_unique<TempFolder>(true);
  dataAccess.reset(folder->newSqliteDataAccess("store.db", error));
  if (dataAccess == nullptr || !makeTables(*dataAccess, error)) return false;
  ReposDataAccessPtr maker(folder->newSqliteDataAccess("raw.db", error));
  return maker != nullptr && makeTables(*maker, error);
}

bool execAll(ReposDataAccess& dataAccess, const std::vector<std::string>& statements,
             std::string* error) {
  for (const std::string& sql : statements) {
    if (!dataAccess.paramExec(ZrbString(sql), nullptr)) {
      *error = sql.substr(0, 80) + ": " + dataAccess.getLastError().str();
      return false;
    }
  }
  return true;
}

// An item for a FROM clause that offers 1 to count as N.I on either engine. The recursive form
// gives 1 before it tests the limit, so the two agree from a count of 1 upwards.
std::string seriesTable(bool server, int64_t count) {
  return server ? "generate_series(1, " + std::to_string(count) + ") AS N(I)"
                : "(WITH RECURSIVE S(I) AS (SELECT 1 UNION ALL SELECT I+1 FROM S WHERE I<" +
                      std::to_string(count) + ") SELECT I FROM S) AS N";
}

std::string seriesQuery(bool server, int64_t count) {
  return server ? "SELECT n FROM generate_series(1, " + std::to_string(count) + ") AS g(n)"
                : "WITH RECURSIVE g(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM g WHERE n < " +
                      std::to_string(count) + ") SELECT n FROM g";
}

PeakMemory::PeakMemory() {
  // Freed heap pages go back to the system first. Otherwise the base would include them, and a
  // benchmark that reuses them would seem to need less memory than it does.
  malloc_trim(0);
  // Writing 5 to clear_refs starts the peak (VmHWM) again from the current size.
  if (FILE* refs = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", refs);
    std::fclose(refs);
  }
  baseKilobytes_ = statusKilobytes("VmRSS");
}

// With a base of 51200 kB and a peak of 61440 kB the result is 10.0. A peak at or below the base
// gives 0, as does a VmHWM that could not be read.
double PeakMemory::megabytes() const {
  const long peak = statusKilobytes("VmHWM");
  return peak > baseKilobytes_ ? static_cast<double>(peak - baseKilobytes_) / 1024.0 : 0.0;
}

void setPeakMemory(benchmark::State& state, const PeakMemory& peak) {
  state.counters["peak_MB"] = benchmark::Counter(peak.megabytes());
}

// units is the amount of one iteration; the flag makes the library multiply it by the iterations
// and divide by the time. 1000 units, 10 iterations and 2 s give 5000 a second.
void setRate(benchmark::State& state, const std::string& unit, double units) {
  state.counters[unit + "/s"] =
      benchmark::Counter(units, benchmark::Counter::kIsIterationInvariantRate);
}

const std::vector<std::pair<int, std::string>>& engineLabels() {
  static const std::vector<std::pair<int, std::string>> labels = {{kSqliteEngine, "SQLite file"},
                                                                  {kPostgresEngine, "PostgreSQL"}};
  return labels;
}

benchmark::internal::Benchmark* engineArguments(benchmark::internal::Benchmark* benchmark) {
  return benchmark->ArgName("engine")->Arg(kSqliteEngine)->Arg(kPostgresEngine);
}

benchmark::internal::Benchmark* savepointArguments(benchmark::internal::Benchmark* benchmark,
                                                   bool rawSide) {
  benchmark->ArgNames({"engine", "savepoints"});
  benchmark->Args({kSqliteEngine, 0})->Args({kPostgresEngine, 0});
  if (rawSide) benchmark->Args({kPostgresEngine, 1});
  return benchmark;
}

benchmark::internal::Benchmark* sizeArguments(benchmark::internal::Benchmark* benchmark,
                                              const char* name,
                                              std::initializer_list<int64_t> sizes,
                                              std::initializer_list<int> engines) {
  benchmark->ArgNames({"engine", name});
  for (int engine : engines) {
    for (int64_t size : sizes) benchmark->Args({engine, size});
  }
  return benchmark;
}

// Builds the part of the name that sizeArguments causes: engine 1, name "rows" and size 1000 give
// "/engine:1/rows:1000". After the function's name it matches the key made in ReportRuns.
std::string sizeArgs(int engine, const char* name, int64_t size) {
  return "/engine:" + std::to_string(engine) + "/" + name + ":" + std::to_string(size);
}

// Real time is used because a server works in another process, whose work this one's CPU time
// would not show.
benchmark::internal::Benchmark* realMilliseconds(benchmark::internal::Benchmark* benchmark,
                                                 int iterations) {
  return benchmark->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(iterations);
}

benchmark::internal::Benchmark* manualMicroseconds(benchmark::internal::Benchmark* benchmark,
                                                   int iterations) {
  return benchmark->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(iterations);
}

benchmark::internal::Benchmark* timedRuns(benchmark::internal::Benchmark* benchmark, int iterations,
                                          int repetitions) {
  realMilliseconds(benchmark, iterations);
  return repetitions > 0 ? benchmark->Repetitions(repetitions) : benchmark;
}

void compare(Comparison comparison) { comparisons().push_back(std::move(comparison)); }

void rateFloor(RateFloor floor) { rateFloors().push_back(std::move(floor)); }

// Appends, so several programs can add to one file. An unset or empty variable, or a file that
// cannot be opened, means no record and no error.
void recordRatio(const std::string& program, const std::string& label, std::optional<double> value,
                 double target, bool minimum) {
  const char* path = std::getenv("ZR_BENCH_RATIOS");
  if (path == nullptr || *path == '\0') return;
  FILE* ratios = std::fopen(path, "a");
  if (ratios == nullptr) return;
  if (value) {
    std::fprintf(ratios, "%s\t%s\t%.3f\t%.2f\t%s\n", program.c_str(), label.c_str(), *value, target,
                 minimum ? "min" : "max");
  } else {
    std::fprintf(ratios, "%s\t%s\t-\t%.2f\t%s\n", program.c_str(), label.c_str(), target,
                 minimum ? "min" : "max");
  }
  std::fclose(ratios);
}

namespace {

// The benchmarks the command line selects, by name, in the order they would run (each name as
// Google Benchmark matches it: "BM_x/engine:0/iterations:1/real_time").
std::vector<std::string> selectedBenchmarks(char* program) {
  // The names come from the library's own listing: with its list flag on, a run prints them
  // instead of measuring. Both output streams lead to listed, whichever the library writes to.
  std::ostringstream listed;
  benchmark::ConsoleReporter lister;
  lister.SetOutputStream(&listed);
  lister.SetErrorStream(&listed);
  std::string on = "--benchmark_list_tests=true";
  std::string off = "--benchmark_list_tests=false";
  char* listOn[] = {program, on.data()};
  char* listOff[] = {program, off.data()};
  int count = 2;
  benchmark::Initialize(&count, listOn);
  benchmark::RunSpecifiedBenchmarks(&lister, benchmark::GetBenchmarkFilter());
  // Initialize removes the arguments it knows and lowers count, so it is set again. The flag is
  // global and has to go off, or the real run would list names too. The filter stays, as neither
  // call mentions it.
  count = 2;
  benchmark::Initialize(&count, listOff);
  std::vector<std::string> names;
  std::istringstream lines(listed.str());
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("BM_", 0) == 0) names.push_back(line);
  }
  return names;
}

// A regular expression matching exactly the names given.
std::string exactly(const std::vector<std::string>& names) {
  // The anchors keep a name from matching inside a longer one. "BM_a/1" and "BM_b.c" give
  // ^(BM_a/1|BM_b\.c)$.
  std::string spec = "^(";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) spec += '|';
    for (const char c : names[i]) {
      if (std::strchr(".[]()*+?{}|^$\\", c) != nullptr) spec += '\\';
      spec += c;
    }
  }
  return spec + ")$";
}

// Runs the selected benchmarks engine by engine: those on the SQLite file (and those of no
// engine) first, those on PostgreSQL after them, each engine's in the order registered. A
// program registers its raw side of a path on both engines before its library side; run in that
// order, the library side on the SQLite file would meet the machine while the server still writes
// out what the raw side wrote on PostgreSQL (its checkpoint, the vacuum of its tables), and the
// raw side would not.
void runByEngine(char* program, ComparingReporter& reporter) {
  const std::vector<std::string> names = selectedBenchmarks(program);
  const std::string server = "/engine:" + std::to_string(kPostgresEngine);
  std::vector<std::string> passes[2];
  for (const std::string& name : names) {
    // A slash or the end of the name must follow, so that an engine number such as 1 does not
    // match 10.
    const bool onServer = name.find(server + "/") != std::string::npos || name.ends_with(server);
    passes[onServer ? 1 : 0].push_back(name);
  }
  if (passes[0].empty() || passes[1].empty()) {
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return;
  }
  for (const auto& pass : passes) benchmark::RunSpecifiedBenchmarks(&reporter, exactly(pass));
}

// Whether the command line asks only for the benchmarks' names.
bool listOnly(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.rfind("--benchmark_list_tests", 0) != 0) continue;
    return !(arg.ends_with("=false") || arg.ends_with("=0"));
  }
  return false;
}

}  // namespace

// teardown also runs after a failed setup, so it must cope with one that stopped halfway. Unknown
// arguments end the program before setup, without teardown.
int runBenchmarks(int argc, char** argv, const std::function<bool(std::string*)>& setup,
                  const std::function<void()>& teardown) {
  // Asked before Initialize, which removes the library's flags from argv.
  const bool namesOnly = listOnly(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::string error;
  int status = 0;
  if (setup(&error)) {
    ComparingReporter reporter;
    // The library lists the names directly here; runByEngine would switch the list flag off and
    // measure.
    if (namesOnly) {
      benchmark::RunSpecifiedBenchmarks(&reporter);
    } else {
      runByEngine(argv[0], reporter);
    }
    reporter.printComparisons(std::filesystem::path(argv[0]).filename().string());
  } else {
    std::fprintf(stderr, "setup failed: %s\n", error.c_str());
    status = 1;
  }
  teardown();
  benchmark::Shutdown();
  return status;
}

}  // namespace zrbench
