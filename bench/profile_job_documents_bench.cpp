// Profile jobs as documents beside the same rows read raw, in the same run:
//  - export: exportObject of a profile job whose document holds about 1,000 and about 100,000
//    objects (two data sources; tables of 150 fields with two metrics each, a table metric with
//    its custom metric and two field maps, a table rule of one rule with a field), the document
//    made and written as text;
//  - raw: the rows the export reads, read by the same statements (every column, the same
//    conditions) prepared once through sqlite3 or libpq in one transaction, walked parent by
//    parent as the export walks them and copied into memory as texts.
// Also each size beside the other (proportional is linear).
//
// The rows are seeded by INSERT ... SELECT over a series, under ids far above the counters, so
// they are what a profile job defined through the profile store holds.
//
// The SQLite file (in memory-backed storage where there is some) always runs; PostgreSQL runs when
// ZR_TEST_PG names a server. ZR_BENCH_SCALE scales the larger job's table count.

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/support/bench_support.h"
#include "zorvanex/zorvanex.h"

namespace {

enum EngineKind : int { kSqlite = 0, kPostgres = 1 };
enum Size : int { kSmall = 0, kLarge = 1 };

constexpr int kFieldsPerTable = 150;
constexpr int kMetricsPerField = 2;
// Objects of one table in the document: the table, its fields and their metrics, the table
// metric with its custom metric and two field maps, the table rule with its field.
constexpr int kObjectsPerTable = 1 + kFieldsPerTable * (1 + kMetricsPerField) + 4 + 2;
// Tables of the two jobs: about 1,000 and about 100,000 objects.
const int kTableCounts[2] = {2, static_cast<int>(zrbench::scaled(100000) / kObjectsPerTable)};
constexpr int kRuleId = 900001;
constexpr int kCustomMetricId = 900002;

// The job of a size: its id and the base of every id of its rows.
int jobIdOf(int size) { return 1000000 * (size + 1); }
std::string uuidOf(int size) { return "bench-job-" + std::to_string(size); }

using Row = std::vector<std::optional<std::string>>;
struct Rows {
  std::vector<std::string> columns;
  std::vector<Row> rows;
  // The column's position (-1: absent).
  int column(const std::string& name) const {
    for (size_t i = 0; i < columns.size(); ++i)
      if (columns[i] == name) return static_cast<int>(i);
    return -1;
  }
  const std::string& value(size_t row, int column) const {
    static const std::string empty;
    const auto& cell = rows[row][static_cast<size_t>(column)];
    return cell ? *cell : empty;
  }
};

// The reads of the export, in the order of Read: table key and condition.
enum Read : int {
  kJob,
  kCharts,
  kAlerts,
  kDsns,
  kTables,
  kTableMetrics,
  kCustomMetric,
  kFieldMaps,
  kFields,
  kFieldMetrics,
  kFieldProperties,
  kFieldLinks,
  kTableRules,
  kRule,
  kTableRuleFields,
  kFieldCfgs,
  kGlobalMetrics,
  kKeyValues,
  kRdaCfgs,
  kReadCount,
};
struct ReadText {
  const char* table;
  const char* where;
};
constexpr ReadText kReads[kReadCount] = {
    {"JSETUP", "SU_ID=?"},
    {"JCHART", "SU_ID=?"},
    {"JALERT", "SU_ID=?"},
    {"JDSN", "SU_ID=?"},
    {"JTABLE", "DSN_ID=?"},
    {"JTBLME", "TBL_ID=?"},
    {"CUSTM", "CM_ID=?"},
    {"JCMDMA", "SU_ID=? AND TBL_ID=?"},
    {"JFLD", "DSN_ID=? AND TBL_ID=?"},
    {"JFLDME", "DSN_ID=? AND TBL_ID=? AND FLD_ID=?"},
    {"JFLDPR", "DSN_ID=? AND TBL_ID=? AND FLD_ID=?"},
    {"JLNKFL", "FLD_ID=?"},
    {"JTBLRU", "TBL_ID=?"},
    {"RULE", "RU_ID=?"},
    {"JTBLMA", "TBL_ID=? AND BR_ID=? AND SEQ_ID=?"},
    {"JFRDA", "SU_ID=?"},
    {"JGMET", "SU_ID=?"},
    {"JKEYVL", "SU_ID=?"},
    {"JRCFGS", "SU_ID=?"},
};

// The reads on one engine, prepared once.
class RawSide {
 public:
  virtual ~RawSide() = default;
  virtual bool exec(const std::string& sql, std::string* error) = 0;
  // The rows of a read; false with the engine's text in error.
  virtual bool read(Read which, const std::vector<std::string>& values, Rows& out,
                    std::string* error) = 0;
};

class RawSqlite final : public RawSide {
 public:
  ~RawSqlite() override {
    for (sqlite3_stmt* statement : statements_) sqlite3_finalize(statement);
    sqlite3_close_v2(db_);
  }

