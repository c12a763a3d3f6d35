// Monitoring tasks as documents beside the same rows read and written raw, in the same run:
//  - export: exportObject of a task with 1,000 and with 100,000 rule members (JBRUME rows) and as
//    many rule events (RULEVT rows) over 200 rules, each rule with two fields and a custom metric
//    (one of four, each with two fields and the rule's field mapping), the members on four
//    dimensions and four thresholds; the document made and written as text. Members are keyed by
//    their rule, so the document holds one member per rule and one event per RULEVT row.
//  - raw export: the rows the export reads (the task, its members and events, each rule with its
//    fields, metric links, metric, metric fields and mappings, each dimension and threshold),
//    read by the same conditions through statements prepared once in one transaction and copied
//    into memory as texts;
//  - import: importObject of those documents into a second repository that holds none of their
//    objects (the task, rules, metrics, dimensions and thresholds are removed again, untimed,
//    before each round);
//  - raw import: the rows the import writes (the task; each rule with its fields, metric link and
//    mapping; the metrics with their fields; the dimensions and thresholds; one link per rule,
//    the dashboard mappings and every event) inserted through statements prepared once in one
//    transaction; on PostgreSQL once under the data access's per-statement savepoints (the ratio
//    the target applies to) and once plainly (beside it).
// Also each size beside the other (proportional is linear).
//
// The SQLite files (in memory-backed storage where there is some) always run; PostgreSQL runs when
// ZR_TEST_PG names a server. ZR_BENCH_SCALE scales the larger task.

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bench/support/bench_repository.h"
#include "bench/support/bench_support.h"
#include "zorvanex/zorvanex.h"

