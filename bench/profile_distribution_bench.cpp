// The profile store's distributions beside the same work done raw on the same engine in one run:
//  - the shared load: 10 fields of 1,000 and of 100,000 values (~20 bytes) into FRQDST with its
//    indexes (at full size, ZR_BENCH_SCALE of 1 or more, also 100 fields of 100,000 values, the
//    10,000,000-row load, on the file and through the bulk loader), on a SQLite file in
//    statement mode beside one prepared sqlite3 INSERT in one transaction; on
//    PostgreSQL in bulk mode (batches of 10,000) beside raw libpq COPY of the same batches, and in
//    statement mode (BULKLOAD=FALSE) beside prepared INSERTs each given a SAVEPOINT/RELEASE, as the
//    data access runs every statement on a server (bare prepared INSERTs printed too);
//  - the load of one field's own table of 1,000,000 rows: the table, its rows, its two indexes;
//  - reads: getFrequencyDistribution of a 1,000,000-row field (shared table and own table), and
//    getCommonValues and getDistributionOverlap of two fields of 100,000 values, beside the same
//    SQL through a raw cursor copying every row.
// Growth: the loads at 1,000 and at 100,000 rows per field, and getCommonValues at 1,000 and
// 100,000 values per field, in time per row.
//
// The SQLite file (in memory-backed storage where there is some) always runs; PostgreSQL runs when
// ZR_TEST_PG names a server. ZR_BENCH_SCALE scales the number of fields loaded and the rows of the
// own-table load and of the large field read.

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/support/bench_support.h"
#include "dataaccess/repos_data_access.h"
#include "stores/profile/profile_rdaimpl.h"

