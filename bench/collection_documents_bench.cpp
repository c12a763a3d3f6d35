// Collections exported to documents and imported from them, beside the same work done raw in the
// same run, for collections of 1,000 and of 100,000 category fields (and ten definitions each):
//  - export: exportObject of the collection: its GCATS, GCDEF and GCFLD rows read, the document
//    built and written as text. Raw: the same three SELECTs prepared once through sqlite3 or
//    libpq, every row copied into a libxml2 tree as the document carries it (an object element
//    named by a fresh UUID, a property element per column, a list item per child) and dumped with
//    the same formatting.
//  - import: importObject of that document under a name no collection has: the GCATS row, the
//    definitions and the fields written in one transaction, the store looking each field up
//    before it inserts it. Raw: libxml2 parses the document, the walk reads every child through
//    its list reference, and INSERTs prepared once write the same rows in one transaction.
// On PostgreSQL the data access runs every statement of a transaction under a savepoint; the raw
// import runs once with the same savepoints (SAVEPOINT, INSERT and RELEASE in one round trip: the
// ratio the target applies to) and once plainly (the ratio beside). Beside those, the raw
// statements alone (the reads; the inserts of children read beforehand) show what the document
// costs. Also each library path at 100,000 fields beside 1,000 (100x is linear), with the raw
// growth beside.
//
// The SQLite file (in memory-backed storage where there is some) always runs; PostgreSQL runs when
// ZR_TEST_PG names a server. ZR_BENCH_SCALE scales the field counts.

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <sqlite3.h>
#include <uuid/uuid.h>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/support/bench_document.h"
#include "bench/support/bench_repository.h"
#include "bench/support/bench_support.h"
#include "zorvanex/zorvanex.h"

