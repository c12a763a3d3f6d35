#ifndef ZORVANEX_PLATFORM_DAC_DRIVERS_PGSQL_PG_CONNECTION_H_
#define ZORVANEX_PLATFORM_DAC_DRIVERS_PGSQL_PG_CONNECTION_H_

#include <libpq-fe.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/log/zr_log.h"

// The logger of the PostgreSQL driver.
ZrLogger* pgLogger();

struct PgResultDeleter {
  void operator()(PGresult* result) const { PQclear(result); }
};
using PgResult = std::unique_ptr<PGresult, PgResultDeleter>;

// A statement prepared on the server. Statements of the same text share one, so that code which
// prepares, runs and releases a statement for every execution reaches the server once per run.
struct PgPrepared {
  std::string name;  // changes when the statement is prepared again (see run)
  std::string sql;
  int parameterCount = 0;
  // Guarded by the connection's mutex.
  int users = 0;
  bool retired = false;  // out of the cache: deallocated once its last user is gone
  uint64_t lastUse = 0;
};

// One streamed COPY of a writer (copyPut): open while a COPY of it is in progress. Guarded by the
// mutex of the connection it is used with.
struct PgCopyState {
  bool open = false;
  bool inTransaction = false;
  std::string failure;  // why an end forced by another call failed
};

// Parameter values as the server takes them: text, or null for NULL.
struct PgValues {
  std::vector<std::string> texts;
  std::vector<const char*> pointers;
};

// One libpq connection and everything that must be serialised with it. Every libpq call on the
// connection runs under its mutex, so statements, cursors and loaders of one session may be used
// from several threads.
//
// Inside a transaction, each statement runs under a savepoint that is released when it succeeds
// and rolled back to when it fails: the server aborts a whole transaction at its first failed
// statement, while callers go on after failures they expect. Savepoint, statement and release
// travel in one pipeline, one round trip to the server. A transaction begun whole (beginWhole)
// is ended by its caller at the first failure, so its statements run without savepoints, and its
// BEGIN travels with its first statement.
class PgConnection {
 public:
  // Connects with libpq keyword/value pairs. expandConninfo: the first pair is a dbname holding a
  // whole conninfo, which libpq expands, later pairs overriding its parts; otherwise every value
  // is taken as it is. Null with error set on failure.
  static std::shared_ptr<PgConnection> open(const std::vector<std::string>& keywords,
                                            const std::vector<std::string>& values,
                                            bool expandConninfo, std::string* error);
  ~PgConnection();
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;

  // Whether string literals take backslashes literally (the server's standard_conforming_strings).
  bool standardStrings() const { return standardStrings_; }
  std::string databaseName() const;

  // Runs a statement text with $n parameters (values may be empty).
  PgResult run(const std::string& sql, const PgValues& values, std::string* error);
  // Runs a prepared statement. When another session changed the columns the statement returns,
  // the server refuses the kept plan (SQLSTATE 0A000); the statement is then prepared again under
  // a new name and run once more with the same values (inside a transaction after rolling back to
  // the statement's savepoint, so the transaction stays usable). A second failure is reported.
  PgResult run(PgPrepared& prepared, const PgValues& values, std::string* error);

  // A prepared statement for a text already numbered with $n markers; taken from the cache when
  // the text was prepared before. Pair every success with releasePrepared.
  std::shared_ptr<PgPrepared> prepare(const std::string& sql, int parameterCount,
                                      std::string* error);
  void releasePrepared(const std::shared_ptr<PgPrepared>& prepared);

  // Opens a cursor of the session named name over query (no markers). Outside a transaction it
  // is held (WITH HOLD): it lasts until closed, the server keeping the rows not yet fetched.
  // Inside one it ends with that transaction, and *transaction tells which transaction that is
  // (see transactionsEnded); held cursors get 0.
  bool declareCursor(const std::string& name, const std::string& query, uint64_t* transaction,
                     std::string* error);
  // Closes a cursor of declareCursor unless the transaction it lived in has ended (taking it
  // along). A failure is logged: the cursor goes at the latest with the session.
  void closeCursor(const std::string& name, uint64_t transaction);
  // A name for a new cursor, unique on the connection.
  std::string newCursorName();

