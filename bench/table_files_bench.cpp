// Distribution-table files (zrTable XML) written and read through the repository, each beside the
// engine's own C API doing the same work in the same run, for a FRQDST4 table of 100,000,
// 1,000,000 and 10,000,000 rows (a value 'customer-<i>', a count and a percentage; two indexes)
// on a SQLite file and on PostgreSQL (ZR_TEST_PG):
//  - export: exportFrequencyTables(4, 5, ...) of a repository RepositoryAdmin opened, beside a
//    SELECT of the same columns through sqlite3 or libpq (single-row mode) written as the same XML
//    text through buffered fwrite calls, then synced;
//  - import: importTable of the library's file into a second repository of the same engine,
//    beside libxml2's xmlTextReader reading the file as a stream into one transaction that makes
//    the table, writes its rows (a prepared INSERT on the file, COPY in batches on PostgreSQL) and
//    makes its two indexes.
// Each case reports its rows/s and the growth of the process's peak resident memory. After the
// ratios, the memory lines: each library path's peak against 100 MB, and its peak at 10,000,000
// rows beside its peak at 1,000,000 (within 10%; a peak below 10 MB counts as 10 MB, the
// allocator's noise).
// Also the peak memory of the paths that handle a whole repository or a whole text, measured
// without a target: copyRepository of the repositories holding 100,000 and 1,000,000 rows (file
// to file, file to PostgreSQL, PostgreSQL to file), the schema report and the DDL script of a
// new repository (neither holds rows).
// Also one row whose value is a text of 100 MB, exported and imported on the SQLite file beside
// the raw paths (a server's text column holds 255 characters: such a value is refused there):
// the time and the peak memory of each.
// ZR_BENCH_SCALE multiplies the row counts. Release build; one iteration per benchmark.

#include <libxml/xmlreader.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "admin/repository_impl.h"
#include "bench/support/bench_support.h"
#include "platform/dac/drivers/pgsql/pg_sql_text.h"
#include "zorvanex/zorvanex.h"

