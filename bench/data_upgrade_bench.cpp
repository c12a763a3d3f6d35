// Two data-upgrade steps of a created repository beside the same statements prepared once through
// sqlite3 or libpq, each in one transaction, in the same run:
//  - ensureRuleUUIDs over 1,000 and 100,000 rules without a UUID: the rules read into memory, then
//    one UPDATE a rule with a new UUID;
//  - relinkIdentityDefinitions over as many identification definitions without an id, each with
//    one value in MDEFVL: the definitions copied aside, given ids from one reservation of the
//    MIDDEF counter and written back, their values read once and re-pointed one UPDATE a value.
// On PostgreSQL the data access runs every statement of a transaction under a savepoint; the raw
// side runs once the same way (SAVEPOINT, statement and RELEASE pipelined, the ratio the target
// applies to) and once plainly (the ratio beside it). Also each library path at the large count
// beside the small one (proportional is linear).
//
// The SQLite file (in memory-backed storage where there is some) always runs; PostgreSQL runs when
// ZR_TEST_PG names a server. ZR_BENCH_SCALE scales the counts.

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "admin/repository_impl.h"
#include "bench/support/bench_repository.h"
#include "bench/support/bench_support.h"
#include "platform/base/zrb_uuid.h"
#include "zorvanex/zorvanex.h"

namespace {

// These values go into the benchmark arguments and into the names compareEngine builds, such as
// "/engine:1", so both sides must keep taking them from here.
enum EngineKind : int { kSqlite = 0, kPostgres = 1 };

// Both counts are read by sideArguments while the BENCHMARK lines register, which happens during
// static initialisation. They must therefore stay defined above those lines in this file.
const int64_t kSmall = zrbench::scaled(1000);
const int64_t kLarge = zrbench::scaled(100000);

// The order is a contract. Readers of the copy take column 1 as the name and 0 and 2 to 6 as
// integers, and the insert binds its first seven parameters in this order, with ID_UID as the
// eighth.
constexpr const char* kDefinitionColumns =
    "IDENT_ID, IDENT_NM, ID_CRVER, ID_DLVER, ID_MDVER, PRJ_ID, SMPTYP";

// Physical names of the tables and the statement texts of the raw sides, with '?'.
struct Texts {
  std::string rule, middef, mdefvl, tmpZa, ucurid;
  std::string selectRules, updateRule;
  std::string countLinked, dropCopy, createCopy, fillCopy, emptyDefinitions, selectCopy;
  std::string readCounter, moveCounter, insertDefinition, setLocale, selectValues,
      selectDefinitions, updateValue;
};

// Builds each statement once for both engines from the physical table names the repository
// reports. The server flag changes only the text column type of the copy; the '?' markers serve
// SQLite as they are and are renumbered for PostgreSQL when prepared.
Texts textsFor(RepositoryImpl& repository, bool server) {
  ReposDataAccess& data = *repository.dataAccess();
  const auto name = [&](const char* key) { return data.getTableName(key, true).str(); };
  Texts t;
  t.rule = name("RULE");
  t.middef = name("MIDDEF");
  t.mdefvl = name("MDEFVL");
  t.tmpZa = name("tmpZa");
  t.ucurid = name("UCURID");
  // Rules with a NULL and with an empty UUID both count as missing. A rule that has been updated
  // no longer matches, so a second pass without emptying the UUIDs would find nothing to do.
  t.selectRules = "SELECT RU_ID FROM " + t.rule + " WHERE RU_UUID IS NULL OR RU_UUID = ''";
  t.updateRule = "UPDATE " + t.rule + " SET RU_UUID = ? WHERE RU_ID = ?";
  // Any positive ID_UID means the definitions already have ids, and relink then returns before it
  // opens a transaction.
  t.countLinked = "SELECT COUNT(ID_UID) FROM " + t.middef + " WHERE ID_UID > 0";
  t.dropCopy = "DROP TABLE IF EXISTS " + t.tmpZa;
  const std::string text = server ? "VARCHAR(255)" : "TEXT";
  // GC_ID, LOCALE and ID_UID exist in the copy but are not in kDefinitionColumns, so fillCopy
  // leaves them NULL.
  t.createCopy = "CREATE TABLE " + t.tmpZa + " (IDENT_ID INTEGER, IDENT_NM " + text +
                 ", ID_CRVER INTEGER, ID_DLVER INTEGER, ID_MDVER INTEGER, PRJ_ID INTEGER, "
                 "SMPTYP INTEGER, GC_ID INTEGER, LOCALE " +
                 text + ", ID_UID INTEGER)";
  t.fillCopy = "INSERT INTO " + t.tmpZa + " (" + kDefinitionColumns + ") SELECT " +
               kDefinitionColumns + " FROM " + t.middef;
  // From here until the inserts the definitions exist only in the copy and in memory. It must run
  // after fillCopy and inside the transaction, so that a rollback brings the rows back.
  t.emptyDefinitions = "DELETE FROM " + t.middef;
  t.selectCopy = std::string("SELECT ") + kDefinitionColumns + " FROM " + t.tmpZa;
  t.readCounter = "SELECT NI_VAL FROM " + t.ucurid + " WHERE NI_KEY=?";
  // The last marker is the value read before. If the counter has moved since, the WHERE matches no
  // row and the counter is not overwritten.
  t.moveCounter = "UPDATE " + t.ucurid + " SET NI_VAL=? WHERE NI_KEY=? AND NI_VAL=?";
  t.insertDefinition =
      "INSERT INTO " + t.middef + " (" + kDefinitionColumns + ", ID_UID) VALUES (?,?,?,?,?,?,?,?)";
  t.setLocale = "UPDATE " + t.middef + " SET LOCALE=?";
  // Only sampling types 0 and 1 are read, the same two values to which the lookup from the
  // definitions reduces SMPTYP. IDVALRID must not be NULL because updateValue finds its row by it.
  t.selectValues = "SELECT IDVALRID, IDENT_ID, PRJ_ID, SMPTYP FROM " + t.mdefvl +
                   " WHERE IDENT_ID IS NOT NULL AND PRJ_ID IS NOT NULL AND SMPTYP IN (0, 1) AND "
                   "IDVALRID IS NOT NULL";
  t.selectDefinitions = "SELECT IDENT_ID, PRJ_ID, SMPTYP, ID_UID FROM " + t.middef;
  t.updateValue = "UPDATE " + t.mdefvl + " SET IDENT_ID=? WHERE IDVALRID=?";
  return t;
}

// A definition as the copy holds it.
struct Definition {
  // The name comes last here although it is the second column, so the aggregate initialisers must
  // list columns 0, 2, 3, 4, 5, 6 and then 1.
  int64_t ident, created, deleted, modified, project, sampling;
  std::string name;
};
using ValueKey = std::tuple<int64_t, int64_t, int64_t>;

// The same two steps on one engine, with the statements prepared once.
class RawSide {
 public:
  // Engine holds the sides as unique_ptr<RawSide>, so deleting through the base needs a virtual
  // destructor.
  virtual ~RawSide() = default;
  virtual bool exec(const std::string& sql, std::string* error) = 0;
  virtual bool ruleUUIDs(std::string* error) = 0;
  virtual bool relink(std::string* error) = 0;
};

// Runs both steps over one SQLite connection with statements that live as long as the object. Each
// step must reset what it has read to the end, because the next iteration reuses the same
// statements and an active SELECT would block dropping a table.
class RawSqlite final : public RawSide {
 public:
  // Prepares every statement on the permanent tables and stops at the first failure. Those that
  // touch the copy are left out: a statement cannot be prepared over a table that does not exist
  // yet, and relink makes that table anew each time.
  bool open(const std::string& path, const Texts& texts, std::string* error) {
    t_ = texts;
    return raw_.open(path, error, false, 2000) &&
           raw_.prepare(t_.selectRules, &selectRules_, error) &&
           raw_.prepare(t_.updateRule, &updateRule_, error) &&
           raw_.prepare(t_.countLinked, &countLinked_, error) &&
           raw_.prepare(t_.readCounter, &readCounter_, error) &&
           raw_.prepare(t_.moveCounter, &moveCounter_, error) &&
           raw_.prepare(t_.insertDefinition, &insertDefinition_, error) &&
           raw_.prepare(t_.setLocale, &setLocale_, error) &&
           raw_.prepare(t_.selectValues, &selectValues_, error) &&
           raw_.prepare(t_.selectDefinitions, &selectDefinitions_, error) &&
           raw_.prepare(t_.updateValue, &updateValue_, error);
  }

