#ifndef ZORVANEX_BENCH_SUPPORT_BENCH_SUPPORT_H_
#define ZORVANEX_BENCH_SUPPORT_BENCH_SUPPORT_H_

// What every benchmark program shares, so that a new bench file starts from it rather than from a
// copy of another:
//  - sample rows, scaled counts, the loops that write sample rows through a data access;
//  - temporary places on both engines (TempFolder for SQLite files, PgPlace for a schema of its
//    own with a raw libpq connection) and the catalogue tables made in them;
//  - the raw baselines: SqliteRaw (a raw sqlite3 connection whose statements are finalized with
//    it: exec, begin/commit/rollback, done, first, copyRows), the libpq calls (pgCommand,
//    pgPrepare, pgExec/pgRun plainly or under the driver's per-statement savepoint,
//    pgCopyRows), and RawStatements (SqliteStatements, PgStatements): the same numbered
//    statements prepared once on either engine and run with RawValues, on PostgreSQL plain and
//    under savepoints at once (preparePgSides); a program's own raw side opened on its engine
//    (openRawSide); the id counter's statements and next id (counterTexts, sqliteNextId,
//    pgNextId), and ids drawn in blocks as the library draws many in one transaction (IdBlocks);
//  - seeding through a data access (execAll, seriesTable, seriesQuery, prepareStoreFiles); a
//    cursor's rows copied or counted (copyCursorRows, countCursorRows);
//  - a program on both engines (EnginePlaces, EngineState, prepareEngines, engineOf, engineLabels,
//    engineArguments, savepointArguments, sizeArguments, realMilliseconds, manualMicroseconds,
//    rawSideOf, its places and engines made and released by runWithSetup, or at a connection
//    each by runOnEngineConnections);
//  - the timing frame (timeSteps, timeStepsWarm, timeStepsPer, timeEach, timeCount, timeRows,
//    timePerWrite, untimed) and the comparison of each library path with its raw baseline
//    measured in the same run (compare, rateFloor, recordRatio, setRate, PeakMemory).
// A program registers its benchmarks with BENCHMARK, states its comparisons with compare, and calls
// runBenchmarks from main.

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <charconv>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "dataaccess/repos_data_access.h"

namespace zrbench {

// A row count of a program, multiplied by ZR_BENCH_SCALE (a positive number, default 1): a quick
// look at a program runs it with, say, ZR_BENCH_SCALE=0.01. At least 1.
int64_t scaled(int64_t count);

// The sample row i: (integer, text of 20 to 40 bytes, integer, real).
int64_t sampleInt(int64_t i);
std::string sampleText(int64_t i);
int64_t sampleSecondInt(int64_t i);
double sampleReal(int64_t i);
// A text of exactly length bytes of printable ASCII, different for every seed.
std::string sampleLongText(int64_t seed, size_t length);

// Appends the text of a number as raw COPY data carries it (a real in its shortest form that reads
// back exactly).
template <typename T>
void appendNumber(std::string& out, T value) {
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, ec == std::errc() ? end : buffer);
}

// Writes the sample rows 0 .. rows-1 through insert, a prepared INSERT of the four sample columns,
// in one transaction of the data access (rolled back when a row fails): one executeWith a row, or
// byMarker, as the stores' StatementParam binds them, per marker setParameterInfo (its type and
// width) then setParameter, then execute. False with the data access's error when a call failed.
bool insertSampleRows(ReposDataAccess& dataAccess, ReposDataAccessStatement& insert, int64_t rows,
                      std::string* error, bool byMarker = false);
// Writes the same rows through the data access's bulk load into the columns A, S, B, R of table,
// batch rows to a batch (0: the data access's choice). False with its error when a call failed.
bool bulkLoadSampleRows(ReposDataAccess& dataAccess, const char* table, int batch, int64_t rows,
                        std::string* error);

// A fresh folder, removed with everything in it at the end. memoryBacked: in /dev/shm, so that a
// file's syncs cost no disk time (falls back to the temp folder where there is none).
class TempFolder {
 public:
  explicit TempFolder(bool memoryBacked = false);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  bool ok() const { return !path_.empty(); }
  bool isMemoryBacked() const { return memoryBacked_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  // A data access on the SQLite file name in the folder (created by the first); null with the
  // reason in error. The caller owns it.
  ReposDataAccess* newSqliteDataAccess(const std::string& name, std::string* error) const;

 private:
  std::filesystem::path path_;
  bool memoryBacked_ = false;
};

// The server of the tests (ZR_TEST_PG), or empty.
std::string pgServer();

// A schema of its own on the server for one program, dropped with everything in it at the end,
// and a raw libpq connection beside the data access.
class PgPlace {
 public:
  PgPlace() = default;
  ~PgPlace();
  PgPlace(const PgPlace&) = delete;
  PgPlace& operator=(const PgPlace&) = delete;
  // Connects raw and creates the schema ZRBENCH<tag><pid>.
  bool open(const std::string& tag, std::string* error);
  PGconn* raw() const { return raw_; }
  const std::string& schema() const { return schema_; }
  // A data access with the schema (and tablePrefix after it) as its owner prefix.
  ReposDataAccess* newDataAccess(std::string* error, const std::string& tablePrefix = "") const;
  // Runs a command on the raw connection.
  bool run(const std::string& sql, std::string* error) const;

