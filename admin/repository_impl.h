#ifndef ZORVANEX_ADMIN_REPOSITORY_IMPL_H_
#define ZORVANEX_ADMIN_REPOSITORY_IMPL_H_

#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <vector>

#include "admin/repos_table_set_reader.h"
#include "admin/repository_door.h"
#include "dataaccess/repos_data_access.h"
#include "platform/log/zr_log.h"
#include "platform/sync/zr_shared_text.h"
#include "zorvanex/zr_callbacks.h"
#include "zorvanex/zr_repository.h"
#include "zorvanex/zrb_string.h"

class RepositoryAdminImpl;
class SqliteDatabase;

// How init reaches the repository.
enum RepositoryOpenMode : int {
  kRepositoryOpenFile = 0,      // a SQLite file, straight through the SQLite back end
  kRepositoryOpenDatabase = 1,  // a connection text through the connection library
};
// init flag bit 0 with kRepositoryOpenFile: create a new file instead of opening an existing one.
inline constexpr int kRepositoryCreateFile = 1;

// The version of each INFO row type (ZRREPOSITORY, NCOA, an XML table set's name, ...), plus
// PROFILE_RESULTSET and MONITOR, which are always present (0 when the repository has no such row).
using RepositoryVersionMap = std::map<ZrbString, int>;

// One opened repository: owns its data access and its XML table-set reader, and knows what kind
// of repository its INFO rows describe and at which versions. Built and initialised by the
// administration object (and by the upgrade when it reopens a file through the connection
// library); ended with release(), also after a failed init, which closes the file or connection.
// The versions are read at init and again only by readVersions(). SQL runs under the data
// access's lock; the version fields are written only on the opening thread, and the last error,
// which every thread's failure writes, under a mutex of its own.
class RepositoryImpl : public Repository, public RepositoryDoor {
 public:
  RepositoryImpl();
  RepositoryImpl(const RepositoryImpl&) = delete;
  RepositoryImpl& operator=(const RepositoryImpl&) = delete;

  // Makes the data access (mode kRepositoryOpenDatabase: connection is a connection text and
  // owner the table owner; kRepositoryOpenFile: connection is the file path, flags bit 0 creates
  // it), opens the table-set folder (REPOS/TABLE_LIST_PATH, else $ZREXEC_HOME/etc/reposcreate,
  // else without ZREXEC_HOME zrbDefaultTableSetFolder(); a folder that cannot be read leaves the
  // repository without table sets and is logged at level 4)
  // and reads the versions. False with the reason in error (may be null) and getErrorMessage().
  // admin is kept, not owned; callback (not owned) must outlive the repository.
  bool init(int flags, RepositoryAdminImpl* admin, int mode, const ZrbString& connection,
            const ZrbString& owner, RepositoryStatusCallback* callback, ZrbString* error);
  // (Re)reads the INFO rows into kind, versions and the version map. Always true: a database
  // without INFO has kind 0. An INFO table that exists but cannot be read also gives kind 0, and
  // then isInfoUnreadable() is true and getErrorMessage() holds the reason.
  bool readVersions();