  bool exec(const std::string& sql, std::string* error) override { return raw_.exec(sql, error); }

  // Collects the ids of all rules without a UUID first and then updates them one by one, all in
  // one transaction. Updating while the SELECT is still stepping would change the very column its
  // WHERE tests, and SQLite does not define whether such rows are seen again.
  bool ruleUUIDs(std::string* error) override {
    if (!exec("BEGIN", error)) return false;
    std::vector<int64_t> ids;
    int step;
    while ((step = sqlite3_step(selectRules_)) == SQLITE_ROW) {
      ids.push_back(sqlite3_column_int64(selectRules_, 0));
    }
    // Reset before the result is checked, so the statement is ready for reuse whether the loop
    // ended with SQLITE_DONE or with an error.
    sqlite3_reset(selectRules_);
    if (step != SQLITE_DONE) return raw_.rollback(error);
    for (int64_t id : ids) {
      const ZrbString uuid = zrbGetUUID();
      zrbench::sqliteBindText(updateRule_, 1, uuid.view());
      sqlite3_bind_int64(updateRule_, 2, id);
      if (!raw_.done(updateRule_, error)) return raw_.rollback(error);
    }
    return exec("COMMIT", error);
  }

  // Copies the definitions aside, empties their table, writes them back with new consecutive ids
  // and re-points the values by way of two in-memory maps. Everything up to COMMIT is one
  // transaction, so a failure on the way restores both tables. When ids already exist it succeeds
  // without doing anything.
  bool relink(std::string* error) override {
    long long linked = 0;
    if (!raw_.first(countLinked_, &linked, error)) return false;
    if (linked < 0) return raw_.fail(error);
    if (linked > 0) return true;
    if (!exec("BEGIN", error)) return false;
    // The order matters: a copy left by an earlier run is dropped, the new one is made and filled,
    // and only then are the definitions deleted. SQLite table creation is transactional, so a
    // rollback also removes the new copy.
    if (!exec(t_.dropCopy, error) || !exec(t_.createCopy, error) || !exec(t_.fillCopy, error) ||
        !exec(t_.emptyDefinitions, error))
      return raw_.rollback(error);
    std::vector<Definition> definitions;
    {
      // The copy is made anew each time: prepared here and finalized at once.
      sqlite3_stmt* copy = nullptr;
      if (sqlite3_prepare_v2(raw_.db(), t_.selectCopy.c_str(), -1, &copy, nullptr) != SQLITE_OK)
        return raw_.rollback(error);
      int step;
      while ((step = sqlite3_step(copy)) == SQLITE_ROW) {
        // The pointer is valid only until the next step, so the text is copied into the Definition
        // at once. A NULL name becomes an empty string.
        const unsigned char* name = sqlite3_column_text(copy, 1);
        definitions.push_back(
            Definition{sqlite3_column_int64(copy, 0), sqlite3_column_int64(copy, 2),
                       sqlite3_column_int64(copy, 3), sqlite3_column_int64(copy, 4),
                       sqlite3_column_int64(copy, 5), sqlite3_column_int64(copy, 6),
                       name == nullptr ? std::string() : reinterpret_cast<const char*>(name)});
      }
      // Finalized before the check so that both outcomes release it. An open SELECT on the copy
      // would also make the DROP TABLE at the end fail.
      sqlite3_finalize(copy);
      if (step != SQLITE_DONE) return raw_.rollback(error);
    }
    // One reservation of the counter for all definitions.
    zrbench::sqliteBindText(readCounter_, 1, "MIDDEF");
    // The counter row must exist already, otherwise the whole step is rolled back; prepareEngine
    // creates it by taking one id.
    if (sqlite3_step(readCounter_) != SQLITE_ROW) return raw_.rollback(error);
    const int64_t last = sqlite3_column_int64(readCounter_, 0);
    sqlite3_reset(readCounter_);
    // Reserves a block by moving the counter once. With a counter of 10 and three definitions it
    // becomes 13, and the loop below hands out 11, 12 and 13.
    sqlite3_bind_int64(moveCounter_, 1, last + static_cast<int64_t>(definitions.size()));
    zrbench::sqliteBindText(moveCounter_, 2, "MIDDEF");
    sqlite3_bind_int64(moveCounter_, 3, last);
    if (!raw_.done(moveCounter_, error)) return raw_.rollback(error);
    int64_t id = last;
    for (const Definition& d : definitions) {
      sqlite3_bind_int64(insertDefinition_, 1, d.ident);
      zrbench::sqliteBindText(insertDefinition_, 2, d.name);
      sqlite3_bind_int64(insertDefinition_, 3, d.created);
      sqlite3_bind_int64(insertDefinition_, 4, d.deleted);
      sqlite3_bind_int64(insertDefinition_, 5, d.modified);
      sqlite3_bind_int64(insertDefinition_, 6, d.project);
      sqlite3_bind_int64(insertDefinition_, 7, d.sampling);
      // Incremented before use, so the first id is one above the old counter and the last equals
      // the new counter value.
      sqlite3_bind_int64(insertDefinition_, 8, ++id);
      if (!raw_.done(insertDefinition_, error)) return raw_.rollback(error);
    }
    // The statement has no WHERE, so it must come after all inserts to reach every definition.
    zrbench::sqliteBindText(setLocale_, 1, "ENUSA");
    if (!raw_.done(setLocale_, error)) return raw_.rollback(error);
    // Maps identification, project and sampling type to the IDVALRIDs of the values that carry
    // them. The vector allows several values for one definition. Seeded row 25, for example, is
    // stored as key (25, 5, 1) with the one value 25.
    std::map<ValueKey, std::vector<int64_t>> values;
    int step;
    while ((step = sqlite3_step(selectValues_)) == SQLITE_ROW) {
      values[{sqlite3_column_int64(selectValues_, 1), sqlite3_column_int64(selectValues_, 2),
              sqlite3_column_int64(selectValues_, 3)}]
          .push_back(sqlite3_column_int64(selectValues_, 0));
    }
    sqlite3_reset(selectValues_);
    if (step != SQLITE_DONE) return raw_.rollback(error);
    // Maps IDVALRID to the new definition id. If two definitions share a key, emplace keeps the
    // first one read, so each value is updated at most once.
    std::map<int64_t, int64_t> relinked;
    while ((step = sqlite3_step(selectDefinitions_)) == SQLITE_ROW) {
      // A sampling type of 1 stays 1 and everything else, NULL included, becomes 0. Without this a
      // definition with another type could not meet the values, whose keys hold only 0 or 1.
      const auto found = values.find({sqlite3_column_int64(selectDefinitions_, 0),
                                      sqlite3_column_int64(selectDefinitions_, 1),
                                      sqlite3_column_int64(selectDefinitions_, 2) == 1 ? 1 : 0});
      if (found == values.end()) continue;
      for (int64_t value : found->second)
        relinked.emplace(value, sqlite3_column_int64(selectDefinitions_, 3));
    }
    sqlite3_reset(selectDefinitions_);
    if (step != SQLITE_DONE) return raw_.rollback(error);
    // All matches are settled before the first update because new ids come from the same number
    // range as old IDENT_IDs. A value moved to id 12 could otherwise be taken for one that still
    // belongs to the old definition 12. Updating by IDVALRID avoids that.
    for (const auto& [value, definition] : relinked) {
      sqlite3_bind_int64(updateValue_, 1, definition);
      sqlite3_bind_int64(updateValue_, 2, value);
      if (!raw_.done(updateValue_, error)) return raw_.rollback(error);
    }
    // The copy is dropped after the commit, as a statement of its own. If only the drop fails, the
    // step reports failure although the new ids are stored, and the next run removes the copy
    // through dropCopy.
    return exec("COMMIT", error) && exec("DROP TABLE " + t_.tmpZa, error);
  }