  bool open(const std::string& path, const std::vector<std::string>& texts, std::string* error) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
      return fail(error);
    }
    sqlite3_busy_timeout(db_, 2000);
    for (const std::string& text : texts) {
      sqlite3_stmt* statement = nullptr;
      if (sqlite3_prepare_v2(db_, text.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        return fail(error);
      statements_.push_back(statement);
    }
    return true;
  }

  bool exec(const std::string& sql, std::string* error) override {
    return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK || fail(error);
  }

  bool read(Read which, const std::vector<std::string>& values, Rows& out,
            std::string* error) override {
    sqlite3_stmt* statement = statements_[which];
    for (size_t i = 0; i < values.size(); ++i) {
      sqlite3_bind_text(statement, static_cast<int>(i) + 1, values[i].data(),
                        static_cast<int>(values[i].size()), SQLITE_TRANSIENT);
    }
    const int columns = sqlite3_column_count(statement);
    out.columns.clear();
    out.rows.clear();
    for (int column = 0; column < columns; ++column)
      out.columns.emplace_back(sqlite3_column_name(statement, column));
    int step;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
      Row& row = out.rows.emplace_back();
      row.reserve(static_cast<size_t>(columns));
      for (int column = 0; column < columns; ++column) {
        const unsigned char* text = sqlite3_column_text(statement, column);
        row.push_back(text == nullptr
                          ? std::nullopt
                          : std::optional<std::string>(reinterpret_cast<const char*>(text)));
      }
    }
    sqlite3_reset(statement);
    return step == SQLITE_DONE || fail(error);
  }

 private:
  bool fail(std::string* error) {
    *error = sqlite3_errmsg(db_);
    return false;
  }

  sqlite3* db_ = nullptr;
  std::vector<sqlite3_stmt*> statements_;
};

class RawPostgres final : public RawSide {
 public:
  explicit RawPostgres(PGconn* connection) : connection_(connection) {}

  bool open(const std::vector<std::string>& texts, std::string* error) {
    for (size_t i = 0; i < texts.size(); ++i) {
      const std::string name = "export" + std::to_string(i);
      if (!zrbench::pgPrepare(connection_, name.c_str(), zrbench::pgNumberedMarkers(texts[i]),
                              error))
        return false;
      names_.push_back(name);
    }
    return true;
  }

  bool exec(const std::string& sql, std::string* error) override {
    return zrbench::pgCommand(connection_, sql, error);
  }

  bool read(Read which, const std::vector<std::string>& values, Rows& out,
            std::string* error) override {
    std::vector<const char*> parameters;
    for (const std::string& value : values) parameters.push_back(value.c_str());
    PGresult* result =
        PQexecPrepared(connection_, names_[which].c_str(), static_cast<int>(parameters.size()),
                       parameters.data(), nullptr, nullptr, 0);
    if (PQresultStatus(result) != PGRES_TUPLES_OK) {
      *error = PQresultErrorMessage(result);
      PQclear(result);
      return false;
    }
    const int count = PQntuples(result);
    const int columns = PQnfields(result);
    out.columns.clear();
    out.rows.clear();
    // The server names unquoted columns in lower case.
    for (int column = 0; column < columns; ++column) {
      std::string name = PQfname(result, column);
      for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      out.columns.push_back(name);
    }
    out.rows.reserve(static_cast<size_t>(count));
    for (int r = 0; r < count; ++r) {
      Row& row = out.rows.emplace_back();
      row.reserve(static_cast<size_t>(columns));
      for (int column = 0; column < columns; ++column) {
        row.push_back(PQgetisnull(result, r, column)
                          ? std::nullopt
                          : std::optional<std::string>(PQgetvalue(result, r, column)));
      }
    }
    PQclear(result);
    return true;
  }