namespace {

enum EngineKind : int { kSqlite = 0, kPostgres = 1 };
// Targets: every export within this much of the raw reads of its rows, every import within this
// much of the raw writes (on PostgreSQL, beside raw under the same per-statement savepoints).
constexpr double kBesideRaw = 2.0;

const int64_t kSmall = zrbench::scaled(1000);
const int64_t kLarge = zrbench::scaled(100000);
constexpr int kDefinitions = 10;
// Seeded rows take ids far above those the id counters give, so the library's inserts never meet
// them; the raw import writes its collection under a fixed id of its own.
constexpr int kSmallId = 5000001;
constexpr int kLargeId = 5000002;
constexpr int kRawImportId = 5000003;
constexpr int kDefinitionBase = 6000000;

constexpr const char* kCollectionColumns = "GC_ID, GCNAME, GCDESC";
constexpr const char* kDefinitionColumns =
    "DEF_ID, GC_ID, DEF_LOC, OZ_ID, OZ_NM, TKN_ID, TKN_NM, TKN_DESC";
constexpr const char* kFieldColumns =
    "GC_ID, MAP_DSN, MAP_CAT, MAP_SCH, MAP_TBL, MAP_FLD, MAP_INC, FLD_TYPE, FLD_LEN, FLD_POS";
const std::vector<std::string> kCollectionNames = {"GC_ID", "GCNAME", "GCDESC"};
const std::vector<std::string> kDefinitionNames = {"DEF_ID", "GC_ID",  "DEF_LOC", "OZ_ID",
                                                   "OZ_NM",  "TKN_ID", "TKN_NM",  "TKN_DESC"};
const std::vector<std::string> kFieldNames = {"GC_ID",   "MAP_DSN", "MAP_CAT", "MAP_SCH",
                                              "MAP_TBL", "MAP_FLD", "MAP_INC", "FLD_TYPE",
                                              "FLD_LEN", "FLD_POS"};

using Rows = zrbench::RawRows;
using Row = Rows::value_type;

// The statement texts of the raw side, with '?' markers.
struct Texts {
  std::string collection, definitions, fields;
  std::string insertCollection, insertDefinition, insertField;
  std::string clearDefinitions, clearFields, clearCollection;
};

using zrbench::tableName;

Texts textsFor(Repository& repository) {
  const std::string gcats = tableName(repository, "GCATS");
  const std::string gcdef = tableName(repository, "GCDEF");
  const std::string gcfld = tableName(repository, "GCFLD");
  Texts t;
  t.collection = std::string("SELECT ") + kCollectionColumns + " FROM " + gcats + " WHERE GC_ID=?";
  t.definitions = std::string("SELECT ") + kDefinitionColumns + " FROM " + gcdef + " WHERE GC_ID=?";
  t.fields = std::string("SELECT ") + kFieldColumns + " FROM " + gcfld + " WHERE GC_ID=?";
  t.insertCollection = "INSERT INTO " + gcats + " (GC_ID, GCNAME, GCDESC) VALUES (?,?,?)";
  t.insertDefinition =
      "INSERT INTO " + gcdef + " (" + kDefinitionColumns + ") VALUES (?,?,?,?,?,?,?,?)";
  t.insertField = "INSERT INTO " + gcfld + " (" + kFieldColumns + ") VALUES (?,?,?,?,?,?,?,?,?,?)";
  t.clearDefinitions = "DELETE FROM " + gcdef + " WHERE GC_ID=" + std::to_string(kRawImportId);
  t.clearFields = "DELETE FROM " + gcfld + " WHERE GC_ID=" + std::to_string(kRawImportId);
  t.clearCollection = "DELETE FROM " + gcats + " WHERE GC_ID=" + std::to_string(kRawImportId);
  return t;
}

// --- The document through libxml2 -------------------------------------------------------------

using zrbench::x;

std::string freshUuid() {
  uuid_t id;
  uuid_generate_random(id);
  char text[37];
  uuid_unparse_lower(id, text);
  return std::string(text, 36);
}

// The document of a collection's rows as the export writes it, made with libxml2's tree calls and
// dumped.
std::string rawDocument(const Row& collection, const Rows& definitions, const Rows& fields) {
  xmlDocPtr doc = nullptr;
  xmlNodePtr top =
      zrbench::newExportDocument(&doc, "Collection", "[UNKNOWN Collection Id=1 UUID=collection]");
  const auto object = [&](int id, const char* type, const std::string& name,
                          const std::vector<std::string>& columns, const Row& row) {
    xmlNodePtr node = xmlNewChild(top, nullptr, x("object"), nullptr);
    xmlNewProp(node, x("id"), x(std::to_string(id)));
    xmlNewProp(node, x("type"), x(type));
    xmlNewProp(node, x("name"), x(name));
    for (size_t c = 0; c < columns.size(); ++c) {
      xmlNewProp(xmlNewTextChild(node, nullptr, x("property"), x(row[c].value_or(""))), x("name"),
                 x(columns[c]));
    }
    return node;
  };
  xmlNodePtr root = object(1, "Collection", "collection", kCollectionNames, collection);
  const auto list = [&](const char* name, size_t count, int firstId) {
    if (count == 0) return;
    xmlNodePtr node = xmlNewChild(root, nullptr, x("list"), nullptr);
    xmlNewProp(node, x("name"), x(name));
    for (size_t i = 0; i < count; ++i) {
      xmlNewProp(xmlNewChild(node, nullptr, x("item"), nullptr), x("ref"),
                 x(std::to_string(firstId + static_cast<int>(i))));
    }
  };
  list("CategoryDefitions", definitions.size(), 2);
  list("CategoryFields", fields.size(), 2 + static_cast<int>(definitions.size()));
  int id = 2;
  for (const Row& row : definitions) {
    object(id++, "GlobalCategoryDefinition", freshUuid(), kDefinitionNames, row);
  }
  for (const Row& row : fields) object(id++, "GlobalCategoryField", freshUuid(), kFieldNames, row);
  return zrbench::dumpDocument(doc);
}

// The properties of an object element, in the order of columns (absent: empty).
std::vector<std::string> propertiesOf(xmlNodePtr object, const std::vector<std::string>& columns) {
  std::vector<std::string> values(columns.size());
  for (xmlNodePtr part = object->children; part != nullptr; part = part->next) {
    if (part->type != XML_ELEMENT_NODE || !xmlStrEqual(part->name, x("property"))) continue;
    xmlChar* name = xmlGetProp(part, x("name"));
    for (size_t c = 0; c < columns.size(); ++c) {
      if (name != nullptr && xmlStrEqual(name, x(columns[c]))) {
        xmlChar* value = xmlNodeGetContent(part);
        values[c] = reinterpret_cast<const char*>(value);
        xmlFree(value);
        break;
      }
    }
    xmlFree(name);
  }
  return values;
}

// Parses a collection document and hands every child of its two lists to onDefinition and
// onField with the child's properties; false when the document does not parse or a reference
// names no object.
template <typename OnDefinition, typename OnField>
bool rawWalk(const std::string& text, OnDefinition&& onDefinition, OnField&& onField) {
  xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "XML text", nullptr,
                                XML_PARSE_NONET | XML_PARSE_HUGE);
  if (doc == nullptr) return false;
  std::unordered_map<std::string, xmlNodePtr> objects;
  xmlNodePtr root = nullptr;
  for (xmlNodePtr object = xmlDocGetRootElement(doc)->children; object != nullptr;
       object = object->next) {
    if (object->type != XML_ELEMENT_NODE) continue;
    xmlChar* id = xmlGetProp(object, x("id"));
    std::string key(reinterpret_cast<const char*>(id));
    xmlFree(id);
    if (root == nullptr) root = object;
    objects.emplace(std::move(key), object);
  }
  bool ok = root != nullptr;
  for (xmlNodePtr part = ok ? root->children : nullptr; part != nullptr && ok; part = part->next) {
    if (part->type != XML_ELEMENT_NODE || !xmlStrEqual(part->name, x("list"))) continue;
    xmlChar* name = xmlGetProp(part, x("name"));
    const bool definitions = xmlStrEqual(name, x("CategoryDefitions"));
    xmlFree(name);
    for (xmlNodePtr item = part->children; item != nullptr && ok; item = item->next) {
      if (item->type != XML_ELEMENT_NODE) continue;
      xmlChar* ref = xmlGetProp(item, x("ref"));
      const auto found = objects.find(reinterpret_cast<const char*>(ref));
      xmlFree(ref);
      if (found == objects.end()) {
        ok = false;
      } else if (definitions) {
        ok = onDefinition(propertiesOf(found->second, kDefinitionNames));
      } else {
        ok = onField(propertiesOf(found->second, kFieldNames));
      }
    }
  }
  xmlFreeDoc(doc);
  return ok;
}

