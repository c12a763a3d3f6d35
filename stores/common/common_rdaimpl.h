#ifndef ZORVANEX_STORES_COMMON_COMMON_RDAIMPL_H_
#define ZORVANEX_STORES_COMMON_COMMON_RDAIMPL_H_

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "stores/common/common_text_filters.h"
#include "stores/kit/store_impl.h"
#include "zorvanex/zr_common_store.h"

// The common store over the repository's data access (not owned). No fields of its own.
class CommonRDAImpl : public StoreImpl<CommonRepositoryDataAccess> {
 public:
  using StoreImpl::StoreImpl;

  int insertGlobalCategory(const ZrbString& name, const ZrbString& description) override;
  int insertGlobalCategoryDefinition(int category, const ZrbString& locale, int definitionId,
                                     const ZrbString& definitionName, int tokenId,
                                     const ZrbString& tokenName,
                                     const ZrbString& tokenDescription) override;
  bool insertGlobalCategoryField(int category, const ZrbString& dsn, const ZrbString& catalog,
                                 const ZrbString& schema, const ZrbString& table,
                                 const ZrbString& field, bool include, const ZrbString& fieldType,
                                 int length, int position) override;
  // The field places of one category that a writer of many of its fields has seen: read whole
  // by the first insertGlobalCategoryField handed it inside a transaction (the category's lock is
  // held from then to that transaction's end), then kept up to date by each insert. Made anew for
  // another category.
  struct CategoryFieldPlaces {
    int category = -1;
    bool read = false;
    std::unordered_set<std::string> places;
  };
  // insertGlobalCategoryField that looks the field up among seen (when given and inside a
  // transaction) instead of by a query of its own.
  bool insertGlobalCategoryField(int category, const ZrbString& dsn, const ZrbString& catalog,
                                 const ZrbString& schema, const ZrbString& table,
                                 const ZrbString& field, bool include, const ZrbString& fieldType,
                                 int length, int position, CategoryFieldPlaces* seen);
  bool insertGlobalCategoryRule(int category, int rule) override;
  int insertRule(const ZrbString& description, const ZrbString& type, const ZrbString& expression,
                 const ZrbString& group, const ZrbString& metadata, const ZrbString& user,
                 const ZrbString& uuid, int folder, const ZrbString& comment,
                 const ZrbString& displayName) override;
  bool insertMetadataField(const ZrbString& name, const ZrbString& description) override;
  int insertCustomMetric(const ZrbString& description, const ZrbString& preExpression,
                         const ZrbString& expression, const ZrbString& postExpression) override;
  bool insertCustomMetricField(int metric, const ZrbString& fieldName,
                               const ZrbString& type) override;
  bool insertCustomMetricFieldMap(int rule, int metric, int sequence, const ZrbString& fieldName,
                                  const ZrbString& metricFieldName, const ZrbString& type) override;
  bool insertRuleCustomMetric(int rule, int metric, int sequence) override;
  bool insertNoteCategory(const ZrbString& description, int* id) override;
  bool insertFieldMap(const ZrbString& name, const ZrbString& description, const ZrbString& uuid,
                      ZrbDate creationDate, ZrbDate editDate, const ZrbString& creationUser,
                      const ZrbString& editUser, int folder, int* id) override;
  bool insertFieldMapColumn(int map, const ZrbString& dsn, const ZrbString& catalog,
                            const ZrbString& schema, const ZrbString& table, const ZrbString& field,
                            int type, bool keyColumn) override;
  bool clearRule(int rule) override;
  bool clearCustomMetric(int metric) override;
  ReposDataAccessCursor* getGlobalCategories() override;
  ReposDataAccessCursor* getGlobalCategoryDefinitions() override;
  ReposDataAccessCursor* getGlobalCategory(int category) override;
  ReposDataAccessCursor* findGlobalCategory(int id, const ZrbString& name,
                                            const ZrbString& uuid) override;
  ReposDataAccessCursor* getCategoryDefinitions(int category) override;
  ReposDataAccessCursor* getGlobalCategoryFields(int category, const ZrbString& dsn,
                                                 const ZrbString& catalog, const ZrbString& schema,
                                                 const ZrbString& table) override;
  ReposDataAccessCursor* getGlobalCategoryRules(int category) override;
  ReposDataAccessCursor* findRule(int id, const ZrbString& name, const ZrbString& uuid) override;
  ReposDataAccessCursor* getRules() override;
  ReposDataAccessCursor* getMetadataFields(const ZrbString& name) override;
  // The FI_NAME of the field catalogue's rows named by any of names (each compared whole; none
  // listed: null), read by one query; the cursor has that one column. Null (logged) when the
  // query fails. The caller releases the cursor.
  ReposDataAccessCursor* getMetadataFieldsNamed(std::span<const ZrbString> names);
  // Takes, inside the caller's transaction, the lock insertMetadataField takes for each of names,
  // held until that transaction ends: a read of the catalogue after it sees every row another
  // writer of these names stores. False without an open transaction (nothing logged: the caller
  // inserts through insertMetadataField) and, logged, when a lock fails; the names locked before
  // the failure stay locked until the caller's end.
  bool lockMetadataFieldNames(std::span<const ZrbString> names);
  // insertMetadataField for a name its caller holds locked (lockMetadataFieldNames) and found
  // missing from the catalogue after taking the lock: the INSERT without a count before it. False
  // (logged) when the insert fails, e.g. on a name stored meanwhile by the caller itself.
  bool insertLockedMetadataField(const ZrbString& name, const ZrbString& description);
  ReposDataAccessCursor* getRuleFields(int rule) override;
  ReposDataAccessCursor* getRuleCustomMetrics(int rule) override;
  ReposDataAccessCursor* getCustomMetricFields(int metric) override;
  ReposDataAccessCursor* getCustomMetricFieldMap(int rule, int metric) override;
  // The parts of many rules read at once, each the rows the single-rule read above gives (the
  // same columns, each key's rows in the same order) for every id of a list, with the key last
  // where the single read has no key column: kRules as findRule by id (RU_ID), kFields as
  // getRuleFields (+ RU_ID), kCustomMetrics as getRuleCustomMetrics (+ RU_ID), kMetricFields as
  // getCustomMetricFields (+ CM_ID) and kFieldMaps as getCustomMetricFieldMap (by RU_ID).
  enum class RulePart { kRules, kFields, kCustomMetrics, kMetricFields, kFieldMaps };
  // Reads that part for ids (rule ids; metric ids for kMetricFields), at most kIdsPerStatement
  // of them bound per statement, the ids in ascending order: columns receives the column names
  // (also when no row comes), onRow each row. False (logged) when a statement fails; onRow has
  // then seen the rows read before.
  bool readRuleParts(RulePart part, std::vector<int> ids, std::vector<ZrbString>& columns,
                     const std::function<void(ReposDataAccessCursor&)>& onRow);
  static constexpr size_t kIdsPerStatement = 500;
  ReposDataAccessCursor* getCustomMetrics(const ZrbString& description) override;
  ReposDataAccessCursor* findCustomMetric(int id, const ZrbString& name,
                                          const ZrbString& uuid) override;
  ReposDataAccessCursor* getNoteCategories() override;
  ReposDataAccessCursor* getFieldMaps(int map) override;
  ReposDataAccessCursor* getFieldMapColumns(int map, const ZrbString& dsn, const ZrbString& catalog,
                                            const ZrbString& schema, const ZrbString& table,
                                            int type, bool keysOnly) override;
  ReposDataAccessCursor* getFieldMapTables(int map) override;
  bool deleteGlobalCategory(int category) override;
  bool deleteGlobalCategoryDefinition(int definition) override;
  bool deleteGlobalCategoryField(int category, const ZrbString& dsn, const ZrbString& catalog,
                                 const ZrbString& schema, const ZrbString& table,
                                 const ZrbString& field, bool include) override;
  bool deleteGlobalCategoryRule(int category, int rule) override;
  bool deleteRule(int rule) override;
  // As the delete above, for a caller that found the object by its path: known gives the path and
  // UUID the deletion is announced with, and neither is read again.
  bool deleteRule(int rule, const KnownObjectPath* known);
  bool deleteNoteCategory(int id) override;
  bool deleteCustomMetric(int metric) override;
  bool setGlobalCategoryFieldInclude(int category, const ZrbString& dsn, const ZrbString& catalog,
                                     const ZrbString& schema, const ZrbString& table,
                                     const ZrbString& field, bool include) override;
  bool updateGlobalCategory(int category, const ZrbString& name,
                            const ZrbString& description) override;
  bool insertRuleField(int rule, const ZrbString& fieldName,
                       const ZrbString& fieldDescription) override;
  // The largest RF_SEQ of every rule's field links into last (0 when there is none); false when
  // the read fails.
  bool lastRuleFieldSequence(int* last);
  // The link of fieldName to rule with that sequence, nothing read first: for a writer that knows
  // the field name is in the catalogue, the rule lacks the field and which sequence comes next
  // (a rule's import reads the rule's links and the last sequence once for all its fields).
  bool insertRuleFieldLink(int rule, const ZrbString& fieldName, int sequence);
  bool updateRule(int rule, const ZrbString& description, const ZrbString& type,
                  const ZrbString& expression, const ZrbString& group, const ZrbString& metadata,
                  const ZrbString& user, double creationDate, double editDate,
                  const ZrbString& creationUser, const ZrbString& uuid, int folder,
                  const ZrbString& comment, const ZrbString& displayName) override;
  bool updateNoteCategory(int id, const ZrbString& description) override;
  bool updateCustomMetric(int metric, const ZrbString& description, const ZrbString& preExpression,
                          const ZrbString& expression, const ZrbString& postExpression,
                          const ZrbString& uuid) override;
  bool updateFieldMap(int map, const ZrbString& name, const ZrbString& description,
                      const ZrbString& user, int folder) override;
  bool deleteFieldMap(int map) override;
  bool deleteFieldMapColumn(int map, const ZrbString& dsn, const ZrbString& catalog,
                            const ZrbString& schema, const ZrbString& table, const ZrbString& field,
                            int type) override;
  bool getGlobalCategoryId(const ZrbString& name, int* id) override;
  bool getGlobalCategoryDefinitionId(int category, const ZrbString& locale, int definitionId,
                                     int tokenId, int* id) override;
  bool globalCategoryFieldExists(int category, const ZrbString& dsn, const ZrbString& catalog,
                                 const ZrbString& schema, const ZrbString& table,
                                 const ZrbString& field, bool include) override;
  bool globalCategoryRuleExists(int category, int rule) override;