 private:
  PGconn* raw_ = nullptr;
  std::string schema_;
};

// Runs the prepared statement name as the PostgreSQL driver runs a statement inside a
// transaction: SAVEPOINT, the statement and RELEASE sent in one pipelined round trip. The
// statement's own result, which the caller clears; null, with the reason in error, when the
// pipeline could not be sent or the savepoint or its release failed.
PGresult* execPreparedUnderSavepoint(PGconn* connection, const char* name, int count,
                                     const char* const* values, std::string* error);

// Raw libpq, as the baselines run it: a command (false with the server's text in error), a named
// prepared statement, and a prepared query's rows copied into memory as texts (a NULL as none),
// giving the number of rows (-1 with the server's text in error).
bool pgCommand(PGconn* connection, const std::string& sql, std::string* error);
bool pgPrepare(PGconn* connection, const char* name, const std::string& sql, std::string* error);
// Settles the server before a timed write, to be called with the clock stopped: a CHECKPOINT
// writes out the buffers that earlier work on the server left dirty (the programs before this one
// in a bench.sh sequence, the other side's run) and ends a checkpoint already under way, so that
// each side's write starts from the same server state rather than the first paying for what came
// before it. A server that refuses it (a role without the right) is left as it is.
void pgSettle(PGconn* connection);
// sql with its '?' markers numbered as libpq takes them ($1, $2, ...).
std::string pgNumberedMarkers(const std::string& sql);
long pgCopyRows(PGconn* connection, const char* name, std::initializer_list<const char*> parameters,
                std::string* error);
// Rows copied into memory as texts (a NULL as none), as a host reading them keeps them.
using RawRows = std::vector<std::vector<std::optional<std::string>>>;
// Appends every row of a result to rows (the result stays the caller's).
void appendPgRows(const PGresult* result, RawRows* rows);
// Appends the row a statement stands on (after sqlite3_step gave SQLITE_ROW) to rows.
void appendSqliteRow(sqlite3_stmt* statement, RawRows* rows);

// Runs the prepared statement name with values (texts, null for NULL): plainly, or with
// underSavepoint as execPreparedUnderSavepoint runs it. The result when the statement succeeded,
// which the caller clears; null with the server's text in error.
PGresult* pgExec(PGconn* connection, const char* name, std::span<const char* const> values,
                 bool underSavepoint, std::string* error);
// The same with the result cleared; first (when given) receives the first value of the first row
// (left as it was when there is no row).
bool pgRun(PGconn* connection, const char* name, std::initializer_list<const char*> values,
           std::string* error, bool underSavepoint = false, std::string* first = nullptr);
// Copies every value of every row of a result into memory as texts (a NULL as none) and clears
// the result: the number of rows. first (when given and there is a row) receives the first value
// of the first row as an integer.
long pgCopyResultRows(PGresult* result, int64_t* first = nullptr);

// A raw sqlite3 connection on a file, as the baselines run it; the statements it prepares are
// finalized when it is destroyed. Each call that fails leaves sqlite3's text in error and returns
// false (-1 for a count, null for a statement). One thread at a time.
class SqliteRaw {
 public:
  SqliteRaw() = default;
  ~SqliteRaw();
  SqliteRaw(const SqliteRaw&) = delete;
  SqliteRaw& operator=(const SqliteRaw&) = delete;
  // Opens path for reading and writing; create: made when missing; busyMillis above 0 waits that
  // long for a lock another connection holds.
  bool open(const std::string& path, std::string* error, bool create = false, int busyMillis = 0);
  sqlite3* db() const { return db_; }
  // A prepared statement, owned by the connection.
  sqlite3_stmt* prepare(const std::string& sql, std::string* error);
  bool prepare(const std::string& sql, sqlite3_stmt** statement, std::string* error);
  // Runs sql (one or more statements without values); execAll each text in turn.
  bool exec(const std::string& sql, std::string* error) const;
  bool execAll(const std::vector<std::string>& statements, std::string* error) const;
  // BEGIN IMMEDIATE TRANSACTION and COMMIT TRANSACTION.
  bool begin(std::string* error) const;
  bool commit(std::string* error) const;
  // sqlite3's text of the failure that just happened into error; false.
  bool fail(std::string* error) const;
  // The same, then the transaction rolled back; false.
  bool rollback(std::string* error) const;
  // Steps a statement that gives no row, then resets it.
  bool done(sqlite3_stmt* statement, std::string* error) const;
  // Steps a statement to its end and resets it; value receives the first column of its first row
  // as an integer, -1 when there is none (a NULL reads as 0).
  bool first(sqlite3_stmt* statement, long long* value, std::string* error) const;
  // Copies every value of every row into memory as texts (a NULL as none) and resets the
  // statement: the number of rows. first as for pgCopyResultRows.
  long copyRows(sqlite3_stmt* statement, std::string* error, int64_t* first = nullptr) const;

