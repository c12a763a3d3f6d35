// Profile-job definitions: the job (JSETUP), its free settings (JKEYVL), its sources (JDSN), their
// tables (JTABLE) and fields (JFLD) with metric overrides (JFLDME), properties (JFLDPR) and links
// (JLNKFL), and the redundant-data configurations (JRCFGS) with their fields (JFRDA).
//
// Nothing in these tables keeps a row unique: the inserts that must not store a row twice look it
// up first by its key. That look-up and the insert are separate statements without a unique index,
// so two writers at the same moment may both insert. A look-up that fails inserts nothing: a
// transient failure must not leave a second row that every later look-up finds. A text of the key
// that the data access keeps as a long-text reference is compared whole, so a definition imported
// again finds its rows whatever the engine's text limit.
//
// A new job is announced to the event manager (created, "ProfileJob", its id and uuid) only when
// the caller holds no transaction: inside a caller's transaction nothing is posted, neither then
// nor at its commit.

#include "stores/kit/object_types.h"
#include "stores/profile/profile_rdaimpl.h"
#include "stores/profile/profile_tables.h"

namespace {

// Stores and reads profile-job definitions through StoreTable descriptions shared by the inserts
// and reads. Rows go in from the top: insertProfileJob gives the job id that the other inserts
// store as SU_ID, and the ids of sources, tables and fields are passed on to the rows beneath
// them. insertJobRowUnlessStored looks for a row with the same key first, while insertJobRow adds
// one each time. Look-ups by key go through readIdByKey, and most other reads name a description
// with the columns to compare.
constexpr std::string_view kJobColumns[] = {"SU_NAME",  "SU_DESC",  "SU_UUID",  "SU_CRDAT",
                                            "SU_EDDAT", "SU_CRUSR", "SU_EDUSR", "FLDR_ID"};
// valueOrder is the contract with the inserts: their values carry no column names, so each list
// must follow its array exactly. The id column is named apart and not listed among the values.
// Adding a column means changing the array and the insert together.
constexpr StoreTable kJobTable{.key = kJSETUP,
                               .idColumn = "SU_ID",
                               .valueOrder = kJobColumns,
                               .uuidColumn = "SU_UUID",
                               .nameColumn = "SU_NAME"};
constexpr std::string_view kKeyValueColumns[] = {"SU_KEY", "SU_VAL", "SU_ID"};
// No idColumn here: the rows of this table are reached through their job, and the insert reports
// only success. The same holds for the field configurations, metrics, properties and links.
constexpr StoreTable kKeyValueTable{.key = kJKEYVL, .valueOrder = kKeyValueColumns};
constexpr std::string_view kRdaConfigColumns[] = {"CFG_NAME", "CFG_DESC", "MC_DEF",
                                                  "MC_SENS",  "MC_LOC",   "SU_ID"};
constexpr StoreTable kRdaConfigTable{
    .key = kJRCFGS, .idColumn = "CFG_ID", .valueOrder = kRdaConfigColumns};
constexpr std::string_view kSourceColumns[] = {"DSN_NAME", "DSN_CONN", "DSN_TEXT", "SU_ID"};
constexpr StoreTable kSourceTable{.key = kJDSN, .idColumn = "DSN_ID", .valueOrder = kSourceColumns};
// TBL_NAME stands before TBL_SCH, the reverse of the parameters of insertProfileJobTable. Both are
// texts, so swapped values would be stored without an error.
constexpr std::string_view kTableColumns[] = {
    "DSN_ID",   "TBL_CAT", "TBL_NAME", "TBL_SCH",  "FLTR",     "FLTR_E",   "FLTR_S",
    "SAMP_INT", "FNAME",   "DELIM",    "TXT_QUAL", "SKIP_ROW", "REC_WDTH", "MAX_ROW",
    "TRUNC",    "EOL",     "ENC",      "USE_BOM",  "SU_ID"};
constexpr StoreTable kTableDefinitions{
    .key = kJTABLE, .idColumn = "TBL_ID", .valueOrder = kTableColumns};
constexpr std::string_view kFieldColumns[] = {"DSN_ID",   "TBL_ID",  "FLD_NAME",
                                              "MET_OVRD", "ORD_POS", "SU_ID"};
constexpr StoreTable kFieldTable{.key = kJFLD, .idColumn = "FLD_ID", .valueOrder = kFieldColumns};
// SU_ID is not last here: DSN_TYPE follows it, and insertProfileJobFieldCfg passes its values in
// that order.
constexpr std::string_view kFieldConfigColumns[] = {"CFG_ID",  "FLD_DSN",  "FLD_CAT", "FLD_SCH",
                                                    "FLD_TBL", "FLD_NAME", "SU_ID",   "DSN_TYPE"};
constexpr StoreTable kFieldConfigTable{.key = kJFRDA, .valueOrder = kFieldConfigColumns};
// FLD_ID leads, followed by the source and the table, whereas the insert's parameters run from
// source to field. All three are integers, so the compiler would not notice a swap.
constexpr std::string_view kFieldMetricColumns[] = {"FLD_ID",   "DSN_ID",  "TBL_ID",
                                                    "MET_NAME", "MET_VAL", "SU_ID"};
constexpr StoreTable kFieldMetricTable{.key = kJFLDME, .valueOrder = kFieldMetricColumns};
constexpr std::string_view kFieldPropertyColumns[] = {"FLD_ID",   "DSN_ID",  "TBL_ID",
                                                      "PRP_NAME", "PRP_VAL", "SU_ID"};
constexpr StoreTable kFieldPropertyTable{.key = kJFLDPR, .valueOrder = kFieldPropertyColumns};
constexpr std::string_view kFieldLinkColumns[] = {"FLD_ID",   "LNK_DSN",  "LNK_CAT",
                                                  "LNK_SCH",  "LNK_TBL",  "LNK_NAME",
                                                  "LNK_TYPE", "LNK_TEXT", "SU_ID"};
constexpr StoreTable kFieldLinkTable{.key = kJLNKFL, .valueOrder = kFieldLinkColumns};

}  // namespace

