// Profile jobs as documents beside the same rows read raw, in the same run:
//  - export: exportObject of a profile job whose document holds about 1,000 and about 100,000
//    objects (two data sources; tables of 150 fields with two metrics each, a table metric with
//    its custom metric and two field maps, a table rule of one rule with a field; the rule with
//    its fields and custom metric), the document made and written as text;
//  - raw: the rows the export reads (the job's row, the job's rows of each part table, the rule
//    and the custom metric), read by the same statements (every column, the same conditions)
//    prepared once through sqlite3 or libpq in one transaction and copied into memory as texts.
//  - import: importObject of each size's document into a folder of its own (the job it makes is
//    deleted again, untimed, after each round);
//  - raw import: the rows the import writes (the job, its data sources, tables, fields, field
//    metrics, table metrics with their field maps, table rules with their fields) inserted under
//    new ids through INSERTs prepared once in one transaction; on PostgreSQL once under the data
//    access's per-statement savepoints (the ratio the target applies to) and once plainly.
// Also the export handler alone (the document built in the context, not written), and each size
// beside the other (proportional is linear). The exports, imports and their raw sides report the
// growth of the process's peak resident memory (peak_MB) at both sizes.
//
// The rows are seeded by INSERT ... SELECT over a series, under ids far above the counters, so
// they are what a profile job defined through the profile store holds.
//
// The SQLite file (in memory-backed storage where there is some) always runs; PostgreSQL runs when
// ZR_TEST_PG names a server. ZR_BENCH_SCALE scales the larger job's table count.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "admin/repository_impl.h"
#include "bench/support/bench_repository.h"
#include "bench/support/bench_support.h"
#include "services/import_export_manager_impl.h"
#include "services/profile_job_exporter.h"
#include "stores/profile/profile_rdaimpl.h"
#include "zorvanex/zorvanex.h"

