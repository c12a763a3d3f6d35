// The profile store's deletes beside the raw engine doing the same deletes in the same run:
//  - deleteReport of a report of three runs, each of 2,000 fields in 20 tables, with 100 shared
//    frequency rows a field and a row or a few in every other table a run owns (percentiles,
//    outliers, notes, properties, patterns, match codes, key analyses, categories, redundant-data
//    fields and results, alerts, outputs, row logs, charts);
//  - deleteProfileJob of the job that report belongs to, with its definition (a part row per
//    field and per table in the J tables);
//  - deleteReport of a run of 1,000 fields each with a frequency table of its own (the drops).
// The raw side opens one transaction and runs the same id SELECTs and DELETEs of 500 bound ids,
// each prepared once before the clock runs (a last short batch repeats its last id), through
// sqlite3 or libpq; the job delete adds the J-table DELETEs and the report's detach, the drops
// one DROP TABLE a field. Every delete meets another report and job of the same size beside it.
// Each timed delete gets a report of its own, seeded by set-wise INSERT ... SELECT before the
// clock runs, and is checked to leave nothing of it.
//
// Growth: a report of one run of 1,000 and of 100,000 fields (a row in each field table), beside
// another of that size: time per field. The cascade keys without an index are printed with the
// engine's plan of each statement. Every field has a note, so a delete by field ids reads all the
// repository's notes once a batch unless FLDNOT.FLD_ID is indexed: the deletes run with the
// catalogue's indexes alone, with that key indexed as the table set PROFILEIX indexes it, and with
// every unindexed key indexed.
//
// The SQLite file (in memory-backed storage where there is some) always runs; PostgreSQL runs when
// ZR_TEST_PG names a server (eval "$(scripts/start-postgres.sh start)"). ZR_BENCH_SCALE scales the
// field counts.

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/support/bench_support.h"
#include "dataaccess/repos_data_access.h"
#include "stores/profile/profile_rdaimpl.h"

namespace {

enum Engine : int { kSqlite = 0, kPostgres = 1 };

// The shape of a seeded report.
struct Shape {
  int runs = 3;
  int fields = 2000;       // a run
  int frequencies = 100;   // shared rows a field
  bool ownTables = false;  // each field's frequencies in a table of its own instead
};
constexpr int kFieldsPerTable = 100;
constexpr int kIdsPerStatement = 500;
// Ids of a seeded report lie in [base, base + kStride).
constexpr int kStride = 1000000;

const Shape kReport{3, static_cast<int>(zrbench::scaled(2000)), 100, false};
const Shape kDrops{1, static_cast<int>(zrbench::scaled(1000)), 1, true};
const Shape kSmallGrowth{1, static_cast<int>(zrbench::scaled(1000)), 1, false};
const Shape kLargeGrowth{1, static_cast<int>(zrbench::scaled(100000)), 1, false};

// The tables a run and a report own, parent before child, as the store's cascade walks them: a
// table's rows go by the ids of its parent key, after the ids of its child key are read.
struct Step {
  const char* table;
  const char* child;
  const char* parent;
};
constexpr Step kSteps[] = {
    {"JOB", nullptr, "JOB_ID"},    {"JOBCFG", nullptr, "JOB_ID"}, {"RDACFG", nullptr, "JOB_ID"},
    {"FLDRDA", nullptr, "JOB_ID"}, {"RDARES", nullptr, "JOB_ID"}, {"ALERT", "AL_ID", "JOB_ID"},
    {"ALPROP", nullptr, "AL_ID"},  {"DSN", "DSN_ID", "JOB_ID"},   {"TBL", "TBL_ID", "DSN_ID"},
    {"TBLNOT", nullptr, "TBL_ID"}, {"EXELOG", nullptr, "TBL_ID"}, {"PBROUT", nullptr, "TBL_ID"},
    {"PBRLOG", nullptr, "TBL_ID"}, {"PCMOUT", "CM_ID", "TBL_ID"}, {"FLD", "FLD_ID", "TBL_ID"},
    {"FLDPRP", nullptr, "FLD_ID"}, {"PATDST", nullptr, "FLD_ID"}, {"PTILE", nullptr, "FLD_ID"},
    {"FLDNOT", nullptr, "FLD_ID"}, {"MCDIST", nullptr, "FLD_ID"}, {"PKFK", nullptr, "FLD_ID"},
    {"OUTLR", nullptr, "FLD_ID"},  {"REDUN2", nullptr, "FLD_ID"}, {"FLDRDA", nullptr, "FLD_ID"},
    {"FRQDST", nullptr, "FLD_ID"}, {"FLDGCM", nullptr, "FLD_ID"}, {"CHT", "CH_ID", "RPT_ID"},
    {"CHTDAT", nullptr, "CH_ID"},  {"CHTTAB", nullptr, "CH_ID"},  {"CHTCAT", nullptr, "CH_ID"},
};
constexpr const char* kJobParts[] = {"JFRDA",  "JRCFGS", "JFLD",   "JTBLMA", "JTBLRU", "JLNKFL",
                                     "JFLDME", "JTABLE", "JDSN",   "JGMET",  "JKEYVL", "JCMDMA",
                                     "JTBLME", "JCHPRP", "JCHART", "JALPRP", "JALERT", "JFLDPR"};
// The cascade keys that have no index of their own.
struct Key {
  const char* table;
  const char* column;
};
constexpr Key kUnindexedKeys[] = {{"FLDNOT", "FLD_ID"}, {"DSN", "JOB_ID"},    {"ALERT", "JOB_ID"},
                                  {"RDACFG", "JOB_ID"}, {"FLDRDA", "JOB_ID"}, {"RDARES", "JOB_ID"},
                                  {"TBLNOT", "TBL_ID"}, {"EXELOG", "TBL_ID"}};

std::string n(int64_t value) { return std::to_string(value); }
// The name of statement i of a kind ('c' a child-id read, 'd' a delete, 'j' a job part's delete).
std::string statementName(char kind, size_t i) {
  std::string name(1, kind);
  name += std::to_string(i);
  return name;
}
std::string markers(bool server, int count, int first = 1) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += (i == 0 ? "" : ",") + (server ? "$" + n(first + i) : std::string("?"));
  }
  return text;
}