 private:
  Texts t_;
  zrbench::SqliteRaw raw_;
  // Null until open prepares them, then reused by every iteration.
  sqlite3_stmt* selectRules_ = nullptr;
  sqlite3_stmt* updateRule_ = nullptr;
  sqlite3_stmt* countLinked_ = nullptr;
  sqlite3_stmt* readCounter_ = nullptr;
  sqlite3_stmt* moveCounter_ = nullptr;
  sqlite3_stmt* insertDefinition_ = nullptr;
  sqlite3_stmt* setLocale_ = nullptr;
  sqlite3_stmt* selectValues_ = nullptr;
  sqlite3_stmt* selectDefinitions_ = nullptr;
  sqlite3_stmt* updateValue_ = nullptr;
};

// One PGresult, cleared at the end.
struct PgResult {
  explicit PgResult(PGresult* r) : result(r) {}
  // PQclear accepts null, so a failed call that returned no result needs no special case.
  ~PgResult() { PQclear(result); }
  // The object owns its result, and a copy would clear the same result twice.
  PgResult(const PgResult&) = delete;
  PgResult& operator=(const PgResult&) = delete;
  // Fills in the server's message only when error is still empty, so an earlier message survives.
  // A null result fails without touching error.
  bool ok(ExecStatusType status, std::string* error) const {
    if (result != nullptr && PQresultStatus(result) == status) return true;
    if (result != nullptr && error->empty()) *error = PQresultErrorMessage(result);
    return false;
  }
  // Results arrive as text. For an SQL NULL PQgetvalue returns an empty string, which becomes 0
  // here, the same as sqlite3_column_int64 gives.
  int64_t integer(int row, int column) const { return std::atoll(PQgetvalue(result, row, column)); }
  PGresult* result;
};

// Runs the same two steps over a libpq connection that it borrows and never closes. Two objects,
// one with savepoints and one without, share that connection and its prepared statements, so a
// step must not leave a transaction open behind it.
class RawPostgres final : public RawSide {
 public:
  RawPostgres(PGconn* connection, bool savepoints)
      : connection_(connection), savepoints_(savepoints) {}

