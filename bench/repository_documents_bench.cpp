// A whole repository exported object by object and imported into an empty one, beside a raw
// program writing the same rows, in the same run:
//  - the source: a SQLite file holding 1,000 rules (5 fields and a custom metric each, the
//    metric's two fields mapped), 100 tasks of 10 rule members and one event, 10 profile jobs of
//    1,000 fields and 10 collections (10 definitions, 100 fields), seeded by SQL; every custom
//    metric, rule, task, profile job and collection exported once (untimed) in that order;
//  - library import: importObject of every document into an empty repository (a copy of a new
//    file, or a new schema on PostgreSQL, made untimed before each round), (a) each import in its
//    own transaction, (b) all of them inside one transaction the host holds on the common store;
//  - raw writes: the rows those imports write (every row each import added, read back by rowid
//    from a repository the library imported into once) inserted into an empty repository by
//    INSERTs prepared once per table, (a) with one commit per object, (b) in one transaction; on
//    PostgreSQL once under the data access's per-statement savepoints (the ratio the target
//    applies to) and once plainly (beside it);
//  - library export: exportObject of every object of the source (SQLite) or of a repository the
//    documents were imported into (PostgreSQL), in objects per second.
// Objects per second counts documents (2,120 at full size).
//
// The SQLite files (in memory-backed storage where there is some) always run; PostgreSQL runs when
// ZR_TEST_PG names a server. ZR_BENCH_SCALE scales the counts.

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/bench_repository.h"
#include "bench/support/bench_support.h"
#include "zorvanex/zorvanex.h"