// The raw side: one connection, statements prepared once by name.
class Raw {
 public:
  virtual ~Raw() = default;
  virtual bool command(const std::string& sql, std::string* error) = 0;
  virtual bool prepare(const std::string& name, const std::string& sql, std::string* error) = 0;
  // Runs a prepared statement with integer values; a query's first column is appended to ids.
  virtual bool run(const std::string& name, const std::vector<int64_t>& values,
                   std::vector<int64_t>* ids, std::string* error) = 0;
  // The engine's plan of a statement, one line a step.
  virtual std::string plan(const std::string& sql) = 0;
};

class RawSqlite final : public Raw {
 public:
  bool open(const std::string& path, std::string* error) {
    return raw_.open(path, error, false, 10000);
  }
  bool command(const std::string& sql, std::string* error) override {
    return raw_.exec(sql, error);
  }
  bool prepare(const std::string& name, const std::string& sql, std::string* error) override {
    return (statements_[name] = raw_.prepare(sql, error)) != nullptr;
  }
  bool run(const std::string& name, const std::vector<int64_t>& values, std::vector<int64_t>* ids,
           std::string* error) override {
    sqlite3_stmt* statement = statements_[name];
    for (size_t i = 0; i < values.size(); ++i) {
      sqlite3_bind_int64(statement, static_cast<int>(i) + 1, values[i]);
    }
    int step;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
      if (ids != nullptr) ids->push_back(sqlite3_column_int64(statement, 0));
    }
    sqlite3_reset(statement);
    return step == SQLITE_DONE || raw_.fail(error);
  }
  std::string plan(const std::string& sql) override {
    std::string error, text;
    sqlite3_stmt* statement = raw_.prepare("EXPLAIN QUERY PLAN " + sql, &error);
    while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
      text += reinterpret_cast<const char*>(sqlite3_column_text(statement, 3));
      text += "; ";
    }
    if (statement != nullptr) sqlite3_reset(statement);
    return text.empty() ? error : text;
  }

 private:
  zrbench::SqliteRaw raw_;
  std::map<std::string, sqlite3_stmt*> statements_;  // owned by raw_
};

class RawPostgres final : public Raw {
 public:
  explicit RawPostgres(PGconn* connection) : connection_(connection) {}
  bool command(const std::string& sql, std::string* error) override {
    return zrbench::pgCommand(connection_, sql, error);
  }
  bool prepare(const std::string& name, const std::string& sql, std::string* error) override {
    return zrbench::pgPrepare(connection_, name.c_str(), sql, error);
  }
  bool run(const std::string& name, const std::vector<int64_t>& values, std::vector<int64_t>* ids,
           std::string* error) override {
    std::vector<std::string> texts;
    texts.reserve(values.size());
    for (int64_t value : values) texts.push_back(n(value));
    std::vector<const char*> parameters;
    parameters.reserve(texts.size());
    for (const std::string& text : texts) parameters.push_back(text.c_str());
    PGresult* result = zrbench::pgExec(connection_, name.c_str(), parameters, false, error);
    if (result == nullptr) return false;
    for (int row = 0, rows = PQntuples(result); ids != nullptr && row < rows; ++row) {
      ids->push_back(std::atoll(PQgetvalue(result, row, 0)));
    }
    PQclear(result);
    return true;
  }
  std::string plan(const std::string& sql) override {
    PGresult* result = PQexec(connection_, ("EXPLAIN " + sql).c_str());
    std::string text;
    for (int row = 0, rows = PQntuples(result); row < rows; ++row) {
      text += PQgetvalue(result, row, 0);
      text += "; ";
    }
    PQclear(result);
    return text;
  }

 private:
  PGconn* connection_;
};

