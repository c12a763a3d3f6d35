#ifndef ZORVANEX_ZR_REPOSITORY_H_
#define ZORVANEX_ZR_REPOSITORY_H_

#include <span>

#include "zorvanex/zr_export.h"
#include "zorvanex/zrb_datavar.h"
#include "zorvanex/zrb_date.h"
#include "zorvanex/zrb_string.h"

class CommonRepositoryDataAccess;
class DacConnection;
class ExplorerRepositoryDataAccess;
class FieldMappingAdminObject;
class MetadataRepositoryDataAccess;
class MonitorRepositoryDataAccess;
class NCOARepositoryDataAccess;
class ProfileRepositoryDataAccess;
class RefDataRepositoryDataAccess;
class ReposDataAccessCursor;
class RepositoryEventQueueManager;
class RepositoryFolderManager;
class RepositoryImpactAnalysis;
class RepositoryImportExportManager;

// What an opened repository was found to be, from the rows of its INFO table.
enum RepositoryKind : int {
  kRepositoryKindNone = 0,            // no INFO table or no recognised row
  kRepositoryKindProfile = 1,         // an old profile store only
  kRepositoryKindMonitor = 2,         // an old monitor store only
  kRepositoryKindUnified = 3,         // the unified repository
  kRepositoryKindProfileMonitor = 4,  // old profile and monitor stores in one database
};

// One opened repository. Opened through RepositoryAdmin and ended with release(), never by
// delete. Every store, service and cursor it hands out is new, belongs to the caller, and must be
// released before the repository.
//
// Threads: the database operations may be called from several threads; each statement runs under
// the repository's data-access lock, but nothing holds a lock across a whole operation, except a
// transaction: from its begin to its end (a store's beginTransaction/endTransaction, or an
// operation that writes several rows) the thread that began it keeps the lock, and the calls of
// other threads wait for the end (so that thread must not wait for another thread that uses the
// repository before it ends the transaction). The last error (getErrorMessage()) is one text
// shared by all threads, written and read under a lock of its own: any thread may read it while
// others fail, and gets a whole copy of the last failure's text, which may be another thread's.
// upgrade() and upgradeNCOA() rewrite the versions the version queries read: no other thread may
// use the repository meanwhile. release() last, on one thread.
class Repository {
 protected:
  virtual ~Repository() = default;

 public:
  // Why the last failing operation of any thread failed; a copy the caller owns. A success does
  // not clear it. Any thread, also while others fail.
  virtual ZrbString getErrorMessage() const = 0;
  // Closes the file or connection and frees the object; every store, service and cursor taken
  // from it must have been released before (a connection handle may be released after, see
  // zrReleaseConnectionHandle). A transaction left open (a store's beginTransaction without its
  // endTransaction) is rolled back and every lock the repository took in it let go of, also when
  // the host still holds the connection handle.
  virtual void release() = 0;
  // isDatabase is 1 for a repository reached through the connection library, 0 for a SQLite
  // file opened directly; kind is a RepositoryKind, as read at open. Kind 0 with getErrorMessage()
  // starting with RL1363 means an INFO table exists but could not be read: not an empty database.
  // Any pointer may be null.
  virtual void getRepositoryType(int* isDatabase, int* kind, int* version, int* monitorVersion) = 0;
  // Copies of the connection text (the file path for a file opened directly) and the owner, as
  // opened.
  virtual void getConnectionInfo(ZrbString& connection, ZrbString& owner) = 0;
  // The version queries read what was found at open (or after an upgrade through this object);
  // none touches the database. Current: a unified repository at version 6.
  virtual bool isCurrentVersion() = 0;
  // A unified repository whose NCOA tables are at version 1.
  virtual bool hasNCOA() = 0;
  // The minor version is 0 or more; a repository below 0 needs an upgrade.
  virtual bool isMinorVersionValid() = 0;
  // Reserved: no effect, always true.
  virtual bool reservedA(int) = 0;
  virtual bool reservedB(int, int) = 0;
  virtual bool reservedC() = 0;
  // Brings the repository up to date in place (tables, columns and indexes, XML table sets, data
  // steps, version rows). False when it needed no upgrade (getErrorMessage() then starts with
  // RL1314) or a step failed (its reason in getErrorMessage(); steps done before stay done). A
  // repository opened directly from a file is upgraded through a second connection and keeps the
  // versions it read: open it again to see the new ones. Not to be run while other threads use
  // the repository.
  // An old profile store opened directly from its file (kind 1) is migrated instead: a store kept
  // with a write-ahead log is switched to a rollback journal (which needs it open on no other
  // connection, else RL1322; the switch stays if the migration fails later), the old file's
  // write lock is taken (another connection keeping it past the busy wait fails the migration
  // with RL1322), a new file repository is built beside it from the old rows, a byte copy of the
  // old store is kept under the first free name of "<path>.backup", "<path>.backup.1", ... (an
  // earlier backup is never replaced), and the new repository is then written into the old file
  // in one transaction of its own (a reader keeping a transaction open on the file past the busy
  // wait fails it with RL1322), so connections still open on the file read and write the new
  // repository from their next statement. This object then works on the new repository (kind 3,
  // version 6). The data access is replaced, so no store, service, cursor or statement taken from
  // the repository may be alive then. A failure leaves the old store at the path byte for byte
  // (past the switch from a write-ahead log, its rows as they were), makes no backup and leaves
  // the object on it, kind 1 (getErrorMessage() gives the reason).
  virtual bool upgrade() = 0;
  // Adds the NCOA tables and row to a unified repository; true when its NCOA part is current
  // afterwards (also when it already was). Any other kind is refused (RL1365), as is an INFO that
  // cannot be read (RL1363); a step that fails gives false with its reason in getErrorMessage().
  virtual bool upgradeNCOA() = 0;
  // The longest text stored inline in a column; longer texts are kept in chunks.
  virtual int getMaxTextLength() = 0;
  virtual bool reservedD(int, int, int, int, int) = 0;