 private:
  PGconn* connection_;
  std::vector<std::string> names_;
};

struct Engine {
  ZrReleasePtr<RepositoryAdmin> admin;
  ZrReleasePtr<Repository> repository;
  ZrReleasePtr<RepositoryImportExportManager> manager;
  std::unique_ptr<RawSide> raw;
  std::string skipReason;
  long objects[2] = {0, 0};  // objects of each size's document
};

struct Setup {
  std::unique_ptr<zrbench::TempFolder> folder;
  zrbench::PgPlace place;
  Engine engines[2];
};
Setup* setup = nullptr;

std::string tableName(Repository& repository, const char* key) {
  ZrbString out;
  repository.getTableName(ZrbString(key), true, &out, nullptr);
  return out.str();
}

// The rows of a series 1..count as the engine writes them; n is the column.
std::string series(bool server, int64_t count) {
  return server ? "SELECT n FROM generate_series(1, " + std::to_string(count) + ") AS g(n)"
                : "WITH RECURSIVE g(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM g WHERE n < " +
                      std::to_string(count) + ") SELECT n FROM g";
}

// The rows of the job of a size: two data sources, tables alternating between them, each with
// its fields and their metrics, a table metric with two field maps and a table rule with a field.
bool seedJob(Engine& engine, bool server, int size, int folderId, std::string* error) {
  Repository& repository = *engine.repository;
  const auto t = [&](const char* key) { return tableName(repository, key); };
  const std::string job = std::to_string(jobIdOf(size));
  const std::string fields = std::to_string(kFieldsPerTable);
  // Ids: data sources job+1, job+2; table i (1..) job+1000+i; its table metric job+200000+i,
  // its table rule job+300000+i; field n (1..) job+400000+n.
  const std::string tableOfField = "((n - 1) / " + fields + " + 1)";
  const std::string dsnOfTable = "(" + job + " + 1 + (n - 1) % 2)";
  const std::string dsnOfField = "(" + job + " + 1 + (" + tableOfField + " - 1) % 2)";
  const std::string fieldRows = std::to_string(kTableCounts[size] * kFieldsPerTable);
  const std::vector<std::string> statements = {
      "INSERT INTO " + t("JSETUP") +
          " (SU_ID, SU_NAME, SU_DESC, SU_UUID, SU_CRDAT, SU_EDDAT, SU_CRUSR, SU_EDUSR, FLDR_ID) "
          "VALUES (" +
          job + ", 'bench job " + std::to_string(size) + "', 'a job', '" + uuidOf(size) +
          "', 46000.5, 46001.5, 'bench', 'bench', " + std::to_string(folderId) + ")",
      "INSERT INTO " + t("JDSN") + " (DSN_ID, DSN_NAME, DSN_CONN, DSN_TEXT, SU_ID) SELECT " + job +
          " + n, 'SOURCE_' || n, 'DSN=bench', '', " + job + " FROM (" + series(server, 2) + ") s",
      "INSERT INTO " + t("JTABLE") +
          " (TBL_ID, DSN_ID, TBL_NAME, TBL_SCH, FLTR, FLTR_E, FLTR_S, SAMP_INT, FNAME, DELIM, "
          "TXT_QUAL, SKIP_ROW, REC_WDTH, MAX_ROW, TRUNC, EOL, ENC, USE_BOM, SU_ID, TBL_CAT) "
          "SELECT " +
          job + " + 1000 + n, " + dsnOfTable +
          ", 'TABLE_' || n, 'dbo', '', '', '', 0, '', '', '', 0, 0, 0, 'N', 0, 0, 'N', " + job +
          ", 'cat' FROM (" + series(server, kTableCounts[size]) + ") s",
      "INSERT INTO " + t("JFLD") +
          " (FLD_ID, DSN_ID, TBL_ID, FLD_NAME, MET_OVRD, ORD_POS, SU_ID) SELECT " + job +
          " + 400000 + n, " + dsnOfField + ", " + job + " + 1000 + " + tableOfField +
          ", 'FIELD_' || n, '', (n - 1) % " + fields + " + 1, " + job + " FROM (" +
          series(server, std::stoll(fieldRows)) + ") s",
      "INSERT INTO " + t("JFLDME") +
          " (FLD_ID, DSN_ID, TBL_ID, MET_NAME, MET_VAL, SU_ID) SELECT FLD_ID, DSN_ID, TBL_ID, "
          "'NULLS', '1', SU_ID FROM " +
          t("JFLD") + " WHERE SU_ID=" + job +
          " UNION ALL SELECT FLD_ID, DSN_ID, TBL_ID, 'MAX', "
          "'99', SU_ID FROM " +
          t("JFLD") + " WHERE SU_ID=" + job,
      "INSERT INTO " + t("JTBLME") + " (SEQ_ID, TBL_ID, CM_NAME, CM_UID, SU_ID, CM_ID) SELECT " +
          job + " + 200000 + n, " + job + " + 1000 + n, 'Total', 'metric-uid', " + job + ", " +
          std::to_string(kCustomMetricId) + " FROM (" + series(server, kTableCounts[size]) + ") s",
      "INSERT INTO " + t("JCMDMA") +
          " (SEQ_ID, TBL_ID, CM_NAME, CM_IN, CM_OUT, CM_FLD, CM_TYPE, SU_ID, CM_ID) SELECT "
          "SEQ_ID, TBL_ID, CM_NAME, 'IN', '', 'FIELD_1', 'I', SU_ID, CM_ID FROM " +
          t("JTBLME") + " WHERE SU_ID=" + job +
          " UNION ALL SELECT SEQ_ID, TBL_ID, CM_NAME, 'OUT', '', 'FIELD_2', 'O', SU_ID, CM_ID "
          "FROM " +
          t("JTBLME") + " WHERE SU_ID=" + job,
      "INSERT INTO " + t("JTBLRU") +
          " (SEQ_ID, TBL_ID, BR_NAME, LOG_FLAG, LOG_TH, BR_UID, SU_ID, BR_ID) SELECT " + job +
          " + 300000 + n, " + job + " + 1000 + n, 'bench rule', 1, 0, 'table-rule-' || n, " + job +
          ", " + std::to_string(kRuleId) + " FROM (" + series(server, kTableCounts[size]) + ") s",
      "INSERT INTO " + t("JTBLMA") +
          " (SEQ_ID, TBL_ID, BR_NAME, FLD_NAME, BR_FLD, SU_ID, BR_ID) SELECT SEQ_ID, TBL_ID, "
          "BR_NAME, 'FIELD_1', 'INPUT', SU_ID, BR_ID FROM " +
          t("JTBLRU") + " WHERE SU_ID=" + job,
  };
  for (const std::string& statement : statements)
    if (!engine.raw->exec(statement, error)) return false;
  return true;
}