struct EngineSetup : zrbench::EngineState {
  ReposDataAccessPtr dataAccess;
  std::unique_ptr<ProfileRDAImpl, void (*)(ProfileRDAImpl*)> store{
      nullptr, [](ProfileRDAImpl* store) { store->release(); }};
  std::unique_ptr<Raw> raw;
  bool server = false;
  int nextBase = 1;     // the seed number of the next report
  std::string numbers;  // the numbers table NUMS: 0 .. the largest count of a seed
  std::map<std::string, std::string> names;  // table key: physical name
  const std::string& name(const std::string& key) {
    std::string& physical = names[key];
    if (physical.empty()) physical = dataAccess->getTableName(key, true).str();
    return physical;
  }
};

using Setup = zrbench::EnginePlaces<EngineSetup>;
Setup* setup = nullptr;

// --- Seeding ------------------------------------------------------------------------------------

// The statements that write a report with base id b of shape s, its job b with its definition,
// from the numbers table NUMS (0 .. the largest count - 1).
std::vector<std::string> seedStatements(EngineSetup& e, int b, const Shape& s) {
  const int tables = (s.fields + kFieldsPerTable - 1) / kFieldsPerTable;
  const std::string B = n(b), F = n(s.fields), T = n(tables), R = n(s.runs);
  const std::string last = n(b + s.runs * s.fields - 1);
  const std::string& nums = e.numbers;
  auto from = [&](const std::string& count) { return " FROM " + nums + " WHERE N < " + count; };
  auto fieldsOf = [&](const std::string& extra) {
    return " FROM " + e.name("FLD") + " f, " + nums + " x WHERE f.FLD_ID BETWEEN " + B + " AND " +
           last + " AND x.N < " + extra;
  };
  auto tablesOf = [&](const std::string& extra) {
    return " FROM " + e.name("TBL") + " t, " + nums + " x WHERE t.TBL_ID BETWEEN " + B + " AND " +
           n(b + s.runs * tables - 1) + " AND x.N < " + extra;
  };
  auto into = [&](const char* key, const std::string& rest) {
    return "INSERT INTO " + e.name(key) + " " + rest;
  };
  std::vector<std::string> sql = {
      into("REPORT", "(RPT_ID, FLDR_ID, RPT_NAME, RPT_CRDT, RPT_MODT, RPT_USER, SU_ID) VALUES (" +
                         B + ", 0, 'Report " + B + "', 45000, 45000, 'ann', " + B + ")"),
      into("JOB", "(JOB_ID, RPT_ID, JOB_DATE, JOB_DESC) SELECT " + B + " + N, " + B +
                      ", 45000, 'run'" + from(R)),
      into("JOBCFG", "(JOB_ID, JC_KEY, JC_VALUE) SELECT " + B + " + N, 'SAME_FREQ_TABLE', '" +
                         (s.ownTables ? "0" : "1") + "'" + from(R)),
      into("DSN", "(DSN_ID, JOB_ID, DSN_NAME, DSN_TF) SELECT " + B + " + N, " + B +
                      " + N, 'Sales', 'N'" + from(R)),
      into("TBL", "(TBL_ID, DSN_ID, TBL_NM, TBL_SCH, TBL_CAT, TBL_SINT) SELECT " + B + " + N, " +
                      B + " + N / " + T + ", 'T' || N, 'dbo', 'cat', 1" + from(n(s.runs * tables))),
      into("FLD", "(FLD_ID, DSN_ID, TBL_ID, FLD_NAME, FLD_TYPE, MET_0, MET_1) SELECT " + B +
                      " + N, " + B + " + N / " + F + ", " + B + " + (N / " + F + ") * " + T +
                      " + (N % " + F + ") / " + n(kFieldsPerTable) + ", 'F' || N, 'S', '7', 'x'" +
                      from(n(s.runs * s.fields))),
      into("EXELOG",
           "(EL_ID, DSN_ID, TBL_ID, EL_TASK, EL_STAT) SELECT t.TBL_ID, t.DSN_ID, "
           "t.TBL_ID, 'profile', 'S'" +
               tablesOf("1")),
      into("TBLNOT", "(TN_ID, TBL_ID, TN_TYPE, TN_NOTE) SELECT t.TBL_ID, t.TBL_ID, 'N', 'checked'" +
                         tablesOf("1")),
      into("PCMOUT",
           "(TBL_ID, CM_ID, PCM_SEQ, PCM_OUTN) SELECT t.TBL_ID, 3, x.N, 'pct'" + tablesOf("1")),
      into("PBROUT",
           "(TBL_ID, BR_ID, PBR_SEQ, FAIL_CNT) SELECT t.TBL_ID, 9, x.N, 2" + tablesOf("1")),
      into("PBRLOG",
           "(TBL_ID, BR_ID, PBR_SEQ, LOG_ID, LOG_SEQ, LOG_DATA) SELECT t.TBL_ID, 9, 0, "
           "x.N, 0, 'a,b'" +
               tablesOf("2")),
      into("PTILE", "(FLD_ID, PT_INTVL, PT_VALUE) SELECT f.FLD_ID, x.N, x.N" + fieldsOf("3")),
      into("OUTLR",
           "(FLD_ID, OU_TYPE, OU_ORDNL, OU_VALUE) SELECT f.FLD_ID, 'L', x.N, 'v'" + fieldsOf("2")),
      into("FLDPRP",
           "(DSN_ID, TBL_ID, FLD_ID, PR_NAME, PR_VALUE) SELECT f.DSN_ID, f.TBL_ID, "
           "f.FLD_ID, 'KEY', 'N'" +
               fieldsOf("1")),
      into("FLDNOT", "(FN_ID, FLD_ID, FN_NOTE) SELECT f.FLD_ID, f.FLD_ID, 'odd'" + fieldsOf("1")),
      into("PATDST",
           "(FLD_ID, PA_VALUE, PA_COUNT) SELECT f.FLD_ID, 'p' || x.N, x.N" + fieldsOf("2")),
      into("MCDIST", "(FLD_ID, MC_VALUE, MC_COUNT, MC_ID, FR_VAL) SELECT f.FLD_ID, 'M', 1, 1, 'v'" +
                         fieldsOf("1")),
      into("PKFK", "(FLD_ID, PF_FLDID, PF_PCT) SELECT f.FLD_ID, f.FLD_ID + 1, 50" + fieldsOf("1")),
      into("FLDGCM", "(FLD_ID, GC_ID) SELECT f.FLD_ID, 5" + fieldsOf("1")),
      into("FLDRDA",
           "(FLD_ID, RDACFGID, JOB_ID) SELECT f.FLD_ID, f.DSN_ID, f.DSN_ID" + fieldsOf("1")),
      into("REDUN2", "(FLD_ID, R_FLD_ID) SELECT f.FLD_ID, f.FLD_ID + 1" + fieldsOf("1")),
      into("ALERT", "(AL_ID, JOB_ID, AL_DESC) SELECT " + B + " + N, " + B + " + N / 2, 'alert'" +
                        from(n(2 * s.runs))),
      into("ALPROP", "(AL_ID, AP_NAME, AP_VALUE) SELECT " + B + " + N / 2, 'MAIL', 'ops'" +
                         from(n(4 * s.runs))),
      into("RDACFG", "(RDACFGID, JOB_ID, RDACFGNM, MC_ID) SELECT " + B + " + N, " + B +
                         " + N, 'Dups', 1" + from(R)),
      into("RDARES", "(JOB_ID, RDACFGID, FLD_IDL, FLD_IDR) SELECT " + B + " + N / 2, " + B +
                         " + N / 2, " + B + ", " + B + " + 1" + from(n(2 * s.runs))),
      into("CHT", "(CH_ID, RPT_ID, CH_NAME, CH_TYPE, JOB_ID) SELECT " + B + " + N, " + B +
                      ", 'chart', 'T', " + B + from("3")),
      into("CHTDAT",
           "(CH_ID, CD_PARAM, CD_SEQ, CD_VALUE) SELECT " + B + " + N / 2, 'x', N, '1'" + from("6")),
      into("CHTTAB", "(CH_ID, CT_DSN, CT_TBL) SELECT " + B + " + N, 'Sales', 'T'" + from("3")),
      into("CHTCAT", "(CH_ID, DOM_ID) SELECT " + B + " + N, 5" + from("3")),
      into("JSETUP", "(SU_ID, SU_NAME, SU_UUID, FLDR_ID) VALUES (" + B + ", 'Job " + B +
                         "', 'uuid-" + B + "', 0)"),
  };
  if (!s.ownTables) {
    sql.push_back(into("FRQDST",
                       "(FLD_ID, FR_VAL, FR_CNT, FR_MC) SELECT f.FLD_ID, 'v' || x.N, "
                       "x.N, 'M'" +
                           fieldsOf(n(s.frequencies))));
  }
  // The definition: a part a field for the field tables, a part a table for the table tables,
  // two of every other.
  const std::map<std::string, std::pair<std::string, std::string>> idColumns = {
      {"JFLD", {"FLD_ID", F}},    {"JFLDME", {"", F}},        {"JFLDPR", {"", F}},
      {"JTABLE", {"TBL_ID", T}},  {"JTBLME", {"SEQ_ID", T}},  {"JTBLRU", {"SEQ_ID", T}},
      {"JCMDMA", {"", T}},        {"JTBLMA", {"", T}},        {"JDSN", {"DSN_ID", "2"}},
      {"JALERT", {"AL_ID", "2"}}, {"JCHART", {"CH_ID", "2"}}, {"JRCFGS", {"CFG_ID", "2"}}};
  for (const char* part : kJobParts) {
    const auto found = idColumns.find(part);
    const std::string id = found == idColumns.end() ? "" : found->second.first;
    const std::string count = found == idColumns.end() ? "2" : found->second.second;
    sql.push_back(into(part, "(SU_ID" + (id.empty() ? "" : ", " + id) + ") SELECT " + B +
                                 (id.empty() ? "" : ", " + B + " + N") + from(count)));
  }
  return sql;
}