 private:
  sqlite3* db_ = nullptr;
  std::vector<sqlite3_stmt*> statements_;
};
// Binds a text (copied) to the parameter index (from 1).
void sqliteBindText(sqlite3_stmt* statement, int index, std::string_view text);

// One value of a raw statement: NULL (the default), an integer, a real or a text. sqlite3 gets it
// bound as what it is; libpq gets its text (a real in its shortest form that reads back exactly).
class RawValue {
 public:
  RawValue() = default;
  RawValue(int value) : kind_(kInteger), integer_(value) {}        // NOLINT(runtime/explicit)
  RawValue(long value) : kind_(kInteger), integer_(value) {}       // NOLINT(runtime/explicit)
  RawValue(long long value) : kind_(kInteger), integer_(value) {}  // NOLINT(runtime/explicit)
  RawValue(double value) : kind_(kReal), real_(value) {}           // NOLINT(runtime/explicit)
  RawValue(std::string value)                                      // NOLINT(runtime/explicit)
      : kind_(kText), text_(std::move(value)) {}
  RawValue(const char* value) : kind_(kText), text_(value) {}  // NOLINT(runtime/explicit)
  void bind(sqlite3_stmt* statement, int index) const;
  bool isNull() const { return kind_ == kNull; }
  // The text libpq gets (empty for NULL, which goes as a null pointer).
  std::string text() const;

 private:
  enum Kind { kNull, kInteger, kReal, kText } kind_ = kNull;
  long long integer_ = 0;
  double real_ = 0;
  std::string text_;
};

// The same statements prepared once on one engine and run raw by their number (the order of the
// texts they were prepared from), for a baseline that runs a store's own statements. Failures
// leave the engine's text in error. One thread at a time.
class RawStatements {
 public:
  virtual ~RawStatements() = default;
  virtual bool begin(std::string* error) = 0;
  virtual bool commit(std::string* error) = 0;
  // Runs a command that is not one of the statements (no values).
  virtual bool command(const std::string& sql, std::string* error) = 0;
  // Runs a statement; first (when given) receives the first column of the first row as an
  // integer, -1 when there is no row (a NULL reads as 0).
  bool run(int number, std::initializer_list<RawValue> values, long long* first,
           std::string* error) {
    return execute(number, std::span<const RawValue>(values.begin(), values.size()), first, error);
  }
  bool run(int number, const std::vector<RawValue>& values, long long* first, std::string* error) {
    return execute(number, values, first, error);
  }
  // Runs a query and reads every value of every row as text, as a host reading the rows would,
  // without keeping them: the number of rows, -1 on failure.
  virtual long read(int number, const std::vector<RawValue>& values, std::string* error) = 0;
  // Runs a query and copies every value of every row into memory as texts (a NULL as none): the
  // number of rows, -1 on failure.
  virtual long copy(int number, const std::vector<RawValue>& values, std::string* error) = 0;

 protected:
  virtual bool execute(int number, std::span<const RawValue> values, long long* first,
                       std::string* error) = 0;
};

// Statements on a raw sqlite3 connection of their own to a file.
class SqliteStatements final : public RawStatements {
 public:
  bool open(const std::string& path, const std::vector<std::string>& texts, std::string* error,
            int busyMillis = 0);
  bool begin(std::string* error) override { return raw_.begin(error); }
  bool commit(std::string* error) override { return raw_.commit(error); }
  bool command(const std::string& sql, std::string* error) override {
    return raw_.exec(sql, error);
  }
  long read(int number, const std::vector<RawValue>& values, std::string* error) override;
  long copy(int number, const std::vector<RawValue>& values, std::string* error) override {
    return raw_.copyRows(bound(number, values), error);
  }

 protected:
  bool execute(int number, std::span<const RawValue> values, long long* first,
               std::string* error) override;

