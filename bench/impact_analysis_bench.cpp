// The impact analysis of a created repository beside the same statements prepared once through
// sqlite3 or libpq (rows copied into memory), in the same run, in lineage graphs of 1,000 and of
// 100,000 resources with twice as many dependencies:
//  - getDependentResources of a subject using 1,000 resources, and getUsedByResources of a
//    resource 1,000 subjects use;
//  - getResourcesByType giving half the graph;
//  - createResource of 10,000 stored resources (one lookup each) and of 10,000 new ones (the
//    lookup, the store's existence query, the id counter moved, the INSERT and the read back);
//  - removeUnusedResources with as many unlinked resources as the graph holds (half the table);
//  - setResourceDependencies of a host list of 10,000 entries: all new, the same list again, and
//    one with half of it replaced (each entry found or made, the subject's dependencies read, the
//    removals and additions in one transaction);
//  - analyzeObject of a profile job of 1,000 tables over two data sources (defined through the
//    profile store), first (each table and database made, the list merged, each table linked to
//    its database and stamped) and again with nothing changed; the raw side runs the profile
//    store's job reads and the same lookups and writes, told the identities rather than making
//    them.
// Only the merges (a job analysis merges too) run inside a transaction of the data access
// (createResource's id counter takes a transaction of its own on a SQLite file, as the raw side
// does): on PostgreSQL their raw side runs once under the data access's per-statement savepoints
// (the ratio the target applies to) and once plainly; the other workloads compare with the plain
// raw run. Also each library path in the large graph beside the small one (proportional is linear;
// the work of the listings and creations does not grow with the graph, so linear is far above
// them).
//
// On PostgreSQL the seeded graph is vacuumed and analysed before the benchmarks run.
//
// The SQLite files (in memory-backed storage where there is some) always run; PostgreSQL runs when
// ZR_TEST_PG names a server. ZR_BENCH_SCALE scales the counts.

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "bench/support/bench_repository.h"
#include "bench/support/bench_support.h"
#include "platform/reposres/zr_resource_manager.h"
#include "services/resource_list_impl.h"
#include "zorvanex/zorvanex.h"

namespace {

enum EngineKind : int { kSqlite = 0, kPostgres = 1 };
enum GraphSize : int { kSmallGraph = 0, kLargeGraph = 1 };

const int64_t kGraph[2] = {zrbench::scaled(1000), zrbench::scaled(100000)};
const int64_t kLinks = zrbench::scaled(1000);
const int64_t kCreates = zrbench::scaled(10000);
// The tables of each analysed profile job, over two data sources.
const int64_t kJobTables = zrbench::scaled(1000);
// The subject using kLinks resources, and the resource kLinks subjects use.
constexpr int kSubject = 1;
constexpr int kUsed = 2;
// Unlinked resources are seeded above every id the graph or the creations use.
constexpr int64_t kUnlinkedBase = 500000000;

using Rows = zrbench::RawRows;

// The statements of both sides, with '?' markers, over the repository's physical names.
struct Texts {
  std::string usedBy;
  std::string dependents;
  std::string ofType;
  std::string byIdentity;
  std::string idByIdentity;
  std::string byId;
  zrbench::CounterTexts counter;
  std::string insert;
  std::string removeUnused;
  std::string deleteDependency;
  std::string insertDependency;
  std::string resources;
  std::string dependencies;
  std::string counters;
  // The profile job's reads, as the profile store runs them, and the analysis date stamped.
  std::string jobRules;
  std::string jobTables;
  std::string tableMetrics;
  std::string tableMaps;
  std::string stamp;
};

Texts textsFor(Repository& repository) {
  const std::string resources = zrbench::tableName(repository, "IMPRCS");
  const std::string dependencies = zrbench::tableName(repository, "IMPDEP");
  const std::string counters = zrbench::tableName(repository, "UCURID");
  const std::string rows =
      "SELECT RCS_ID, RCS_NM, RCS_IDTY, RCS_TYPE, RCS_ADAT FROM " + resources + " WHERE ";
  Texts t;
  t.usedBy = rows + "RCS_ID IN (SELECT RCS_USED FROM " + dependencies + " WHERE RCS_ID = ?)";
  t.dependents = rows + "RCS_ID IN (SELECT RCS_ID FROM " + dependencies + " WHERE RCS_USED = ?)";
  t.ofType = rows + "RCS_TYPE=?";
  t.byIdentity = rows + "RCS_IDTY=? AND RCS_TYPE || '' = ?";
  t.idByIdentity = "SELECT RCS_ID FROM " + resources + " WHERE RCS_IDTY=? AND RCS_TYPE || '' = ?";
  t.byId = rows + "RCS_ID=?";
  t.counter = zrbench::counterTexts(counters);
  t.insert = "INSERT INTO " + resources + " (RCS_ID, RCS_NM, RCS_IDTY, RCS_TYPE) VALUES(?,?,?,?)";
  t.removeUnused = "DELETE FROM " + resources + " WHERE NOT EXISTS (SELECT 1 FROM " + dependencies +
                   " D WHERE D.RCS_ID = " + resources + ".RCS_ID) AND NOT EXISTS (SELECT 1 FROM " +
                   dependencies + " D WHERE D.RCS_USED = " + resources + ".RCS_ID)";
  t.deleteDependency = "DELETE FROM " + dependencies + " WHERE RCS_ID = ? AND RCS_USED = ?";
  t.insertDependency = "INSERT INTO " + dependencies + " (RCS_ID,RCS_USED) VALUES (?,?)";
  t.resources = resources;
  t.dependencies = dependencies;
  t.counters = counters;
  t.jobRules = "SELECT * FROM " + zrbench::tableName(repository, "JTBLRU") + " WHERE SU_ID=?";
  t.jobTables =
      "SELECT DISTINCT c.DSN_NAME, c.DSN_CONN, d.TBL_CAT, d.TBL_SCH, d.TBL_NAME, d.FNAME, "
      "c.DSN_TEXT, d.TBL_ID FROM " +
      zrbench::tableName(repository, "JDSN") + " c, " + zrbench::tableName(repository, "JTABLE") +
      " d WHERE c.DSN_ID=d.DSN_ID AND c.SU_ID=?";
  t.tableMetrics = "SELECT * FROM " + zrbench::tableName(repository, "JTBLME") + " WHERE TBL_ID=?";
  t.tableMaps =
      "SELECT * FROM " + zrbench::tableName(repository, "JCMDMA") + " WHERE SU_ID=? AND TBL_ID=?";
  t.stamp = "UPDATE " + resources + " SET RCS_ADAT = ? WHERE RCS_ID = ?";
  return t;
}

std::string identityOf(int64_t n) { return "BENCH|" + std::to_string(n); }
const char* typeOf(int64_t n) { return n % 2 == 0 ? "Table" : "File"; }

// The same statements on one engine, prepared once.
class RawSide {
 public:
  virtual ~RawSide() = default;
  virtual bool exec(const std::string& sql, std::string* error) = 0;
  virtual long usedBy(int id, std::string* error) = 0;
  virtual long dependents(int id, std::string* error) = 0;
  virtual long ofType(const char* type, std::string* error) = 0;
  // createResource: the lookup, and for a pair not stored the existence query, the id counter,
  // the INSERT and the read back. The rows of the resource (1) or -1; id (when given) receives
  // its id.
  virtual long create(const std::string& name, const std::string& type, const std::string& identity,
                      std::string* error, int64_t* id = nullptr, bool* analysed = nullptr) = 0;
  virtual bool removeUnused(std::string* error) = 0;
  // The ids of the resources subject uses.
  virtual bool dependentIds(int64_t subject, std::vector<int64_t>& ids, std::string* error) = 0;
  virtual bool begin(std::string* error) = 0;
  virtual bool commit(std::string* error) = 0;
  // One dependency deleted or inserted inside the transaction; on PostgreSQL with the data
  // access's savepoint around it when asked.
  virtual bool changeDependency(bool insert, int64_t subject, int64_t used, bool savepoints,
                                std::string* error) = 0;
  // Further statements by name: prepared once, run with their values (a value of digits alone is
  // bound as an integer), their rows copied into memory (into rows when given); the row count or
  // -1.
  virtual bool prepareNamed(const char* name, const std::string& sql, std::string* error) = 0;
  virtual long run(const char* name, const std::vector<std::string>& values, std::string* error,
                   Rows* rows = nullptr) = 0;

