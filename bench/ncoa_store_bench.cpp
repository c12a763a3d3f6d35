// The NCOA store's export runs beside raw prepared SQL on the same engine in the same run:
//  - writing 1,000 runs: the 241 statistics values set, then insertExportRun (the NCOAEX row and
//    241 NCOAED rows in one transaction); the raw side runs the same two INSERTs, prepared once,
//    one transaction per run. Inside a transaction the data access runs each PostgreSQL statement
//    under a savepoint, so there the raw side runs once plainly and once with the same savepoint
//    around each statement (SAVEPOINT, the INSERT and RELEASE in one pipelined round trip);
//  - getExportRuns of those runs (one row of 245 values per run) beside a raw select of every
//    detail row with its run's columns, copied into memory.
// Growth: on the SQLite file, the time per run of writing and of reading 100 runs and 10,000.
// And its PAFs beside the same work in raw prepared SQL:
//  - 10,000 copyPAFListOwner and 10,000 copyPAF in one host transaction; the raw side reads the
//    source row by its key, takes the copy's id and INSERTs the copy, each statement prepared
//    once (on PostgreSQL once plainly, once under the same savepoints). Like the data access, it
//    draws the ids in blocks: each key's counter moved once per block (UPDATE ... RETURNING), the
//    ids handed out of it in memory, and the counter set back to the last id handed out before
//    the commit (zrbench::IdBlocks);
//  - findPAFs without filters over the rows those copies left, beside the raw query copied into
//    memory;
//  - growth: the time per copy of 1,000 copies and of 100,000 on the SQLite file.
//
// The SQLite file (in memory-backed storage where there is some) always runs; PostgreSQL runs when
// ZR_TEST_PG names a server (eval "$(scripts/start-postgres.sh start)"). ZR_BENCH_SCALE scales the
// run and copy counts.

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/support/bench_support.h"
#include "catalog/repos_catalog.h"
#include "dataaccess/repos_data_access.h"
#include "stores/ncoa/ncoa_rdaimpl.h"

namespace {

const int kRuns = static_cast<int>(zrbench::scaled(1000));
const int kFewRuns = static_cast<int>(zrbench::scaled(100));
const int kManyRuns = static_cast<int>(zrbench::scaled(10000));
constexpr int kFields = 241;
constexpr int kColumns = kFields + 4;

enum Engine : int { kSqlite = 0, kPostgres = 1 };

// The value of statistics field index (4 to 244) of run n, of the field's type.
ZrbDatavar valueOf(const NCOAExportColumn& field, int run, int index) {
  switch (field.type) {
    case ZRB_TYPE_INTEGER:
      return ZrbDatavar(run * 1000 + index);
    case ZRB_TYPE_REAL:
      return ZrbDatavar(45000.5 + run + index / 1000.0);
    default:
      // A text that fits its field.
      return ZrbDatavar(std::to_string(run % 997 + index).substr(0, field.length));
  }
}

std::vector<std::string> rawSchema(const std::string& prefix, bool server) {
  const std::string text = server ? "VARCHAR(255)" : "VARCHAR";
  const std::string integer = server ? "BIGINT" : "INTEGER";
  const std::string real = server ? "DOUBLE PRECISION" : "FLOAT";
  const std::string index = prefix.substr(prefix.find('.') + 1);
  return {"CREATE TABLE " + prefix + "NCOAEX (RUN_ID " + integer + " PRIMARY KEY, PAF_ID " +
              integer + ", GRP_ID " + integer + ", EX_DATE " + real + ")",
          "CREATE TABLE " + prefix + "NCOAED (RUN_ID " + integer + ", SEQ_ID " + integer +
              ", DNAME " + text + ", DVALUE " + text + ")",
          "CREATE INDEX " + index + "NCOAED_RUN ON " + prefix + "NCOAED (RUN_ID)"};
}

// The raw statements on one engine.
class RawRuns {
 public:
  virtual ~RawRuns() = default;
  // One run in a transaction of its own: the NCOAEX row, then the detail rows.
  virtual bool writeRun(int run, const std::vector<NCOAExportColumn>& map, bool savepoints,
                        std::string* error) = 0;
  // Every detail row with its run's columns, copied into memory; the number of rows.
  virtual long readDetails(std::string* error) = 0;
  virtual bool empty(std::string* error) = 0;

 protected:
  std::optional<zrbench::IdBlocks> ids_;
};

class RawSqliteRuns final : public RawRuns {
 public:
  bool open(const std::string& path, std::string* error) {
    return raw_.open(path, error, true) && raw_.execAll(rawSchema("", false), error) &&
           raw_.prepare("INSERT INTO NCOAEX (RUN_ID, PAF_ID, GRP_ID, EX_DATE) VALUES (?, ?, ?, ?)",
                        &run_, error) &&
           raw_.prepare("INSERT INTO NCOAED (RUN_ID, SEQ_ID, DNAME, DVALUE) VALUES (?,?,?,?)",
                        &detail_, error) &&
           raw_.prepare(
               "SELECT A.RUN_ID, A.PAF_ID, A.GRP_ID, A.EX_DATE, B.SEQ_ID, B.DVALUE FROM (NCOAEX A "
               "INNER JOIN NCOAED B ON A.RUN_ID=B.RUN_ID) ORDER BY A.RUN_ID, B.SEQ_ID",
               &select_, error);
  }

