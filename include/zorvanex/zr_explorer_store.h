#ifndef ZORVANEX_ZR_EXPLORER_STORE_H_
#define ZORVANEX_ZR_EXPLORER_STORE_H_

#include "zorvanex/zr_export.h"
#include "zorvanex/zr_repos_cursor.h"
#include "zorvanex/zr_store.h"
#include "zorvanex/zrb_string.h"

// The explorer store: data-exploration projects filed in folders (MPRJ) and what exploring their
// data sources recorded: database connections, tables and fields, keys, indexes, stored
// procedures, identification definitions with their values, samplings and match results.
//
// A store is handed out by Repository::getExplorerDataAccess; what every store shares
// (transactions, failures, threads, release) is said in zorvanex/zr_store.h. Ids are the
// caller's: the store checks no link between its tables. An id pointer may be null; it receives
// the new id only once the row is stored.
class ExplorerRepositoryDataAccess : public RepositoryStore {
 public:
  // A new project filed in folder (0 or less: the root), stamped now, created and modified by
  // user, with a new UUID; its run columns start at date 0, duration 0 and state -1. Refused when
  // the folder holds a project of that name already. The name test and the insert are two
  // statements: callers that must exclude two projects of one name bracket the call with
  // beginTransaction/endTransaction. Announced as created. unused is not read.
  virtual bool insertProject(const ZrbString& name, const ZrbString& comment, const ZrbString& user,
                             const ZrbString& unused, int folder, int* id) = 0;
  // connectionType: R a relational database, F a text file, S a statistics package's data set.
  virtual bool insertDatabaseConnection(const ZrbString& databaseName,
                                        const ZrbString& connectionString,
                                        const ZrbString& connectionType, int* id) = 0;
  virtual bool insertTable(int database, const ZrbString& name, const ZrbString& schema,
                           const ZrbString& type, const ZrbString& catalog, int* id) = 0;
  virtual bool insertField(int table, int database, const ZrbString& name, const ZrbString& type,
                           int length, int position, int* id) = 0;
  virtual bool insertProjectDatabase(int project, int database, int version) = 0;
  virtual bool insertProjectTable(int project, int table) = 0;
  virtual bool insertProjectField(int project, int field) = 0;
  // Indexes and stored procedures take their ids from one counter: they never share an id.
  virtual bool insertIndex(int project, int database, const ZrbString& name,
                           const ZrbString& expression, int* id) = 0;
  virtual bool insertPrimaryKey(int project, int database, int table, const ZrbString& name) = 0;
  virtual bool insertPrimaryKeyField(int project, int database, int table, const ZrbString& keyName,
                                     int field) = 0;
  virtual bool insertForeignKey(int project, int database, int table, const ZrbString& name) = 0;
  // Stored with FKISPTBL 1 (the key refers to this table); unused is not read.
  virtual bool insertForeignKeyField(int project, const ZrbString& keyName, int database,
                                     int foreignKeyTable, int foreignKeyField, int unused,
                                     int primaryKeyTable, int primaryKeyField) = 0;
  // type goes into an integer column as the caller's text: a text other than a number is refused
  // on PostgreSQL and kept as it stands on a SQLite file.
  virtual bool insertStoredProcedure(int project, int database, const ZrbString& name,
                                     const ZrbString& remarks, const ZrbString& type, int* id) = 0;
  // type: as for insertStoredProcedure.
  virtual bool insertStoredProcedureField(int project, int database, int procedure,
                                          const ZrbString& name, const ZrbString& type) = 0;
  // columnNameSampling true stores sample type 0 (column-name sampling), false 1 (data sampling).
  // id receives the definition's unique id across locales (ID_UID).
  virtual bool insertIdentificationDefinition(int project, int definitionId, const ZrbString& name,
                                              bool columnNameSampling, const ZrbString& locale,
                                              int* id) = 0;
  // dataSampling true stores sample type 1, false 0. id receives the value's record id
  // (IDVALRID).
  virtual bool insertIdentificationValue(int project, int definition, int valueId,
                                         const ZrbString& value, const ZrbString& description,
                                         bool dataSampling, int* id) = 0;
  virtual bool insertSampling(int project, int field, int definitionValue, int samplingType, int n,
                              int size, int matches, int* id) = 0;
  // dataSampling is stored as sample type 1 or 0.
  virtual bool insertProjectFieldSample(int project, int field, int definitionValue,
                                        bool dataSampling, int sample) = 0;
  virtual bool insertMatchDefinition(int project, int userMatch, int definitionId,
                                     const ZrbString& name, const ZrbString& locale,
                                     int sensitivity, int* id) = 0;
  // A field of the project with its six match codes and the match assignments (MMDEFS ids) of
  // the first five.
  virtual bool insertProjectFieldMatches(int project, int field, const ZrbString& code1,
                                         int assignment1, const ZrbString& code2, int assignment2,
                                         const ZrbString& code3, int assignment3,
                                         const ZrbString& code4, int assignment4,
                                         const ZrbString& code5, int assignment5,
                                         const ZrbString& code6) = 0;