namespace {

enum EngineKind : int { kSqlite = 0, kPostgres = 1 };
// How the imports (and the raw writes) are grouped into transactions.
enum Grouping : int { kPerObject = 0, kOneTransaction = 1 };
// Targets: (a) within this much of its raw program on both engines; (b) within kServerTarget of
// raw on PostgreSQL and, on a SQLite file, at least kOneTransactionFloor objects a second.
constexpr double kPerObjectTarget = 1.5;
constexpr double kServerTarget = 2.0;
constexpr double kOneTransactionFloor = 20000;

const int64_t kRules = zrbench::scaled(1000);
constexpr int kFieldsPerRule = 5;
constexpr int kMembersPerTask = 10;
const int64_t kTasks = std::max<int64_t>(1, kRules / kMembersPerTask);
constexpr int kJobs = 10;
const int64_t kJobFields = zrbench::scaled(1000);
constexpr int kFieldsPerTable = 10;
constexpr int kCollections = 10;
constexpr int kDefinitions = 10;
const int64_t kCollectionFields = zrbench::scaled(100);

// Seeded ids, far above what the counters hand out.
constexpr int kRuleBase = 1000000;
constexpr int kMetricBase = 2000000;
constexpr int kTaskBase = 3000000;
constexpr int kJobBase = 10000000;
constexpr int kJobStride = 1000000;
constexpr int kCollectionBase = 50000000;
constexpr int kDefinitionBase = 60000000;

// One exported object.
struct Document {
  std::string type;
  int id;
  std::string uuid;
  std::string name;  // its name column's value
  std::string text;
};

// What one import added to one table: its rows, each value as the raw side binds it.
struct TableRows {
  int statement;  // the raw INSERT of the table's columns
  std::vector<std::vector<zrbench::RawValue>> rows;
};
using ObjectRows = std::vector<TableRows>;

struct Engine : zrbench::EngineState {
  // The import target of the rounds, made anew before each (untimed).
  ZrReleasePtr<RepositoryAdmin> admin;
  ZrReleasePtr<Repository> target;
  ZrReleasePtr<RepositoryImportExportManager> targetManager;
  int targetFolder = -1;
  std::string targetConnection;  // the file, or the server
  std::string targetOwner;       // "SCHEMA." on PostgreSQL
  // What the export runs on (PostgreSQL: the documents imported once).
  ZrReleasePtr<RepositoryAdmin> sourceAdmin;
  ZrReleasePtr<Repository> source;
  ZrReleasePtr<RepositoryImportExportManager> sourceManager;
  std::vector<Document> exported;  // the source's objects with their ids there
};

struct Setup {
  std::unique_ptr<zrbench::TempFolder> folder;
  zrbench::PgPlace place;
  std::string pristine;  // an empty repository file with the import folder, copied per round
  std::vector<Document> documents;
  // Raw INSERT texts by table (SQLite names; PostgreSQL names beside) and each object's rows.
  std::vector<std::string> insertKeys;
  std::vector<std::string> insertColumns;
  std::vector<ObjectRows> objectRows;
  long rows = 0;
  std::vector<std::string> dropSchemas;
  Engine engines[2];
  ~Setup() {
    std::string ignored;
    for (const std::string& schema : dropSchemas) {
      place.run("DROP SCHEMA IF EXISTS " + schema + " CASCADE", &ignored);
    }
  }
};
Setup* setup = nullptr;

using zrbench::tableName;

// The source's rows: rules with their fields, metrics and mappings; tasks; profile jobs;
// collections.
std::vector<std::string> seedStatements(Repository& r, int folder) {
  const auto t = [&](const char* key) { return tableName(r, key); };
  const std::string f = std::to_string(folder);
  const std::string rules = zrbench::seriesQuery(false, kRules);
  const std::string rule = std::to_string(kRuleBase) + " + n";
  const std::string metric = std::to_string(kMetricBase) + " + n";
  std::vector<std::string> s = {
      "INSERT INTO " + t("RULE") +
          " (RU_ID, RU_DESC, RU_TYPE, RU_EXPR, RU_GROUP, RU_META, RU_CRDAT, RU_EDDAT, RU_USER, "
          "RU_UUID, FLDR_ID, RU_CRUSR, RU_COMM, RU_DISP) SELECT " +
          rule +
          ", 'bench rule ' || n, 'T', 'FIELD_1 <> ''''', 'group', 'meta', 46000.5, 46001.5, "
          "'bench', 'bench-rule-' || n, " +
          f + ", 'bench', 'a rule', 'Rule ' || n FROM (" + rules + ") s",
      "INSERT INTO " + t("CUSTM") +
          " (CM_ID, CM_DESC, CM_PREXP, CM_EXP, CM_POSTXP, CM_UUID) SELECT " + metric +
          ", 'bench metric ' || n, 'pre', 'exp', 'post', 'bench-metric-' || n FROM (" + rules +
          ") s",
      "INSERT INTO " + t("CMFLD") + " (CM_ID, CM_FLDNM, CM_TYPE) SELECT " + metric +
          ", 'IN', 'I' FROM (" + rules + ") s UNION ALL SELECT " + metric + ", 'OUT', 'O' FROM (" +
          rules + ") s",
      "INSERT INTO " + t("RUCMME") + " (CM_ID, RM_SEQ, RU_ID) SELECT " + metric + ", 1, " + rule +
          " FROM (" + rules + ") s",
      "INSERT INTO " + t("CMFMAP") + " (RU_ID, CM_ID, RM_SEQ, FI_NAME, CM_FLDNM, CM_TYPE) SELECT " +
          rule + ", " + metric + ", 1, 'R' || n || '_F1', 'IN', 'I' FROM (" + rules + ") s",
      "INSERT INTO " + t("MJOB") +
          " (JB_ID, JB_DESC, JB_CODE, JB_CRDAT, JB_EDDAT, JB_CRUSR, JB_EDUSR, FLDR_ID, JB_COMM, "
          "JB_DISP) SELECT " +
          std::to_string(kTaskBase) +
          " + n, 'bench task ' || n, 'bench-task-' || n, 46000.5, 46001.5, 'bench', 'bench', " + f +
          ", 'a task', 'Task ' || n FROM (" + zrbench::seriesQuery(false, kTasks) + ") s",
      // Task t's members are the rules (t-1)*10+1 .. t*10; its event is on the first of them.
      "INSERT INTO " + t("JBRUME") + " (JB_ID, RU_ID, DIM_ID, THR_ID, WGHT) SELECT " +
          std::to_string(kTaskBase) + " + (n - 1) / " + std::to_string(kMembersPerTask) + " + 1, " +
          rule + ", 1, 1, 1.0 FROM (" + zrbench::seriesQuery(false, kTasks * kMembersPerTask) +
          ") s",
      "INSERT INTO " + t("RULEVT") + " (JB_ID, RU_ID, EV_SEQ, EV_CODE, EV_DATA) SELECT " +
          std::to_string(kTaskBase) + " + n, " + std::to_string(kRuleBase) + " + (n - 1) * " +
          std::to_string(kMembersPerTask) + " + 1, 0, 'MAIL', 'to=bench' FROM (" +
          zrbench::seriesQuery(false, kTasks) + ") s",
  };
  for (int k = 1; k <= kFieldsPerRule; ++k) {
    const std::string field = "'R' || n || '_F" + std::to_string(k) + "'";
    s.push_back("INSERT INTO " + t("MFLD") + " (FI_NAME, FI_DESC) SELECT " + field + ", 'field " +
                std::to_string(k) + "' FROM (" + rules + ") s");
    s.push_back("INSERT INTO " + t("RUFIME") + " (RU_ID, FI_NAME, RF_SEQ) SELECT " + rule + ", " +
                field + ", " + std::to_string(k) + " FROM (" + rules + ") s");
  }
  for (int j = 1; j <= kJobs; ++j) {
    const std::string job = std::to_string(kJobBase + j * kJobStride);
    const std::string tables = std::to_string((kJobFields + kFieldsPerTable - 1) / kFieldsPerTable);
    const std::string table =
        "(" + job + " + 1000 + (n - 1) / " + std::to_string(kFieldsPerTable) + " + 1)";
    s.push_back("INSERT INTO " + t("JSETUP") +
                " (SU_ID, SU_NAME, SU_DESC, SU_UUID, SU_CRDAT, SU_EDDAT, SU_CRUSR, SU_EDUSR, "
                "FLDR_ID) VALUES (" +
                job + ", 'bench job " + std::to_string(j) + "', 'a job', 'bench-job-" +
                std::to_string(j) + "', 46000.5, 46001.5, 'bench', 'bench', " + f + ")");
    s.push_back("INSERT INTO " + t("JDSN") + " (DSN_ID, DSN_NAME, DSN_CONN, DSN_TEXT, SU_ID) " +
                "VALUES (" + job + " + 1, 'SOURCE', 'DSN=bench', '', " + job + ")");
    s.push_back("INSERT INTO " + t("JTABLE") +
                " (TBL_ID, DSN_ID, TBL_NAME, TBL_SCH, FLTR, FLTR_E, FLTR_S, SAMP_INT, FNAME, "
                "DELIM, TXT_QUAL, SKIP_ROW, REC_WDTH, MAX_ROW, TRUNC, EOL, ENC, USE_BOM, SU_ID, "
                "TBL_CAT) SELECT " +
                job + " + 1000 + n, " + job +
                " + 1, 'TABLE_' || n, 'dbo', '', '', '', 0, '', '', '', 0, 0, 0, 'N', 0, 0, 'N', " +
                job + ", 'cat' FROM (" + zrbench::seriesQuery(false, std::stoll(tables)) + ") s");
    s.push_back("INSERT INTO " + t("JFLD") +
                " (FLD_ID, DSN_ID, TBL_ID, FLD_NAME, MET_OVRD, ORD_POS, SU_ID) SELECT " + job +
                " + 400000 + n, " + job + " + 1, " + table + ", 'FIELD_' || n, '', (n - 1) % " +
                std::to_string(kFieldsPerTable) + " + 1, " + job + " FROM (" +
                zrbench::seriesQuery(false, kJobFields) + ") s");
    s.push_back("INSERT INTO " + t("JFLDME") +
                " (FLD_ID, DSN_ID, TBL_ID, MET_NAME, MET_VAL, SU_ID) SELECT FLD_ID, DSN_ID, "
                "TBL_ID, 'NULLS', '1', SU_ID FROM " +
                t("JFLD") + " WHERE SU_ID=" + job);
  }
  for (int c = 1; c <= kCollections; ++c) {
    const std::string id = std::to_string(kCollectionBase + c);
    s.push_back("INSERT INTO " + t("GCATS") + " (GC_ID, GCNAME, GCDESC) VALUES (" + id +
                ", 'bench collection " + std::to_string(c) + "', 'a collection')");
    s.push_back("INSERT INTO " + t("GCDEF") +
                " (DEF_ID, GC_ID, DEF_LOC, OZ_ID, OZ_NM, TKN_ID, TKN_NM, TKN_DESC) SELECT " +
                std::to_string(kDefinitionBase + c * 100) + " + n, " + id +
                ", 'en_US', n, 'definition ' || n, n + 100, 'token ' || n, 'token ' || n FROM (" +
                zrbench::seriesQuery(false, kDefinitions) + ") s");
    s.push_back("INSERT INTO " + t("GCFLD") +
                " (GC_ID, MAP_DSN, MAP_CAT, MAP_SCH, MAP_TBL, MAP_FLD, MAP_INC, FLD_TYPE, "
                "FLD_LEN, FLD_POS) SELECT " +
                id +
                ", 'warehouse', 'main', 'dbo', 'TABLE_' || (n / 10), 'FIELD_' || n, n % 2, "
                "'string', n % 255, n % 100 FROM (" +
                zrbench::seriesQuery(false, kCollectionFields) + ") s");
  }
  return s;
}

// The objects of the source in import order: metrics, rules, tasks, jobs, collections.
std::vector<Document> sourceObjects() {
  std::vector<Document> objects;
  const auto add = [&](const char* type, int64_t id, const std::string& uuid,
                       const std::string& name) {
    objects.push_back({type, static_cast<int>(id), uuid, name, {}});
  };
  for (int64_t n = 1; n <= kRules; ++n) {
    const std::string i = std::to_string(n);
    add("CustomMetric", kMetricBase + n, "bench-metric-" + i, "bench metric " + i);
  }
  for (int64_t n = 1; n <= kRules; ++n) {
    const std::string i = std::to_string(n);
    add("Rule", kRuleBase + n, "bench-rule-" + i, "bench rule " + i);
  }
  for (int64_t n = 1; n <= kTasks; ++n) {
    const std::string i = std::to_string(n);
    add("Task", kTaskBase + n, "bench-task-" + i, "bench task " + i);
  }
  for (int j = 1; j <= kJobs; ++j) {
    const std::string i = std::to_string(j);
    add("ProfileJob", kJobBase + j * kJobStride, "bench-job-" + i, "bench job " + i);
  }
  for (int c = 1; c <= kCollections; ++c) {
    add("Collection", kCollectionBase + c, "", "bench collection " + std::to_string(c));
  }
  return objects;
}

bool exportAll(RepositoryImportExportManager& manager, std::vector<Document>& objects,
               std::string* error) {
  for (Document& object : objects) {
    ZrbString text;
    ZrbString failure;
    if (!manager.exportObject(object.id, object.type, object.uuid, text, failure, nullptr)) {
      *error = "export of " + object.type + " " + std::to_string(object.id) + ": " + failure.str();
      return false;
    }
    object.text = text.str();
  }
  return true;
}

bool makeFolder(Repository& repository, int* folder, std::string* error) {
  ZrReleasePtr<RepositoryFolderManager> folders(repository.getFolderManager());
  if (folders == nullptr || !folders->createFolder(0, "Imports", *folder)) {
    *error = "folder: " + (folders != nullptr ? folders->getLastError().str() : std::string());
    return false;
  }
  return true;
}

// Imports every document into manager's repository; all in one transaction of the host when
// grouping says so.
bool importAll(Repository& repository, RepositoryImportExportManager& manager, int folder,
               Grouping grouping, std::string* error) {
  ZrReleasePtr<CommonRepositoryDataAccess> common(repository.getCommonDataAccess());
  if (grouping == kOneTransaction && !common->beginTransaction(true, nullptr)) {
    *error = "begin: " + common->getErrorMessage().str();
    return false;
  }
  bool ok = true;
  for (const Document& document : setup->documents) {
    ZrbString failure;
    if (!manager.importObject(document.text, folder, failure)) {
      *error =
          "import of " + document.type + " " + std::to_string(document.id) + ": " + failure.str();
      ok = false;
      break;
    }
  }
  if (grouping == kOneTransaction && !common->endTransaction(ok) && ok) {
    *error = "commit: " + common->getErrorMessage().str();
    ok = false;
  }
  return ok;
}

// A raw value of the column a statement stands on, bound as what sqlite3 holds.
zrbench::RawValue rawValue(sqlite3_stmt* statement, int column) {
  switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
      return zrbench::RawValue(static_cast<long long>(sqlite3_column_int64(statement, column)));
    case SQLITE_FLOAT:
      return zrbench::RawValue(sqlite3_column_double(statement, column));
    case SQLITE_NULL:
      return zrbench::RawValue();
    default:
      return zrbench::RawValue(
          std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                      static_cast<size_t>(sqlite3_column_bytes(statement, column))));
  }
}