  // Delete the rows of one table that refer to a rule (RU_ID), the rule's custom-metric links
  // (RUCMME) or its metric field maps (CMFMAP); false (logged) when the statement fails.
  bool deleteRuleRows(int rule, TableKey table);
  bool deleteRuleCustomMetrics(int rule);
  bool deleteRuleCustomMetricFieldMaps(int rule);

  // The repository's key/value settings (KEYVAL), one row per key.
  // Inserts the key's row or updates its value; false when it fails (logged) or changes no row.
  bool setKeyValue(const ZrbString& key, const ZrbString& value);
  // The key's value into *value; a missing key leaves it as it was and answers true. A null
  // value pointer answers false at once; a failed query or a cursor error false, logged.
  bool getKeyValue(const ZrbString& key, ZrbString* value);
  // The distinct keys (V_KEY).
  ReposDataAccessCursor* getKeys();
  // Every row (V_KEY, V_VALUE).
  ReposDataAccessCursor* getKeyValues();
  // False without a log line when the key is missing.
  bool deleteKeyValue(const ZrbString& key);

  // The rows getCategoryDefinitions and getGlobalCategoryFields (no filter but the collection)
  // give, read from the engine as the caller steps (no copy of every row in memory first): for a
  // caller that reads each row once, in place. Null (logged) when the query fails. Owned by the
  // caller; the thread that uses the store.
  ReposCursorPtr readCategoryDefinitions(int category);
  ReposCursorPtr readCategoryFields(int category);