  // A resource of a dependency list: as listed, then its id and whether it was analysed once
  // found or made.
  struct Entry {
    std::string name;
    std::string type;
    std::string identity;
    int64_t id = -1;
    bool analysed = false;
  };

  // setResourceDependencies as the library runs it: the subject's current dependencies read,
  // each entry found or made, then the removals and additions in one transaction.
  bool merge(int64_t subject, const std::vector<std::string>& identities, bool savepoints,
             std::string* error) {
    std::vector<Entry> entries;
    entries.reserve(identities.size());
    for (const std::string& identity : identities) entries.push_back({"entry", "File", identity});
    return mergeEntries(subject, entries, true, savepoints, error);
  }
  // The merge of a list into the subject's dependencies: replacing (what the list lacks is
  // removed) or adding.
  bool mergeEntries(int64_t subject, const std::vector<Entry>& entries, bool replace,
                    bool savepoints, std::string* error) {
    std::vector<int64_t> existing;
    if (!dependentIds(subject, existing, error)) return false;
    std::unordered_map<int64_t, bool> kept;
    for (const int64_t id : existing) kept.emplace(id, false);
    std::vector<int64_t> toAdd;
    std::unordered_set<int64_t> added;
    for (const Entry& entry : entries) {
      int64_t id = -1;
      if (create(entry.name, entry.type, entry.identity, error, &id) != 1) return false;
      if (const auto found = kept.find(id); found != kept.end()) {
        found->second = true;
      } else if (added.insert(id).second) {
        toAdd.push_back(id);
      }
    }
    std::vector<int64_t> toRemove;
    for (const int64_t id : existing) {
      if (replace && !kept[id]) toRemove.push_back(id);
    }
    if (toAdd.empty() && toRemove.empty()) return true;
    if (!begin(error)) return false;
    for (const int64_t id : toRemove) {
      if (!changeDependency(false, subject, id, savepoints, error)) return false;
    }
    for (const int64_t id : toAdd) {
      if (!changeDependency(true, subject, id, savepoints, error)) return false;
    }
    return commit(error);
  }

  // What the raw side is told of a profile job rather than working it out: the display name and
  // identity of each data source's database (by connection), each table's identity (by name) and
  // the identity of its database.
  struct JobIdentities {
    std::unordered_map<std::string, std::pair<std::string, std::string>> databases;
    std::unordered_map<std::string, std::string> tables;
    std::unordered_map<std::string, std::string> databaseOfTable;
  };

  // analyzeObject of a profile job as the library runs it: the subject's current dependents read
  // (those of other types kept), the job's rules and tables read, each table's database and the
  // table found or made, each table's custom metrics and mappings read, the list merged, and each
  // table met for the first time linked to its database and stamped.
  bool analyzeJob(int64_t subject, int jobId, const JobIdentities& known, bool savepoints,
                  std::string* error) {
    Rows current;
    if (run("subjectUses", {std::to_string(subject)}, error, &current) < 0) return false;
    std::vector<Entry> list;
    std::unordered_set<std::string> listed;
    for (const auto& row : current) {
      const std::string type = row[3].value_or("");
      if (type.empty() || type == "Rule" || type == "Table" || type == "CustomMetric" ||
          type == "Database") {
        continue;
      }
      listed.insert(row[2].value_or(""));
      list.push_back({row[1].value_or(""), type, row[2].value_or("")});
    }
    const std::string job = std::to_string(jobId);
    Rows rules, tables, metrics;
    if (run("jobRules", {job}, error, &rules) < 0 || run("jobTables", {job}, error, &tables) < 0) {
      return false;
    }
    const auto add = [&](const std::string& name, const std::string& type,
                         const std::string& identity) {
      Entry entry{name, type, identity};
      if (create(name, type, identity, error, &entry.id, &entry.analysed) != 1) return false;
      if (listed.insert(identity).second) list.push_back(std::move(entry));
      return true;
    };
    for (const auto& row : tables) {
      const auto& database = known.databases.at(row[1].value_or(""));
      const std::string table = row[4].value_or("");
      const std::string tableId = row[7].value_or("");
      if (!add(database.first, "Database", database.second) ||
          !add(table, "Table", known.tables.at(table)) ||
          run("tableMetrics", {tableId}, error, &metrics) < 0 ||
          run("tableMaps", {job, tableId}, error, &metrics) < 0) {
        return false;
      }
    }
    if (!mergeEntries(subject, list, true, savepoints, error)) return false;
    const std::string now = "46000.5";
    for (const Entry& entry : list) {
      if (entry.analysed || entry.type != "Table") continue;
      Entry database{"", "Database", known.databaseOfTable.at(entry.identity)};
      if (create(database.name, database.type, database.identity, error, &database.id) != 1 ||
          !mergeEntries(entry.id, {database}, false, savepoints, error) ||
          run("stamp", {now, std::to_string(entry.id)}, error) < 0) {
        return false;
      }
    }
    return true;
  }
};

class RawSqlite final : public RawSide {
 public:
  bool open(const std::string& path, const Texts& t, std::string* error) {
    return raw_.open(path, error, false, 2000) && raw_.prepare(t.usedBy, &usedBy_, error) &&
           raw_.prepare(t.dependents, &dependents_, error) &&
           raw_.prepare(t.ofType, &ofType_, error) &&
           raw_.prepare(t.byIdentity, &byIdentity_, error) &&
           raw_.prepare(t.idByIdentity, &idByIdentity_, error) &&
           raw_.prepare(t.byId, &byId_, error) && raw_.prepare(t.counter.read, &read_, error) &&
           raw_.prepare(t.counter.move, &move_, error) && raw_.prepare(t.insert, &insert_, error) &&
           raw_.prepare(t.removeUnused, &remove_, error) &&
           raw_.prepare(t.deleteDependency, &deleteDependency_, error) &&
           raw_.prepare(t.insertDependency, &insertDependency_, error);
  }