// Imports every document into a copy of the pristine file, one at a time, and keeps the rows
// each import added to each table (by rowid) as the raw side's rows.
bool captureRows(Setup& s, std::string* error) {
  const std::string path = s.folder->file("capture.db");
  std::filesystem::copy_file(s.pristine, path);
  ZrReleasePtr<RepositoryAdmin> admin(createRepositoryAdmin(kRepositoryAdminNoListFile, nullptr));
  ZrReleasePtr<Repository> repository(admin->openFileRepository(path, true));
  if (repository == nullptr) {
    *error = "capture: " + admin->getErrorMessage().str();
    return false;
  }
  ZrReleasePtr<RepositoryImportExportManager> manager(repository->getImportExportManager());
  zrbench::SqliteRaw raw;
  if (!raw.open(path, error, false, 5000)) return false;
  struct Table {
    std::string name;
    long long last = 0;
    sqlite3_stmt* read = nullptr;
    int statement = -1;
  };
  std::vector<Table> tables;
  sqlite3_stmt* list = raw.prepare(
      "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite%' ORDER BY "
      "name",
      error);
  if (list == nullptr) return false;
  while (sqlite3_step(list) == SQLITE_ROW) {
    tables.push_back({reinterpret_cast<const char*>(sqlite3_column_text(list, 0))});
  }
  sqlite3_reset(list);
  for (Table& table : tables) {
    long long last = 0;
    if (!raw.first(raw.prepare("SELECT COALESCE(MAX(rowid), 0) FROM " + table.name, error), &last,
                   error)) {
      return false;
    }
    table.last = last;
    table.read = raw.prepare(
        "SELECT rowid, * FROM " + table.name + " WHERE rowid > ? ORDER BY rowid", error);
    if (table.read == nullptr) return false;
  }
  for (const Document& document : s.documents) {
    ZrbString failure;
    if (!manager->importObject(document.text, s.engines[kSqlite].targetFolder, failure)) {
      *error = "capture import of " + document.type + ": " + failure.str();
      return false;
    }
    ObjectRows& object = s.objectRows.emplace_back();
    for (Table& table : tables) {
      sqlite3_bind_int64(table.read, 1, table.last);
      TableRows* rows = nullptr;
      while (sqlite3_step(table.read) == SQLITE_ROW) {
        table.last = sqlite3_column_int64(table.read, 0);
        const int columns = sqlite3_column_count(table.read);
        if (table.statement < 0) {
          std::string names;
          for (int c = 1; c < columns; ++c) {
            if (c > 1) names += ", ";
            names += sqlite3_column_name(table.read, c);
          }
          table.statement = static_cast<int>(s.insertKeys.size());
          s.insertKeys.push_back(table.name);
          s.insertColumns.push_back(names);
        }
        if (rows == nullptr) rows = &object.emplace_back(TableRows{table.statement, {}});
        auto& values = rows->rows.emplace_back();
        for (int c = 1; c < columns; ++c) values.push_back(rawValue(table.read, c));
        ++s.rows;
      }
      sqlite3_reset(table.read);
    }
  }
  return true;
}