bool runAll(EngineSetup& e, const std::vector<std::string>& statements, std::string* error) {
  bool ok = e.raw->command("BEGIN", error);
  for (size_t i = 0; ok && i < statements.size(); ++i) ok = e.raw->command(statements[i], error);
  return e.raw->command(ok ? "COMMIT" : "ROLLBACK", error) && ok;
}

// A new report of shape s (and its job), with its own frequency tables loaded through the store
// when the shape has them. Its base id, or -1 with the reason in error.
int seedReport(EngineSetup& e, const Shape& s, std::string* error) {
  const int b = e.nextBase++ * kStride;
  if (!runAll(e, seedStatements(e, b, s), error)) return -1;
  for (int field = b; s.ownTables && field < b + s.runs * s.fields; ++field) {
    ProfileRDAImpl& store = *e.store;
    if (!store.beginFrequencyLoad(field, false, 0) || !store.addFrequencyRow(field, "v", "M", 1) ||
        !store.endFrequencyLoad(field)) {
      *error = "a frequency table could not be loaded: " + e.dataAccess->getLastError().str();
      return -1;
    }
  }
  return b;
}

// The tables rowsLeft counts in, by the column that holds a report's ids.
constexpr Key kLeftChecks[] = {{"REPORT", "RPT_ID"}, {"JOB", "JOB_ID"},    {"FLD", "FLD_ID"},
                               {"FRQDST", "FLD_ID"}, {"FLDNOT", "FLD_ID"}, {"CHTCAT", "CH_ID"},
                               {"JFLD", "SU_ID"}};