  // --- Repository, in the order of the interface ---
  ZrbString getErrorMessage() const override { return error_.get(); }
  void release() override;
  void getRepositoryType(int* isDatabase, int* kind, int* version, int* monitorVersion) override;
  void getConnectionInfo(ZrbString& connection, ZrbString& owner) override;
  bool isCurrentVersion() override;
  bool hasNCOA() override;
  bool isMinorVersionValid() override;
  bool reservedA(int) override { return true; }
  bool reservedB(int, int) override { return true; }
  bool reservedC() override { return true; }
  bool upgrade() override;
  bool upgradeNCOA() override;
  int getMaxTextLength() override;
  bool reservedD(int, int, int, int, int) override { return true; }
  bool exportFrequencyTablesByDate(const ZrbDate& from, const ZrbDate& to,
                                   const ZrbString& directory, bool dropAfterExport) override;
  bool exportFrequencyTables(unsigned firstId, unsigned endId, const ZrbString& directory,
                             bool dropAfterExport) override;
  bool exportHistogramSummariesByDate(const ZrbDate& from, const ZrbDate& to,
                                      const ZrbString& directory, bool dropAfterExport) override;
  bool exportHistogramSummaries(unsigned firstId, unsigned endId, const ZrbString& directory,
                                bool dropAfterExport) override;
  bool exportHistogramCountsByDate(const ZrbDate& from, const ZrbDate& to,
                                   const ZrbString& directory, bool dropAfterExport) override;
  bool exportHistogramCounts(unsigned firstId, unsigned endId, const ZrbString& directory,
                             bool dropAfterExport) override;
  bool importTable(const ZrbString& path) override;
  bool reservedE(int) override { return true; }
  CommonRepositoryDataAccess* getCommonDataAccess() override;
  ProfileRepositoryDataAccess* getProfileDataAccess() override;
  ExplorerRepositoryDataAccess* getExplorerDataAccess() override;
  MetadataRepositoryDataAccess* getMetadataDataAccess() override;
  MonitorRepositoryDataAccess* getMonitorDataAccess() override;
  RefDataRepositoryDataAccess* getRefDataDataAccess() override;
  RepositoryFolderManager* getFolderManager() override;
  RepositoryImpactAnalysis* getImpactAnalysis() override;
  ZrbString getRepositoryUUID() override;
  RepositoryImportExportManager* getImportExportManager() override;
  bool setKeyValue(const ZrbString& key, const ZrbString& value) override;
  bool getKeyValue(const ZrbString& key, ZrbString& value) override;
  bool deleteKeyValue(const ZrbString& key) override;
  ReposDataAccessCursor* listKeys() override;
  ReposDataAccessCursor* selectKeyValues() override;
  RepositoryEventQueueManager* getEventQueueManager() override;
  NCOARepositoryDataAccess* getNCOADataAccess() override;
  FieldMappingAdminObject* getFieldMappingAdmin() override;
  int getMinorVersion() override { return minorVersion_; }
  bool getTableSetVersion(const ZrbString& name, int* version, ZrbString* error) override;
  bool getNextId(const ZrbString& key, int* id, ZrbString* error) override;
  bool getNextIdBlock(const ZrbString& key, int count, int* id, ZrbString* error) override;
  DacConnection* getConnectionHandle() override;
  bool getTableName(const ZrbString& name, bool qualified, ZrbString* out,
                    ZrbString* error) override;
  bool getSchemaName(ZrbString* out, ZrbString* error) override;
  bool getTablePrefix(bool afterDotOnly, ZrbString* prefix, ZrbString* error) override;
  bool readBigString(const ZrbString& value, ZrbString* text, ZrbString* error) override;
  bool writeBigString(const ZrbString& text, ZrbString* stored, ZrbString* error) override;
  ReposDataAccessCursor* selectWithParameters(const ZrbString& sql, ZrbString* error,
                                              std::span<const ZrbDatavar> values) override;

  // --- Not part of the host interface ---
  // The services' door to the stores (repository_stores.cpp).
  CommonRDAImpl* newCommonStore() override;
  MetadataRDAImpl* newMetadataStore() override;
  ExplorerRDAImpl* newExplorerStore() override;
  MonitorRDAImpl* newMonitorStore() override;
  ProfileRDAImpl* newProfileStore() override;

  // From now on the data access hands its DDL and data-changing SQL to callback (not owned)
  // instead of running it, and the repository is in DDL-capture mode for good.
  void setDDLCallback(ReposDDLCallback* callback);
  bool isDDLCapture() const { return ddlCapture_; }