  bool writeRun(int run, const std::vector<NCOAExportColumn>& map, bool,
                std::string* error) override {
    if (!raw_.begin(error)) return false;
    sqlite3_bind_int64(run_, 1, run);
    sqlite3_bind_int64(run_, 2, 1);
    sqlite3_bind_int64(run_, 3, 7);
    sqlite3_bind_double(run_, 4, 46000.5);
    bool ok = raw_.done(run_, error);
    for (int index = 4; ok && index < kColumns; ++index) {
      const NCOAExportColumn& field = map[static_cast<size_t>(index)];
      const std::string value = valueOf(field, run, index).asString().str();
      sqlite3_bind_int64(detail_, 1, run);
      sqlite3_bind_int64(detail_, 2, index - 4);
      zrbench::sqliteBindText(detail_, 3, field.name.view());
      zrbench::sqliteBindText(detail_, 4, value);
      ok = raw_.done(detail_, error);
    }
    return ok ? raw_.commit(error) : raw_.rollback(error);
  }

  long readDetails(std::string* error) override { return raw_.copyRows(select_, error); }

  bool empty(std::string* error) override {
    return raw_.exec("DELETE FROM NCOAED", error) && raw_.exec("DELETE FROM NCOAEX", error);
  }

 private:
  zrbench::SqliteRaw raw_;
  sqlite3_stmt* run_ = nullptr;
  sqlite3_stmt* detail_ = nullptr;
  sqlite3_stmt* select_ = nullptr;
};

class RawPostgresRuns final : public RawRuns {
 public:
  explicit RawPostgresRuns(PGconn* connection) : connection_(connection) {}

  bool open(const std::string& schema, std::string* error) {
    prefix_ = schema + ".RAW";
    for (const std::string& sql : rawSchema(prefix_, true))
      if (!zrbench::pgCommand(connection_, sql, error)) return false;
    return prepare("run",
                   "INSERT INTO " + prefix_ +
                       "NCOAEX (RUN_ID, PAF_ID, GRP_ID, EX_DATE) VALUES ($1, $2, $3, $4)",
                   error) &&
           prepare("detail",
                   "INSERT INTO " + prefix_ +
                       "NCOAED (RUN_ID, SEQ_ID, DNAME, DVALUE) VALUES ($1, $2, $3, $4)",
                   error) &&
           prepare("select",
                   "SELECT A.RUN_ID, A.PAF_ID, A.GRP_ID, A.EX_DATE, B.SEQ_ID, B.DVALUE FROM (" +
                       prefix_ + "NCOAEX A INNER JOIN " + prefix_ +
                       "NCOAED B ON A.RUN_ID=B.RUN_ID) ORDER BY A.RUN_ID, B.SEQ_ID",
                   error);
  }

  bool writeRun(int run, const std::vector<NCOAExportColumn>& map, bool savepoints,
                std::string* error) override {
    if (!zrbench::pgCommand(connection_, "BEGIN", error)) return false;
    const std::string id = std::to_string(run);
    // With savepoints each INSERT goes inside SAVEPOINT and RELEASE, as the driver does.
    bool ok =
        zrbench::pgRun(connection_, "run", {id.c_str(), "1", "7", "46000.5"}, error, savepoints);
    for (int index = 4; ok && index < kColumns; ++index) {
      const NCOAExportColumn& field = map[static_cast<size_t>(index)];
      const std::string seq = std::to_string(index - 4);
      const std::string value = valueOf(field, run, index).asString().str();
      ok = zrbench::pgRun(connection_, "detail",
                          {id.c_str(), seq.c_str(), field.name.c_str(), value.c_str()}, error,
                          savepoints);
    }
    if (!ok) {
      std::string ignored;
      zrbench::pgCommand(connection_, "ROLLBACK", &ignored);
      return false;
    }
    return zrbench::pgCommand(connection_, "COMMIT", error);
  }

  long readDetails(std::string* error) override {
    return zrbench::pgCopyRows(connection_, "select", {}, error);
  }

  bool empty(std::string* error) override {
    return zrbench::pgCommand(connection_, "DELETE FROM " + prefix_ + "NCOAED", error) &&
           zrbench::pgCommand(connection_, "DELETE FROM " + prefix_ + "NCOAEX", error);
  }

 private:
  bool prepare(const char* name, const std::string& sql, std::string* error) {
    return zrbench::pgPrepare(connection_, name, sql, error);
  }