  // Each distribution table (frequency tables FRQDST<n>, histogram summaries HSM<n>, histogram
  // counts HCM<n>) goes to one XML file in directory, optionally dropped once saved. Id ranges
  // are firstId <= n < endId, each number looked up in turn (a wide range costs one lookup per
  // number); date ranges are inclusive. False at the first table that fails, with the reason in
  // getErrorMessage(); the files written before it stay. Each file is written a row at a time as
  // the table is read (memory does not grow with its rows) into a temporary file beside it, synced
  // and renamed into place once whole. With dropAfterExport each table is read, its file renamed
  // into place and the table dropped in one writing transaction that keeps other connections'
  // writers out of the table from before its first row is read until the drop commits (a file's
  // write lock; on PostgreSQL LOCK TABLE IN SHARE ROW EXCLUSIVE MODE; readers go on): a writer
  // waits (busy wait, lock_timeout) or fails busy, another thread on this object waits for the
  // data-access lock, and once the drop has committed an INSERT into the table fails, so every
  // row the dropped table held is in its file. Inside a transaction the caller holds open, the
  // export nests in it and the caller's end commits or rolls back the drop. A failure at any step
  // leaves the table; a failure before the file is whole, of the drop or of the rename leaves no
  // file of the name but an earlier one as it was. The rename comes after the drop has run, just
  // before its commit: only a commit that fails then (or the caller's rollback) leaves the new
  // whole file beside the table.
  virtual bool exportFrequencyTablesByDate(const ZrbDate& from, const ZrbDate& to,
                                           const ZrbString& directory, bool dropAfterExport) = 0;
  virtual bool exportFrequencyTables(unsigned firstId, unsigned endId, const ZrbString& directory,
                                     bool dropAfterExport) = 0;
  virtual bool exportHistogramSummariesByDate(const ZrbDate& from, const ZrbDate& to,
                                              const ZrbString& directory, bool dropAfterExport) = 0;
  virtual bool exportHistogramSummaries(unsigned firstId, unsigned endId,
                                        const ZrbString& directory, bool dropAfterExport) = 0;
  virtual bool exportHistogramCountsByDate(const ZrbDate& from, const ZrbDate& to,
                                           const ZrbString& directory, bool dropAfterExport) = 0;
  virtual bool exportHistogramCounts(unsigned firstId, unsigned endId, const ZrbString& directory,
                                     bool dropAfterExport) = 0;
  // Reads one exported table file back, recreating the table with its rows and indexes, all in
  // one transaction. A regular file of any size is read a slice at a time, its rows written as
  // they are read; anything else (a pipe, a device) is refused unread. False (reason in
  // getErrorMessage()) leaves the table as it was, whatever part of the file failed.
  virtual bool importTable(const ZrbString& path) = 0;
  virtual bool reservedE(int) = 0;

  // Stores and services: each call makes a new object over this repository's data access, owned
  // by the caller; two calls give two independent objects, and releasing one leaves the others
  // working. Every store and service is released before the repository: the repository keeps no
  // list of what it handed out and closes the data access they use on release(), so one released
  // after it is the host's error. Objects of one repository may be used from different threads
  // (a store also by several at once, a service by one thread at a time; see Threads above and
  // each object's header). Null, with nothing else done and no
  // error text set, when the object cannot be allocated.
  virtual CommonRepositoryDataAccess* getCommonDataAccess() = 0;
  virtual ProfileRepositoryDataAccess* getProfileDataAccess() = 0;
  virtual ExplorerRepositoryDataAccess* getExplorerDataAccess() = 0;
  virtual MetadataRepositoryDataAccess* getMetadataDataAccess() = 0;
  virtual MonitorRepositoryDataAccess* getMonitorDataAccess() = 0;
  virtual RefDataRepositoryDataAccess* getRefDataDataAccess() = 0;
  virtual RepositoryFolderManager* getFolderManager() = 0;
  virtual RepositoryImpactAnalysis* getImpactAnalysis() = 0;
  // The UUID of the repository (the ZRREPOSITORY row of INFO), read from the database on each
  // call; empty when there is none or it cannot be read.
  virtual ZrbString getRepositoryUUID() = 0;
  virtual RepositoryImportExportManager* getImportExportManager() = 0;

