// The profile store's main road beside raw prepared SQL on the same engine in the same run:
//  - writing a run: 10,000 fields in 100 tables, each field by insertField (id counter, INSERT)
//    and 24 setFieldMetric (UPDATE), in one caller transaction; the raw side runs the same
//    statements (counter, INSERT, UPDATEs) prepared once through sqlite3 or libpq, drawing the
//    field ids in blocks as the data access does (the counter moved once per block by UPDATE ...
//    RETURNING, the ids handed out of it in memory, the counter set back to the last id handed
//    out before the commit: zrbench::IdBlocks). On PostgreSQL
//    the data access wraps every statement in a SAVEPOINT and its RELEASE so that one failed
//    statement does not spoil the caller's transaction: the raw side is printed bare and with the
//    same SAVEPOINT/RELEASE per statement.
//  - reading a table of 1,000 fields with key-analysis (PKFK) and redundant-data (FLDRDA) rows:
//    getFields (27 columns) and getTableFieldSummary beside the same SQL through a raw cursor
//    that copies every value.
//  - a field's details: insertPercentile and insertOutlier of 100,000 rows in one caller
//    transaction beside the same INSERTs prepared once (on PostgreSQL bare and with a
//    SAVEPOINT/RELEASE each), and getCategoryFieldSummary of a category holding the read table's
//    fields beside the same SQL through a raw cursor.
//  - a business-rule row log of 100,000 rows (begin, begin, the rows, end, end) beside one raw
//    prepared INSERT reused in one transaction (on PostgreSQL bare and with SAVEPOINT/RELEASE per
//    row), and getBusinessRuleLog of those rows beside the same SQL through a raw cursor that
//    copies every value.
// Growth: time per field of a run of 1,000 fields beside one of 100,000; details per row at 1,000
// and 100,000 rows; a summary of the table and of the category before and after 100,000 FLDRDA
// rows of other runs are added; time per row of a row log of 1,000 rows beside one of 100,000.
//
// The SQLite file (in memory-backed storage where there is some) always runs; PostgreSQL runs when
// ZR_TEST_PG names a server (eval "$(scripts/start-postgres.sh start)"). ZR_BENCH_SCALE scales the
// field counts.

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "bench/support/bench_support.h"
#include "dataaccess/repos_data_access.h"
#include "stores/profile/profile_rdaimpl.h"

namespace {

const int kRunFields = static_cast<int>(zrbench::scaled(10000));
const int kSmallRunFields = static_cast<int>(zrbench::scaled(1000));
const int kLargeRunFields = static_cast<int>(zrbench::scaled(100000));
constexpr int kFieldsPerTable = 100;
const int kReadFields = static_cast<int>(zrbench::scaled(1000));
const int kOtherRedundantRows = static_cast<int>(zrbench::scaled(100000));
const int kLogRows = static_cast<int>(zrbench::scaled(100000));
const int kSmallLogRows = static_cast<int>(zrbench::scaled(1000));
// The table whose row log is read back; each timed log writes a table of its own.
constexpr int kReadLogTable = 900000001;
constexpr int kLogRule = 10;
// The table read back, and the id range of the fields of other runs.
constexpr int kReadTable = 900000000;
constexpr int kReadFieldBase = 800000000;
constexpr int kOtherFieldBase = 700000000;
constexpr int kMetrics = kStandardFieldMetricCount;

enum Engine : int { kSqlite = 0, kPostgres = 1 };

std::string metricValue(int field, int n) {
  // Short enough for the narrowest metric column (7 characters).
  return n % 2 == 0 ? std::to_string((field * 31 + n) % 1000000) : "v" + std::to_string(n);
}

std::string metricList(const char* prefix) {
  std::string list;
  for (int n = 0; n < kMetrics; ++n) list += std::string(", ") + prefix + std::to_string(n);
  return list;
}

// The statements of both sides, over a table prefix ("" or "schema.").
std::string fieldsSql(const std::string& p, const char* marker) {
  return "SELECT FLD_ID, FLD_NAME, FLD_TYPE" + metricList("MET_") + " FROM " + p +
         "FLD WHERE TBL_ID=" + marker + " ORDER BY FLD_NAME";
}
// A field A's key-analysis and redundant-data row counts, each looked up by FLD_ID.
std::string fieldRowCounts(const std::string& p) {
  return "(SELECT COUNT(*) FROM " + p +
         "PKFK K WHERE K.FLD_ID=A.FLD_ID) AS PKFK, (SELECT COUNT(*) "
         "FROM " +
         p + "FLDRDA R WHERE R.FLD_ID=A.FLD_ID) AS REDUN";
}
std::string summarySql(const std::string& p, const char* marker) {
  return "SELECT A.FLD_ID, A.FLD_NAME, A.FLD_TYPE, " + fieldRowCounts(p) + metricList("A.MET_") +
         " FROM " + p + "FLD A WHERE A.TBL_ID=" + marker + " ORDER BY A.FLD_NAME";
}

// The category summary as the store writes it for a category without a run filter: the fields
// linked to the category, each listed once, with their key-analysis and redundant-data row counts.
std::string categorySummarySql(const std::string& p, const char* marker) {
  return "SELECT A.FLD_ID, A.FLD_NAME, A.FLD_TYPE, D.DSN_NAME, C.TBL_CAT, C.TBL_SCH, C.TBL_NM, "
         "C.TBL_FILT, " +
         fieldRowCounts(p) + metricList("A.MET_") + " FROM " + p + "FLD A INNER JOIN " + p +
         "TBL C ON A.TBL_ID=C.TBL_ID INNER JOIN " + p +
         "DSN D ON A.DSN_ID=D.DSN_ID WHERE A.FLD_ID IN (SELECT B.FLD_ID FROM " + p + "FLDGCM B, " +
         p + "FLD BF, " + p +
         "DSN BD WHERE B.FLD_ID=BF.FLD_ID AND BF.DSN_ID=BD.DSN_ID AND B.GC_ID=" + marker +
         ") ORDER BY A.FLD_NAME";
}

// Row i of a row log as a rule writes it: comma-delimited values, escaped.
std::string logData(int i) {
  return std::to_string(i) + ",name " + std::to_string(i % 977) + "\\,x,\\*," +
         std::to_string(i * 7);
}
std::string ruleLogSql(const std::string& p, bool server) {
  return server ? "INSERT INTO " + p +
                      "PBRLOG (TBL_ID, BR_ID, PBR_SEQ, LOG_ID, LOG_SEQ, LOG_DATA) VALUES "
                      "($1,$2,$3,$4,$5,$6)"
                : "INSERT INTO PBRLOG (TBL_ID, BR_ID, PBR_SEQ, LOG_ID, LOG_SEQ, LOG_DATA) VALUES "
                  "(?,?,?,?,?,?)";
}
std::string ruleLogReadSql(const std::string& p, const char* m1, const char* m2) {
  return "SELECT BR_ID, PBR_SEQ, LOG_ID, LOG_DATA FROM " + p + "PBRLOG WHERE TBL_ID=" + m1 +
         " AND PBR_SEQ=" + m2 + " ORDER BY LOG_ID, LOG_SEQ";
}

using Value = std::variant<int64_t, std::string>;
using Rows = zrbench::RawRows;

// The raw statements on one engine, prepared once by name.
class Raw {
 public:
  virtual ~Raw() = default;
  virtual bool command(const std::string& sql, std::string* error) = 0;
  virtual bool prepare(const std::string& name, const std::string& sql, std::string* error) = 0;
  // Runs a prepared statement; a query's rows are copied into rows (when given), and the first
  // value of the first row into first.
  virtual bool run(const std::string& name, const std::vector<Value>& values, Rows* rows,
                   int64_t* first, std::string* error) = 0;
  // Every statement of a write inside SAVEPOINT/RELEASE.
  bool savepoints = false;