namespace {

enum EngineKind : int { kSqlite = 0, kPostgres = 1 };
// Targets: every export within this much of the raw reads of its rows, every import within this
// much of the raw writes (on PostgreSQL, beside raw under the same per-statement savepoints).
constexpr double kBesideRaw = 2.0;
enum Size : int { kSmall = 0, kLarge = 1 };

constexpr int kFieldsPerTable = 150;
constexpr int kMetricsPerField = 2;
// Objects of one table in the document: the table, its fields and their metrics, the table
// metric with its custom metric (and the metric's two fields) and two field maps, the table rule
// with its field.
constexpr int kObjectsPerTable = 1 + kFieldsPerTable * (1 + kMetricsPerField) + 6 + 2;
// Tables of the two jobs: about 1,000 and about 100,000 objects.
const int kTableCounts[2] = {2, static_cast<int>(zrbench::scaled(100000) / kObjectsPerTable)};
constexpr int kRuleId = 900001;
constexpr int kCustomMetricId = 900002;

// The job of a size: its id and the base of every id of its rows.
int jobIdOf(int size) { return 1000000 * (size + 1); }
std::string uuidOf(int size) { return "bench-job-" + std::to_string(size); }

// The reads of the export: the job's row, the rows of each part table of the job (each table read
// once, as the export reads it), the rule with its fields and metrics, the custom metric with its
// fields.
constexpr const char* kPartTables[] = {"JCHART", "JCHPRP", "JALERT", "JALPRP", "JDSN",   "JTABLE",
                                       "JTBLME", "JCMDMA", "JFLD",   "JFLDME", "JFLDPR", "JLNKFL",
                                       "JTBLRU", "JTBLMA", "JFRDA",  "JGMET",  "JKEYVL", "JRCFGS"};
constexpr int kPartReads = static_cast<int>(std::size(kPartTables));
constexpr int kJob = kPartReads;
constexpr int kRule = kPartReads + 1;
constexpr int kRuleFields = kPartReads + 2;
constexpr int kRuleMetrics = kPartReads + 3;
constexpr int kRuleMetricMaps = kPartReads + 4;
constexpr int kCustomMetric = kPartReads + 5;
constexpr int kCustomMetricFields = kPartReads + 6;

// The rows of one table of a job as an import writes them: the columns and each row's values.
struct JobRows {
  const char* table;
  std::vector<std::string> columns;
  std::vector<std::vector<zrbench::RawValue>> rows;
};

// The columns that hold ids of the job's own rows, given new ids (the stored one plus an offset)
// by the raw import; SU_ID is the new job's.
bool ownIdColumn(const std::string& column) {
  return column == "DSN_ID" || column == "TBL_ID" || column == "FLD_ID" || column == "SEQ_ID" ||
         column == "CFG_ID" || column == "CH_ID" || column == "AL_ID";
}
constexpr long long kRawIdOffset = 50000000;
constexpr int kRawJobId = 90000000;

struct Engine : zrbench::EngineState {
  ZrReleasePtr<RepositoryAdmin> admin;
  ZrReleasePtr<Repository> repository;
  ZrReleasePtr<RepositoryImportExportManager> manager;
  std::unique_ptr<zrbench::RawStatements> raw;
  // The import's raw sides: the INSERTs of the rows an import writes, plainly and (PostgreSQL)
  // under the driver's per-statement savepoints.
  std::unique_ptr<zrbench::RawStatements> rawInserts[2];
  // Each size's document, and the rows its import writes, read from the seeded job.
  std::string documents[2];
  std::vector<JobRows> rows[2];
  int imports = 0;           // imports made so far, each into a folder of its own
  long objects[2] = {0, 0};  // objects of each size's document
};

using Setup = zrbench::EnginePlaces<Engine>;
Setup* setup = nullptr;

using zrbench::tableName;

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
          " + n, 'SOURCE_' || n, 'DSN=bench', '', " + job + " FROM (" +
          zrbench::seriesQuery(server, 2) + ") s",
      "INSERT INTO " + t("JTABLE") +
          " (TBL_ID, DSN_ID, TBL_NAME, TBL_SCH, FLTR, FLTR_E, FLTR_S, SAMP_INT, FNAME, DELIM, "
          "TXT_QUAL, SKIP_ROW, REC_WDTH, MAX_ROW, TRUNC, EOL, ENC, USE_BOM, SU_ID, TBL_CAT) "
          "SELECT " +
          job + " + 1000 + n, " + dsnOfTable +
          ", 'TABLE_' || n, 'dbo', '', '', '', 0, '', '', '', 0, 0, 0, 'N', 0, 0, 'N', " + job +
          ", 'cat' FROM (" + zrbench::seriesQuery(server, kTableCounts[size]) + ") s",
      "INSERT INTO " + t("JFLD") +
          " (FLD_ID, DSN_ID, TBL_ID, FLD_NAME, MET_OVRD, ORD_POS, SU_ID) SELECT " + job +
          " + 400000 + n, " + dsnOfField + ", " + job + " + 1000 + " + tableOfField +
          ", 'FIELD_' || n, '', (n - 1) % " + fields + " + 1, " + job + " FROM (" +
          zrbench::seriesQuery(server, std::stoll(fieldRows)) + ") s",
      "INSERT INTO " + t("JFLDME") +
          " (FLD_ID, DSN_ID, TBL_ID, MET_NAME, MET_VAL, SU_ID) SELECT FLD_ID, DSN_ID, TBL_ID, "
          "'NULLS', '1', SU_ID FROM " +
          t("JFLD") + " WHERE SU_ID=" + job +
          " UNION ALL SELECT FLD_ID, DSN_ID, TBL_ID, 'MAX', "
          "'99', SU_ID FROM " +
          t("JFLD") + " WHERE SU_ID=" + job,
      "INSERT INTO " + t("JTBLME") + " (SEQ_ID, TBL_ID, CM_NAME, CM_UID, SU_ID, CM_ID) SELECT " +
          job + " + 200000 + n, " + job + " + 1000 + n, 'Total', 'metric-uid', " + job + ", " +
          std::to_string(kCustomMetricId) + " FROM (" +
          zrbench::seriesQuery(server, kTableCounts[size]) + ") s",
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
          ", " + std::to_string(kRuleId) + " FROM (" +
          zrbench::seriesQuery(server, kTableCounts[size]) + ") s",
      "INSERT INTO " + t("JTBLMA") +
          " (SEQ_ID, TBL_ID, BR_NAME, FLD_NAME, BR_FLD, SU_ID, BR_ID) SELECT SEQ_ID, TBL_ID, "
          "BR_NAME, 'FIELD_1', 'INPUT', SU_ID, BR_ID FROM " +
          t("JTBLRU") + " WHERE SU_ID=" + job,
  };
  for (const std::string& statement : statements)
    if (!engine.raw->command(statement, error)) return false;
  return true;
}

