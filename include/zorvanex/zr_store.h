#ifndef ZORVANEX_ZR_STORE_H_
#define ZORVANEX_ZR_STORE_H_

#include "zorvanex/zr_callbacks.h"
#include "zorvanex/zr_export.h"
#include "zorvanex/zrb_string.h"

// What every store of a repository opens with: its transactions, its error text, its DDL
// callback and its end. Each store interface (CommonRepositoryDataAccess,
// MetadataRepositoryDataAccess, ...) derives from this one and adds its own operations after
// these, so a host calls these six the same way on every store.
//
// A store is handed out by one of the Repository getters and ended with release(), before the
// repository. It shares the repository's data access, so calls from several threads are
// serialised by the repository's lock. One store object may be called from several threads at
// once; a transaction, and a load or row log a store opens, stays on the thread that began it.
//
// Failures are reported by the result (false, -1, null); the reason is logged at level 5 and
// getErrorMessage() gives it: the data access's message (RL1584, or RL1585 for another
// connection's lock) followed by the engine's reason of the store's last failed call. A store made
// without a data access logs "Repository Data Access object is null" (transactions and
// setDDLCallback: RL1161). Every cursor a store returns holds its rows in memory and is released by
// the caller with its release().
class RepositoryStore {
 protected:
  // Stores are ended with release(), never deleted by the host.
  virtual ~RepositoryStore() = default;

 public:
  // Transactions nest with those of the repository's data access: only the outermost end commits
  // or rolls back, and an inner end without commit makes the outermost end roll back. From begin
  // to end the calling thread keeps the repository's lock (other threads' calls wait): begin and
  // end on the same thread. busy (may be null) is set false by the begin and true when another
  // connection holds the lock the transaction needs: an immediate begin that fails, or, given to
  // the outermost begin, a statement or the commit of the transaction that fails for it later (a
  // deferred transaction takes the write lock with its first change, and on a SQLite file a
  // transaction that has read cannot wait for a writer; through the connection library a begin
  // on a file takes the write lock, deferred or not, so it is the begin that fails; on PostgreSQL a
  // begin takes no lock, and a statement fails for one when the server gives up its wait under
  // lock_timeout or breaks a deadlock). The flag must then stay valid until the transaction ends.
  // A busy transaction is ended and tried again from its begin. What endTransaction(true)
  // answers then depends on what lost the lock, so the host decides on busy, never on that answer
  // alone. A store operation lost to it fails its part of the transaction, so the end rolls the
  // whole transaction back and answers false (RL1344, the flag still set); a commit lost to it
  // answers false, the transaction already rolled back; nothing of either is stored. A statement
  // the host runs itself through the repository's selectWithParameters fails alone: the end then
  // commits what the transaction did besides and answers true, the statement's change missing. A
  // host that retries the whole transaction ends a busy one with endTransaction(false) and begins
  // again.
  // A statement that conflicts with one of the same connection (on a file, a DROP TABLE while a
  // cursor of the host still reads that table) leaves the flag clear: it fails with RL1584 and
  // the engine's reason.
  // One thread keeps one writing transaction open per repository: on PostgreSQL a second
  // one, on another repository object of the same repository, that takes every key (one drawing ids
  // on its own session, or past 32 keys) waits for the first one's end, which the waiting thread
  // never reaches, and the server sees no deadlock.
  virtual bool beginTransaction(bool immediate, bool* busy) = 0;
  virtual bool endTransaction(bool commit) = 0;
  // The data access's general error text (RL1584); while the last failure is a lock lost to
  // another connection, RL1585 with the engine's reason ("database is locked"). After it, in
  // parentheses, the engine's reason of the store's last failed call (an operation, a begin or
  // an end), on every route. Empty for a store
  // made without a data access. A copy the caller owns, read whole by any thread; with several
  // threads the reason may be another thread's failure's, or missing when another thread's call
  // cleared the data access's reason before the store kept it.
  virtual ZrbString getErrorMessage() = 0;
  // The callback (kept by the host, not owned) receives DDL and data-changing SQL of the
  // repository's data access as a script instead of having it run; null runs it again.
  virtual void setDDLCallback(ReposDDLCallback* callback) = 0;
  // Ends the store; the repository's data access stays open.
  virtual void release() = 0;
};

#endif  // ZORVANEX_ZR_STORE_H_