  bool exec(const std::string& sql, std::string* error) override { return raw_.exec(sql, error); }

  long usedBy(int id, std::string* error) override {
    sqlite3_bind_int(usedBy_, 1, id);
    return copyRows(usedBy_, error);
  }
  long dependents(int id, std::string* error) override {
    sqlite3_bind_int(dependents_, 1, id);
    return copyRows(dependents_, error);
  }
  long ofType(const char* type, std::string* error) override {
    zrbench::sqliteBindText(ofType_, 1, type);
    return copyRows(ofType_, error);
  }

  long create(const std::string& name, const std::string& type, const std::string& identity,
              std::string* error, int64_t* id, bool* analysed) override {
    zrbench::sqliteBindText(byIdentity_, 1, identity);
    zrbench::sqliteBindText(byIdentity_, 2, type);
    const long found = copyRows(byIdentity_, error, id, analysed);
    if (found != 0) return found;
    zrbench::sqliteBindText(idByIdentity_, 1, identity);
    zrbench::sqliteBindText(idByIdentity_, 2, type);
    if (copyRows(idByIdentity_, error) != 0) return -1;
    // The counter in a transaction of its own that takes the write lock first.
    if (!exec("BEGIN IMMEDIATE", error)) return -1;
    const long long next = zrbench::sqliteNextId(raw_, read_, move_, "IMPRCS", error);
    if (next < 0 || !exec("COMMIT", error)) return -1;
    sqlite3_bind_int64(insert_, 1, next);
    zrbench::sqliteBindText(insert_, 2, name);
    zrbench::sqliteBindText(insert_, 3, identity);
    zrbench::sqliteBindText(insert_, 4, type);
    if (!raw_.done(insert_, error)) return -1;
    sqlite3_bind_int64(byId_, 1, next);
    return copyRows(byId_, error, id, analysed);
  }

  bool dependentIds(int64_t subject, std::vector<int64_t>& ids, std::string* error) override {
    sqlite3_bind_int64(dependents_, 1, subject);
    int step;
    while ((step = sqlite3_step(dependents_)) == SQLITE_ROW) {
      ids.push_back(sqlite3_column_int64(dependents_, 0));
    }
    sqlite3_reset(dependents_);
    return step == SQLITE_DONE || raw_.fail(error);
  }
  bool begin(std::string* error) override { return exec("BEGIN", error); }
  bool commit(std::string* error) override { return exec("COMMIT", error); }
  bool changeDependency(bool insert, int64_t subject, int64_t used, bool,
                        std::string* error) override {
    sqlite3_stmt* statement = insert ? insertDependency_ : deleteDependency_;
    sqlite3_bind_int64(statement, 1, used);
    sqlite3_bind_int64(statement, 2, subject);
    return raw_.done(statement, error);
  }

  bool removeUnused(std::string* error) override { return raw_.done(remove_, error); }

  bool prepareNamed(const char* name, const std::string& sql, std::string* error) override {
    return raw_.prepare(sql, &named_[name], error);
  }
  long run(const char* name, const std::vector<std::string>& values, std::string* error,
           Rows* rows) override {
    sqlite3_stmt* statement = named_.at(name);
    for (size_t i = 0; i < values.size(); ++i) {
      const std::string& value = values[i];
      const bool number =
          !value.empty() && value.find_first_not_of("0123456789") == std::string::npos;
      if (number) {
        sqlite3_bind_int64(statement, static_cast<int>(i) + 1, std::atoll(value.c_str()));
      } else {
        zrbench::sqliteBindText(statement, static_cast<int>(i) + 1, value);
      }
    }
    return copyRows(statement, error, nullptr, nullptr, rows);
  }

 private:
  // The rows copied into memory (into out when given); first (when given) receives the first
  // row's first column, analysed whether its fifth (the analysis date) is not 0.
  long copyRows(sqlite3_stmt* statement, std::string* error, int64_t* first = nullptr,
                bool* analysed = nullptr, Rows* out = nullptr) {
    Rows own;
    Rows& rows = out != nullptr ? *out : own;
    rows.clear();
    int step;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
      if (first != nullptr && rows.empty()) *first = sqlite3_column_int64(statement, 0);
      if (analysed != nullptr && rows.empty()) *analysed = sqlite3_column_double(statement, 4) != 0;
      zrbench::appendSqliteRow(statement, &rows);
    }
    sqlite3_reset(statement);
    if (step != SQLITE_DONE) return raw_.fail(error), -1;
    return static_cast<long>(rows.size());
  }

  zrbench::SqliteRaw raw_;
  sqlite3_stmt* usedBy_ = nullptr;
  sqlite3_stmt* dependents_ = nullptr;
  sqlite3_stmt* ofType_ = nullptr;
  sqlite3_stmt* byIdentity_ = nullptr;
  sqlite3_stmt* idByIdentity_ = nullptr;
  sqlite3_stmt* byId_ = nullptr;
  sqlite3_stmt* read_ = nullptr;
  sqlite3_stmt* move_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* remove_ = nullptr;
  sqlite3_stmt* deleteDependency_ = nullptr;
  sqlite3_stmt* insertDependency_ = nullptr;
  std::unordered_map<std::string, sqlite3_stmt*> named_;
};