  // The statements are prepared once on the connection, by the first of its two sides.
  bool open(const Texts& texts, bool prepare, std::string* error) {
    // Copied before the early return, since the side that prepares nothing still needs the texts
    // of the statements over the copy.
    t_ = texts;
    // Prepared statement names belong to the connection, and PostgreSQL refuses to prepare the
    // same name twice.
    if (!prepare) return true;
    for (const auto& [name, sql] :
         {std::pair<const char*, const std::string&>{"selectRules", t_.selectRules},
          {"updateRule", t_.updateRule},
          {"countLinked", t_.countLinked},
          {"readCounter", t_.readCounter},
          {"moveCounter", t_.moveCounter},
          {"insertDefinition", t_.insertDefinition},
          {"setLocale", t_.setLocale},
          {"selectValues", t_.selectValues},
          {"selectDefinitions", t_.selectDefinitions},
          {"updateValue", t_.updateValue}}) {
      // PostgreSQL wants numbered markers, so "SET RU_UUID = ? WHERE RU_ID = ?" has to reach it as
      // $1 and $2.
      if (!zrbench::pgPrepare(connection_, name, zrbench::pgNumberedMarkers(sql), error))
        return false;
    }
    return true;
  }

  // Sends the text as it is, without a savepoint even on the savepoint side. BEGIN, COMMIT and
  // ROLLBACK depend on that.
  bool exec(const std::string& sql, std::string* error) override {
    return zrbench::pgCommand(connection_, sql, error);
  }

