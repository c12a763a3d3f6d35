// The reference data store's accounts beside raw prepared SQL on the same engine in the same run:
//  - 100,000 insertAccount in one transaction of the caller: per account the id counter moved
//    and the INSERT of its eight values and creation date;
//  - getAccounts without a filter giving the 100,000 rows, copied into memory;
//  - growth: 1,000 accounts added to a table already holding 1,000 or 100,000, to see whether an
//    insert costs more per row as the table grows;
//  - an item tree of 100,000 nodes in three levels (a root with 1,000 children, each with about
//    99 of its own) loaded in one transaction of the caller through insertItem and
//    insertItemVersion; getItemChildren of the root; getDomainItemsWithAttributes of the version,
//    every tenth node with an attribute and a value; deleteItemVersions of the version;
//  - tree growth: getItemChildren of every node of a version of 1,000 nodes beside one of
//    100,000, per node: each node's child count is a correlated count over the version's nodes,
//    which the table set's index on version and parent keeps from growing with the version;
//    beside it the same read raw at both sizes, the engine's own growth (the raw side reads each
//    value as text where the store's cursor is only stepped). The PostgreSQL tables are analysed
//    before the reads.
// The raw side runs the same statements, prepared once, through sqlite3 or libpq, on a table of
// the same layout, and copies the rows it reads into memory. Like the data access, it draws the
// ids of a transaction in blocks: a key's counter moved once per block (UPDATE ... RETURNING), the
// ids handed out of it in memory, and each counter set back to the last id handed out before the
// commit (zrbench::IdBlocks). On PostgreSQL the data access runs
// each statement of a transaction under a savepoint (sent in the same round trip); the raw side
// runs once without and once with the same savepoints, and the store is held to the second. Each
// timed write on PostgreSQL starts on a settled server (a CHECKPOINT with the clock stopped), so
// that the write running first after earlier programs on the same server does not pay for their
// leftover dirty buffers and checkpoint.
//
// The SQLite file (in memory-backed storage where there is some) always runs; PostgreSQL runs when
// ZR_TEST_PG names a server (eval "$(scripts/start-postgres.sh start)"). ZR_BENCH_SCALE scales the
// row counts.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "bench/support/bench_support.h"
#include "dataaccess/repos_data_access.h"
#include "stores/refdata/refdata_rdaimpl.h"
#include "stores/refdata/refdata_tables.h"