// The rows of a report with base b (and of its job, withJob) left in some of the tables a delete
// empties: 0 when it is gone, -1 when they could not be counted.
int64_t rowsLeft(EngineSetup& e, int b, bool withJob) {
  int64_t left = 0;
  std::string error;
  for (const Key& check : kLeftChecks) {
    if (!withJob && std::string(check.table) == "JFLD") continue;
    std::vector<int64_t> counted;
    if (!e.raw->run(std::string("left") + check.table, {b, b + kStride - 1}, &counted, &error) ||
        counted.empty()) {
      return -1;
    }
    left += counted[0];
  }
  return left;
}

// --- The raw deletes ----------------------------------------------------------------------------

// The fields of a run whose own frequency tables go with it: through its sources' tables.
std::string runFieldsSql(EngineSetup& e, const std::string& run) {
  return "SELECT c.FLD_ID FROM " + e.name("DSN") + " a, " + e.name("TBL") + " b, " + e.name("FLD") +
         " c WHERE a.JOB_ID=" + run + " AND b.DSN_ID=a.DSN_ID AND c.TBL_ID=b.TBL_ID";
}

// Prepares step i's id read ("c<i>") and delete ("d<i>") over kIdsPerStatement ids, and the
// statements of the report and the job.
bool prepareRaw(EngineSetup& e, std::string* error) {
  Raw& raw = *e.raw;
  const std::string ids = markers(e.server, kIdsPerStatement);
  const std::string one = e.server ? "$1" : "?", two = e.server ? "$2" : "?";
  bool ok =
      raw.prepare("runs", "SELECT JOB_ID FROM " + e.name("JOB") + " WHERE RPT_ID=" + one, error) &&
      raw.prepare("config",
                  "SELECT JC_VALUE FROM " + e.name("JOBCFG") + " WHERE JOB_ID=" + one +
                      " AND JC_KEY='SAME_FREQ_TABLE'",
                  error) &&
      raw.prepare("runFields", runFieldsSql(e, one), error) &&
      raw.prepare("report", "DELETE FROM " + e.name("REPORT") + " WHERE RPT_ID=" + one, error) &&
      raw.prepare("setup", "DELETE FROM " + e.name("JSETUP") + " WHERE SU_ID=" + one, error) &&
      raw.prepare(
          "reportsOfJob",
          "SELECT RPT_ID FROM " + e.name("REPORT") + " WHERE SU_ID=" + one + " ORDER BY RPT_ID",
          error) &&
      raw.prepare(
          "detach",
          "UPDATE " + e.name("REPORT") + " SET SU_ID=-1 WHERE SU_ID=" + one + " AND RPT_ID<>" + two,
          error);
  for (size_t i = 0; ok && i < std::size(kSteps); ++i) {
    const Step& step = kSteps[i];
    const std::string where = " WHERE " + std::string(step.parent) + " IN (" + ids + ")";
    ok = raw.prepare(statementName('d', i), "DELETE FROM " + e.name(step.table) + where, error) &&
         (step.child == nullptr ||
          raw.prepare(statementName('c', i),
                      "SELECT " + std::string(step.child) + " FROM " + e.name(step.table) + where,
                      error));
  }
  for (const Key& check : kLeftChecks) {
    ok = ok && raw.prepare(std::string("left") + check.table,
                           "SELECT COUNT(*) FROM " + e.name(check.table) + " WHERE " +
                               check.column + " BETWEEN " + one + " AND " + two,
                           error);
  }
  for (size_t i = 0; ok && i < std::size(kJobParts); ++i) {
    ok = raw.prepare(statementName('j', i),
                     "DELETE FROM " + e.name(kJobParts[i]) + " WHERE SU_ID=" + one, error);
  }
  return ok;
}

