#ifndef ZORVANEX_STORES_MONITOR_MONITOR_RDAIMPL_H_
#define ZORVANEX_STORES_MONITOR_MONITOR_RDAIMPL_H_

#include <span>
#include <string_view>

#include "platform/messages/zrb_messages.h"
#include "stores/kit/store_impl.h"
#include "stores/kit/store_table.h"
#include "zorvanex/zr_monitor_store.h"

// An insert of a row with a unique key (monitor_tasks.cpp).
// The bands of a threshold as the caller hands them over (monitor_dashboards.cpp).
struct ThresholdBands;

// The monitoring store over the repository's data access (not owned). No fields of its own.
class MonitorRDAImpl : public StoreImpl<MonitorRepositoryDataAccess> {
 public:
  using StoreImpl::StoreImpl;

  bool insertTask(const ZrbString& name, const ZrbString& code, const ZrbString& user, int folder,
                  const ZrbString& comment, const ZrbString& displayName, int* id) override;
  bool insertSource(const ZrbString& name, const ZrbString& uuid, const ZrbString& user, int folder,
                    int* id) override;
  bool insertTaskRuleEvent(int task, int rule, int sequence, const ZrbString& eventCode,
                           const ZrbString& eventData) override;
  // The INSERT of insertTaskRuleEvent prepared once, for a caller that writes many events with
  // the overload below. Null (logged) without a data access or when the prepare fails.
  ReposStatementPtr prepareTaskRuleEventInsert();
  // The row of insertTaskRuleEvent through insert (of prepareTaskRuleEventInsert), in a
  // transaction of its own. False when it cannot be written; nothing is logged then: a caller
  // that wants the store's failure text writes the row with the overload above.
  bool insertTaskRuleEvent(ReposDataAccessStatement& insert, int task, int rule, int sequence,
                           const ZrbString& eventCode, const ZrbString& eventData);
  bool insertTaskRuleWithDefaults(int task, int rule) override;
  bool insertCustomMetric(const ZrbString& name, const ZrbString& preExpression,
                          const ZrbString& expression, const ZrbString& postExpression,
                          int* id) override;
  bool insertExecutionPropertyType(const ZrbString& name, const ZrbString& value) override;
  bool insertReportGroup(const ZrbString& name, const ZrbString& description, int intervalCount,
                         int intervalLength, int threshold, ZrbDate endDate, const ZrbString& user,
                         const ZrbString& uuid, int folder, int* id) override;
  bool insertDimension(const ZrbString& name, const ZrbString& description, const ZrbString& user,
                       const ZrbString& uuid, int folder, int* id) override;
  bool insertDimensionGroup(int reportGroup, int dimension, int threshold, ZrbReal weight) override;
  bool insertThreshold(const ZrbString& name, const ZrbString& description, const ZrbString& user,
                       const ZrbString& uuid, int folder, int bandCount, const ZrbString* bandNames,
                       const double* bandStarts, const double* bandEnds, const int* bandColors,
                       int* id) override;
  bool insertTaskRule(int task, int rule, int dimension, int threshold, ZrbReal weight) override;
  ReposDataAccessCursor* getTaskRules(int task) override;
  ReposDataAccessCursor* getTasks() override;
  ReposDataAccessCursor* getTask(int id) override;
  ReposDataAccessCursor* findTask(int id, const ZrbString& name, const ZrbString& code) override;
  ReposDataAccessCursor* getTaskRuleEvents(int task) override;
  ReposDataAccessCursor* getCustomMetricByName(const ZrbString& name) override;
  ReposDataAccessCursor* getSources() override;
  ReposDataAccessCursor* getSource(int id) override;
  ReposDataAccessCursor* findSource(int id, const ZrbString& name, const ZrbString& uuid) override;
  ReposDataAccessCursor* getExecutionPropertyTypes() override;
  ReposDataAccessCursor* getExecutionProperties(int execution, int rule) override;
  ReposDataAccessCursor* getReportGroups(int id, const ZrbString& name) override;
  ReposDataAccessCursor* getReportGroupsByThreshold(int threshold) override;
  ReposDataAccessCursor* getReportGroupExecutions(int reportGroup, ZrbDate from,
                                                  ZrbDate to) override;
  ReposDataAccessCursor* getDimensions(int id, const ZrbString& name) override;
  ReposDataAccessCursor* getDimensionGroups(int dimension, int reportGroup) override;
  ReposDataAccessCursor* getThresholds(int id, const ZrbString& name) override;
  ReposDataAccessCursor* findThreshold(int id, const ZrbString& name,
                                       const ZrbString& uuid) override;
  ReposDataAccessCursor* findDimension(int id, const ZrbString& name,
                                       const ZrbString& uuid) override;
  bool deleteTaskRules(int task) override;
  bool deleteTask(int id) override;
  // As the delete above, for a caller that found the object by its path: known gives the path and
  // UUID the deletion is announced with, and neither is read again.
  bool deleteTask(int id, const KnownObjectPath* known);
  bool updateTask(int id, const ZrbString& name, const ZrbString& code,
                  const ZrbString& createdUser, double createdDate, const ZrbString& editUser,
                  double editDate, int folder, const ZrbString& comment,
                  const ZrbString& displayName) override;
  bool deleteSource(int id) override;
  bool reserved(int unused) override;
  bool updateSource(int id, const ZrbString& name, const ZrbString& user, int folder) override;
  bool setExecutionProperty(int execution, int rule, const ZrbString& name, const ZrbString& value,
                            bool skipValueCheck) override;
  bool deleteExecutionProperty(int execution, int rule, const ZrbString& name) override;
  bool deleteExecutionPropertyType(const ZrbString& name, const ZrbString& value) override;
  bool updateReportGroup(int id, const ZrbString& name, const ZrbString& description,
                         int intervalCount, int intervalLength, int threshold, ZrbDate endDate,
                         const ZrbString& editUser, int folder) override;
  bool deleteReportGroup(int id) override;
  bool updateDimension(int id, const ZrbString& name, const ZrbString& description,
                       const ZrbString& editUser, int folder) override;
  bool deleteDimension(int id) override;
  bool updateDimensionGroup(int dimension, int reportGroup, int threshold, ZrbReal weight) override;
  bool deleteDimensionGroups(int reportGroup, int dimension) override;
  bool updateThreshold(int id, const ZrbString& name, const ZrbString& description,
                       const ZrbString& editUser, int folder, int bandCount,
                       const ZrbString* bandNames, const double* bandStarts, const double* bandEnds,
                       const int* bandColors) override;
  bool deleteThreshold(int id) override;
  bool updateTaskRule(int task, int rule, int dimension, int threshold, ZrbReal weight) override;