  PGconn* connection_;
  std::string prefix_;
};

// --- PAF copies and the PAF search ------------------------------------------------------------

// A table of the NCOA catalogue as the raw side creates it: its columns and their types.
struct RawColumn {
  std::string name;
  int type;
};
std::vector<RawColumn> catalogueColumns(const std::string& key) {
  std::vector<RawColumn> columns;
  for (int position = 0;; ++position) {
    const ReposColumnDef* def = getNcoaTableDef(position, false);
    if (def == nullptr) break;
    if (def->table != nullptr && def->column != nullptr && key == def->table)
      columns.push_back({def->column, def->type});
  }
  return columns;
}
int columnIndex(const std::vector<RawColumn>& columns, const std::string& name) {
  for (size_t i = 0; i < columns.size(); ++i)
    if (columns[i].name == name) return static_cast<int>(i);
  return -1;
}
std::string columnList(const std::vector<RawColumn>& columns, const std::string& alias = "") {
  std::string list;
  for (const RawColumn& column : columns)
    list += (list.empty() ? "" : ", ") + (alias.empty() ? "" : alias + ".") + column.name;
  return list;
}
std::string markers(size_t count) {
  std::string list;
  for (size_t i = 0; i < count; ++i) list += i == 0 ? "?" : ",?";
  return list;
}

// The raw tables RAWPO, RAWPA and RAWPB (the columns of NCOAPO, NCOAPA and NCOAPB, indexed alike),
// the counters RAWCTR, and the statements over them; markers as '?'.
struct RawPafSql {
  std::vector<RawColumn> po = catalogueColumns("NCOAPO");
  std::vector<RawColumn> pa = catalogueColumns("NCOAPA");
  std::vector<RawColumn> pb = catalogueColumns("NCOAPB");
  std::string prefix;

  std::vector<std::string> schema(bool server) const {
    auto table = [&](const std::string& name, const std::vector<RawColumn>& columns) {
      std::string sql = "CREATE TABLE " + prefix + name + " (";
      for (size_t i = 0; i < columns.size(); ++i) {
        const int type = columns[i].type;
        sql += (i == 0 ? "" : ", ") + columns[i].name + " " +
               (type == ZRB_TYPE_INTEGER ? (server ? "BIGINT" : "INTEGER")
                : type == ZRB_TYPE_REAL  ? (server ? "DOUBLE PRECISION" : "FLOAT")
                                         : (server ? "VARCHAR(255)" : "VARCHAR")) +
               (i == 0 ? " PRIMARY KEY" : "");
      }
      return sql + ")";
    };
    const std::string index = prefix.substr(prefix.find('.') + 1);
    return {table("RAWPO", po),
            table("RAWPA", pa),
            table("RAWPB", pb),
            "CREATE INDEX " + index + "RAWPO_PAF ON " + prefix + "RAWPO (PAF_ID)",
            "CREATE INDEX " + index + "RAWPO_HIST ON " + prefix + "RAWPO (HISTID)",
            "CREATE INDEX " + index + "RAWPA_HIST ON " + prefix + "RAWPA (HISTID)",
            "CREATE INDEX " + index + "RAWPB_PAF ON " + prefix + "RAWPB (PAF_ID)",
            "CREATE TABLE " + prefix + "RAWCTR (NI_KEY VARCHAR(32) PRIMARY KEY, NI_VAL " +
                (server ? "BIGINT" : "INTEGER") + ")"};
  }
  // The seeds: PAFs 1 and 2, list-owner copy 1 of PAF 1 and 2 of PAF 2; the counters after them.
  std::vector<std::string> seed() const {
    std::string owner = "INSERT INTO " + prefix + "RAWPO (" + columnList(po) + ") VALUES (";
    std::string form = "INSERT INTO " + prefix + "RAWPA (" + columnList(pa) + ") VALUES (";
    auto values = [](const std::vector<RawColumn>& columns, int id) {
      std::string list;
      for (size_t i = 0; i < columns.size(); ++i) {
        const RawColumn& column = columns[i];
        list += i == 0                                               ? std::to_string(id)
                : column.name == "PAF_ID" || column.name == "HISTID" ? ", " + std::to_string(id)
                : column.type == ZRB_TYPE_STRING ? ", 'value " + column.name + "'"
                : column.type == ZRB_TYPE_REAL   ? ", 45000.5"
                                                 : ", 1";
      }
      return list + ")";
    };
    return {owner + values(po, 1),
            owner + values(po, 2),
            form + values(pa, 1),
            form + values(pa, 2),
            "INSERT INTO " + prefix + "RAWCTR (NI_KEY, NI_VAL) VALUES ('NCOAPO', 2)",
            "INSERT INTO " + prefix + "RAWCTR (NI_KEY, NI_VAL) VALUES ('NCOAPA', 2)"};
  }
  std::vector<std::string> empty() const {
    return {"DELETE FROM " + prefix + "RAWPO WHERE PAF_LO > 2",
            "DELETE FROM " + prefix + "RAWPA WHERE PAF_ID > 2",
            "UPDATE " + prefix + "RAWCTR SET NI_VAL=2"};
  }
  std::string selectOwner() const {
    return "SELECT " + columnList(po) + " FROM " + prefix + "RAWPO WHERE PAF_LO=?";
  }
  std::string selectPaf() const {
    return "SELECT " + columnList(pa, "a") + ", " + columnList(po, "b") + " FROM " + prefix +
           "RAWPA a, " + prefix +
           "RAWPO b WHERE a.PAF_ID=b.PAF_ID AND a.PAF_ID=? ORDER BY a.CRDATE DESC, a.PAF_ID DESC";
  }
  zrbench::CounterTexts counter() const { return zrbench::counterTexts(prefix + "RAWCTR"); }
  std::string insertOwner() const {
    return "INSERT INTO " + prefix + "RAWPO (" + columnList(po) + ") VALUES (" +
           markers(po.size()) + ")";
  }
  std::string insertPaf() const {
    return "INSERT INTO " + prefix + "RAWPA (" + columnList(pa) + ") VALUES (" +
           markers(pa.size()) + ")";
  }
  std::string find() const {
    return "SELECT c.* FROM (SELECT " + columnList(pa, "a") + " FROM " + prefix +
           "RAWPA a LEFT OUTER JOIN " + prefix +
           "RAWPO b ON a.PAF_ID=b.PAF_ID) c LEFT OUTER JOIN " + prefix +
           "RAWPB d ON c.PAF_ID=d.PAF_ID ORDER BY c.CRDATE DESC, c.PAF_ID DESC";
  }
};

// What a copy writes afresh: the key, the creation date now, the 0/1 columns, the active flag.
struct CopyRule {
  int creation;  // column index
  int flag;      // a column held to 0 or 1
  int active;    // -1: none
};

class RawPafs {
 public:
  virtual ~RawPafs() = default;
  virtual bool begin(std::string* error) = 0;
  // The counters set back to the last ids handed out, then the commit.
  virtual bool commit(std::string* error) = 0;
  // Copies list-owner copy 1, then PAF 2, each: read by key, the id from its block, the INSERT.
  virtual bool copyBoth(bool savepoints, std::string* error) = 0;
  // Every row of the search without filters, copied into memory; the number of rows.
  virtual long find(std::string* error) = 0;
  virtual bool empty(std::string* error) = 0;

