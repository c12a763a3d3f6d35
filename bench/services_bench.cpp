// The folder manager and the event queue manager of a created repository beside the same
// statements prepared once through sqlite3 or libpq (rows copied into memory), in the same run:
//  - getFolderItems of a folder holding 1,000 and one holding 100,000 rules: the listing's UNION
//  ALL
//    over the four folder-listed types;
//  - addEvent, 1,000 and 10,000 times, each event in a transaction of its own: the id counter
//    moved and the row inserted;
//  - getEventsSince giving 1,000 and 100,000 events, by time and id;
//  - removeEvents of 1,000 and 100,000 events, in one transaction.
// On PostgreSQL the data access runs every statement of an ordinary transaction under a
// savepoint; the raw side runs once the same way (SAVEPOINT, statement and RELEASE pipelined, the
// ratio the target applies to) and once plainly (the ratio beside it). An event is written in a
// whole transaction, whose statements take no savepoint: there the target applies to the plain
// raw side. Also each library path at the large count
// beside the small one (proportional is linear).
//
// The SQLite file (in memory-backed storage where there is some) always runs; PostgreSQL runs when
// ZR_TEST_PG names a server. ZR_BENCH_SCALE scales the counts.

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/support/bench_repository.h"
#include "bench/support/bench_support.h"
#include "zorvanex/zorvanex.h"