  // What creating, upgrading and copying work with. The data access and the reader belong to
  // the repository (null before init); the admin and the callback are borrowed.
  ReposDataAccess* dataAccess() const { return dataAccess_.get(); }
  // Puts replacement (owned from now on, ended with its release()) in place of the data access and
  // hands the one it replaces to the caller, who ends it with release() or puts it back the same
  // way. For tests that put a data access forwarding to the real one in front of it; not while
  // a statement or cursor of the repository is open.
  ReposDataAccess* exchangeDataAccess(ReposDataAccess* replacement) {
    ReposDataAccess* previous = dataAccess_.release();
    dataAccess_.reset(replacement);
    return previous;
  }
  ReposTableSetReader* tableSetReader() const { return tableSetReader_.get(); }
  const RepositoryVersionMap& versionMap() const { return versions_; }
  RepositoryStatusCallback* statusCallback() const { return callback_; }
  RepositoryAdminImpl* admin() const { return admin_; }
  ZrLogger* logger() const { return logger_; }
  bool isDatabase() const { return isDatabase_; }
  int kind() const { return kind_; }
  int version() const { return version_; }
  int monitorVersion() const { return monitorVersion_; }
  int ncoaVersion() const { return ncoaVersion_; }
  // INFO exists but neither of its reads worked: the repository is not known to be empty.
  bool isInfoUnreadable() const { return infoUnreadable_; }
  // Why INFO could not be read (RL1363 with the reason), as it was found at the open.
  const ZrbString& infoUnreadableReason() const { return infoUnreadableReason_; }
  void setErrorMessage(const ZrbString& text) { error_ = text; }

  // --- Distribution tables (FRQDST<n>, HSM<n>, HCM<n>) as files and in copies ---
  // repository_table_export.cpp. Failures leave their reason in getErrorMessage() (logged at
  // level 5). The exports write one zrTable file per table into directory (a table that does not
  // exist is passed over), dropping each table after its file is written when asked; the import
  // checks the whole file before it changes anything, then replaces the table in one transaction.
  bool exportTableAsXml(const ZrbString& tableKey, const ZrbString& directory,
                        bool dropAfterExport);
  // Ids of fields whose job date, and of histograms whose execution date, lies in [from, to]
  // (compared to ten decimals); the caller releases the cursor. Null on failure.
  ReposDataAccessCursor* selectFieldIdsByJobDate(const ZrbDate& from, const ZrbDate& to);
  ReposDataAccessCursor* selectHistogramIdsByExecDate(const ZrbDate& from, const ZrbDate& to);
  // Drops a table by its unqualified physical name, with indexesFirst its indexes before it.
  bool dropTable(const ZrbString& name, bool indexesFirst);
  // repository_copy.cpp, for RepositoryAdminImpl::copyRepository.
  // Adds to numbers the n of every table <letters><n> (FRQDST, HSM or HCM) this repository holds,
  // as the engine's own catalogue lists them: whatever its FLD and HGMETA rows say, so a table an
  // interrupted copy left is listed too. False with the reason.
  bool listDistributionTables(std::string_view letters, std::set<int>* numbers);
  // Copies table <letters><n> of source into this repository in one transaction: this
  // repository's own table of that name goes when it has one, the source's is created with its
  // rows and indexes. A source without the table leaves none here. False (this table as it was)
  // with the reason.
  bool copyDistributionTable(RepositoryImpl& source, std::string_view letters, int n);