 protected:
  std::optional<zrbench::IdBlocks> ids_;
};

class RawSqlitePafs final : public RawPafs {
 public:
  bool open(const std::string& path, std::string* error) {
    if (!raw_.open(path, error, true) || !raw_.execAll(sql_.schema(false), error) ||
        !raw_.execAll(sql_.seed(), error))
      return false;
    owner_ = {columnIndex(sql_.po, "CRDATE"), columnIndex(sql_.po, "COOPDB"), -1};
    paf_ = {columnIndex(sql_.pa, "CRDATE"), columnIndex(sql_.pa, "EQUIVALT"),
            columnIndex(sql_.pa, "ACTIVE")};
    if (!raw_.prepare(sql_.selectOwner(), &selectOwner_, error) ||
        !raw_.prepare(sql_.selectPaf(), &selectPaf_, error) ||
        !raw_.prepare(sql_.counter().read, &counter_, error) ||
        !raw_.prepare(sql_.counter().move, &move_, error) ||
        !raw_.prepare(sql_.insertOwner(), &insertOwner_, error) ||
        !raw_.prepare(sql_.insertPaf(), &insertPaf_, error) ||
        !raw_.prepare(sql_.find(), &find_, error))
      return false;
    ids_.emplace(zrbench::sqliteIdBlocks(raw_, counter_, move_));
    return true;
  }

  bool begin(std::string* error) override { return raw_.begin(error); }
  bool commit(std::string* error) override { return ids_->settle(error) && raw_.commit(error); }

  bool copyBoth(bool, std::string* error) override {
    return copy(selectOwner_, 1, "NCOAPO", insertOwner_, sql_.po.size(), owner_, error) &&
           copy(selectPaf_, 2, "NCOAPA", insertPaf_, sql_.pa.size(), paf_, error);
  }

  long find(std::string* error) override { return raw_.copyRows(find_, error); }

  bool empty(std::string* error) override { return raw_.execAll(sql_.empty(), error); }

 private:
  bool copy(sqlite3_stmt* select, int id, const char* counterKey, sqlite3_stmt* insert,
            size_t columns, const CopyRule& rule, std::string* error) {
    const long long copyId = ids_->next(counterKey, error);
    if (copyId < 0) return false;
    sqlite3_bind_int64(select, 1, id);
    if (sqlite3_step(select) != SQLITE_ROW) return sqlite3_reset(select), raw_.fail(error);
    sqlite3_bind_int64(insert, 1, copyId);
    const double now = ZrbDate::currentDate().asDouble();
    for (int column = 1; column < static_cast<int>(columns); ++column) {
      if (column == rule.creation) {
        sqlite3_bind_double(insert, column + 1, now);
      } else if (column == rule.active) {
        sqlite3_bind_int(insert, column + 1, 1);
      } else if (column == rule.flag && sqlite3_column_type(select, column) != SQLITE_NULL) {
        sqlite3_bind_int(insert, column + 1, sqlite3_column_int64(select, column) != 0 ? 1 : 0);
      } else {
        sqlite3_bind_value(insert, column + 1, sqlite3_column_value(select, column));
      }
    }
    sqlite3_reset(select);
    return raw_.done(insert, error);
  }

  RawPafSql sql_;
  CopyRule owner_{}, paf_{};
  zrbench::SqliteRaw raw_;
  sqlite3_stmt* selectOwner_ = nullptr;
  sqlite3_stmt* selectPaf_ = nullptr;
  sqlite3_stmt* counter_ = nullptr;
  sqlite3_stmt* move_ = nullptr;
  sqlite3_stmt* insertOwner_ = nullptr;
  sqlite3_stmt* insertPaf_ = nullptr;
  sqlite3_stmt* find_ = nullptr;
};

class RawPostgresPafs final : public RawPafs {
 public:
  explicit RawPostgresPafs(PGconn* connection) : connection_(connection) {}