namespace {

// The values serve twice: as the index into Setup::engines and as the first benchmark argument, so
// they also appear in run names such as "/engine:0/n:1000", which compareEngine spells out again.
enum EngineKind : int { kSqlite = 0, kPostgres = 1 };

// The two sizes count both the rules per folder and the events read or removed. folderOf
// recognises the small folder by this very value, so the benchmark arguments must be these
// constants.
const int64_t kSmallItems = zrbench::scaled(1000);
const int64_t kLargeItems = zrbench::scaled(100000);
const int64_t kSmallAdds = zrbench::scaled(1000);
const int64_t kLargeAdds = zrbench::scaled(10000);
// Events read and removed are stamped far after any event the adds stamp with today's date.
constexpr double kSeededTime = 300000.0;
// Seeding writes ids directly and leaves the counter alone, so seeded ids start far above those
// the counter hands out to added events.
constexpr int kSeededId = 10000000;

// The four folder-listed types: table key and the columns of the object row.
struct ListedType {
  // Becomes the OBJTYPE literal of this type's rows in the listing.
  const char* type;
  const char* table;
  // UNION ALL pairs columns by position, so every entry names nine columns in the same order:
  // uuid, id, name, folder, created, edited, creator, editor, comment.
  const char* columns;
};
// Each entry adds one '?' to the listing. A fifth type would also need a fifth folder value in
// both folderItems methods, which supply exactly four.
constexpr ListedType kListed[] = {
    {"DataExploration", "MPRJ",
     "PRJ_UUID, PRJ_ID, PRJ_NM, FLDR_ID, PADATE, PMDATE, PCUSER, PMUSER, PRJ_COMM"},
    {"ProfileJob", "JSETUP",
     "SU_UUID, SU_ID, SU_NAME, FLDR_ID, SU_CRDAT, SU_EDDAT, SU_CRUSR, SU_EDUSR, SU_DESC"},
    {"Rule", "RULE",
     "RU_UUID, RU_ID, RU_DESC, FLDR_ID, RU_CRDAT, RU_EDDAT, RU_CRUSR, RU_USER, RU_COMM"},
    {"Task", "MJOB",
     "JB_CODE, JB_ID, JB_DESC, FLDR_ID, JB_CRDAT, JB_EDDAT, JB_CRUSR, JB_EDUSR, JB_COMM"},
};
// This order fixes the parameters 1 to 7 of the event insert on both raw sides and the column
// order of the SELECT in seedEvents; change them together.
constexpr const char* kEventColumns =
    "EVT_ID, EVT_SBJT, EVT_ACTN, EVT_TIME, EVT_USER, EVT_OTHR, EVT_SRC";

// Physical names of the repository's tables, and the statement texts of both sides with '?'.
struct Texts {
  std::string listing;
  // Only the SQLite side reads and moves the counter in two statements; PostgreSQL uses
  // counterReadAndMove instead.
  std::string counterRead;
  std::string counterMove;
  std::string counterReadAndMove;  // PostgreSQL: the counter read and moved in one statement
  std::string insertEvent;
  std::string since;
  std::string remove;
};

// The names come from the repository itself, so the raw statements work on the very tables the
// library uses rather than on a copy.
Texts textsFor(Repository& repository) {
  const auto name = [&](const char* key) {
    ZrbString out;
    repository.getTableName(ZrbString(key), true, &out, nullptr);
    return out.str();
  };
  Texts t;
  for (const ListedType& listed : kListed) {
    // An empty text marks the first type, so the separator goes only between two SELECTs.
    if (!t.listing.empty()) t.listing += " UNION ALL ";
    // Each SELECT filters on its own folder marker, which is why one folder id is bound once per
    // type.
    t.listing += std::string("SELECT '") + listed.type + "' AS OBJTYPE, " + listed.columns +
                 " FROM " + name(listed.table) + " WHERE FLDR_ID=?";
  }
  const std::string counter = name("UCURID");
  t.counterRead = "SELECT NI_VAL FROM " + counter + " WHERE NI_KEY=? ORDER BY NI_VAL DESC";
  // The old value is part of the condition, so the update changes no row if the counter no longer
  // holds what was read. The parameters run new value, key, old value.
  t.counterMove = "UPDATE " + counter + " SET NI_VAL=? WHERE NI_KEY=? AND NI_VAL=?";
  // RETURNING gives the value after the update, which is the new id itself: a counter at 41 moved
  // by 1 returns 42.
  t.counterReadAndMove =
      "UPDATE " + counter + " SET NI_VAL=NI_VAL+? WHERE NI_KEY=? RETURNING NI_VAL";
  const std::string events = name("REVENT");
  t.insertEvent = "INSERT INTO " + events + " (" + kEventColumns + ") VALUES (?,?,?,?,?,?,?)";
  // The second parameter names the source to leave out. Readers pass 'A', the source of the added
  // events, while the seeded ones carry 'B'.
  t.since = std::string("SELECT ") + kEventColumns + " FROM " + events +
            " WHERE EVT_TIME >= ? AND NOT EVT_SRC = ? ORDER BY EVT_TIME, EVT_ID";
  // The bound is exclusive: to remove an event, the caller must pass at least its id plus one.
  t.remove = "DELETE FROM " + events + " WHERE EVT_ID < ?";
  return t;
}

// The same statements on one engine, prepared once.
class RawSide {
 public:
  // Engine deletes the raw side through a pointer to this base, so the destructor has to be
  // virtual.
  virtual ~RawSide() = default;
  // Runs SQL text that is not prepared: transaction commands, and the seeding of rules and events.
  virtual bool exec(const std::string& sql, std::string* error) = 0;
  // Gives the number of rows copied; the benchmark compares it with the number it expects, so a
  // short read does not pass as a fast one.
  virtual long folderItems(int folder, std::string* error) = 0;
  // One event in a transaction of its own.
  virtual bool addEvent(bool savepoints, std::string* error) = 0;
  virtual long eventsSince(double since, std::string* error) = 0;
  virtual bool removeEvents(int beforeId, bool savepoints, std::string* error) = 0;
};

class RawSqlite final : public RawSide {
 public:
  bool open(const std::string& path, const Texts& texts, std::string* error) {
    // SQLite checks table names when it prepares, so the repository must have made its tables
    // before this is called. The chain stops at the first failure.
    return raw_.open(path, error, false, 2000) && raw_.prepare(texts.listing, &listing_, error) &&
           raw_.prepare(texts.counterRead, &read_, error) &&
           raw_.prepare(texts.counterMove, &move_, error) &&
           raw_.prepare(texts.insertEvent, &insert_, error) &&
           raw_.prepare(texts.since, &since_, error) && raw_.prepare(texts.remove, &remove_, error);
  }

