#ifndef ZORVANEX_ZR_MONITOR_STORE_H_
#define ZORVANEX_ZR_MONITOR_STORE_H_

#include "zorvanex/zr_export.h"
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
// The report group, dimension and threshold with id 1 are the default objects: they are never
// deleted, and deleting another object points what referred to it at 1. In updates of dashboard
// objects a value is given when a text is not null (an empty text is written), an integer is not
// -1, a date or weight is not null; what is not given is left as it is.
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
  // An event of a rule within a task (its data of any length), in a transaction of its own.
  virtual bool insertTaskRuleEvent(int task, int rule, int sequence, const ZrbString& eventCode,
                                   const ZrbString& eventData) = 0;
  // insertTaskRule with the default dimension and threshold (1) and the weight 1.
  virtual bool insertTaskRuleWithDefaults(int task, int rule) = 0;
  // A custom metric with a new id from the counter "CUSTM" into id (may be null; left alone on
  // failure). A name stored already is accepted; no UUID is written.
  virtual bool insertCustomMetric(const ZrbString& name, const ZrbString& preExpression,
                                  const ZrbString& expression, const ZrbString& postExpression,
                                  int* id) = 0;
  // An allowed value of an execution property; a pair stored already logs MR1211 as a warning and
  // succeeds without a second row.
  virtual bool insertExecutionPropertyType(const ZrbString& name, const ZrbString& value) = 0;
  // A report group, created and edited now by user; a null end date is stored as NULL (no end).
  // A name stored already is refused (MR1211) before an id is drawn. id (may be null) receives
  // the new id; it is left alone on failure.
  virtual bool insertReportGroup(const ZrbString& name, const ZrbString& description,
                                 int intervalCount, int intervalLength, int threshold,
                                 ZrbDate endDate, const ZrbString& user, const ZrbString& uuid,
                                 int folder, int* id) = 0;
  // A dimension, as insertReportGroup.
  virtual bool insertDimension(const ZrbString& name, const ZrbString& description,
                               const ZrbString& user, const ZrbString& uuid, int folder,
                               int* id) = 0;
  // Puts a dimension into a report group; a pair stored already logs MR1211 as a warning and
  // succeeds, the stored row unchanged. A null weight is stored as NULL.
  virtual bool insertDimensionGroup(int reportGroup, int dimension, int threshold,
                                    ZrbReal weight) = 0;
  // A threshold with up to seven bands: band i from the arrays when i is below bandCount, NULL
  // otherwise. The arrays are read at indexes 0 to bandCount - 1 (at most 7); they stay the
  // caller's; a count above 0 with a null array is refused (RL1745). A name stored already is
  // refused (MR1211). The row is written in a transaction of its own; id as insertReportGroup.
  virtual bool insertThreshold(const ZrbString& name, const ZrbString& description,
                               const ZrbString& user, const ZrbString& uuid, int folder,
                               int bandCount, const ZrbString* bandNames, const double* bandStarts,
                               const double* bandEnds, const int* bandColors, int* id) = 0;
  // A rule of a task, in a transaction of its own; a dimension or threshold below 2 is stored as
  // the default object 1, a null weight as NULL.
  virtual bool insertTaskRule(int task, int rule, int dimension, int threshold, ZrbReal weight) = 0;
  // JBRUME rows (JB_ID, RU_ID, DIM_ID, THR_ID, WGHT) of the task, in no order; null on failure.
  virtual ReposDataAccessCursor* getTaskRules(int task) = 0;
  // MJOB rows (JB_ID, JB_DESC, JB_CODE, JB_CRDAT, JB_EDDAT, JB_CRUSR, JB_EDUSR, FLDR_ID, JB_COMM,
  // JB_DISP), in no order.
  virtual ReposDataAccessCursor* getTasks() = 0;
  virtual ReposDataAccessCursor* getTask(int id) = 0;
  // The tasks of the first given of an id above 0, a code, a name; none given: null, nothing
  // logged. A code that matches nothing gives an empty cursor. When the query fails and a name
  // was given, the tasks of that name.
  virtual ReposDataAccessCursor* findTask(int id, const ZrbString& name, const ZrbString& code) = 0;
  // RULEVT rows (JB_ID, RU_ID, EV_SEQ, EV_CODE, EV_DATA) of the task.
  virtual ReposDataAccessCursor* getTaskRuleEvents(int task) = 0;
  // CUSTM rows of that name (several when the name is shared).
  virtual ReposDataAccessCursor* getCustomMetricByName(const ZrbString& name) = 0;
  // EXSRC rows (ES_ID, ES_DESC, ES_NAME, ES_UUID, ES_CRDAT, ES_EDDAT, ES_CRUSR, ES_EDUSR,
  // FLDR_ID), in no order.
  virtual ReposDataAccessCursor* getSources() = 0;
  virtual ReposDataAccessCursor* getSource(int id) = 0;
  // As findTask, with the UUID in place of the code.
  virtual ReposDataAccessCursor* findSource(int id, const ZrbString& name,
                                            const ZrbString& uuid) = 0;
  // EXPRTP rows (PR_NAME, PR_VALUE).
  virtual ReposDataAccessCursor* getExecutionPropertyTypes() = 0;
  // EXPROP rows (EX_ID, PR_NAME, PR_VALUE, RU_ID) of the rule in the execution.
  virtual ReposDataAccessCursor* getExecutionProperties(int execution, int rule) = 0;
  // RPTGRP rows; an id of -1 or an empty name filters nothing.
  virtual ReposDataAccessCursor* getReportGroups(int id, const ZrbString& name) = 0;
  virtual ReposDataAccessCursor* getReportGroupsByThreshold(int threshold) = 0;
  // The executions of the group strictly between from and to, newest first, one row per rule of
  // the execution's task (one row with NULL rule columns for a task without rules): EX_NROWS,
  // TR_CNT, DIM_ID, WGHT, THR_ID, RU_ID, RU_DESC, RU_COMM, RU_DISP, JB_ID, JB_DESC, JB_COMM,
  // JB_DISP, JB_CODE, GRP_ID, EX_DATE. Executions with EX_NROWS -1 or NULL are left out.
  virtual ReposDataAccessCursor* getReportGroupExecutions(int reportGroup, ZrbDate from,
                                                          ZrbDate to) = 0;
  // As getReportGroups, on DIMENS, DIMGRP (-1: any) and THRHLD.
  virtual ReposDataAccessCursor* getDimensions(int id, const ZrbString& name) = 0;
  virtual ReposDataAccessCursor* getDimensionGroups(int dimension, int reportGroup) = 0;
  virtual ReposDataAccessCursor* getThresholds(int id, const ZrbString& name) = 0;
  // As findTask, on thresholds and dimensions, with their UUID in place of the code.
  virtual ReposDataAccessCursor* findThreshold(int id, const ZrbString& name,
                                               const ZrbString& uuid) = 0;
  virtual ReposDataAccessCursor* findDimension(int id, const ZrbString& name,
                                               const ZrbString& uuid) = 0;
  // The task's rules and rule events, all or none; a task without rules succeeds.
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
  // Sets the property of the rule in the execution to value (one value per name): the value must
  // be listed for the name in EXPRTP (else MR1663) unless skipValueCheck. The read and the write
  // run without a transaction of their own.
  virtual bool setExecutionProperty(int execution, int rule, const ZrbString& name,
                                    const ZrbString& value, bool skipValueCheck) = 0;
  virtual bool deleteExecutionProperty(int execution, int rule, const ZrbString& name) = 0;
  // The properties that use the value stay.
  virtual bool deleteExecutionPropertyType(const ZrbString& name, const ZrbString& value) = 0;
  // Partial update (see above), the edit date stamped when anything is given; id -1 or nothing
  // given: true, nothing run. An id without a row succeeds.
  virtual bool updateReportGroup(int id, const ZrbString& name, const ZrbString& description,
                                 int intervalCount, int intervalLength, int threshold,
                                 ZrbDate endDate, const ZrbString& editUser, int folder) = 0;
  // Deletes the group and points its executions at the default group, all or none; ids 1 and -1
  // succeed and change nothing. The group's dimension links stay (deleteDimensionGroups).
  virtual bool deleteReportGroup(int id) = 0;
  virtual bool updateDimension(int id, const ZrbString& name, const ZrbString& description,
                               const ZrbString& editUser, int folder) = 0;
  // Deletes the dimension with its links into report groups and points task rules at the
  // default dimension, all or none; ids 1 and -1 succeed and change nothing.
  virtual bool deleteDimension(int id) = 0;
  // The threshold and weight of a link, each when given; a dimension or group of -1 changes
  // nothing.
  virtual bool updateDimensionGroup(int dimension, int reportGroup, int threshold,
                                    ZrbReal weight) = 0;
  // reportGroup or dimension -1: any.
  virtual bool deleteDimensionGroups(int reportGroup, int dimension) = 0;
  // Partial update in a transaction of its own: the bands are written only for a band count above
  // 0 (bands at or past the count are cleared; a null array is refused, RL1745).
  virtual bool updateThreshold(int id, const ZrbString& name, const ZrbString& description,
                               const ZrbString& editUser, int folder, int bandCount,
                               const ZrbString* bandNames, const double* bandStarts,
                               const double* bandEnds, const int* bandColors) = 0;
  // Deletes the threshold and points task rules, dimension links and report groups at the
  // default threshold, all or none; ids 1 and -1 succeed and change nothing.
  virtual bool deleteThreshold(int id) = 0;
  // Stores the dimension and threshold as given, and the weight when it is not null; in a
  // transaction of its own.
  virtual bool updateTaskRule(int task, int rule, int dimension, int threshold, ZrbReal weight) = 0;
};

#endif  // ZORVANEX_ZR_MONITOR_STORE_H_