  // --- Upgrading ---
  // Asks the status callback whether to go on ("Applying data upgrades"), then, unless ncoaOnly,
  // runs the data-upgrade steps. False when the callback stops it or a step fails.
  bool applyDataUpgrades(bool ncoaOnly);
  // The data-upgrade steps (repository_data_upgrade.cpp), each false with its reason as the last
  // error (and in the trace). Each runs in one transaction of its own, so a failed step leaves
  // its rows as they were; each looks for its own work, so a rerun is safe.
  // Old counters (CURID when profile, else MCURID) into UCURID; a key with a row keeps the
  // higher value.
  bool mergeIdCounters(bool profile);
  // New columns take the values of the renamed old ones (database connections only); failures
  // (an old column that is not there) are ignored: always true.
  bool copyRenamedColumns();
  // Empty (NULL or '') columns filled: task codes, UUIDs of external sources, explorations,
  // rules, custom metrics and the INFO rows (a row without I_DESC keeps its empty UUID) with a
  // new UUID per row; rule creators with the current user's name.
  bool ensureTaskCodes();
  bool ensureExternalSourceUUIDs();
  bool ensureExplorationUUIDs();
  bool ensureRuleUUIDs();
  bool ensureRuleCreators();
  bool ensureCustomMetricUUIDs();
  bool ensureRepositoryUUID();
  // Tasks without a creation date: one date and user, as created and edited, for all.
  bool ensureTaskDates();
  // When no identification definition has an ID_UID, gives each a new one from the MIDDEF
  // counter (LOCALE "ENUSA", GC_ID NULL) and points their values at them; all or nothing. A
  // copy in tmpZa beside an empty MIDDEF (left by an interrupted run) is restored first.
  bool relinkIdentityDefinitions();
  // Files the objects filed in no folder into "Shared Data", then normalises the folder names.
  bool moveObjectsToFolders();
  // Rewrites the INFO version rows at the end of an upgrade: for a unified repository its row
  // raised to 6 and minor 0 (never lowered); for any other kind new ZRREPOSITORY (with a new
  // UUID) and NCOA rows; the old PROFILE_RESULTSET and MONITOR rows deleted. ncoaOnly updates or
  // inserts the NCOA row only (unified repositories only). Every statement goes to the trace.
  bool updateVersionInfo(bool ncoaOnly);

  // --- Migrating an old profile store (repository_migration.cpp) ---
  // Copies the old profile store file at oldPath (read only) into the new file repository at
  // newPath, straight through the SQLite library: every catalogue table outside the monitor part
  // in one transaction each (a table the old store's catalogue does not list is noted, RL1290,
  // and passed over), then every per-field frequency table (FRQDST<field id>, made with its two
  // indexes). Statements, row counts and failures go to the status callback's trace; a status
  // answer of false stops it. False with the reason as the last error (also traced): a file that
  // does not open, no version (RL1289), a table the old store has but that cannot be read as its
  // version lays it out or whose rows cannot all be read (RL1291 with the engine's reason: a
  // column missing or renamed, a damaged page, an I/O error), a table the new file refuses
  // (RL1317 with the engine's reason), a list of frequency tables the engine cannot read (RL1320),
  // a frequency table that cannot be made, read or filled. The table being copied is rolled back;
  // the tables written before a failure stay in the new file. Walks the catalogue with a walker of
  // its own; the repository's data access is not used.
  bool moveSqliteData(const ZrbString& oldPath, const ZrbString& newPath);
  // The same from a connection to the old store the caller holds (in a transaction of its own,
  // whose lock then covers every read).
  bool moveSqliteData(SqliteDatabase& oldStore, const ZrbString& newPath);

  // --- Creating a repository: table sets, seed data, id counters, dashboard objects ---
  // Every operation below runs on the caller's thread, one statement at a time under the data
  // access's lock; failures leave their reason in getErrorMessage().

  // Applies every XML table set: create (drop, create), delete (drop), update (update) or count
  // (update, countOnly). Create and update skip a set whose recorded version is the file's or
  // newer; count only counts what update would apply. False at the first failure (earlier sets
  // stay applied). count (may be null) receives the number counted, 0 in the other modes.
  bool processXmlTables(bool drop, bool create, bool update, bool countOnly, int* count);
  // Runs one statement of a set with its markers replaced; true when it ran, else ignoreErrors.
  bool executeXmlStatement(const ReposXmlStatement& statement, bool ignoreErrors,
                           const ReposMacroMap& macros);
  // Inserts the default rows of the set's tables, each table's rows in one transaction.
  bool loadXmlTableData(const ReposTableSet& set);
  // One pass of marker replacement: with tableMarker, marker NAME marker becomes the physical
  // name of table key NAME (lookUp; qualified or not) or NAME itself, and the search goes on
  // after it; otherwise marker KEY marker (KEY in any case) becomes macro's value, which is
  // searched in turn. An unclosed marker ends the pass with the replacements made so far. False
  // (RL1687 or RL1688 as the last error) for a macro that refers to itself or a text grown
  // past kMaxExpandedMacroBytes.
  bool expandMarkers(const ZrbString& text, std::string_view marker,
                     const ReposMacroMap::value_type* macro, bool tableMarker, bool qualified,
                     bool lookUp, ZrbString& result);