  bool exec(const std::string& sql, std::string* error) override { return raw_.exec(sql, error); }

  long folderItems(int folder, std::string* error) override {
    // SQLite numbers parameters from 1; the same folder goes to each of the four SELECTs.
    for (int i = 1; i <= 4; ++i) sqlite3_bind_int(listing_, i, folder);
    return raw_.copyRows(listing_, error);
  }

  // Reads the counter, moves it by one and inserts the event under the new value, all between
  // BEGIN and COMMIT so that counter and row change together. The savepoint choice has no effect
  // on this engine.
  bool addEvent(bool, std::string* error) override {
    if (!exec("BEGIN", error)) return false;
    zrbench::sqliteBindText(read_, 1, "REVENT");
    long long old = 0;
    if (!raw_.first(read_, &old, error)) return false;
    if (old < 0) return raw_.fail(error);
    // With 7 read from the counter, this binds 8 as the new value and, below, 7 as the value that
    // must still be there; the event then gets id 8.
    sqlite3_bind_int64(move_, 1, old + 1);
    zrbench::sqliteBindText(move_, 2, "REVENT");
    sqlite3_bind_int64(move_, 3, old);
    if (!raw_.done(move_, error)) return false;
    sqlite3_bind_int64(insert_, 1, old + 1);
    zrbench::sqliteBindText(insert_, 2, "Rule:1");
    zrbench::sqliteBindText(insert_, 3, "Created");
    // The time lies below kSeededTime, so events added here stay out of the ranges that
    // eventsSince is asked for.
    sqlite3_bind_double(insert_, 4, 46000.5);
    zrbench::sqliteBindText(insert_, 5, "bench");
    zrbench::sqliteBindText(insert_, 6, "");
    zrbench::sqliteBindText(insert_, 7, "A");
    return raw_.done(insert_, error) && exec("COMMIT", error);
  }

  // Excluding source 'A' still gives every seeded event in the range, since those have source 'B'.
  long eventsSince(double since, std::string* error) override {
    sqlite3_bind_double(since_, 1, since);
    zrbench::sqliteBindText(since_, 2, "A");
    return raw_.copyRows(since_, error);
  }

  // A single DELETE does the whole removal, so the transaction costs one BEGIN and one COMMIT
  // whatever the number of events.
  bool removeEvents(int beforeId, bool, std::string* error) override {
    if (!exec("BEGIN", error)) return false;
    sqlite3_bind_int(remove_, 1, beforeId);
    return raw_.done(remove_, error) && exec("COMMIT", error);
  }

 private:
  zrbench::SqliteRaw raw_;
  sqlite3_stmt* listing_ = nullptr;
  sqlite3_stmt* read_ = nullptr;
  sqlite3_stmt* move_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* since_ = nullptr;
  sqlite3_stmt* remove_ = nullptr;
};

class RawPostgres final : public RawSide {
 public:
  // The connection is borrowed: this class never closes it, so it must outlive the object.
  explicit RawPostgres(PGconn* connection) : connection_(connection) {}

  // Prepared statements belong to the connection they were made on, and the methods below find
  // them by these names, so a name changed here must change there too.
  bool open(const Texts& texts, std::string* error) {
    return prepare("listing", texts.listing, error) &&
           prepare("counter", texts.counterReadAndMove, error) &&
           prepare("insert", texts.insertEvent, error) && prepare("since", texts.since, error) &&
           prepare("remove", texts.remove, error);
  }

  bool exec(const std::string& sql, std::string* error) override {
    return zrbench::pgCommand(connection_, sql, error);
  }