// The raw INSERT texts against a repository's tables.
std::vector<std::string> insertTexts(Repository& repository) {
  std::vector<std::string> texts;
  for (size_t i = 0; i < setup->insertKeys.size(); ++i) {
    const std::string& columns = setup->insertColumns[i];
    std::string markers = "?";
    for (char ch : columns) {
      if (ch == ',') markers += ",?";
    }
    texts.push_back("INSERT INTO " + tableName(repository, setup->insertKeys[i]) + " (" + columns +
                    ") VALUES (" + markers + ")");
  }
  return texts;
}

// A new empty target: a copy of the pristine file, or a new schema on the server.
bool freshTarget(Engine& engine, bool server, std::string* error) {
  engine.targetManager.reset();
  engine.target.reset();
  if (server) {
    const std::string schema = setup->place.schema() + "T";
    if (!setup->place.run("DROP SCHEMA IF EXISTS " + schema + " CASCADE", error) ||
        !setup->place.run("CREATE SCHEMA " + schema, error)) {
      return false;
    }
    engine.targetOwner = schema + ".";
    engine.target.reset(zrbench::createRepository(engine.admin, true, engine.targetConnection,
                                                  engine.targetOwner, error));
    if (engine.target == nullptr || !makeFolder(*engine.target, &engine.targetFolder, error)) {
      return false;
    }
  } else {
    std::filesystem::remove(engine.targetConnection);
    std::filesystem::copy_file(setup->pristine, engine.targetConnection);
    engine.admin.reset(createRepositoryAdmin(kRepositoryAdminNoListFile, nullptr));
    engine.target.reset(engine.admin->openFileRepository(engine.targetConnection, true));
    if (engine.target == nullptr) {
      *error = "target: " + engine.admin->getErrorMessage().str();
      return false;
    }
  }
  engine.targetManager.reset(engine.target->getImportExportManager());
  return engine.targetManager != nullptr;
}