namespace {

using zrbench::kPostgresEngine;
using zrbench::kSqliteEngine;

constexpr int kTableNumber = 4;
constexpr const char* kTableKey = "FRQDST4";
constexpr int64_t kCopyBatch = 10'000;
// Targets: the library beside raw, and its peak memory.
constexpr double kExportBesideRaw = 2.0;
constexpr double kImportBesideRaw = 2.5;
constexpr double kPeakCapMb = 100;
constexpr double kPeakGrowth = 1.10;
// A peak below this is the allocator's noise, not the path's.
constexpr double kPeakNoiseMb = 10;

const int64_t kSizes[3] = {zrbench::scaled(100'000), zrbench::scaled(1'000'000),
                           zrbench::scaled(10'000'000)};
// The copies run at the two smaller sizes.
constexpr int kCopySizes = 2;
// The rows of the large-value case (one row, its value kLargeValueBytes long) stand as this
// row count where the sizes stand.
constexpr int64_t kLargeValue = -2;
constexpr int64_t kLargeValueBytes = int64_t{100} << 20;

// The rows of the table as the source holds them.
std::string valueSql() { return "'customer-' || I"; }
std::string countSql() { return "I % 997 + 1"; }
std::string percentSql() { return "(I % 10000) / 100.0"; }

struct Engine : zrbench::EngineState {
  bool server = false;
  ZrReleasePtr<Repository> source;   // holds FRQDST4 of `rows` rows
  ZrReleasePtr<Repository> imports;  // the library imports into it
  int64_t rows = -1;
  std::string selectSql;    // the SELECT the raw export runs
  std::string sourceTable;  // FRQDST4's qualified name in the source
  std::string inputFile;    // the library's export of the source, which both imports read
};

struct Setup {
  zrbench::TempFolder folder;
  zrbench::PgPlace place;
  // The imports' repository on the server: a schema of its own, as the file's index names are
  // the source's, which a schema holds once.
  zrbench::PgPlace importPlace;
  ZrReleasePtr<RepositoryAdmin> admin;
  // The raw export's connection to the source file, open for the run as the library's is.
  zrbench::SqliteRaw rawSource;
  Engine engines[2];
  int counter = 0;
  // Peak memory (MB) of each run, by what it measured ("library export", engine, rows).
  std::map<std::tuple<std::string, int, int64_t>, double> peaks;
};
Setup* setup = nullptr;

ReposDataAccess& dataAccessOf(Repository& repository) {
  return *static_cast<RepositoryImpl&>(repository).dataAccess();
}

std::string folderOf(const std::string& name) {
  const std::string path = setup->folder.file(name);
  std::filesystem::create_directories(path);
  return path;
}

std::string uniqueName(const std::string& stem) { return stem + std::to_string(++setup->counter); }

// A new current repository: a file in the temp folder, or tables of the prefix in the program's
// schema on the server.
Repository* newRepository(bool server, const std::string& name, std::string* error,
                          const zrbench::PgPlace& place = setup->place) {
  RepositoryAdmin& admin = *setup->admin;
  Repository* repository = nullptr;
  if (server) {
    const ZrbString connection(zrbench::pgServer());
    const ZrbString owner(place.schema() + "." + name);
    if (admin.createRepository(connection, owner)) {
      repository = admin.openRepository(connection, owner, true);
    }
  } else {
    const ZrbString path(setup->folder.file(name + ".db"));
    if (admin.createFileRepository(path)) repository = admin.openFileRepository(path, true);
  }
  if (repository == nullptr) *error = name + ": " + admin.getErrorMessage().str();
  return repository;
}

bool fail(ReposDataAccess& access, std::string* error) {
  *error = access.getLastError().str();
  if (error->empty()) *error = access.getErrorMessage().str();
  return false;
}

void dropTable(Repository& repository) {
  ReposDataAccess& access = dataAccessOf(repository);
  const ZrbString physical = access.getTableName(kTableKey, false);
  access.dropIndexes(physical);
  access.dropTable(physical);
}

// The library's file of a table exported into directory.
std::string exportedFile(Repository& repository, const std::string& directory) {
  return (std::filesystem::path(directory) /
          (dataAccessOf(repository).getTableName(kTableKey, false).str() + ".xml"))
      .string();
}

// Gives the source of an engine a table of rows rows, made by one INSERT ... SELECT, with the
// library's file of it for the imports.
bool ensureRows(Engine& engine, int64_t rows, std::string* error) {
  if (engine.rows == rows) return true;
  engine.rows = -1;
  Repository& source = *engine.source;
  ReposDataAccess& access = dataAccessOf(source);
  dropTable(source);
  const std::vector<ReposColumnInfo> columns = {
      {ZrbString("FR_VALUE"), ZRB_TYPE_STRING, 255, false},
      {ZrbString("FR_COUNT"), ZRB_TYPE_INTEGER, 0, false},
      {ZrbString("FR_PCT"), ZRB_TYPE_REAL, 0, false}};
  if (!access.createTable(ZrbString(kTableKey), columns)) return fail(access, error);
  const std::string insert = rows == kLargeValue
                                 ? "INSERT INTO " + engine.sourceTable +
                                       " (FR_VALUE, FR_COUNT, FR_PCT) SELECT hex(zeroblob(" +
                                       std::to_string(kLargeValueBytes / 2) + ")), 1, 0.5"
                                 : "INSERT INTO " + engine.sourceTable +
                                       " (FR_VALUE, FR_COUNT, FR_PCT) SELECT " + valueSql() + ", " +
                                       countSql() + ", " + percentSql() + " FROM " +
                                       zrbench::seriesTable(engine.server, rows);
  if (!access.paramExec(ZrbString(insert), nullptr) ||
      !access.createFrequencyIndexes(kTableNumber)) {
    return fail(access, error);
  }
  const std::string input = folderOf(engine.server ? "input-server" : "input-file");
  std::filesystem::remove(exportedFile(source, input));
  if (!source.exportFrequencyTables(kTableNumber, kTableNumber + 1, ZrbString(input), false)) {
    *error = source.getErrorMessage().str();
    return false;
  }
  engine.inputFile = exportedFile(source, input);
  engine.rows = rows;
  return true;
}

// The XML text a table file holds, written as the library writes it: one element a line,
// children indented by two blanks, < > & and CR as references. The text gathers in a buffer that
// goes to the file by fwrite once it holds 1 MB.
class XmlOut {
 public:
  explicit XmlOut(FILE* file) : file_(file) { out_.reserve(kFlushBytes + 4096); }
  void put(std::string_view text) { out_ += text; }
  void escaped(std::string_view text) {
    size_t plain = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      const char* reference = nullptr;
      switch (text[i]) {
        case '<':
          reference = "&lt;";
          break;
        case '>':
          reference = "&gt;";
          break;
        case '&':
          reference = "&amp;";
          break;
        case '\r':
          reference = "&#13;";
          break;
        default:
          continue;
      }
      out_.append(text.substr(plain, i - plain));
      out_ += reference;
      plain = i + 1;
    }
    out_.append(text.substr(plain));
  }
  // One value of a row; null for NULL.
  void value(const char* text, size_t length) {
    if (text == nullptr) {
      put("      <value is_null=\"1\"/>\n");
    } else if (length == 0) {
      put("      <value is_null=\"0\"/>\n");
    } else {
      put("      <value is_null=\"0\">");
      escaped(std::string_view(text, length));
      put("</value>\n");
    }
  }
  void head(const std::string& reposName, const std::string& tableKey) {
    put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<zrTable>\n  <repos_name>");
    escaped(reposName);
    put("</repos_name>\n  <repos_version>6</repos_version>\n  <table_name>");
    put(tableKey);
    put("</table_name>\n  <fields>\n"
        "    <field name=\"FR_VALUE\" type=\"text\" len=\"255\"/>\n"
        "    <field name=\"FR_COUNT\" type=\"int\" len=\"0\"/>\n"
        "    <field name=\"FR_PCT\" type=\"double\" len=\"0\"/>\n  </fields>\n");
  }
  // The indexes as (name, column) pairs.
  void tail(bool anyRow, const std::vector<std::pair<std::string, std::string>>& indexes) {
    put(anyRow ? "  </data>\n" : "  <data/>\n");
    if (indexes.empty()) {
      put("  <indexes/>\n");
    } else {
      put("  <indexes>\n");
      for (const auto& [name, column] : indexes) {
        put("    <index name=\"");
        put(name);
        put("\" field=\"");
        put(column);
        put("\"/>\n");
      }
      put("  </indexes>\n");
    }
    put("</zrTable>\n");
  }
  void flushIfFull() {
    if (out_.size() >= kFlushBytes) flush();
  }
  // False when a write failed.
  bool flush() {
    if (!out_.empty() && std::fwrite(out_.data(), 1, out_.size(), file_) != out_.size()) {
      failed_ = true;
    }
    out_.clear();
    return !failed_;
  }

 private:
  static constexpr size_t kFlushBytes = size_t{1} << 20;
  FILE* file_;
  std::string out_;
  bool failed_ = false;
};

FILE* openOutput(const std::string& path, std::string* error) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) *error = path + ": cannot be written";
  return file;
}

