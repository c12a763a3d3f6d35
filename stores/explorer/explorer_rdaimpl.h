#ifndef ZORVANEX_STORES_EXPLORER_EXPLORER_RDAIMPL_H_
#define ZORVANEX_STORES_EXPLORER_EXPLORER_RDAIMPL_H_

#include "stores/kit/store_impl.h"
#include "zorvanex/zr_explorer_store.h"

// One insert of a project's contents (explorer_rdaimpl.cpp).

// The explorer store over the repository's data access (not owned). No fields of its own.
class ExplorerRDAImpl : public StoreImpl<ExplorerRepositoryDataAccess> {
 public:
  using StoreImpl::StoreImpl;

  bool insertProject(const ZrbString& name, const ZrbString& comment, const ZrbString& user,
                     const ZrbString& unused, int folder, int* id) override;
  bool insertDatabaseConnection(const ZrbString& databaseName, const ZrbString& connectionString,
                                const ZrbString& connectionType, int* id) override;
  bool insertTable(int database, const ZrbString& name, const ZrbString& schema,
                   const ZrbString& type, const ZrbString& catalog, int* id) override;
  bool insertField(int table, int database, const ZrbString& name, const ZrbString& type,
                   int length, int position, int* id) override;
  bool insertProjectDatabase(int project, int database, int version) override;
  bool insertProjectTable(int project, int table) override;
  bool insertProjectField(int project, int field) override;
  bool insertIndex(int project, int database, const ZrbString& name, const ZrbString& expression,
                   int* id) override;
  bool insertPrimaryKey(int project, int database, int table, const ZrbString& name) override;
  bool insertPrimaryKeyField(int project, int database, int table, const ZrbString& keyName,
                             int field) override;
  bool insertForeignKey(int project, int database, int table, const ZrbString& name) override;
  bool insertForeignKeyField(int project, const ZrbString& keyName, int database,
                             int foreignKeyTable, int foreignKeyField, int unused,
                             int primaryKeyTable, int primaryKeyField) override;
  bool insertStoredProcedure(int project, int database, const ZrbString& name,
                             const ZrbString& remarks, const ZrbString& type, int* id) override;
  bool insertStoredProcedureField(int project, int database, int procedure, const ZrbString& name,
                                  const ZrbString& type) override;
  bool insertIdentificationDefinition(int project, int definitionId, const ZrbString& name,
                                      bool columnNameSampling, const ZrbString& locale,
                                      int* id) override;
  bool insertIdentificationValue(int project, int definition, int valueId, const ZrbString& value,
                                 const ZrbString& description, bool dataSampling, int* id) override;
  bool insertSampling(int project, int field, int definitionValue, int samplingType, int n,
                      int size, int matches, int* id) override;
  bool insertProjectFieldSample(int project, int field, int definitionValue, bool dataSampling,
                                int sample) override;
  bool insertMatchDefinition(int project, int userMatch, int definitionId, const ZrbString& name,
                             const ZrbString& locale, int sensitivity, int* id) override;
  bool insertProjectFieldMatches(int project, int field, const ZrbString& code1, int assignment1,
                                 const ZrbString& code2, int assignment2, const ZrbString& code3,
                                 int assignment3, const ZrbString& code4, int assignment4,
                                 const ZrbString& code5, int assignment5,
                                 const ZrbString& code6) override;
  ReposDataAccessCursor* getProjects() override;
  ReposDataAccessCursor* getProject(int project) override;
  ReposDataAccessCursor* getProjectTables(int project) override;
  ReposDataAccessCursor* getIdentificationDefinition(int project, const ZrbString& name,
                                                     const ZrbString& locale, int definitionId,
                                                     bool columnNameSampling) override;
  ReposDataAccessCursor* getIdentificationDefinitions(int project,
                                                      bool columnNameSampling) override;
  ReposDataAccessCursor* getIdentificationValues(int project, int definition) override;
  ReposDataAccessCursor* getSampledFields(int project, int definitionValue) override;
  ReposDataAccessCursor* getMatchDefinitions(int project) override;
  bool projectNameExists(const ZrbString& name, int folder) override;
  bool projectExists(int project) override;
  bool deleteProjectContents(int project) override;
  bool deleteProject(int project) override;
  // As the delete above, for a caller that found the object by its path: known gives the path and
  // UUID the deletion is announced with, and neither is read again.
  bool deleteProject(int project, const KnownObjectPath* known);
  bool updateProject(int project, const ZrbString& name, const ZrbString& comment) override;
  bool setProjectLastRun(int project, double date, int duration, int state) override;

 private:
  // One row by the table's insertStatement: a new id from the table's counter bound to the first
  // marker where the table has an id column (written to id, when given, once the row is), then
  // values. In the caller's transaction if any; false (logged) when the id or the insert fails.
  bool insertStatementRow(const StoreTable& table, ReposValueList values, int* id,
                          StoreWhere where = StoreWhere::current());
  // The sample type of an identification definition: 0 column-name sampling, 1 data sampling.
  static int definitionSampleType(bool columnNameSampling) { return columnNameSampling ? 0 : 1; }
  // Whether folder holds a project of that name, also where the name is kept as a long-text
  // reference.
  RowRead findProjectName(const ZrbString& name, int folder);
};

#endif  // ZORVANEX_STORES_EXPLORER_EXPLORER_RDAIMPL_H_