namespace {

const int kAccounts = static_cast<int>(zrbench::scaled(100000));
const int kGrowthAccounts = static_cast<int>(zrbench::scaled(1000));
const int kSmallTable = static_cast<int>(zrbench::scaled(1000));
const int kLargeTable = static_cast<int>(zrbench::scaled(100000));
// Rows made before a growth run start above every id the counter hands out in it.
constexpr int kPrefilledIds = 100000000;
constexpr double kNow = 46000.5;

enum Engine : int { kSqlite = 0, kPostgres = 1 };

// A table of the store as the table set makes it, under a prefix.
std::string createTable(const StoreTable& table, const std::string& prefix, bool server) {
  std::string sql = "CREATE TABLE " + prefix + std::string(table.key.key) + " (";
  bool first = true;
  table.forEachColumn([&](const StoreColumn& column) {
    if (!first) sql += ", ";
    first = false;
    sql += column.name;
    switch (column.kind) {
      case ColumnKind::kInteger:
        sql += server ? " BIGINT" : " INTEGER";
        break;
      case ColumnKind::kText:
        sql += server ? " VARCHAR(" + std::to_string(column.width) + ")" : " VARCHAR";
        break;
      case ColumnKind::kDate:
        sql += server ? " DOUBLE PRECISION" : " FLOAT";
        break;
    }
    if (column.name == table.idColumn) sql += " NOT NULL PRIMARY KEY";
  });
  return sql + ")";
}

// The tables the tree's views read, with the indexes of the table set (named under indexPrefix),
// a domain with the versions 1 and 2, one attribute and one language.
std::vector<std::string> treeTables(const std::string& prefix, const std::string& indexPrefix,
                                    bool server) {
  std::vector<std::string> sql;
  for (const StoreTable* table : {&kRDDOMS, &kRDDOVR, &kRDDOIT, &kRDITVR, &kRDDOIA, &kRDATRS,
                                  &kRDIAVR, &kRDITVV, &kRDITAV, &kRDLANS}) {
    sql.push_back(createTable(*table, prefix, server));
  }
  for (const auto& [table, name, columns] : {std::tuple{"RDITVR", "_TREE", "DOMVERID, PARNTID"},
                                             {"RDDOIA", "_NODE", "ITVERID"},
                                             {"RDIAVR", "_ATTR", "ITEATTID"},
                                             {"RDITVV", "_ATTR", "ITEATTID"}}) {
    sql.push_back("CREATE INDEX " + indexPrefix + table + name + " ON " + prefix + table + " (" +
                  columns + ")");
  }
  sql.push_back("INSERT INTO " + prefix + "RDDOMS (ID, DOMNAME) VALUES (1, 'tree')");
  sql.push_back("INSERT INTO " + prefix + "RDDOVR (ID, DOMAINID, VERSION) VALUES (1, 1, 1)");
  sql.push_back("INSERT INTO " + prefix + "RDDOVR (ID, DOMAINID, VERSION) VALUES (2, 1, 2)");
  sql.push_back("INSERT INTO " + prefix +
                "RDATRS (ID, ATTRNAME, DESCRPTN) VALUES (1, 'colour', 'paint')");
  sql.push_back("INSERT INTO " + prefix +
                "RDLANS (ID, LANGNAME, CODE) VALUES (1, 'English', 'EN')");
  return sql;
}

// Every tenth node of version 1 gets an attribute listed in the version and a value in it.
std::vector<std::string> treeAttributes(const std::string& p) {
  const std::string tenth = " FROM " + p + "RDITVR WHERE DOMVERID=1 AND ID % 10 = 0";
  return {"INSERT INTO " + p + "RDDOIA (ID, ITVERID, ATTRIBID) SELECT ID, ID, 1" + tenth,
          "INSERT INTO " + p + "RDIAVR (DOMVERID, ITEATTID) SELECT 1, ID" + tenth,
          "INSERT INTO " + p + "RDITAV (ID, VALUE, LANGID) SELECT ID, 'value', 1" + tenth,
          "INSERT INTO " + p + "RDITVV (DOMVERID, ITATVLID, ITEATTID) SELECT 1, ID, ID" + tenth};
}

bool createTables(ReposDataAccess& dataAccess, const std::string& prefix, bool server,
                  std::string* error) {
  if (!zrbench::createCatalogTables(dataAccess, {"UCURID", "BIGSTR", "KEYVAL"}, error))
    return false;
  const std::string counters = dataAccess.getTableName("UCURID", true, -1).str();
  // The index names are unqualified: the part of the prefix after the schema.
  const std::string indexPrefix = prefix.substr(prefix.find('.') + 1);
  std::vector<std::string> statements = treeTables(prefix, indexPrefix, server);
  statements.push_back(createTable(kRDACTS, prefix, server));
  for (const char* key : {"RDACTS", "RDDOIT", "RDITVR"}) {
    statements.push_back("INSERT INTO " + counters + " (NI_KEY, NI_VAL) VALUES ('" + key + "', 0)");
  }
  return zrbench::execAll(dataAccess, statements, error);
}

std::string nameOf(int n) { return "account " + std::to_string(n); }
std::string emailOf(int n) { return "user" + std::to_string(n) + "@example.org"; }

// The raw statements of the accounts: the counter moved and set back, the insert and the read of
// every row.
enum AccountStatement : int { kAccountCounter, kAccountCounterBack, kAccountInsert, kAccountRead };

std::vector<std::string> accountStatements(const std::string& p) {
  const zrbench::CounterTexts counter = zrbench::counterTexts(p + "UCURID");
  return {counter.readAndMove, counter.move,
          "INSERT INTO " + p +
              "RDACTS (ID,ACTNAME,ACTTYPE,AUTHSVR,EMAIL,PHONE,ADDRESS,DEFROLID,CRTDATE) VALUES "
              "(?,?,?,?,?,?,?,?,?)",
          "SELECT * FROM " + p + "RDACTS"};
}

// Inserts accounts first .. first+count-1 with ids drawn in blocks, in one transaction.
bool rawAccounts(zrbench::RawStatements& db, int first, int count, std::string* error) {
  zrbench::IdBlocks ids = zrbench::rawIdBlocks(db, kAccountCounter, kAccountCounterBack);
  if (!db.begin(error)) return false;
  for (int n = first; n < first + count; ++n) {
    const long long id = ids.next("RDACTS", error);
    if (id < 0 ||
        !db.run(kAccountInsert,
                {id, nameOf(n), "user", "ldap", emailOf(n), "555-0100", "1 Main Road", 3, kNow},
                nullptr, error))
      return false;
  }
  return ids.settle(error) && db.commit(error);
}

bool storeAccounts(RefDataRDAImpl& store, ReposDataAccess& dataAccess, int first, int count,
                   std::string* error) {
  const auto failed = [&](const char* what) {
    *error = std::string(what) + ": " + dataAccess.getLastError().str();
    return false;
  };
  if (!store.beginTransaction(false, nullptr)) return failed("begin");
  for (int n = first; n < first + count; ++n) {
    int id = 0;
    if (!store.insertAccount(ZrbString(nameOf(n)), "user", "ldap", ZrbString(emailOf(n)),
                             "555-0100", "1 Main Road", "", 3, &id))
      return failed("insertAccount");
  }
  return store.endTransaction(true) || failed("commit");
}

// --- The item tree -----------------------------------------------------------------------------

const int kTreeNodes = static_cast<int>(zrbench::scaled(100000));
const int kSmallTreeNodes = static_cast<int>(zrbench::scaled(1000));
constexpr int kRootChildrenAtMost = 1000;
// The root's children: every node but the root up to kRootChildrenAtMost.
const int kRootChildren = std::min(kRootChildrenAtMost, kTreeNodes - 1);

// The place of node n of a tree: the root, then up to kRootChildren children of the root, then
// the others spread over those children.
struct NodePlace {
  int level;
  int parent;  // the index of the parent node; -1 for the root
};
NodePlace placeOf(int n) {
  if (n == 0) return {0, -1};
  if (n <= kRootChildren) return {1, 0};
  return {2, 1 + (n - kRootChildren - 1) % kRootChildren};
}
std::string keyOf(int n) { return "key " + std::to_string(n); }
std::string lineageOf(int n, int parent) {
  return std::to_string(parent) + "/" + std::to_string(n);
}

// Writes nodes nodes of a tree through write(n, level, parent node id or -1, node id out) and
// gives the root's id.
template <typename Write>
bool loadTree(int nodes, int* root, std::string* error, Write&& write) {
  std::vector<int> ids(static_cast<size_t>(nodes), -1);
  for (int n = 0; n < nodes; ++n) {
    const NodePlace place = placeOf(n);
    if (!write(n, place.level, place.parent < 0 ? -1 : ids[place.parent], &ids[n])) {
      if (error->empty()) *error = "node " + std::to_string(n);
      return false;
    }
  }
  *root = ids.empty() ? -1 : ids[0];
  return true;
}

// The statement text of format with its %s placeholders replaced by the names, in order.
std::string formatted(std::string format, std::initializer_list<std::string> names) {
  for (const std::string& name : names) format.replace(format.find("%s"), 2, name);
  return format;
}

// The raw statements of the tree, each prepared once: the counter moved and set back, the item and
// node inserts, the children of a node, the domain's nodes with their attributes and the delete of
// a version's nodes.
enum TreeStatement : int {
  kCounter,
  kCounterBack,
  kItem,
  kNode,
  kChildren,
  kDomainItems,
  kDeleteNodes,
  kEveryChild
};

std::vector<std::string> treeStatements(const std::string& p) {
  const zrbench::CounterTexts counter = zrbench::counterTexts(p + "UCURID");
  // Every node of a version with its child count; the children of one node add their parent.
  const std::string everyChild = formatted(
      "SELECT iv.ID, iv.PARNTID, i.ITEMKEY, i.ITEMVAL, iv.LINEAGE, iv.ITEMLVL, ( SELECT COUNT(*) "
      "FROM %s iv2 WHERE iv2.DOMVERID=iv.DOMVERID  AND iv2.PARNTID=iv.ID) AS CHILDREN_COUNT FROM "
      "%s iv INNER JOIN %s i ON iv.ITEMID=i.ID AND iv.DOMVERID=?",
      {p + "RDITVR", p + "RDITVR", p + "RDDOIT"});
  return {
      counter.readAndMove,
      counter.move,
      "INSERT INTO " + p + "RDDOIT (ID,ITEMKEY,ITEMVAL,ENABLED,ACTIVE,ACCTID) VALUES (?,?,?,?,?,?)",
      "INSERT INTO " + p +
          "RDITVR (ID,DOMVERID,ITEMID,ITEMLVL,LINEAGE,PARNTID,CRTDATE) VALUES (?,?,?,?,?,?,?)",
      everyChild + " AND iv.PARNTID=?",
      formatted("SELECT iv.ID, i.ITEMKEY, i.ITEMVAL, iv.PARNTID, av.VALUE, a.ATTRNAME, a.DESCRPTN, "
                "l.LANGNAME, d.DOMNAME, dv.VERSION FROM %s d INNER JOIN %s dv ON d.ID=dv.DOMAINID "
                "INNER JOIN %s iv ON iv.DOMVERID=dv.ID INNER JOIN %s i ON iv.ITEMID=i.ID LEFT JOIN "
                "%s ia ON ia.ITVERID=iv.ID LEFT JOIN %s a ON ia.ATTRIBID=a.ID LEFT JOIN %s iav ON "
                "iav.ITEATTID=ia.ID AND iav.DOMVERID=iv.DOMVERID LEFT JOIN %s iavv ON "
                "iav.ITEATTID=iavv.ITEATTID  AND iavv.DOMVERID=iv.DOMVERID LEFT JOIN %s av ON "
                "av.ID=iavv.ITATVLID LEFT JOIN %s l ON av.LANGID=l.ID WHERE dv.DOMAINID=? AND "
                "iv.DOMVERID=? ORDER BY dv.VERSION desc, i.ITEMKEY, a.ID, av.LANGID",
                {p + "RDDOMS", p + "RDDOVR", p + "RDITVR", p + "RDDOIT", p + "RDDOIA", p + "RDATRS",
                 p + "RDIAVR", p + "RDITVV", p + "RDITAV", p + "RDLANS"}),
      "DELETE FROM " + p + "RDITVR WHERE DOMVERID=?",
      everyChild,
  };
}

// Takes ids from the counters' blocks and writes item n with its node, as the store does (a
// root's parent as NULL).
bool insertNode(zrbench::RawStatements& db, zrbench::IdBlocks& ids, int version, int n, int level,
                int parent, int* id, std::string* error) {
  const long long item = ids.next("RDDOIT", error);
  if (item < 0 ||
      !db.run(kItem, {item, keyOf(n), "value " + std::to_string(n), "Y", "Y", 1}, nullptr, error)) {
    return false;
  }
  const long long node = ids.next("RDITVR", error);
  if (node < 0) return false;
  *id = static_cast<int>(node);
  return db.run(kNode,
                {*id, version, item, level, lineageOf(n, parent < 0 ? 0 : parent),
                 parent < 0 ? zrbench::RawValue() : zrbench::RawValue(parent), kNow},
                nullptr, error);
}

bool rawTree(zrbench::RawStatements& db, int version, int nodes, int* root, std::string* error) {
  zrbench::IdBlocks ids = zrbench::rawIdBlocks(db, kCounter, kCounterBack);
  if (!db.begin(error)) return false;
  const bool loaded = loadTree(nodes, root, error, [&](int n, int level, int parent, int* id) {
    return insertNode(db, ids, version, n, level, parent, id, error);
  });
  return loaded && ids.settle(error) && db.commit(error);
}

bool storeTree(RefDataRDAImpl& store, ReposDataAccess& dataAccess, int version, int nodes,
               int* root, std::string* error) {
  const auto failed = [&](const char* what) {
    *error = std::string(what) + ": " + dataAccess.getLastError().str();
    return false;
  };
  if (!store.beginTransaction(false, nullptr)) return failed("begin");
  const bool loaded = loadTree(nodes, root, error, [&](int n, int level, int parent, int* id) {
    int item = 0;
    return (store.insertItem(ZrbString(keyOf(n)), ZrbString("value " + std::to_string(n)), "Y", "Y",
                             "", 1, &item) ||
            failed("insertItem")) &&
           (store.insertItemVersion(version, item, level,
                                    ZrbString(lineageOf(n, parent < 0 ? 0 : parent)), parent, id) ||
            failed("insertItemVersion"));
  });
  if (!loaded) {
    store.endTransaction(false);
    return false;
  }
  return store.endTransaction(true) || failed("commit");
}

struct EngineSetup : zrbench::EngineState {
  ReposDataAccessPtr dataAccess;
  ZrReleasePtr<RefDataRDAImpl> store;
  std::unique_ptr<zrbench::RawStatements> raw;
  std::unique_ptr<zrbench::RawStatements> rawWithSavepoints;
  std::unique_ptr<zrbench::RawStatements> rawTree;
  std::unique_ptr<zrbench::RawStatements> rawTreeWithSavepoints;
  // The tree's root on each side, whether its attributes are there and whether the store holds
  // the small version.
  int storeRoot = -1;
  int rawRoot = -1;
  bool attributes = false;
  bool smallVersion = false;
  bool rawSmallVersion = false;
};

using Setup = zrbench::EnginePlaces<EngineSetup>;
Setup* setup = nullptr;

bool prepareSqlite(std::string* error) {
  EngineSetup& engine = setup->engines[kSqlite];
  if (!zrbench::prepareStoreFiles(
          setup->folder, engine.dataAccess,
          [](ReposDataAccess& dataAccess, std::string* failure) {
            return createTables(dataAccess, "", false, failure);
          },
          error)) {
    return false;
  }
  auto raw = std::make_unique<zrbench::SqliteStatements>();
  if (!raw->open(setup->folder->file("raw.db"), accountStatements(""), error)) return false;
  auto tree = std::make_unique<zrbench::SqliteStatements>();
  if (!tree->open(setup->folder->file("raw.db"), treeStatements(""), error)) return false;
  engine.store.reset(new RefDataRDAImpl(engine.dataAccess.get()));
  engine.raw = std::move(raw);
  engine.rawTree = std::move(tree);
  return true;
}

bool preparePostgres(std::string* error) {
  if (!setup->place.open("REFDATA", error)) return false;
  EngineSetup& engine = setup->engines[kPostgres];
  engine.dataAccess.reset(setup->place.newDataAccess(error));
  const std::string schema = setup->place.schema() + ".";
  if (engine.dataAccess == nullptr || !createTables(*engine.dataAccess, schema, true, error))
    return false;
  {
    ReposDataAccessPtr maker(setup->place.newDataAccess(error, "RAW"));
    if (maker == nullptr || !createTables(*maker, schema + "RAW", true, error)) return false;
  }
  const std::string prefix = schema + "RAW";
  PGconn* connection = setup->place.raw();
  if (!zrbench::preparePgSides(connection, "", accountStatements(prefix), engine.raw,
                               engine.rawWithSavepoints, error) ||
      !zrbench::preparePgSides(connection, "tree", treeStatements(prefix), engine.rawTree,
                               engine.rawTreeWithSavepoints, error)) {
    return false;
  }
  engine.store.reset(new RefDataRDAImpl(engine.dataAccess.get()));
  return true;
}

EngineSetup* engineOf(benchmark::State& state) { return zrbench::engineOf(state, setup->engines); }

// Empties the table of a side (the store's, or the raw one under "RAW") and restarts its counter.
bool emptyAccounts(ReposDataAccess& dataAccess, bool rawSide, std::string* error) {
  const std::string p = rawSide ? "RAW" : "";
  const std::string schema = dataAccess.getSchema().str();
  const std::string q = schema.empty() ? p : schema + "." + p;
  return zrbench::execAll(
      dataAccess,
      {"DELETE FROM " + q + "RDACTS", "UPDATE " + q + "UCURID SET NI_VAL=0 WHERE NI_KEY='RDACTS'"},
      error);
}

// Before a timed write on PostgreSQL, with the clock stopped: the server settled (pgSettle), so
// that the write that happens to run first after earlier programs does not pay for their leftovers.
bool settled(const benchmark::State& state) {
  if (state.range(0) == kPostgres) zrbench::pgSettle(setup->place.raw());
  return true;
}

void BM_StoreInsertAccounts(benchmark::State& state) {
  EngineSetup* engine = engineOf(state);
  if (engine == nullptr) return;
  std::string error;
  zrbench::timeSteps(
      state, error, [&] { return settled(state); },
      [&] { return storeAccounts(*engine->store, *engine->dataAccess, 0, kAccounts, &error); });
  zrbench::setRate(state, "rows", static_cast<double>(kAccounts));
}

void BM_RawInsertAccounts(benchmark::State& state) {
  EngineSetup* engine = engineOf(state);
  if (engine == nullptr) return;
  zrbench::RawStatements* raw = zrbench::rawSideOf(state, engine->raw, engine->rawWithSavepoints);
  if (raw == nullptr) return;
  std::string error;
  zrbench::timeSteps(
      state, error,
      [&] {
        // The savepoint run writes the same rows again: the table starts empty for each side, as
        // new as the store's (emptied by TRUNCATE, not DELETE, which would leave the first run's
        // rows behind as dead rows for the second to write beside).
        if (state.range(1) != 0) {
          std::string ignored;
          zrbench::pgCommand(setup->place.raw(), "TRUNCATE " + setup->place.schema() + ".RAWRDACTS",
                             &ignored);
        }
        return settled(state);
      },
      [&] { return rawAccounts(*raw, 0, kAccounts, &error); });
  zrbench::setRate(state, "rows", static_cast<double>(kAccounts));
}

void BM_StoreGetAccounts(benchmark::State& state) {
  EngineSetup* engine = engineOf(state);
  if (engine == nullptr) return;
  const ZrbString none;
  zrbench::timeRows(
      state, kAccounts,
      [&] {
        return zrbench::countCursorRows(
            engine->store->getAccounts(-1, none, none, none, none, none, none));
      },
      nullptr, "rows", static_cast<double>(kAccounts));
}

void BM_RawGetAccounts(benchmark::State& state) {
  EngineSetup* engine = engineOf(state);
  if (engine == nullptr) return;
  std::string error;
  zrbench::timeRows(
      state, kAccounts, [&] { return engine->raw->copy(kAccountRead, {}, &error); }, &error, "rows",
      static_cast<double>(kAccounts));
}

// Fills the store's RDACTS with rows accounts whose ids the counter never reaches.
bool prefill(ReposDataAccess& dataAccess, bool server, int rows, std::string* error) {
  const std::string accounts = dataAccess.getTableName("RDACTS", true, -1).str();
  return zrbench::execAll(dataAccess,
                          {"INSERT INTO " + accounts + " (ID, ACTNAME, EMAIL, CRTDATE) SELECT " +
                           std::to_string(kPrefilledIds) +
                           " + I, 'prefilled ' || I, 'pre' || I || '@example.org', 1 FROM " +
                           zrbench::seriesTable(server, rows)},
                          error);
}

void BM_StoreInsertGrowth(benchmark::State& state) {
  EngineSetup* engine = engineOf(state);
  if (engine == nullptr) return;
  const int rows = static_cast<int>(state.range(1));
  std::string error;
  zrbench::timeSteps(
      state, error,
      [&] {
        return emptyAccounts(*engine->dataAccess, false, &error) &&
               prefill(*engine->dataAccess, state.range(0) == kPostgres, rows, &error);
      },
      [&] {
        return storeAccounts(*engine->store, *engine->dataAccess, 0, kGrowthAccounts, &error);
      });
  zrbench::setRate(state, "rows", static_cast<double>(kGrowthAccounts));
}

void growthArguments(benchmark::internal::Benchmark* benchmark) {
  zrbench::sizeRuns(benchmark, "rows", {kSmallTable, kLargeTable});
}

// --- The item tree
// --------------------------------------------------------------------------------

// The qualified prefix of a side's tables: the store's, or the raw one under "RAW".
std::string tablePrefix(const EngineSetup& engine, bool rawSide) {
  if (&engine != &setup->engines[kPostgres]) return "";
  return setup->place.schema() + (rawSide ? ".RAW" : ".");
}

// Empties the raw side's items and nodes, so that each raw load writes the same tree.
bool emptyRawTree(const EngineSetup& engine, zrbench::RawStatements& raw, std::string* error) {
  const std::string p = tablePrefix(engine, true);
  return raw.command("DELETE FROM " + p + "RDDOIT", error) &&
         raw.command("DELETE FROM " + p + "RDITVR", error);
}

void BM_RawLoadTree(benchmark::State& state) {
  EngineSetup* engine = engineOf(state);
  if (engine == nullptr) return;
  zrbench::RawStatements* raw =
      zrbench::rawSideOf(state, engine->rawTree, engine->rawTreeWithSavepoints);
  if (raw == nullptr) return;
  std::string error;
  zrbench::timeSteps(
      state, error, [&] { return emptyRawTree(*engine, *raw, &error) && settled(state); },
      [&] { return rawTree(*raw, 1, kTreeNodes, &engine->rawRoot, &error); });
  zrbench::setRate(state, "nodes", static_cast<double>(kTreeNodes));
}

void BM_StoreLoadTree(benchmark::State& state) {
  EngineSetup* engine = engineOf(state);
  if (engine == nullptr) return;
  std::string error;
  for (auto _ : state) {
    zrbench::untimed(state, [&] { return settled(state); });
    storeTree(*engine->store, *engine->dataAccess, 1, kTreeNodes, &engine->storeRoot, &error);
  }
  if (!error.empty()) state.SkipWithError(error.c_str());
  zrbench::setRate(state, "nodes", static_cast<double>(kTreeNodes));
}

// Before the first read: the attributes of every tenth node on both sides.
bool treeReady(benchmark::State& state, EngineSetup& engine) {
  std::string error;
  if (engine.storeRoot < 0 || engine.rawRoot < 0) {
    state.SkipWithError("the tree was not loaded");
    return false;
  }
  if (!engine.attributes) {
    if (!zrbench::execAll(*engine.dataAccess, treeAttributes(tablePrefix(engine, false)), &error)) {
      state.SkipWithError(error.c_str());
      return false;
    }
    for (const std::string& sql : treeAttributes(tablePrefix(engine, true))) {
      if (!engine.rawTree->command(sql, &error)) {
        state.SkipWithError(error.c_str());
        return false;
      }
    }
    // Both sides' tables analysed before the reads, as the server's own vacuum would soon have
    // them after a load: without statistics the planner may pick a nested loop over 100,000
    // nodes for one side's read and not the other's, depending on whether its vacuum has run.
    if (&engine == &setup->engines[kPostgres] && !engine.rawTree->command("ANALYZE", &error)) {
      state.SkipWithError(error.c_str());
      return false;
    }
    engine.attributes = true;
  }
  return true;
}

void BM_StoreTreeChildren(benchmark::State& state) {
  EngineSetup* engine = engineOf(state);
  if (engine == nullptr || !treeReady(state, *engine)) return;
  zrbench::timeRows(
      state, kRootChildren,
      [&] {
        return zrbench::countCursorRows(engine->store->getItemChildren(1, engine->storeRoot));
      },
      nullptr, "rows", static_cast<double>(kRootChildren));
}

void BM_RawTreeChildren(benchmark::State& state) {
  EngineSetup* engine = engineOf(state);
  if (engine == nullptr || !treeReady(state, *engine)) return;
  std::string error;
  zrbench::timeRows(
      state, kRootChildren,
      [&] {
        return engine->rawTree->copy(kChildren, {1, engine->rawRoot}, &error);
      },
      &error, "rows", static_cast<double>(kRootChildren));
}

void BM_StoreDomainItems(benchmark::State& state) {
  EngineSetup* engine = engineOf(state);
  if (engine == nullptr || !treeReady(state, *engine)) return;
  zrbench::timeRows(
      state, kTreeNodes,
      [&] { return zrbench::countCursorRows(engine->store->getDomainItemsWithAttributes(1, 1)); },
      nullptr, "rows", static_cast<double>(kTreeNodes));
}

void BM_RawDomainItems(benchmark::State& state) {
  EngineSetup* engine = engineOf(state);
  if (engine == nullptr || !treeReady(state, *engine)) return;
  std::string error;
  zrbench::timeRows(
      state, kTreeNodes,
      [&] {
        return engine->rawTree->copy(kDomainItems, {1, 1}, &error);
      },
      &error, "rows", static_cast<double>(kTreeNodes));
}

// Every node of version 2 (the small tree, loaded on first use) or of version 1, each with its
// child count: through the store, whose cursor is only stepped, or raw over the raw side's own
// tables, every value read as text (the engine's own growth). The small version is read as many
// times as makes the same number of nodes, so the two runs compare per node.
void everyChild(benchmark::State& state, bool raw) {
  EngineSetup* engine = engineOf(state);
  if (engine == nullptr || !treeReady(state, *engine)) return;
  const int version = static_cast<int>(state.range(1));
  const int nodes = version == 2 ? kSmallTreeNodes : kTreeNodes;
  std::string error;
  bool& loaded = raw ? engine->rawSmallVersion : engine->smallVersion;
  int root = -1;
  if (version == 2 && !loaded &&
      !(loaded = raw ? rawTree(*engine->rawTree, 2, nodes, &root, &error)
                     : storeTree(*engine->store, *engine->dataAccess, 2, nodes, &root, &error))) {
    state.SkipWithError(error.c_str());
    return;
  }
  // The rows of one read, -1 on failure.
  const auto readOnce = [&]() -> long {
    if (raw) return engine->rawTree->read(kEveryChild, {version}, &error);
    ReposCursorPtr cursor(engine->store->getItemChildren(version, -1));
    if (cursor == nullptr) return -1;
    long count = 0;
    while (cursor->next() == kReposCursorRow) ++count;
    return count;
  };
  const int reads = kTreeNodes / nodes;
  long rows = 0;
  for (auto _ : state) {
    rows = 0;
    for (int read = 0; read < reads && rows >= 0; ++read) {
      const long got = readOnce();
      rows = got < 0 ? -1 : rows + got;
    }
  }
  if (rows != static_cast<long>(nodes) * reads) {
    const std::string reason = error.empty() ? "rows: " + std::to_string(rows) : error;
    state.SkipWithError(reason.c_str());
  }
  zrbench::setRate(state, "nodes", static_cast<double>(nodes) * reads);
}
void BM_StoreEveryChild(benchmark::State& state) { everyChild(state, false); }
void BM_RawEveryChild(benchmark::State& state) { everyChild(state, true); }

void BM_StoreDeleteNodes(benchmark::State& state) {
  EngineSetup* engine = engineOf(state);
  if (engine == nullptr || !treeReady(state, *engine)) return;
  bool deleted = false;
  for (auto _ : state) {
    deleted = engine->store->deleteItemVersions(-1, 1, -1, ZrbDate(), -1, ZrbString(), -1);
  }
  if (!deleted) state.SkipWithError(engine->dataAccess->getLastError().str().c_str());
  zrbench::setRate(state, "nodes", static_cast<double>(kTreeNodes));
}

void BM_RawDeleteNodes(benchmark::State& state) {
  EngineSetup* engine = engineOf(state);
  if (engine == nullptr || !treeReady(state, *engine)) return;
  std::string error;
  zrbench::timeEach(state, error, "nodes", static_cast<double>(kTreeNodes),
                    [&] { return engine->rawTree->run(kDeleteNodes, {1}, nullptr, &error); });
}

void everyChildArguments(benchmark::internal::Benchmark* benchmark) {
  zrbench::sizeRuns(benchmark, "version", {2, 1}, 3);
}

// The inserts run first: the selects read the rows they left; the growth runs last, as it
// empties the store's table.
BENCHMARK(BM_RawInsertAccounts)->Apply(zrbench::rawWriteRuns);
BENCHMARK(BM_StoreInsertAccounts)->Apply(zrbench::writeRuns);
BENCHMARK(BM_RawGetAccounts)->Apply(zrbench::engineRuns<5>);
BENCHMARK(BM_StoreGetAccounts)->Apply(zrbench::engineRuns<5>);
BENCHMARK(BM_StoreInsertGrowth)->Apply(growthArguments);
// The tree: loads, reads, then the deletes, which take the version's nodes away.
BENCHMARK(BM_RawLoadTree)->Apply(zrbench::rawWriteRuns);
BENCHMARK(BM_StoreLoadTree)->Apply(zrbench::writeRuns);
BENCHMARK(BM_RawTreeChildren)->Apply(zrbench::engineRuns<5>);
BENCHMARK(BM_StoreTreeChildren)->Apply(zrbench::engineRuns<5>);
BENCHMARK(BM_RawDomainItems)->Apply(zrbench::engineRuns)->Iterations(3);
BENCHMARK(BM_StoreDomainItems)->Apply(zrbench::engineRuns)->Iterations(3);
BENCHMARK(BM_StoreEveryChild)->Apply(everyChildArguments);
BENCHMARK(BM_RawEveryChild)->Apply(everyChildArguments);
BENCHMARK(BM_RawDeleteNodes)->Apply(zrbench::engineRuns);
BENCHMARK(BM_StoreDeleteNodes)->Apply(zrbench::engineRuns);

}  // namespace