  // The rows a new repository starts with: the seed data, id counters and dashboard objects,
  // then the INFO rows of the repository, of NCOA and of each table set applied. False when a
  // seed half fails or the status callback stops it, or when any INFO row failed (all are tried).
  bool insertInitialData();
  // The default note category and the top folder.
  bool installInitialProfileData();
  // Replaces the event types and property values, then rebuilds the id counters and makes sure
  // of the dashboard objects. In DDL-capture mode it ends by writing the script's id counters.
  bool installInitialMonitorData();
  // UCURID rewritten with one row per key: the highest of its rows and of the table's key
  // column. Only on a SQLite file or a connection of type 3; one transaction.
  // evenWithoutCapability: also on other connection types (an old store's counters may lag
  // behind its tables there too).
  bool rebuildIdCounters(bool evenWithoutCapability = false);
  // Report group 1, the six default dimensions linked to every report group, threshold 1 and
  // their counters; one transaction. In DDL-capture mode it writes the objects of an empty
  // repository without reading anything.
  bool ensureDefaultDashboard();
  // Puts the repository in DDL-capture mode for a create script: the script is for an empty
  // database, so the versions read at open are forgotten and id counters start from 0 here.
  void captureCreateScript(ReposDDLCallback* script);
  // A create replaces whatever the place held: the table-set versions read at open (INFO rows
  // an earlier, failed create left) are forgotten, so that every set is applied afresh.
  void forgetVersionsForCreate();

 protected:
  ~RepositoryImpl() override;

  // The data-upgrade steps behind the upgrade, run after the structure and the XML table sets,
  // before the version rows (repository_data_upgrade.cpp): counters of old stores merged, renamed
  // columns copied, seed data, empty UUIDs, users and dates filled, identification definitions
  // linked, counters rebuilt, unfiled objects filed, dashboard objects. The first failing step
  // ends the list with its reason in getErrorMessage(); each step commits its own work, so the
  // steps before it stay.
  virtual bool runDataUpgradeSteps();
  // The object the upgrade of a directly opened file reopens the file with.
  virtual RepositoryImpl* newRepositoryForUpgrade();

 private:
  // Parts of upgrading.
  bool upgradeThroughConnectionLibrary();
  // An old profile store opened from its file: a new file repository made in "<path>.migrating",
  // the rows copied under the old file's write lock, its id counters rebuilt, then written into
  // the old file in place, a copy of the old store kept at the first free name of
  // "<path>.backup", "<path>.backup.1", ... (repository_migration.cpp). A failure leaves the old
  // store at the path and removes the work files.
  bool migrateProfileStore();
  // The part of the migration that holds the old file's write lock: from the first read of the
  // old store until the repository built in work is its content. False with reason.
  bool migrateUnderStoreLock(const ZrbString& work, ZrbString* backup, ZrbString* reason);
  // Copies the bytes of the old store, read through store (which holds its lock), to a new file
  // named by the first free backup name.
  bool keepBackup(SqliteDatabase& store, ZrbString* backup, ZrbString* reason);
  // Removes the work files, reopens the old store and fails with reason.
  bool abandonMigration(const ZrbString& reason);
  // Reopens the data access on path and re-reads the versions; false with reason as the last
  // error (logged).
  bool failMigrationOn(const ZrbString& path, ZrbString reason);
  bool createFileRepositoryHere(const ZrbString& path, ZrbString* reason);
  bool reopenFile(const ZrbString& path, ZrbString* reason);
  // recordFailure(), then false.
  bool failFromDataAccess();
  bool runFillStep(int step);
  bool relinkIdentityDefinitionsInTransaction(bool restoreFromCopy);
  // Runs body in one data-access transaction: committed when it answers true, rolled back
  // otherwise. A failed begin or commit is recorded.
  template <typename Body>
  bool inDataTransaction(Body&& body);
  // The reason goes to the last error and the trace.
  void failWith(const ZrbString& reason);

