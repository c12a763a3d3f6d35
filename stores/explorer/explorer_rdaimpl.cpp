// The explorer store: the inserts of projects and of what exploring them recorded.
// Every insert but the project's is one row of a table by the table's INSERT (StoreTable): a new
// id from the table's counter bound to the first marker where the table has an id column.

#include "stores/explorer/explorer_rdaimpl.h"

#include "platform/base/zrb_uuid.h"
#include "stores/explorer/explorer_tables.h"
#include "stores/kit/object_types.h"
#include "stores/kit/store_table.h"

namespace {

// The first marker takes the new id, so callers give one value fewer than there are markers: four
// columns here, three values in insertDatabaseConnection.
constexpr StoreTable kDatabaseConnection{
    .key = kMDBCON,
    .idColumn = "DB_ID",
    .insertStatement = "INSERT INTO %s (DB_ID, CON_DBNM, CON_CNSTR, CON_TYPE) VALUES (?,?,?,?)"};
constexpr StoreTable kTable{
    .key = kMTABLE,
    .idColumn = "TBL_ID",
    .insertStatement =
        "INSERT INTO %s (TBL_ID, DB_ID, TBL_NM, TBL_SCH, TBL_TYPE, TBL_CAT) VALUES (?,?,?,?,?,?)"};
constexpr StoreTable kField{
    .key = kMDFLD,
    .idColumn = "FLD_ID",
    .insertStatement =
        "INSERT INTO %s (FLD_ID, FLD_NM, FLD_TYP, FLD_LEN, FLD_POS, TBL_ID, DB_ID) "
        "VALUES (?,?,?,?,?,?,?)"};
// With no idColumn, the caller's values must fill every marker, and no id is drawn from a counter.
constexpr StoreTable kProjectDatabase{
    .key = kMPRJDB, .insertStatement = "INSERT INTO %s (PRJ_ID, DB_ID, DB_VER) VALUES (?,?,?)"};
constexpr StoreTable kProjectTable{
    .key = kMPJTBL, .insertStatement = "INSERT INTO %s (PRJ_ID, TBL_ID) VALUES (?,?)"};
// Writes to the same table as kProjectFieldMatches but names only the two ids, leaving the match
// columns to the table's defaults.
constexpr StoreTable kProjectField{
    .key = kMPJFLD, .insertStatement = "INSERT INTO %s (PRJ_ID, FLD_ID) VALUES (?,?)"};
// Indexes and stored procedures share the counter of MINDEX, so they never share an id.
constexpr StoreTable kIndex{
    .key = kMINDEX,
    .idColumn = "IDX_ID",
    .insertStatement =
        "INSERT INTO %s (IDX_ID, IDX_NM, IDX_EXPR, PRJ_ID, DB_ID) VALUES (?,?,?,?,?)"};
// A key has no id of its own: its name together with table, project and database identifies it,
// and kPrimaryKeyField repeats those four columns beside the field.
constexpr StoreTable kPrimaryKey{
    .key = kMPKEY,
    .insertStatement = "INSERT INTO %s (PK_NM, TBL_ID, PRJ_ID, DB_ID) VALUES (?,?,?,?)"};
constexpr StoreTable kPrimaryKeyField{
    .key = kMPKFLD,
    .insertStatement = "INSERT INTO %s (FLD_ID, PK_NM, TBL_ID, PRJ_ID, DB_ID) VALUES (?,?,?,?,?)"};
constexpr StoreTable kForeignKey{
    .key = kMFKEY,
    .insertStatement = "INSERT INTO %s (FK_NM, TBL_ID, PRJ_ID, DB_ID) VALUES (?,?,?,?)"};
// FKISPTBL 1: the key refers to this table.
constexpr StoreTable kForeignKeyField{
    .key = kMFKFLD,
    .insertStatement =
        "INSERT INTO %s (FKISPTBL, PKTBL_ID, PKFLD_ID, FKTBL_ID, FKFLD_ID, FK_NM, PRJ_ID, DB_ID) "
        "VALUES (1,?,?,?,?,?,?,?)"};
// The rows go to MSP while the counter is named as MINDEX; that entry is what keeps procedure ids
// apart from index ids.
constexpr StoreTable kStoredProcedure{
    .key = kMSP,
    .idColumn = "SP_ID",
    .counter = "MINDEX",
    .insertStatement =
        "INSERT INTO %s (SP_ID, SP_NM, SP_REM, SP_TYPE, PRJ_ID, DB_ID) VALUES (?,?,?,?,?,?)"};
constexpr StoreTable kStoredProcedureField{
    .key = kMSPFLD,
    .insertStatement =
        "INSERT INTO %s (SPFLD_NM, SPFLDTYP, SP_ID, PRJ_ID, DB_ID) VALUES (?,?,?,?,?)"};
// The new id is the definition's id across locales (ID_UID), not its key within a locale.
constexpr StoreTable kIdentificationDefinition{
    .key = kMIDDEF,
    .idColumn = "ID_UID",
    .insertStatement =
        "INSERT INTO %s (ID_UID, IDENT_ID, IDENT_NM, PRJ_ID, SMPTYP, LOCALE) VALUES (?,?,?,?,?,?)"};
// IDVALRID is the new row id, and the one samplings refer to; IDVAL_ID is the value's id as the
// caller supplies it. Do not pass one for the other.
constexpr StoreTable kIdentificationValue{
    .key = kMDEFVL,
    .idColumn = "IDVALRID",
    .insertStatement =
        "INSERT INTO %s (IDVALRID, IDENT_ID, IDVAL_ID, IDVAL_VL, IDVALDES, PRJ_ID, SMPTYP) "
        "VALUES (?,?,?,?,?,?,?)"};
constexpr StoreTable kSampling{
    .key = kMSMPLG,
    .idColumn = "SMP_ID",
    .insertStatement =
        "INSERT INTO %s (SMP_ID, FLD_ID, IDVALRID, SMP_TYPE, SMP_N, SMP_SIZE, SMP_MATCH, PRJ_ID) "
        "VALUES (?,?,?,?,?,?,?,?)"};
constexpr StoreTable kProjectFieldSample{
    .key = kMPJFL2,
    .insertStatement =
        "INSERT INTO %s (PRJ_ID, FLD_ID, IDVALRID, SMP_ID, SMPTYP) VALUES (?,?,?,?,?)"};
constexpr StoreTable kMatchDefinition{
    .key = kMMDEFS,
    .idColumn = "MASN_ID",
    .insertStatement =
        "INSERT INTO %s (MASN_ID, PRJ_ID, USERMTC, MMDEFID, MMDEFNM, MMSENSE, MMLOCALE) "
        "VALUES (?,?,?,?,?,?,?)"};
// Thirteen markers: project and field, five pairs of code and assignment, and a sixth code that
// has no assignment.
constexpr StoreTable kProjectFieldMatches{
    .key = kMPJFLD,
    .insertStatement =
        "INSERT INTO %s (PRJ_ID, FLD_ID, FLD_CL1, MASN_ID1, FLD_CL2, MASN_ID2, FLD_CL3, MASN_ID3, "
        "FLD_CL4, MASN_ID4, FLD_CL5, MASN_ID5, FLD_CL6) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)"};

}  // namespace