// Runs statement over ids in batches of kIdsPerStatement, the last one padded with its last id;
// a query's ids are appended to read.
bool runBatches(Raw& raw, const std::string& statement, const std::vector<int64_t>& ids,
                std::vector<int64_t>* read, std::string* error) {
  std::vector<int64_t> batch(kIdsPerStatement);
  for (size_t first = 0; first < ids.size(); first += kIdsPerStatement) {
    const size_t count = std::min(ids.size() - first, size_t{kIdsPerStatement});
    for (size_t i = 0; i < batch.size(); ++i) batch[i] = ids[first + std::min(i, count - 1)];
    if (!raw.run(statement, batch, read, error)) return false;
  }
  return true;
}

// The report's rows, as the store deletes them: runs, the fields whose own tables go, the cascade,
// the report; the frequency tables of those fields dropped after the commit.
bool rawDeleteReportRows(EngineSetup& e, int report, std::vector<int64_t>* ownTableFields,
                         std::string* error) {
  Raw& raw = *e.raw;
  std::map<std::string, std::vector<int64_t>> lists;
  if (!raw.run("runs", {report}, &lists["JOB_ID"], error)) return false;
  for (int64_t run : lists["JOB_ID"]) {
    std::vector<int64_t> same;
    if (!raw.run("config", {run}, &same, error)) return false;
    if ((same.empty() || same[0] < 1) && !raw.run("runFields", {run}, ownTableFields, error)) {
      return false;
    }
  }
  lists["RPT_ID"].push_back(report);
  for (size_t i = 0; i < std::size(kSteps); ++i) {
    const Step& step = kSteps[i];
    const std::vector<int64_t>& parents = lists[step.parent];
    if (parents.empty()) continue;
    if (step.child != nullptr &&
        !runBatches(raw, statementName('c', i), parents, &lists[step.child], error)) {
      return false;
    }
    if (!runBatches(raw, statementName('d', i), parents, nullptr, error)) return false;
  }
  return raw.run("report", {report}, nullptr, error);
}

bool rawDrops(EngineSetup& e, const std::vector<int64_t>& fields, std::string* error) {
  for (int64_t field : fields) {
    const std::string table =
        e.dataAccess->getTableName("FRQDST", true, static_cast<int>(field)).str();
    if (!e.raw->command("DROP TABLE " + table, error)) return false;
  }
  return true;
}

bool rawDeleteReport(EngineSetup& e, int report, std::string* error) {
  std::vector<int64_t> ownTables;
  bool ok = e.raw->command("BEGIN", error) && rawDeleteReportRows(e, report, &ownTables, error);
  ok = e.raw->command(ok ? "COMMIT" : "ROLLBACK", error) && ok;
  return ok && rawDrops(e, ownTables, error);
}

bool rawDeleteJob(EngineSetup& e, int job, std::string* error) {
  Raw& raw = *e.raw;
  std::vector<int64_t> ownTables, reports;
  bool ok = raw.command("BEGIN", error);
  for (size_t i = 0; ok && i < std::size(kJobParts); ++i) {
    ok = raw.run(statementName('j', i), {job}, nullptr, error);
  }
  ok = ok && raw.run("setup", {job}, nullptr, error) &&
       raw.run("reportsOfJob", {job}, &reports, error);
  if (ok && !reports.empty()) {
    ok = raw.run("detach", {job, reports.front()}, nullptr, error) &&
         rawDeleteReportRows(e, static_cast<int>(reports.front()), &ownTables, error);
  }
  ok = raw.command(ok ? "COMMIT" : "ROLLBACK", error) && ok;
  return ok && rawDrops(e, ownTables, error);
}

// --- Indexes of the unindexed keys --------------------------------------------------------------

std::string indexName(const Key& key) {
  return std::string("ZRBX_") + key.table + "_" + key.column;
}

// The extra indexes of a run: none (the catalogue's alone, as in a repository made without the
// table sets), the first unindexed key (FLDNOT.FLD_ID, as the table set PROFILEIX indexes it)
// alone, or every one.
enum Indexes : int { kNoIndexes = 0, kFirstKeyIndexed = 1, kAllKeysIndexed = 2 };

// Creates the indexes of level on the unindexed keys and drops the others.
bool setIndexes(EngineSetup& e, int level, std::string* error) {
  for (size_t i = 0; i < std::size(kUnindexedKeys); ++i) {
    const Key& key = kUnindexedKeys[i];
    const bool wanted = level == kAllKeysIndexed || (level == kFirstKeyIndexed && i == 0);
    const std::string qualified =
        e.server ? setup->place.schema() + "." + indexName(key) : indexName(key);
    const std::string sql = wanted ? "CREATE INDEX IF NOT EXISTS " + indexName(key) + " ON " +
                                         e.name(key.table) + " (" + key.column + ")"
                                   : "DROP INDEX IF EXISTS " + qualified;
    if (!e.raw->command(sql, error)) return false;
  }
  return !e.server || e.raw->command("ANALYZE", error);
}