// The rule and the custom metric every table rule and table metric name.
bool seedShared(Engine& engine, int folderId, std::string* error) {
  Repository& repository = *engine.repository;
  const auto t = [&](const char* key) { return tableName(repository, key); };
  const std::string rule = std::to_string(kRuleId);
  const std::string metric = std::to_string(kCustomMetricId);
  const std::vector<std::string> statements = {
      "INSERT INTO " + t("RULE") + " (RU_ID, RU_UUID, RU_DESC, FLDR_ID, RU_COMM) VALUES (" + rule +
          ", 'bench-rule', 'bench rule', " + std::to_string(folderId) + ", 'a rule')",
      "INSERT INTO " + t("MFLD") + " (FI_NAME, FI_DESC) VALUES ('INPUT', 'the input')",
      "INSERT INTO " + t("MFLD") + " (FI_NAME, FI_DESC) VALUES ('LIMIT', 'the limit')",
      "INSERT INTO " + t("RUFIME") + " (RU_ID, FI_NAME, RF_SEQ) VALUES (" + rule + ", 'INPUT', 1)",
      "INSERT INTO " + t("RUFIME") + " (RU_ID, FI_NAME, RF_SEQ) VALUES (" + rule + ", 'LIMIT', 2)",
      "INSERT INTO " + t("CUSTM") + " (CM_ID, CM_DESC, CM_UUID) VALUES (" + metric +
          ", 'Total', 'metric-uuid')",
      "INSERT INTO " + t("CMFLD") + " (CM_ID, CM_FLDNM, CM_TYPE) VALUES (" + metric +
          ", 'AMOUNT', 'I')",
      "INSERT INTO " + t("CMFLD") + " (CM_ID, CM_FLDNM, CM_TYPE) VALUES (" + metric +
          ", 'TOTAL', 'O')",
      "INSERT INTO " + t("RUCMME") + " (RU_ID, CM_ID, RM_SEQ) VALUES (" + rule + ", " + metric +
          ", 1)",
  };
  for (const std::string& statement : statements)
    if (!engine.raw->command(statement, error)) return false;
  return true;
}

std::vector<std::string> readTexts(Repository& repository) {
  const auto t = [&](const char* key) { return tableName(repository, key); };
  std::vector<std::string> texts;
  for (const char* table : kPartTables) {
    texts.push_back("SELECT * FROM " + t(table) + " WHERE SU_ID=?");
  }
  texts.push_back("SELECT * FROM " + t("JSETUP") + " WHERE SU_ID=?");
  texts.push_back("SELECT * FROM " + t("RULE") + " WHERE RU_ID=?");
  texts.push_back("SELECT A.FI_NAME, A.FI_DESC, B.RF_SEQ FROM " + t("MFLD") + " A INNER JOIN " +
                  t("RUFIME") + " B ON A.FI_NAME=B.FI_NAME WHERE B.RU_ID=?");
  texts.push_back("SELECT A.CM_ID, A.CM_DESC, A.CM_PREXP, A.CM_EXP, A.CM_POSTXP, B.RM_SEQ FROM " +
                  t("CUSTM") + " A INNER JOIN " + t("RUCMME") +
                  " B ON A.CM_ID=B.CM_ID WHERE B.RU_ID=? ORDER BY A.CM_DESC");
  texts.push_back("SELECT * FROM " + t("CMFMAP") + " WHERE CM_ID=? AND RU_ID=? ORDER BY CM_FLDNM");
  texts.push_back("SELECT * FROM " + t("CUSTM") + " WHERE CM_ID=?");
  texts.push_back("SELECT CM_FLDNM, CM_TYPE FROM " + t("CMFLD") +
                  " WHERE CM_ID=? ORDER BY CM_FLDNM");
  return texts;
}