bool ExplorerRDAImpl::insertProject(const ZrbString& name, const ZrbString& comment,
                                    const ZrbString& user, const ZrbString& /*unused*/, int folder,
                                    int* id) {
  // Done before the unique key and the lookup are built, so that folders -1 and 0 compete for the
  // same names and the row is filed under 0.
  if (folder < 0) folder = 0;
  if (!hasDataAccess()) return false;
  // Read once, so the three date columns of a new row hold exactly the same value.
  const double now = ZrbDate::currentDate().asDouble();
  const ZrbString uuid = zrbGetUUID();
  // Filled in by the insert and then handed on with the UUID. The nine values below follow the new
  // id, and the last three of the thirteen columns are literals: no last run date, no duration and
  // state -1, until setProjectLastRun overwrites them.
  int newId = 0;
  // Project names are unique within a folder: writers of one name in one folder take turns.
  const Stored outcome = insertUnlessFound(
      UniqueKey::scoped(kMPRJ, folder, name), OnFailedLookup::kRefuse,
      [&] { return findProjectName(name, folder); }, "MPRJ",
      "INSERT INTO %s (PRJ_ID, PRJ_NM, PRJ_COMM, PRJ_DATE, PMDATE, PADATE, PMUSER, PCUSER, "
      "PRJ_UUID, FLDR_ID, LRDATE, LRDUR, LRST) VALUES (?,?,?,?,?,?,?,?,?,?,0,0,-1)",
      kMPRJ, {name, comment, now, now, now, user, user, uuid, folder}, &newId);
  // The message for a name already taken is passed as a callback, and the caller's id pointer is
  // handed over here instead of to the insert.
  return createdUnlessFound(
      outcome,
      [&] {
        // The folder shown is the adjusted one: a call with folder -5 reports folder 0.
        logError(
            zrbStringFormat("A project named \"%S\" is already filed in folder %d", name, folder));
      },
      kObjectTypeDataExploration.view(), newId, uuid, id);
}