namespace {

const int kLoadFields = static_cast<int>(zrbench::scaled(10));
// The full load: 100 fields of 100,000 values, 10,000,000 rows, run only at full size
// (ZR_BENCH_SCALE of 1 or more) and only where a load of that size ends in minutes: on the file
// and through the server's bulk loader.
constexpr int kFullLoadFields = 100;
const bool kFullLoad = zrbench::scaled(kFullLoadFields) >= kFullLoadFields;
constexpr int kSmallPerField = 1000;
constexpr int kLargePerField = 100000;
const int kOwnTableRows = static_cast<int>(zrbench::scaled(1000000));
const int kLargeFieldRows = static_cast<int>(zrbench::scaled(1000000));
constexpr int kBatch = 10000;

// Field ids of the read data; loads take new ids above kFirstLoadField.
constexpr int kLargeField = 1;
constexpr int kPairSmall = 10;  // fields 10 and 11: 1,000 values each
constexpr int kPairLarge = 20;  // fields 20 and 21: 100,000 values each
constexpr int kFirstLoadField = 1000;

// The modes the loads run in: a file, a server with its bulk loader, a server without.
enum Mode : int { kFile = 0, kServerBulk = 1, kServerStatements = 2, kModes = 3 };
const char* const kModeNames[] = {"SQLite file", "PostgreSQL bulk", "PostgreSQL statements"};

// Value n of a field: 20 bytes; the second field of a pair starts half-way into the first's.
std::string value(int64_t n) {
  char text[32];
  std::snprintf(text, sizeof text, "val-%016lld", static_cast<long long>(n));
  return text;
}
std::string matchCode(int64_t n) { return "MC" + std::to_string(n % 997); }
// Counts stay small enough that two fields' totals fit an int.
int64_t countOf(int64_t n) { return 1 + (n * 7919) % 1000; }

// The raw side of one engine: its own tables, reached without the library.
struct RawSide {
  sqlite3* file = nullptr;
  PGconn* server = nullptr;
  std::string prefix;  // "" or "schema."
  ~RawSide() {
    if (file != nullptr) sqlite3_close_v2(file);
  }
  bool command(const std::string& sql, std::string* error) {
    if (server != nullptr) return zrbench::pgCommand(server, sql, error);
    if (sqlite3_exec(file, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK) return true;
    *error = sqlite3_errmsg(file);
    return false;
  }
};

struct Library {
  ReposDataAccessPtr dataAccess;
  std::unique_ptr<ProfileRDAImpl, void (*)(ProfileRDAImpl*)> store{
      nullptr, [](ProfileRDAImpl* store) { store->release(); }};
};

struct Setup {
  std::unique_ptr<zrbench::TempFolder> folder;
  zrbench::PgPlace place;
  zrbench::PgPlace statementPlace;
  zrbench::PgPlace rawPlace;
  Library libraries[kModes];
  RawSide raws[2];  // file, server
  ReposDataAccessPtr rawTables[2];
  std::string skipReason[kModes];
  int nextField = kFirstLoadField;
};
Setup* setup = nullptr;

RawSide& rawOf(int mode) { return setup->raws[mode == kFile ? 0 : 1]; }

const std::vector<std::string_view> kTables = {"UCURID", "BIGSTR", "KEYVAL", "FRQDST", "MCDIST"};

// Writes rows first .. last-1 of a field through the store's load, in one begin/end.
bool storeLoad(ProfileRDAImpl& store, int field, bool shared, int64_t first, int64_t last) {
  if (!store.beginFrequencyLoad(field, shared, kBatch)) return false;
  for (int64_t n = first; n < last; ++n) {
    if (!store.addFrequencyRow(field, ZrbString(value(n)), ZrbString(matchCode(n)), countOf(n))) {
      return false;
    }
  }
  return store.endFrequencyLoad(field);
}

// --- The raw loads
// --------------------------------------------------------------------------------

// The column list and the row of a layout, raw: shared (FLD_ID, FR_VAL, FR_MC, FR_CNT) or a
// field's own table (FR_VALUE, FR_COUNT, FR_MCVAL).
std::string rawColumns(bool shared) {
  return shared ? "(FLD_ID, FR_VAL, FR_MC, FR_CNT)" : "(FR_VALUE, FR_COUNT, FR_MCVAL)";
}
std::string rawTable(RawSide& raw, bool shared, int field) {
  return raw.prefix + (shared ? std::string("FRQDST") : "FRQDST" + std::to_string(field));
}

// One prepared INSERT per row in one transaction (sqlite3).
bool rawFileLoad(RawSide& raw, int field, bool shared, int64_t first, int64_t last,
                 std::string* error) {
  sqlite3_stmt* insert = nullptr;
  const std::string sql = "INSERT INTO " + rawTable(raw, shared, field) + " " + rawColumns(shared) +
                          (shared ? " VALUES (?,?,?,?)" : " VALUES (?,?,?)");
  if (sqlite3_prepare_v2(raw.file, sql.c_str(), -1, &insert, nullptr) != SQLITE_OK) {
    *error = sqlite3_errmsg(raw.file);
    return false;
  }
  bool ok = raw.command("BEGIN", error);
  for (int64_t n = first; ok && n < last; ++n) {
    const std::string v = value(n);
    const std::string m = matchCode(n);
    int at = 1;
    if (shared) sqlite3_bind_int64(insert, at++, field);
    sqlite3_bind_text(insert, at++, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    if (shared)
      sqlite3_bind_text(insert, at++, m.data(), static_cast<int>(m.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(insert, at++, countOf(n));
    if (!shared)
      sqlite3_bind_text(insert, at++, m.data(), static_cast<int>(m.size()), SQLITE_TRANSIENT);
    ok = sqlite3_step(insert) == SQLITE_DONE;
    sqlite3_reset(insert);
    if (!ok) *error = sqlite3_errmsg(raw.file);
  }
  sqlite3_finalize(insert);
  return raw.command(ok ? "COMMIT" : "ROLLBACK", error) && ok;
}

// COPY in batches of kBatch rows inside one transaction (libpq).
bool rawCopyLoad(RawSide& raw, int field, bool shared, int64_t first, int64_t last,
                 std::string* error) {
  const std::string copy =
      "COPY " + rawTable(raw, shared, field) + " " + rawColumns(shared) + " FROM STDIN";
  std::string data;
  bool ok = raw.command("BEGIN", error);
  for (int64_t start = first; ok && start < last; start += kBatch) {
    data.clear();
    for (int64_t n = start; n < start + kBatch && n < last; ++n) {
      if (shared) {
        zrbench::appendNumber(data, field);
        data += '\t';
      }
      data += value(n);
      data += '\t';
      if (shared) {
        data += matchCode(n);
        data += '\t';
        zrbench::appendNumber(data, countOf(n));
      } else {
        zrbench::appendNumber(data, countOf(n));
        data += '\t';
        data += matchCode(n);
      }
      data += '\n';
    }
    PGresult* started = PQexec(raw.server, copy.c_str());
    ok = PQresultStatus(started) == PGRES_COPY_IN;
    if (!ok) *error = PQresultErrorMessage(started);
    PQclear(started);
    if (!ok) break;
    if (PQputCopyData(raw.server, data.data(), static_cast<int>(data.size())) != 1 ||
        PQputCopyEnd(raw.server, nullptr) != 1) {
      ok = false;
      *error = PQerrorMessage(raw.server);
    }
    while (PGresult* result = PQgetResult(raw.server)) {
      if (PQresultStatus(result) != PGRES_COMMAND_OK && ok) {
        ok = false;
        *error = PQresultErrorMessage(result);
      }
      PQclear(result);
    }
  }
  return raw.command(ok ? "COMMIT" : "ROLLBACK", error) && ok;
}

// One prepared INSERT per row, each under a SAVEPOINT and its RELEASE or bare (libpq).
bool rawInsertLoad(RawSide& raw, int field, bool shared, int64_t first, int64_t last,
                   bool savepoints, std::string* error) {
  const char* name = shared ? "raw_shared_insert" : "raw_own_insert";
  const std::string sql = "INSERT INTO " + rawTable(raw, shared, field) + " " + rawColumns(shared) +
                          (shared ? " VALUES ($1,$2,$3,$4)" : " VALUES ($1,$2,$3)");
  std::string absent;  // the first load has no statement to deallocate
  zrbench::pgCommand(raw.server, std::string("DEALLOCATE ") + name, &absent);
  if (!zrbench::pgPrepare(raw.server, name, sql, error)) return false;
  bool ok = raw.command("BEGIN", error);
  const std::string fieldText = std::to_string(field);
  for (int64_t n = first; ok && n < last; ++n) {
    const std::string v = value(n);
    const std::string m = matchCode(n);
    const std::string c = std::to_string(countOf(n));
    const char* shared4[] = {fieldText.c_str(), v.c_str(), m.c_str(), c.c_str()};
    const char* own3[] = {v.c_str(), c.c_str(), m.c_str()};
    const char* const* values = shared ? shared4 : own3;
    const int count = shared ? 4 : 3;
    PGresult* result =
        savepoints ? zrbench::execPreparedUnderSavepoint(raw.server, name, count, values, error)
                   : PQexecPrepared(raw.server, name, count, values, nullptr, nullptr, 0);
    ok = result != nullptr && PQresultStatus(result) == PGRES_COMMAND_OK;
    if (!ok && result != nullptr) *error = PQresultErrorMessage(result);
    PQclear(result);
  }
  return raw.command(ok ? "COMMIT" : "ROLLBACK", error) && ok;
}

bool rawLoad(int mode, bool bare, int field, bool shared, int64_t first, int64_t last,
             std::string* error) {
  RawSide& raw = rawOf(mode);
  switch (mode) {
    case kFile:
      return rawFileLoad(raw, field, shared, first, last, error);
    case kServerBulk:
      return rawCopyLoad(raw, field, shared, first, last, error);
    default:
      return rawInsertLoad(raw, field, shared, first, last, !bare, error);
  }
}

// A field's own table made raw as the data access makes it, and its two indexes.
bool rawOwnTable(int mode, int field, bool indexes, std::string* error) {
  RawSide& raw = rawOf(mode);
  const std::string table = rawTable(raw, false, field);
  const std::string text = mode == kFile ? "VARCHAR" : "VARCHAR(255)";
  const std::string integer = mode == kFile ? "INTEGER" : "BIGINT";
  if (!indexes) {
    return raw.command("CREATE TABLE " + table + " (FR_VALUE " + text + ", FR_COUNT " + integer +
                           ", FR_MCVAL " + text + ")",
                       error);
  }
  const std::string name = "FRQDST" + std::to_string(field);
  return raw.command("CREATE INDEX " + name + "V ON " + table + " (FR_VALUE)", error) &&
         raw.command("CREATE INDEX " + name + "C ON " + table + " (FR_COUNT)", error);
}

// --- Benchmarks of the loads ---------------------------------------------------------------------

Library* libraryOf(benchmark::State& state, int mode) {
  Library& library = setup->libraries[mode];
  if (library.store == nullptr) {
    state.SkipWithError(setup->skipReason[mode].c_str());
    return nullptr;
  }
  return &library;
}

// Seconds per row of loading fields fields of perField rows each into the shared table.
template <typename Load>
void timeSharedLoad(benchmark::State& state, Load&& load) {
  const int perField = static_cast<int>(state.range(1));
  const int fields = static_cast<int>(state.range(2));
  zrbench::PeakMemory peak;
  int firstField = 0;
  zrbench::timeStepsPer(
      state, "a load failed", static_cast<double>(fields) * perField,
      [&] {
        firstField = setup->nextField;
        setup->nextField += fields;
        return true;
      },
      [&] {
        bool ok = true;
        for (int f = 0; ok && f < fields; ++f) ok = load(firstField + f, perField);
        return ok;
      });
  zrbench::setPeakMemory(state, peak);
  zrbench::setRate(state, "rows", 1.0);
}

void BM_StoreSharedLoad(benchmark::State& state) {
  Library* library = libraryOf(state, static_cast<int>(state.range(0)));
  if (library == nullptr) return;
  timeSharedLoad(
      state, [&](int field, int rows) { return storeLoad(*library->store, field, true, 0, rows); });
}

void rawSharedLoad(benchmark::State& state, bool bare) {
  const int mode = static_cast<int>(state.range(0));
  if (libraryOf(state, mode) == nullptr) return;
  std::string error;
  timeSharedLoad(state, [&](int field, int rows) {
    return rawLoad(mode, bare, field, true, 0, rows, &error);
  });
  if (!error.empty()) state.SkipWithError(error.c_str());
}
void BM_RawSharedLoad(benchmark::State& state) { rawSharedLoad(state, false); }
void BM_RawSharedLoadBare(benchmark::State& state) { rawSharedLoad(state, true); }

// Seconds per row of one field's own table: made, loaded and indexed.
template <typename Load>
void timeOwnLoad(benchmark::State& state, Load&& load) {
  const int rows = static_cast<int>(state.range(1));
  int field = 0;
  zrbench::timeStepsPer(
      state, "a load failed", rows,
      [&] {
        field = setup->nextField++;
        return true;
      },
      [&] { return load(field, rows); });
  zrbench::setRate(state, "rows", 1.0);
}

void BM_StoreOwnTableLoad(benchmark::State& state) {
  Library* library = libraryOf(state, static_cast<int>(state.range(0)));
  if (library == nullptr) return;
  timeOwnLoad(state, [&](int field, int rows) {
    return storeLoad(*library->store, field, false, 0, rows);
  });
}

void BM_RawOwnTableLoad(benchmark::State& state) {
  const int mode = static_cast<int>(state.range(0));
  if (libraryOf(state, mode) == nullptr) return;
  std::string error;
  timeOwnLoad(state, [&](int field, int rows) {
    return rawOwnTable(mode, field, false, &error) &&
           rawLoad(mode, false, field, false, 0, rows, &error) &&
           rawOwnTable(mode, field, true, &error);
  });
  if (!error.empty()) state.SkipWithError(error.c_str());
}

// --- Benchmarks of the reads ---------------------------------------------------------------------

// The reads: the store's operation, and the same SQL raw with its values.
enum Read : int { kDistribution = 0, kOwnDistribution = 1, kCommon = 2, kOverlap = 3 };

// The same statements the store runs, over the raw side's tables, with "?" markers.
std::vector<std::string> rawReadSql(Read read, const std::string& p, int field) {
  const std::string sides =
      "WITH a AS MATERIALIZED (SELECT FLD_ID, FR_VAL, FR_CNT, FR_MC FROM " + p +
      "FRQDST WHERE FLD_ID BETWEEN ? AND ?), b AS MATERIALIZED (SELECT FLD_ID, FR_VAL, FR_CNT, "
      "FR_MC FROM " +
      p + "FRQDST WHERE FLD_ID BETWEEN ? AND ?) ";
  switch (read) {
    case kDistribution:
      return {"SELECT FR_VAL, FR_CNT, FR_MC, FLD_ID FROM " + p +
              "FRQDST WHERE FLD_ID=? ORDER BY FR_CNT DESC"};
    case kOwnDistribution:
      return {"SELECT FR_VALUE, FR_COUNT, FR_MCVAL, CAST(? AS INTEGER) AS FLD_ID FROM " + p +
              "FRQDST" + std::to_string(field) + " ORDER BY FR_COUNT DESC"};
    case kCommon:
      return {sides +
              "SELECT a.FR_VAL, a.FR_CNT, a.FR_MC, a.FLD_ID, b.FR_VAL, b.FR_CNT, b.FR_MC, b.FLD_ID "
              "FROM a, b WHERE a.FR_VAL=b.FR_VAL ORDER BY a.FR_VAL"};
    case kOverlap:
      return {"SELECT COUNT(FR_CNT), SUM(FR_CNT) FROM " + p + "FRQDST WHERE FLD_ID=?",
              "SELECT COUNT(FR_CNT), SUM(FR_CNT) FROM " + p + "FRQDST WHERE FLD_ID=?",
              sides +
                  "SELECT COUNT(*), SUM(a.FR_CNT), SUM(b.FR_CNT) FROM a, b WHERE "
                  "a.FR_VAL=b.FR_VAL"};
  }
  return {};
}

// The values of statement i of a read of field (and field + 1).
std::vector<int64_t> rawReadValues(Read read, size_t statement, int field) {
  if (read == kCommon || (read == kOverlap && statement == 2)) {
    return {field, field, field + 1, field + 1};
  }
  if (read == kOverlap && statement == 1) return {field + 1};
  return {field};
}

// Runs a query raw and copies every value of every row; the number of rows, -1 on failure.
long rawCopyRows(int mode, const std::string& sql, const std::vector<int64_t>& values,
                 std::string* error) {
  RawSide& raw = rawOf(mode);
  zrbench::RawRows rows;
  if (raw.server != nullptr) {
    std::vector<std::string> texts;
    for (const int64_t v : values) texts.push_back(std::to_string(v));
    std::vector<const char*> parameters;
    for (const std::string& text : texts) parameters.push_back(text.c_str());
    PGresult* result = PQexecParams(raw.server, zrbench::pgNumberedMarkers(sql).c_str(),
                                    static_cast<int>(parameters.size()), nullptr, parameters.data(),
                                    nullptr, nullptr, 0);
    if (PQresultStatus(result) != PGRES_TUPLES_OK) {
      *error = PQresultErrorMessage(result);
      PQclear(result);
      return -1;
    }
    return zrbench::pgCopyResultRows(result);
  }
  sqlite3_stmt* query = nullptr;
  if (sqlite3_prepare_v2(raw.file, sql.c_str(), -1, &query, nullptr) != SQLITE_OK) {
    *error = sqlite3_errmsg(raw.file);
    return -1;
  }
  for (size_t i = 0; i < values.size(); ++i) {
    sqlite3_bind_int64(query, static_cast<int>(i) + 1, values[i]);
  }
  int step;
  while ((step = sqlite3_step(query)) == SQLITE_ROW) zrbench::appendSqliteRow(query, &rows);
  sqlite3_finalize(query);
  if (step != SQLITE_DONE) {
    *error = sqlite3_errmsg(raw.file);
    return -1;
  }
  return static_cast<long>(rows.size());
}

// Arguments of a read: engine (file or server), the read, the field.
void BM_StoreRead(benchmark::State& state) {
  Library* library = libraryOf(state, state.range(0) == 0 ? kFile : kServerBulk);
  if (library == nullptr) return;
  ProfileRDAImpl& store = *library->store;
  const Read read = static_cast<Read>(state.range(1));
  const int field = static_cast<int>(state.range(2));
  long rows = 0;
  zrbench::timeSteps(state, "the read failed", nullptr, [&] {
    switch (read) {
      case kDistribution:
      case kOwnDistribution:
        rows = zrbench::copyCursorRows(
            store.getFrequencyDistribution(field, read == kDistribution, false, -1));
        break;
      case kCommon:
        rows = zrbench::copyCursorRows(store.getCommonValues(field, field + 1, true, false, -1));
        break;
      case kOverlap: {
        int figures[7];
        rows = store.getDistributionOverlap(field, field + 1, false, 0, true, &figures[0],
                                            &figures[1], &figures[2], &figures[3], &figures[4],
                                            &figures[5], &figures[6])
                   ? figures[4]
                   : -1;
        break;
      }
    }
    return rows >= 0;
  });
  state.counters["rows"] = static_cast<double>(rows);
}

void BM_RawRead(benchmark::State& state) {
  const int mode = state.range(0) == 0 ? kFile : kServerBulk;
  if (libraryOf(state, mode) == nullptr) return;
  const Read read = static_cast<Read>(state.range(1));
  const int field = static_cast<int>(state.range(2));
  const std::vector<std::string> sql = rawReadSql(read, rawOf(mode).prefix, field);
  std::string error;
  long rows = 0;
  zrbench::timeSteps(state, error, nullptr, [&] {
    for (size_t i = 0; i < sql.size() && rows >= 0; ++i) {
      rows = rawCopyRows(mode, sql[i], rawReadValues(read, i, field), &error);
    }
    return rows >= 0;
  });
  state.counters["rows"] = static_cast<double>(rows);
}

// --- Setup ---------------------------------------------------------------------------------------

// The read data on both sides: a large field in the shared table and in its own table, and two
// pairs of half-overlapping fields in the shared table.
bool seedReads(int mode, std::string* error) {
  ProfileRDAImpl& store = *setup->libraries[mode].store;
  struct Seed {
    int field;
    bool shared;
    int64_t first;
    int64_t last;
  };
  const Seed seeds[] = {
      {kLargeField, true, 0, kLargeFieldRows},
      {kLargeField, false, 0, kLargeFieldRows},
      {kPairSmall, true, 0, kSmallPerField},
      {kPairSmall + 1, true, kSmallPerField / 2, kSmallPerField * 3 / 2},
      {kPairLarge, true, 0, kLargePerField},
      {kPairLarge + 1, true, kLargePerField / 2, kLargePerField * 3 / 2},
  };
  for (const Seed& seed : seeds) {
    if (!storeLoad(store, seed.field, seed.shared, seed.first, seed.last)) {
      *error = "the store's load of the read data failed: " +
               setup->libraries[mode].dataAccess->getLastError().str();
      return false;
    }
    if ((!seed.shared && !rawOwnTable(mode, seed.field, false, error)) ||
        !rawLoad(mode, false, seed.field, seed.shared, seed.first, seed.last, error) ||
        (!seed.shared && !rawOwnTable(mode, seed.field, true, error))) {
      return false;
    }
  }
  return true;
}

bool makeLibrary(int mode, ReposDataAccess* dataAccess, std::string* error) {
  Library& library = setup->libraries[mode];
  library.dataAccess.reset(dataAccess);
  if (dataAccess == nullptr || !zrbench::createCatalogTables(*dataAccess, kTables, error) ||
      !zrbench::createShippedIndexes(*dataAccess, kTables, error)) {
    return false;
  }
  library.store.reset(new ProfileRDAImpl(dataAccess));
  return true;
}

bool prepareFile(std::string* error) {
  setup->folder = std::make_unique<zrbench::TempFolder>(true);
  if (!makeLibrary(kFile, setup->folder->newSqliteDataAccess("store.db", error), error)) {
    return false;
  }
  setup->rawTables[0].reset(setup->folder->newSqliteDataAccess("raw.db", error));
  if (setup->rawTables[0] == nullptr ||
      !zrbench::createCatalogTables(*setup->rawTables[0], kTables, error) ||
      !zrbench::createShippedIndexes(*setup->rawTables[0], kTables, error)) {
    return false;
  }
  RawSide& raw = setup->raws[0];
  if (sqlite3_open_v2(setup->folder->file("raw.db").c_str(), &raw.file, SQLITE_OPEN_READWRITE,
                      nullptr) != SQLITE_OK) {
    *error = "raw.db cannot be opened";
    return false;
  }
  return seedReads(kFile, error);
}

bool prepareServer(std::string* error) {
  if (zrbench::pgServer().empty()) {
    *error = "ZR_TEST_PG names no PostgreSQL server";
    return false;
  }
  if (!setup->place.open("PDIST", error) || !setup->statementPlace.open("PDSTMT", error) ||
      !setup->rawPlace.open("PDISTRAW", error)) {
    return false;
  }
  ZrbString reason;
  ReposDataAccess* statements = createDacRepositoryDataAccess(
      ZrbString(zrbench::pgServer() + ";BULKLOAD=FALSE"),
      ZrbString(setup->statementPlace.schema() + "."), nullptr, &reason);
  if (statements == nullptr) *error = reason.str();
  if (!makeLibrary(kServerBulk, setup->place.newDataAccess(error), error) ||
      !makeLibrary(kServerStatements, statements, error)) {
    return false;
  }
  if (!setup->libraries[kServerBulk].dataAccess->isBulkLoadAvailable() ||
      setup->libraries[kServerStatements].dataAccess->isBulkLoadAvailable()) {
    *error = "the server's bulk loader is not as the modes need it";
    return false;
  }
  setup->rawTables[1].reset(setup->rawPlace.newDataAccess(error));
  if (setup->rawTables[1] == nullptr ||
      !zrbench::createCatalogTables(*setup->rawTables[1], kTables, error) ||
      !zrbench::createShippedIndexes(*setup->rawTables[1], kTables, error)) {
    return false;
  }
  setup->raws[1].server = setup->rawPlace.raw();
  setup->raws[1].prefix = setup->rawPlace.schema() + ".";
  return seedReads(kServerBulk, error);
}

void loadArguments(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"mode", "per_field", "fields"});
  for (int mode : {kFile, kServerBulk, kServerStatements}) {
    for (int perField : {kSmallPerField, kLargePerField})
      benchmark->Args({mode, perField, kLoadFields});
  }
  if (kFullLoad) {
    for (int mode : {kFile, kServerBulk}) benchmark->Args({mode, kLargePerField, kFullLoadFields});
  }
  zrbench::manualMicroseconds(benchmark);
}

void bareArguments(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"mode", "per_field", "fields"});
  zrbench::manualMicroseconds(benchmark->Args({kServerStatements, kLargePerField, kLoadFields}));
}

void ownTableArguments(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"mode", "rows"});
  for (int mode : {kFile, kServerBulk, kServerStatements}) benchmark->Args({mode, kOwnTableRows});
  zrbench::manualMicroseconds(benchmark);
}