// --- The raw sides ----------------------------------------------------------------------------

class RawSide {
 public:
  virtual ~RawSide() = default;
  virtual bool exec(const std::string& sql, std::string* error) = 0;
  // The rows of one of the three prepared SELECTs ("collection", "definitions", "fields").
  virtual bool read(const char* name, int collection, Rows& rows, std::string* error) = 0;
  // One of the three prepared INSERTs with its values.
  virtual bool insert(const char* name, const std::vector<std::string>& values, bool savepoints,
                      std::string* error) = 0;
};

// '?' statements prepared once on a raw sqlite3 connection of their own, by name.
class RawSqlite final : public RawSide {
 public:
  bool open(const std::string& path, const Texts& t, std::string* error) {
    return raw_.open(path, error, false, 2000) && prepare("collection", t.collection, error) &&
           prepare("definitions", t.definitions, error) && prepare("fields", t.fields, error) &&
           prepare("insertCollection", t.insertCollection, error) &&
           prepare("insertDefinition", t.insertDefinition, error) &&
           prepare("insertField", t.insertField, error);
  }

  bool exec(const std::string& sql, std::string* error) override { return raw_.exec(sql, error); }

  bool read(const char* name, int collection, Rows& rows, std::string* error) override {
    sqlite3_stmt* statement = statements_[name];
    sqlite3_bind_int(statement, 1, collection);
    int step;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW)
      zrbench::appendSqliteRow(statement, &rows);
    sqlite3_reset(statement);
    return step == SQLITE_DONE || raw_.fail(error);
  }

  bool insert(const char* name, const std::vector<std::string>& values, bool,
              std::string* error) override {
    sqlite3_stmt* statement = statements_[name];
    for (size_t i = 0; i < values.size(); ++i) {
      zrbench::sqliteBindText(statement, static_cast<int>(i + 1), values[i]);
    }
    return raw_.done(statement, error);
  }

 private:
  bool prepare(const char* name, const std::string& sql, std::string* error) {
    sqlite3_stmt* statement = raw_.prepare(sql, error);
    statements_[name] = statement;
    return statement != nullptr;
  }

  zrbench::SqliteRaw raw_;
  std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