// Returns the new job's id, or -1 when the name is already used in that folder, when the look-up
// fails or when the insert fails. The same name in another folder is a different key and is
// accepted.
int ProfileRDAImpl::insertProfileJob(const ZrbString& name, const ZrbString& description,
                                     const ZrbString& uuid, double creationDate, double editDate,
                                     const ZrbString& creatingUser, const ZrbString& editingUser,
                                     int folderId) {
  if (!hasDataAccess()) return -1;
  // Read before insertUnlessFound runs, so that it describes the caller's state and not anything
  // begun on the way.
  const bool callersTransaction = getDataAccess()->inTransaction();
  // Job names are unique within a folder: writers of one name in one folder take turns.
  const std::initializer_list<KeyTerm> key = {{"SU_NAME", name}, {"FLDR_ID", folderId}};
  // Stays -1 unless the insert step below runs, so a job that was found never lends its id to the
  // result.
  int id = -1;
  // The look-up passes no place for an id, because only the presence of a row matters. Both steps
  // are handed over as functions so that insertUnlessFound can run them one after the other under
  // the key's turn.
  const Stored outcome = insertUnlessFound(
      UniqueKey::of(kJSETUP, key), OnFailedLookup::kRefuse,
      [&] { return readIdByKey(kJSETUP, "SU_ID", key, nullptr); },
      [&] {
        id = insertJobRow(kJobTable,
                          {stored(name), stored(description), stored(uuid), creationDate, editDate,
                           stored(creatingUser), stored(editingUser), folderId});
        return id > 0;
      });
  // Inside a caller's transaction nothing is announced here.
  return createdUnlessFound(
             outcome,
             [&] { logError(zrbStringFormat("Profile job [%s] already exists", name.c_str())); },
             kObjectTypeProfileJob.view(), id, uuid, nullptr, !callersTransaction)
             ? id
             : -1;
}