int main(int argc, char** argv) {
  const double rows = static_cast<double>(kAccounts);
  return zrbench::runWithSetup<Setup>(argc, argv, setup, [&](Setup& state, std::string*) {
    zrbench::prepareEngines(state.engines, prepareSqlite, preparePostgres);
    const std::string sqlite = "/engine:0/savepoints:0", pg = "/engine:1/savepoints:0";
    zrbench::compare({"SQLite file, insertAccount in one transaction",
                      "BM_StoreInsertAccounts" + sqlite, "BM_RawInsertAccounts" + sqlite, 1.5,
                      "rows", rows});
    zrbench::compare({"PostgreSQL, the same, raw with the same savepoints",
                      "BM_StoreInsertAccounts" + pg, "BM_RawInsertAccounts/engine:1/savepoints:1",
                      1.5, "rows", rows});
    zrbench::compare({"PostgreSQL, the same, plain raw", "BM_StoreInsertAccounts" + pg,
                      "BM_RawInsertAccounts" + pg, 0, "rows", rows});
    for (const auto& [engine, name] : zrbench::engineLabels()) {
      const std::string args = "/engine:" + std::to_string(engine);
      zrbench::compare({name + ", getAccounts of every row", "BM_StoreGetAccounts" + args,
                        "BM_RawGetAccounts" + args, 1.5, "rows", rows});
      const std::string at = "BM_StoreInsertGrowth" + args + "/rows:";
      zrbench::compare({name + ", per account at " + std::to_string(kLargeTable) +
                            " accounts beside " + std::to_string(kSmallTable),
                        at + std::to_string(kLargeTable), at + std::to_string(kSmallTable), 1.5,
                        "rows", static_cast<double>(kGrowthAccounts)});
    }
    const double nodes = static_cast<double>(kTreeNodes);
    zrbench::compare(
        {"SQLite file, tree of insertItem and insertItemVersion in one "
         "transaction",
         "BM_StoreLoadTree" + sqlite, "BM_RawLoadTree" + sqlite, 1.5, "nodes", nodes});
    zrbench::compare({"PostgreSQL, the same, raw with the same savepoints", "BM_StoreLoadTree" + pg,
                      "BM_RawLoadTree/engine:1/savepoints:1", 1.5, "nodes", nodes});
    zrbench::compare({"PostgreSQL, the same, plain raw", "BM_StoreLoadTree" + pg,
                      "BM_RawLoadTree" + pg, 0, "nodes", nodes});
    for (const auto& [engine, name] : zrbench::engineLabels()) {
      const std::string args = "/engine:" + std::to_string(engine);
      zrbench::compare(
          {name + ", getItemChildren of a root with " + std::to_string(kRootChildren) + " children",
           "BM_StoreTreeChildren" + args, "BM_RawTreeChildren" + args, 1.5, "rows",
           static_cast<double>(kRootChildren)});
      zrbench::compare({name + ", getDomainItemsWithAttributes of the version",
                        "BM_StoreDomainItems" + args, "BM_RawDomainItems" + args, 1.5, "rows",
                        nodes});
      zrbench::compare({name + ", deleteItemVersions of the version", "BM_StoreDeleteNodes" + args,
                        "BM_RawDeleteNodes" + args, 1.5, "nodes", nodes});
      const std::string every = "BM_StoreEveryChild" + args + "/version:";
      zrbench::compare({name + ", getItemChildren of every node, per node at " +
                            std::to_string(kTreeNodes) + " nodes beside " +
                            std::to_string(kSmallTreeNodes),
                        every + "1", every + "2", 1.5, "nodes", nodes});
      const std::string raw = "BM_RawEveryChild" + args + "/version:";
      zrbench::compare({name + ", the same read raw, per node at " + std::to_string(kTreeNodes) +
                            " nodes beside " + std::to_string(kSmallTreeNodes),
                        raw + "1", raw + "2", 0, "nodes", nodes});
    }
    return true;
  });
}