bool prepareSqlite(Setup& s, std::string* error) {
  s.folder = std::make_unique<zrbench::TempFolder>(true);
  s.pristine = s.folder->file("pristine.db");
  Engine& engine = s.engines[kSqlite];
  {
    ZrReleasePtr<RepositoryAdmin> admin;
    ZrReleasePtr<Repository> pristine(
        zrbench::createRepository(admin, false, s.pristine, "", error));
    if (pristine == nullptr || !makeFolder(*pristine, &engine.targetFolder, error)) return false;
  }
  // The source: a copy of the pristine file, seeded by SQL.
  const std::string sourcePath = s.folder->file("source.db");
  std::filesystem::copy_file(s.pristine, sourcePath);
  engine.sourceAdmin.reset(createRepositoryAdmin(kRepositoryAdminNoListFile, nullptr));
  engine.source.reset(engine.sourceAdmin->openFileRepository(sourcePath, true));
  if (engine.source == nullptr) {
    *error = "source: " + engine.sourceAdmin->getErrorMessage().str();
    return false;
  }
  {
    zrbench::SqliteRaw raw;
    if (!raw.open(sourcePath, error, false, 5000) || !raw.begin(error) ||
        !raw.execAll(seedStatements(*engine.source, engine.targetFolder), error) ||
        !raw.commit(error)) {
      return false;
    }
  }
  engine.sourceManager.reset(engine.source->getImportExportManager());
  s.documents = sourceObjects();
  if (!exportAll(*engine.sourceManager, s.documents, error)) return false;
  engine.exported = s.documents;
  if (!captureRows(s, error)) return false;
  engine.targetConnection = s.folder->file("target.db");
  return freshTarget(engine, false, error);
}