// The plan of each statement on an unindexed key and of the read of a run's fields, printed once
// an engine is seeded.
void printPlans(EngineSetup& e, const char* engineName) {
  std::printf("\n%s: the plan of each statement over an unindexed key\n", engineName);
  for (const Key& key : kUnindexedKeys) {
    const std::string sql =
        "DELETE FROM " + e.name(key.table) + " WHERE " + key.column + " IN (1,2,3)";
    std::printf("  %s.%s: %s\n", key.table, key.column, e.raw->plan(sql).c_str());
  }
  std::printf("  a run's fields: %s\n", e.raw->plan(runFieldsSql(e, "1")).c_str());
}

// --- Benchmarks ---------------------------------------------------------------------------------

EngineSetup* engineOf(benchmark::State& state) { return zrbench::engineOf(state, setup->engines); }

enum Work : int { kReportWork = 0, kJobWork = 1, kDropWork = 2, kSmallWork = 3, kLargeWork = 4 };
const Shape& shapeOf(int work) {
  switch (work) {
    case kDropWork:
      return kDrops;
    case kSmallWork:
      return kSmallGrowth;
    case kLargeWork:
      return kLargeGrowth;
    default:
      return kReport;
  }
}

// Another report and job of each shape beside the timed ones, seeded once.
bool besides(EngineSetup& e, int work, std::string* error) {
  static std::map<std::pair<int, int>, bool> seeded;
  const int shape = work == kJobWork ? kReportWork : work;
  bool& done = seeded[{e.server ? 1 : 0, shape}];
  if (done) return true;
  done = true;
  return seedReport(e, shapeOf(shape), error) != -1;
}