  bool ruleUUIDs(std::string* error) override {
    if (!exec("BEGIN", error)) return false;
    // The ids stay text because they go straight back as text parameters, which saves two
    // conversions a rule.
    std::vector<std::string> ids;
    {
      PgResult rules(run("selectRules", {}, error));
      // The ids are copied out within this block, so the result is freed before the updates begin.
      if (!rules.ok(PGRES_TUPLES_OK, error)) return rollback();
      const int count = PQntuples(rules.result);
      ids.reserve(static_cast<size_t>(count));
      for (int r = 0; r < count; ++r) ids.emplace_back(PQgetvalue(rules.result, r, 0));
    }
    for (const std::string& id : ids) {
      const ZrbString uuid = zrbGetUUID();
      PgResult updated(run("updateRule", {uuid.c_str(), id.c_str()}, error));
      if (!updated.ok(PGRES_COMMAND_OK, error)) return rollback();
    }
    return exec("COMMIT", error);
  }

  // Takes the same path as the SQLite side, with each statement between BEGIN and COMMIT under a
  // savepoint if this side uses them. Each PgResult sits in its own block or loop pass so that its
  // memory goes as soon as the rows are copied.
  bool relink(std::string* error) override {
    {
      // Outside the transaction, so never under a savepoint.
      PgResult linked(zrbench::pgExec(connection_, "countLinked", {}, false, error));
      if (!linked.ok(PGRES_TUPLES_OK, error)) return false;
      if (linked.integer(0, 0) > 0) return true;
    }
    if (!exec("BEGIN", error)) return false;
    if (!command(t_.dropCopy, error) || !command(t_.createCopy, error) ||
        !command(t_.fillCopy, error) || !command(t_.emptyDefinitions, error))
      return rollback();
    std::vector<Definition> definitions;
    {
      PgResult copy(query(t_.selectCopy, error));
      if (!copy.ok(PGRES_TUPLES_OK, error)) return rollback();
      const int count = PQntuples(copy.result);
      definitions.reserve(static_cast<size_t>(count));
      for (int r = 0; r < count; ++r) {
        definitions.push_back(Definition{copy.integer(r, 0), copy.integer(r, 2), copy.integer(r, 3),
                                         copy.integer(r, 4), copy.integer(r, 5), copy.integer(r, 6),
                                         PQgetvalue(copy.result, r, 1)});
      }
    }
    int64_t id = 0;
    {
      // One reservation of the counter for all definitions.
      PgResult counter(run("readCounter", {"MIDDEF"}, error));
      // Exactly one counter row is required; with none, integer(0, 0) would read a row that does
      // not exist.
      if (!counter.ok(PGRES_TUPLES_OK, error) || PQntuples(counter.result) != 1) return rollback();
      id = counter.integer(0, 0);
      const std::string last = std::to_string(id);
      const std::string next = std::to_string(id + static_cast<int64_t>(definitions.size()));
      // The parameters follow the markers: new value, key, old value. With a counter of 10 and
      // three definitions that is 13, MIDDEF, 10.
      PgResult moved(run("moveCounter", {next.c_str(), "MIDDEF", last.c_str()}, error));
      if (!moved.ok(PGRES_COMMAND_OK, error)) return rollback();
    }
    for (const Definition& d : definitions) {
      // Holds the texts so that the pointers passed below stay valid during the call. The name is
      // not among them: it goes between v[0] and v[1], as the column order demands, and the new id
      // in v[6] comes last.
      const std::string v[] = {std::to_string(d.ident),   std::to_string(d.created),
                               std::to_string(d.deleted), std::to_string(d.modified),
                               std::to_string(d.project), std::to_string(d.sampling),
                               std::to_string(++id)};
      PgResult inserted(run("insertDefinition",
                            {v[0].c_str(), d.name.c_str(), v[1].c_str(), v[2].c_str(), v[3].c_str(),
                             v[4].c_str(), v[5].c_str(), v[6].c_str()},
                            error));
      if (!inserted.ok(PGRES_COMMAND_OK, error)) return rollback();
    }
    {
      PgResult locale(run("setLocale", {"ENUSA"}, error));
      if (!locale.ok(PGRES_COMMAND_OK, error)) return rollback();
    }
    std::map<ValueKey, std::vector<int64_t>> values;
    {
      PgResult rows(run("selectValues", {}, error));
      if (!rows.ok(PGRES_TUPLES_OK, error)) return rollback();
      for (int r = 0, n = PQntuples(rows.result); r < n; ++r) {
        values[{rows.integer(r, 1), rows.integer(r, 2), rows.integer(r, 3)}].push_back(
            rows.integer(r, 0));
      }
    }
    std::map<int64_t, int64_t> relinked;
    {
      PgResult rows(run("selectDefinitions", {}, error));
      if (!rows.ok(PGRES_TUPLES_OK, error)) return rollback();
      for (int r = 0, n = PQntuples(rows.result); r < n; ++r) {
        // The sampling type is reduced to 1 or 0 as on the SQLite side, so that both engines match
        // the same values.
        const auto found =
            values.find({rows.integer(r, 0), rows.integer(r, 1), rows.integer(r, 2) == 1 ? 1 : 0});
        if (found == values.end()) continue;
        for (int64_t value : found->second) relinked.emplace(value, rows.integer(r, 3));
      }
    }
    // The map runs in ascending IDVALRID order, so both raw sides update the values in the same
    // sequence.
    for (const auto& [value, definition] : relinked) {
      const std::string d = std::to_string(definition), v = std::to_string(value);
      PgResult updated(run("updateValue", {d.c_str(), v.c_str()}, error));
      if (!updated.ok(PGRES_COMMAND_OK, error)) return rollback();
    }
    return exec("COMMIT", error) && exec("DROP TABLE " + t_.tmpZa, error);
  }