  // Settings kept in the repository (the KEYVAL table). False or null on failure, with the reason
  // in getErrorMessage(); a cursor belongs to the caller, who releases it before the repository.
  virtual bool setKeyValue(const ZrbString& key, const ZrbString& value) = 0;
  virtual bool getKeyValue(const ZrbString& key, ZrbString& value) = 0;
  virtual bool deleteKeyValue(const ZrbString& key) = 0;
  virtual ReposDataAccessCursor* listKeys() = 0;
  virtual ReposDataAccessCursor* selectKeyValues() = 0;

  virtual RepositoryEventQueueManager* getEventQueueManager() = 0;
  virtual NCOARepositoryDataAccess* getNCOADataAccess() = 0;
  virtual FieldMappingAdminObject* getFieldMappingAdmin() = 0;
  // The minor version as read at open (0 when there is none).
  virtual int getMinorVersion() = 0;
  // version (may be null) = the version of an INFO row type as read at open (an XML table set's
  // name, ZRREPOSITORY, NCOA, ...), 0 when there is no such row. Always true; error is not used.
  virtual bool getTableSetVersion(const ZrbString& name, int* version, ZrbString* error) = 0;

  // Ids from the repository's counter of key; getNextIdBlock reserves count ids and gives the
  // first. False with the reason in error (may be null), also when the id does not fit an int
  // (RL1345) or the key is null or empty (RL1161, nothing written); id (may be null) is then
  // unchanged.
  virtual bool getNextId(const ZrbString& key, int* id, ZrbString* error) = 0;
  virtual bool getNextIdBlock(const ZrbString& key, int count, int* id, ZrbString* error) = 0;
  // The connection library's session with one reference added for the caller, who releases it
  // with zrReleaseConnectionHandle (below) before or after the repository; the session ends once
  // both let go of it. A handle held past release() keeps the session, not the repository's
  // transaction or locks: release() rolls back and lets go of them first. Null for a SQLite file
  // opened directly. Any thread, as the database operations; the handle itself is for one thread at
  // a time.
  virtual DacConnection* getConnectionHandle() = 0;
  // The physical name of a logical table key (INFO, KEYVAL, ...), with the owner when qualified.
  // Always true; a null out is allowed; error is not used.
  virtual bool getTableName(const ZrbString& name, bool qualified, ZrbString* out,
                            ZrbString* error) = 0;
  // The schema (owner) tables live in; empty for a SQLite file. Always true; error is not used.
  virtual bool getSchemaName(ZrbString* out, ZrbString* error) = 0;
  // The text put before every table name (only what follows the owner's dot with afterDotOnly).
  // A null prefix gives true at once; false with the reason in error (may be null).
  virtual bool getTablePrefix(bool afterDotOnly, ZrbString* prefix, ZrbString* error) = 0;
  // Long texts: a stored column value is expanded to its full text, and a long text is stored in
  // chunks and replaced by the reference to keep in its column. A text that begins as a reference
  // does ("_~_zorvanexRef_") is stored in chunks whatever its length, as every text the library
  // writes is, so that no text handed in as it is can stand for another one (for texts a
  // statement computes, see selectWithParameters). False with the reason in error (may be null);
  // a failed write stores no chunk.
  virtual bool readBigString(const ZrbString& value, ZrbString* text, ZrbString* error) = 0;
  virtual bool writeBigString(const ZrbString& text, ZrbString* stored, ZrbString* error) = 0;
  // Runs sql with values bound in order to its '?' markers and hands out its cursor. Meant for a
  // SELECT, but nothing checks what sql does: any statement it holds (an UPDATE, a DROP) runs on
  // the repository's connection with its rights, its cursor then giving no row. Pass only SQL the
  // host wrote itself, with outside values bound to markers, never text from a user or a file.
  // Values are checked as they are bound: a text that begins as a long-text reference is stored
  // in chunks at a marker the statement writes and refused at any other (RL1963). A text the
  // statement computes in SQL from bound values (TRIM(?), ? || ?, REPLACE, SUBSTR, ...) is not
  // seen by that check and can read back as another row's long text: bind outside input to
  // markers unchanged, or write it through the stores. The cursor belongs to the caller, who
  // releases it before the repository. Null on failure, with the reason in error (may be null).
  virtual ReposDataAccessCursor* selectWithParameters(const ZrbString& sql, ZrbString* error,
                                                      std::span<const ZrbDatavar> values) = 0;
};

// Drops the caller's reference to a handle that Repository::getConnectionHandle handed out: the
// session ends once the repository has let go of it too. A null handle does nothing; a handle is
// released once. Any thread.
ZR_EXTERN_C ZR_EXPORT void zrReleaseConnectionHandle(DacConnection* handle);

#endif  // ZORVANEX_ZR_REPOSITORY_H_