// The raw export: the rows the export reads, in one transaction; the number of rows read. The
// rule with its fields, metrics and mappings once; the custom metric and its fields for every
// table metric, as the export reads them.
long rawExport(zrbench::RawStatements& raw, int jobId, int tableMetrics, std::string* error) {
  if (!raw.begin(error)) return -1;
  long rows = 0;
  const auto copy = [&](int read, const std::vector<zrbench::RawValue>& values) {
    const long copied = rows < 0 ? -1 : raw.copy(read, values, error);
    rows = copied < 0 ? -1 : rows + copied;
  };
  for (int read = 0; read < kPartReads; ++read) copy(read, {jobId});
  copy(kJob, {jobId});
  copy(kRule, {kRuleId});
  copy(kRuleFields, {kRuleId});
  copy(kRuleMetrics, {kRuleId});
  copy(kCustomMetricFields, {kCustomMetricId});
  copy(kRuleMetricMaps, {kCustomMetricId, kRuleId});
  for (int metric = 0; metric < tableMetrics; ++metric) {
    copy(kCustomMetric, {kCustomMetricId});
    copy(kCustomMetricFields, {kCustomMetricId});
  }
  if (!raw.commit(error)) return -1;
  return rows;
}

// The tables an import of the benchmark's jobs writes, JSETUP first.
constexpr const char* kWrittenTables[] = {"JSETUP", "JDSN",   "JTABLE", "JFLD",  "JFLDME",
                                          "JTBLME", "JCMDMA", "JTBLRU", "JTBLMA"};

std::string insertText(Repository& repository, const char* table,
                       const std::vector<std::string>& columns) {
  std::string names;
  std::string markers;
  for (const std::string& column : columns) {
    names += (names.empty() ? "" : ", ") + column;
    markers += markers.empty() ? "?" : ",?";
  }
  return "INSERT INTO " + tableName(repository, table) + " (" + names + ") VALUES (" + markers +
         ")";
}

// The rows of the seeded job of a size, every column, as the raw import writes them.
bool readJobRows(Engine& engine, int size, std::string* error) {
  const ZrReleasePtr<ProfileRDAImpl> store(
      static_cast<RepositoryImpl&>(*engine.repository).newProfileStore());
  if (store == nullptr) {
    *error = "no profile store";
    return false;
  }
  for (const char* table : kWrittenTables) {
    const std::string name(table);
    ZrReleasePtr<ReposDataAccessCursor> cursor(
        name == "JSETUP" ? store->getProfileJobById(jobIdOf(size))
                         : store->getProfileJobPartRows(name, jobIdOf(size)));
    if (cursor == nullptr) {
      *error = "rows of " + name + ": " + store->getErrorMessage().str();
      return false;
    }
    JobRows& rows = engine.rows[size].emplace_back();
    rows.table = table;
    for (int column = 0; column < cursor->getNumCols(); ++column)
      rows.columns.push_back(cursor->getColName(column).str());
    while (cursor->next() == kReposCursorRow) {
      auto& values = rows.rows.emplace_back();
      for (int column = 0; column < cursor->getNumCols(); ++column) {
        const std::string& columnName = rows.columns[static_cast<size_t>(column)];
        if (cursor->isNull(column)) {
          values.emplace_back();
        } else if (columnName == "SU_ID") {
          values.emplace_back(kRawJobId);
        } else if (ownIdColumn(columnName)) {
          values.emplace_back(static_cast<long long>(cursor->getInt(column)) + kRawIdOffset);
        } else if (columnName == "SU_UUID") {
          values.emplace_back(std::string("raw-import"));
        } else {
          values.emplace_back(cursor->getString(column).str());
        }
      }
    }
  }
  return true;
}