 private:
  sqlite3_stmt* bound(int number, std::span<const RawValue> values) const;
  SqliteRaw raw_;
  std::vector<sqlite3_stmt*> statements_;
};

// Statements prepared on a raw libpq connection (a PgPlace's) under the names tag0, tag1 ...,
// deallocated when it is destroyed (before the connection closes). With savepoints, each
// statement between begin and commit runs under a savepoint of its own, as the PostgreSQL driver
// runs a statement inside a transaction.
class PgStatements final : public RawStatements {
 public:
  PgStatements(PGconn* connection, std::string tag, bool savepoints = false)
      : connection_(connection), tag_(std::move(tag)), savepoints_(savepoints) {}
  ~PgStatements() override;
  PgStatements(const PgStatements&) = delete;
  PgStatements& operator=(const PgStatements&) = delete;
  // Prepares the texts in order, their '?' markers numbered.
  bool prepare(const std::vector<std::string>& texts, std::string* error);
  bool begin(std::string* error) override;
  bool commit(std::string* error) override;
  bool command(const std::string& sql, std::string* error) override {
    return pgCommand(connection_, sql, error);
  }
  long read(int number, const std::vector<RawValue>& values, std::string* error) override;
  long copy(int number, const std::vector<RawValue>& values, std::string* error) override {
    PGresult* result = exec(number, values, error);
    return result == nullptr ? -1 : pgCopyResultRows(result);
  }

 protected:
  bool execute(int number, std::span<const RawValue> values, long long* first,
               std::string* error) override;

 private:
  PGresult* exec(int number, std::span<const RawValue> values, std::string* error) const;
  PGconn* connection_;
  std::string tag_;
  bool savepoints_;
  bool inTransaction_ = false;
  std::vector<std::string> names_;
};

// The id counter statements over the counter table (UCURID's physical name), with '?' markers,
// as the library runs them: read, a key's values highest first; move, a key's value from one to
// the next (new value, key, old value); readAndMove (PostgreSQL), both in one statement (step,
// key), giving the value moved to.
struct CounterTexts {
  std::string read;
  std::string move;
  std::string readAndMove;
};
CounterTexts counterTexts(const std::string& counters);
// Moves the counter of key on by count (one: as the library hands out a single id), in the
// caller's transaction: on raw sqlite3 through read and move (prepared from counterTexts), on libpq
// through the prepared readAndMove statement name (plainly or under the driver's per-statement
// savepoint). The value moved to (with count one, the id handed out); -1 with the reason in error.
long long sqliteNextId(const SqliteRaw& raw, sqlite3_stmt* read, sqlite3_stmt* move,
                       const char* key, std::string* error, long long count = 1);
long long pgNextId(PGconn* connection, const char* name, const char* key, bool underSavepoint,
                   std::string* error, long long count = 1);

// Ids a transaction of the library reserves at once for a key it draws many ids of.
constexpr long long kIdBlock = 100;

// The ids of counter keys a raw transaction draws many of, drawn as a careful program draws them:
// the first id of a key moves its counter on by a block of kIdBlock ids in one statement, the ids
// are handed out of the block in memory, and the next block is reserved when it is used up. Before
// the commit, settle sets each counter back to the last id handed out (guarded on the block's end),
// so that it ends where one move per id would have left it. Moving one row once per id would leave
// a version of it per id that the server walks until the transaction ends. One transaction at a
// time, one thread.
class IdBlocks {
 public:
  // Moves the counter of key on by count: the value moved to; -1 with the reason in error.
  using Reserve = std::function<long long(const char* key, long long count, std::string* error)>;
  // Sets the counter of key to last where it stands at reserved; false with the reason in error.
  using SetBack =
      std::function<bool(const char* key, long long last, long long reserved, std::string* error)>;
  IdBlocks(Reserve reserve, SetBack setBack)
      : reserve_(std::move(reserve)), setBack_(std::move(setBack)) {}
  // The next id of key; -1 with the reason in error.
  long long next(const char* key, std::string* error);
  // Sets every counter back to the last id handed out and forgets the blocks, before the commit;
  // false with the reason in error (the blocks forgotten all the same).
  bool settle(std::string* error);
  // Forgets the blocks without touching the counters: after a rollback, which took them back.
  void forget() { blocks_.clear(); }