  bool write(const std::string& name, const std::vector<Value>& values, int64_t* first,
             std::string* error) {
    if (savepoints && !run("savepoint", {}, nullptr, nullptr, error)) return false;
    if (!run(name, values, nullptr, first, error)) return false;
    return !savepoints || run("release", {}, nullptr, nullptr, error);
  }
};

class RawSqlite final : public Raw {
 public:
  bool open(const std::string& path, std::string* error) { return raw_.open(path, error); }
  bool command(const std::string& sql, std::string* error) override {
    return raw_.exec(sql, error);
  }
  bool prepare(const std::string& name, const std::string& sql, std::string* error) override {
    return raw_.prepare(sql, &statements_[name], error);
  }
  bool run(const std::string& name, const std::vector<Value>& values, Rows* rows, int64_t* first,
           std::string* error) override {
    sqlite3_stmt* statement = statements_[name];
    for (size_t i = 0; i < values.size(); ++i) {
      const int index = static_cast<int>(i) + 1;
      if (const auto* number = std::get_if<int64_t>(&values[i])) {
        sqlite3_bind_int64(statement, index, *number);
      } else {
        zrbench::sqliteBindText(statement, index, std::get<std::string>(values[i]));
      }
    }
    int step;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
      if (first != nullptr) *first = sqlite3_column_int64(statement, 0);
      if (rows != nullptr) zrbench::appendSqliteRow(statement, rows);
    }
    sqlite3_reset(statement);
    return step == SQLITE_DONE || raw_.fail(error);
  }

 private:
  zrbench::SqliteRaw raw_;
  std::map<std::string, sqlite3_stmt*> statements_;
};

class RawPostgres final : public Raw {
 public:
  explicit RawPostgres(PGconn* connection) : connection_(connection) {}
  bool command(const std::string& sql, std::string* error) override {
    if (zrbench::pgCommand(connection_, sql, error)) return true;
    *error = sql + ": " + *error;
    return false;
  }
  bool prepare(const std::string& name, const std::string& sql, std::string* error) override {
    if (zrbench::pgPrepare(connection_, name.c_str(), sql, error)) return true;
    *error = sql + ": " + *error;
    return false;
  }
  bool run(const std::string& name, const std::vector<Value>& values, Rows* rows, int64_t* first,
           std::string* error) override {
    std::vector<std::string> texts;
    texts.reserve(values.size());
    for (const Value& value : values) {
      texts.push_back(std::holds_alternative<int64_t>(value)
                          ? std::to_string(std::get<int64_t>(value))
                          : std::get<std::string>(value));
    }
    std::vector<const char*> parameters;
    for (const std::string& text : texts) parameters.push_back(text.c_str());
    PGresult* result = zrbench::pgExec(connection_, name.c_str(), parameters, false, error);
    if (result == nullptr) return false;
    if (first != nullptr && PQntuples(result) > 0) *first = std::atoll(PQgetvalue(result, 0, 0));
    if (rows != nullptr) zrbench::appendPgRows(result, rows);
    PQclear(result);
    return true;
  }