// The rule and the custom metric every table rule and table metric name.
bool seedShared(Engine& engine, int folderId, std::string* error) {
  Repository& repository = *engine.repository;
  return engine.raw->exec("INSERT INTO " + tableName(repository, "RULE") +
                              " (RU_ID, RU_UUID, RU_DESC, FLDR_ID, RU_COMM) VALUES (" +
                              std::to_string(kRuleId) + ", 'bench-rule', 'bench rule', " +
                              std::to_string(folderId) + ", 'a rule')",
                          error) &&
         engine.raw->exec("INSERT INTO " + tableName(repository, "CUSTM") +
                              " (CM_ID, CM_DESC, CM_UUID) VALUES (" +
                              std::to_string(kCustomMetricId) + ", 'Total', 'metric-uuid')",
                          error);
}

std::vector<std::string> readTexts(Repository& repository) {
  std::vector<std::string> texts;
  for (const ReadText& read : kReads) {
    texts.push_back("SELECT * FROM " + tableName(repository, read.table) + " WHERE " + read.where);
  }
  return texts;
}

// The raw export: every read of the export, parent by parent; the number of rows read.
class RawExport {
 public:
  RawExport(RawSide& raw, std::string* error) : raw_(raw), error_(error) {}

  long run(int jobId) {
    rows_ = 0;
    const std::string job = std::to_string(jobId);
    if (!raw_.exec("BEGIN", error_)) return -1;
    bool ok = list(kJob, {job}) && list(kCharts, {job}) && list(kAlerts, {job});
    Rows dsns;
    ok = ok && read(kDsns, {job}, dsns);
    for (size_t d = 0; ok && d < dsns.rows.size(); ++d) {
      const std::string dsn = dsns.value(d, dsns.column("DSN_ID"));
      Rows tables;
      ok = read(kTables, {dsn}, tables);
      for (size_t t = 0; ok && t < tables.rows.size(); ++t) {
        ok = table(job, dsn, tables.value(t, tables.column("TBL_ID")));
      }
    }
    ok = ok && list(kFieldCfgs, {job}) && list(kGlobalMetrics, {job}) && list(kKeyValues, {job}) &&
         list(kRdaCfgs, {job});
    if (!raw_.exec("COMMIT", error_)) return -1;
    return ok ? rows_ : -1;
  }