// Nothing here looks for an existing row with the same connection string, so a caller that wants
// to reuse a connection must find it first.
bool ExplorerRDAImpl::insertDatabaseConnection(const ZrbString& databaseName,
                                               const ZrbString& connectionString,
                                               const ZrbString& connectionType, int* id) {
  return insertStatementRow(kDatabaseConnection, {databaseName, connectionString, connectionType},
                            id);
}

// The row belongs to a database and not to a project; insertProjectTable makes the link, and
// getProjectTables starts from that link.
bool ExplorerRDAImpl::insertTable(int database, const ZrbString& name, const ZrbString& schema,
                                  const ZrbString& type, const ZrbString& catalog, int* id) {
  return insertStatementRow(kTable, {database, name, schema, type, catalog}, id);
}

// The values follow the statement's columns, not the parameters: table and database come first in
// the call but last in the list. Binding is by position and four of the values are ints, so a swap
// would compile and store wrong data.
bool ExplorerRDAImpl::insertField(int table, int database, const ZrbString& name,
                                  const ZrbString& type, int length, int position, int* id) {
  return insertStatementRow(kField, {name, type, length, position, table, database}, id);
}

bool ExplorerRDAImpl::insertProjectDatabase(int project, int database, int version) {
  return insertStatementRow(kProjectDatabase, {project, database, version}, nullptr);
}

bool ExplorerRDAImpl::insertProjectTable(int project, int table) {
  return insertStatementRow(kProjectTable, {project, table}, nullptr);
}

// This and insertProjectFieldMatches each insert a row into MPJFLD; neither updates a row written
// by the other.
bool ExplorerRDAImpl::insertProjectField(int project, int field) {
  return insertStatementRow(kProjectField, {project, field}, nullptr);
}

bool ExplorerRDAImpl::insertIndex(int project, int database, const ZrbString& name,
                                  const ZrbString& expression, int* id) {
  return insertStatementRow(kIndex, {name, expression, project, database}, id);
}

bool ExplorerRDAImpl::insertPrimaryKey(int project, int database, int table,
                                       const ZrbString& name) {
  return insertStatementRow(kPrimaryKey, {name, table, project, database}, nullptr);
}

// The key name must be the one given to insertPrimaryKey, since no id links the two rows.
bool ExplorerRDAImpl::insertPrimaryKeyField(int project, int database, int table,
                                            const ZrbString& keyName, int field) {
  return insertStatementRow(kPrimaryKeyField, {field, keyName, table, project, database}, nullptr);
}

bool ExplorerRDAImpl::insertForeignKey(int project, int database, int table,
                                       const ZrbString& name) {
  return insertStatementRow(kForeignKey, {name, table, project, database}, nullptr);
}

// The foreign side comes first in the parameters, but the primary side comes first in the
// statement. FKISPTBL is a literal, so seven values fill eight columns, and the unused int is not
// stored.
bool ExplorerRDAImpl::insertForeignKeyField(int project, const ZrbString& keyName, int database,
                                            int foreignKeyTable, int foreignKeyField,
                                            int /*unused*/, int primaryKeyTable,
                                            int primaryKeyField) {
  return insertStatementRow(kForeignKeyField,
                            {primaryKeyTable, primaryKeyField, foreignKeyTable, foreignKeyField,
                             keyName, project, database},
                            nullptr);
}