// The raw import's INSERTs, one per written table (of the columns read from the small job, which
// are the large one's), prepared once.
bool prepareInserts(Engine& engine, bool server, const std::string& connection,
                    std::string* error) {
  std::vector<std::string> texts;
  for (const JobRows& rows : engine.rows[kSmall]) {
    texts.push_back(insertText(*engine.repository, rows.table, rows.columns));
  }
  if (server) {
    for (const bool savepoints : {false, true}) {
      auto raw = std::make_unique<zrbench::PgStatements>(
          setup->place.raw(), savepoints ? "importsp" : "import", savepoints);
      if (!raw->prepare(texts, error)) return false;
      engine.rawInserts[savepoints] = std::move(raw);
    }
  } else {
    auto raw = std::make_unique<zrbench::SqliteStatements>();
    if (!raw->open(connection, texts, error)) return false;
    engine.rawInserts[0] = std::move(raw);
  }
  return true;
}

// The raw import: every row of the job of a size inserted in one transaction; false with the
// engine's text in error.
bool rawImport(zrbench::RawStatements& raw, const std::vector<JobRows>& rows, std::string* error) {
  if (!raw.begin(error)) return false;
  for (size_t table = 0; table < rows.size(); ++table) {
    for (const auto& values : rows[table].rows) {
      if (!raw.run(static_cast<int>(table), values, nullptr, error)) return false;
    }
  }
  return raw.commit(error);
}

// Removes what the raw import wrote.
bool removeRawImport(Engine& engine, std::string* error) {
  for (const char* table : kWrittenTables) {
    if (!engine.raw->command("DELETE FROM " + tableName(*engine.repository, table) +
                                 " WHERE SU_ID=" + std::to_string(kRawJobId),
                             error))
      return false;
  }
  return true;
}

bool prepare(Engine& engine, bool server, const std::string& connection, const std::string& owner,
             std::string* error) {
  engine.repository.reset(
      zrbench::createRepository(engine.admin, server, connection, owner, error));
  if (engine.repository == nullptr) return false;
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
    auto raw = std::make_unique<zrbench::PgStatements>(setup->place.raw(), "export");
    if (!raw->prepare(texts, error)) return false;
    engine.raw = std::move(raw);
  } else {
    auto raw = std::make_unique<zrbench::SqliteStatements>();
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
    engine.documents[size] = text;
    if (!readJobRows(engine, size, error)) return false;
    long objects = 0;
    for (size_t at = text.find("<object "); at != std::string::npos;
         at = text.find("<object ", at + 1))
      ++objects;
    engine.objects[size] = objects;
  }
  return prepareInserts(engine, server, connection, error);
}

Engine* engineOf(benchmark::State& state) { return zrbench::engineOf(state, setup->engines); }

void BM_LibraryExport(benchmark::State& state) {
  Engine* engine = engineOf(state);
  if (engine == nullptr) return;
  const int size = static_cast<int>(state.range(1));
  zrbench::PeakMemory peak;
  std::string failure;
  zrbench::timeEach(state, failure, "objects", static_cast<double>(engine->objects[size]), [&] {
    ZrbString document;
    ZrbString error;
    return engine->manager->exportObject(jobIdOf(size), "ProfileJob", uuidOf(size), document, error,
                                         nullptr) ||
           (failure = error.str(), false);
  });
  zrbench::setPeakMemory(state, peak);
}