class RawPostgres final : public RawSide {
 public:
  explicit RawPostgres(PGconn* connection) : connection_(connection) {}

  bool open(const Texts& t, std::string* error) {
    return prepare("usedBy", t.usedBy, error) && prepare("dependents", t.dependents, error) &&
           prepare("ofType", t.ofType, error) && prepare("byIdentity", t.byIdentity, error) &&
           prepare("idByIdentity", t.idByIdentity, error) && prepare("byId", t.byId, error) &&
           prepare("counter", t.counter.readAndMove, error) && prepare("insert", t.insert, error) &&
           prepare("removeUnused", t.removeUnused, error) &&
           prepare("deleteDependency", t.deleteDependency, error) &&
           prepare("insertDependency", t.insertDependency, error);
  }

  bool exec(const std::string& sql, std::string* error) override {
    return zrbench::pgCommand(connection_, sql, error);
  }

  long usedBy(int id, std::string* error) override {
    const std::string i = std::to_string(id);
    return zrbench::pgCopyRows(connection_, "usedBy", {i.c_str()}, error);
  }
  long dependents(int id, std::string* error) override {
    const std::string i = std::to_string(id);
    return zrbench::pgCopyRows(connection_, "dependents", {i.c_str()}, error);
  }
  long ofType(const char* type, std::string* error) override {
    return zrbench::pgCopyRows(connection_, "ofType", {type}, error);
  }

  long create(const std::string& name, const std::string& type, const std::string& identity,
              std::string* error, int64_t* first, bool* analysed) override {
    const long found =
        copyRows("byIdentity", {identity.c_str(), type.c_str()}, error, first, analysed);
    if (found != 0) return found;
    if (zrbench::pgCopyRows(connection_, "idByIdentity", {identity.c_str(), type.c_str()}, error) !=
        0) {
      return -1;
    }
    const long long next = zrbench::pgNextId(connection_, "counter", "IMPRCS", false, error);
    const std::string id = std::to_string(next);
    if (next < 0 ||
        !zrbench::pgRun(connection_, "insert",
                        {id.c_str(), name.c_str(), identity.c_str(), type.c_str()}, error))
      return -1;
    return copyRows("byId", {id.c_str()}, error, first, analysed);
  }

  bool dependentIds(int64_t subject, std::vector<int64_t>& ids, std::string* error) override {
    const std::string s = std::to_string(subject);
    const char* values[] = {s.c_str()};
    PGresult* result = zrbench::pgExec(connection_, "dependents", values, false, error);
    if (result == nullptr) return false;
    for (int r = 0; r < PQntuples(result); ++r) ids.push_back(std::atoll(PQgetvalue(result, r, 0)));
    PQclear(result);
    return true;
  }
  bool begin(std::string* error) override { return exec("BEGIN", error); }
  bool commit(std::string* error) override { return exec("COMMIT", error); }
  bool changeDependency(bool insert, int64_t subject, int64_t used, bool savepoints,
                        std::string* error) override {
    const std::string u = std::to_string(used);
    const std::string s = std::to_string(subject);
    return zrbench::pgRun(connection_, insert ? "insertDependency" : "deleteDependency",
                          {u.c_str(), s.c_str()}, error, savepoints);
  }

  bool removeUnused(std::string* error) override {
    return zrbench::pgRun(connection_, "removeUnused", {}, error);
  }

  bool prepareNamed(const char* name, const std::string& sql, std::string* error) override {
    return prepare(name, sql, error);
  }
  long run(const char* name, const std::vector<std::string>& values, std::string* error,
           Rows* rows) override {
    std::vector<const char*> texts;
    texts.reserve(values.size());
    for (const std::string& value : values) texts.push_back(value.c_str());
    return copyRows(name, texts, error, nullptr, nullptr, rows);
  }

 private:
  bool prepare(const char* name, const std::string& sql, std::string* error) {
    return zrbench::pgPrepare(connection_, name, zrbench::pgNumberedMarkers(sql), error);
  }
  // A prepared query's rows copied into memory (into out when given); first (when given)
  // receives the first value, analysed whether the first row's fifth (the analysis date) is not 0.
  long copyRows(const char* name, std::initializer_list<const char*> parameters, std::string* error,
                int64_t* first, bool* analysed = nullptr, Rows* out = nullptr) {
    return copyRows(name, std::vector<const char*>(parameters), error, first, analysed, out);
  }
  long copyRows(const char* name, const std::vector<const char*>& values, std::string* error,
                int64_t* first, bool* analysed, Rows* out) {
    PGresult* result = zrbench::pgExec(connection_, name, values, false, error);
    if (result == nullptr) return -1;
    // A statement that gives no rows (an UPDATE) counts none.
    if (PQresultStatus(result) == PGRES_COMMAND_OK) {
      PQclear(result);
      return 0;
    }
    Rows own;
    Rows& rows = out != nullptr ? *out : own;
    rows.clear();
    zrbench::appendPgRows(result, &rows);
    const int count = PQntuples(result);
    if (first != nullptr && count > 0) *first = std::atoll(PQgetvalue(result, 0, 0));
    if (analysed != nullptr && count > 0) *analysed = std::atof(PQgetvalue(result, 0, 4)) != 0;
    PQclear(result);
    return static_cast<long>(rows.size());
  }

  PGconn* connection_;
};

// One repository holding one graph, with both sides over it.
struct Graph : zrbench::EngineState {
  ZrReleasePtr<RepositoryAdmin> admin;
  ZrReleasePtr<Repository> repository;
  ZrReleasePtr<RepositoryImpactAnalysis> analysis;
  std::unique_ptr<RawSide> raw;
  ZrReleasePtr<ZrResource> subject;
  ZrReleasePtr<ZrResource> used;
  Texts texts;
  int64_t created = 0;  // new resources made so far, so each run makes new ones
  // The subjects of the merges, one per side: the library, raw plain, raw with savepoints.
  ZrReleasePtr<ZrResource> mergeSubjects[3];
  // The profile jobs analysed, one per side likewise, each over data sources of its own.
  struct Job {
    int id = -1;
    std::string uuid;
    ZrReleasePtr<ZrResource> subject;
    RawSide::JobIdentities known;
    bool analysed = false;
  };
  Job jobs[3];
};