 private:
  // Ends the failed transaction, without which PostgreSQL would reject every later command on the
  // shared connection. The outcome of ROLLBACK is dropped so that the caller keeps the first
  // error, and false is returned for direct use in a return.
  bool rollback() {
    std::string ignored;
    exec("ROLLBACK", &ignored);
    return false;
  }
  // A prepared statement, under a savepoint when the side runs them so; null when it failed.
  PGresult* run(const char* name, std::initializer_list<const char*> parameters,
                std::string* error) {
    // The span points into the caller's initializer list, which lives until the end of the calling
    // expression and so outlasts this call.
    return zrbench::pgExec(connection_, name, std::span(parameters.begin(), parameters.size()),
                           savepoints_, error);
  }
  // A statement over the copy, which is made anew each time (so not prepared once): a few a run.
  bool command(const std::string& sql, std::string* error) {
    // The three commands travel in one string and cost one round trip. If the middle one fails,
    // the server skips the rest, and the caller's ROLLBACK also discards the open savepoint.
    return savepoints_
               ? exec("SAVEPOINT zr_statement; " + sql + "; RELEASE SAVEPOINT zr_statement", error)
               : exec(sql, error);
  }
  // Cannot join the commands in one string as command does, because PQexec returns only the last
  // result and the rows would be lost. The caller owns the returned result.
  PGresult* query(const std::string& sql, std::string* error) {
    if (savepoints_ && !exec("SAVEPOINT zr_statement", error)) return nullptr;
    PGresult* result = PQexec(connection_, sql.c_str());
    // After a failed statement PostgreSQL refuses the RELEASE too, so this branch also catches
    // that case. The result is cleared here because the caller gets only null.
    if (savepoints_ && !exec("RELEASE SAVEPOINT zr_statement", error)) {
      PQclear(result);
      return nullptr;
    }
    return result;
  }