class RawPostgres final : public RawSide {
 public:
  explicit RawPostgres(PGconn* connection) : connection_(connection) {}

  bool open(const Texts& t, std::string* error) {
    const auto prepare = [&](const char* name, const std::string& sql) {
      return zrbench::pgPrepare(connection_, name, zrbench::pgNumberedMarkers(sql), error);
    };
    return prepare("collection", t.collection) && prepare("definitions", t.definitions) &&
           prepare("fields", t.fields) && prepare("insertCollection", t.insertCollection) &&
           prepare("insertDefinition", t.insertDefinition) && prepare("insertField", t.insertField);
  }

  bool exec(const std::string& sql, std::string* error) override {
    return zrbench::pgCommand(connection_, sql, error);
  }

  bool read(const char* name, int collection, Rows& rows, std::string* error) override {
    const std::string id = std::to_string(collection);
    const char* values[] = {id.c_str()};
    PGresult* result = zrbench::pgExec(connection_, name, values, false, error);
    if (result == nullptr) return false;
    zrbench::appendPgRows(result, &rows);
    PQclear(result);
    return true;
  }

  bool insert(const char* name, const std::vector<std::string>& values, bool savepoints,
              std::string* error) override {
    std::vector<const char*> texts;
    texts.reserve(values.size());
    for (const std::string& value : values) texts.push_back(value.c_str());
    PGresult* result = zrbench::pgExec(connection_, name, texts, savepoints, error);
    if (result == nullptr) return false;
    PQclear(result);
    return true;
  }

 private:
  PGconn* connection_;
};

// --- The engines ------------------------------------------------------------------------------

struct Engine : zrbench::EngineState {
  ZrReleasePtr<RepositoryAdmin> admin;
  ZrReleasePtr<Repository> repository;
  ZrReleasePtr<RepositoryImportExportManager> manager;
  std::unique_ptr<RawSide> raw;
  Texts texts;
  // The documents the library writes of the two collections, renamed for the imports.
  std::string smallDocument, largeDocument;
};

using Setup = zrbench::EnginePlaces<Engine>;
Setup* setup = nullptr;

// A collection of that id with ten definitions and count fields, written by SQL.
bool seedCollection(Engine& engine, bool server, int id, int64_t count, std::string* error) {
  Repository& r = *engine.repository;
  const std::string gcId = std::to_string(id);
  const std::string name = "'source " + std::to_string(count) + "'";
  const std::string definitionBase =
      std::to_string(kDefinitionBase + (id - kSmallId) * kDefinitions);
  return engine.raw->exec("INSERT INTO " + tableName(r, "GCATS") + " (" + kCollectionColumns +
                              ") VALUES (" + gcId + ", " + name + ", 'seeded for the benchmark')",
                          error) &&
         engine.raw->exec("INSERT INTO " + tableName(r, "GCDEF") + " (" + kDefinitionColumns +
                              ") SELECT " + definitionBase + " + n, " + gcId +
                              ", 'en_US', n, 'definition ' || n, n + 100, 'token ' || n, "
                              "'token description ' || n FROM (" +
                              zrbench::seriesQuery(server, kDefinitions) + ") s",
                          error) &&
         engine.raw->exec("INSERT INTO " + tableName(r, "GCFLD") + " (" + kFieldColumns +
                              ") SELECT " + gcId +
                              ", 'warehouse', 'main', 'dbo', 'TABLE_' || (n / 100), "
                              "'FIELD_' || n, n % 2, 'string', n % 255, n % 100 FROM (" +
                              zrbench::seriesQuery(server, count) + ") s",
                          error);
}

// The library's document of a collection with GCNAME replaced, so an import makes a new one.
bool documentOf(Engine& engine, int id, int64_t count, std::string& document, std::string* error) {
  ZrbString target;
  ZrbString failure;
  if (!engine.manager->exportObject(id, "Collection", "", target, failure, nullptr)) {
    *error = "export: " + failure.str();
    return false;
  }
  document = target.str();
  const std::string from =
      "<property name=\"GCNAME\">source " + std::to_string(count) + "</property>";
  const size_t at = document.find(from);
  if (at == std::string::npos) {
    *error = "the exported document holds no GCNAME";
    return false;
  }
  document.replace(at, from.size(), "<property name=\"GCNAME\">imported</property>");
  return true;
}