 private:
  PGconn* connection_;
};

// The raw statements over the raw side's tables (prefix "" or "schema."), markers "?" or "$n".
bool prepareRaw(Raw& raw, const std::string& p, bool server, std::string* error) {
  auto m = [&](int n) { return server ? "$" + std::to_string(n) : std::string("?"); };
  const zrbench::CounterTexts counter = zrbench::counterTexts((server ? p : "") + "UCURID");
  const auto numbered = [&](const std::string& sql) {
    return server ? zrbench::pgNumberedMarkers(sql) : sql;
  };
  bool ok =
      raw.prepare("counter", numbered(counter.readAndMove), error) &&
      raw.prepare("counterBack", numbered(counter.move), error) &&
      raw.prepare("insert",
                  "INSERT INTO " + p +
                      "FLD (FLD_ID, DSN_ID, TBL_ID, FLD_NAME, FLD_TYPE, DOM_ID) VALUES (" + m(1) +
                      "," + m(2) + "," + m(3) + "," + m(4) + "," + m(5) + ",NULL)",
                  error) &&
      raw.prepare("fields", fieldsSql(p, m(1).c_str()), error) &&
      raw.prepare("summary", summarySql(p, m(1).c_str()), error) &&
      raw.prepare("ptile",
                  "INSERT INTO " + p + "PTILE (FLD_ID, PT_INTVL, PT_VALUE) VALUES (" + m(1) + "," +
                      m(2) + "," + m(3) + ")",
                  error) &&
      raw.prepare("outlr",
                  "INSERT INTO " + p + "OUTLR (FLD_ID, OU_TYPE, OU_ORDNL, OU_VALUE) VALUES (" +
                      m(1) + "," + m(2) + "," + m(3) + "," + m(4) + ")",
                  error) &&
      raw.prepare("categorySummary", categorySummarySql(p, m(1).c_str()), error) &&
      raw.prepare("rulelog", ruleLogSql(p, server), error) &&
      raw.prepare("rulelogread", ruleLogReadSql(p, m(1).c_str(), m(2).c_str()), error);
  for (int n = 0; ok && n < kMetrics; ++n) {
    ok = raw.prepare(
        "metric" + std::to_string(n),
        "UPDATE " + p + "FLD SET MET_" + std::to_string(n) + "=" + m(1) + " WHERE FLD_ID=" + m(2),
        error);
  }
  if (ok && server) {
    ok = raw.prepare("savepoint", "SAVEPOINT raw_statement", error) &&
         raw.prepare("release", "RELEASE SAVEPOINT raw_statement", error);
  }
  if (ok && !server)
    ok = raw.command("INSERT INTO UCURID (NI_KEY, NI_VAL) VALUES ('FLD', 0)", error);
  if (ok && server) {
    ok = raw.command("INSERT INTO " + p + "UCURID (NI_KEY, NI_VAL) VALUES ('FLD', 0)", error);
  }
  return ok;
}

struct EngineSetup : zrbench::EngineState {
  ReposDataAccessPtr dataAccess;
  ReposDataAccessPtr rawTables;  // made the raw side's tables
  std::unique_ptr<ProfileRDAImpl, void (*)(ProfileRDAImpl*)> store{
      nullptr, [](ProfileRDAImpl* store) { store->release(); }};
  std::unique_ptr<Raw> raw;
};

struct Setup {
  std::unique_ptr<zrbench::TempFolder> folder;
  zrbench::PgPlace place;
  zrbench::PgPlace rawPlace;
  EngineSetup engines[2];
};
Setup* setup = nullptr;

// The catalogue tables of both sides.
bool createTables(ReposDataAccess& dataAccess, std::string* error) {
  static constexpr std::string_view kKeys[] = {"UCURID", "BIGSTR", "KEYVAL", "FLD",
                                               "PKFK",   "FLDRDA", "PTILE",  "OUTLR",
                                               "FLDGCM", "TBL",    "DSN",    "PBRLOG"};
  return zrbench::createCatalogTables(dataAccess, kKeys, error) &&
         zrbench::createShippedIndexes(dataAccess, kKeys, error);
}