  PGconn* connection_;
  bool savepoints_;
  Texts t_;
};

// Holds what one engine needs for all its benchmarks. Members are destroyed in reverse order, so
// the raw sides go first, then the repository, then the admin object it was created through.
struct Engine : zrbench::EngineState {
  ZrReleasePtr<RepositoryAdmin> admin;
  ZrReleasePtr<Repository> repository;
  // Points into repository and owns nothing.
  RepositoryImpl* impl = nullptr;
  std::unique_ptr<RawSide> raw;
  // Stays null on SQLite, which is how seededEngine knows to skip that side.
  std::unique_ptr<RawSide> rawWithSavepoints;
  Texts texts;
  bool server = false;
};

using Setup = zrbench::EnginePlaces<Engine>;
Setup* setup = nullptr;

// count rules without a UUID (kept between iterations: only their UUIDs are emptied again).
bool seedRules(Engine& engine, int64_t count, std::string* error) {
  // Seeds through the plain raw side whichever side is measured, so all sides start from the same
  // rows. RU_UUID is left out of the insert for the step to fill.
  return engine.raw->exec("DELETE FROM " + engine.texts.rule, error) &&
         engine.raw->exec("INSERT INTO " + engine.texts.rule +
                              " (RU_ID, RU_DESC) SELECT n, 'rule ' || n FROM (" +
                              zrbench::seriesQuery(engine.server, count) + ") s",
                          error);
}
bool emptyRuleUUIDs(Engine& engine, std::string* error) {
  return engine.raw->exec("UPDATE " + engine.texts.rule + " SET RU_UUID = NULL", error);
}

// count definitions without an id, in ten projects and both sampling types, each with one value
// whose IDVALRID is the definition's IDENT_ID.
bool seedDefinitions(Engine& engine, int64_t count, std::string* error) {
  // Both inserts use the same expressions for project and sampling type, so each value's key meets
  // exactly its own definition. Row 25 gets project 5 and type 1 in both tables.
  const Texts& t = engine.texts;
  const std::string rows = zrbench::seriesQuery(engine.server, count);
  return engine.raw->exec("DELETE FROM " + t.middef, error) &&
         engine.raw->exec("DELETE FROM " + t.mdefvl, error) &&
         engine.raw->exec(std::string("INSERT INTO ") + t.middef + " (" + kDefinitionColumns +
                              ") SELECT n, 'definition ' || n, 1, 0, 2, n % 10, n % 2 FROM (" +
                              rows + ") s",
                          error) &&
         engine.raw->exec("INSERT INTO " + t.mdefvl +
                              " (IDVALRID, IDENT_ID, IDVAL_ID, IDVAL_VL, PRJ_ID, SMPTYP) SELECT n, "
                              "n, 1, 'value ' || n, n % 10, n % 2 FROM (" +
                              rows + ") s",
                          error);
}
// Takes the ids away again and points every value back at its definition's IDENT_ID.
bool unlinkDefinitions(Engine& engine, std::string* error) {
  const Texts& t = engine.texts;
  // Clearing ID_UID is what makes the next pass do the work, since relink stops early once it
  // counts a positive id. Resetting from IDVALRID works only because seedDefinitions gives both
  // columns the same number.
  return engine.raw->exec("UPDATE " + t.middef + " SET ID_UID = NULL, LOCALE = NULL", error) &&
         engine.raw->exec("UPDATE " + t.mdefvl + " SET IDENT_ID = IDVALRID", error);
}

// Creates the repository, derives the statement texts from it and only then opens the raw sides,
// which prepare against the tables just created. For SQLite the connection string is also the file
// path the raw side opens.
bool prepareEngine(Engine& engine, bool server, const std::string& connection,
                   const std::string& owner, std::string* error) {
  engine.server = server;
  engine.repository.reset(
      zrbench::createRepository(engine.admin, server, connection, owner, error));
  if (engine.repository == nullptr) return false;
  engine.impl = static_cast<RepositoryImpl*>(engine.repository.get());
  engine.texts = textsFor(*engine.impl, server);
  if (server) {
    // The plain side must come first: it prepares the statements on the shared connection, and the
    // savepoint side then uses them without preparing.
    for (bool savepoints : {false, true}) {
      auto raw = std::make_unique<RawPostgres>(setup->place.raw(), savepoints);
      if (!raw->open(engine.texts, !savepoints, error)) return false;
      (savepoints ? engine.rawWithSavepoints : engine.raw) = std::move(raw);
    }
  } else {
    auto raw = std::make_unique<RawSqlite>();
    if (!raw->open(connection, engine.texts, error)) return false;
    engine.raw = std::move(raw);
  }
  // The MIDDEF counter exists as the relink finds it in a repository that has definitions.
  ZrbDatavar id;
  if (!engine.impl->dataAccess()->getNextId(ZrbString("MIDDEF"), &id)) {
    *error = "MIDDEF counter: " + engine.impl->dataAccess()->getLastError().str();
    return false;
  }
  return true;
}

Engine* engineOf(benchmark::State& state) { return zrbench::engineOf(state, setup->engines); }

// Which side of a comparison runs: the library, raw plainly, raw with savepoints (PostgreSQL).
enum Side : int { kLibrary = 0, kRaw = 1, kRawSavepoints = 2 };

// The library side also gets the plain raw side, because seeding and resetting run through it.
// Null is therefore possible only for the savepoint side.
RawSide* rawOf(Engine& engine, int side) {
  return side == kRawSavepoints ? engine.rawWithSavepoints.get() : engine.raw.get();
}

// The engine and raw side of a step's benchmark (its arguments: engine, side, rows), the rows
// seeded; null, the benchmark skipped, when the engine or the side is not there or the seeding
// failed.
Engine* seededEngine(benchmark::State& state, bool (*seed)(Engine&, int64_t, std::string*),
                     RawSide** raw) {
  Engine* engine = engineOf(state);
  if (engine == nullptr) return nullptr;
  *raw = rawOf(*engine, static_cast<int>(state.range(1)));
  std::string error;
  if (*raw == nullptr) {
    state.SkipWithError("only on PostgreSQL");
    return nullptr;
  }
  // Runs once for each benchmark, before its timed loop; between iterations only the changed
  // columns are put back.
  if (!seed(*engine, state.range(2), &error)) {
    state.SkipWithError(error.c_str());
    return nullptr;
  }
  return engine;
}

void BM_RuleUUIDs(benchmark::State& state) {
  RawSide* raw = nullptr;
  Engine* engine = seededEngine(state, seedRules, &raw);
  if (engine == nullptr) return;
  const int side = static_cast<int>(state.range(1));
  const int64_t count = state.range(2);
  std::string error;
  // The first function empties the UUIDs and the second is the step under test. Without the first,
  // later passes would find no rule to change and would measure an empty run.
  zrbench::timeStepsWarm(
      state, error, [&] { return emptyRuleUUIDs(*engine, &error); },
      [&] {
        if (side != kLibrary) return raw->ruleUUIDs(&error);
        // The library keeps its message in the repository object, so it is copied into error for
        // the benchmark to report.
        if (engine->impl->ensureRuleUUIDs()) return true;
        error = "ensureRuleUUIDs: " + engine->impl->getErrorMessage().str();
        return false;
      });
  zrbench::setRate(state, "rules", static_cast<double>(count));
}

// Times the relink on the chosen side and then checks the outcome once with a query, so a fast run
// that linked the wrong rows shows up as an error and not as a good figure.
void BM_Relink(benchmark::State& state) {
  RawSide* raw = nullptr;
  Engine* engine = seededEngine(state, seedDefinitions, &raw);
  if (engine == nullptr) return;
  const int side = static_cast<int>(state.range(1));
  const int64_t count = state.range(2);
  std::string error;
  const bool relinked = zrbench::timeStepsWarm(
      state, error, [&] { return unlinkDefinitions(*engine, &error); },
      [&] {
        if (side != kLibrary) return raw->relink(&error);
        if (engine->impl->relinkIdentityDefinitions()) return true;
        error = "relinkIdentityDefinitions: " + engine->impl->getErrorMessage().str();
        return false;
      });
  // Every value points at its definition's new id.
  if (relinked) {
    int linked = 0;
    ReposDataAccess& data = *engine->impl->dataAccess();
    // Joins each value to the definition whose new id it carries and requires that definition's
    // IDENT_ID to equal the value's IDVALRID, as seeded. With 1,000 rows the count must be 1,000;
    // a value left behind or linked to another definition lowers it.
    if (!data.paramSingleton(
            ZrbString("SELECT COUNT(*) FROM " + engine->texts.mdefvl + " V, " +
                      engine->texts.middef +
                      " D WHERE V.IDENT_ID = D.ID_UID AND D.IDENT_ID = V.IDVALRID"),
            &linked) ||
        linked != count) {
      error = "values linked: " + std::to_string(linked);
    }
  }
  if (relinked && !error.empty()) state.SkipWithError(error.c_str());
  zrbench::setRate(state, "definitions", static_cast<double>(count));
}

// Registers five runs for each row count: library and plain raw on both engines, and raw with
// savepoints on PostgreSQL only. The argument names become part of the benchmark names that
// compareEngine looks up.
void sideArguments(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"engine", "side", "rows"});
  for (int64_t rows : {kSmall, kLarge}) {
    for (int side : {kLibrary, kRaw}) {
      benchmark->Args({kSqlite, side, rows})->Args({kPostgres, side, rows});
    }
    benchmark->Args({kPostgres, kRawSavepoints, rows});
  }
  // Real time is used because on PostgreSQL much of the work happens in the server process, which
  // this process's CPU time would not show.
  benchmark->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
}