struct Setup {
  std::unique_ptr<zrbench::TempFolder> folder;
  zrbench::PgPlace places[2];
  Graph graphs[2][2];  // by engine, then by size
};
Setup* setup = nullptr;

// count resources from first + 1 on, even numbers of type "Table", odd ones "File".
std::string resourceRows(const Texts& t, bool server, int64_t first, int64_t count) {
  const std::string f = std::to_string(first);
  return "INSERT INTO " + t.resources + " (RCS_ID, RCS_NM, RCS_IDTY, RCS_TYPE, RCS_ADAT) SELECT " +
         f + " + n, 'resource ' || (" + f + " + n), 'BENCH|' || (" + f +
         " + n), CASE WHEN n % 2 = 0 THEN 'Table' ELSE 'File' END, 0 FROM (" +
         zrbench::seriesQuery(server, count) + ") s";
}

// The graph of size resources and 2 * size dependencies: the subject uses kLinks resources, kLinks
// subjects use kUsed, and the rest spread over the graph so that every resource uses something.
bool seedGraph(Graph& graph, bool server, int64_t size, std::string* error) {
  const Texts& t = graph.texts;
  const std::string n = std::to_string(size);
  const auto dependencies = [&](const std::string& used, const std::string& user, int64_t count) {
    return count <= 0 ||
           graph.raw->exec("INSERT INTO " + t.dependencies + " (RCS_ID, RCS_USED) SELECT " + used +
                               ", " + user + " FROM (" + zrbench::seriesQuery(server, count) +
                               ") s",
                           error);
  };
  return graph.raw->exec(resourceRows(t, server, 0, size), error) &&
         dependencies("((n - 1) % " + n + ") + 1", std::to_string(kSubject), kLinks) &&
         dependencies(std::to_string(kUsed), "((n - 1) % " + n + ") + 1", kLinks) &&
         dependencies("((n * 7919) % " + n + ") + 1", "((n - 1) % " + n + ") + 1",
                      2 * size - 2 * kLinks) &&
         graph.raw->exec("DELETE FROM " + t.counters + " WHERE NI_KEY = 'IMPRCS'", error) &&
         graph.raw->exec("INSERT INTO " + t.counters + " (NI_KEY, NI_VAL) VALUES ('IMPRCS', " +
                             std::to_string(size) + ")",
                         error);
}

// One profile job per side, defined through the profile store in one transaction: kJobTables
// tables in schema "sales" over two data sources of its own, with the identities the analysis
// gives them.
bool defineJobs(Graph& graph, std::string* error) {
  const ZrReleasePtr<ProfileRepositoryDataAccess> profile(graph.repository->getProfileDataAccess());
  const ZrReleasePtr<ZrResourceManager> manager(createZrResourceManager());
  if (profile == nullptr || manager == nullptr || !profile->beginTransaction(false, nullptr)) {
    *error = "profile store: " + graph.repository->getErrorMessage().str();
    return false;
  }
  bool ok = true;
  for (int side = 0; ok && side < 3; ++side) {
    Graph::Job& job = graph.jobs[side];
    const std::string tag = "side" + std::to_string(side);
    job.uuid = "JOB-" + tag;
    job.id = profile->insertProfileJob("job " + tag, "", job.uuid, 1.0, 1.0, "", "", 0);
    ok = job.id > 0;
    for (int d = 0; ok && d < 2; ++d) {
      const std::string dsn = "DSN=" + tag + (d == 0 ? "A" : "B");
      const int source = profile->insertProfileJobDSN(job.id, dsn.substr(4), dsn, "N");
      ZrbString dsnType = "ODBC", display, databaseIdentity;
      manager->getDsnType(dsn, dsnType);
      ok = source > 0 && manager->getDsnDisplayName(dsn, display) &&
           manager->makeDatabaseIdentity(dsn, dsnType, databaseIdentity);
      job.known.databases[dsn] = {display.str(), databaseIdentity.str()};
      for (int64_t n = d; ok && n < kJobTables; n += 2) {
        const std::string name = tag + "_T" + std::to_string(n);
        ZrbString identity;
        ok = profile->insertProfileJobTable(job.id, source, "", "sales", name, "", "", "", 1, "",
                                            "", "", 0, 0, 0, "", 0, 0, "") > 0 &&
             manager->makeTableIdentity(dsn, dsnType, "", "sales", name, identity);
        job.known.tables[name] = identity.str();
        job.known.databaseOfTable[identity.str()] = databaseIdentity.str();
      }
    }
  }
  if (!ok) *error = "job definition: " + profile->getErrorMessage().str();
  if (!profile->endTransaction(ok)) return false;
  for (int side = 0; ok && side < 3; ++side) {
    Graph::Job& job = graph.jobs[side];
    job.subject.reset(graph.analysis->getObjectResource(
        "repo", "ProfileJob", "job " + std::to_string(side), std::to_string(job.id), job.uuid));
    ok = job.subject != nullptr;
    if (!ok) *error = "job subject: " + graph.analysis->getLastError().str();
  }
  return ok;
}

// raw: the place's own connection on PostgreSQL; null for a SQLite file.
bool prepare(Graph& graph, PGconn* raw, const std::string& connection, const std::string& owner,
             int64_t size, std::string* error) {
  const bool server = raw != nullptr;
  graph.repository.reset(zrbench::createRepository(graph.admin, server, connection, owner, error));
  if (graph.repository == nullptr) return false;
  graph.analysis.reset(graph.repository->getImpactAnalysis());
  if (graph.analysis == nullptr) {
    *error = "no impact analysis: " + graph.repository->getErrorMessage().str();
    return false;
  }
  graph.texts = textsFor(*graph.repository);
  if (!zrbench::openRawSide<RawSqlite, RawPostgres>(graph.raw, server, raw, connection, graph.texts,
                                                    error)) {
    return false;
  }
  if (!seedGraph(graph, server, size, error)) return false;
  // The seeded tables vacuumed and analysed on the server before anything reads them: otherwise
  // the server's own vacuum of 300,000 new rows may run beside one side's timed reads and not
  // the other's (the listings' runs spread two- to three-fold with it).
  if (server && !(graph.raw->exec("VACUUM ANALYZE " + graph.texts.resources, error) &&
                  graph.raw->exec("VACUUM ANALYZE " + graph.texts.dependencies, error))) {
    return false;
  }
  graph.subject.reset(graph.analysis->getResource(typeOf(kSubject), identityOf(kSubject)));
  graph.used.reset(graph.analysis->getResource(typeOf(kUsed), identityOf(kUsed)));
  if (graph.subject == nullptr || graph.used == nullptr) {
    *error = "probes not found: " + graph.analysis->getLastError().str();
    return false;
  }
  for (int side = 0; side < 3; ++side) {
    graph.mergeSubjects[side].reset(
        graph.analysis->createResource("subject", "Task", "SUBJECT|" + std::to_string(side)));
    if (graph.mergeSubjects[side] == nullptr) {
      *error = "merge subject: " + graph.analysis->getLastError().str();
      return false;
    }
  }
  const Texts& t = graph.texts;
  return graph.raw->prepareNamed("subjectUses", t.dependents, error) &&
         graph.raw->prepareNamed("jobRules", t.jobRules, error) &&
         graph.raw->prepareNamed("jobTables", t.jobTables, error) &&
         graph.raw->prepareNamed("tableMetrics", t.tableMetrics, error) &&
         graph.raw->prepareNamed("tableMaps", t.tableMaps, error) &&
         graph.raw->prepareNamed("stamp", t.stamp, error) && defineJobs(graph, error);
}