// The table read back, written on both sides: its fields with every metric, a third of them with
// two key-analysis rows and a fifth with three redundant-data rows.
bool seedReadTable(EngineSetup& engine, std::string* error) {
  ProfileRDAImpl& store = *engine.store;
  Raw& raw = *engine.raw;
  if (!store.beginTransaction(false, nullptr) || !raw.command("BEGIN", error)) return false;
  ReposDataAccess& da = *engine.dataAccess;
  const std::string keys = da.getTableName("PKFK", true).str();
  const std::string fields = da.getTableName("FLD", true).str();
  const std::string redundant = da.getTableName("FLDRDA", true).str();
  bool ok = true;
  for (int i = 0; ok && i < kReadFields; ++i) {
    const int id = kReadFieldBase + i;
    const std::string name = "field" + std::to_string(kReadFields - i);
    ok = da.paramExec(
             ZrbString("INSERT INTO " + fields +
                       " (FLD_ID, DSN_ID, TBL_ID, FLD_NAME, FLD_TYPE) VALUES (?,1,?,?,'S')"),
             nullptr, {id, kReadTable, ZrbString(name)}) &&
         raw.write("insert", {int64_t{id}, int64_t{1}, int64_t{kReadTable}, name, "S"}, nullptr,
                   error);
    for (int n = 0; ok && n < kMetrics; ++n) {
      ok = store.setFieldMetric(id, n, ZrbDatavar(ZrbString(metricValue(id, n)))) &&
           raw.write("metric" + std::to_string(n), {metricValue(id, n), int64_t{id}}, nullptr,
                     error);
    }
    for (int k = 0; ok && i % 3 == 0 && k < 2; ++k) {
      ok = da.paramExec(ZrbString("INSERT INTO " + keys +
                                  " (FLD_ID, PF_FLDID, PF_PCT) VALUES "
                                  "(?,?,50)"),
                        nullptr, {id, k});
    }
    for (int r = 0; ok && i % 5 == 0 && r < 3; ++r) {
      ok = da.paramExec(
          ZrbString("INSERT INTO " + redundant + " (FLD_ID, RDACFGID, JOB_ID) VALUES (?,?,1)"),
          nullptr, {id, r});
    }
  }
  if (!ok && error->empty()) *error = da.getLastError().str();
  return store.endTransaction(ok) && raw.command(ok ? "COMMIT" : "ROLLBACK", error) && ok;
}

bool copyRawExtras(EngineSetup& engine, const std::string& rawPrefix, std::string* error) {
  // The raw side's key-analysis and redundant-data rows are the store side's.
  bool ok = true;
  for (int i = 0; ok && i < kReadFields; ++i) {
    const int id = kReadFieldBase + i;
    for (int k = 0; ok && i % 3 == 0 && k < 2; ++k) {
      ok = engine.raw->command("INSERT INTO " + rawPrefix +
                                   "PKFK (FLD_ID, PF_FLDID, PF_PCT) "
                                   "VALUES (" +
                                   std::to_string(id) + "," + std::to_string(k) + ",50)",
                               error);
    }
    for (int r = 0; ok && i % 5 == 0 && r < 3; ++r) {
      ok = engine.raw->command("INSERT INTO " + rawPrefix +
                                   "FLDRDA (FLD_ID, RDACFGID, JOB_ID) "
                                   "VALUES (" +
                                   std::to_string(id) + "," + std::to_string(r) + ",1)",
                               error);
    }
  }
  return ok;
}

// The read table's fields linked to category 1, with the source and table rows the category
// summary joins, on both sides.
bool seedCategory(EngineSetup& engine, const std::string& rawPrefix, std::string* error) {
  ReposDataAccess& da = *engine.dataAccess;
  const std::string table = std::to_string(kReadTable);
  const std::string rows[] = {"DSN (DSN_ID, JOB_ID, DSN_NAME) VALUES (1, 1, 'source')",
                              "TBL (TBL_ID, DSN_ID, TBL_NM) VALUES (" + table + ", 1, 'T')"};
  for (const std::string& row : rows) {
    const std::string key = row.substr(0, 3);
    if (!da.paramExec(ZrbString("INSERT INTO " + da.getTableName(key, true).str() + row.substr(3)),
                      nullptr) ||
        !engine.raw->command("INSERT INTO " + rawPrefix + row, error)) {
      if (error->empty()) *error = da.getLastError().str();
      return false;
    }
  }
  bool ok = engine.store->beginTransaction(false, nullptr) && engine.raw->command("BEGIN", error);
  for (int i = 0; ok && i < kReadFields; ++i) {
    const std::string id = std::to_string(kReadFieldBase + i);
    ok = engine.store->insertFieldCategory(kReadFieldBase + i, 1) &&
         engine.raw->command(
             "INSERT INTO " + rawPrefix + "FLDGCM (FLD_ID, GC_ID) VALUES (" + id + ", 1)", error);
  }
  return engine.store->endTransaction(ok) &&
         engine.raw->command(ok ? "COMMIT" : "ROLLBACK", error) && ok;
}

// The row log read back, written on both sides: kLogRows rows of one rule instance.
bool seedReadLog(EngineSetup& engine, std::string* error) {
  ProfileRDAImpl& store = *engine.store;
  bool ok = store.beginBusinessRuleLog();
  for (int i = 0; ok && i < kLogRows; ++i) {
    ok = store.addBusinessRuleLogRow(kReadLogTable, kLogRule, 0, i, 0, ZrbString(logData(i)));
  }
  if (!store.endBusinessRuleLog() || !ok) {
    *error = "the row log read back could not be written";
    return false;
  }
  ok = engine.raw->command("BEGIN", error);
  for (int i = 0; ok && i < kLogRows; ++i) {
    ok = engine.raw->write(
        "rulelog",
        {int64_t{kReadLogTable}, int64_t{kLogRule}, int64_t{0}, int64_t{i}, int64_t{0}, logData(i)},
        nullptr, error);
  }
  return engine.raw->command(ok ? "COMMIT" : "ROLLBACK", error) && ok;
}

bool prepareEngine(EngineSetup& engine, const std::string& rawPrefix, bool server,
                   std::string* error) {
  if (!createTables(*engine.dataAccess, error) || !createTables(*engine.rawTables, error) ||
      !prepareRaw(*engine.raw, rawPrefix, server, error)) {
    return false;
  }
  engine.store.reset(new ProfileRDAImpl(engine.dataAccess.get()));
  return seedReadTable(engine, error) && copyRawExtras(engine, rawPrefix, error) &&
         seedCategory(engine, rawPrefix, error) && seedReadLog(engine, error);
}