  bool open(const std::string& schema, std::string* error) {
    sql_.prefix = schema + ".";
    for (const std::string& sql : sql_.schema(true))
      if (!zrbench::pgCommand(connection_, sql, error)) return false;
    for (const std::string& sql : sql_.seed())
      if (!zrbench::pgCommand(connection_, sql, error)) return false;
    owner_ = {columnIndex(sql_.po, "CRDATE"), columnIndex(sql_.po, "COOPDB"), -1};
    paf_ = {columnIndex(sql_.pa, "CRDATE"), columnIndex(sql_.pa, "EQUIVALT"),
            columnIndex(sql_.pa, "ACTIVE")};
    ids_.emplace(zrbench::pgIdBlocks(connection_, "pafCounter", "pafCounterBack", &savepoints_));
    return prepare("pafSelectOwner", sql_.selectOwner(), error) &&
           prepare("pafSelectPaf", sql_.selectPaf(), error) &&
           prepare("pafCounter", sql_.counter().readAndMove, error) &&
           prepare("pafCounterBack", sql_.counter().move, error) &&
           prepare("pafInsertOwner", sql_.insertOwner(), error) &&
           prepare("pafInsertPaf", sql_.insertPaf(), error) &&
           prepare("pafFind", sql_.find(), error);
  }

  bool begin(std::string* error) override {
    return zrbench::pgCommand(connection_, "BEGIN", error);
  }
  bool commit(std::string* error) override {
    return ids_->settle(error) && zrbench::pgCommand(connection_, "COMMIT", error);
  }

  bool copyBoth(bool savepoints, std::string* error) override {
    savepoints_ = savepoints;
    return copy("pafSelectOwner", "1", "NCOAPO", "pafInsertOwner", sql_.po.size(), owner_,
                savepoints, error) &&
           copy("pafSelectPaf", "2", "NCOAPA", "pafInsertPaf", sql_.pa.size(), paf_, savepoints,
                error);
  }

  long find(std::string* error) override {
    return zrbench::pgCopyRows(connection_, "pafFind", {}, error);
  }

  bool empty(std::string* error) override {
    for (const std::string& sql : sql_.empty())
      if (!zrbench::pgCommand(connection_, sql, error)) return false;
    return true;
  }

 private:
  bool copy(const char* select, const char* id, const char* counterKey, const char* insert,
            size_t columns, const CopyRule& rule, bool savepoints, std::string* error) {
    const char* key[] = {id};
    PGresult* source = zrbench::pgExec(connection_, select, key, savepoints, error);
    if (source == nullptr) return false;
    const long long copyId = ids_->next(counterKey, error);
    if (copyId < 0 || PQntuples(source) == 0) {
      PQclear(source);
      return false;
    }
    const std::string now = std::to_string(ZrbDate::currentDate().asDouble());
    const std::string copied = std::to_string(copyId);
    std::vector<const char*> values(columns);
    values[0] = copied.c_str();
    for (int column = 1; column < static_cast<int>(columns); ++column) {
      const bool null = PQgetisnull(source, 0, column) != 0;
      const char* value = null ? nullptr : PQgetvalue(source, 0, column);
      if (column == rule.creation)
        value = now.c_str();
      else if (column == rule.active)
        value = "1";
      else if (column == rule.flag && !null)
        value = std::string_view(value) == "0" ? "0" : "1";
      values[static_cast<size_t>(column)] = value;
    }
    PGresult* written = zrbench::pgExec(connection_, insert, values, savepoints, error);
    const bool ok = written != nullptr;
    PQclear(written);
    PQclear(source);
    return ok;
  }
  bool prepare(const char* name, const std::string& sql, std::string* error) {
    return zrbench::pgPrepare(connection_, name, zrbench::pgNumberedMarkers(sql), error);
  }