namespace {

// These values index Setup::engines and are the first benchmark argument, so the array there must
// keep one slot per value, in this order.
enum EngineKind : int { kSqlite = 0, kPostgres = 1 };
// Targets: every export within this much of the raw reads of its rows, every import within this
// much of the raw writes (on PostgreSQL, beside raw under the same per-statement savepoints).
constexpr double kBesideRaw = 2.0;
// Indexes kRowCounts, Seeded::tasks and Engine::documents, and reaches the benchmarks as
// state.range(1).
enum Size : int { kSmall = 0, kLarge = 1 };
// Raw import: plainly, or each statement under a savepoint as the data access runs it.
enum Savepoints : int { kPlain = 0, kSavepoints = 1 };

// Rows are dealt out over the rules in turn: a task of 1,000 rows gives each rule 5 members and 5
// events, one of 100,000 rows gives it 500 of each.
constexpr int kRules = 200;
constexpr int kMetrics = 4;
// The SQL in seed writes this modulus as a literal 4, so the two change together; a remainder
// without an id would put NULL in the row.
constexpr int kDimensions = 4;
// Must equal kDimensions: seed and rawImport create one threshold for each dimension inside the
// same loop, while the links pick a threshold by kThresholds.
constexpr int kThresholds = 4;
// Indexed by Size. The number counts members and events separately, so a task has twice as many
// rows, which is what rowsOf returns.
const int64_t kRowCounts[2] = {1000, zrbench::scaled(100000)};
// Ids of the raw import's rows, far above what the counters hand out.
constexpr int kRawBase = 50000000;

// Gives bench-task-0 and bench-task-1. wipeTexts finds imported tasks by this prefix, so a change
// here needs the same change there.
std::string codeOf(int size) { return "bench-task-" + std::to_string(size); }

// What the source repository holds, by id.
struct Seeded {
  // In order of creation; row n of a task's series goes to rules[(n - 1) % kRules].
  std::vector<int> rules;
  std::map<int, int> metricOfRule;
  std::vector<int> metrics;
  std::vector<int> dimensions;
  std::vector<int> thresholds;
  int tasks[2] = {-1, -1};
};

// The statements of both raw sides: the import's writes, then the export's reads.
enum Statement : int {
  // Each value is the position of its text in statementTexts. Adding or moving a statement means
  // the same change in both lists, or a call binds its values to another statement.
  kInsertTask,
  kInsertRule,
  kInsertRuleField,
  kInsertRuleMetric,
  kInsertMapping,
  kInsertMetric,
  kInsertMetricField,
  kInsertDimension,
  kInsertThreshold,
  kInsertLink,
  kInsertDashboardMapping,
  kInsertEvent,
  kReadTask,
  kReadLinks,
  kReadEvents,
  kReadRule,
  kReadRuleFields,
  kReadRuleMetrics,
  kReadMetric,
  kReadMetricFields,
  kReadMappings,
  kReadDimension,
  kReadThreshold,
};

using zrbench::tableName;

// The texts stand in the order of Statement, twelve writes and then eleven reads. The values that
// rawExport and rawImport pass follow the order of the columns and placeholders here. The table
// names depend on the repository, so prepare builds one list for the source and one for the
// target.
std::vector<std::string> statementTexts(Repository& repository) {
  const auto t = [&](const char* key) { return tableName(repository, key); };
  return {
      "INSERT INTO " + t("MJOB") +
          " (JB_ID, JB_DESC, JB_CODE, JB_CRDAT, JB_EDDAT, JB_CRUSR, JB_EDUSR, FLDR_ID, JB_COMM, "
          "JB_DISP) VALUES (?,?,?,?,?,?,?,?,?,?)",
      "INSERT INTO " + t("RULE") +
          " (RU_ID, RU_DESC, RU_TYPE, RU_EXPR, RU_GROUP, RU_META, RU_CRDAT, RU_EDDAT, RU_USER, "
          "RU_UUID, FLDR_ID, RU_CRUSR, RU_COMM, RU_DISP) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
      "INSERT INTO " + t("RUFIME") + " (RU_ID, FI_NAME, RF_SEQ) VALUES (?,?,?)",
      "INSERT INTO " + t("RUCMME") + " (CM_ID, RM_SEQ, RU_ID) VALUES (?,?,?)",
      "INSERT INTO " + t("CMFMAP") +
          " (RU_ID, CM_ID, RM_SEQ, FI_NAME, CM_FLDNM, CM_TYPE) VALUES (?,?,?,?,?,?)",
      "INSERT INTO " + t("CUSTM") +
          " (CM_ID, CM_DESC, CM_PREXP, CM_EXP, CM_POSTXP, CM_UUID) VALUES (?,?,?,?,?,?)",
      "INSERT INTO " + t("CMFLD") + " (CM_ID, CM_FLDNM, CM_TYPE) VALUES (?,?,?)",
      "INSERT INTO " + t("DIMENS") +
          " (DIM_ID, DIM_NAME, DIM_DESC, UUID, CRDAT, EDDAT, CRUSR, EDUSR, FLDR_ID) VALUES "
          "(?,?,?,?,?,?,?,?,?)",
      "INSERT INTO " + t("THRHLD") +
          " (THR_ID, THR_NAME, THR_DESC, UUID, CRDAT, EDDAT, CRUSR, EDUSR, FLDR_ID, NAME_0, "
          "START_0, END_0, COLOR_0) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)",
      "INSERT INTO " + t("JBRUME") + " (JB_ID, RU_ID, DIM_ID, THR_ID, WGHT) VALUES (?,?,?,?,?)",
      "INSERT INTO " + t("DIMGRP") + " (DIM_ID, GRP_ID, THR_ID, WGHT) VALUES (?,?,?,?)",
      "INSERT INTO " + t("RULEVT") + " (JB_ID, RU_ID, EV_SEQ, EV_CODE, EV_DATA) VALUES (?,?,?,?,?)",
      "SELECT * FROM " + t("MJOB") + " WHERE JB_ID=?",
      "SELECT * FROM " + t("JBRUME") + " WHERE JB_ID=?",
      "SELECT * FROM " + t("RULEVT") + " WHERE JB_ID=?",
      "SELECT * FROM " + t("RULE") + " WHERE RU_ID=?",
      "SELECT * FROM " + t("RUFIME") + " WHERE RU_ID=?",
      "SELECT * FROM " + t("RUCMME") + " WHERE RU_ID=?",
      "SELECT * FROM " + t("CUSTM") + " WHERE CM_ID=?",
      "SELECT * FROM " + t("CMFLD") + " WHERE CM_ID=?",
      "SELECT * FROM " + t("CMFMAP") + " WHERE RU_ID=? AND CM_ID=?",
      "SELECT * FROM " + t("DIMENS") + " WHERE DIM_ID=?",
      "SELECT * FROM " + t("THRHLD") + " WHERE THR_ID=?",
  };
}

// Removes what an import of the bench tasks writes into a repository.
std::vector<std::string> wipeTexts(Repository& repository) {
  const auto t = [&](const char* key) { return tableName(repository, key); };
  // The subqueries find parents by the marks that seed gave them, because the ids the objects have
  // in the target are not recorded anywhere. The raw import's rows carry marks such as raw-task
  // and raw-rule-7, so these patterns leave them alone.
  const std::string tasks =
      "(SELECT JB_ID FROM " + t("MJOB") + " WHERE JB_CODE LIKE 'bench-task-%')";
  const std::string rules =
      "(SELECT RU_ID FROM " + t("RULE") + " WHERE RU_UUID LIKE 'bench-rule-%')";
  // Metrics are matched by description, since seed passes no UUID of its own when it creates them.
  const std::string metrics =
      "(SELECT CM_ID FROM " + t("CUSTM") + " WHERE CM_DESC LIKE 'bench metric%')";
  const std::string dimensions =
      "(SELECT DIM_ID FROM " + t("DIMENS") + " WHERE UUID LIKE 'bench-dim-%')";
  // The order matters: dependent rows go before the rows their subquery looks up. If MJOB were
  // emptied first, the subquery for RULEVT would find no task and the events would stay behind.
  return {
      "DELETE FROM " + t("RULEVT") + " WHERE JB_ID IN " + tasks,
      "DELETE FROM " + t("JBRUME") + " WHERE JB_ID IN " + tasks,
      "DELETE FROM " + t("MJOB") + " WHERE JB_CODE LIKE 'bench-task-%'",
      "DELETE FROM " + t("CMFMAP") + " WHERE RU_ID IN " + rules,
      "DELETE FROM " + t("RUCMME") + " WHERE RU_ID IN " + rules,
      "DELETE FROM " + t("RUFIME") + " WHERE RU_ID IN " + rules,
      "DELETE FROM " + t("RULE") + " WHERE RU_UUID LIKE 'bench-rule-%'",
      "DELETE FROM " + t("CMFLD") + " WHERE CM_ID IN " + metrics,
      "DELETE FROM " + t("CUSTM") + " WHERE CM_DESC LIKE 'bench metric%'",
      "DELETE FROM " + t("DIMGRP") + " WHERE DIM_ID IN " + dimensions,
      "DELETE FROM " + t("DIMENS") + " WHERE UUID LIKE 'bench-dim-%'",
      "DELETE FROM " + t("THRHLD") + " WHERE UUID LIKE 'bench-thr-%'",
  };
}

// Members are destroyed in reverse order of declaration: the raw statements go first, then the two
// managers, the repositories and last the admin that opened them. Keep that order when adding a
// member.
struct Engine : zrbench::EngineState {
  ZrReleasePtr<RepositoryAdmin> admin;
  ZrReleasePtr<Repository> source;
  ZrReleasePtr<Repository> target;
  ZrReleasePtr<RepositoryImportExportManager> exporter;
  ZrReleasePtr<RepositoryImportExportManager> importer;
  // Raw statements on the source (reads) and on the target (writes; [kSavepoints] on PostgreSQL).
  std::unique_ptr<zrbench::RawStatements> sourceRaw;
  // The kSavepoints slot stays null on SQLite, which BM_RawImportWrites checks; the kPlain slot is
  // filled on both engines, so the wipes use it.
  std::unique_ptr<zrbench::RawStatements> targetRaw[2];
  std::vector<std::string> wipe;
  Seeded seeded;
  // The exported text by Size, made once in prepare and then the input of every import round, so
  // the export's time is not part of the import's.
  std::string documents[2];
  long objects[2] = {0, 0};
};

// The engines are declared last and so are destroyed first, while the folder with the SQLite files
// and the two PostgreSQL places they work on still exist.
struct Setup {
  std::unique_ptr<zrbench::TempFolder> folder;
  zrbench::PgPlace sourcePlace;
  zrbench::PgPlace targetPlace;
  Engine engines[2];
};
// Benchmark functions receive only their State, so they reach the engines through this pointer.
// prepare reads it too, which means it must be set before the setup callback in main runs.
Setup* setup = nullptr;

// The rules, metrics, dimensions, thresholds and two tasks, through the stores; the members and
// events by INSERT ... SELECT over a series, rule by rule in turn.
bool seed(Engine& engine, bool server, std::string* error) {
  Repository& repository = *engine.source;
  ZrReleasePtr<CommonRepositoryDataAccess> common(repository.getCommonDataAccess());
  ZrReleasePtr<MonitorRepositoryDataAccess> monitor(repository.getMonitorDataAccess());
  Seeded& s = engine.seeded;
  for (int m = 0; m < kMetrics; ++m) {
    // An id of zero or less counts as failure. The conditions stop at the first failing call, so
    // the error message read afterwards belongs to that call.
    const int id =
        common->insertCustomMetric("bench metric " + std::to_string(m), "pre", "exp", "post");
    if (id <= 0 || !common->insertCustomMetricField(id, "IN", "I") ||
        !common->insertCustomMetricField(id, "OUT", "O")) {
      *error = "metric: " + common->getErrorMessage().str();
      return false;
    }
    s.metrics.push_back(id);
  }
  for (int r = 0; r < kRules; ++r) {
    const std::string n = std::to_string(r);
    const int id = common->insertRule("bench rule " + n, "T", "AMOUNT > " + n, "G", "meta", "bench",
                                      "bench-rule-" + n, 0, "comment", "Rule " + n);
    // Rule 5 gets metric 5 % 4 = 1, so each metric serves 50 of the 200 rules.
    const int metric = s.metrics[static_cast<size_t>(r % kMetrics)];
    // The mapping ties the rule's field AMOUNT to the metric's field IN, so both fields have to be
    // created under exactly these names. The 1 passed with the metric link is repeated in the
    // mapping, which refers to that link.
    if (id <= 0 || !common->insertRuleField(id, "AMOUNT", "amount") ||
        !common->insertRuleField(id, "NAME", "name") ||
        !common->insertRuleCustomMetric(id, metric, 1) ||
        !common->insertCustomMetricFieldMap(id, metric, 1, "AMOUNT", "IN", "I")) {
      *error = "rule: " + common->getErrorMessage().str();
      return false;
    }
    s.rules.push_back(id);
    s.metricOfRule[id] = metric;
  }
  // One band: each of the four arrays has a single element, matching the count of 1 that is passed
  // to insertThreshold before them.
  const ZrbString names[1] = {"band"};
  const double starts[1] = {0.0};
  const double ends[1] = {1.0};
  const int colours[1] = {7};
  for (int i = 0; i < kDimensions; ++i) {
    int dimension = -1;
    int threshold = -1;
    const std::string n = std::to_string(i);
    if (!monitor->insertDimension("bench dimension " + n, "d", "bench", "bench-dim-" + n, 0,
                                  &dimension) ||
        !monitor->insertThreshold("bench threshold " + n, "t", "bench", "bench-thr-" + n, 0, 1,
                                  names, starts, ends, colours, &threshold)) {
      *error = "dashboard: " + monitor->getErrorMessage().str();
      return false;
    }
    s.dimensions.push_back(dimension);
    s.thresholds.push_back(threshold);
  }
  // CASE over the rules, dimensions and thresholds by the row number n.
  const auto pick = [](const std::string& index, const std::vector<int>& ids) {
    // For the ids 11 and 12 this gives CASE index WHEN 0 THEN 11 WHEN 1 THEN 12 END. The list is
    // spelled out so that the ids need not be consecutive. There is no ELSE, so an index outside
    // the list yields NULL.
    std::string out = "CASE " + index;
    for (size_t i = 0; i < ids.size(); ++i)
      out += " WHEN " + std::to_string(i) + " THEN " + std::to_string(ids[i]);
    return out + " END";
  };
  // With n counted from 1, row 1 takes rules[0], row 200 takes rules[199] and row 201 starts again
  // at rules[0].
  const std::string rule = pick("(n - 1) % " + std::to_string(kRules), s.rules);
  // Taken from the rule's number and not directly from the row's, so all rows of one rule share a
  // dimension and a threshold: row 206 belongs to rule 5 and gets dimension 5 % 4 = 1. rawImport
  // links its rules by the same remainders.
  const std::string dimension =
      pick("((n - 1) % " + std::to_string(kRules) + ") % 4", s.dimensions);
  const std::string threshold =
      pick("((n - 1) % " + std::to_string(kRules) + ") % 4", s.thresholds);
  // Both tasks use the same rules, metrics, dimensions and thresholds; they differ in code and in
  // their number of members and events.
  for (int size : {kSmall, kLarge}) {
    int task = -1;
    if (!monitor->insertTask("bench task " + std::to_string(size), codeOf(size), "bench", 0,
                             "comment", "display", &task)) {
      *error = "task: " + monitor->getErrorMessage().str();
      return false;
    }
    s.tasks[size] = task;
    const std::string series = zrbench::seriesQuery(server, kRowCounts[size]);
    const std::string id = std::to_string(task);
    // Both statements run over the same series, which gives the task as many events as members.
    // The event sequence n - 1 counts through the whole task and does not restart for each rule.
    const std::vector<std::string> statements = {
        "INSERT INTO " + tableName(repository, "JBRUME") +
            " (JB_ID, RU_ID, DIM_ID, THR_ID, WGHT) SELECT " + id + ", " + rule + ", " + dimension +
            ", " + threshold + ", 1.5 FROM (" + series + ") s",
        "INSERT INTO " + tableName(repository, "RULEVT") +
            " (JB_ID, RU_ID, EV_SEQ, EV_CODE, EV_DATA) SELECT " + id + ", " + rule +
            ", n - 1, 'MAIL', '<event>mail the owner</event>' FROM (" + series + ") s",
    };
    // The rows go in through the raw statements and not through the stores, so prepare must have
    // set sourceRaw before it calls seed.
    if (!engine.sourceRaw->command(statements[0], error) ||
        !engine.sourceRaw->command(statements[1], error))
      return false;
  }
  return true;
}

// The raw export: the rows the export reads, each rule, dimension and threshold once; the number
// of rows read.
long rawExport(Engine& engine, int size, std::string* error) {
  zrbench::RawStatements& raw = *engine.sourceRaw;
  const Seeded& s = engine.seeded;
  long rows = 0;
  // Adds the rows read to the total and turns a negative count into false, so that the calls can
  // be chained with && and stop at the first failure.
  const auto copy = [&](Statement statement, std::vector<zrbench::RawValue> values) {
    const long read = raw.copy(statement, values, error);
    if (read < 0) return false;
    rows += read;
    return true;
  };
  if (!raw.begin(error)) return -1;
  const int task = s.tasks[size];
  bool ok = copy(kReadTask, {task}) && copy(kReadLinks, {task}) && copy(kReadEvents, {task});
  // After a failure the loops still run to their end, but the leading ok keeps them from reading
  // anything more.
  for (const int rule : s.rules) {
    // A metric is read again for each rule that uses it. The small task therefore reads 1 + 1,000
    // + 1,000 rows for the task, 8 for each of 200 rules and 4 + 4 for dimensions and thresholds:
    // 2,609 in all.
    const int metric = s.metricOfRule.at(rule);
    ok = ok && copy(kReadRule, {rule}) && copy(kReadRuleFields, {rule}) &&
         copy(kReadRuleMetrics, {rule}) && copy(kReadMetric, {metric}) &&
         copy(kReadMetricFields, {metric}) && copy(kReadMappings, {rule, metric});
  }
  for (const int dimension : s.dimensions) ok = ok && copy(kReadDimension, {dimension});
  for (const int threshold : s.thresholds) ok = ok && copy(kReadThreshold, {threshold});
  // The transaction is ended even when a read failed, so that it does not stay open into the next
  // round; the failure is reported afterwards as -1.
  if (!raw.commit(error)) return -1;
  return ok ? rows : -1;
}

// The raw import: the rows the import writes, in one transaction; the number of rows written.
long rawImport(zrbench::RawStatements& raw, int size, std::string* error) {
  long rows = 0;
  // Only successful statements are counted. For the small task that makes 1 task row, 12 for
  // metrics and their fields, 12 for dimensions, thresholds and dashboard mappings, 1,200 for the
  // rules and 1,000 events: 2,225 rows.
  const auto insert = [&](Statement statement, std::initializer_list<zrbench::RawValue> values) {
    if (!raw.run(statement, values, nullptr, error)) return false;
    ++rows;
    return true;
  };
  const double now = 46000.5;
  // Every id below is kRawBase plus an offset: metrics from 1000, dimensions from 2000, thresholds
  // from 3000, rules from 10000. None may fall below kRawBase, because wipeRaw finds the rows by
  // that bound alone.
  const int task = kRawBase;
  if (!raw.begin(error)) return -1;
  bool ok = insert(kInsertTask, {task, "bench task", "raw-task", now, now, "bench", "bench", 0,
                                 "comment", "display"});
  for (int m = 0; ok && m < kMetrics; ++m) {
    const int metric = kRawBase + 1000 + m;
    ok = insert(kInsertMetric, {metric, "raw metric " + std::to_string(m), "pre", "exp", "post",
                                "raw-metric-" + std::to_string(m)}) &&
         insert(kInsertMetricField, {metric, "IN", "I"}) &&
         insert(kInsertMetricField, {metric, "OUT", "O"});
  }
  for (int i = 0; ok && i < kDimensions; ++i) {
    const std::string n = std::to_string(i);
    ok = insert(kInsertDimension, {kRawBase + 2000 + i, "raw dimension " + n, "d", "raw-dim-" + n,
                                   now, now, "bench", "bench", 0}) &&
         insert(kInsertThreshold, {kRawBase + 3000 + i, "raw threshold " + n, "t", "raw-thr-" + n,
                                   now, now, "bench", "bench", 0, "band", 0.0, 1.0, 7}) &&
         insert(kInsertDashboardMapping, {kRawBase + 2000 + i, 1, kRawBase + 3000 + i, 1.0});
  }
  // Each rule is linked to the task once, however many events follow, as the imported document
  // also holds one member per rule. The metrics, dimensions and thresholds that the rule refers to
  // are already written.
  for (int r = 0; ok && r < kRules; ++r) {
    const std::string n = std::to_string(r);
    const int rule = kRawBase + 10000 + r;
    const int metric = kRawBase + 1000 + r % kMetrics;
    ok = insert(kInsertRule, {rule, "raw rule " + n, "T", "AMOUNT > " + n, "G", "meta", now, now,
                              "bench", "raw-rule-" + n, 0, "bench", "comment", "Rule " + n}) &&
         insert(kInsertRuleField, {rule, "AMOUNT", 1}) &&
         insert(kInsertRuleField, {rule, "NAME", 2}) &&
         insert(kInsertRuleMetric, {metric, 1, rule}) &&
         insert(kInsertMapping, {rule, metric, 1, "AMOUNT", "IN", "I"}) &&
         insert(kInsertLink, {task, rule, kRawBase + 2000 + r % kDimensions,
                              kRawBase + 3000 + r % kThresholds, 1.5});
  }
  // Event 201 goes to rule 201 % 200 = 1 and keeps 201 as its sequence, the same numbering that
  // seed produces with n - 1.
  for (int64_t e = 0; ok && e < kRowCounts[size]; ++e) {
    ok = insert(kInsertEvent, {task, kRawBase + 10000 + static_cast<int>(e % kRules),
                               static_cast<long long>(e), "MAIL", "<event>mail the owner</event>"});
  }
  // A failed round is committed as well. Rows that it leaves behind have ids from kRawBase on, so
  // the wipeRaw call before the next round removes them.
  if (!raw.commit(error)) return -1;
  return ok ? rows : -1;
}

// Runs the texts in their given order and stops at the first failure. Before the first round there
// is nothing to delete, which is not an error for a DELETE.
bool wipeTarget(Engine& engine, std::string* error) {
  for (const std::string& statement : engine.wipe)
    if (!engine.targetRaw[kPlain]->command(statement, error)) return false;
  return true;
}

// Removes the raw import's rows (ids from kRawBase on).
bool wipeRaw(Engine& engine, std::string* error) {
  Repository& repository = *engine.target;
  const std::string base = std::to_string(kRawBase);
  // Dependent tables come before the tables they refer to. The rows are chosen by id, without
  // subqueries, so a table added to the raw import needs only its name and id column here.
  for (const auto& [table, column] :
       std::vector<std::pair<const char*, const char*>>{{"RULEVT", "JB_ID"},
                                                        {"JBRUME", "JB_ID"},
                                                        {"MJOB", "JB_ID"},
                                                        {"CMFMAP", "RU_ID"},
                                                        {"RUCMME", "RU_ID"},
                                                        {"RUFIME", "RU_ID"},
                                                        {"RULE", "RU_ID"},
                                                        {"CMFLD", "CM_ID"},
                                                        {"CUSTM", "CM_ID"},
                                                        {"DIMGRP", "DIM_ID"},
                                                        {"DIMENS", "DIM_ID"},
                                                        {"THRHLD", "THR_ID"}}) {
    if (!engine.targetRaw[kPlain]->command(
            "DELETE FROM " + tableName(repository, table) + " WHERE " + column + ">=" + base,
            error))
      return false;
  }
  return true;
}

// For a file repository, connection is the path and owner is not used. The caller passes an empty
// pointer: it stays null when creating or opening fails, and that null is what reports the error.
bool open(Engine& engine, bool server, const std::string& connection, const std::string& owner,
          ZrReleasePtr<Repository>& repository, std::string* error) {
  const bool created = server ? engine.admin->createRepository(connection, owner)
                              : engine.admin->createFileRepository(connection);
  if (created) {
    repository.reset(server ? engine.admin->openRepository(connection, owner, true)
                            : engine.admin->openFileRepository(connection, true));
  }
  if (repository == nullptr) *error = "no repository: " + engine.admin->getErrorMessage().str();
  return repository != nullptr;
}

// The steps build on each other: the repositories create the tables, the raw statements are
// prepared against them, seed fills the source through the stores and those statements, and the
// export turns the seeded tasks into the documents that the imports read.
bool prepare(Engine& engine, bool server, std::string* error) {
  engine.admin.reset(createRepositoryAdmin(kRepositoryAdminNoListFile, nullptr));
  // The folder is used here for PostgreSQL too, although only SQLite opens the files, so the
  // SQLite callback in main, which creates it, has to run first.
  const std::string sourceFile = setup->folder->file("source.db");
  const std::string targetFile = setup->folder->file("target.db");
  if (server) {
    if (!open(engine, true, zrbench::pgServer(), setup->sourcePlace.schema() + ".", engine.source,
              error) ||
        !open(engine, true, zrbench::pgServer(), setup->targetPlace.schema() + ".", engine.target,
              error))
      return false;
  } else if (!open(engine, false, sourceFile, "", engine.source, error) ||
             !open(engine, false, targetFile, "", engine.target, error)) {
    return false;
  }
  engine.exporter.reset(engine.source->getImportExportManager());
  engine.importer.reset(engine.target->getImportExportManager());
  const std::vector<std::string> sourceTexts = statementTexts(*engine.source);
  const std::vector<std::string> targetTexts = statementTexts(*engine.target);
  engine.wipe = wipeTexts(*engine.target);
  if (server) {
    // The plain and the savepoint set are prepared on the same target place, hence the different
    // names; they hold the same texts and differ only in the savepoint around each statement.
    auto source = std::make_unique<zrbench::PgStatements>(setup->sourcePlace.raw(), "tsrc");
    auto plain = std::make_unique<zrbench::PgStatements>(setup->targetPlace.raw(), "tplain");
    auto savepoints =
        std::make_unique<zrbench::PgStatements>(setup->targetPlace.raw(), "tsave", true);
    if (!source->prepare(sourceTexts, error) || !plain->prepare(targetTexts, error) ||
        !savepoints->prepare(targetTexts, error))
      return false;
    engine.sourceRaw = std::move(source);
    engine.targetRaw[kPlain] = std::move(plain);
    engine.targetRaw[kSavepoints] = std::move(savepoints);
  } else {
    // These open the database files a second time, beside the repositories that already hold them,
    // so they come after open has created the files and their tables.
    auto source = std::make_unique<zrbench::SqliteStatements>();
    auto target = std::make_unique<zrbench::SqliteStatements>();
    if (!source->open(sourceFile, sourceTexts, error, 5000) ||
        !target->open(targetFile, targetTexts, error, 5000))
      return false;
    engine.sourceRaw = std::move(source);
    engine.targetRaw[kPlain] = std::move(target);
  }
  if (!seed(engine, server, error)) return false;
  for (int size : {kSmall, kLarge}) {
    ZrbString document;
    ZrbString failure;
    if (!engine.exporter->exportObject(engine.seeded.tasks[size], "Task", codeOf(size), document,
                                       failure, nullptr)) {
      *error = "export: " + failure.str();
      return false;
    }
    engine.documents[size] = document.str();
    const std::string& text = engine.documents[size];
    long objects = 0;
    for (size_t at = text.find("<object "); at != std::string::npos;
         at = text.find("<object ", at + 1))
      ++objects;
    engine.objects[size] = objects;
  }
  return true;
}

// Can return null, in which case the benchmark functions return at once without timing anything.
Engine* engineOf(benchmark::State& state) { return zrbench::engineOf(state, setup->engines); }

// Rows of a task: its members and its events.
double rowsOf(int size) { return 2.0 * static_cast<double>(kRowCounts[size]); }

void BM_LibraryExport(benchmark::State& state) {
  Engine* engine = engineOf(state);
  if (engine == nullptr) return;
  const int size = static_cast<int>(state.range(1));
  std::string failure;
  // On failure the comma expression stores the message in failure and yields false, which hands
  // both the result and its reason to timeEach.
  zrbench::timeEach(state, failure, "rows", rowsOf(size), [&] {
    ZrbString document;
    ZrbString error;
    return engine->exporter->exportObject(engine->seeded.tasks[size], "Task", codeOf(size),
                                          document, error, nullptr) ||
           (failure = error.str(), false);
  });
}

void BM_RawExportReads(benchmark::State& state) {
  Engine* engine = engineOf(state);
  if (engine == nullptr) return;
  const int size = static_cast<int>(state.range(1));
  std::string error;
  // The rate is based on rowsOf, as on the library side, and not on the larger number of rows
  // actually read, so the two rates can be compared.
  zrbench::timeCount(state, error, "read", "rows", rowsOf(size),
                     [&] { return rawExport(*engine, size, &error); });
}

void BM_LibraryImport(benchmark::State& state) {
  Engine* engine = engineOf(state);
  if (engine == nullptr) return;
  const int size = static_cast<int>(state.range(1));
  std::string failure;
  // The first step clears the target and is not timed, the second is the timed import. Without the
  // wipe, later rounds would meet the objects of the round before and measure something other than
  // a first import.
  zrbench::timeSteps(
      state, failure,
      [&] {
        std::string error;
        return wipeTarget(*engine, &error) || (failure = "wipe: " + error, false);
      },
      [&] {
        ZrbString reason;
        return engine->importer->importObject(engine->documents[size], 0, reason) ||
               (failure = reason.str(), false);
      });
  zrbench::setRate(state, "rows", rowsOf(size));
}

void BM_RawImportWrites(benchmark::State& state) {
  Engine* engine = engineOf(state);
  if (engine == nullptr) return;
  const int size = static_cast<int>(state.range(1));
  // The third argument, which only this benchmark has, selects the statement set: 0 plain, 1 with
  // savepoints.
  zrbench::RawStatements* raw = engine->targetRaw[state.range(2)].get();
  if (raw == nullptr) {
    state.SkipWithError("no per-statement savepoints on this engine");
    return;
  }
  std::string error;
  long rows = 0;
  zrbench::timeSteps(
      state, error, [&] { return wipeRaw(*engine, &error) || (error = "raw: " + error, false); },
      [&] {
        rows = rawImport(*raw, size, &error);
        return rows >= 0 || (error = "raw: " + error, false);
      });
  // Holds the count of the last round, since rows is overwritten each time.
  state.counters["written"] = static_cast<double>(rows);
  zrbench::setRate(state, "rows", rowsOf(size));
}

void exportArguments(benchmark::internal::Benchmark* benchmark) {
  zrbench::sizeRuns(benchmark, "size", {kSmall, kLarge}, 3);
}

void rawImportArguments(benchmark::internal::Benchmark* benchmark) {
  // The order fixes which state.range index each argument has, and the names become part of the
  // benchmark's name, which compareEngine rebuilds as text. Change them in both places.
  benchmark->ArgNames({"engine", "size", "savepoints"});
  for (const int size : {kSmall, kLarge}) {
    benchmark->Args({kSqlite, size, kPlain});
    benchmark->Args({kPostgres, size, kPlain})->Args({kPostgres, size, kSavepoints});
  }
  zrbench::realMilliseconds(benchmark, 3);
}

BENCHMARK(BM_RawExportReads)->Apply(exportArguments);
BENCHMARK(BM_LibraryExport)->Apply(exportArguments);
BENCHMARK(BM_RawImportWrites)->Apply(rawImportArguments);
BENCHMARK(BM_LibraryImport)->Apply(exportArguments);

void compareEngine(int engineKind, const std::string& name) {
  const auto args = [&](int size) { return zrbench::sizeArgs(engineKind, "size", size); };
  // Builds the full name of a run, ending for example in /savepoints:1. It must match a
  // combination registered in rawImportArguments; SQLite has only the plain one.
  const auto rawImport = [&](int size, int savepoints) {
    return "BM_RawImportWrites" + args(size) + "/savepoints:" + std::to_string(savepoints);
  };
  const bool server = engineKind == kPostgres;
  for (const int size : {kSmall, kLarge}) {
    const std::string rows = std::to_string(kRowCounts[size]);
    zrbench::compare({name + ", export of a task of " + rows + " members and events",
                      "BM_LibraryExport" + args(size), "BM_RawExportReads" + args(size), kBesideRaw,
                      "rows", rowsOf(size)});
    zrbench::compare({name + ", import of a task of " + rows + " members and events" +
                          (server ? ", raw under savepoints" : ""),
                      "BM_LibraryImport" + args(size),
                      rawImport(size, server ? kSavepoints : kPlain), kBesideRaw, "rows",
                      rowsOf(size)});
    // The plain raw run is shown for information: the 0 means that no target applies to it.
    if (server) {
      zrbench::compare({name + ", import of a task of " + rows + " members and events, raw plain",
                        "BM_LibraryImport" + args(size), rawImport(size, kPlain), 0, "rows",
                        rowsOf(size)});
    }
  }
  // Unscaled this is 100,000 / 1,000 = 100, so the large run may take up to 100 times
  // kGrowthBeyondLinear as long as the small one. Only the label cuts the factor to a whole
  // number.
  const double linear =
      static_cast<double>(kRowCounts[kLarge]) / static_cast<double>(kRowCounts[kSmall]);
  const std::string times = " (linear: x" + std::to_string(static_cast<int>(linear)) + ")";
  zrbench::compare({name + ", export large beside small" + times, "BM_LibraryExport" + args(kLarge),
                    "BM_LibraryExport" + args(kSmall), linear * zrbench::kGrowthBeyondLinear});
  zrbench::compare({name + ", import large beside small" + times, "BM_LibraryImport" + args(kLarge),
                    "BM_LibraryImport" + args(kSmall), linear * zrbench::kGrowthBeyondLinear});
}

}  // namespace

// Source and target get separate places on the server, as they get separate files on SQLite, so an
// import finds none of the exported objects already there. The comparisons refer to the benchmarks
// by name only.
int main(int argc, char** argv) {
  return zrbench::runWithSetup<Setup>(argc, argv, setup, [&](Setup& state, std::string*) {
    zrbench::prepareEngines(
        state.engines,
        [&](std::string* error) {
          state.folder = std::make_unique<zrbench::TempFolder>(true);
          return prepare(state.engines[kSqlite], false, error);
        },
        [&](std::string* error) {
          return state.sourcePlace.open("TASKSRC", error) &&
                 state.targetPlace.open("TASKDST", error) &&
                 prepare(state.engines[kPostgres], true, error);
        });
    for (const auto& [engine, name] : zrbench::engineLabels()) compareEngine(engine, name);
    return true;
  });
}