bool closeSynced(XmlOut& out, FILE* file, std::string* error) {
  const bool ok = out.flush() && std::fflush(file) == 0 && fsync(fileno(file)) == 0;
  if (std::fclose(file) != 0 || !ok) {
    *error = "the raw file could not be written";
    return false;
  }
  return true;
}

void rollback(PGconn* connection) {
  std::string ignored;
  zrbench::pgCommand(connection, "ROLLBACK", &ignored);
}

// A value as the file shows it: a number in its shortest text that reads back the same.
void sqliteValue(sqlite3_stmt* select, int column, XmlOut& out) {
  char number[32];
  std::to_chars_result written{number, std::errc()};
  switch (sqlite3_column_type(select, column)) {
    case SQLITE_NULL:
      out.value(nullptr, 0);
      return;
    case SQLITE_INTEGER:
      written = std::to_chars(number, number + sizeof number, sqlite3_column_int64(select, column));
      break;
    case SQLITE_FLOAT:
      written =
          std::to_chars(number, number + sizeof number, sqlite3_column_double(select, column));
      break;
    default:
      out.value(reinterpret_cast<const char*>(sqlite3_column_text(select, column)),
                static_cast<size_t>(sqlite3_column_bytes(select, column)));
      return;
  }
  out.value(number, static_cast<size_t>(written.ptr - number));
}

bool rawExportSqlite(Engine& engine, const std::string& path, std::string* error) {
  zrbench::SqliteRaw& raw = setup->rawSource;
  FILE* file = openOutput(path, error);
  if (file == nullptr) return false;
  XmlOut out(file);
  bool ok = raw.exec("BEGIN", error);
  sqlite3_stmt* select = ok ? raw.prepare(engine.selectSql, error) : nullptr;
  sqlite3_stmt* indexes =
      select != nullptr
          ? raw.prepare("SELECT il.name, ii.name FROM pragma_index_list('" + engine.sourceTable +
                            "') AS il, pragma_index_info(il.name) AS ii ORDER BY il.name, ii.seqno",
                        error)
          : nullptr;
  ok = indexes != nullptr;
  bool anyRow = false;
  if (ok) out.head(setup->folder.file("source.db"), kTableKey);
  int step = SQLITE_DONE;
  while (ok && (step = sqlite3_step(select)) == SQLITE_ROW) {
    if (!anyRow) out.put("  <data>\n");
    anyRow = true;
    out.put("    <row>\n");
    for (int c = 0; c < 3; ++c) sqliteValue(select, c, out);
    out.put("    </row>\n");
    out.flushIfFull();
  }
  if (ok && step != SQLITE_DONE) ok = raw.fail(error);
  std::vector<std::pair<std::string, std::string>> listed;
  while (ok && (step = sqlite3_step(indexes)) == SQLITE_ROW) {
    listed.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(indexes, 0)),
                        reinterpret_cast<const char*>(sqlite3_column_text(indexes, 1)));
  }
  if (ok && step != SQLITE_DONE) ok = raw.fail(error);
  if (ok) out.tail(anyRow, listed);
  if (ok) ok = raw.exec("COMMIT", error);
  if (!ok) sqlite3_exec(raw.db(), "ROLLBACK", nullptr, nullptr, nullptr);
  return closeSynced(out, file, error) && ok;
}