void readArguments(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"engine", "read", "field"});
  for (int engine : {0, 1}) {
    benchmark->Args({engine, kDistribution, kLargeField});
    benchmark->Args({engine, kOwnDistribution, kLargeField});
    benchmark->Args({engine, kCommon, kPairSmall});
    benchmark->Args({engine, kCommon, kPairLarge});
    benchmark->Args({engine, kOverlap, kPairLarge});
  }
  zrbench::realMilliseconds(benchmark, 5);
}

BENCHMARK(BM_RawRead)->Apply(readArguments);
BENCHMARK(BM_StoreRead)->Apply(readArguments);
BENCHMARK(BM_RawSharedLoad)->Apply(loadArguments);
BENCHMARK(BM_RawSharedLoadBare)->Apply(bareArguments);
BENCHMARK(BM_StoreSharedLoad)->Apply(loadArguments);
BENCHMARK(BM_RawOwnTableLoad)->Apply(ownTableArguments);
BENCHMARK(BM_StoreOwnTableLoad)->Apply(ownTableArguments);

void compareAll() {
  for (int mode : {kFile, kServerBulk, kServerStatements}) {
    const std::string name = kModeNames[mode];
    const std::string m = "/mode:" + std::to_string(mode);
    const std::string fields = "/fields:" + std::to_string(kLoadFields);
    const std::string large = m + "/per_field:" + std::to_string(kLargePerField) + fields;
    const std::string small = m + "/per_field:" + std::to_string(kSmallPerField) + fields;
    zrbench::compare({name + ", shared load (per row)", "BM_StoreSharedLoad" + large,
                      "BM_RawSharedLoad" + large, 1.5, "rows", 1});
    if (mode == kServerStatements) {
      zrbench::compare({name + ", shared load beside bare INSERTs", "BM_StoreSharedLoad" + large,
                        "BM_RawSharedLoadBare" + large, 0, "rows", 1});
    }
    zrbench::compare({name + ", growth: shared load per row at 100,000 beside 1,000 a field",
                      "BM_StoreSharedLoad" + large, "BM_StoreSharedLoad" + small, 1.5, "rows", 1});
    if (kFullLoad && mode != kServerStatements) {
      const std::string full = m + "/per_field:" + std::to_string(kLargePerField) +
                               "/fields:" + std::to_string(kFullLoadFields);
      zrbench::compare({name + ", shared load of 10,000,000 rows (per row)",
                        "BM_StoreSharedLoad" + full, "BM_RawSharedLoad" + full, 1.5, "rows", 1});
    }
    const std::string own = m + "/rows:" + std::to_string(kOwnTableRows);
    zrbench::compare({name + ", own table load (per row)", "BM_StoreOwnTableLoad" + own,
                      "BM_RawOwnTableLoad" + own, 1.5, "rows", 1});
  }
  const char* const readNames[] = {"getFrequencyDistribution, shared",
                                   "getFrequencyDistribution, own table", "getCommonValues",
                                   "getDistributionOverlap"};
  for (int engine : {0, 1}) {
    const std::string name = engine == 0 ? "SQLite file" : "PostgreSQL";
    auto args = [&](Read read, int field) {
      return "/engine:" + std::to_string(engine) + "/read:" + std::to_string(read) +
             "/field:" + std::to_string(field);
    };
    const std::pair<Read, int> reads[] = {{kDistribution, kLargeField},
                                          {kOwnDistribution, kLargeField},
                                          {kCommon, kPairLarge},
                                          {kOverlap, kPairLarge}};
    for (const auto& [read, field] : reads) {
      zrbench::compare({name + ", " + readNames[read], "BM_StoreRead" + args(read, field),
                        "BM_RawRead" + args(read, field), 1.5, "reads", 1});
    }
    // Values per field grow 100-fold: the time of the read may grow 150-fold at most.
    zrbench::compare({name + ", growth: getCommonValues at 100,000 beside 1,000 values (x100)",
                      "BM_StoreRead" + args(kCommon, kPairLarge),
                      "BM_StoreRead" + args(kCommon, kPairSmall), 150, "reads", 1});
  }
}

}  // namespace

int main(int argc, char** argv) {
  Setup state;
  setup = &state;
  return zrbench::runBenchmarks(
      argc, argv,
      [&](std::string*) {
        std::string error;
        if (!prepareFile(&error)) state.skipReason[kFile] = "SQLite setup: " + error;
        error.clear();
        if (!prepareServer(&error)) {
          state.skipReason[kServerBulk] = state.skipReason[kServerStatements] = error;
          state.libraries[kServerBulk].store.reset();
          state.libraries[kServerStatements].store.reset();
        }
        compareAll();
        return true;
      },
      [&] {
        for (Library& library : state.libraries) {
          library.store.reset();
          library.dataAccess.reset();
        }
        for (ReposDataAccessPtr& tables : state.rawTables) tables.reset();
        state.folder.reset();
      });
}