 private:
  bool table(const std::string& job, const std::string& dsn, const std::string& table) {
    Rows metrics;
    if (!read(kTableMetrics, {table}, metrics)) return false;
    for (size_t m = 0; m < metrics.rows.size(); ++m) {
      if (!list(kCustomMetric, {metrics.value(m, metrics.column("CM_ID"))}) ||
          !list(kFieldMaps, {job, table}))
        return false;
    }
    Rows fields;
    if (!read(kFields, {dsn, table}, fields)) return false;
    for (size_t f = 0; f < fields.rows.size(); ++f) {
      const std::string field = fields.value(f, fields.column("FLD_ID"));
      if (!list(kFieldMetrics, {dsn, table, field}) ||
          !list(kFieldProperties, {dsn, table, field}) || !list(kFieldLinks, {field}))
        return false;
    }
    Rows rules;
    if (!read(kTableRules, {table}, rules)) return false;
    for (size_t r = 0; r < rules.rows.size(); ++r) {
      const std::string rule = rules.value(r, rules.column("BR_ID"));
      if (!list(kRule, {rule}) ||
          !list(kTableRuleFields, {table, rule, rules.value(r, rules.column("SEQ_ID"))}))
        return false;
    }
    return true;
  }
  bool read(Read which, const std::vector<std::string>& values, Rows& out) {
    if (!raw_.read(which, values, out, error_)) return false;
    rows_ += static_cast<long>(out.rows.size());
    return true;
  }
  bool list(Read which, const std::vector<std::string>& values) {
    Rows out;
    return read(which, values, out);
  }

  RawSide& raw_;
  std::string* error_;
  long rows_ = 0;
};

bool prepare(Engine& engine, bool server, const std::string& connection, const std::string& owner,
             std::string* error) {
  engine.admin.reset(createRepositoryAdmin(kRepositoryAdminNoListFile, nullptr));
  const bool created = server ? engine.admin->createRepository(connection, owner)
                              : engine.admin->createFileRepository(connection);
  if (created) {
    engine.repository.reset(server ? engine.admin->openRepository(connection, owner, true)
                                   : engine.admin->openFileRepository(connection, true));
  }
  if (engine.repository == nullptr) {
    *error = "no repository: " + engine.admin->getErrorMessage().str();
    return false;
  }
  engine.manager.reset(engine.repository->getImportExportManager());
  ZrReleasePtr<RepositoryFolderManager> folders(engine.repository->getFolderManager());
  if (engine.manager == nullptr || folders == nullptr) {
    *error = "no import/export manager or folder manager";
    return false;
  }
  int folderId = -1;
  if (!folders->createFolder(0, "Jobs", folderId)) {
    *error = "folder: " + folders->getLastError().str();
    return false;
  }
  const std::vector<std::string> texts = readTexts(*engine.repository);
  if (server) {
    auto raw = std::make_unique<RawPostgres>(setup->place.raw());
    if (!raw->open(texts, error)) return false;
    engine.raw = std::move(raw);
  } else {
    auto raw = std::make_unique<RawSqlite>();
    if (!raw->open(connection, texts, error)) return false;
    engine.raw = std::move(raw);
  }
  if (!seedShared(engine, folderId, error)) return false;
  for (int size : {kSmall, kLarge}) {
    if (!seedJob(engine, server, size, folderId, error)) return false;
    ZrbString document;
    ZrbString failure;
    if (!engine.manager->exportObject(jobIdOf(size), "ProfileJob", uuidOf(size), document, failure,
                                      nullptr)) {
      *error = "export: " + failure.str();
      return false;
    }
    const std::string text = document.str();
    long objects = 0;
    for (size_t at = text.find("<object "); at != std::string::npos;
         at = text.find("<object ", at + 1))
      ++objects;
    engine.objects[size] = objects;
  }
  return true;
}