bool rawExportPostgres(Engine& engine, const std::string& path, std::string* error) {
  PGconn* connection = setup->place.raw();
  FILE* file = openOutput(path, error);
  if (file == nullptr) return false;
  XmlOut out(file);
  bool ok =
      zrbench::pgCommand(connection, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", error);
  if (ok && (PQsendQuery(connection, engine.selectSql.c_str()) != 1 ||
             PQsetSingleRowMode(connection) != 1)) {
    *error = PQerrorMessage(connection);
    ok = false;
  }
  if (ok) out.head(zrbench::pgServer(), kTableKey);
  bool anyRow = false;
  while (PGresult* result = ok ? PQgetResult(connection) : nullptr) {
    const ExecStatusType status = PQresultStatus(result);
    if (status == PGRES_SINGLE_TUPLE) {
      if (!anyRow) out.put("  <data>\n");
      anyRow = true;
      out.put("    <row>\n");
      for (int c = 0; c < 3; ++c) {
        out.value(PQgetisnull(result, 0, c) ? nullptr : PQgetvalue(result, 0, c),
                  static_cast<size_t>(PQgetlength(result, 0, c)));
      }
      out.put("    </row>\n");
      out.flushIfFull();
    } else if (status != PGRES_TUPLES_OK && error->empty()) {
      *error = PQresultErrorMessage(result);
    }
    PQclear(result);
  }
  ok = ok && error->empty();
  std::vector<std::pair<std::string, std::string>> listed;
  if (ok) {
    PGresult* result = PQexec(
        connection,
        ("SELECT i.relname, a.attname FROM pg_index x JOIN pg_class i ON i.oid = x.indexrelid "
         "JOIN pg_attribute a ON a.attrelid = x.indrelid AND a.attnum = ANY(x.indkey) WHERE "
         "x.indrelid = '" +
         engine.sourceTable + "'::regclass ORDER BY 1, 2")
            .c_str());
    ok = PQresultStatus(result) == PGRES_TUPLES_OK;
    if (!ok) *error = PQresultErrorMessage(result);
    for (int r = 0; ok && r < PQntuples(result); ++r) {
      listed.emplace_back(PQgetvalue(result, r, 0), PQgetvalue(result, r, 1));
    }
    PQclear(result);
  }
  if (ok) out.tail(anyRow, listed);
  if (ok) ok = zrbench::pgCommand(connection, "COMMIT", error);
  if (!ok) rollback(connection);
  return closeSynced(out, file, error) && ok;
}

// Reads the rows of a table file as a stream: row(values, nulls) for each, three values a row.
template <typename Row>
bool readRows(const std::string& path, Row&& row, std::string* error) {
  // Huge: a text node past libxml2's 10 MB bound (the large value) is read too.
  xmlTextReaderPtr reader =
      xmlReaderForFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_HUGE);
  if (reader == nullptr) {
    *error = path + ": cannot be read";
    return false;
  }
  std::string values[3];
  bool nulls[3] = {false, false, false};
  int column = -1;
  bool inData = false;
  bool ok = true;
  int step;
  while (ok && (step = xmlTextReaderRead(reader)) == 1) {
    const int type = xmlTextReaderNodeType(reader);
    const int depth = xmlTextReaderDepth(reader);
    if (depth == 1 && type == XML_READER_TYPE_ELEMENT) {
      inData = std::strcmp(reinterpret_cast<const char*>(xmlTextReaderConstLocalName(reader)),
                           "data") == 0;
      continue;
    }
    if (!inData) continue;
    if (depth == 2 && type == XML_READER_TYPE_ELEMENT) {
      column = -1;
    } else if (depth == 3 && type == XML_READER_TYPE_ELEMENT) {
      if (++column >= 3) {
        ok = false;
        *error = "a row of more than three values";
        break;
      }
      values[column].clear();
      xmlChar* isNull = xmlTextReaderGetAttribute(reader, BAD_CAST "is_null");
      nulls[column] = isNull != nullptr && std::strcmp(reinterpret_cast<char*>(isNull), "0") != 0;
      xmlFree(isNull);
    } else if (depth == 4 && (type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA)) {
      values[column] += reinterpret_cast<const char*>(xmlTextReaderConstValue(reader));
    } else if (depth == 2 && type == XML_READER_TYPE_END_ELEMENT) {
      ok = column == 2 && row(values, nulls);
      if (!ok && error->empty()) *error = "a row of fewer than three values";
    }
  }
  if (ok && step != 0) {
    *error = path + ": not XML";
    ok = false;
  }
  xmlFreeTextReader(reader);
  return ok;
}

constexpr const char* kRawTable = "RAWFRQ";

bool rawImportSqlite(Engine& engine, const std::string& target, std::string* error) {
  zrbench::SqliteRaw raw;
  if (!raw.open(target, error, true) || !raw.begin(error) ||
      !raw.exec(std::string("CREATE TABLE ") + kRawTable +
                    " (FR_VALUE VARCHAR(255), FR_COUNT INTEGER, FR_PCT REAL)",
                error)) {
    return false;
  }
  sqlite3_stmt* insert = raw.prepare(
      std::string("INSERT INTO ") + kRawTable + " (FR_VALUE, FR_COUNT, FR_PCT) VALUES (?, ?, ?)",
      error);
  if (insert == nullptr) return raw.rollback(error);
  const bool ok = readRows(
      engine.inputFile,
      [&](const std::string(&values)[3], const bool(&nulls)[3]) {
        if (nulls[0]) {
          sqlite3_bind_null(insert, 1);
        } else {
          sqlite3_bind_text(insert, 1, values[0].data(), static_cast<int>(values[0].size()),
                            SQLITE_STATIC);
        }
        if (nulls[1]) {
          sqlite3_bind_null(insert, 2);
        } else {
          sqlite3_bind_int64(insert, 2, std::strtoll(values[1].c_str(), nullptr, 10));
        }
        if (nulls[2]) {
          sqlite3_bind_null(insert, 3);
        } else {
          sqlite3_bind_double(insert, 3, std::strtod(values[2].c_str(), nullptr));
        }
        return raw.done(insert, error);
      },
      error);
  if (!ok) return raw.rollback(error);
  if (!raw.exec(std::string("CREATE INDEX RAWF4V ON ") + kRawTable + " (FR_VALUE)", error) ||
      !raw.exec(std::string("CREATE INDEX RAWF4C ON ") + kRawTable + " (FR_COUNT)", error)) {
    return raw.rollback(error);
  }
  return raw.commit(error);
}