bool preparePostgres(Setup& s, std::string* error) {
  if (s.documents.empty()) {
    *error = "the documents come from the SQLite source, which failed";
    return false;
  }
  if (!s.place.open("REPODOCS", error)) return false;
  Engine& engine = s.engines[kPostgres];
  engine.targetConnection = zrbench::pgServer();
  // The export's source: the documents imported once into a schema of their own.
  const std::string schema = s.place.schema() + "S";
  s.dropSchemas = {schema, s.place.schema() + "T"};
  if (!s.place.run("CREATE SCHEMA " + schema, error)) return false;
  engine.source.reset(zrbench::createRepository(engine.sourceAdmin, true, engine.targetConnection,
                                                schema + ".", error));
  int folder = -1;
  if (engine.source == nullptr || !makeFolder(*engine.source, &folder, error)) return false;
  engine.sourceManager.reset(engine.source->getImportExportManager());
  if (!importAll(*engine.source, *engine.sourceManager, folder, kOneTransaction, error)) {
    return false;
  }
  // The id and uuid each object was given there, found by its name.
  struct Lookup {
    const char* type;
    const char* table;
    const char* columns;
    const char* name;
  };
  static constexpr Lookup kLookups[] = {
      {"CustomMetric", "CUSTM", "CM_ID, CM_UUID", "CM_DESC"},
      {"Rule", "RULE", "RU_ID, RU_UUID", "RU_DESC"},
      {"Task", "MJOB", "JB_ID, JB_CODE", "JB_DESC"},
      {"ProfileJob", "JSETUP", "SU_ID, SU_UUID", "SU_NAME"},
      {"Collection", "GCATS", "GC_ID, ''", "GCNAME"},
  };
  const auto idOf = [&](Document& document) {
    for (const Lookup& lookup : kLookups) {
      if (document.type != lookup.type) continue;
      const std::string sql = std::string("SELECT ") + lookup.columns + " FROM " +
                              tableName(*engine.source, lookup.table) + " WHERE " + lookup.name +
                              "=$1";
      const char* values[] = {document.name.c_str()};
      PGresult* result =
          PQexecParams(s.place.raw(), sql.c_str(), 1, nullptr, values, nullptr, nullptr, 0);
      const bool found = PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1;
      if (found) {
        document.id = std::atoi(PQgetvalue(result, 0, 0));
        document.uuid = PQgetvalue(result, 0, 1);
      }
      PQclear(result);
      return found;
    }
    return false;
  };
  engine.exported = s.documents;
  for (Document& document : engine.exported) {
    if (!idOf(document)) {
      *error = "no id for the imported " + document.type + " " + document.name;
      return false;
    }
  }
  return freshTarget(engine, true, error);
}