Engine* engineOf(benchmark::State& state) {
  Engine& engine = setup->engines[state.range(0)];
  if (engine.raw == nullptr) {
    state.SkipWithError(engine.skipReason.c_str());
    return nullptr;
  }
  return &engine;
}

void BM_LibraryExport(benchmark::State& state) {
  Engine* engine = engineOf(state);
  if (engine == nullptr) return;
  const int size = static_cast<int>(state.range(1));
  std::string failure;
  for (auto _ : state) {
    ZrbString document;
    ZrbString error;
    if (!engine->manager->exportObject(jobIdOf(size), "ProfileJob", uuidOf(size), document, error,
                                       nullptr))
      failure = error.str();
  }
  if (!failure.empty()) state.SkipWithError(failure.c_str());
  zrbench::setRate(state, "objects", static_cast<double>(engine->objects[size]));
}

void BM_RawExportReads(benchmark::State& state) {
  Engine* engine = engineOf(state);
  if (engine == nullptr) return;
  const int size = static_cast<int>(state.range(1));
  std::string error;
  long rows = 0;
  for (auto _ : state) rows = RawExport(*engine->raw, &error).run(jobIdOf(size));
  if (rows < 0) state.SkipWithError(("raw: " + error).c_str());
  state.counters["rows"] = static_cast<double>(rows);
  zrbench::setRate(state, "objects", static_cast<double>(engine->objects[size]));
}

void arguments(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"engine", "size"});
  for (const int engine : {kSqlite, kPostgres}) {
    benchmark->Args({engine, kSmall})->Args({engine, kLarge});
  }
  benchmark->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
}

BENCHMARK(BM_RawExportReads)->Apply(arguments);
BENCHMARK(BM_LibraryExport)->Apply(arguments);

void compareEngine(int engineKind, const std::string& name) {
  const Engine& engine = setup->engines[engineKind];
  const auto args = [&](int size) {
    return "/engine:" + std::to_string(engineKind) + "/size:" + std::to_string(size);
  };
  for (const int size : {kSmall, kLarge}) {
    const double objects = static_cast<double>(engine.objects[size]);
    zrbench::compare({name + ", export of " + std::to_string(engine.objects[size]) + " objects",
                      "BM_LibraryExport" + args(size), "BM_RawExportReads" + args(size), 3.0,
                      "objects", objects});
  }
  const double linear = engine.objects[kSmall] > 0 ? static_cast<double>(engine.objects[kLarge]) /
                                                         static_cast<double>(engine.objects[kSmall])
                                                   : 0;
  zrbench::compare({name + ", export large beside small (linear: x" +
                        std::to_string(static_cast<int>(linear)) + ")",
                    "BM_LibraryExport" + args(kLarge), "BM_LibraryExport" + args(kSmall), linear});
  zrbench::compare({name + ", export large beside small, raw", "BM_RawExportReads" + args(kLarge),
                    "BM_RawExportReads" + args(kSmall)});
}

}  // namespace

int main(int argc, char** argv) {
  Setup state;
  setup = &state;
  return zrbench::runBenchmarks(
      argc, argv,
      [&](std::string*) {
        std::string error;
        state.folder = std::make_unique<zrbench::TempFolder>(true);
        Engine& file = state.engines[kSqlite];
        if (!prepare(file, false, state.folder->file("jobs.db"), "", &error)) {
          file.raw.reset();
          file.skipReason = "SQLite setup: " + error;
        }
        error.clear();
        Engine& server = state.engines[kPostgres];
        if (zrbench::pgServer().empty()) {
          server.skipReason = "ZR_TEST_PG names no PostgreSQL server";
        } else if (!state.place.open("JOBDOCS", &error) ||
                   !prepare(server, true, zrbench::pgServer(), state.place.schema() + ".",
                            &error)) {
          server.raw.reset();
          server.skipReason = "PostgreSQL setup: " + error;
        }
        compareEngine(kSqlite, "SQLite file");
        compareEngine(kPostgres, "PostgreSQL");
        return true;
      },
      [&] {
        for (Engine& engine : state.engines) {
          engine.raw.reset();
          engine.manager.reset();
          engine.repository.reset();
          engine.admin.reset();
        }
        state.folder.reset();
      });
}