// The export handler alone: the rows read and the document built in the context, not written.
void BM_LibraryExportTree(benchmark::State& state) {
  Engine* engine = engineOf(state);
  if (engine == nullptr) return;
  const int size = static_cast<int>(state.range(1));
  auto& manager = static_cast<RepositoryImportExportManagerImpl&>(*engine->manager);
  std::string failure;
  for (auto _ : state) {
    manager.context()->reset();
    RepositoryMetadataObject* root =
        manager.context()->createObject(ZrbString("ProfileJob"), ZrbString(uuidOf(size)));
    ProfileJobExporter exporter(&manager, manager.profileStore(), jobIdOf(size),
                                ZrbString(uuidOf(size)));
    ZrbString error;
    if (!exporter.exportProfileJob(root, error)) failure = error.str();
  }
  manager.context()->reset();
  if (!failure.empty()) state.SkipWithError(failure.c_str());
  zrbench::setRate(state, "objects", static_cast<double>(engine->objects[size]));
}

void BM_RawExportReads(benchmark::State& state) {
  Engine* engine = engineOf(state);
  if (engine == nullptr) return;
  const int size = static_cast<int>(state.range(1));
  zrbench::PeakMemory peak;
  std::string error;
  zrbench::timeCount(
      state, error, "rows", "objects", static_cast<double>(engine->objects[size]),
      [&] { return rawExport(*engine->raw, jobIdOf(size), kTableCounts[size], &error); });
  zrbench::setPeakMemory(state, peak);
}

void BM_LibraryImport(benchmark::State& state) {
  Engine* engine = engineOf(state);
  if (engine == nullptr) return;
  const int size = static_cast<int>(state.range(1));
  zrbench::PeakMemory peak;
  ZrReleasePtr<RepositoryFolderManager> folders(engine->repository->getFolderManager());
  std::string failure;
  std::string folderName;
  int folderId = -1;
  zrbench::timeSteps(
      state, failure,
      [&] {
        folderName = "import " + std::to_string(++engine->imports);
        folderId = -1;
        if (folders->createFolder(0, folderName, folderId)) return true;
        failure = "folder";
        return false;
      },
      [&] {
        ZrbString error;
        if (engine->manager->importObject(engine->documents[size], folderId, error)) return true;
        failure = error.str();
        return false;
      },
      [&] {
        // The imported job goes again, so every round imports into the same tables.
        ZrbString error;
        if (engine->manager->deleteObjectByPath(folderName + "/bench job " + std::to_string(size),
                                                "ProfileJob", error))
          return true;
        failure = "delete: " + error.str();
        return false;
      });
  zrbench::setRate(state, "objects", static_cast<double>(engine->objects[size]));
  zrbench::setPeakMemory(state, peak);
}

void BM_RawImport(benchmark::State& state) {
  Engine* engine = engineOf(state);
  if (engine == nullptr) return;
  const int size = static_cast<int>(state.range(1));
  zrbench::PeakMemory peak;
  const bool savepoints = state.range(2) != 0;
  if (engine->rawInserts[savepoints] == nullptr) {
    state.SkipWithError("the file runs no savepoints");
    return;
  }
  std::string error;
  zrbench::timeSteps(
      state, error, nullptr,
      [&] {
        return rawImport(*engine->rawInserts[savepoints], engine->rows[size], &error) ||
               (error = "raw: " + error, false);
      },
      [&] { return removeRawImport(*engine, &error) || (error = "raw: " + error, false); });
  zrbench::setRate(state, "objects", static_cast<double>(engine->objects[size]));
  zrbench::setPeakMemory(state, peak);
}

void importArguments(benchmark::internal::Benchmark* benchmark, bool rawSide) {
  benchmark->ArgNames({"engine", "size", "savepoints"});
  for (const int engine : {kSqlite, kPostgres}) {
    for (const int size : {kSmall, kLarge}) {
      benchmark->Args({engine, size, 0});
      if (rawSide && engine == kPostgres) benchmark->Args({engine, size, 1});
    }
  }
  zrbench::realMilliseconds(benchmark, 2);
}