  // MPRJ rows (PRJ_ID, PRJ_NM, PRJ_DATE, PRJ_COMM, PMDATE, PADATE, PMUSER, PCUSER, PRJ_UUID,
  // FLDR_ID, LRDATE, LRDUR, LRST), in no order.
  virtual ReposDataAccessCursor* getProjects() = 0;
  virtual ReposDataAccessCursor* getProject(int project) = 0;
  // (PRJ_ID, TBL_NM, TBL_SCH, CON_CNSTR, TBL_CAT) per table of the project; a table or connection
  // without its row gives NULL columns.
  virtual ReposDataAccessCursor* getProjectTables(int project) = 0;
  // MIDDEF rows; columnNameSampling as for insertIdentificationDefinition.
  virtual ReposDataAccessCursor* getIdentificationDefinition(int project, const ZrbString& name,
                                                             const ZrbString& locale,
                                                             int definitionId,
                                                             bool columnNameSampling) = 0;
  virtual ReposDataAccessCursor* getIdentificationDefinitions(int project,
                                                              bool columnNameSampling) = 0;
  // MDEFVL rows of one definition.
  virtual ReposDataAccessCursor* getIdentificationValues(int project, int definition) = 0;
  // The fields sampled for a definition value, by field name: FLD_ID, FLD_NM, DB_ID, TBL_ID,
  // FLD_TYP, FLD_LEN, CON_DBNM, TBL_NM, TBL_SCH, FLD_TYP, FLD_LEN, SMP_SIZE, SMP_MATCH.
  virtual ReposDataAccessCursor* getSampledFields(int project, int definitionValue) = 0;
  // MMDEFS rows of the project.
  virtual ReposDataAccessCursor* getMatchDefinitions(int project) = 0;
  // Whether folder holds a project of that name (the folder as given: -1 is not the root). A
  // failed query answers false.
  virtual bool projectNameExists(const ZrbString& name, int folder) = 0;
  // A failed query answers false.
  virtual bool projectExists(int project) = 0;
  // Empties the project's rows of its 24 child tables, all or none. Connections, tables and
  // fields stay.
  virtual bool deleteProjectContents(int project) = 0;
  // The project and its child rows, all or none; announced by the project's URI once committed.
  // A project without its row still has its child rows deleted, without an announcement.
  virtual bool deleteProject(int project) = 0;
  // Renames and comments the project, announced as a rename when the name changed and as a
  // modification otherwise. The modification date and user stay as they were.
  virtual bool updateProject(int project, const ZrbString& name, const ZrbString& comment) = 0;
  // date is a date's real value; duration in seconds.
  virtual bool setProjectLastRun(int project, double date, int duration, int state) = 0;
};

#endif  // ZORVANEX_ZR_EXPLORER_STORE_H_