  PGconn* connection_;
  RawPafSql sql_;
  CopyRule owner_{}, paf_{};
  bool savepoints_ = false;  // the copies' statements under the driver's savepoints
};

struct EngineSetup : zrbench::EngineState {
  ReposDataAccessPtr dataAccess;
  ZrReleasePtr<NCOARDAImpl> store;
  std::unique_ptr<RawRuns> raw;
  std::unique_ptr<RawPafs> rawPafs;
  // The seeds of the PAF copies: PAF X holding list-owner copy ownerSource, PAF pafSource holding
  // one of its own; rows after these are the copies.
  int ownerSource = -1;
  int pafSource = -1;
  int lastSeedOwner = -1;
};

using Setup = zrbench::EnginePlaces<EngineSetup>;
Setup* setup = nullptr;

bool prepareStore(EngineSetup& engine, std::string* error) {
  if (!zrbench::createCatalogTables(*engine.dataAccess, {"UCURID", "BIGSTR", "KEYVAL"}, error))
    return false;
  TableCreateOptions ncoa;
  ncoa.create = true;
  ncoa.useNcoaCatalogue = true;
  if (!engine.dataAccess->createTables(ncoa)) {
    *error = engine.dataAccess->getLastError().str();
    return false;
  }
  engine.store.reset(new NCOARDAImpl(engine.dataAccess.get()));
  if (!engine.store->buildExportColumnMap()) {
    *error = "the export column map";
    return false;
  }
  NCOARDAImpl& store = *engine.store;
  int x = -1, otherOwner = -1;
  const ZrbString v("value");
  const bool seeded =
      store.insertPAF(v, v, v, 1, 2, ZrbDate(45000.5), 1, v, v, &x) &&
      store.insertPAF(v, v, v, 1, 2, ZrbDate(45000.5), 1, v, v, &engine.pafSource) &&
      store.insertPAFListOwner(v, v, v, v, v, v, v, v, v, v, v, v, v, v, v, 1, v, v,
                               ZrbDate(45000.5), ZrbDate(45000.5), x, 1, &engine.ownerSource) &&
      store.insertPAFListOwner(v, v, v, v, v, v, v, v, v, v, v, v, v, v, v, 1, v, v,
                               ZrbDate(45000.5), ZrbDate(45000.5), engine.pafSource, 1,
                               &otherOwner);
  if (!seeded) *error = "the PAF seeds: " + engine.dataAccess->getLastError().str();
  engine.lastSeedOwner = otherOwner;
  return seeded;
}

bool prepareSqlite(std::string* error) {
  setup->folder = std::make_unique<zrbench::TempFolder>(true);
  EngineSetup& engine = setup->engines[kSqlite];
  engine.dataAccess.reset(setup->folder->newSqliteDataAccess("store.db", error));
  if (engine.dataAccess == nullptr || !prepareStore(engine, error)) return false;
  auto raw = std::make_unique<RawSqliteRuns>();
  if (!raw->open(setup->folder->file("raw.db"), error)) return false;
  engine.raw = std::move(raw);
  auto rawPafs = std::make_unique<RawSqlitePafs>();
  if (!rawPafs->open(setup->folder->file("rawpafs.db"), error)) return false;
  engine.rawPafs = std::move(rawPafs);
  return true;
}

bool preparePostgres(std::string* error) {
  if (!setup->place.open("NCOA", error)) return false;
  EngineSetup& engine = setup->engines[kPostgres];
  engine.dataAccess.reset(setup->place.newDataAccess(error));
  if (engine.dataAccess == nullptr || !prepareStore(engine, error)) return false;
  auto raw = std::make_unique<RawPostgresRuns>(setup->place.raw());
  if (!raw->open(setup->place.schema(), error)) return false;
  engine.raw = std::move(raw);
  auto rawPafs = std::make_unique<RawPostgresPafs>(setup->place.raw());
  if (!rawPafs->open(setup->place.schema(), error)) return false;
  engine.rawPafs = std::move(rawPafs);
  return true;
}

EngineSetup* engineOf(benchmark::State& state) { return zrbench::engineOf(state, setup->engines); }

bool emptyStore(EngineSetup& engine, std::string* error) {
  ReposDataAccess& dataAccess = *engine.dataAccess;
  return zrbench::execAll(dataAccess,
                          {"DELETE FROM " + dataAccess.getTableName("NCOAED", true).str(),
                           "DELETE FROM " + dataAccess.getTableName("NCOAEX", true).str()},
                          error);
}

// Writes runs runs through the store; the first failure in error.
void storeWrites(EngineSetup& engine, int runs, std::string* error) {
  const std::vector<NCOAExportColumn>& map = engine.store->exportColumnMap();
  for (int run = 1; run <= runs && error->empty(); ++run) {
    engine.store->setExportColumnValue(2, ZrbDatavar(7));
    for (int index = 4; index < kColumns; ++index)
      engine.store->setExportColumnValue(index,
                                         valueOf(map[static_cast<size_t>(index)], run, index));
    if (!engine.store->insertExportRun(0, 1, nullptr))
      *error = "insertExportRun: " + engine.dataAccess->getLastError().str();
  }
}

// The reset of a store write: the store's runs emptied.
auto emptied(EngineSetup& engine, std::string* error) {
  return [&engine, error] {
    emptyStore(engine, error);
    return error->empty();
  };
}

// The benchmarks' argument: the engine, and for the raw writes on PostgreSQL whether each statement
// runs under a savepoint; for the growth ones the number of runs.
void BM_StoreWriteRuns(benchmark::State& state) {
  EngineSetup* engine = engineOf(state);
  if (engine == nullptr) return;
  std::string error;
  zrbench::timeSteps(state, error, emptied(*engine, &error), [&] {
    storeWrites(*engine, kRuns, &error);
    return error.empty();
  });
  zrbench::setRate(state, "runs", static_cast<double>(kRuns));
}

void BM_RawWriteRuns(benchmark::State& state) {
  EngineSetup* engine = engineOf(state);
  if (engine == nullptr) return;
  const bool savepoints = state.range(1) != 0;
  const std::vector<NCOAExportColumn>& map = engine->store->exportColumnMap();
  std::string error;
  zrbench::timeSteps(
      state, error,
      [&] {
        engine->raw->empty(&error);
        return error.empty();
      },
      [&] {
        for (int run = 1; run <= kRuns && error.empty(); ++run)
          engine->raw->writeRun(run, map, savepoints, &error);
        return error.empty();
      });
  zrbench::setRate(state, "runs", static_cast<double>(kRuns));
}

// Times a store read walking every row it gives; expected is the number of rows it must give.
void timeStoreRead(benchmark::State& state, const std::function<ReposDataAccessCursor*()>& read,
                   long expected, const char* unit, double units) {
  zrbench::timeRows(
      state, expected, [&] { return zrbench::countCursorRows(read()); }, nullptr, unit, units);
}

// Times a raw read that copies its rows into memory and gives their number.
void timeRawRead(benchmark::State& state, const std::function<long(std::string*)>& read,
                 long expected, const char* unit, double units) {
  std::string error;
  zrbench::timeRows(
      state, expected, [&] { return read(&error); }, &error, unit, units);
}

void BM_StoreReadRuns(benchmark::State& state) {
  EngineSetup* engine = engineOf(state);
  if (engine == nullptr) return;
  timeStoreRead(
      state,
      [&] { return engine->store->getExportRuns(ZrbDate(), ZrbDate(), ZrbString(), -1, -1, -1); },
      kRuns, "runs", static_cast<double>(kRuns));
}

void BM_RawReadRuns(benchmark::State& state) {
  EngineSetup* engine = engineOf(state);
  if (engine == nullptr) return;
  timeRawRead(
      state, [&](std::string* error) { return engine->raw->readDetails(error); },
      static_cast<long>(kRuns) * kFields, "runs", static_cast<double>(kRuns));
}

void BM_StoreGrowth(benchmark::State& state) {
  EngineSetup* engine = engineOf(state);
  if (engine == nullptr) return;
  const int runs = static_cast<int>(state.range(1));
  std::string error;
  long read = 0;
  if (zrbench::timeSteps(state, error, emptied(*engine, &error),
                         [&] {
                           storeWrites(*engine, runs, &error);
                           ReposCursorPtr cursor(engine->store->getExportRuns(
                               ZrbDate(), ZrbDate(), ZrbString(), -1, -1, -1));
                           read = 0;
                           if (cursor != nullptr)
                             while (cursor->next() == kReposCursorRow) ++read;
                           return error.empty();
                         }) &&
      read != runs) {
    state.SkipWithError(("runs read: " + std::to_string(read)).c_str());
  }
  zrbench::setRate(state, "runs", static_cast<double>(runs));
}

const int kCopies = static_cast<int>(zrbench::scaled(10000));
const int kFewCopies = static_cast<int>(zrbench::scaled(1000));
const int kManyCopies = static_cast<int>(zrbench::scaled(100000));

// Removes the copies, keeping the seeds.
bool emptyCopies(EngineSetup& engine, std::string* error) {
  ReposDataAccess& dataAccess = *engine.dataAccess;
  return zrbench::execAll(dataAccess,
                          {"DELETE FROM " + dataAccess.getTableName("NCOAPO", true).str() +
                               " WHERE PAF_LO > " + std::to_string(engine.lastSeedOwner),
                           "DELETE FROM " + dataAccess.getTableName("NCOAPA", true).str() +
                               " WHERE PAF_ID > " + std::to_string(engine.pafSource)},
                          error);
}

// copies times copyPAFListOwner and copyPAF, in one host transaction.
void storeCopies(EngineSetup& engine, int copies, std::string* error) {
  NCOARDAImpl& store = *engine.store;
  if (!store.beginTransaction(false, nullptr)) {
    *error = "begin: " + engine.dataAccess->getLastError().str();
    return;
  }
  for (int copy = 0; copy < copies && error->empty(); ++copy) {
    if (!store.copyPAFListOwner(engine.ownerSource, nullptr) ||
        !store.copyPAF(engine.pafSource, nullptr))
      *error = "copy: " + engine.dataAccess->getLastError().str();
  }
  if (!store.endTransaction(error->empty()) && error->empty())
    *error = "commit: " + engine.dataAccess->getLastError().str();
}

void BM_StoreCopyPafs(benchmark::State& state) {
  EngineSetup* engine = engineOf(state);
  if (engine == nullptr) return;
  const int copies = static_cast<int>(state.range(1));
  std::string error;
  zrbench::timeSteps(
      state, error,
      [&] {
        emptyCopies(*engine, &error);
        return error.empty();
      },
      [&] {
        storeCopies(*engine, copies, &error);
        return error.empty();
      });
  zrbench::setRate(state, "copies", 2.0 * copies);
}

void BM_RawCopyPafs(benchmark::State& state) {
  EngineSetup* engine = engineOf(state);
  if (engine == nullptr) return;
  const bool savepoints = state.range(1) != 0;
  RawPafs& raw = *engine->rawPafs;
  std::string error;
  zrbench::timeSteps(
      state, error,
      [&] {
        raw.empty(&error);
        return error.empty();
      },
      [&] {
        if (!raw.begin(&error)) return false;
        for (int copy = 0; copy < kCopies && error.empty(); ++copy)
          raw.copyBoth(savepoints, &error);
        if (error.empty()) raw.commit(&error);
        return error.empty();
      });
  zrbench::setRate(state, "copies", 2.0 * kCopies);
}

// The search without filters over the copies left: every PAF once per list-owner copy.
const long kFoundRows = 2L * kCopies + 2;

void BM_StoreFindPafs(benchmark::State& state) {
  EngineSetup* engine = engineOf(state);
  if (engine == nullptr) return;
  timeStoreRead(
      state,
      [&] {
        return engine->store->findPAFs(ZrbString(), ZrbString(), ZrbString(), ZrbString(), false,
                                       -1);
      },
      kFoundRows, "rows", static_cast<double>(kFoundRows));
}

void BM_RawFindPafs(benchmark::State& state) {
  EngineSetup* engine = engineOf(state);
  if (engine == nullptr) return;
  timeRawRead(
      state, [&](std::string* error) { return engine->rawPafs->find(error); }, kFoundRows, "rows",
      static_cast<double>(kFoundRows));
}

// Writes repeat three times (each on emptied tables) and compare their medians.
constexpr int kWriteRepetitions = 3;

void growthArguments(benchmark::internal::Benchmark* benchmark) {
  zrbench::sizeRuns(benchmark, "runs", {kFewRuns, kManyRuns}, 1, kWriteRepetitions, {kSqlite});
}

void copyArguments(benchmark::internal::Benchmark* benchmark) {
  zrbench::sizeRuns(benchmark, "copies", {kCopies}, 1, kWriteRepetitions);
}

void copyGrowthArguments(benchmark::internal::Benchmark* benchmark) {
  zrbench::sizeRuns(benchmark, "copies", {kFewCopies, kManyCopies}, 1, kWriteRepetitions,
                    {kSqlite});
}

// The writes run first: the reads read the runs they left. The growth runs last, on a store it
// empties first. So do the PAF copies and the search over them, then their growth.
BENCHMARK(BM_RawWriteRuns)->Apply(zrbench::rawWriteRuns<1, kWriteRepetitions>);
BENCHMARK(BM_StoreWriteRuns)->Apply(zrbench::writeRuns<1, kWriteRepetitions>);
BENCHMARK(BM_RawReadRuns)->Apply(zrbench::engineRuns<5>);
BENCHMARK(BM_StoreReadRuns)->Apply(zrbench::engineRuns<5>);
BENCHMARK(BM_StoreGrowth)->Apply(growthArguments);
BENCHMARK(BM_RawCopyPafs)->Apply(zrbench::rawWriteRuns<1, kWriteRepetitions>);
BENCHMARK(BM_StoreCopyPafs)->Apply(copyArguments);
BENCHMARK(BM_RawFindPafs)->Apply(zrbench::engineRuns<5>);
BENCHMARK(BM_StoreFindPafs)->Apply(zrbench::engineRuns<5>);
BENCHMARK(BM_StoreCopyPafs)->Apply(copyGrowthArguments);

}  // namespace