BENCHMARK(BM_RuleUUIDs)->Apply(sideArguments);
BENCHMARK(BM_Relink)->Apply(sideArguments);

void compareEngine(int engine, const std::string& name) {
  const bool server = engine == kPostgres;
  // Must give the argument names in the same order and spelling as sideArguments, for example
  // "/engine:0/side:1/rows:1000", or the comparison finds no run.
  const auto at = [&](int side, int64_t rows) {
    return "/engine:" + std::to_string(engine) + "/side:" + std::to_string(side) +
           "/rows:" + std::to_string(rows);
  };
  for (const auto& [function, step, unit] :
       {std::tuple<std::string, std::string, std::string>{"BM_RuleUUIDs", "ensureRuleUUIDs",
                                                          "rules"},
        {"BM_Relink", "relinkIdentityDefinitions", "definitions"}}) {
    for (int64_t rows : {kSmall, kLarge}) {
      const std::string label = name + ", " + step + " over " + std::to_string(rows);
      const double units = static_cast<double>(rows);
      if (server) {
        // On PostgreSQL the 1.5 target applies against the savepoint side, which does the same
        // work for each statement as the library. The plain ratio below has 0 in that place and is
        // only shown beside it.
        zrbench::compare({label + " (raw with savepoints)", function + at(kLibrary, rows),
                          function + at(kRawSavepoints, rows), 1.5, unit, units});
        zrbench::compare({label + " (raw plain)", function + at(kLibrary, rows),
                          function + at(kRaw, rows), 0, unit, units});
      } else {
        zrbench::compare(
            {label, function + at(kLibrary, rows), function + at(kRaw, rows), 1.5, unit, units});
      }
    }
    // With 1,000 and 100,000 rows this is 100, so the target below lets the large run take up to
    // 150 times as long as the small one.
    const double linear = static_cast<double>(kLarge) / static_cast<double>(kSmall);
    // Linear, with the margin of the other targets for the noise of the small run.
    zrbench::compare({name + ", " + step + " large beside small (linear: x" +
                          std::to_string(static_cast<int>(linear)) + ")",
                      function + at(kLibrary, kLarge), function + at(kLibrary, kSmall),
                      linear * 1.5});
    // Has no target. It shows how the raw side itself grows, so that growth caused by the engine
    // can be told from growth caused by the library.
    zrbench::compare({name + ", " + step + " large beside small, raw", function + at(kRaw, kLarge),
                      function + at(kRaw, kSmall)});
  }
}

}  // namespace

// The setup pointer is still null here and is handed over to be filled, since prepareEngine
// already reads setup->place.
int main(int argc, char** argv) {
  return zrbench::runOnEngineConnections(argc, argv, setup, "upgrade.db", "UPGRADE", prepareEngine,
                                         compareEngine);
}
