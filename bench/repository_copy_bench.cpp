// A repository copy (RepositoryAdmin::copyRepository) of a current repository whose one field has a
// frequency table FRQDST1 of 100,000 rows, and of ten times that, on every route between a SQLite
// file and PostgreSQL (ZR_TEST_PG), each into a fresh current repository, beside the raw engines
// moving the same rows: the source's rows read one at a time through its C API (sqlite3_step;
// libpq in single-row mode) and written into a new table of the target in one transaction (one
// prepared sqlite3 INSERT; libpq COPY in batches of 10,000, as the copy's bulk load writes), its
// two indexes made in that transaction as the copy makes them. Each run gives its peak memory;
// the growth lines set the large copy beside the small one, in time and in peak memory (a copy
// that reads the source as it writes the rows holds no more at ten times the rows).
//
// ZR_BENCH_SCALE multiplies the row counts. Release build; one iteration per benchmark.

#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/bench_support.h"
#include "platform/dac/drivers/pgsql/pg_sql_text.h"
#include "zorvanex/zr_release_ptr.h"
#include "zorvanex/zr_repository_admin.h"

namespace {

const int64_t kSmall = zrbench::scaled(100'000);
const int64_t kLarge = zrbench::scaled(1'000'000);
constexpr int kBatch = 10'000;
// The large copy's time beside the raw copy's; its peak memory beside the raw copy's (a few MB
// either way: the copy holds a batch of the server's cursor, about 4 MB of rows, where the raw
// reader holds one row); the large copy's peak memory beside the small one's (flat: the copy
// reads the source as it writes the rows).
constexpr double kBesideRaw = 2.5;
constexpr double kMemoryBesideRaw = 5;
constexpr double kMemoryGrowth = 1.5;

enum Engine { kFile = 0, kServer = 1 };
struct Route {
  Engine from;
  Engine to;
  const char* label;
};
constexpr Route kRoutes[] = {{kFile, kFile, "file to file"},
                             {kFile, kServer, "file to PostgreSQL"},
                             {kServer, kFile, "PostgreSQL to file"},
                             {kServer, kServer, "PostgreSQL to PostgreSQL"}};

// About 20 bytes, as a profiled value.
std::string rowValue(int64_t i) { return "value " + std::to_string(i) + " of field"; }
int64_t rowCount(int64_t i) { return i * 3; }
double rowPercent(int64_t i) { return static_cast<double>(i) * 0.001; }

// A repository the copy reads or writes, and where its raw side reads or writes the same rows.
struct Place {
  ZrReleasePtr<Repository> repository;
  std::string file;         // a file repository's path
  std::string tablePrefix;  // a schema's table prefix on the server
};

struct Setup {
  zrbench::TempFolder folder{true};
  zrbench::PgPlace place;
  // A second raw connection: the raw copy between two schemas reads on one and writes on the other.
  zrbench::PgPlace secondPlace;
  bool hasServer = false;
  ZrReleasePtr<RepositoryAdmin> admin;
  int made = 0;
  // Sources by engine and size (0 small, 1 large).
  Place sources[2][2];
};
Setup* setup = nullptr;

int sizeIndex(int64_t rows) { return rows == kSmall ? 0 : 1; }

bool fail(ReposDataAccess& access, std::string* error) {
  *error = access.getLastError().str();
  return false;
}

// A current repository: every catalogue table and the version rows.
bool makeCurrent(ReposDataAccess& access, std::string* error) {
  for (bool ncoa : {false, true}) {
    TableCreateOptions options;
    options.useNcoaCatalogue = ncoa;
    options.create = true;
    if (!access.createTables(options)) return fail(access, error);
  }
  const ZrbString insert = ZrbString("INSERT INTO " + access.getTableName("INFO", true).str() +
                                     " (I_TYPE, I_VERS, I_MVER, I_UUID) VALUES (?,?,?,?)");
  if (access.paramExec(insert, nullptr, {"ZRREPOSITORY", 6, 0, "bench"}) &&
      access.paramExec(insert, nullptr, {"NCOA", 1, 0, "bench"})) {
    return true;
  }
  return fail(access, error);
}

// Field 1 with its frequency table of rows rows and its indexes.
bool fillSource(ReposDataAccess& access, int64_t rows, std::string* error) {
  const std::vector<ReposColumnInfo> columns = {
      {ZrbString("FR_VALUE"), ZRB_TYPE_STRING, 255, false},
      {ZrbString("FR_COUNT"), ZRB_TYPE_INTEGER, 0, false},
      {ZrbString("FR_PCT"), ZRB_TYPE_REAL, 0, false}};
  const ZrbString field = ZrbString("INSERT INTO " + access.getTableName("FLD", true).str() +
                                    " (FLD_ID, TBL_ID) VALUES (1, 1)");
  if (!access.paramExec(field, nullptr) || !access.createTable(ZrbString("FRQDST1"), columns) ||
      !access.bulkLoadBegin(kBatch, access.getTableName("FRQDST", false, 1), &columns)) {
    return fail(access, error);
  }
  for (int64_t i = 0; i < rows; ++i) {
    if (!access.bulkLoadRow({rowValue(i), rowCount(i), rowPercent(i)})) return fail(access, error);
  }
  if (!access.bulkLoadEnd(true) || !access.createFrequencyIndexes(1)) return fail(access, error);
  return true;
}

// A fresh current repository on engine, opened through the administration object; with rows
// above 0 a source holding them.
bool makePlace(Engine engine, int64_t rows, Place* place, std::string* error) {
  std::string name = "R";
  name += std::to_string(++setup->made);
  ReposDataAccessPtr access;
  if (engine == kFile) {
    place->file = setup->folder.file(name + ".db");
    ZrbString reason;
    access.reset(createRepositoryDataAccess(kReposDataAccessCreateSqlite, ZrbString(place->file),
                                            ZrbString(""), nullptr, &reason));
    if (access == nullptr) *error = reason.str();
  } else {
    place->tablePrefix = name;
    access.reset(setup->place.newDataAccess(error, name));
  }
  if (access == nullptr || !makeCurrent(*access, error)) return false;
  if (rows > 0 && !fillSource(*access, rows, error)) return false;
  access.reset();
  RepositoryAdmin& admin = *setup->admin;
  place->repository.reset(
      engine == kFile ? admin.openFileRepository(ZrbString(place->file), true)
                      : admin.openRepository(ZrbString(zrbench::pgServer()),
                                             ZrbString(setup->place.schema() + "." + name), true));
  if (place->repository != nullptr) return true;
  *error = admin.getErrorMessage().str();
  return false;
}

void finishRun(benchmark::State& state, const zrbench::PeakMemory& peak, const std::string& error,
               int64_t rows) {
  if (!error.empty()) state.SkipWithError(error.c_str());
  zrbench::setPeakMemory(state, peak);
  zrbench::setRate(state, "rows", static_cast<double>(rows));
}

// The route and size of a run; false (the run skipped) when the route needs a server there is not.
bool routeOf(benchmark::State& state, const Route** route, int64_t* rows) {
  *route = &kRoutes[state.range(0)];
  *rows = state.range(1);
  if (setup->hasServer || ((*route)->from == kFile && (*route)->to == kFile)) return true;
  state.SkipWithError("ZR_TEST_PG names no PostgreSQL server");
  return false;
}

void BM_Copy(benchmark::State& state) {
  const Route* route = nullptr;
  int64_t rows = 0;
  if (!routeOf(state, &route, &rows)) return;
  std::string error;
  Place target;
  Place& source = setup->sources[route->from][sizeIndex(rows)];
  if (!makePlace(route->to, 0, &target, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  zrbench::PeakMemory peak;
  for (auto _ : state) {
    if (!setup->admin->copyRepository(source.repository.get(), target.repository.get())) {
      error = setup->admin->getErrorMessage().str();
    }
  }
  finishRun(state, peak, error, rows);
}

// The raw copy's ends: the source's rows one at a time, and the target's table and writes.
class RawReader {
 public:
  virtual ~RawReader() = default;
  // 1 a row, 0 the end, -1 a failure (error set).
  virtual int next(std::string* error) = 0;
  // The values of the row: FR_VALUE (null for NULL), FR_COUNT and FR_PCT as texts.
  virtual const char* value(int column) const = 0;
};

class SqliteReader final : public RawReader {
 public:
  bool open(const std::string& file, std::string* error) {
    return raw_.open(file, error) &&
           (select_ = raw_.prepare("SELECT FR_VALUE, FR_COUNT, FR_PCT FROM FRQDST1", error)) !=
               nullptr;
  }
  int next(std::string* error) override {
    const int step = sqlite3_step(select_);
    if (step == SQLITE_ROW) return 1;
    if (step == SQLITE_DONE) return 0;
    raw_.fail(error);
    return -1;
  }
  const char* value(int column) const override {
    return reinterpret_cast<const char*>(sqlite3_column_text(select_, column));
  }

 private:
  zrbench::SqliteRaw raw_;
  sqlite3_stmt* select_ = nullptr;
};

class PgReader final : public RawReader {
 public:
  ~PgReader() override {
    PQclear(row_);
    // The rest of an unfinished result, so that the connection is free again.
    if (sent_) {
      while (PGresult* rest = PQgetResult(connection_)) PQclear(rest);
    }
  }
  bool open(PGconn* connection, const std::string& table, std::string* error) {
    connection_ = connection;
    const std::string sql = "SELECT FR_VALUE, FR_COUNT, FR_PCT FROM " + table;
    sent_ = PQsendQuery(connection, sql.c_str()) == 1 && PQsetSingleRowMode(connection) == 1;
    if (!sent_) *error = PQerrorMessage(connection);
    return sent_;
  }
  int next(std::string* error) override {
    PQclear(row_);
    row_ = PQgetResult(connection_);
    if (row_ != nullptr && PQresultStatus(row_) == PGRES_SINGLE_TUPLE) return 1;
    const bool ended = row_ != nullptr && PQresultStatus(row_) == PGRES_TUPLES_OK;
    if (!ended) *error = PQerrorMessage(connection_);
    PQclear(row_);
    row_ = nullptr;
    while (PGresult* rest = PQgetResult(connection_)) PQclear(rest);
    sent_ = false;
    return ended ? 0 : -1;
  }
  const char* value(int column) const override {
    return PQgetisnull(row_, 0, column) ? nullptr : PQgetvalue(row_, 0, column);
  }

 private:
  PGconn* connection_ = nullptr;
  PGresult* row_ = nullptr;
  bool sent_ = false;
};

constexpr const char* kIndexes[] = {"FR_VALUE", "FR_COUNT"};

// Copies every row of reader into a new table of a raw target in one transaction.
bool rawIntoFile(RawReader& reader, const std::string& file, std::string* error) {
  zrbench::SqliteRaw target;
  if (!target.open(file, error, true) ||
      !target.exec("CREATE TABLE FRQDST1 (FR_VALUE VARCHAR, FR_COUNT INTEGER, FR_PCT FLOAT)",
                   error) ||
      !target.begin(error)) {
    return false;
  }
  sqlite3_stmt* insert =
      target.prepare("INSERT INTO FRQDST1 (FR_VALUE, FR_COUNT, FR_PCT) VALUES (?, ?, ?)", error);
  if (insert == nullptr) return target.rollback(error);
  int step;
  while ((step = reader.next(error)) == 1) {
    const char* value = reader.value(0);
    if (value == nullptr) {
      sqlite3_bind_null(insert, 1);
    } else {
      zrbench::sqliteBindText(insert, 1, value);
    }
    sqlite3_bind_int64(insert, 2, std::atoll(reader.value(1)));
    sqlite3_bind_double(insert, 3, std::atof(reader.value(2)));
    if (!target.done(insert, error)) return target.rollback(error);
  }
  if (step < 0) return target.rollback(error);
  for (const char* column : kIndexes) {
    if (!target.exec(std::string("CREATE INDEX FRQDST1_") + column + " ON FRQDST1 (" + column + ")",
                     error)) {
      return target.rollback(error);
    }
  }
  return target.commit(error);
}

bool rawIntoServer(RawReader& reader, PGconn* connection, const std::string& table,
                   std::string* error) {
  const std::string copy = "COPY " + table + " (FR_VALUE, FR_COUNT, FR_PCT) FROM STDIN";
  if (!zrbench::pgCommand(connection, "BEGIN", error)) return false;
  auto rollBack = [&] {
    std::string ignored;
    zrbench::pgCommand(connection, "ROLLBACK", &ignored);
    return false;
  };
  if (!zrbench::pgCommand(connection,
                          "CREATE TABLE " + table +
                              " (FR_VALUE VARCHAR(255), FR_COUNT BIGINT, FR_PCT DOUBLE PRECISION)",
                          error)) {
    return rollBack();
  }
  std::string data;
  int step = 1;
  while (step == 1) {
    data.clear();
    int batched = 0;
    while (batched < kBatch && (step = reader.next(error)) == 1) {
      const char* value = reader.value(0);
      if (value == nullptr) {
        data += "\\N";
      } else {
        pgAppendCopyField(data, value);
      }
      ((data += '\t') += reader.value(1)) += '\t';
      (data += reader.value(2)) += '\n';
      ++batched;
    }
    if (step < 0) return rollBack();
    if (batched == 0) break;
    PGresult* started = PQexec(connection, copy.c_str());
    const bool copying = PQresultStatus(started) == PGRES_COPY_IN;
    if (!copying) *error = PQresultErrorMessage(started);
    PQclear(started);
    if (!copying) return rollBack();
    if (PQputCopyData(connection, data.data(), static_cast<int>(data.size())) != 1 ||
        PQputCopyEnd(connection, nullptr) != 1) {
      *error = PQerrorMessage(connection);
    }
    while (PGresult* result = PQgetResult(connection)) {
      if (PQresultStatus(result) != PGRES_COMMAND_OK && error->empty()) {
        *error = PQresultErrorMessage(result);
      }
      PQclear(result);
    }
    if (!error->empty()) return rollBack();
  }
  for (const char* column : kIndexes) {
    if (!zrbench::pgCommand(connection, "CREATE INDEX ON " + table + " (" + column + ")", error)) {
      return rollBack();
    }
  }
  return zrbench::pgCommand(connection, "COMMIT", error);
}

void BM_Raw(benchmark::State& state) {
  const Route* route = nullptr;
  int64_t rows = 0;
  if (!routeOf(state, &route, &rows)) return;
  const Place& source = setup->sources[route->from][sizeIndex(rows)];
  const std::string sourceTable = setup->place.schema() + "." + source.tablePrefix + "FRQDST1";
  std::string name = "RAW";
  name += std::to_string(++setup->made);
  std::string error;
  zrbench::PeakMemory peak;
  for (auto _ : state) {
    std::unique_ptr<RawReader> reader;
    if (route->from == kFile) {
      auto file = std::make_unique<SqliteReader>();
      if (!file->open(source.file, &error)) break;
      reader = std::move(file);
    } else {
      auto server = std::make_unique<PgReader>();
      if (!server->open(setup->place.raw(), sourceTable, &error)) break;
      reader = std::move(server);
    }
    if (route->to == kFile) {
      rawIntoFile(*reader, setup->folder.file(name + ".db"), &error);
    } else {
      // Written on the other connection when the rows come from the server.
      const zrbench::PgPlace& into = route->from == kServer ? setup->secondPlace : setup->place;
      rawIntoServer(*reader, into.raw(), into.schema() + "." + name + "FRQDST1", &error);
    }
  }
  finishRun(state, peak, error, rows);
}

void arguments(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"route", "rows"})
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(1);
  for (int route = 0; route < static_cast<int>(std::size(kRoutes)); ++route) {
    for (int64_t rows : {kSmall, kLarge}) benchmark->Args({route, rows});
  }
}
BENCHMARK(BM_Raw)->Apply(arguments);
BENCHMARK(BM_Copy)->Apply(arguments);

bool prepare(std::string* error) {
  if (!setup->folder.ok()) {
    *error = "no temp folder";
    return false;
  }
  setup->admin.reset(createRepositoryAdmin(kRepositoryAdminNoListFile, nullptr));
  if (setup->admin == nullptr) {
    *error = "no administration object";
    return false;
  }
  std::string noServer;
  setup->hasServer =
      setup->place.open("COPY", &noServer) && setup->secondPlace.open("COPYTO", &noServer);
  // Without a server only the file to file route is measured.
  if (!setup->hasServer) std::fprintf(stderr, "%s: only files are measured\n", noServer.c_str());
  for (Engine engine : {kFile, kServer}) {
    if (engine == kServer && !setup->hasServer) continue;
    for (int64_t rows : {kSmall, kLarge}) {
      if (!makePlace(engine, rows, &setup->sources[engine][sizeIndex(rows)], error)) return false;
    }
  }
  return true;
}

void teardown() {
  for (auto& engine : setup->sources) {
    for (Place& place : engine) place.repository.reset();
  }
  setup->admin.reset();
}

std::string args(int route, int64_t rows) {
  return "/route:" + std::to_string(route) + "/rows:" + std::to_string(rows);
}

}  // namespace

int main(int argc, char** argv) {
  Setup state;
  setup = &state;
  const double linear = static_cast<double>(kLarge) / static_cast<double>(kSmall);
  for (int route = 0; route < static_cast<int>(std::size(kRoutes)); ++route) {
    const std::string label = kRoutes[route].label;
    for (int64_t rows : {kSmall, kLarge}) {
      // The copy's fixed part (every catalogue table in a transaction of its own) weighs on the
      // small copy; the large one is held to kBesideRaw.
      zrbench::compare({label + ", " + std::to_string(rows) + " rows: copy / raw",
                        "BM_Copy" + args(route, rows), "BM_Raw" + args(route, rows),
                        rows == kLarge ? kBesideRaw : 0, "rows", static_cast<double>(rows),
                        kMemoryBesideRaw});
    }
    zrbench::compare({label + ": copy, large beside small (time; peak memory)",
                      "BM_Copy" + args(route, kLarge), "BM_Copy" + args(route, kSmall),
                      linear * zrbench::kGrowthBeyondLinear, "rows", 0, kMemoryGrowth});
    zrbench::compare({label + ": raw, large beside small (time; peak memory)",
                      "BM_Raw" + args(route, kLarge), "BM_Raw" + args(route, kSmall), 0, "rows", 0,
                      kMemoryGrowth});
  }
  return zrbench::runBenchmarks(argc, argv, prepare, teardown);
}