Graph* graphOf(benchmark::State& state) {
  Graph& graph = setup->graphs[state.range(0)][state.range(1) == kGraph[kSmallGraph] ? 0 : 1];
  if (!graph.ready) {
    state.SkipWithError(graph.skipReason.c_str());
    return nullptr;
  }
  return &graph;
}

// Walks a list's entries, reading each as a host would, and releases it; the count.
long walk(ZrResourceList* list) {
  long count = 0;
  while (list != nullptr && list->next()) {
    ZrResource* resource = list->getResource();
    benchmark::DoNotOptimize(resource->getIdentity());
    ++count;
  }
  if (list != nullptr) list->release();
  return count;
}

enum class Listing { kDependents, kUsedBy, kOfType };

void listing(benchmark::State& state, bool library, Listing which) {
  Graph* graph = graphOf(state);
  if (graph == nullptr) return;
  std::string error;
  long rows = 0;
  for (auto _ : state) {
    switch (which) {
      case Listing::kDependents:
        rows = library ? walk(graph->analysis->getDependentResources(graph->subject.get()))
                       : graph->raw->dependents(kSubject, &error);
        break;
      case Listing::kUsedBy:
        rows = library ? walk(graph->analysis->getUsedByResources(graph->used.get()))
                       : graph->raw->usedBy(kUsed, &error);
        break;
      case Listing::kOfType:
        rows = library ? walk(graph->analysis->getResourcesByType("Table"))
                       : graph->raw->ofType("Table", &error);
        break;
    }
  }
  const int64_t least = which == Listing::kOfType ? state.range(1) / 2 : kLinks;
  if (rows < least) state.SkipWithError(("rows: " + error).c_str());
  zrbench::setRate(state, "rows", static_cast<double>(rows));
}
void BM_RawDependents(benchmark::State& s) { listing(s, false, Listing::kDependents); }
void BM_LibraryDependents(benchmark::State& s) { listing(s, true, Listing::kDependents); }
void BM_RawUsedBy(benchmark::State& s) { listing(s, false, Listing::kUsedBy); }
void BM_LibraryUsedBy(benchmark::State& s) { listing(s, true, Listing::kUsedBy); }
void BM_RawOfType(benchmark::State& s) { listing(s, false, Listing::kOfType); }
void BM_LibraryOfType(benchmark::State& s) { listing(s, true, Listing::kOfType); }

void creations(benchmark::State& state, bool library, bool existing) {
  Graph* graph = graphOf(state);
  if (graph == nullptr) return;
  const int64_t size = state.range(1);
  std::string error;
  for (auto _ : state) {
    for (int64_t k = 0; k < kCreates && error.empty(); ++k) {
      // Stored: the graph's resources in turn; new: a name no run used before.
      const int64_t n = existing ? (k % size) + 1 : 0;
      const std::string identity =
          existing ? identityOf(n)
                   : std::string(library ? "LIB|" : "RAW|") + std::to_string(graph->created++);
      const std::string type = existing ? typeOf(n) : "File";
      if (library) {
        ZrResource* made = graph->analysis->createResource("made", type, identity);
        if (made == nullptr) error = graph->analysis->getLastError().str() + " ";
        if (made != nullptr) made->release();
      } else if (graph->raw->create("made", type, identity, &error) != 1) {
        error += " ";
      }
    }
  }
  if (!error.empty()) state.SkipWithError(error.c_str());
  zrbench::setRate(state, "resources", static_cast<double>(kCreates));
}
void BM_RawCreateStored(benchmark::State& s) { creations(s, false, true); }
void BM_LibraryCreateStored(benchmark::State& s) { creations(s, true, true); }
void BM_RawCreateNew(benchmark::State& s) { creations(s, false, false); }
void BM_LibraryCreateNew(benchmark::State& s) { creations(s, true, false); }

void removals(benchmark::State& state, bool library) {
  Graph* graph = graphOf(state);
  if (graph == nullptr) return;
  const bool server = state.range(0) == kPostgres;
  const int64_t size = state.range(1);
  std::string error;
  zrbench::timeSteps(
      state, error,
      [&] {
        return graph->raw->exec(resourceRows(graph->texts, server, kUnlinkedBase, size), &error);
      },
      [&] {
        if (library) {
          if (!graph->analysis->removeUnusedResources())
            error = graph->analysis->getLastError().str();
        } else {
          graph->raw->removeUnused(&error);
        }
        return error.empty();
      });
  zrbench::setRate(state, "resources", static_cast<double>(size));
}
void BM_RawRemoveUnused(benchmark::State& s) { removals(s, false); }

// setResourceDependencies of a host list of kCreates "File" entries: all new to the subject and
// the repository, then the same list again, then one whose second half is replaced by new
// resources (half the dependencies removed, as many added).
enum class MergeList { kNew, kSame, kHalf };
enum MergeSide : int { kLibrarySide = 0, kRawSide = 1, kRawSavepointSide = 2 };

std::vector<std::string> mergeIdentities(MergeSide side, MergeList which) {
  const int64_t first = which == MergeList::kHalf ? kCreates / 2 : 0;
  std::vector<std::string> identities;
  for (int64_t k = first; k < first + kCreates; ++k) {
    identities.push_back("MERGE|" + std::to_string(side) + "|" + std::to_string(k));
  }
  return identities;
}