// Sends one batch of COPY text rows.
bool copyBatch(PGconn* connection, const std::string& copy, const std::string& data,
               std::string* error) {
  PGresult* started = PQexec(connection, copy.c_str());
  const bool copying = PQresultStatus(started) == PGRES_COPY_IN;
  if (!copying) *error = PQresultErrorMessage(started);
  PQclear(started);
  if (!copying) return false;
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
  return error->empty();
}

bool rawImportPostgres(Engine& engine, std::string* error) {
  PGconn* connection = setup->place.raw();
  const std::string table = setup->place.schema() + "." + kRawTable;
  const std::string copy = "COPY " + table + " (FR_VALUE, FR_COUNT, FR_PCT) FROM STDIN";
  if (!zrbench::pgCommand(connection, "BEGIN", error) ||
      !zrbench::pgCommand(connection,
                          "CREATE TABLE " + table +
                              " (FR_VALUE VARCHAR(255), FR_COUNT BIGINT, FR_PCT DOUBLE PRECISION)",
                          error)) {
    rollback(connection);
    return false;
  }
  std::string data;
  int64_t batched = 0;
  bool ok = readRows(
      engine.inputFile,
      [&](const std::string(&values)[3], const bool(&nulls)[3]) {
        for (int c = 0; c < 3; ++c) {
          if (c > 0) data += '\t';
          if (nulls[c]) {
            data += "\\N";
          } else {
            pgAppendCopyField(data, values[c]);
          }
        }
        data += '\n';
        if (++batched < kCopyBatch) return true;
        batched = 0;
        const bool sent = copyBatch(connection, copy, data, error);
        data.clear();
        return sent;
      },
      error);
  if (ok && batched > 0) ok = copyBatch(connection, copy, data, error);
  ok = ok &&
       zrbench::pgCommand(connection, "CREATE INDEX RAWF4V ON " + table + " (FR_VALUE)", error) &&
       zrbench::pgCommand(connection, "CREATE INDEX RAWF4C ON " + table + " (FR_COUNT)", error) &&
       zrbench::pgCommand(connection, "COMMIT", error);
  if (!ok) rollback(connection);
  return ok;
}

// The arguments of a run: engine, rows.
Engine* engineOf(benchmark::State& state) { return zrbench::engineOf(state, setup->engines); }

// Runs step once, measured from a fresh peak after prepare (untimed), then cleans up (untimed);
// the peak is kept under what, with the rows/s of the rows.
template <typename Prepare, typename Step, typename Clean>
void measure(benchmark::State& state, const std::string& what, int engine, int64_t rows,
             Prepare&& prepare, Step&& step, Clean&& clean) {
  std::string error;
  bool ok = true;
  double peakMb = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ok = prepare(&error);
    std::optional<zrbench::PeakMemory> peak;
    if (ok) peak.emplace();
    state.ResumeTiming();
    if (!ok) break;
    ok = step(&error);
    state.PauseTiming();
    peakMb = peak->megabytes();
    clean();
    state.ResumeTiming();
    if (!ok) break;
  }
  if (!ok) {
    state.SkipWithError(error.c_str());
    return;
  }
  state.counters["peak_MB"] = benchmark::Counter(peakMb);
  if (rows > 0) zrbench::setRate(state, "rows", static_cast<double>(rows));
  setup->peaks[{what, engine, rows}] = peakMb;
}

void BM_RawExport(benchmark::State& state) {
  Engine* engine = engineOf(state);
  if (engine == nullptr) return;
  const int64_t rows = state.range(1);
  const std::string path = setup->folder.file("raw-export.xml");
  measure(
      state, "raw export", static_cast<int>(state.range(0)), rows,
      [&](std::string* error) { return ensureRows(*engine, rows, error); },
      [&](std::string* error) {
        return engine->server ? rawExportPostgres(*engine, path, error)
                              : rawExportSqlite(*engine, path, error);
      },
      [&] { std::filesystem::remove(path); });
}

void BM_LibraryExport(benchmark::State& state) {
  Engine* engine = engineOf(state);
  if (engine == nullptr) return;
  const int64_t rows = state.range(1);
  const std::string directory = folderOf("library-export");
  measure(
      state, "library export", static_cast<int>(state.range(0)), rows,
      [&](std::string* error) { return ensureRows(*engine, rows, error); },
      [&](std::string* error) {
        if (engine->source->exportFrequencyTables(kTableNumber, kTableNumber + 1,
                                                  ZrbString(directory), false)) {
          return true;
        }
        *error = engine->source->getErrorMessage().str();
        return false;
      },
      [&] { std::filesystem::remove_all(directory); });
}