 private:
  struct Block {
    long long next = 0;      // the next id to hand out
    long long reserved = 0;  // the block's last id, where the counter stands
  };
  Reserve reserve_;
  SetBack setBack_;
  std::map<std::string, Block, std::less<>> blocks_;
};
// IdBlocks over a program's counter statements: on raw sqlite3 read and move (prepared from
// counterTexts); on libpq the prepared statements readAndMove and move, under the driver's
// per-statement savepoint while *savepoints is true (the flag stays the caller's); through
// RawStatements the statements numbered readAndMove and move.
IdBlocks sqliteIdBlocks(const SqliteRaw& raw, sqlite3_stmt* read, sqlite3_stmt* move);
IdBlocks pgIdBlocks(PGconn* connection, const char* readAndMove, const char* move,
                    const bool* savepoints);
IdBlocks rawIdBlocks(RawStatements& statements, int readAndMove, int move);

// Opens a program's raw side on the engine it runs on, into raw (the program's raw side base): on
// PostgreSQL (server) a PostgresSide(connection) opened with texts, else a SqliteSide opened on the
// file path with texts. False, raw left as it was, with the reason in error.
template <typename SqliteSide, typename PostgresSide, typename Side, typename Texts>
bool openRawSide(std::unique_ptr<Side>& raw, bool server, PGconn* connection,
                 const std::string& path, const Texts& texts, std::string* error) {
  if (server) {
    auto side = std::make_unique<PostgresSide>(connection);
    if (!side->open(texts, error)) return false;
    raw = std::move(side);
  } else {
    auto side = std::make_unique<SqliteSide>();
    if (!side->open(path, texts, error)) return false;
    raw = std::move(side);
  }
  return true;
}

// The same statements prepared twice on a raw libpq connection, named "plain<suffix>" and
// "saved<suffix>": plain, and under the driver's per-statement savepoints (withSavepoints). Both
// left as they were, with the reason in error, when a prepare failed.
bool preparePgSides(PGconn* connection, const std::string& suffix,
                    const std::vector<std::string>& texts, std::unique_ptr<RawStatements>& plain,
                    std::unique_ptr<RawStatements>& withSavepoints, std::string* error);

// The SQLite side of a store benchmark: a fresh memory-backed folder into folder, the library's
// data access on its file store.db into dataAccess, and the raw side's file raw.db given the same
// tables by makeTables through a data access of its own (then left to raw sqlite3). False with
// the reason in error.
bool prepareStoreFiles(std::unique_ptr<TempFolder>& folder, ReposDataAccessPtr& dataAccess,
                       const std::function<bool(ReposDataAccess&, std::string*)>& makeTables,
                       std::string* error);

// Runs each statement through the data access (paramExec, no values); false with the statement
// and the data access's error.
bool execAll(ReposDataAccess& dataAccess, const std::vector<std::string>& statements,
             std::string* error);
// The numbers 1 .. count on either engine (server: PostgreSQL), for seeding rows with one
// INSERT ... SELECT: seriesTable as a table N with the column I, to stand after FROM;
// seriesQuery as a query of the column n.
std::string seriesTable(bool server, int64_t count);
std::string seriesQuery(bool server, int64_t count);

// Copies every value of every row of a library cursor into memory as texts (a NULL as none), as
// a host reading the rows would, and releases the cursor: the number of rows, -1 for a null cursor.
long copyCursorRows(ReposDataAccessCursor* cursor);

// Steps through every row of a library cursor without reading its values and releases it: the
// number of rows, 0 for a null cursor.
long countCursorRows(ReposDataAccessCursor* cursor);

// Creates catalogue tables (UCURID, BIGSTR, KEYVAL ...) through a data access, as a repository
// holds them.
bool createCatalogTables(ReposDataAccess& dataAccess, std::initializer_list<std::string_view> keys,
                         std::string* error);
bool createCatalogTables(ReposDataAccess& dataAccess, std::span<const std::string_view> keys,
                         std::string* error);

// Creates the indexes the shipped table sets (etc/reposcreate) give the tables of keys in a new
// repository, so that a benchmark's tables are indexed as a repository's are.
bool createShippedIndexes(ReposDataAccess& dataAccess, std::span<const std::string_view> keys,
                          std::string* error);

// The process's peak resident memory from construction on, above what it held then. Reported by
// setPeakMemory as the counter "peak_MB".
class PeakMemory {
 public:
  PeakMemory();
  double megabytes() const;