  bool begin(std::string* error);
  // A transaction whose first failed statement (or COPY's first failed end) leaves it aborted
  // for good: its statements run without a savepoint each, every statement after a failure
  // fails, and only a rollback ends it well (a commit then fails). Its caller rolls it back at
  // the first failure. A plan refused under such a transaction is not prepared again within it.
  // Nothing reaches the server yet: the BEGIN goes ahead of the transaction's first statement, in
  // its round trip, and a failed BEGIN fails that statement. A transaction ended before any
  // statement ran never reaches the server.
  bool beginWhole(std::string* error);
  // Runs sql (no markers; its rows, if any, are dropped) whose effect lasts until the transaction
  // ends, such as a transaction-scoped lock. Inside a transaction begun whole it goes ahead of
  // the transaction's next statement, in its round trip, and its failure fails that statement;
  // when no statement follows before the end it is dropped, its effect ending there anyway.
  // Elsewhere it runs at once.
  bool runUntilTransactionEnds(const std::string& sql, std::string* error);
  // A REPEATABLE READ, READ ONLY transaction: every statement sees the database as of its first.
  bool beginReadOnly(std::string* error);
  // A commit the server answers with a rollback fails. No transaction is left open either way.
  bool commit(std::string* error);
  bool rollback(std::string* error);
  // Whether the last call that failed did so because another session holds a lock it needed: the
  // server gave up the wait (lock_timeout, NOWAIT) or broke a deadlock by failing it.
  bool lockConflict() const;

  // COPY ... FROM STDIN streamed in pieces. Each piece of text-format rows goes to the server as
  // it comes, through a COPY that stays open between pieces; the last piece ends it. Inside a
  // transaction the COPY runs under a savepoint, like every statement, and a failed COPY leaves
  // the transaction usable.
  // While a COPY is open, any other call on the connection ends it first, storing the rows sent so
  // far (a failure of that end is kept in the state and reported by the next copyPut); the next
  // piece then opens a new COPY. So statements may run between the pieces of a load.
  bool copyPut(PgCopyState* copy, const std::string& copySql, std::string_view data, bool last,
               std::string* error);
  // Ends an open COPY without storing what was sent through it.
  void copyAbort(PgCopyState* copy);

 private:
  enum class CallKind { kText, kPrepared, kPrepare };
  struct Call {
    CallKind kind;
    const std::string* sql;   // kText, kPrepare
    const std::string* name;  // kPrepared, kPrepare
    const PgValues* values;   // kText, kPrepared
  };

  explicit PgConnection(PGconn* conn);

  PgResult runLocked(const Call& call, std::string* error);
  bool send(const Call& call);
  PgResult runPipelined(const Call& call, bool inTransaction, std::string* error);
  bool rollbackToSavepoint(std::string* error);
  // The start of commit and rollback: back to statement savepoints, and nothing sent ahead any
  // more. Whether the transaction never reached the server (its BEGIN still unsent).
  bool endsUnsent();
  bool execSimple(const char* sql, std::string* error);
  // Ends the open COPY, if any, so that another call can use the connection.
  void endOpenCopy();
  bool copyOpen(PgCopyState* copy, const std::string& copySql, std::string* error);
  // Ends the COPY: stores the rows, or drops them when abortReason is set.
  bool copyEnd(PgCopyState* copy, const char* abortReason, std::string* error);
  // Fills error from a failed result or the connection.
  void describeFailure(const PGresult* result, std::string* error) const;
  // Drops the cached statements after DDL: a plan whose result columns change cannot run again.
  void noteCommand(const PGresult* result);
  void retire(const std::shared_ptr<PgPrepared>& prepared);
  // Prepares the statement's text again under a new name; the old name is deallocated with the
  // next call.
  bool replanLocked(PgPrepared& prepared, std::string* error);

  PGconn* conn_;
  mutable std::mutex mutex_;
  // Transactions begun and ended so far: a cursor opened inside one is gone once it ends.
  uint64_t transactionsBegun_ = 0;
  uint64_t transactionsEnded_ = 0;
  uint64_t nextCursor_ = 0;
  bool standardStrings_ = true;
  uint64_t nextName_ = 0;
  uint64_t useClock_ = 0;
  std::map<std::string, std::shared_ptr<PgPrepared>> cache_;  // by statement text
  std::vector<std::string> pendingDeallocations_;
  PgCopyState* openCopy_ = nullptr;
  // Set by runLocked: the statement failed with SQLSTATE 0A000 (a kept plan whose result columns
  // changed under it).
  bool planRefused_ = false;
  // Set by every call that reaches the server: its failure was a lock held by another session.
  bool lockConflict_ = false;
  // False inside a transaction begun whole: its statements go without savepoints.
  bool statementSavepoints_ = true;
  // Statements sent ahead of the next statement of a transaction begun whole: its BEGIN first
  // until that is sent (beginSent_ false), then those of runUntilTransactionEnds.
  std::vector<std::string> ahead_;
  bool beginSent_ = true;
};

// Parameter values from typed values: integers and reals in full precision, NULLs as null
// pointers. False with error set for a text holding a NUL character, which the server cannot take.
struct DacParameter;
bool pgParameterValues(const std::vector<DacParameter>& parameters, PgValues* values,
                       std::string* error);

#endif  // ZORVANEX_PLATFORM_DAC_DRIVERS_PGSQL_PG_CONNECTION_H_