bool prepareSqlite(std::string* error) {
  setup->folder = std::make_unique<zrbench::TempFolder>(true);
  EngineSetup& engine = setup->engines[kSqlite];
  engine.dataAccess.reset(setup->folder->newSqliteDataAccess("store.db", error));
  if (engine.dataAccess == nullptr) return false;
  engine.rawTables.reset(setup->folder->newSqliteDataAccess("raw.db", error));
  if (engine.rawTables == nullptr) return false;
  auto raw = std::make_unique<RawSqlite>();
  if (!raw->open(setup->folder->file("raw.db"), error)) return false;
  engine.raw = std::move(raw);
  return prepareEngine(engine, "", false, error);
}

bool preparePostgres(std::string* error) {
  if (!setup->place.open("PROFILE", error) || !setup->rawPlace.open("PROFILERAW", error)) {
    return false;
  }
  EngineSetup& engine = setup->engines[kPostgres];
  engine.dataAccess.reset(setup->place.newDataAccess(error));
  engine.rawTables.reset(setup->rawPlace.newDataAccess(error));
  if (engine.dataAccess == nullptr || engine.rawTables == nullptr) return false;
  engine.raw = std::make_unique<RawPostgres>(setup->rawPlace.raw());
  return prepareEngine(engine, setup->rawPlace.schema() + ".", true, error);
}

EngineSetup* engineOf(benchmark::State& state) { return zrbench::engineOf(state, setup->engines); }

// Field ids of the raw side's runs follow its counter; table ids of each run are new.
int nextTable = 1;

// Seconds per field of a run of fields fields, written by write(field index, table id).
template <typename Write>
void timePerField(benchmark::State& state, int fields, Write&& write,
                  const std::function<bool()>& begin, const std::function<bool()>& commit) {
  int firstTable = 0;
  zrbench::timePerWrite(
      state, fields, "fields", "a write failed",
      [&](int i) { return write(i, firstTable + i / kFieldsPerTable); },
      [&] {
        firstTable = nextTable;
        nextTable += (fields + kFieldsPerTable - 1) / kFieldsPerTable;
        return begin();
      },
      commit);
}

void BM_StoreWriteRun(benchmark::State& state) {
  EngineSetup* engine = engineOf(state);
  if (engine == nullptr) return;
  ProfileRDAImpl& store = *engine->store;
  timePerField(
      state, static_cast<int>(state.range(1)),
      [&](int i, int table) {
        int field = 0;
        if (!store.insertField(1, table, ZrbString("field" + std::to_string(i)), "S", &field)) {
          return false;
        }
        for (int n = 0; n < kMetrics; ++n) {
          if (!store.setFieldMetric(field, n, ZrbDatavar(ZrbString(metricValue(field, n))))) {
            return false;
          }
        }
        return true;
      },
      [&] { return store.beginTransaction(false, nullptr); },
      [&] { return store.endTransaction(true); });
}

void rawWriteRun(benchmark::State& state, bool savepoints) {
  EngineSetup* engine = engineOf(state);
  if (engine == nullptr) return;
  Raw& raw = *engine->raw;
  raw.savepoints = savepoints;
  std::string error;
  zrbench::IdBlocks ids(
      [&](const char* key, long long count, std::string* failure) {
        int64_t moved = -1;
        return raw.write("counter", {int64_t{count}, std::string(key)}, &moved, failure) ? moved
                                                                                         : -1;
      },
      [&](const char* key, long long last, long long reserved, std::string* failure) {
        return raw.write("counterBack", {int64_t{last}, std::string(key), int64_t{reserved}},
                         nullptr, failure);
      });
  timePerField(
      state, static_cast<int>(state.range(1)),
      [&](int i, int table) {
        const int64_t field = ids.next("FLD", &error);
        if (field < 0 ||
            !raw.write("insert",
                       {field, int64_t{1}, int64_t{table}, "field" + std::to_string(i), "S"},
                       nullptr, &error)) {
          return false;
        }
        for (int n = 0; n < kMetrics; ++n) {
          if (!raw.write("metric" + std::to_string(n),
                         {metricValue(static_cast<int>(field), n), field}, nullptr, &error)) {
            return false;
          }
        }
        return true;
      },
      [&] { return raw.command("BEGIN", &error); },
      [&] { return ids.settle(&error) && raw.command("COMMIT", &error); });
  raw.savepoints = false;
  if (!error.empty()) state.SkipWithError(error.c_str());
}

void BM_RawWriteRun(benchmark::State& state) { rawWriteRun(state, false); }
void BM_RawWriteRunSavepoints(benchmark::State& state) { rawWriteRun(state, true); }

// A store read timed with its row count checked: read gives the store's cursor.
template <typename Read>
void timeStoreRead(benchmark::State& state, long rows, Read&& read) {
  EngineSetup* engine = engineOf(state);
  if (engine == nullptr) return;
  zrbench::timeRows(
      state, rows, [&] { return zrbench::copyCursorRows(read(*engine->store)); }, nullptr, "rows",
      static_cast<double>(rows));
}