void merges(benchmark::State& state, MergeSide side, MergeList which) {
  Graph* graph = graphOf(state);
  if (graph == nullptr) return;
  const std::vector<std::string> identities = mergeIdentities(side, which);
  ZrResource* subject = graph->mergeSubjects[side].get();
  std::string error;
  if (side != kLibrarySide) {
    zrbench::timeSteps(state, error, nullptr, [&] {
      graph->raw->merge(subject->getId().asInt64(), identities, side == kRawSavepointSide, &error);
      return error.empty();
    });
  } else {
    // The host's list, made before the clock runs; released by the host after the call.
    ZrReleasePtr<ZrResourceList> list;
    std::optional<ZrResourceImpl> entry;
    const auto makeList = [&] {
      list.reset(graph->analysis->createResourceList());
      entry.emplace();
      entry->setName("entry");
      entry->setType("File");
      for (const std::string& identity : identities) {
        entry->setIdentity(identity);
        if (list->addResource()) list->setResource(0, &*entry);
      }
      return true;
    };
    zrbench::timeSteps(state, error, makeList, [&] {
      const bool set = graph->analysis->setResourceDependencies(subject, list.get());
      if (!set) error = graph->analysis->getLastError().str();
      list.reset();
      entry.reset();
      return set;
    });
  }
  zrbench::setRate(state, "entries", static_cast<double>(kCreates));
}
void BM_RawMergeNew(benchmark::State& s) { merges(s, kRawSide, MergeList::kNew); }
void BM_RawMergeNewSavepoints(benchmark::State& s) {
  merges(s, kRawSavepointSide, MergeList::kNew);
}
void BM_LibraryMergeNew(benchmark::State& s) { merges(s, kLibrarySide, MergeList::kNew); }
void BM_RawMergeSame(benchmark::State& s) { merges(s, kRawSide, MergeList::kSame); }
void BM_RawMergeSameSavepoints(benchmark::State& s) {
  merges(s, kRawSavepointSide, MergeList::kSame);
}
void BM_LibraryMergeSame(benchmark::State& s) { merges(s, kLibrarySide, MergeList::kSame); }
void BM_RawMergeHalf(benchmark::State& s) { merges(s, kRawSide, MergeList::kHalf); }
void BM_RawMergeHalfSavepoints(benchmark::State& s) {
  merges(s, kRawSavepointSide, MergeList::kHalf);
}
void BM_LibraryMergeHalf(benchmark::State& s) { merges(s, kLibrarySide, MergeList::kHalf); }
void BM_LibraryRemoveUnused(benchmark::State& s) { removals(s, true); }

// analyzeObject of a side's profile job: first (every table and database new to the graph; each
// table then linked to its database and stamped), and again with nothing changed (every lookup and
// read, nothing written). After the runs the job uses exactly its tables and databases.
void jobAnalyses(benchmark::State& state, MergeSide side, bool again) {
  Graph* graph = graphOf(state);
  if (graph == nullptr) return;
  Graph::Job& job = graph->jobs[side];
  std::string error;
  const auto analyse = [&] {
    if (side == kLibrarySide) {
      if (!graph->analysis->analyzeObject(job.subject.get(), "repo", "ProfileJob",
                                          std::to_string(job.id), job.uuid)) {
        error = graph->analysis->getLastError().str() + " ";
      }
    } else if (!graph->raw->analyzeJob(job.subject->getId().asInt64(), job.id, job.known,
                                       side == kRawSavepointSide, &error)) {
      error += " ";
    }
    job.analysed = true;
  };
  // Again: after a first analysis, untimed, where the runs before left none.
  if (again && !job.analysed) analyse();
  for (auto _ : state) analyse();
  std::vector<int64_t> used;
  if (error.empty() && graph->raw->dependentIds(job.subject->getId().asInt64(), used, &error) &&
      static_cast<int64_t>(used.size()) != kJobTables + 2) {
    error = "the job uses " + std::to_string(used.size()) + " resources";
  }
  if (!error.empty()) state.SkipWithError(error.c_str());
  zrbench::setRate(state, "tables", static_cast<double>(kJobTables));
}
void BM_RawJobFirst(benchmark::State& s) { jobAnalyses(s, kRawSide, false); }
void BM_RawJobFirstSavepoints(benchmark::State& s) { jobAnalyses(s, kRawSavepointSide, false); }
void BM_LibraryJobFirst(benchmark::State& s) { jobAnalyses(s, kLibrarySide, false); }
void BM_RawJobAgain(benchmark::State& s) { jobAnalyses(s, kRawSide, true); }
void BM_RawJobAgainSavepoints(benchmark::State& s) { jobAnalyses(s, kRawSavepointSide, true); }
void BM_LibraryJobAgain(benchmark::State& s) { jobAnalyses(s, kLibrarySide, true); }

void arguments(benchmark::internal::Benchmark* benchmark, int iterations) {
  benchmark->ArgNames({"engine", "n"});
  for (const int engine : {kSqlite, kPostgres}) {
    benchmark->Args({engine, kGraph[kSmallGraph]})->Args({engine, kGraph[kLargeGraph]});
  }
  benchmark->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(iterations);
}
void listings(benchmark::internal::Benchmark* b) { arguments(b, 20); }
void creates(benchmark::internal::Benchmark* b) { arguments(b, 1); }
void removes(benchmark::internal::Benchmark* b) { arguments(b, 3); }