Engine* engineOf(benchmark::State& state) { return zrbench::engineOf(state, setup->engines); }

void BM_LibraryExport(benchmark::State& state) {
  Engine* engine = engineOf(state);
  if (engine == nullptr) return;
  std::string failure;
  zrbench::timeEach(state, failure, "objects", static_cast<double>(setup->documents.size()), [&] {
    std::vector<Document> objects = engine->exported;
    return exportAll(*engine->sourceManager, objects, &failure);
  });
}

void BM_LibraryImport(benchmark::State& state) {
  Engine* engine = engineOf(state);
  if (engine == nullptr) return;
  const bool server = state.range(0) == kPostgres;
  const auto grouping = static_cast<Grouping>(state.range(1));
  std::string failure;
  zrbench::timeStepsPer(
      state, failure, 1, [&] { return freshTarget(*engine, server, &failure); },
      [&] {
        return importAll(*engine->target, *engine->targetManager, engine->targetFolder, grouping,
                         &failure);
      });
  zrbench::setRate(state, "objects", static_cast<double>(setup->documents.size()));
}

void BM_RawWrites(benchmark::State& state) {
  Engine* engine = engineOf(state);
  if (engine == nullptr) return;
  const bool server = state.range(0) == kPostgres;
  const auto grouping = static_cast<Grouping>(state.range(1));
  const bool savepoints = state.range(2) != 0;
  if (savepoints && !server) {
    state.SkipWithError("only on PostgreSQL");
    return;
  }
  std::string failure;
  std::unique_ptr<zrbench::RawStatements> raw;
  zrbench::timeStepsPer(
      state, failure, 1,
      [&] {
        if (!freshTarget(*engine, server, &failure)) return false;
        const std::vector<std::string> texts = insertTexts(*engine->target);
        if (server) {
          auto statements =
              std::make_unique<zrbench::PgStatements>(setup->place.raw(), "rawdocs", savepoints);
          if (!statements->prepare(texts, &failure)) return false;
          raw = std::move(statements);
        } else {
          auto statements = std::make_unique<zrbench::SqliteStatements>();
          if (!statements->open(engine->targetConnection, texts, &failure, 5000)) return false;
          raw = std::move(statements);
        }
        return true;
      },
      [&] {
        bool ok = grouping == kPerObject || raw->begin(&failure);
        for (size_t o = 0; ok && o < setup->objectRows.size(); ++o) {
          ok = grouping == kOneTransaction || raw->begin(&failure);
          for (const TableRows& table : setup->objectRows[o]) {
            for (size_t r = 0; ok && r < table.rows.size(); ++r) {
              ok = raw->run(table.statement, table.rows[r], nullptr, &failure);
            }
          }
          if (ok && grouping == kPerObject) ok = raw->commit(&failure);
        }
        return ok && (grouping == kPerObject || raw->commit(&failure));
      },
      [&] {
        raw.reset();
        return true;
      });
  zrbench::setRate(state, "objects", static_cast<double>(setup->documents.size()));
}

