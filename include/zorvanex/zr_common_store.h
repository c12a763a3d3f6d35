#ifndef ZORVANEX_ZR_COMMON_STORE_H_
#define ZORVANEX_ZR_COMMON_STORE_H_

#include "zorvanex/zr_callbacks.h"
#include "zorvanex/zr_export.h"
#include "zorvanex/zr_repos_cursor.h"
#include "zorvanex/zr_store.h"
#include "zorvanex/zrb_date.h"
#include "zorvanex/zrb_string.h"

// The common store: what profiling and monitoring share. Global categories (collections) with
// their definitions, fields and rules; business rules with their fields; custom metrics; note
// categories and field maps. The repository's key/value settings are reached through
// Repository::setKeyValue and its neighbours.
//
// Handed out by Repository::getCommonDataAccess; the frame (transactions, error text, release,
// threads, failures) is that of every store (zorvanex/zr_store.h). An empty text given as a
// filter means "no filter on that column".
//
// The inserts that must not duplicate a row look it up first in a statement of its own: the pair
// is not atomic, so callers that insert the same row concurrently bracket the calls with
// beginTransaction/endTransaction.
class CommonRepositoryDataAccess : public RepositoryStore {
 protected:
  ~CommonRepositoryDataAccess() override = default;

 public:
  // The category's id: a new one, or that of the category already stored under the name (whose
  // description is kept). -1 on failure.
  virtual int insertGlobalCategory(const ZrbString& name, const ZrbString& description) = 0;
  // The definition row's id: a new one, or that of the row already stored for (category, locale,
  // definition id, token id), whatever its names. -1 on failure.
  virtual int insertGlobalCategoryDefinition(int category, const ZrbString& locale,
                                             int definitionId, const ZrbString& definitionName,
                                             int tokenId, const ZrbString& tokenName,
                                             const ZrbString& tokenDescription) = 0;
  // True, without writing, when the field is already assigned with the same include flag; the
  // other flag makes a second row.
  virtual bool insertGlobalCategoryField(int category, const ZrbString& dsn,
                                         const ZrbString& catalog, const ZrbString& schema,
                                         const ZrbString& table, const ZrbString& field,
                                         bool include, const ZrbString& fieldType, int length,
                                         int position) = 0;
  // True, without writing, when the pair is stored already.
  virtual bool insertGlobalCategoryRule(int category, int rule) = 0;
  // A new rule named description (names are unique across the repository), stamped with the
  // current date and the user as creator and last editor; posts a created event. Its id; 0 on
  // failure or when the name is taken (MA1385 logged); -1 for a store without a data access.
  virtual int insertRule(const ZrbString& description, const ZrbString& type,
                         const ZrbString& expression, const ZrbString& group,
                         const ZrbString& metadata, const ZrbString& user, const ZrbString& uuid,
                         int folder, const ZrbString& comment, const ZrbString& displayName) = 0;
  // A field name known to monitoring; false when it exists already (MA924 logged).
  virtual bool insertMetadataField(const ZrbString& name, const ZrbString& description) = 0;
  // A new custom metric with a fresh UUID; its id, or -1 on failure or when the name is taken
  // (MA1356 logged). Posts no event.
  virtual int insertCustomMetric(const ZrbString& description, const ZrbString& preExpression,
                                 const ZrbString& expression, const ZrbString& postExpression) = 0;
  // A field of a metric, type "I" (input) or "O" (output); false when the metric has that field
  // with that type already (MA1356 logged).
  virtual bool insertCustomMetricField(int metric, const ZrbString& fieldName,
                                       const ZrbString& type) = 0;
  // Maps a metric field to a rule field; every call adds a row (look it up first with
  // getCustomMetricFieldMap where a second row is unwanted).
  virtual bool insertCustomMetricFieldMap(int rule, int metric, int sequence,
                                          const ZrbString& fieldName,
                                          const ZrbString& metricFieldName,
                                          const ZrbString& type) = 0;
  // Links a metric to a rule at a sequence; false when the metric is linked to the rule already,
  // whatever the sequence (MA1356 logged).
  virtual bool insertRuleCustomMetric(int rule, int metric, int sequence) = 0;
  // id (may be null) receives the new category's id once it is stored.
  virtual bool insertNoteCategory(const ZrbString& description, int* id) = 0;
  // id (may be null) receives the new field map's id once it is stored.
  virtual bool insertFieldMap(const ZrbString& name, const ZrbString& description,
                              const ZrbString& uuid, ZrbDate creationDate, ZrbDate editDate,
                              const ZrbString& creationUser, const ZrbString& editUser, int folder,
                              int* id) = 0;
  // keyColumn: a key column of the mapped table (MAP_PK 1) or a value column (0).
  virtual bool insertFieldMapColumn(int map, const ZrbString& dsn, const ZrbString& catalog,
                                    const ZrbString& schema, const ZrbString& table,
                                    const ZrbString& field, int type, bool keyColumn) = 0;
  // Removes the rule's field links and custom-metric links in one transaction; the rule and the
  // field names stay.
  virtual bool clearRule(int rule) = 0;
  // Removes the metric's fields (CMFLD), so they can be written anew; the metric and its rule
  // links stay. The result of the delete.
  virtual bool clearCustomMetric(int metric) = 0;
  // GCATS rows (GC_ID, GCNAME, GCDESC).
  virtual ReposDataAccessCursor* getGlobalCategories() = 0;
  // The distinct definitions: (DEF_ID, GC_ID, DEF_LOC, OZ_ID, OZ_NM).
  virtual ReposDataAccessCursor* getGlobalCategoryDefinitions() = 0;
  virtual ReposDataAccessCursor* getGlobalCategory(int category) = 0;
  // Looks the category up by the first given of an id above 0 or a name (categories have no
  // UUID: a UUID alone finds nothing). Nothing given: null, nothing logged.
  virtual ReposDataAccessCursor* findGlobalCategory(int id, const ZrbString& name,
                                                    const ZrbString& uuid) = 0;
  // GCDEF rows of one category.
  virtual ReposDataAccessCursor* getCategoryDefinitions(int category) = 0;
  // GCFLD rows; category -1 and empty texts filter nothing.
  virtual ReposDataAccessCursor* getGlobalCategoryFields(int category, const ZrbString& dsn,
                                                         const ZrbString& catalog,
                                                         const ZrbString& schema,
                                                         const ZrbString& table) = 0;
  // Every GCRUL row: the argument does not narrow the result.
  virtual ReposDataAccessCursor* getGlobalCategoryRules(int category) = 0;
  // Looks a rule (custom metric) up by the first key given: an id above 0, a non-empty UUID, a
  // non-empty name. Null without any key; a failed lookup runs once more by the name.
  virtual ReposDataAccessCursor* findRule(int id, const ZrbString& name, const ZrbString& uuid) = 0;
  virtual ReposDataAccessCursor* getRules() = 0;
  // Every field name, or the one named (an empty name lists all).
  virtual ReposDataAccessCursor* getMetadataFields(const ZrbString& name) = 0;
  // (FI_NAME, FI_DESC, RF_SEQ) of the rule's fields, in no set order.
  virtual ReposDataAccessCursor* getRuleFields(int rule) = 0;
  // (CM_ID, CM_DESC, CM_PREXP, CM_EXP, CM_POSTXP, RM_SEQ) of the rule's metrics, by name.
  virtual ReposDataAccessCursor* getRuleCustomMetrics(int rule) = 0;
  // (CM_FLDNM, CM_TYPE) of the metric's fields by name; null without a log line for a metric
  // below 0.
  virtual ReposDataAccessCursor* getCustomMetricFields(int metric) = 0;
  // The CMFMAP rows of the metric in the rule, by metric field name; null without a log line for
  // a metric below 0.
  virtual ReposDataAccessCursor* getCustomMetricFieldMap(int rule, int metric) = 0;
  virtual ReposDataAccessCursor* getCustomMetrics(const ZrbString& description) = 0;
  virtual ReposDataAccessCursor* findCustomMetric(int id, const ZrbString& name,
                                                  const ZrbString& uuid) = 0;
  // NOTCAT rows (NCAT_ID, NCAT_DSC).
  virtual ReposDataAccessCursor* getNoteCategories() = 0;
  // FLDMAP rows (MAP_ID, MAP_NAME, MAP_DESC, MAP_UUID, MAP_CRDT, MAP_EDDT, MAP_CRUS, MAP_EDUS,
  // FLDR_ID); map -1 gives every field map.
  virtual ReposDataAccessCursor* getFieldMaps(int map) = 0;
  // MAPCON rows (MAP_ID, MAP_DSN, MAP_CAT, MAP_SCH, MAP_TBL, MAP_FLD, MAP_TYPE, MAP_PK) of one map
  // ordered by MAP_TYPE, MAP_DSN, MAP_CAT, MAP_SCH, MAP_TBL; type -1 filters nothing, keysOnly
  // gives only key columns.
  virtual ReposDataAccessCursor* getFieldMapColumns(int map, const ZrbString& dsn,
                                                    const ZrbString& catalog,
                                                    const ZrbString& schema, const ZrbString& table,
                                                    int type, bool keysOnly) = 0;
  // The distinct tables of a map: (MAP_ID, MAP_DSN, MAP_CAT, MAP_SCH, MAP_TBL, MAP_TYPE).
  virtual ReposDataAccessCursor* getFieldMapTables(int map) = 0;
  // Removes the category with its definitions, fields and rules, all or nothing.
  virtual bool deleteGlobalCategory(int category) = 0;
  // A definition id of -1 is refused like a store without a data access.
  virtual bool deleteGlobalCategoryDefinition(int definition) = 0;
  // Removes the category's fields that match the given texts and have the given include flag.
  virtual bool deleteGlobalCategoryField(int category, const ZrbString& dsn,
                                         const ZrbString& catalog, const ZrbString& schema,
                                         const ZrbString& table, const ZrbString& field,
                                         bool include) = 0;
  virtual bool deleteGlobalCategoryRule(int category, int rule) = 0;
  // Deletes the rule and every row that refers to it (rule sets, triggers, logged rows, tasks,
  // rule events, fields, custom-metric links and field maps) in one transaction, then posts the
  // deletion by the rule's URI. Assignments to global categories stay. A rule whose folder path
  // cannot be built is deleted without an event.
  virtual bool deleteRule(int rule) = 0;
  virtual bool deleteNoteCategory(int id) = 0;
  // Custom metrics are not deleted through this store: always false, nothing changed or logged.
  virtual bool deleteCustomMetric(int metric) = 0;
  // Sets the include flag of every field of the category that matches the given texts, whatever
  // its flag was.
  virtual bool setGlobalCategoryFieldInclude(int category, const ZrbString& dsn,
                                             const ZrbString& catalog, const ZrbString& schema,
                                             const ZrbString& table, const ZrbString& field,
                                             bool include) = 0;
  virtual bool updateGlobalCategory(int category, const ZrbString& name,
                                    const ZrbString& description) = 0;
  // Attaches a field to a rule, making the field name first when it is new; true without writing
  // when the rule has the field. The link's sequence is the largest of all rules' links plus 1.
  virtual bool insertRuleField(int rule, const ZrbString& fieldName,
                               const ZrbString& fieldDescription) = 0;
  // Writes every column with the values given and posts a modified event; true when the
  // statement ran, whether or not the rule exists.
  virtual bool updateRule(int rule, const ZrbString& description, const ZrbString& type,
                          const ZrbString& expression, const ZrbString& group,
                          const ZrbString& metadata, const ZrbString& user, double creationDate,
                          double editDate, const ZrbString& creationUser, const ZrbString& uuid,
                          int folder, const ZrbString& comment, const ZrbString& displayName) = 0;
  virtual bool updateNoteCategory(int id, const ZrbString& description) = 0;
  // Writes the name, expressions and UUID (not the comment) and posts a modified event; true when
  // the statement ran, whether or not the metric exists.
  virtual bool updateCustomMetric(int metric, const ZrbString& description,
                                  const ZrbString& preExpression, const ZrbString& expression,
                                  const ZrbString& postExpression, const ZrbString& uuid) = 0;
  // Sets name, description, folder and the editing user; the edit date becomes now.
  virtual bool updateFieldMap(int map, const ZrbString& name, const ZrbString& description,
                              const ZrbString& user, int folder) = 0;
  // Removes the map and its columns, all or nothing.
  virtual bool deleteFieldMap(int map) = 0;
  // Empty catalog or schema: those columns are not compared.
  virtual bool deleteFieldMapColumn(int map, const ZrbString& dsn, const ZrbString& catalog,
                                    const ZrbString& schema, const ZrbString& table,
                                    const ZrbString& field, int type) = 0;
  // False, id untouched, when no category has the name (or the query fails, logged).
  virtual bool getGlobalCategoryId(const ZrbString& name, int* id) = 0;
  virtual bool getGlobalCategoryDefinitionId(int category, const ZrbString& locale,
                                             int definitionId, int tokenId, int* id) = 0;
  virtual bool globalCategoryFieldExists(int category, const ZrbString& dsn,
                                         const ZrbString& catalog, const ZrbString& schema,
                                         const ZrbString& table, const ZrbString& field,
                                         bool include) = 0;
  // A pair that is not stored answers false and leaves a level-5 line in the log.
  virtual bool globalCategoryRuleExists(int category, int rule) = 0;
};

#endif  // ZORVANEX_ZR_COMMON_STORE_H_