void BM_RawImport(benchmark::State& state) {
  Engine* engine = engineOf(state);
  if (engine == nullptr) return;
  const int64_t rows = state.range(1);
  const std::string target = setup->folder.file("raw-import.db");
  const auto clean = [&] {
    if (engine->server) {
      std::string ignored;
      setup->place.run(
          std::string("DROP TABLE IF EXISTS ") + setup->place.schema() + "." + kRawTable, &ignored);
    } else {
      std::filesystem::remove(target);
    }
  };
  measure(
      state, "raw import", static_cast<int>(state.range(0)), rows,
      [&](std::string* error) {
        clean();
        return ensureRows(*engine, rows, error);
      },
      [&](std::string* error) {
        return engine->server ? rawImportPostgres(*engine, error)
                              : rawImportSqlite(*engine, target, error);
      },
      clean);
}

void BM_LibraryImport(benchmark::State& state) {
  Engine* engine = engineOf(state);
  if (engine == nullptr) return;
  const int64_t rows = state.range(1);
  measure(
      state, "library import", static_cast<int>(state.range(0)), rows,
      [&](std::string* error) {
        dropTable(*engine->imports);
        return ensureRows(*engine, rows, error);
      },
      [&](std::string* error) {
        if (engine->imports->importTable(ZrbString(engine->inputFile))) return true;
        *error = engine->imports->getErrorMessage().str();
        return false;
      },
      [&] { dropTable(*engine->imports); });
}

// The directions of a copy: from the file to a new file, from the file to new tables on the
// server, from the server to a new file.
enum Direction : int { kFileToFile = 0, kFileToServer = 1, kServerToFile = 2 };
const char* const kDirectionNames[3] = {"file to file", "file to PostgreSQL", "PostgreSQL to file"};

void BM_Copy(benchmark::State& state) {
  Engine* engine = engineOf(state);
  if (engine == nullptr) return;
  const auto direction = static_cast<Direction>(state.range(1));
  const int64_t rows = state.range(2);
  Engine& from = setup->engines[direction == kServerToFile ? kPostgresEngine : kSqliteEngine];
  const bool toServer = direction == kFileToServer;
  ZrReleasePtr<Repository> target;
  std::string targetName;
  measure(
      state, std::string("copy ") + kDirectionNames[direction], static_cast<int>(state.range(0)),
      rows,
      [&](std::string* error) {
        if (!ensureRows(from, rows, error)) return false;
        targetName = uniqueName("CT");
        target.reset(newRepository(toServer, targetName, error));
        return target != nullptr;
      },
      [&](std::string* error) {
        if (setup->admin->copyRepository(from.source.get(), target.get())) return true;
        *error = setup->admin->getErrorMessage().str();
        return false;
      },
      [&] {
        target.reset();
        if (toServer) {
          setup->admin->deleteRepository(ZrbString(zrbench::pgServer()),
                                         ZrbString(setup->place.schema() + "." + targetName));
        } else {
          std::filesystem::remove(setup->folder.file(targetName + ".db"));
        }
      });
}

void BM_SchemaReport(benchmark::State& state) {
  const std::string path = setup->folder.file("schema-report.txt");
  measure(
      state, "schema report", -1, 0, [](std::string*) { return true; },
      [&](std::string* error) {
        const int code = writeRepositorySchemaInfo(path.c_str(), false, true, false);
        if (code == 0) return true;
        *error = "writeRepositorySchemaInfo: " + std::to_string(code);
        return false;
      },
      [&] { std::filesystem::remove(path); });
}

void BM_DdlScript(benchmark::State& state) {
  Engine* engine = engineOf(state);
  if (engine == nullptr) return;
  const std::string script = setup->folder.file("new-repository.sql");
  const std::string name = uniqueName("DD");
  const std::string connection =
      engine->server ? zrbench::pgServer()
                     : "FILE=" + setup->folder.file(name + ".db") + ";ZRXTYPE=SQLITE";
  const std::string owner = engine->server ? setup->place.schema() + "." + name : "";
  measure(
      state, "DDL script", static_cast<int>(state.range(0)), 0,
      [&](std::string* error) {
        // The script is written for a database the connection reaches: an empty file.
        if (engine->server) return true;
        FILE* empty = std::fopen(setup->folder.file(name + ".db").c_str(), "wb");
        if (empty == nullptr) *error = "no empty file";
        return empty != nullptr && std::fclose(empty) == 0;
      },
      [&](std::string* error) {
        if (setup->admin->createRepositoryWithDDL(ZrbString(connection), ZrbString(owner),
                                                  ZrbString(script))) {
          return true;
        }
        *error = setup->admin->getErrorMessage().str();
        return false;
      },
      [&] { std::filesystem::remove(script); });
}