// The same rows read raw through the prepared statement name with values.
void timeRawRead(benchmark::State& state, long rows, const std::string& name,
                 const std::vector<Value>& values) {
  EngineSetup* engine = engineOf(state);
  if (engine == nullptr) return;
  std::string error;
  zrbench::timeRows(
      state, rows,
      [&] {
        Rows copied;
        engine->raw->run(name, values, &copied, nullptr, &error);
        return static_cast<long>(copied.size());
      },
      &error, "rows", static_cast<double>(rows));
}

void storeRead(benchmark::State& state, bool summary) {
  timeStoreRead(state, kReadFields, [summary](ProfileRDAImpl& store) {
    return summary ? store.getTableFieldSummary(kReadTable, kMetrics)
                   : store.getFields(-1, -1, kReadTable, kMetrics);
  });
}

void rawRead(benchmark::State& state, bool summary) {
  const int64_t table = kReadTable;
  if (summary) {
    timeRawRead(state, kReadFields, "summary", {table});
  } else {
    timeRawRead(state, kReadFields, "fields", {table});
  }
}

void BM_StoreCategorySummary(benchmark::State& state) {
  timeStoreRead(state, kReadFields, [](ProfileRDAImpl& store) {
    return store.getCategoryFieldSummary(1, kMetrics, -1);
  });
}

void BM_RawCategorySummary(benchmark::State& state) {
  timeRawRead(state, kReadFields, "categorySummary", {int64_t{1}});
}

// The same summary once BM_StoreSummaryBesideOtherRuns has added other runs' FLDRDA rows.
void BM_StoreCategorySummaryBesideOtherRuns(benchmark::State& state) {
  BM_StoreCategorySummary(state);
}

// Percentiles and outliers of a field in one caller transaction: per row one insertPercentile and
// one insertOutlier.
template <typename Write>
void timeDetails(benchmark::State& state, Write&& write, const std::function<bool()>& begin,
                 const std::function<bool()>& commit) {
  zrbench::timePerWrite(state, static_cast<int>(state.range(1)), "rows", "a write failed", write,
                        begin, commit);
}

void BM_StoreDetails(benchmark::State& state) {
  EngineSetup* engine = engineOf(state);
  if (engine == nullptr) return;
  ProfileRDAImpl& store = *engine->store;
  timeDetails(
      state,
      [&](int i) {
        return store.insertPercentile(kReadFieldBase, ZrbReal(i * 0.001), ZrbReal(i * 1.5)) &&
               store.insertOutlier(kReadFieldBase, i % 2 == 0, i, ZrbString(metricValue(i, 7)));
      },
      [&] { return store.beginTransaction(false, nullptr); },
      [&] { return store.endTransaction(true); });
}

void rawDetails(benchmark::State& state, bool savepoints) {
  EngineSetup* engine = engineOf(state);
  if (engine == nullptr) return;
  Raw& raw = *engine->raw;
  raw.savepoints = savepoints;
  std::string error;
  const int64_t field = kReadFieldBase;
  timeDetails(
      state,
      [&](int i) {
        return raw.write("ptile", {field, std::to_string(i * 0.001), std::to_string(i * 1.5)},
                         nullptr, &error) &&
               raw.write(
                   "outlr",
                   {field, std::string(i % 2 == 0 ? "L" : "H"), int64_t{i}, metricValue(i, 7)},
                   nullptr, &error);
      },
      [&] { return raw.command("BEGIN", &error); }, [&] { return raw.command("COMMIT", &error); });
  raw.savepoints = false;
  if (!error.empty()) state.SkipWithError(error.c_str());
}
void BM_RawDetails(benchmark::State& state) { rawDetails(state, false); }
void BM_RawDetailsSavepoints(benchmark::State& state) { rawDetails(state, true); }

void BM_StoreGetFields(benchmark::State& state) { storeRead(state, false); }
void BM_RawGetFields(benchmark::State& state) { rawRead(state, false); }
void BM_StoreSummary(benchmark::State& state) { storeRead(state, true); }
void BM_RawSummary(benchmark::State& state) { rawRead(state, true); }

// Redundant-data rows of other runs' fields, then the same summary again.
void BM_StoreSummaryBesideOtherRuns(benchmark::State& state) {
  EngineSetup* engine = engineOf(state);
  if (engine == nullptr) return;
  static bool added[2] = {false, false};
  if (!added[state.range(0)]) {
    added[state.range(0)] = true;
    ReposDataAccess& da = *engine->dataAccess;
    const ZrbString insert("INSERT INTO " + da.getTableName("FLDRDA", true).str() +
                           " (FLD_ID, RDACFGID, JOB_ID) VALUES (?,1,2)");
    da.beginTransaction(false, nullptr);
    for (int i = 0; i < kOtherRedundantRows; ++i) {
      da.paramExec(insert, nullptr, {kOtherFieldBase + i});
    }
    da.endTransaction(true);
  }
  storeRead(state, true);
}

// The rows of a timed row log, made before the clock runs: the same texts on both sides.
const std::vector<std::string>& logTexts() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> all;
    for (int i = 0; i < kLogRows; ++i) all.push_back(logData(i));
    return all;
  }();
  return texts;
}
const std::vector<ZrbString>& logStrings() {
  static const std::vector<ZrbString> strings(logTexts().begin(), logTexts().end());
  return strings;
}

// A table id of its own for each timed row log.
int nextLogTable = 1;

