#ifndef ZORVANEX_ZR_MONITOR_STORE_H_
#define ZORVANEX_ZR_MONITOR_STORE_H_

#include "zorvanex/zr_repos_cursor.h"
#include "zorvanex/zr_store.h"
#include "zorvanex/zrb_date.h"
#include "zorvanex/zrb_string.h"

// The monitoring store: tasks (MJOB) and execution sources (EXSRC); the rules of a task with
// their events, execution properties and custom metrics; the dashboard objects (report groups,
// dimensions, dimension groups, thresholds) and the execution history of a report group.
//
// A store is handed out by Repository::getMonitorDataAccess; what every store shares
// (transactions, failures, threads, release) is said in zorvanex/zr_store.h. Changes of tasks and
// sources are announced to the host's event manager once they are committed.
//
// The task rules, rule events, execution properties, custom metrics and dashboard operations are
// not built yet: each fails with RL1343 naming itself.
class MonitorRepositoryDataAccess : public RepositoryStore {
 public:
  // A new task, created and edited now by user. A code stored already is refused (MR1085); the id
  // drawn for a refused task is not used again. id (may be null) receives the new id once the
  // task is committed; it is left alone on failure.
  virtual bool insertTask(const ZrbString& name, const ZrbString& code, const ZrbString& user,
                          int folder, const ZrbString& comment, const ZrbString& displayName,
                          int* id) = 0;
  // A new source, created and edited now by user. A UUID stored already is refused (MR1085).
  virtual bool insertSource(const ZrbString& name, const ZrbString& uuid, const ZrbString& user,
                            int folder, int* id) = 0;
  virtual bool insertTaskRuleEvent(int task, int rule, int sequence, const ZrbString& eventCode,
                                   const ZrbString& eventData) = 0;
  virtual bool insertTaskRuleWithDefaults(int task, int rule) = 0;
  virtual bool insertCustomMetric(const ZrbString& name, const ZrbString& preExpression,
                                  const ZrbString& expression, const ZrbString& postExpression,
                                  int* id) = 0;
  virtual bool insertExecutionPropertyType(const ZrbString& name, const ZrbString& value) = 0;
  virtual bool insertReportGroup(const ZrbString& name, const ZrbString& description,
                                 int intervalCount, int intervalLength, int threshold,
                                 ZrbDate endDate, const ZrbString& user, const ZrbString& uuid,
                                 int folder, int* id) = 0;
  virtual bool insertDimension(const ZrbString& name, const ZrbString& description,
                               const ZrbString& user, const ZrbString& uuid, int folder,
                               int* id) = 0;
  virtual bool insertDimensionGroup(int reportGroup, int dimension, int threshold,
                                    ZrbReal weight) = 0;
  // The band arrays are read at indexes 0 to bandCount - 1 (at most 7); they stay the caller's.
  virtual bool insertThreshold(const ZrbString& name, const ZrbString& description,
                               const ZrbString& user, const ZrbString& uuid, int folder,
                               int bandCount, const ZrbString* bandNames, const double* bandStarts,
                               const double* bandEnds, const int* bandColors, int* id) = 0;
  virtual bool insertTaskRule(int task, int rule, int dimension, int threshold, ZrbReal weight) = 0;
  virtual ReposDataAccessCursor* getTaskRules(int task) = 0;
  // MJOB rows (JB_ID, JB_DESC, JB_CODE, JB_CRDAT, JB_EDDAT, JB_CRUSR, JB_EDUSR, FLDR_ID, JB_COMM,
  // JB_DISP), in no order.
  virtual ReposDataAccessCursor* getTasks() = 0;
  virtual ReposDataAccessCursor* getTask(int id) = 0;
  // The tasks of the first given of an id above 0, a code, a name; none given: null, nothing
  // logged. A code that matches nothing gives an empty cursor. When the query fails and a name
  // was given, the tasks of that name.
  virtual ReposDataAccessCursor* findTask(int id, const ZrbString& name, const ZrbString& code) = 0;
  virtual ReposDataAccessCursor* getTaskRuleEvents(int task) = 0;
  virtual ReposDataAccessCursor* getCustomMetricByName(const ZrbString& name) = 0;
  // EXSRC rows (ES_ID, ES_DESC, ES_NAME, ES_UUID, ES_CRDAT, ES_EDDAT, ES_CRUSR, ES_EDUSR,
  // FLDR_ID), in no order.
  virtual ReposDataAccessCursor* getSources() = 0;
  virtual ReposDataAccessCursor* getSource(int id) = 0;
  // As findTask, with the UUID in place of the code.
  virtual ReposDataAccessCursor* findSource(int id, const ZrbString& name,
                                            const ZrbString& uuid) = 0;
  virtual ReposDataAccessCursor* getExecutionPropertyTypes() = 0;
  virtual ReposDataAccessCursor* getExecutionProperties(int execution, int rule) = 0;
  virtual ReposDataAccessCursor* getReportGroups(int id, const ZrbString& name) = 0;
  virtual ReposDataAccessCursor* getReportGroupsByThreshold(int threshold) = 0;
  virtual ReposDataAccessCursor* getReportGroupExecutions(int reportGroup, ZrbDate from,
                                                          ZrbDate to) = 0;
  virtual ReposDataAccessCursor* getDimensions(int id, const ZrbString& name) = 0;
  virtual ReposDataAccessCursor* getDimensionGroups(int dimension, int reportGroup) = 0;
  virtual ReposDataAccessCursor* getThresholds(int id, const ZrbString& name) = 0;
  virtual ReposDataAccessCursor* findThreshold(int id, const ZrbString& name,
                                               const ZrbString& uuid) = 0;
  virtual ReposDataAccessCursor* findDimension(int id, const ZrbString& name,
                                               const ZrbString& uuid) = 0;
  virtual bool deleteTaskRules(int task) = 0;
  // The task with its rules (JBRUME) and rule events (RULEVT), all or none; announced by the
  // task's URI once committed. A task with executions (EXEC rows) is refused (MR1088).
  virtual bool deleteTask(int id) = 0;
  // Writes every column from the arguments (dates are a date's real value); the code is not
  // checked for uniqueness. Announced as modified once stored.
  virtual bool updateTask(int id, const ZrbString& name, const ZrbString& code,
                          const ZrbString& createdUser, double createdDate,
                          const ZrbString& editUser, double editDate, int folder,
                          const ZrbString& comment, const ZrbString& displayName) = 0;
  // Announced as deleted once committed. Nothing checks whether the source is still referenced.
  virtual bool deleteSource(int id) = 0;
  // Does nothing; true.
  virtual bool reserved(int unused) = 0;
  // Renames the source, edited now by user; a folder below 1 leaves the folder as it is (a source
  // cannot move to the root this way). Announced as modified once stored.
  virtual bool updateSource(int id, const ZrbString& name, const ZrbString& user, int folder) = 0;
  virtual bool setExecutionProperty(int execution, int rule, const ZrbString& name,
                                    const ZrbString& value, bool skipValueCheck) = 0;
  virtual bool deleteExecutionProperty(int execution, int rule, const ZrbString& name) = 0;
  virtual bool deleteExecutionPropertyType(const ZrbString& name, const ZrbString& value) = 0;
  virtual bool updateReportGroup(int id, const ZrbString& name, const ZrbString& description,
                                 int intervalCount, int intervalLength, int threshold,
                                 ZrbDate endDate, const ZrbString& editUser, int folder) = 0;
  virtual bool deleteReportGroup(int id) = 0;
  virtual bool updateDimension(int id, const ZrbString& name, const ZrbString& description,
                               const ZrbString& editUser, int folder) = 0;
  virtual bool deleteDimension(int id) = 0;
  virtual bool updateDimensionGroup(int dimension, int reportGroup, int threshold,
                                    ZrbReal weight) = 0;
  // reportGroup or dimension -1: any.
  virtual bool deleteDimensionGroups(int reportGroup, int dimension) = 0;
  virtual bool updateThreshold(int id, const ZrbString& name, const ZrbString& description,
                               const ZrbString& editUser, int folder, int bandCount,
                               const ZrbString* bandNames, const double* bandStarts,
                               const double* bandEnds, const int* bandColors) = 0;
  virtual bool deleteThreshold(int id) = 0;
  virtual bool updateTaskRule(int task, int rule, int dimension, int threshold, ZrbReal weight) = 0;
};

#endif  // ZORVANEX_ZR_MONITOR_STORE_H_