// No look-up comes first, so storing the same key twice for a job leaves two rows, and
// getProfileJobKeyValues returns both. A caller replacing a setting has to remove the old row
// itself.
bool ProfileRDAImpl::insertProfileJobKeyValue(int jobId, const ZrbString& key,
                                              const ZrbString& value) {
  return insertJobRow(kKeyValueTable, {stored(key), stored(value), jobId}) != -1;
}

// Two configurations of a job may share a name if the match definition, sensitivity or locale
// differs. A second call that changes only the description adds no row. findProfileJobRDACfg
// compares the same five columns, so the two must be changed together.
int ProfileRDAImpl::insertProfileJobRDACfg(int jobId, const ZrbString& name,
                                           const ZrbString& description,
                                           const ZrbString& matchDefinition,
                                           const ZrbString& sensitivity, const ZrbString& locale) {
  // The description takes no part in the key.
  return insertJobRowUnlessStored(kRdaConfigTable,
                                  {{"CFG_NAME", name},
                                   {"MC_DEF", matchDefinition},
                                   {"MC_SENS", sensitivity},
                                   {"MC_LOC", locale},
                                   {"SU_ID", jobId}},
                                  {stored(name), stored(description), stored(matchDefinition),
                                   stored(sensitivity), stored(locale), jobId});
}

// Only the job and the name make the key. A second call for the same name with another connection
// or text-file description adds no row, and the new values are not stored. Another job may use the
// same name for a row of its own.
int ProfileRDAImpl::insertProfileJobDSN(int jobId, const ZrbString& name,
                                        const ZrbString& connection,
                                        const ZrbString& textFileDescription) {
  return insertJobRowUnlessStored(
      kSourceTable, {{"SU_ID", jobId}, {"DSN_NAME", name}},
      {stored(name), stored(connection), stored(textFileDescription), jobId});
}

// The key terms name their columns and may stand in any order, but the values after them must
// follow kTableColumns. Since dsnId is part of the key, equal tables of two sources are kept
// apart, while a call that differs only in, say, the delimiter or the encoding adds nothing.
int ProfileRDAImpl::insertProfileJobTable(
    int jobId, int dsnId, const ZrbString& catalog, const ZrbString& schema,
    const ZrbString& tableName, const ZrbString& filterName, const ZrbString& filterExpression,
    const ZrbString& filterSql, int sampleInterval, const ZrbString& fileName,
    const ZrbString& delimiter, const ZrbString& textQualifier, int rowsToSkip, int recordWidth,
    int maxRows, const ZrbString& truncate, int endOfLine, int encoding,
    const ZrbString& byteOrderMark) {
  // Every part of the key is compared, an empty text too: a table and its filtered view, or one
  // table in two schemas, are rows of their own. The sample interval and the text-file settings
  // but the file name take no part.
  return insertJobRowUnlessStored(
      kTableDefinitions,
      {{"SU_ID", jobId},
       {"DSN_ID", dsnId},
       {"TBL_CAT", catalog},
       {"TBL_SCH", schema},
       {"TBL_NAME", tableName},
       {"FLTR", filterName},
       {"FLTR_E", filterExpression},
       {"FLTR_S", filterSql},
       {"FNAME", fileName}},
      {dsnId, stored(catalog), stored(tableName), stored(schema), stored(filterName),
       stored(filterExpression), stored(filterSql), sampleInterval, stored(fileName),
       stored(delimiter), stored(textQualifier), rowsToSkip, recordWidth, maxRows, stored(truncate),
       endOfLine, encoding, stored(byteOrderMark), jobId});
}