bool prepareEngine(Engine& engine, bool server, std::string* error) {
  engine.server = server;
  engine.source.reset(newRepository(server, server ? "TS" : "source", error));
  if (engine.source == nullptr) return false;
  engine.imports.reset(newRepository(server, server ? "TI" : "imports", error, setup->importPlace));
  if (engine.imports == nullptr) return false;
  engine.sourceTable = dataAccessOf(*engine.source).getTableName(kTableKey, true).str();
  engine.selectSql = "SELECT FR_VALUE,FR_COUNT,FR_PCT FROM " + engine.sourceTable;
  // A copy reaches the frequency tables of the fields the repository lists.
  ReposDataAccess& access = dataAccessOf(*engine.source);
  if (!access.paramExec(ZrbString("INSERT INTO " + access.getTableName("FLD", true).str() +
                                  " (FLD_ID, TBL_ID) VALUES (?, 1)"),
                        nullptr, {kTableNumber})) {
    return fail(access, error);
  }
  return server || setup->rawSource.open(setup->folder.file("source.db"), error);
}

bool prepare(std::string* error) {
  if (!setup->folder.ok()) {
    *error = "no temp folder";
    return false;
  }
  zrConfigSet("REPOS/TABLE_LIST_PATH", setup->folder.file("no-table-sets").c_str());
  setup->admin.reset(createRepositoryAdmin(kRepositoryAdminNoListFile, nullptr));
  if (setup->admin == nullptr) {
    *error = getRepositoryAdminError();
    return false;
  }
  zrbench::prepareEngines(
      setup->engines, [](std::string* e) { return prepareEngine(setup->engines[0], false, e); },
      [](std::string* e) {
        if (zrbench::pgServer().empty()) {
          *e = "ZR_TEST_PG names no PostgreSQL server";
          return false;
        }
        return setup->place.open("TFILES", e) && setup->importPlace.open("TFILESIN", e) &&
               prepareEngine(setup->engines[1], true, e);
      });
  return true;
}

std::string sizeText(int64_t rows) {
  const std::string digits = std::to_string(rows);
  std::string text;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return text;
}

const std::string& engineName(int engine) { return zrbench::engineLabels()[engine].second; }

// The memory lines: each library path's peak against the cap and its growth from the second
// size to the third, with the raw paths' beside them; the copies' growth and the fixed texts'
// peaks without a target.
void reportMemory() {
  const std::string program = "zr_bench_table_files";
  const auto peakOf = [](const std::string& what, int engine,
                         int64_t rows) -> std::optional<double> {
    auto found = setup->peaks.find({what, engine, rows});
    if (found == setup->peaks.end()) return std::nullopt;
    return found->second;
  };
  std::printf("\n%-62s %10s %10s %10s\n", "peak memory growth, MB", sizeText(kSizes[0]).c_str(),
              sizeText(kSizes[1]).c_str(), sizeText(kSizes[2]).c_str());
  for (int engine : {kSqliteEngine, kPostgresEngine}) {
    for (const char* what : {"library export", "raw export", "library import", "raw import"}) {
      std::printf("%-62s", (engineName(engine) + ", " + what).c_str());
      for (int64_t rows : kSizes) {
        const std::optional<double> peak = peakOf(what, engine, rows);
        if (peak) {
          std::printf(" %10.1f", *peak);
        } else {
          std::printf(" %10s", "-");
        }
      }
      std::printf("\n");
      if (std::strncmp(what, "library", 7) != 0) continue;
      for (int64_t rows : kSizes) {
        const std::optional<double> peak = peakOf(what, engine, rows);
        zrbench::recordRatio(program,
                             engineName(engine) + ": " + what + " of " + sizeText(rows) +
                                 " rows, peak memory / " + std::to_string(int(kPeakCapMb)) + " MB",
                             peak ? std::optional<double>(*peak / kPeakCapMb) : std::nullopt, 1.0);
      }
      const std::optional<double> small = peakOf(what, engine, kSizes[1]);
      const std::optional<double> large = peakOf(what, engine, kSizes[2]);
      std::optional<double> growth;
      if (small && large) {
        growth = std::max(*large, kPeakNoiseMb) / std::max(*small, kPeakNoiseMb);
      }
      zrbench::recordRatio(program,
                           engineName(engine) + ": " + what + ", peak memory at " +
                               sizeText(kSizes[2]) + " rows / at " + sizeText(kSizes[1]),
                           growth, kPeakGrowth);
    }
  }
  for (int direction = 0; direction < 3; ++direction) {
    const int engine = direction == kFileToFile ? kSqliteEngine : kPostgresEngine;
    const std::string what = std::string("copy ") + kDirectionNames[direction];
    std::printf("%-62s", what.c_str());
    for (int size = 0; size < kCopySizes; ++size) {
      const std::optional<double> peak = peakOf(what, engine, kSizes[size]);
      if (peak) {
        std::printf(" %10.1f", *peak);
      } else {
        std::printf(" %10s", "-");
      }
    }
    std::printf("\n");
    const std::optional<double> small = peakOf(what, engine, kSizes[0]);
    const std::optional<double> large = peakOf(what, engine, kSizes[1]);
    zrbench::recordRatio(
        program,
        what + ", peak memory at " + sizeText(kSizes[1]) + " rows / at " + sizeText(kSizes[0]),
        small && large
            ? std::optional<double>(std::max(*large, kPeakNoiseMb) / std::max(*small, kPeakNoiseMb))
            : std::nullopt,
        0);
  }
  std::printf("\n%-62s %10s\n", "peak memory growth, one value of 100 MB, MB", "");
  for (const char* what : {"library export", "raw export", "library import", "raw import"}) {
    const std::optional<double> peak = peakOf(what, kSqliteEngine, kLargeValue);
    const std::string label = engineName(kSqliteEngine) + ", " + what;
    if (peak) {
      std::printf("%-62s %10.1f\n", label.c_str(), *peak);
    } else {
      std::printf("%-62s %10s\n", label.c_str(), "-");
    }
  }
  std::printf("\n%-62s %10s\n", "peak memory growth of a text without rows, MB", "");
  const std::pair<std::string, int> texts[] = {
      {"schema report", -1}, {"DDL script", kSqliteEngine}, {"DDL script", kPostgresEngine}};
  for (const auto& [what, engine] : texts) {
    const std::optional<double> peak = peakOf(what, engine, 0);
    const std::string label = engine < 0 ? what : what + ", " + engineName(engine);
    if (peak) {
      std::printf("%-62s %10.1f\n", label.c_str(), *peak);
    } else {
      std::printf("%-62s %10s\n", label.c_str(), "-");
    }
  }
}