  long folderItems(int folder, std::string* error) override {
    const std::string f = std::to_string(folder);
    // The same text is passed four times, once for each SELECT of the listing; f keeps the
    // pointers valid during the call.
    return zrbench::pgCopyRows(connection_, "listing", {f.c_str(), f.c_str(), f.c_str(), f.c_str()},
                               error);
  }

  // With savepoints each statement runs as the data access runs it inside a transaction.
  bool addEvent(bool savepoints, std::string* error) override {
    if (!exec("BEGIN", error)) return false;
    // The order follows the counter statement: first the step, then the key.
    const char* counterValues[] = {"1", "REVENT"};
    PGresult* counter = zrbench::pgExec(connection_, "counter", counterValues, savepoints, error);
    // A result without exactly one row means there is no usable id, so it gets a message of its
    // own; a null result keeps the error already reported. PQclear accepts null, so one call
    // serves both cases.
    if (counter == nullptr || PQntuples(counter) != 1) {
      if (counter != nullptr) *error = "the counter read no row";
      PQclear(counter);
      return false;
    }
    // PQgetvalue points into the result, so the id is copied before PQclear frees it. It stays
    // text, the form in which it is sent back as a parameter.
    const std::string id = PQgetvalue(counter, 0, 0);
    PQclear(counter);
    return zrbench::pgRun(connection_, "insert",
                          {id.c_str(), "Rule:1", "Created", "46000.5", "bench", "", "A"}, error,
                          savepoints) &&
           exec("COMMIT", error);
  }

  long eventsSince(double since, std::string* error) override {
    // to_string writes six decimals, which is exact for the whole-numbered times used here: 300001
    // becomes "300001.000000".
    const std::string s = std::to_string(since);
    return zrbench::pgCopyRows(connection_, "since", {s.c_str(), "A"}, error);
  }

  bool removeEvents(int beforeId, bool savepoints, std::string* error) override {
    if (!exec("BEGIN", error)) return false;
    const std::string id = std::to_string(beforeId);
    return zrbench::pgRun(connection_, "remove", {id.c_str()}, error, savepoints) &&
           exec("COMMIT", error);
  }

 private:
  // The shared texts mark parameters with '?', while PostgreSQL wants $1, $2 and so on, so the
  // markers are converted first. A failure is prefixed with the statement's name to tell which of
  // the five was refused.
  bool prepare(const char* name, const std::string& sql, std::string* error) {
    if (zrbench::pgPrepare(connection_, name, zrbench::pgNumberedMarkers(sql), error)) return true;
    *error = std::string(name) + ": " + *error;
    return false;
  }