bool prepareEngine(Engine& engine, bool server, const std::string& connection,
                   const std::string& owner, std::string* error) {
  engine.repository.reset(
      zrbench::createRepository(engine.admin, server, connection, owner, error));
  if (engine.repository == nullptr) return false;
  engine.manager.reset(engine.repository->getImportExportManager());
  engine.texts = textsFor(*engine.repository);
  if (!zrbench::openRawSide<RawSqlite, RawPostgres>(engine.raw, server, setup->place.raw(),
                                                    connection, engine.texts, error)) {
    return false;
  }
  return seedCollection(engine, server, kSmallId, kSmall, error) &&
         seedCollection(engine, server, kLargeId, kLarge, error) &&
         (!server || engine.raw->exec("ANALYZE", error)) &&
         documentOf(engine, kSmallId, kSmall, engine.smallDocument, error) &&
         documentOf(engine, kLargeId, kLarge, engine.largeDocument, error);
}

Engine* engineOf(benchmark::State& state) { return zrbench::engineOf(state, setup->engines); }

int collectionOf(int64_t count) { return count == kSmall ? kSmallId : kLargeId; }

// --- Export -----------------------------------------------------------------------------------

void BM_LibraryExport(benchmark::State& state) {
  Engine* engine = engineOf(state);
  if (engine == nullptr) return;
  const int id = collectionOf(state.range(1));
  for (auto _ : state) {
    ZrbString target;
    ZrbString error;
    if (!engine->manager->exportObject(id, "Collection", "", target, error, nullptr)) {
      state.SkipWithError(error.c_str());
      break;
    }
    benchmark::DoNotOptimize(target);
  }
  zrbench::setRate(state, "fields", static_cast<double>(state.range(1)));
}

void BM_RawExport(benchmark::State& state) {
  Engine* engine = engineOf(state);
  if (engine == nullptr) return;
  const int id = collectionOf(state.range(1));
  std::string error;
  for (auto _ : state) {
    Rows collection;
    Rows definitions;
    Rows fields;
    if (!engine->raw->read("collection", id, collection, &error) || collection.size() != 1 ||
        !engine->raw->read("definitions", id, definitions, &error) ||
        !engine->raw->read("fields", id, fields, &error) ||
        static_cast<int64_t>(fields.size()) != state.range(1)) {
      state.SkipWithError(("rows: " + error).c_str());
      break;
    }
    benchmark::DoNotOptimize(rawDocument(collection[0], definitions, fields));
  }
  zrbench::setRate(state, "fields", static_cast<double>(state.range(1)));
}

// The statements' share of the raw export: the three reads alone.
void BM_RawExportStatements(benchmark::State& state) {
  Engine* engine = engineOf(state);
  if (engine == nullptr) return;
  const int id = collectionOf(state.range(1));
  std::string error;
  for (auto _ : state) {
    Rows rows;
    if (!engine->raw->read("collection", id, rows, &error) ||
        !engine->raw->read("definitions", id, rows, &error) ||
        !engine->raw->read("fields", id, rows, &error) ||
        static_cast<int64_t>(rows.size()) != 1 + kDefinitions + state.range(1)) {
      state.SkipWithError(("rows: " + error).c_str());
      break;
    }
    benchmark::DoNotOptimize(rows);
  }
  zrbench::setRate(state, "fields", static_cast<double>(state.range(1)));
}

// The store's share of the library export: the three reads through the common store, every value
// copied out as text.
void BM_LibraryExportReads(benchmark::State& state) {
  Engine* engine = engineOf(state);
  if (engine == nullptr) return;
  const int id = collectionOf(state.range(1));
  ZrReleasePtr<CommonRepositoryDataAccess> store(engine->repository->getCommonDataAccess());
  const ZrbString none("");
  for (auto _ : state) {
    const long rows =
        zrbench::copyCursorRows(store->getGlobalCategory(id)) +
        zrbench::copyCursorRows(store->getCategoryDefinitions(id)) +
        zrbench::copyCursorRows(store->getGlobalCategoryFields(id, none, none, none, none));
    if (rows != 1 + kDefinitions + state.range(1)) {
      state.SkipWithError("rows missing");
      break;
    }
  }
  zrbench::setRate(state, "fields", static_cast<double>(state.range(1)));
}