 private:
  long baseKilobytes_ = 0;
};
void setPeakMemory(benchmark::State& state, const PeakMemory& peak);

// Sets the rate counter "<unit>/s" of a benchmark doing units of work per iteration.
void setRate(benchmark::State& state, const std::string& unit, double units);

// A program on both engines: each benchmark's first argument names the engine it runs on.
enum EngineIndex : int { kSqliteEngine = 0, kPostgresEngine = 1 };
// Each engine with its name in the comparison labels ("SQLite file", "PostgreSQL").
const std::vector<std::pair<int, std::string>>& engineLabels();
// What each engine of such a program keeps besides its own parts (a program's engine struct
// derives from it): whether its setup succeeded, and why not.
struct EngineState {
  bool ready = false;
  std::string skipReason;
};
// Runs the setup of each engine, SQLite then PostgreSQL (a server the tests name, see pgServer);
// one that fails leaves its reason, with which that engine's benchmarks skip, and the program
// goes on. The engines as a pair, or as the array a benchmark's first argument indexes.
template <typename Engine>
void prepareEngines(Engine& sqliteEngine, Engine& postgresEngine,
                    const std::function<bool(std::string*)>& sqlite,
                    const std::function<bool(std::string*)>& postgres) {
  std::string error;
  sqliteEngine.ready = sqlite(&error);
  if (!sqliteEngine.ready) sqliteEngine.skipReason = "SQLite setup: " + error;
  error.clear();
  postgresEngine.ready = postgres(&error);
  if (!postgresEngine.ready) postgresEngine.skipReason = error;
}
template <typename Engine>
void prepareEngines(Engine (&engines)[2], const std::function<bool(std::string*)>& sqlite,
                    const std::function<bool(std::string*)>& postgres) {
  prepareEngines(engines[kSqliteEngine], engines[kPostgresEngine], sqlite, postgres);
}
// The engine of a benchmark's first argument; null, the benchmark skipped with the reason, when
// that engine's setup failed.
template <typename Engine>
Engine* engineOf(benchmark::State& state, Engine (&engines)[2]) {
  Engine& engine = engines[state.range(0)];
  if (engine.ready) return &engine;
  state.SkipWithError(engine.skipReason.c_str());
  return nullptr;
}

// One comparison printed after the run: a library benchmark beside its raw baseline, both named
// as "function" or "function/args" (args as Google Benchmark prints them). The ratio is library
// time over raw time; target (when above 0) is what it should stay within. memoryTarget (when
// above 0) compares the "peak_MB" counters of the two as well.
struct Comparison {
  std::string label;
  std::string library;
  std::string raw;
  double target = 0;
  std::string unit = "rows";
  double unitsPerIteration = 0;
  double memoryTarget = 0;
};
void compare(Comparison comparison);

// A floor printed after the comparisons: the rate of one benchmark (named as for Comparison),
// unitsPerIteration units an iteration as "<unit>/s", that should stay at least minimum. Written
// to ZR_BENCH_RATIOS as a line whose target is a minimum.
struct RateFloor {
  std::string label;
  std::string benchmark;
  double minimum = 0;
  std::string unit = "rows";
  double unitsPerIteration = 1;
};
void rateFloor(RateFloor floor);

// Appends one line to the file ZR_BENCH_RATIOS names (nothing when it names none), as
// scripts/bench.sh reads it: program, label, value (a ratio, or a rate for a minimum; "-" when not
// measured), target (0: none) and "max" (the value stays within the target) or "min" (the value
// stays at least at it), separated by tabs. Comparisons and floors are recorded by runBenchmarks;
// a program adds a line of its own through it.
void recordRatio(const std::string& program, const std::string& label, std::optional<double> value,
                 double target, bool minimum = false);

// How much a path's time may grow beyond linear in its size: a growth line's target is this
// times the linear ratio of the two sizes.
constexpr double kGrowthBeyondLinear = 1.3;

// Runs setup, the benchmarks selected on the command line, the comparisons and teardown. Returns
// the exit code of the program (1 when setup failed). The benchmarks run engine by engine: every
// one on the SQLite file (and every one of no engine) in the order registered, then every one on
// PostgreSQL, so that no SQLite run meets the server still writing out another run's rows.
// (--benchmark_out, which the passes would each rewrite, is not supported; the console and the
// ratio file carry the results.)
int runBenchmarks(int argc, char** argv, const std::function<bool(std::string*)>& setup,
                  const std::function<void()>& teardown);

// The places of a program on both engines (a folder for its SQLite files, a schema of its own on
// the server) and its engines; the engines, declared last, go first.
template <typename Engine>
struct EnginePlaces {
  std::unique_ptr<TempFolder> folder;
  PgPlace place;
  Engine engines[2];
};

// Argument sets of a program on both engines, named as its benchmarks' names carry them:
// "engine", each engine once; "engine" and "savepoints", each engine plain and, for a raw side,
// PostgreSQL under the driver's per-statement savepoints; "engine" and name, each engine at each
// of the sizes in turn (or only the engines named). realMilliseconds: milliseconds of real time
// over a fixed number of iterations (the benchmark, for more settings).
benchmark::internal::Benchmark* engineArguments(benchmark::internal::Benchmark* benchmark);
benchmark::internal::Benchmark* savepointArguments(benchmark::internal::Benchmark* benchmark,
                                                   bool rawSide);
benchmark::internal::Benchmark* sizeArguments(benchmark::internal::Benchmark* benchmark,
                                              const char* name,
                                              std::initializer_list<int64_t> sizes,
                                              std::initializer_list<int> engines = {
                                                  kSqliteEngine, kPostgresEngine});
// The arguments of a run of sizeArguments as its benchmark's name carries them:
// "/engine:<engine>/<name>:<size>".
std::string sizeArgs(int engine, const char* name, int64_t size);
benchmark::internal::Benchmark* realMilliseconds(benchmark::internal::Benchmark* benchmark,
                                                 int iterations);
// Manual time (the benchmark reports each iteration's time itself, as timeStepsPer does) in
// microseconds over a fixed number of iterations.
benchmark::internal::Benchmark* manualMicroseconds(benchmark::internal::Benchmark* benchmark,
                                                   int iterations = 1);
// realMilliseconds, then (when repetitions is above 0) that many repetitions, of which the
// comparisons take the median.
benchmark::internal::Benchmark* timedRuns(benchmark::internal::Benchmark* benchmark, int iterations,
                                          int repetitions = 0);

// The argument sets as a benchmark applies them (BENCHMARK(BM_x)->Apply(zrbench::engineRuns<5>)),
// each with its runs timed by timedRuns: each engine once (engineRuns); each engine plain, the
// library side of a write (writeRuns); each engine plain and PostgreSQL under the driver's
// per-statement savepoints, the raw side of the same write (rawWriteRuns). A set of sizes, scaled
// as the program scales them, goes through sizeRuns from a program's own one-line function.
template <int Iterations = 1, int Repetitions = 0>
void engineRuns(benchmark::internal::Benchmark* benchmark) {
  timedRuns(engineArguments(benchmark), Iterations, Repetitions);
}
template <int Iterations = 1, int Repetitions = 0>
void writeRuns(benchmark::internal::Benchmark* benchmark) {
  timedRuns(savepointArguments(benchmark, false), Iterations, Repetitions);
}
template <int Iterations = 1, int Repetitions = 0>
void rawWriteRuns(benchmark::internal::Benchmark* benchmark) {
  timedRuns(savepointArguments(benchmark, true), Iterations, Repetitions);
}
inline void sizeRuns(benchmark::internal::Benchmark* benchmark, const char* name,
                     std::initializer_list<int64_t> sizes, int iterations = 1, int repetitions = 0,
                     std::initializer_list<int> engines = {kSqliteEngine, kPostgresEngine}) {
  timedRuns(sizeArguments(benchmark, name, sizes, engines), iterations, repetitions);
}

// The raw side a benchmark's second argument asks for: plain (0) or under the driver's
// per-statement savepoints (1); null, the benchmark skipped, when the engine has no such side
// (savepoints are a PostgreSQL side).
template <typename Raw>
Raw* rawSideOf(benchmark::State& state, const std::unique_ptr<Raw>& plain,
               const std::unique_ptr<Raw>& withSavepoints) {
  Raw* raw = state.range(1) != 0 ? withSavepoints.get() : plain.get();
  if (raw == nullptr) state.SkipWithError("only on PostgreSQL");
  return raw;
}

// The timing frame of a benchmark on manual time (UseManualTime) whose time is reported per unit
// of work: each iteration runs reset, then step alone measured, its time over units reported as
// the iteration's, then undo; reset and undo (nullptr: not run) stand outside the measured time
// without the clock being paused. Each is a call returning false on failure, having left its
// reason in error; the first that fails ends the loop and the benchmark skips with error. True
// when every call succeeded.
template <typename Reset, typename Step, typename Undo = std::nullptr_t>
bool timeStepsPer(benchmark::State& state, const std::string& error, double units, Reset&& reset,
                  Step&& step, Undo&& undo = nullptr) {
  bool ok = true;
  for (auto _ : state) {
    if constexpr (!std::is_null_pointer_v<std::decay_t<Reset>>) {
      if (!(ok = reset())) break;
    }
    const auto start = std::chrono::steady_clock::now();
    ok = step();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(elapsed.count() / units);
    if (!ok) break;
    if constexpr (!std::is_null_pointer_v<std::decay_t<Undo>>) {
      if (!(ok = undo())) break;
    }
  }
  if (!ok) state.SkipWithError(error.c_str());
  return ok;
}

// Times count writes in one transaction an iteration and reports the time per write (the
// benchmark runs on manual time, UseManualTime): begin, write(i) for i from 0 up to count or the
// first that fails, commit. A failure skips the benchmark with failure. The rate counter
// "<unit>/s" counts one unit a write.
template <typename Write, typename Begin, typename Commit>
void timePerWrite(benchmark::State& state, int count, const std::string& unit, const char* failure,
                  Write&& write, Begin&& begin, Commit&& commit) {
  timeStepsPer(state, failure, count, nullptr, [&] {
    bool ok = begin();
    for (int i = 0; ok && i < count; ++i) ok = write(i);
    return commit() && ok;
  });
  setRate(state, unit, 1.0);
}

// The timing frame of a benchmark whose timed step changes what it runs on. Each iteration runs
// reset with the clock stopped (so that every timed run finds the same rows), step with the clock
// running, then undo with the clock stopped; reset or undo given as nullptr is not run, and the
// clock is then not stopped for it. Each is a call returning false on failure, having left its
// reason in error; the first that fails ends the loop and the benchmark skips with error. True when
// every call succeeded.
template <typename Reset, typename Step, typename Undo = std::nullptr_t>
bool timeSteps(benchmark::State& state, const std::string& error, Reset&& reset, Step&& step,
               Undo&& undo = nullptr) {
  bool ok = true;
  for (auto _ : state) {
    if constexpr (!std::is_null_pointer_v<std::decay_t<Reset>>) {
      state.PauseTiming();
      ok = reset();
      state.ResumeTiming();
      if (!ok) break;
    }
    if (!(ok = step())) break;
    if constexpr (!std::is_null_pointer_v<std::decay_t<Undo>>) {
      state.PauseTiming();
      ok = undo();
      state.ResumeTiming();
      if (!ok) break;
    }
  }
  if (!ok) state.SkipWithError(error.c_str());
  return ok;
}

// Runs call (returning what it returns) with the clock stopped, for a step of its own inside a
// timed run.
template <typename Call>
auto untimed(benchmark::State& state, Call&& call) {
  state.PauseTiming();
  auto result = call();
  state.ResumeTiming();
  return result;
}

// The plainest frame: step alone, timed once an iteration (timeSteps without reset or undo), and
// the rate counter "<unit>/s" at units an iteration.
template <typename Step>
bool timeEach(benchmark::State& state, const std::string& error, const std::string& unit,
              double units, Step&& step) {
  const bool ok = timeSteps(state, error, nullptr, step);
  setRate(state, unit, units);
  return ok;
}

// timeEach of a read giving a count (-1 on failure, having left its reason in error): the last
// count as the counter named counter, the rate "<unit>/s" at units an iteration.
template <typename Read>
bool timeCount(benchmark::State& state, const std::string& error, const std::string& counter,
               const std::string& unit, double units, Read&& read) {
  long count = 0;
  const bool ok = timeEach(state, error, unit, units, [&] { return (count = read()) >= 0; });
  state.counters[counter] = static_cast<double>(count);
  return ok;
}

// timeSteps after a first reset and step run untimed, so that no timed run (neither the library's
// nor the raw one) meets freshly written rows first.
template <typename Reset, typename Step>
bool timeStepsWarm(benchmark::State& state, const std::string& error, Reset&& reset, Step&& step) {
  if (!reset() || !step()) {
    state.SkipWithError(error.c_str());
    return false;
  }
  return timeSteps(state, error, reset, step);
}

// Runs read (the number of rows it read, -1 on failure) once an iteration; the rate counter
// "<unit>/s" counts units an iteration. A last count other than expected skips the benchmark with
// the count and error's text (when given).
template <typename Read>
void timeRows(benchmark::State& state, long expected, Read&& read, const std::string* error,
              const std::string& unit, double units) {
  long rows = 0;
  for (auto _ : state) rows = read();
  if (rows != expected) {
    state.SkipWithError(
        ("rows: " + std::to_string(rows) + (error != nullptr ? *error : std::string())).c_str());
  }
  setRate(state, unit, units);
}

// Runs a program whose places and engines live in a Setup made here (current, the program's own
// pointer, points at it meanwhile) and destroyed after the benchmarks, its members in reverse of
// their declaration: engines declared after the places they use go first. prepare sets the
// engines up and states the comparisons (false stops the program); report (when given) prints what
// the program adds after the comparisons, before the Setup goes.
template <typename Setup>
int runWithSetup(int argc, char** argv, Setup*& current,
                 const std::function<bool(Setup&, std::string*)>& prepare,
                 const std::function<void()>& report = nullptr) {
  auto state = std::make_unique<Setup>();
  current = state.get();
  return runBenchmarks(
      argc, argv, [&](std::string* error) { return prepare(*state, error); },
      [&] {
        if (report) report();
        state.reset();
        current = nullptr;
      });
}

// Runs a program whose engines each stand at a connection (Setup: an EnginePlaces, or a struct with
// the same folder, place and engines): the SQLite engine on the file named file in a fresh
// memory-backed folder (owner ""), the PostgreSQL engine on the tests' server in a schema of its
// own named after tag (owner "SCHEMA."), each set up by prepare(engine, server, connection, owner,
// error) as prepareEngines runs it; then compareEngine(engine, label) for each of engineLabels
// states the comparisons. report as for runWithSetup.
template <typename Setup, typename Prepare, typename CompareEngine>
int runOnEngineConnections(int argc, char** argv, Setup*& current, const std::string& file,
                           const std::string& tag, Prepare&& prepare, CompareEngine&& compareEngine,
                           const std::function<void()>& report = nullptr) {
  return runWithSetup<Setup>(
      argc, argv, current,
      [&](Setup& state, std::string*) {
        prepareEngines(
            state.engines,
            [&](std::string* error) {
              state.folder = std::make_unique<TempFolder>(true);
              return prepare(state.engines[kSqliteEngine], false, state.folder->file(file),
                             std::string(), error);
            },
            [&](std::string* error) {
              return state.place.open(tag, error) &&
                     prepare(state.engines[kPostgresEngine], true, pgServer(),
                             state.place.schema() + ".", error);
            });
        for (const auto& [engine, name] : engineLabels()) compareEngine(engine, name);
        return true;
      },
      report);
}

}  // namespace zrbench

#endif  // ZORVANEX_BENCH_SUPPORT_BENCH_SUPPORT_H_