// Adds a row on each call: the same field name given twice for one table yields two rows with two
// ids. The returned id is what the metric, property and link inserts take as fieldId.
int ProfileRDAImpl::insertProfileJobField(int jobId, int dsnId, int tableId,
                                          const ZrbString& fieldName,
                                          const ZrbString& metricOverride, int ordinalPosition) {
  return insertJobRow(kFieldTable, {dsnId, tableId, stored(fieldName), stored(metricOverride),
                                    ordinalPosition, jobId});
}

// The key covers all eight columns of the table, so only an exact repeat is held back. A field
// that belongs to two configurations gets a row for each, as CFG_ID differs.
bool ProfileRDAImpl::insertProfileJobFieldCfg(int jobId, int configId, const ZrbString& source,
                                              const ZrbString& catalog, const ZrbString& schema,
                                              const ZrbString& table, const ZrbString& fieldName,
                                              const ZrbString& sourceType) {
  return insertJobRowUnlessStored(kFieldConfigTable,
                                  {{"SU_ID", jobId},
                                   {"CFG_ID", configId},
                                   {"FLD_DSN", source},
                                   {"FLD_CAT", catalog},
                                   {"FLD_SCH", schema},
                                   {"FLD_TBL", table},
                                   {"FLD_NAME", fieldName},
                                   {"DSN_TYPE", sourceType}},
                                  {configId, stored(source), stored(catalog), stored(schema),
                                   stored(table), stored(fieldName), jobId, stored(sourceType)}) !=
         -1;
}

// The three ids are stored together, and getProfileJobFieldMetrics compares all of them, so a row
// stored with the wrong source or table id is not found again through its field. An override given
// twice is stored twice.
bool ProfileRDAImpl::insertProfileJobFieldMetric(int jobId, int dsnId, int tableId, int fieldId,
                                                 const ZrbString& metricName,
                                                 const ZrbString& metricValue) {
  return insertJobRow(kFieldMetricTable, {fieldId, dsnId, tableId, stored(metricName),
                                          stored(metricValue), jobId}) != -1;
}

// Follows the same rules as the metric overrides: all three ids must be right for
// getProfileJobFieldProperties to find the row, and a repeated property name is not held back.
bool ProfileRDAImpl::insertProfileJobFieldProperty(int jobId, int dsnId, int tableId, int fieldId,
                                                   const ZrbString& propertyName,
                                                   const ZrbString& propertyValue) {
  return insertJobRow(kFieldPropertyTable, {fieldId, dsnId, tableId, stored(propertyName),
                                            stored(propertyValue), jobId}) != -1;
}

// The linked field is stored by its names and not by an id, so it needs no row of its own in these
// tables. The row holds no source or table id for the linking field either; fieldId alone leads
// back to it.
bool ProfileRDAImpl::insertProfileJobFieldLink(
    int jobId, int fieldId, const ZrbString& linkedSource, const ZrbString& linkedCatalog,
    const ZrbString& linkedSchema, const ZrbString& linkedTable, const ZrbString& linkedField,
    const ZrbString& linkType, const ZrbString& linkText) {
  return insertJobRow(kFieldLinkTable,
                      {fieldId, stored(linkedSource), stored(linkedCatalog), stored(linkedSchema),
                       stored(linkedTable), stored(linkedField), stored(linkType), stored(linkText),
                       jobId}) != -1;
}

// With no columns to compare, every job is read, whatever its folder.
ReposDataAccessCursor* ProfileRDAImpl::getProfileJobs() { return readJobRows(kJobTable, {}, {}); }

ReposDataAccessCursor* ProfileRDAImpl::getProfileJobById(int jobId) {
  return readJobRows(kJobTable, {"SU_ID"}, {jobId});
}

// kJobTable is the one description here that names a uuid and a name column, which a look-up by
// name or uuid needs.
ReposDataAccessCursor* ProfileRDAImpl::getProfileJob(int jobId, const ZrbString& name,
                                                     const ZrbString& uuid) {
  return find(kJobTable, jobId, name, uuid);
}