// --- Import -----------------------------------------------------------------------------------

const std::string& documentFor(const Engine& engine, int64_t count) {
  return count == kSmall ? engine.smallDocument : engine.largeDocument;
}

void BM_LibraryImport(benchmark::State& state) {
  Engine* engine = engineOf(state);
  if (engine == nullptr) return;
  const std::string& document = documentFor(*engine, state.range(1));
  ZrReleasePtr<CommonRepositoryDataAccess> store(engine->repository->getCommonDataAccess());
  std::string error;
  zrbench::timeSteps(
      state, error, nullptr,
      [&] {
        ZrbString reason;
        if (engine->manager->importObject(document, 0, reason)) return true;
        error = reason.str();
        return false;
      },
      [&] {
        int id = -1;
        if (store->getGlobalCategoryId("imported", &id) && store->deleteGlobalCategory(id))
          return true;
        error = "the imported collection could not be removed";
        return false;
      });
  zrbench::setRate(state, "fields", static_cast<double>(state.range(1)));
}

// The children of a document's two lists, read once.
struct ParsedDocument {
  std::vector<std::vector<std::string>> definitions;
  std::vector<std::vector<std::string>> fields;
};
ParsedDocument parsed(const std::string& document) {
  ParsedDocument out;
  rawWalk(
      document,
      [&](std::vector<std::string> values) {
        out.definitions.push_back(std::move(values));
        return true;
      },
      [&](std::vector<std::string> values) {
        out.fields.push_back(std::move(values));
        return true;
      });
  return out;
}

// The raw import: the document parsed and walked by libxml2 (or, with statementsAlone, its
// children read beforehand) and the rows written by the INSERTs prepared once.
void rawImport(benchmark::State& state, bool savepoints, bool statementsAlone) {
  Engine* engine = engineOf(state);
  if (engine == nullptr) return;
  const std::string& document = documentFor(*engine, state.range(1));
  const ParsedDocument children = statementsAlone ? parsed(document) : ParsedDocument{};
  const std::string gcId = std::to_string(kRawImportId);
  RawSide& raw = *engine->raw;
  std::string error;
  const auto import = [&] {
    int nextDefinition = kDefinitionBase + 1000;
    int64_t fields = 0;
    const auto onDefinition = [&](std::vector<std::string> values) {
      values[0] = std::to_string(++nextDefinition);
      values[1] = gcId;
      return raw.insert("insertDefinition", values, savepoints, &error);
    };
    const auto onField = [&](std::vector<std::string> values) {
      values[0] = gcId;
      ++fields;
      return raw.insert("insertField", values, savepoints, &error);
    };
    const auto replay = [&] {
      for (const auto& values : children.definitions) {
        if (!onDefinition(values)) return false;
      }
      for (const auto& values : children.fields) {
        if (!onField(values)) return false;
      }
      return true;
    };
    bool ok = raw.exec("BEGIN", &error) &&
              raw.insert("insertCollection", {gcId, "imported", "seeded for the benchmark"},
                         savepoints, &error) &&
              (statementsAlone ? replay() : rawWalk(document, onDefinition, onField)) &&
              raw.exec("COMMIT", &error);
    if (ok && fields == state.range(1)) return true;
    error = "raw import: " + error;
    return false;
  };
  zrbench::timeSteps(state, error, nullptr, import, [&] {
    if (raw.exec(engine->texts.clearFields, &error) &&
        raw.exec(engine->texts.clearDefinitions, &error) &&
        raw.exec(engine->texts.clearCollection, &error))
      return true;
    error = "raw clean-up: " + error;
    return false;
  });
  zrbench::setRate(state, "fields", static_cast<double>(state.range(1)));
}
void BM_RawImport(benchmark::State& state) { rawImport(state, false, false); }
void BM_RawImportSavepoints(benchmark::State& state) { rawImport(state, true, false); }
// The statements' share: on PostgreSQL under the data access's savepoints.
void BM_RawImportStatements(benchmark::State& state) {
  rawImport(state, state.range(0) == kPostgres, true);
}