void importArguments(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"engine", "grouping"});
  for (int engine : {kSqlite, kPostgres}) {
    for (int grouping : {kPerObject, kOneTransaction}) benchmark->Args({engine, grouping});
  }
  benchmark->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
}

void rawArguments(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"engine", "grouping", "savepoints"});
  for (int grouping : {kPerObject, kOneTransaction}) {
    benchmark->Args({kSqlite, grouping, 0});
    benchmark->Args({kPostgres, grouping, 0});
    benchmark->Args({kPostgres, grouping, 1});
  }
  benchmark->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_LibraryExport)
    ->ArgNames({"engine"})
    ->Arg(kSqlite)
    ->Arg(kPostgres)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawWrites)->Apply(rawArguments);
BENCHMARK(BM_LibraryImport)->Apply(importArguments);

std::string importName(int engine, int grouping) {
  return "BM_LibraryImport/engine:" + std::to_string(engine) +
         "/grouping:" + std::to_string(grouping);
}
std::string rawName(int engine, int grouping, int savepoints) {
  return "BM_RawWrites/engine:" + std::to_string(engine) + "/grouping:" + std::to_string(grouping) +
         "/savepoints:" + std::to_string(savepoints);
}

void compareEngine(int engine, const std::string& name) {
  const double objects = static_cast<double>(setup != nullptr ? setup->documents.size() : 0);
  const bool server = engine == kPostgres;
  const char* groupings[] = {"(a) each import in its own transaction",
                             "(b) every import in one host transaction"};
  for (int grouping : {kPerObject, kOneTransaction}) {
    const double target =
        grouping == kPerObject ? kPerObjectTarget : (server ? kServerTarget : 0.0);
    zrbench::compare({name + ", " + groupings[grouping] + (server ? ", raw under savepoints" : ""),
                      importName(engine, grouping), rawName(engine, grouping, server ? 1 : 0),
                      target, "objects", objects});
    if (server) {
      zrbench::compare({name + ", " + groupings[grouping] + ", raw plain",
                        importName(engine, grouping), rawName(engine, grouping, 0), 0, "objects",
                        objects});
    }
  }
  if (!server) {
    zrbench::rateFloor({name + ", " + groupings[kOneTransaction] + ", objects a second",
                        importName(engine, kOneTransaction), kOneTransactionFloor, "objects",
                        objects});
  }
}

}  // namespace

int main(int argc, char** argv) {
  return zrbench::runWithSetup<Setup>(
      argc, argv, setup,
      [&](Setup& state, std::string*) {
        zrbench::prepareEngines(
            state.engines, [&](std::string* error) { return prepareSqlite(state, error); },
            [&](std::string* error) { return preparePostgres(state, error); });
        for (const auto& [engine, name] : zrbench::engineLabels()) compareEngine(engine, name);
        return true;
      },
      [] {
        std::printf("\n%zu objects a round, %ld rows written by their imports\n",
                    setup->documents.size(), setup->rows);
      });
}