// Times the delete of a fresh report (or job) of the work's shape, per field when perField.
void timeDelete(benchmark::State& state, bool raw) {
  EngineSetup* e = engineOf(state);
  if (e == nullptr) return;
  const int work = static_cast<int>(state.range(1));
  const int indexes = static_cast<int>(state.range(2));
  const Shape& shape = shapeOf(work);
  std::string error;
  if (!besides(*e, work, &error) || !setIndexes(*e, indexes, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  const double fields = static_cast<double>(shape.runs) * shape.fields;
  int b = -1;
  bool ok = true;
  zrbench::timeStepsPer(
      state, error, fields, [&] { return (b = seedReport(*e, shape, &error)) != -1; },
      [&] {
        if (raw) {
          ok = work == kJobWork ? rawDeleteJob(*e, b, &error) : rawDeleteReport(*e, b, &error);
        } else {
          ok = work == kJobWork ? e->store->deleteProfileJob(b)
                                : e->store->deleteReport(-1, -1, b, false);
        }
        return true;
      },
      [&] {
        const int64_t left = rowsLeft(*e, b, work == kJobWork);
        if (ok && left == 0) return true;
        error = "the delete failed or left " + n(left) + " rows: " + error;
        return false;
      });
  if (indexes != kNoIndexes && !setIndexes(*e, kNoIndexes, &error)) {
    state.SkipWithError(error.c_str());
  }
  zrbench::setRate(state, "fields", 1.0);
}

void BM_StoreDelete(benchmark::State& state) { timeDelete(state, false); }
void BM_RawDelete(benchmark::State& state) { timeDelete(state, true); }

// Every delete on both engines, three times each (their median compared): the report, its job
// and the small report with the catalogue's indexes, the report with FLDNOT.FLD_ID and with every
// unindexed key indexed, the drops, the small report with FLDNOT.FLD_ID indexed and the largest
// report at each index level. Each raw delete is
// registered just before the store's same delete, so both meet the machine in the same state.
void registerDeletes() {
  struct Case {
    int work;
    int indexes;
  };
  const Case cases[] = {{kReportWork, kNoIndexes},      {kJobWork, kNoIndexes},
                        {kSmallWork, kNoIndexes},       {kReportWork, kFirstKeyIndexed},
                        {kReportWork, kAllKeysIndexed}, {kDropWork, kNoIndexes},
                        {kSmallWork, kFirstKeyIndexed}, {kLargeWork, kNoIndexes},
                        {kLargeWork, kFirstKeyIndexed}, {kLargeWork, kAllKeysIndexed}};
  for (int engine : {kSqlite, kPostgres}) {
    for (const Case& c : cases) {
      for (const auto& [name, function] : {std::pair{"BM_RawDelete", &BM_RawDelete},
                                           std::pair{"BM_StoreDelete", &BM_StoreDelete}}) {
        zrbench::manualMicroseconds(benchmark::RegisterBenchmark(name, function)
                                        ->ArgNames({"engine", "work", "indexes"})
                                        ->Args({engine, c.work, c.indexes}))
            ->Repetitions(3);
      }
    }
  }
}

// --- Setup --------------------------------------------------------------------------------------

bool prepareEngine(EngineSetup& e, std::string* error) {
  std::vector<std::string_view> keys = {"UCURID", "BIGSTR", "KEYVAL", "INFO",
                                        "FOLDER", "REPORT", "JSETUP", "MATCH"};
  for (const Step& step : kSteps) keys.push_back(step.table);
  for (const char* part : kJobParts) keys.push_back(part);
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  if (!zrbench::createCatalogTables(*e.dataAccess, keys, error)) return false;
  e.store.reset(new ProfileRDAImpl(e.dataAccess.get()));
  const int largest = std::max(kLargeGrowth.fields, kReport.runs * kReport.fields);
  e.numbers = e.server ? setup->place.schema() + ".ZRBNUMS" : "ZRBNUMS";
  const std::string& nums = e.numbers;
  const std::string fill = "INSERT INTO " + nums + " SELECT n - 1 FROM (" +
                           zrbench::seriesQuery(e.server, largest + 1) + ") AS s";
  return e.raw->command("CREATE TABLE " + nums + " (N INTEGER PRIMARY KEY)", error) &&
         e.raw->command(fill, error) && prepareRaw(e, error);
}

bool prepareSqlite(std::string* error) {
  setup->folder = std::make_unique<zrbench::TempFolder>(true);
  EngineSetup& e = setup->engines[kSqlite];
  e.dataAccess.reset(setup->folder->newSqliteDataAccess("profile.db", error));
  if (e.dataAccess == nullptr) return false;
  auto raw = std::make_unique<RawSqlite>();
  if (!raw->open(setup->folder->file("profile.db"), error)) return false;
  e.raw = std::move(raw);
  return prepareEngine(e, error);
}

bool preparePostgres(std::string* error) {
  if (!setup->place.open("PROFILEDEL", error)) return false;
  EngineSetup& e = setup->engines[kPostgres];
  e.server = true;
  e.dataAccess.reset(setup->place.newDataAccess(error));
  if (e.dataAccess == nullptr) return false;
  // The drops of indexes that are not there are no news.
  PQsetNoticeProcessor(
      setup->place.raw(), [](void*, const char*) {}, nullptr);
  e.raw = std::make_unique<RawPostgres>(setup->place.raw());
  return prepareEngine(e, error);
}

}  // namespace

int main(int argc, char** argv) {
  registerDeletes();
  return zrbench::runWithSetup<Setup>(argc, argv, setup, [&](Setup& state, std::string*) {
    zrbench::prepareEngines(state.engines, prepareSqlite, preparePostgres);
    std::string error;
    for (const auto& [engine, name] : zrbench::engineLabels()) {
      EngineSetup& e = state.engines[engine];
      if (e.ready && besides(e, kReportWork, &error)) printPlans(e, name.c_str());
      const std::string en = "/engine:" + n(engine);
      auto of = [&](int work, int indexes) {
        return en + "/work:" + n(work) + "/indexes:" + n(indexes);
      };
      auto compareWork = [&](const std::string& label, int work, int indexes) {
        zrbench::compare({name + ", " + label, "BM_StoreDelete" + of(work, indexes),
                          "BM_RawDelete" + of(work, indexes), 1.5, "fields", 1});
      };
      auto compareIndexes = [&](const std::string& label, int work, int indexes) {
        zrbench::compare({name + ", " + label, "BM_StoreDelete" + of(work, indexes),
                          "BM_StoreDelete" + of(work, kNoIndexes), 0, "fields", 1});
      };
      const std::string report = n(kReport.runs) + " runs of " + n(kReport.fields) + " fields";
      const std::string large = n(kLargeGrowth.fields) + " fields";
      compareWork("deleteReport, " + report + " (per field)", kReportWork, kNoIndexes);
      compareWork("deleteProfileJob with that report (per field)", kJobWork, kNoIndexes);
      // The drops are timed apart, for reference: the store drops a field's two indexes before
      // its table, the raw side the table alone.
      zrbench::compare(
          {name + ", deleteReport, " + n(kDrops.fields) + " fields with tables of their own",
           "BM_StoreDelete" + of(kDropWork, kNoIndexes), "BM_RawDelete" + of(kDropWork, kNoIndexes),
           0, "fields", 1});
      compareWork("deleteReport, " + large + " (per field)", kLargeWork, kNoIndexes);
      compareWork("deleteReport, " + report + ", FLDNOT.FLD_ID indexed (PROFILEIX)", kReportWork,
                  kFirstKeyIndexed);
      compareWork("deleteReport, " + large + ", FLDNOT.FLD_ID indexed (PROFILEIX)", kLargeWork,
                  kFirstKeyIndexed);
      // The growth as a repository made with the table sets holds the notes, and without.
      for (int indexes : {kFirstKeyIndexed, kNoIndexes}) {
        zrbench::compare(
            {name + ", growth: per field at " + large + " beside " + n(kSmallGrowth.fields) +
                 (indexes == kNoIndexes ? ", notes unindexed" : ""),
             "BM_StoreDelete" + of(kLargeWork, indexes), "BM_StoreDelete" + of(kSmallWork, indexes),
             indexes == kNoIndexes ? 0 : 1.5, "fields", 1});
      }
      compareIndexes(report + ": FLDNOT.FLD_ID indexed beside not", kReportWork, kFirstKeyIndexed);
      compareIndexes(report + ": every key indexed beside none", kReportWork, kAllKeysIndexed);
      compareIndexes(large + ": FLDNOT.FLD_ID indexed beside not", kLargeWork, kFirstKeyIndexed);
      compareIndexes(large + ": every key indexed beside none", kLargeWork, kAllKeysIndexed);
    }
    return true;
  });
}