// The median of three runs is compared: one run of the larger collection is one iteration, and a
// machine shared with other work spreads single runs by a quarter either way.
void measure(benchmark::internal::Benchmark* benchmark) {
  benchmark->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Repetitions(3)
      ->ReportAggregatesOnly(true);
}
void arguments(benchmark::internal::Benchmark* benchmark) {
  zrbench::sizeArguments(benchmark, "n", {kSmall, kLarge});
  measure(benchmark);
}
// The savepoint run means something on PostgreSQL only.
void serverArguments(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"engine", "n"})->Args({kPostgres, kSmall})->Args({kPostgres, kLarge});
  measure(benchmark);
}

BENCHMARK(BM_RawExportStatements)->Apply(arguments);
BENCHMARK(BM_RawExport)->Apply(arguments);
BENCHMARK(BM_LibraryExport)->Apply(arguments);
BENCHMARK(BM_LibraryExportReads)->Apply(arguments);
BENCHMARK(BM_RawImport)->Apply(arguments);
BENCHMARK(BM_RawImportSavepoints)->Apply(serverArguments);
BENCHMARK(BM_RawImportStatements)->Apply(arguments);
BENCHMARK(BM_LibraryImport)->Apply(arguments);

void compareEngine(int engine, const std::string& name) {
  const bool server = engine == kPostgres;
  const auto args = [&](int64_t n) { return zrbench::sizeArgs(engine, "n", n); };
  for (const int64_t n : {kSmall, kLarge}) {
    const std::string label = name + ", " + std::to_string(n) + " fields";
    const double fields = static_cast<double>(n);
    zrbench::compare({label + ": export", "BM_LibraryExport" + args(n), "BM_RawExport" + args(n),
                      kBesideRaw, "fields", fields});
    if (server) {
      zrbench::compare({label + ": import (raw with savepoints)", "BM_LibraryImport" + args(n),
                        "BM_RawImportSavepoints" + args(n), kBesideRaw, "fields", fields});
      zrbench::compare({label + ": import (raw plain)", "BM_LibraryImport" + args(n),
                        "BM_RawImport" + args(n), 0, "fields", fields});
    } else {
      zrbench::compare({label + ": import", "BM_LibraryImport" + args(n), "BM_RawImport" + args(n),
                        kBesideRaw, "fields", fields});
    }
    // What the document costs on both sides shows beside the statements alone.
    zrbench::compare({label + ": export beside the raw reads alone", "BM_LibraryExport" + args(n),
                      "BM_RawExportStatements" + args(n), 0, "fields", fields});
    zrbench::compare({label + ": import beside the raw inserts alone", "BM_LibraryImport" + args(n),
                      "BM_RawImportStatements" + args(n), 0, "fields", fields});
    zrbench::compare({label + ": the store's reads beside the raw reads",
                      "BM_LibraryExportReads" + args(n), "BM_RawExportStatements" + args(n), 0,
                      "fields", fields});
  }
  const double linear = static_cast<double>(kLarge) / static_cast<double>(kSmall);
  const std::string growth =
      " large beside small (linear: x" + std::to_string(static_cast<int>(linear)) + ")";
  const struct {
    const char* label;
    const char* library;
    const char* raw;
  } paths[] = {{"export", "BM_LibraryExport", "BM_RawExport"},
               {"import", "BM_LibraryImport", "BM_RawImport"},
               {"the reads alone", "BM_LibraryExportReads", "BM_RawExportStatements"}};
  for (const auto& path : paths) {
    const std::string library = path.library;
    const std::string raw = path.raw;
    zrbench::compare({name + ", " + path.label + growth, library + args(kLarge),
                      library + args(kSmall), linear * zrbench::kGrowthBeyondLinear});
    zrbench::compare({name + ", " + path.label + " large beside small, raw", raw + args(kLarge),
                      raw + args(kSmall)});
  }
}

}  // namespace

int main(int argc, char** argv) {
  xmlInitParser();
  return zrbench::runOnEngineConnections(argc, argv, setup, "collections.db", "COLLECTIONS",
                                         prepareEngine, compareEngine);
}