ReposDataAccessCursor* ProfileRDAImpl::getProfileJobKeyValues(int jobId) {
  return readJobRows(kKeyValueTable, {"SU_ID"}, {jobId});
}

ReposDataAccessCursor* ProfileRDAImpl::getProfileJobDSNs(int jobId) {
  return readJobRows(kSourceTable, {"SU_ID"}, {jobId});
}

// The source id alone selects the tables. Ids come from a source row that belongs to one job, so
// the job need not be given.
ReposDataAccessCursor* ProfileRDAImpl::getProfileJobTables(int dsnId) {
  return readJobRows(kTableDefinitions, {"DSN_ID"}, {dsnId});
}

ReposDataAccessCursor* ProfileRDAImpl::getProfileJobFields(int dsnId, int tableId) {
  return readJobRows(kFieldTable, {"DSN_ID", "TBL_ID"}, {dsnId, tableId});
}

// Columns and values are paired by position, and a row must match all three.
ReposDataAccessCursor* ProfileRDAImpl::getProfileJobFieldMetrics(int dsnId, int tableId,
                                                                 int fieldId) {
  return readJobRows(kFieldMetricTable, {"DSN_ID", "TBL_ID", "FLD_ID"}, {dsnId, tableId, fieldId});
}

ReposDataAccessCursor* ProfileRDAImpl::getProfileJobFieldProperties(int dsnId, int tableId,
                                                                    int fieldId) {
  return readJobRows(kFieldPropertyTable, {"DSN_ID", "TBL_ID", "FLD_ID"},
                     {dsnId, tableId, fieldId});
}

// The field is always compared, while the link type is an optional filter that narrows the links
// to one type.
ReposDataAccessCursor* ProfileRDAImpl::getProfileJobFieldLinks(int fieldId,
                                                               const ZrbString& linkType) {
  ReposSqlBuilder query = selectAll(kJLNKFL);
  whereText(query.where("FLD_ID=?", fieldId), kJLNKFL, "LNK_TYPE", ReposFilter::text(linkType));
  return preparedSelect(query);
}

ReposDataAccessCursor* ProfileRDAImpl::getProfileJobRDACfgs(int jobId) {
  return readJobRows(kRdaConfigTable, {"SU_ID"}, {jobId});
}

// Gives the whole row where the insert gives only an id. Every part is compared, an empty text
// too, so a configuration stored with a locale is not found by leaving the locale empty.
ReposDataAccessCursor* ProfileRDAImpl::findProfileJobRDACfg(int jobId, const ZrbString& name,
                                                            const ZrbString& matchDefinition,
                                                            const ZrbString& sensitivity,
                                                            const ZrbString& locale) {
  ReposSqlBuilder query = selectAll(kJRCFGS);
  return select(whereKey(query, kJRCFGS,
                         {{"CFG_NAME", name},
                          {"MC_DEF", matchDefinition},
                          {"MC_SENS", sensitivity},
                          {"MC_LOC", locale},
                          {"SU_ID", jobId}}));
}

// The job is always compared; a configId of -1 leaves out the second condition and reads the
// fields of all the job's configurations.
ReposDataAccessCursor* ProfileRDAImpl::getProfileJobFieldCfgs(int jobId, int configId) {
  ReposSqlBuilder query = selectAll(kJFRDA);
  query.where("SU_ID=?", jobId).where("CFG_ID=?", ReposFilter::id(configId));
  return preparedSelect(query);
}

// The given name is only compared with the entries of kJobPartTables and never reaches the SQL,
// which is built from the matching entry. A name not in that list gives null, as a failed read
// may, so callers cannot tell the two apart by the pointer.
ReposDataAccessCursor* ProfileRDAImpl::getProfileJobPartRows(std::string_view table, int jobId) {
  for (TableKey part : kJobPartTables) {
    // Read in place: the caller keeps each row as it steps, so a copy of the whole table in
    // memory first would only double the work.
    if (part.key == table) return preparedCursor(selectAll(part).where("SU_ID=?", jobId)).release();
  }
  return nullptr;
}