BENCHMARK(BM_RawDependents)->Apply(listings);
BENCHMARK(BM_LibraryDependents)->Apply(listings);
BENCHMARK(BM_RawUsedBy)->Apply(listings);
BENCHMARK(BM_LibraryUsedBy)->Apply(listings);
BENCHMARK(BM_RawOfType)->Apply(listings);
BENCHMARK(BM_LibraryOfType)->Apply(listings);
BENCHMARK(BM_RawCreateStored)->Apply(creates);
BENCHMARK(BM_LibraryCreateStored)->Apply(creates);
BENCHMARK(BM_RawCreateNew)->Apply(creates);
BENCHMARK(BM_LibraryCreateNew)->Apply(creates);
// The merges run in their order: new, the same again, half replaced.
BENCHMARK(BM_RawMergeNew)->Apply(creates);
BENCHMARK(BM_RawMergeNewSavepoints)->Apply(creates);
BENCHMARK(BM_LibraryMergeNew)->Apply(creates);
BENCHMARK(BM_RawMergeSame)->Apply(creates);
BENCHMARK(BM_RawMergeSameSavepoints)->Apply(creates);
BENCHMARK(BM_LibraryMergeSame)->Apply(creates);
BENCHMARK(BM_RawMergeHalf)->Apply(creates);
BENCHMARK(BM_RawMergeHalfSavepoints)->Apply(creates);
BENCHMARK(BM_LibraryMergeHalf)->Apply(creates);
// A job's first analysis before its analyses with nothing changed.
BENCHMARK(BM_RawJobFirst)->Apply(creates);
BENCHMARK(BM_RawJobFirstSavepoints)->Apply(creates);
BENCHMARK(BM_LibraryJobFirst)->Apply(creates);
BENCHMARK(BM_RawJobAgain)->Apply(removes);
BENCHMARK(BM_RawJobAgainSavepoints)->Apply(removes);
BENCHMARK(BM_LibraryJobAgain)->Apply(removes);
// The removals run last: they also take away the resources the creations made.
BENCHMARK(BM_RawRemoveUnused)->Apply(removes);
BENCHMARK(BM_LibraryRemoveUnused)->Apply(removes);

// The comparisons of one engine.
void compareEngine(int engine, const std::string& name) {
  const auto args = [&](int64_t n) { return zrbench::sizeArgs(engine, "n", n); };
  struct Workload {
    const char* label;
    const char* library;
    const char* raw;
    const char* unit;
    double perGraphResource;  // units of work per resource of the graph
    int64_t fixed;            // units of work whatever the graph
  };
  const Workload workloads[] = {
      {"getDependentResources", "BM_LibraryDependents", "BM_RawDependents", "rows", 0, kLinks},
      {"getUsedByResources", "BM_LibraryUsedBy", "BM_RawUsedBy", "rows", 0, kLinks},
      {"getResourcesByType", "BM_LibraryOfType", "BM_RawOfType", "rows", 0.5, 0},
      {"createResource stored", "BM_LibraryCreateStored", "BM_RawCreateStored", "resources", 0,
       kCreates},
      {"createResource new", "BM_LibraryCreateNew", "BM_RawCreateNew", "resources", 0, kCreates},
      {"removeUnusedResources", "BM_LibraryRemoveUnused", "BM_RawRemoveUnused", "resources", 1, 0},
  };
  const int64_t small = kGraph[kSmallGraph];
  const int64_t large = kGraph[kLargeGraph];
  for (const Workload& w : workloads) {
    for (const int64_t n : {small, large}) {
      const double units = w.perGraphResource * static_cast<double>(n) + w.fixed;
      zrbench::compare({name + ", " + w.label + " in a graph of " + std::to_string(n),
                        w.library + args(n), w.raw + args(n), 1.5, w.unit, units});
    }
    const double linear = static_cast<double>(large) / static_cast<double>(small);
    zrbench::compare({name + ", " + w.label + " large graph beside small (linear: x" +
                          std::to_string(static_cast<int>(linear)) + ")",
                      w.library + args(large), w.library + args(small), linear});
    zrbench::compare({name + ", " + w.label + " large graph beside small, raw", w.raw + args(large),
                      w.raw + args(small)});
  }
  // The merges: within 2x of the raw run, on PostgreSQL of the one given the data access's
  // per-statement savepoints inside its transaction, the plain ratio beside.
  const struct {
    const char* label;
    const char* library;
    const char* raw;
    const char* rawSavepoints;
    const char* unit;
    int64_t units;
  } merges[] = {
      {"setResourceDependencies, all new", "BM_LibraryMergeNew", "BM_RawMergeNew",
       "BM_RawMergeNewSavepoints", "entries", kCreates},
      {"setResourceDependencies, the same list", "BM_LibraryMergeSame", "BM_RawMergeSame",
       "BM_RawMergeSameSavepoints", "entries", kCreates},
      {"setResourceDependencies, half replaced", "BM_LibraryMergeHalf", "BM_RawMergeHalf",
       "BM_RawMergeHalfSavepoints", "entries", kCreates},
      {"analyzeObject of a profile job, first", "BM_LibraryJobFirst", "BM_RawJobFirst",
       "BM_RawJobFirstSavepoints", "tables", kJobTables},
      {"analyzeObject of a profile job, again", "BM_LibraryJobAgain", "BM_RawJobAgain",
       "BM_RawJobAgainSavepoints", "tables", kJobTables},
  };
  for (const auto& m : merges) {
    for (const int64_t n : {small, large}) {
      const std::string label = name + ", " + m.label + " in a graph of " + std::to_string(n);
      const double units = static_cast<double>(m.units);
      if (engine == kPostgres) {
        zrbench::compare({label + " (raw with savepoints)", m.library + args(n),
                          m.rawSavepoints + args(n), 2.0, m.unit, units});
        zrbench::compare(
            {label + " (raw plain)", m.library + args(n), m.raw + args(n), 0, m.unit, units});
      } else {
        zrbench::compare({label, m.library + args(n), m.raw + args(n), 2.0, m.unit, units});
      }
    }
    const double linear = static_cast<double>(large) / static_cast<double>(small);
    zrbench::compare({name + ", " + m.label + " large graph beside small (linear: x" +
                          std::to_string(static_cast<int>(linear)) + ")",
                      m.library + args(large), m.library + args(small), linear});
  }
}

}  // namespace

int main(int argc, char** argv) {
  return zrbench::runWithSetup<Setup>(argc, argv, setup, [&](Setup& state, std::string*) {
    state.folder = std::make_unique<zrbench::TempFolder>(true);
    for (const int size : {kSmallGraph, kLargeGraph}) {
      Graph& file = state.graphs[kSqlite][size];
      Graph& server = state.graphs[kPostgres][size];
      zrbench::prepareEngines(
          file, server,
          [&](std::string* error) {
            const std::string path = state.folder->file("lineage" + std::to_string(size) + ".db");
            return prepare(file, nullptr, path, "", kGraph[size], error);
          },
          [&](std::string* error) {
            zrbench::PgPlace& place = state.places[size];
            return place.open("IMPACT" + std::to_string(size), error) &&
                   prepare(server, place.raw(), zrbench::pgServer(), place.schema() + ".",
                           kGraph[size], error);
          });
    }
    for (const auto& [engine, name] : zrbench::engineLabels()) compareEngine(engine, name);
    return true;
  });
}