void teardown() {
  reportMemory();
  for (Engine& engine : setup->engines) {
    engine.source.reset();
    engine.imports.reset();
  }
  setup->admin.reset();
}

void registerBenchmarks() {
  // The smallest size takes a fraction of a second, where a sync of the disk others share can
  // weigh as much as the work: its median of three runs stands.
  const auto onEngines = [](benchmark::internal::Benchmark* b, int64_t rows) {
    b->ArgNames({"engine", "rows"})->Args({kSqliteEngine, rows})->Args({kPostgresEngine, rows});
    zrbench::timedRuns(b, 1, rows == kSizes[0] ? 3 : 0);
  };
  // Size by size, so that each engine's table is made once a size.
  for (int size = 0; size < 3; ++size) {
    const int64_t rows = kSizes[size];
    onEngines(benchmark::RegisterBenchmark("BM_RawExport", BM_RawExport), rows);
    onEngines(benchmark::RegisterBenchmark("BM_LibraryExport", BM_LibraryExport), rows);
    onEngines(benchmark::RegisterBenchmark("BM_RawImport", BM_RawImport), rows);
    onEngines(benchmark::RegisterBenchmark("BM_LibraryImport", BM_LibraryImport), rows);
    if (size < kCopySizes) {
      zrbench::realMilliseconds(benchmark::RegisterBenchmark("BM_Copy", BM_Copy)
                                    ->ArgNames({"engine", "direction", "rows"})
                                    ->Args({kSqliteEngine, kFileToFile, rows})
                                    ->Args({kPostgresEngine, kFileToServer, rows})
                                    ->Args({kPostgresEngine, kServerToFile, rows}),
                                1);
    }
    for (const auto& [engine, name] : zrbench::engineLabels()) {
      const std::string args = zrbench::sizeArgs(engine, "rows", rows);
      const double units = static_cast<double>(rows);
      zrbench::compare({name + ": export of " + sizeText(rows) + " rows / raw",
                        "BM_LibraryExport" + args, "BM_RawExport" + args, kExportBesideRaw, "rows",
                        units});
      zrbench::compare({name + ": import of " + sizeText(rows) + " rows / raw",
                        "BM_LibraryImport" + args, "BM_RawImport" + args, kImportBesideRaw, "rows",
                        units});
    }
  }
  // One value of 100 MB, on the file.
  const std::pair<const char*, void (*)(benchmark::State&)> largeValueRuns[] = {
      {"BM_RawExport", BM_RawExport},
      {"BM_LibraryExport", BM_LibraryExport},
      {"BM_RawImport", BM_RawImport},
      {"BM_LibraryImport", BM_LibraryImport}};
  for (const auto& [name, run] : largeValueRuns) {
    zrbench::timedRuns(benchmark::RegisterBenchmark(name, run)
                           ->ArgNames({"engine", "rows"})
                           ->Args({kSqliteEngine, kLargeValue}),
                       1, 0);
  }
  const std::string largeArgs = zrbench::sizeArgs(kSqliteEngine, "rows", kLargeValue);
  const std::string fileName = engineName(kSqliteEngine);
  zrbench::compare({fileName + ": export of one value of 100 MB / raw",
                    "BM_LibraryExport" + largeArgs, "BM_RawExport" + largeArgs, kExportBesideRaw,
                    "rows", 1});
  zrbench::compare({fileName + ": import of one value of 100 MB / raw",
                    "BM_LibraryImport" + largeArgs, "BM_RawImport" + largeArgs, kImportBesideRaw,
                    "rows", 1});
  zrbench::realMilliseconds(benchmark::RegisterBenchmark("BM_SchemaReport", BM_SchemaReport), 1);
  zrbench::realMilliseconds(
      benchmark::RegisterBenchmark("BM_DdlScript", BM_DdlScript)->ArgName("engine")->Arg(0)->Arg(1),
      1);
}

}  // namespace

int main(int argc, char** argv) {
  Setup state;
  setup = &state;
  registerBenchmarks();
  return zrbench::runBenchmarks(argc, argv, prepare, teardown);
}