  PGconn* connection_;
};

// Members are destroyed in reverse order, so the raw side and the two managers go before the
// repository they came from, and the repository before the admin object.
struct Engine : zrbench::EngineState {
  ZrReleasePtr<RepositoryAdmin> admin;
  ZrReleasePtr<Repository> repository;
  ZrReleasePtr<RepositoryFolderManager> folders;
  ZrReleasePtr<RepositoryEventQueueManager> queue;
  std::unique_ptr<RawSide> raw;
  Texts texts;
  // Both folder ids stay -1 until prepare creates the folders.
  int smallFolder = -1;
  int largeFolder = -1;
};

// The engines are declared last and so destroyed first, while the PostgreSQL place and the
// temporary folder they work on still exist.
struct Setup {
  std::unique_ptr<zrbench::TempFolder> folder;
  zrbench::PgPlace place;
  Engine engines[2];
};
// prepare and engineOf both read this pointer, so it must be set before either runs; main hands it
// to runWithSetup for that.
Setup* setup = nullptr;

std::string tableName(Engine& engine, const char* key) {
  ZrbString out;
  engine.repository->getTableName(ZrbString(key), true, &out, nullptr);
  return out.str();
}

// count events of source B stamped kSeededTime + n with ids kSeededId + n, after every other
// event was removed. On PostgreSQL the rows removed are vacuumed away, so that whichever side
// deletes next meets the same table rather than the first one paying for the index entries of
// rows already gone.
bool seedEvents(Engine& engine, bool server, int64_t count, std::string* error) {
  const std::string events = tableName(engine, "REVENT");
  // These statements run outside an explicit transaction because PostgreSQL refuses VACUUM inside
  // one. The series counts from 1, so the first event has id 10000001 and time 300001.
  return engine.raw->exec("DELETE FROM " + events + " WHERE EVT_ID >= 0", error) &&
         engine.raw->exec("INSERT INTO " + events + " (" + kEventColumns + ") SELECT " +
                              std::to_string(kSeededId) + " + n, 'Rule:' || n, 'Created', " +
                              std::to_string(kSeededTime) + " + n, 'bench', '', 'B' FROM (" +
                              zrbench::seriesQuery(server, count) + ") s",
                          error) &&
         (!server || engine.raw->exec("VACUUM ANALYZE " + events, error));
}

// The order matters: the repository makes the tables, their names give the statement texts, and
// only then can the raw side prepare them. The connection text also serves as the raw side's file
// path on SQLite; on PostgreSQL the raw side takes the connection of setup->place.
bool prepare(Engine& engine, bool server, const std::string& connection, const std::string& owner,
             std::string* error) {
  engine.repository.reset(
      zrbench::createRepository(engine.admin, server, connection, owner, error));
  if (engine.repository == nullptr) return false;
  engine.folders.reset(engine.repository->getFolderManager());
  engine.queue.reset(engine.repository->getEventQueueManager());
  engine.texts = textsFor(*engine.repository);
  if (server) {
    auto raw = std::make_unique<RawPostgres>(setup->place.raw());
    if (!raw->open(engine.texts, error)) return false;
    engine.raw = std::move(raw);
  } else {
    auto raw = std::make_unique<RawSqlite>();
    if (!raw->open(connection, engine.texts, error)) return false;
    engine.raw = std::move(raw);
  }
  // The first event makes the event id counter, which the raw side then moves as well.
  int firstEvent = 0;
  ZrbString failure;
  // Goes through the library on purpose of order: the raw addEvent only updates an existing
  // counter row and never inserts one.
  if (!engine.queue->addEvent("Rule:0", ZR_CHANGE_CREATED, "", "A", firstEvent, failure)) {
    *error = "first event: " + failure.str();
    return false;
  }
  if (!engine.folders->createFolder(0, "small", engine.smallFolder) ||
      !engine.folders->createFolder(0, "large", engine.largeFolder)) {
    *error = "folders: " + engine.folders->getLastError().str();
    return false;
  }
  // One statement fills both folders. Unscaled, n from 1 to 1,000 goes to the small folder and n
  // from 1,001 to 101,000 to the large one, which gives exactly 100,000 there. Only rules are
  // added, so the listing's row count is the rule count.
  const std::string rules = "INSERT INTO " + tableName(engine, "RULE") +
                            " (RU_ID, RU_UUID, RU_DESC, FLDR_ID, RU_CRUSR) SELECT n, 'uuid-' || "
                            "n, 'rule ' || n, CASE WHEN n <= " +
                            std::to_string(kSmallItems) + " THEN " +
                            std::to_string(engine.smallFolder) + " ELSE " +
                            std::to_string(engine.largeFolder) + " END, 'bench' FROM (" +
                            zrbench::seriesQuery(server, kSmallItems + kLargeItems) + ") s";
  return engine.raw->exec(rules, error);
}

Engine* engineOf(benchmark::State& state) { return zrbench::engineOf(state, setup->engines); }

// Any count other than kSmallItems selects the large folder.
int folderOf(const Engine& engine, int64_t count) {
  return count == kSmallItems ? engine.smallFolder : engine.largeFolder;
}

void BM_RawFolderItems(benchmark::State& state) {
  Engine* engine = engineOf(state);
  if (engine == nullptr) return;
  std::string error;
  long rows = 0;
  // rows keeps the count of the last iteration, which is checked once after the loop so that the
  // check is not part of the measured work.
  for (auto _ : state) rows = engine->raw->folderItems(folderOf(*engine, state.range(1)), &error);
  if (rows != state.range(1)) state.SkipWithError(("rows: " + error).c_str());
  zrbench::setRate(state, "rows", static_cast<double>(state.range(1)));
}

void BM_LibraryFolderItems(benchmark::State& state) {
  Engine* engine = engineOf(state);
  if (engine == nullptr) return;
  long rows = 0;
  for (auto _ : state) {
    // The cursor is released at the end of each iteration, so its release is measured with the
    // reading. A null cursor leaves rows at 0 and is reported below as missing rows.
    ZrReleasePtr<ReposDataAccessCursor> items(
        engine->folders->getFolderItems(folderOf(*engine, state.range(1))));
    rows = 0;
    while (items != nullptr && items->next() == kReposCursorRow) ++rows;
  }
  if (rows != state.range(1)) state.SkipWithError("rows missing");
  zrbench::setRate(state, "rows", static_cast<double>(state.range(1)));
}

// Shared body of the three add benchmarks. The savepoints flag matters only for the raw side. The
// first error text ends the inner loop and marks the run as failed.
void addEvents(benchmark::State& state, bool library, bool savepoints) {
  Engine* engine = engineOf(state);
  if (engine == nullptr) return;
  std::string error;
  for (auto _ : state) {
    for (int64_t n = 0; n < state.range(1) && error.empty(); ++n) {
      if (library) {
        int id = 0;
        ZrbString failure;
        if (!engine->queue->addEvent("Rule:1", ZR_CHANGE_CREATED, "", "A", id, failure)) {
          error = failure.str();
        }
      } else {
        // The returned flag is not used: the loop condition and the final check go by the error
        // text.
        engine->raw->addEvent(savepoints, &error);
      }
    }
  }
  if (!error.empty()) state.SkipWithError(error.c_str());
  zrbench::setRate(state, "events", static_cast<double>(state.range(1)));
}
void BM_RawAddEvent(benchmark::State& state) { addEvents(state, false, false); }
void BM_RawAddEventSavepoints(benchmark::State& state) { addEvents(state, false, true); }
void BM_LibraryAddEvent(benchmark::State& state) { addEvents(state, true, false); }

// Turns a wanted number of events into a start time, given kLargeItems seeded events one time unit
// apart. For 1,000 of 100,000 it gives 399001, so events 99,001 to 100,000 match; for all 100,000
// it gives 300001, the first event.
double sinceFor(int64_t count) {
  return kSeededTime + static_cast<double>(kLargeItems - count + 1);
}

void BM_RawEventsSince(benchmark::State& state) {
  Engine* engine = engineOf(state);
  if (engine == nullptr) return;
  std::string error;
  long rows = 0;
  for (auto _ : state) rows = engine->raw->eventsSince(sinceFor(state.range(1)), &error);
  // The count comes out right only while the full seeding made in main is in place, so nothing
  // that reseeds may run before the reading benchmarks.
  if (rows != state.range(1)) state.SkipWithError(("rows: " + error).c_str());
  zrbench::setRate(state, "events", static_cast<double>(state.range(1)));
}

void BM_LibraryEventsSince(benchmark::State& state) {
  Engine* engine = engineOf(state);
  if (engine == nullptr) return;
  long rows = 0;
  for (auto _ : state) {
    ZrbString error;
    // The excluded source is 'A', as on the raw side, so both sides give the same events.
    ZrReleasePtr<ReposDataAccessCursor> events(
        engine->queue->getEventsSince(0, sinceFor(state.range(1)), "A", error));
    rows = 0;
    while (events != nullptr && events->next() == kReposCursorRow) ++rows;
  }
  if (rows != state.range(1)) state.SkipWithError("rows missing");
  zrbench::setRate(state, "events", static_cast<double>(state.range(1)));
}

void removeEvents(benchmark::State& state, bool library, bool savepoints) {
  Engine* engine = engineOf(state);
  if (engine == nullptr) return;
  const bool server = state.range(0) == kPostgres;
  // Both sides delete ids below this bound, hence the extra 1: for 1,000 events it is 10001001,
  // which takes in the last seeded id, 10001000.
  const int beforeId = kSeededId + static_cast<int>(state.range(1)) + 1;
  std::string error;
  zrbench::timeSteps(
      state, error,
      [&] {
        // Every removal needs a freshly filled table, because the one before has emptied it.
        // Success is judged by the error text here and in the step below.
        seedEvents(*engine, server, state.range(1), &error);
        return error.empty();
      },
      [&] {
        if (library) {
          ZrbString failure;
          if (!engine->queue->removeEvents(beforeId, 0.0, failure)) error = failure.str();
        } else {
          engine->raw->removeEvents(beforeId, savepoints, &error);
        }
        return error.empty();
      });
  zrbench::setRate(state, "events", static_cast<double>(state.range(1)));
}
void BM_RawRemoveEvents(benchmark::State& state) { removeEvents(state, false, false); }
void BM_RawRemoveEventsSavepoints(benchmark::State& state) { removeEvents(state, false, true); }
void BM_LibraryRemoveEvents(benchmark::State& state) { removeEvents(state, true, false); }

void arguments(benchmark::internal::Benchmark* benchmark, int64_t small, int64_t large,
               int iterations) {
  // These names produce the "/engine:0/n:1000" part of the run names. compareEngine builds the
  // same text by hand, so the two must stay alike.
  benchmark->ArgNames({"engine", "n"});
  for (const int engine : {kSqlite, kPostgres}) {
    benchmark->Args({engine, small})->Args({engine, large});
  }
  // The iteration count is fixed rather than left to the benchmark library, so the amount of work,
  // and for the adds the growth of the table, is known beforehand.
  benchmark->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(iterations);
}
void listings(benchmark::internal::Benchmark* b) { arguments(b, kSmallItems, kLargeItems, 5); }
// One iteration only, as every further one would add its events to a table already grown by the
// one before.
void adds(benchmark::internal::Benchmark* b) { arguments(b, kSmallAdds, kLargeAdds, 1); }
void removals(benchmark::internal::Benchmark* b) { arguments(b, kSmallItems, kLargeItems, 3); }

BENCHMARK(BM_RawFolderItems)->Apply(listings);
BENCHMARK(BM_LibraryFolderItems)->Apply(listings);
BENCHMARK(BM_RawAddEvent)->Apply(adds);
BENCHMARK(BM_RawAddEventSavepoints)->Apply(adds);
BENCHMARK(BM_LibraryAddEvent)->Apply(adds);
// Benchmarks run in the order they are registered, so these reads still find the events seeded in
// main; the adds before them only insert events of source 'A'.
BENCHMARK(BM_RawEventsSince)->Apply(listings);
BENCHMARK(BM_LibraryEventsSince)->Apply(listings);
// The removals run last: each iteration leaves only the events it seeds.
BENCHMARK(BM_RawRemoveEvents)->Apply(removals);
BENCHMARK(BM_RawRemoveEventsSavepoints)->Apply(removals);
BENCHMARK(BM_LibraryRemoveEvents)->Apply(removals);

// The comparisons of one engine.
void compareEngine(int engine, const std::string& name) {
  const bool server = engine == kPostgres;
  // Builds the argument part of a run name, for example "/engine:1/n:1000".
  const auto args = [&](int64_t n) {
    return "/engine:" + std::to_string(engine) + "/n:" + std::to_string(n);
  };
  struct Workload {
    const char* label;
    const char* library;
    const char* raw;
    const char* rawSavepoints;  // null: the workload runs no transaction of its own
    bool whole;                 // the library's transaction is a whole one (no savepoints)
    int64_t small;
    int64_t large;
    const char* unit;
  };
  // The names must match the registered functions letter for letter, since the runs are looked up
  // by name.
  const Workload workloads[] = {
      {"getFolderItems", "BM_LibraryFolderItems", "BM_RawFolderItems", nullptr, false, kSmallItems,
       kLargeItems, "rows"},
      {"addEvent", "BM_LibraryAddEvent", "BM_RawAddEvent", "BM_RawAddEventSavepoints", true,
       kSmallAdds, kLargeAdds, "events"},
      {"getEventsSince", "BM_LibraryEventsSince", "BM_RawEventsSince", nullptr, false, kSmallItems,
       kLargeItems, "events"},
      {"removeEvents", "BM_LibraryRemoveEvents", "BM_RawRemoveEvents",
       "BM_RawRemoveEventsSavepoints", false, kSmallItems, kLargeItems, "events"},
  };
  for (const Workload& w : workloads) {
    for (const int64_t n : {w.small, w.large}) {
      const std::string label = name + ", " + w.label + " " + std::to_string(n);
      const double units = static_cast<double>(n);
      // Two comparisons are made, and the limit of 1.5 goes to just one of them: to the plain raw
      // side for addEvent, whose transaction is a whole one, and to the raw side with savepoints
      // for removeEvents. The other gets 0.
      if (server && w.rawSavepoints != nullptr) {
        zrbench::compare({label + " (raw with savepoints)", w.library + args(n),
                          w.rawSavepoints + args(n), w.whole ? 0 : 1.5, w.unit, units});
        zrbench::compare({label + " (raw plain)", w.library + args(n), w.raw + args(n),
                          w.whole ? 1.5 : 0, w.unit, units});
      } else {
        // Used for SQLite, where savepoints make no difference to the raw side, and for the two
        // reading workloads.
        zrbench::compare({label, w.library + args(n), w.raw + args(n), 1.5, w.unit, units});
      }
    }
    // The engine's own growth (indexes deepen) shows in the raw row beside.
    const double linear = static_cast<double>(w.large) / static_cast<double>(w.small);
    // The limit is the ratio of the sizes: unscaled, 100,000 beside 1,000 allows x100, and for
    // addEvent 10,000 beside 1,000 allows x10. A higher figure means the cost per item rises with
    // the count.
    zrbench::compare({name + ", " + w.label + " large beside small (linear: x" +
                          std::to_string(static_cast<int>(linear)) + ")",
                      w.library + args(w.large), w.library + args(w.small), linear});
    zrbench::compare({name + ", " + w.label + " large beside small, raw", w.raw + args(w.large),
                      w.raw + args(w.small)});
  }
}

}  // namespace

int main(int argc, char** argv) {
  return zrbench::runWithSetup<Setup>(argc, argv, setup, [&](Setup& state, std::string*) {
    zrbench::prepareEngines(
        state.engines,
        [&](std::string* error) {
          // Created first, because the repository file is placed inside it.
          state.folder = std::make_unique<zrbench::TempFolder>(true);
          Engine& file = state.engines[kSqlite];
          // Seeding the large count serves both sizes of getEventsSince, as sinceFor picks the
          // smaller range out of the same rows.
          return prepare(file, false, state.folder->file("services.db"), "", error) &&
                 seedEvents(file, false, kLargeItems, error);
        },
        [&](std::string* error) {
          Engine& server = state.engines[kPostgres];
          // The place is opened first: prepare needs its schema name for the repository's owner
          // prefix and its raw connection for the prepared statements.
          return state.place.open("SERVICES", error) &&
                 prepare(server, true, zrbench::pgServer(), state.place.schema() + ".", error) &&
                 seedEvents(server, true, kLargeItems, error);
        });
    for (const auto& [engine, name] : zrbench::engineLabels()) compareEngine(engine, name);
    return true;
  });
}