// Seconds per row of a row log of state.range(1) rows: begin() opens it, write(i, table) adds row
// i, end() commits it.
template <typename Write>
void timePerLogRow(benchmark::State& state, Write&& write, const std::function<bool()>& begin,
                   const std::function<bool()>& end) {
  int table = 0;
  zrbench::timePerWrite(
      state, static_cast<int>(state.range(1)), "rows", "a row of the log failed",
      [&](int i) { return write(i, table); },
      [&] {
        table = nextLogTable++;
        return begin();
      },
      end);
}

void BM_StoreRuleLog(benchmark::State& state) {
  EngineSetup* engine = engineOf(state);
  if (engine == nullptr) return;
  ProfileRDAImpl& store = *engine->store;
  const std::vector<ZrbString>& data = logStrings();
  timePerLogRow(
      state,
      [&](int i, int table) {
        return store.addBusinessRuleLogRow(table, kLogRule, 0, i, 0, data[i]);
      },
      // One log per table with one per rule inside it, as a run writes them.
      [&] { return store.beginBusinessRuleLog() && store.beginBusinessRuleLog(); },
      [&] {
        const bool inner = store.endBusinessRuleLog();
        return store.endBusinessRuleLog() && inner;
      });
}

void rawRuleLog(benchmark::State& state, bool savepoints) {
  EngineSetup* engine = engineOf(state);
  if (engine == nullptr) return;
  Raw& raw = *engine->raw;
  raw.savepoints = savepoints;
  const std::vector<std::string>& data = logTexts();
  std::string error;
  timePerLogRow(
      state,
      [&](int i, int table) {
        return raw.write(
            "rulelog",
            {int64_t{table}, int64_t{kLogRule}, int64_t{0}, int64_t{i}, int64_t{0}, data[i]},
            nullptr, &error);
      },
      [&] { return raw.command("BEGIN", &error); }, [&] { return raw.command("COMMIT", &error); });
  raw.savepoints = false;
  if (!error.empty()) state.SkipWithError(error.c_str());
}

void BM_RawRuleLog(benchmark::State& state) { rawRuleLog(state, false); }
void BM_RawRuleLogSavepoints(benchmark::State& state) { rawRuleLog(state, true); }

void BM_StoreRuleLogRead(benchmark::State& state) {
  timeStoreRead(state, kLogRows, [](ProfileRDAImpl& store) {
    return store.getBusinessRuleLog(kReadLogTable, 0, false);
  });
}

void BM_RawRuleLogRead(benchmark::State& state) {
  timeRawRead(state, kLogRows, "rulelogread", {int64_t{kReadLogTable}, int64_t{0}});
}

void writeArguments(benchmark::internal::Benchmark* benchmark) {
  zrbench::manualMicroseconds(
      zrbench::sizeArguments(benchmark, "fields", {kSmallRunFields, kRunFields, kLargeRunFields}));
}

void rawSavepointArguments(benchmark::internal::Benchmark* benchmark) {
  zrbench::manualMicroseconds(
      zrbench::sizeArguments(benchmark, "fields", {kRunFields}, {zrbench::kPostgresEngine}));
}

const int kSmallDetailRows = static_cast<int>(zrbench::scaled(1000));
const int kDetailRows = static_cast<int>(zrbench::scaled(100000));

// Both engines at a small and a large row count, timed once each by the case itself.
void rowsOnBothEngines(benchmark::internal::Benchmark* benchmark, int smallRows, int largeRows) {
  zrbench::manualMicroseconds(zrbench::sizeArguments(benchmark, "rows", {smallRows, largeRows}));
}

// PostgreSQL alone at the large row count: the raw run under per-statement savepoints.
void rowsUnderSavepoints(benchmark::internal::Benchmark* benchmark, int rows) {
  zrbench::manualMicroseconds(
      zrbench::sizeArguments(benchmark, "rows", {rows}, {zrbench::kPostgresEngine}));
}

void detailArguments(benchmark::internal::Benchmark* benchmark) {
  rowsOnBothEngines(benchmark, kSmallDetailRows, kDetailRows);
}

void detailSavepointArguments(benchmark::internal::Benchmark* benchmark) {
  rowsUnderSavepoints(benchmark, kDetailRows);
}

void readArguments(benchmark::internal::Benchmark* benchmark) {
  zrbench::sizeRuns(benchmark, "fields", {kReadFields}, 20);
}

void ruleLogArguments(benchmark::internal::Benchmark* benchmark) {
  rowsOnBothEngines(benchmark, kSmallLogRows, kLogRows);
}

void rawRuleLogSavepointArguments(benchmark::internal::Benchmark* benchmark) {
  rowsUnderSavepoints(benchmark, kLogRows);
}

void ruleLogReadArguments(benchmark::internal::Benchmark* benchmark) {
  zrbench::sizeRuns(benchmark, "rows", {kLogRows}, 5);
}