  // Parts of creating (see above).
  int tableSetVersionOf(const ZrbString& name) const;
  bool runXmlStatements(const ReposTableSet& set, const std::vector<ReposXmlStatement>& forCreate,
                        const std::vector<ReposXmlStatement>& forDelete,
                        const std::vector<ReposXmlStatement>& forUpdate, bool drop, bool create,
                        bool update);
  bool applyXmlTable(const ReposTableSet& set, const ReposXmlTableDef& table, bool drop,
                     bool create, bool update);
  bool recordTableSetVersion(const ReposTableSet& set, bool update);
  bool expandStatementMarkers(const ZrbString& sql, const ReposMacroMap& macros, ZrbString& result);
  bool loadXmlTableRows(const ReposTableSet& set, const ReposXmlTableDef& table);
  void failTableSets(const ZrbString& reason);
  // A new id from the counter of key: the repository's own counters in DDL-capture mode.
  bool takeNextId(const ZrbString& key, ZrbDatavar* id);
  // Moves the counter of key up to id when it is below.
  bool raiseIdCounter(const ZrbString& key, int id);
  bool writeScriptIdCounters();
  bool ensureDefaultDashboardObjects();
  bool readReportGroups(const ZrbString& rptgrp, std::vector<int>& groups);
  bool ensureDimension(const ZrbString& dimens, int fixedId, const char* name,
                       const char* description, int& id);
  // Statements passed to the status callback's trace, then run; a failure is recorded.
  bool execTraced(const ZrbString& sql, ReposValueList values, int* rowsAffected = nullptr);
  bool singletonTraced(const ZrbString& sql, ReposValueList values, int* result);
  // The data access's reason becomes the last error and goes to the trace.
  void recordFailure();

  // Whether the data access confirms that the table of key does not exist (not merely that the
  // lookup failed); exists (may be null) receives whether the table has columns.
  bool tableMissing(std::string_view key, bool* exists = nullptr);
  // Why the data access's last call failed: while that failure is a lock another connection
  // holds, the lost lock's text (RL1585 with the engine's reason), else the engine's reason.
  ZrbString dataAccessFailure();
  // INFO exists but could not be read: kind 0, the reason kept as the last error and logged.
  void markInfoUnreadable(const ZrbString& reason);
  // Runs one key/value operation through a common store made for the call (repository_stores.cpp).
  template <typename Result, typename Operation>
  Result throughCommonStore(Result failed, Operation&& operation);

  // Distribution tables.
  bool failDistribution(const ZrbString& reason);
  bool exportRange(std::string_view letters, unsigned firstId, unsigned endId,
                   const ZrbString& directory, bool dropAfterExport);
  bool exportByDate(std::string_view letters, ReposDataAccessCursor* idQuery,
                    const ZrbString& directory, bool dropAfterExport);
  ReposDataAccessCursor* selectIdsByDate(const ZrbString& sql, const ZrbDate& from,
                                         const ZrbDate& to);
  bool dropDistributionTable(std::string_view letters, int n);

  // The last failure of any thread (see Repository): written and read under its own mutex.
  ZrSharedText error_;
  RepositoryAdminImpl* admin_ = nullptr;
  int version_ = 0;
  int monitorVersion_ = 0;
  int minorVersion_ = 0;
  int ncoaVersion_ = 0;
  bool isDatabase_ = false;
  int kind_ = kRepositoryKindNone;
  bool infoUnreadable_ = false;
  ZrbString infoUnreadableReason_;
  RepositoryStatusCallback* callback_ = nullptr;
  ZrbString connection_;
  ZrbString owner_;
  ZrLogger* logger_;
  RepositoryVersionMap versions_;
  std::unique_ptr<ReposTableSetReader> tableSetReader_;
  bool ddlCapture_ = false;
  ReposDataAccessPtr dataAccess_;
  // The id counters of a create script, by key: the last id handed out.
  std::map<ZrbString, int> scriptCounters_;
};

#endif  // ZORVANEX_ADMIN_REPOSITORY_IMPL_H_