// Only sources that have a table appear, since the join drops the others; a source with three
// tables gives three rows. The job is tested on the source row, not on the table's own SU_ID.
ReposDataAccessCursor* ProfileRDAImpl::getProfileJobSourceTables(int jobId) {
  return select(
      "SELECT DISTINCT c.DSN_NAME, c.DSN_CONN, d.TBL_CAT, d.TBL_SCH, d.TBL_NAME, d.FNAME, "
      "c.DSN_TEXT, d.TBL_ID FROM %s c, %s d WHERE c.DSN_ID=d.DSN_ID AND c.SU_ID=?",
      {kJDSN, kJTABLE}, {jobId});
}

// Compares the same key as insertProfileJobDSN. False means either that there is no such source or
// that the look-up failed, so it is not proof that the name is free.
bool ProfileRDAImpl::findProfileJobDSN(int jobId, const ZrbString& name, int* dsnId) {
  return readIdByKey(kJDSN, "DSN_ID", {{"SU_ID", jobId}, {"DSN_NAME", name}}, dsnId) ==
         RowRead::kRow;
}

// Wider than the key of insertProfileJobTable, where empty texts are compared. With dsnId 0, table
// name ORDERS and the rest empty, it matches ORDERS in any source and schema of the job, its
// filtered views included. Several rows may then fit, and the id is that of just one of them, so
// give every part when an exact table is meant.
bool ProfileRDAImpl::findProfileJobTable(int jobId, int dsnId, const ZrbString& catalog,
                                         const ZrbString& schema, const ZrbString& tableName,
                                         const ZrbString& filterName,
                                         const ZrbString& filterExpression,
                                         const ZrbString& filterSql, const ZrbString& fileName,
                                         int* tableId) {
  // Hosts search with the parts they know: a source id of 0 or less and an empty text match any.
  return readIdByKey(kJTABLE, "TBL_ID",
                     {{"SU_ID", jobId},
                      KeyTerm::ifGiven("DSN_ID", dsnId),
                      KeyTerm::ifGiven("TBL_CAT", catalog),
                      KeyTerm::ifGiven("TBL_SCH", schema),
                      KeyTerm::ifGiven("TBL_NAME", tableName),
                      KeyTerm::ifGiven("FLTR", filterName),
                      KeyTerm::ifGiven("FLTR_E", filterExpression),
                      KeyTerm::ifGiven("FLTR_S", filterSql),
                      KeyTerm::ifGiven("FNAME", fileName)},
                     tableId) == RowRead::kRow;
}

// The table has no id column, so the constant 1 is selected and only the presence of a row counts.
// CFG_ID and DSN_TYPE are not compared: the answer is true when any configuration of the job holds
// the field. Unlike in findProfileJobTable, an empty catalog or schema matches only an empty one.
bool ProfileRDAImpl::findProfileJobFieldCfgs(int jobId, const ZrbString& source,
                                             const ZrbString& catalog, const ZrbString& schema,
                                             const ZrbString& table, const ZrbString& fieldName) {
  return readIdByKey(kJFRDA, "1",
                     {{"SU_ID", jobId},
                      {"FLD_DSN", source},
                      {"FLD_CAT", catalog},
                      {"FLD_SCH", schema},
                      {"FLD_TBL", table},
                      {"FLD_NAME", fieldName}},
                     nullptr) == RowRead::kRow;
}

// Asks with the same key as insertProfileJob, but promises nothing about a later insert: false
// also covers a failed look-up, and another writer may take the name in between. The insert
// therefore makes its own check.
bool ProfileRDAImpl::findProfileJobByName(const ZrbString& name, int folderId) {
  return readIdByKey(kJSETUP, "SU_ID", {{"SU_NAME", name}, {"FLDR_ID", folderId}}, nullptr) ==
         RowRead::kRow;
}