int main(int argc, char** argv) {
  const double runs = static_cast<double>(kRuns);
  return zrbench::runWithSetup<Setup>(argc, argv, setup, [&](Setup& state, std::string*) {
    zrbench::prepareEngines(state.engines, prepareSqlite, preparePostgres);
    for (const auto& [engine, name] : zrbench::engineLabels()) {
      const std::string args = "/engine:" + std::to_string(engine);
      const std::string plain = args + "/savepoints:0";
      zrbench::compare({name + ", insertExportRun (241 values set)", "BM_StoreWriteRuns" + plain,
                        "BM_RawWriteRuns" + plain, engine == kSqlite ? 1.5 : 0, "runs", runs});
      if (engine == kPostgres) {
        zrbench::compare({name + ", insertExportRun, raw with the same savepoints",
                          "BM_StoreWriteRuns" + plain, "BM_RawWriteRuns" + args + "/savepoints:1",
                          1.5, "runs", runs});
      }
      zrbench::compare({name + ", getExportRuns", "BM_StoreReadRuns" + args,
                        "BM_RawReadRuns" + args, 1.5, "runs", runs});
      const std::string copied = args + "/copies:" + std::to_string(kCopies);
      zrbench::compare({name + ", copyPAFListOwner + copyPAF in a host transaction",
                        "BM_StoreCopyPafs" + copied, "BM_RawCopyPafs" + plain,
                        engine == kSqlite ? 1.5 : 0, "copies", 2.0 * kCopies});
      if (engine == kPostgres) {
        zrbench::compare({name + ", PAF copies, raw with the same savepoints",
                          "BM_StoreCopyPafs" + copied, "BM_RawCopyPafs" + args + "/savepoints:1",
                          1.5, "copies", 2.0 * kCopies});
      }
      zrbench::compare({name + ", findPAFs over the copies", "BM_StoreFindPafs" + args,
                        "BM_RawFindPafs" + args, 1.5, "rows", static_cast<double>(kFoundRows)});
    }
    // 10,000 runs written and read over 100: linear growth is 100x; allow a quarter more.
    const double linear = static_cast<double>(kManyRuns) / kFewRuns;
    zrbench::compare({"SQLite file, growth: 10,000 runs written and read over 100",
                      "BM_StoreGrowth/engine:0/runs:" + std::to_string(kManyRuns),
                      "BM_StoreGrowth/engine:0/runs:" + std::to_string(kFewRuns), 1.25 * linear,
                      "runs", 0});
    const double linearCopies = static_cast<double>(kManyCopies) / kFewCopies;
    zrbench::compare({"SQLite file, growth: 100,000 PAF copies over 1,000",
                      "BM_StoreCopyPafs/engine:0/copies:" + std::to_string(kManyCopies),
                      "BM_StoreCopyPafs/engine:0/copies:" + std::to_string(kFewCopies),
                      1.25 * linearCopies, "copies", 0});
    return true;
  });
}