  // The rows getTaskRules and getTaskRuleEvents give, read from the engine as the caller steps
  // (no copy of every row in memory first): for a caller that reads each row once, in place.
  // Null (logged) when the query fails. Owned by the caller; the thread that uses the store.
  ReposCursorPtr readTaskRules(int task);
  ReposCursorPtr readTaskRuleEvents(int task);

 private:
  // A new row whose key (task code, source UUID) no row holds yet: the id is drawn first, then
  // the check and the insert run in one transaction under the key's lock; the creation is
  // announced once committed.
  // The table's insertStatement writes the row, its uuidColumn holds the key, and typeName names
  // the object the announcement is about.
  bool insertUnique(const StoreTable& table, std::string_view typeName, const ZrbString& key,
                    ReposValueList values, int* id);
  // Deletes the task's rows from table; runs in the caller's transaction.
  bool deleteTaskRows(int task, TableKey table);
  // A row of a link table (a property type, a dimension group) unless counted (the count of rows
  // holding its key pair) finds one: a stored pair logs MR1211 as a warning and succeeds without
  // inserting. Writers of one pair take turns.
  bool insertUnlessPaired(const ReposSqlBuilder& counted, TableKey table, ReposValueList pair,
                          std::string_view insertFormat, ReposValueList values,
                          StoreWhere where = StoreWhere::current());
  // Runs insert when no row of the table holds name in its nameColumn (a name kept as a long-text
  // reference included), the lookup and the insert under the name's lock. A stored name logs
  // MR1211; a failed lookup is logged; both false, as is a failed insert.
  template <typename Insert>
  bool insertUnderFreeName(const StoreTable& table, const ZrbString& name, Insert&& insert,
                           StoreWhere where = StoreWhere::current()) {
    const Stored stored = insertUnlessFound(
        {table.key, name}, OnFailedLookup::kRefuse,
        [&] { return readIdByText(table, table.nameColumn, name, nullptr, where); }, insert, where);
    if (stored == Stored::kFound) {
      failWithMessage(kCatalogMonitorRepository, ZRMSG_MR_NAME_IN_USE, nullptr, where);
    }
    return stored == Stored::kInserted;
  }
  // Deletes a dashboard object and re-points what referred to it to the default object 1, all or
  // nothing. The ids 1 and -1 change nothing and succeed.
  bool deleteDashboardObject(std::span<const CascadeTable> steps, int id);
  // Refuses (RL1745, false) a band count above 0 without the arrays to read the bands from.
  bool bandsReadable(const ThresholdBands& bands, StoreWhere where = StoreWhere::current());
  // A threshold row written from bands (insert) or the partial update of one.
  bool writeThreshold(ReposSqlBuilder& statement, const ThresholdBands& bands, bool insert);
};

#endif  // ZORVANEX_STORES_MONITOR_MONITOR_RDAIMPL_H_