bool ExplorerRDAImpl::insertStoredProcedure(int project, int database, const ZrbString& name,
                                            const ZrbString& remarks, const ZrbString& type,
                                            int* id) {
  return insertStatementRow(kStoredProcedure, {name, remarks, type, project, database}, id);
}

// The procedure is the id that insertStoredProcedure wrote out, so the procedure has to be
// inserted before its fields.
bool ExplorerRDAImpl::insertStoredProcedureField(int project, int database, int procedure,
                                                 const ZrbString& name, const ZrbString& type) {
  return insertStatementRow(kStoredProcedureField, {name, type, procedure, project, database},
                            nullptr);
}

// The flag is turned into a sample type before it is stored: true becomes 0 and false becomes 1.
// The reads by getIdentificationDefinition use the same conversion, so both must change together.
bool ExplorerRDAImpl::insertIdentificationDefinition(int project, int definitionId,
                                                     const ZrbString& name, bool columnNameSampling,
                                                     const ZrbString& locale, int* id) {
  return insertStatementRow(
      kIdentificationDefinition,
      {definitionId, name, project, definitionSampleType(columnNameSampling), locale}, id);
}

// The flag has the opposite sense to the one in insertIdentificationDefinition: data sampling is
// true here and false there. It is therefore stored as it is, without definitionSampleType.
bool ExplorerRDAImpl::insertIdentificationValue(int project, int definition, int valueId,
                                                const ZrbString& value,
                                                const ZrbString& description, bool dataSampling,
                                                int* id) {
  return insertStatementRow(kIdentificationValue,
                            {definition, valueId, value, description, project, dataSampling}, id);
}

// All seven values are ints, so the compiler cannot catch a wrong order. The project comes first
// in the call and last in the list; size and matches are what getSampledFields returns for the
// field.
bool ExplorerRDAImpl::insertSampling(int project, int field, int definitionValue, int samplingType,
                                     int n, int size, int matches, int* id) {
  return insertStatementRow(kSampling,
                            {field, definitionValue, samplingType, n, size, matches, project}, id);
}

// The sample id goes before the flag in the list, the reverse of the parameters, because SMP_ID
// precedes SMPTYP in the statement.
bool ExplorerRDAImpl::insertProjectFieldSample(int project, int field, int definitionValue,
                                               bool dataSampling, int sample) {
  return insertStatementRow(kProjectFieldSample,
                            {project, field, definitionValue, sample, dataSampling}, nullptr);
}

// Sensitivity and locale change places between the parameters and the list, to match MMSENSE and
// MMLOCALE.
bool ExplorerRDAImpl::insertMatchDefinition(int project, int userMatch, int definitionId,
                                            const ZrbString& name, const ZrbString& locale,
                                            int sensitivity, int* id) {
  return insertStatementRow(kMatchDefinition,
                            {project, userMatch, definitionId, name, sensitivity, locale}, id);
}

// Codes and assignments alternate in the list as they do in the columns: code1 goes to FLD_CL1,
// assignment1 to MASN_ID1, and so on up to code6 in FLD_CL6. Dropping one value would shift all
// those after it.
bool ExplorerRDAImpl::insertProjectFieldMatches(int project, int field, const ZrbString& code1,
                                                int assignment1, const ZrbString& code2,
                                                int assignment2, const ZrbString& code3,
                                                int assignment3, const ZrbString& code4,
                                                int assignment4, const ZrbString& code5,
                                                int assignment5, const ZrbString& code6) {
  return insertStatementRow(kProjectFieldMatches,
                            {project, field, code1, assignment1, code2, assignment2, code3,
                             assignment3, code4, assignment4, code5, assignment5, code6},
                            nullptr);
}

bool ExplorerRDAImpl::insertStatementRow(const StoreTable& table, ReposValueList values, int* id,
                                         StoreWhere where) {
  // Here the values bind from the first marker on: project 7 and table 12 given to kProjectTable
  // fill PRJ_ID and TBL_ID. The id pointer is not used on this path, which is why such inserts
  // pass null.
  if (table.idColumn.empty()) return exec(table.insertStatement, table.key, values, nullptr, where);
  // Here the new id takes the first marker and the values move one place along: for kTable,
  // database 3 is the first value but fills the second column, DB_ID.
  return insertWithId(table.counterKey(), table.insertStatement, table.key, values, id, where);
}