 private:
  // Every stored place of the category's fields into places, by one query; false (logged) when it
  // fails.
  bool readCategoryFieldPlaces(int category, std::unordered_set<std::string>* places);

 protected:
  // Adds the filters of a family with their values, one value per column in the family's order
  // (common_text_filters.cpp).
  ReposSqlBuilder& whereTexts(ReposSqlBuilder& query, const TextFilters& family,
                              std::initializer_list<ZrbString> values,
                              Filtering filtering = Filtering::kWhenGiven,
                              StoreWhere where = StoreWhere::current());

 private:
  // An insert refused when its count finds a row (a row that would repeat a unique key): the
  // count and the insert under the key's lock as insertUnlessFound runs them. A row counted logs
  // the catalogue message at level 5 and is false, as is a failed count or insert.
  template <typename Insert>
  bool insertUnlessCounted(const UniqueKey& key, std::string_view countFormat,
                           const SqlNames& names, ReposValueList values, std::string_view catalogue,
                           int number, Insert&& insert, StoreWhere where = StoreWhere::current()) {
    const Stored stored = insertUnlessFound(
        key, OnFailedLookup::kRefuse, [&] { return countedRow(countFormat, names, values, where); },
        insert, where);
    if (stored == Stored::kFound) failWithMessage(catalogue, number, nullptr, where);
    return stored == Stored::kInserted;
  }
  // The same over a built count (texts compared whole, see whereText).
  template <typename Insert>
  bool insertUnlessCounted(const UniqueKey& key, const ReposSqlBuilder& counted,
                           std::string_view catalogue, int number, Insert&& insert,
                           StoreWhere where = StoreWhere::current()) {
    const Stored stored = insertUnlessFound(
        key, OnFailedLookup::kRefuse, [&] { return countedRow(counted, where); }, insert, where);
    if (stored == Stored::kFound) failWithMessage(catalogue, number, nullptr, where);
    return stored == Stored::kInserted;
  }
  // The id of the definition row of a category's locale, definition and token.
  RowRead readDefinitionId(int category, const ZrbString& locale, int definitionId, int tokenId,
                           int* id);
  // The number of KEYVAL rows of key (compared whole); false (logged) when the count fails.
  bool countKey(const ZrbString& key, int* stored);
};

#endif  // ZORVANEX_STORES_COMMON_COMMON_RDAIMPL_H_