BENCHMARK(BM_RawWriteRun)->Apply(writeArguments);
BENCHMARK(BM_RawWriteRunSavepoints)->Apply(rawSavepointArguments);
BENCHMARK(BM_StoreWriteRun)->Apply(writeArguments);
BENCHMARK(BM_RawGetFields)->Apply(readArguments);
BENCHMARK(BM_StoreGetFields)->Apply(readArguments);
BENCHMARK(BM_RawSummary)->Apply(readArguments);
BENCHMARK(BM_StoreSummary)->Apply(readArguments);
BENCHMARK(BM_RawCategorySummary)->Apply(readArguments);
BENCHMARK(BM_StoreCategorySummary)->Apply(readArguments);
BENCHMARK(BM_StoreSummaryBesideOtherRuns)->Apply(readArguments);
BENCHMARK(BM_StoreCategorySummaryBesideOtherRuns)->Apply(readArguments);
BENCHMARK(BM_RawDetails)->Apply(detailArguments);
BENCHMARK(BM_RawDetailsSavepoints)->Apply(detailSavepointArguments);
BENCHMARK(BM_StoreDetails)->Apply(detailArguments);
BENCHMARK(BM_RawRuleLog)->Apply(ruleLogArguments);
BENCHMARK(BM_RawRuleLogSavepoints)->Apply(rawRuleLogSavepointArguments);
BENCHMARK(BM_StoreRuleLog)->Apply(ruleLogArguments);
BENCHMARK(BM_RawRuleLogRead)->Apply(ruleLogReadArguments);
BENCHMARK(BM_StoreRuleLogRead)->Apply(ruleLogReadArguments);

}  // namespace

int main(int argc, char** argv) {
  return zrbench::runWithSetup<Setup>(argc, argv, setup, [&](Setup& state, std::string*) {
    zrbench::prepareEngines(state.engines, prepareSqlite, preparePostgres);
    for (const auto& [engine, name] : zrbench::engineLabels()) {
      const std::string e = "/engine:" + std::to_string(engine);
      const std::string run = e + "/fields:" + std::to_string(kRunFields);
      const std::string read = e + "/fields:" + std::to_string(kReadFields);
      zrbench::compare({name + ", write a run (per field)", "BM_StoreWriteRun" + run,
                        "BM_RawWriteRun" + run, 1.5, "fields", 1});
      if (engine == kPostgres) {
        zrbench::compare({name + ", write a run beside raw with SAVEPOINT/RELEASE",
                          "BM_StoreWriteRun" + run, "BM_RawWriteRunSavepoints" + run, 1.5, "fields",
                          1});
      }
      zrbench::compare({name + ", growth: per field at 100,000 beside 1,000",
                        "BM_StoreWriteRun" + e + "/fields:" + std::to_string(kLargeRunFields),
                        "BM_StoreWriteRun" + e + "/fields:" + std::to_string(kSmallRunFields), 1.5,
                        "fields", 1});
      zrbench::compare({name + ", getFields (27 columns)", "BM_StoreGetFields" + read,
                        "BM_RawGetFields" + read, 1.5, "rows", static_cast<double>(kReadFields)});
      zrbench::compare({name + ", getTableFieldSummary", "BM_StoreSummary" + read,
                        "BM_RawSummary" + read, 1.5, "rows", static_cast<double>(kReadFields)});
      const std::string details = e + "/rows:" + std::to_string(kDetailRows);
      zrbench::compare({name + ", insertPercentile + insertOutlier (per row)",
                        "BM_StoreDetails" + details, "BM_RawDetails" + details, 1.5, "rows", 1});
      if (engine == kPostgres) {
        zrbench::compare({name + ", details beside raw with SAVEPOINT/RELEASE",
                          "BM_StoreDetails" + details, "BM_RawDetailsSavepoints" + details, 1.5,
                          "rows", 1});
      }
      zrbench::compare(
          {name + ", growth: details per row at 100,000 beside 1,000", "BM_StoreDetails" + details,
           "BM_StoreDetails" + e + "/rows:" + std::to_string(kSmallDetailRows), 1.5, "rows", 1});
      zrbench::compare({name + ", getCategoryFieldSummary", "BM_StoreCategorySummary" + read,
                        "BM_RawCategorySummary" + read, 1.5, "rows",
                        static_cast<double>(kReadFields)});
      zrbench::compare({name + ", category summary beside other runs' FLDRDA rows",
                        "BM_StoreCategorySummaryBesideOtherRuns" + read,
                        "BM_StoreCategorySummary" + read, 1.5, "rows",
                        static_cast<double>(kReadFields)});
      zrbench::compare({name + ", summary beside other runs' FLDRDA rows",
                        "BM_StoreSummaryBesideOtherRuns" + read, "BM_StoreSummary" + read, 1.5,
                        "rows", static_cast<double>(kReadFields)});
      const std::string log = e + "/rows:" + std::to_string(kLogRows);
      zrbench::compare({name + ", business-rule row log (per row)", "BM_StoreRuleLog" + log,
                        "BM_RawRuleLog" + log, engine == kPostgres ? 0.0 : 1.5, "rows", 1});
      if (engine == kPostgres) {
        zrbench::compare({name + ", row log beside raw with SAVEPOINT/RELEASE",
                          "BM_StoreRuleLog" + log, "BM_RawRuleLogSavepoints" + log, 1.5, "rows",
                          1});
      }
      zrbench::compare(
          {name + ", growth: row log per row at 100,000 beside 1,000", "BM_StoreRuleLog" + log,
           "BM_StoreRuleLog" + e + "/rows:" + std::to_string(kSmallLogRows), 1.5, "rows", 1});
      zrbench::compare({name + ", getBusinessRuleLog", "BM_StoreRuleLogRead" + log,
                        "BM_RawRuleLogRead" + log, 1.5, "rows", static_cast<double>(kLogRows)});
    }
    return true;
  });
}