void arguments(benchmark::internal::Benchmark* benchmark) {
  zrbench::sizeRuns(benchmark, "size", {kSmall, kLarge}, 3);
}

BENCHMARK(BM_RawExportReads)->Apply(arguments);
BENCHMARK(BM_LibraryExport)->Apply(arguments);
BENCHMARK(BM_LibraryExportTree)->Apply(arguments);
BENCHMARK(BM_RawImport)->Apply([](benchmark::internal::Benchmark* b) { importArguments(b, true); });
BENCHMARK(BM_LibraryImport)->Apply([](benchmark::internal::Benchmark* b) {
  importArguments(b, false);
});

void compareEngine(int engineKind, const std::string& name) {
  const Engine& engine = setup->engines[engineKind];
  const auto args = [&](int size) { return zrbench::sizeArgs(engineKind, "size", size); };
  for (const int size : {kSmall, kLarge}) {
    const double objects = static_cast<double>(engine.objects[size]);
    zrbench::compare({name + ", export of " + std::to_string(engine.objects[size]) + " objects",
                      "BM_LibraryExport" + args(size), "BM_RawExportReads" + args(size), kBesideRaw,
                      "objects", objects});
    zrbench::compare({name + ", its document built but not written",
                      "BM_LibraryExportTree" + args(size), "BM_RawExportReads" + args(size), 0,
                      "objects", objects});
  }
  const double linear = engine.objects[kSmall] > 0 ? static_cast<double>(engine.objects[kLarge]) /
                                                         static_cast<double>(engine.objects[kSmall])
                                                   : 0;
  zrbench::compare({name + ", export large beside small (linear: x" +
                        std::to_string(static_cast<int>(linear)) + ")",
                    "BM_LibraryExport" + args(kLarge), "BM_LibraryExport" + args(kSmall),
                    linear * zrbench::kGrowthBeyondLinear});
  zrbench::compare({name + ", export large beside small, raw", "BM_RawExportReads" + args(kLarge),
                    "BM_RawExportReads" + args(kSmall)});

  const bool server = engineKind == kPostgres;
  const auto importArgs = [&](int size, int savepoints) {
    return args(size) + "/savepoints:" + std::to_string(savepoints);
  };
  for (const int size : {kSmall, kLarge}) {
    const double objects = static_cast<double>(engine.objects[size]);
    const std::string label =
        name + ", import of " + std::to_string(engine.objects[size]) + " objects";
    if (server) {
      zrbench::compare({label + " (raw with savepoints)", "BM_LibraryImport" + importArgs(size, 0),
                        "BM_RawImport" + importArgs(size, 1), kBesideRaw, "objects", objects});
      zrbench::compare({label + " (raw plain)", "BM_LibraryImport" + importArgs(size, 0),
                        "BM_RawImport" + importArgs(size, 0), 0, "objects", objects});
    } else {
      zrbench::compare({label, "BM_LibraryImport" + importArgs(size, 0),
                        "BM_RawImport" + importArgs(size, 0), kBesideRaw, "objects", objects});
    }
  }
  zrbench::compare({name + ", import large beside small (linear: x" +
                        std::to_string(static_cast<int>(linear)) + ")",
                    "BM_LibraryImport" + importArgs(kLarge, 0),
                    "BM_LibraryImport" + importArgs(kSmall, 0),
                    linear * zrbench::kGrowthBeyondLinear});
  zrbench::compare({name + ", import large beside small, raw",
                    "BM_RawImport" + importArgs(kLarge, server ? 1 : 0),
                    "BM_RawImport" + importArgs(kSmall, server ? 1 : 0)});
}

}  // namespace

int main(int argc, char** argv) {
  return zrbench::runOnEngineConnections(argc, argv, setup, "jobs.db", "JOBDOCS", prepare,
                                         compareEngine);
}
