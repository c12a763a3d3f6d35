// The rules of monitoring tasks (JBRUME) with their events (RULEVT), the allowed execution
// property values (EXPRTP) and the properties set on a rule's result in one execution (EXPROP),
// and custom metrics (CUSTM) as the monitoring store writes them.

#include "platform/messages/zrb_messages.h"
#include "stores/monitor/monitor_rdaimpl.h"
#include "stores/monitor/monitor_tables.h"

namespace {

// A task rule without a dimension or threshold of its own refers to the default one.
int orDefault(int dashboardObject) { return dashboardObject < 2 ? 1 : dashboardObject; }

}  // namespace

bool MonitorRDAImpl::insertTaskRuleEvent(int task, int rule, int sequence,
                                         const ZrbString& eventCode, const ZrbString& eventData) {
  return inTransaction([&] {
    return exec("INSERT INTO %s (JB_ID, RU_ID, EV_SEQ, EV_CODE, EV_DATA) VALUES (?,?,?,?,?)",
                kRULEVT, {task, rule, sequence, eventCode, eventData});
  });
}

ReposStatementPtr MonitorRDAImpl::prepareTaskRuleEventInsert() {
  return prepare(sqlText(
      "INSERT INTO %s (JB_ID, RU_ID, EV_SEQ, EV_CODE, EV_DATA) VALUES (?,?,?,?,?)", kRULEVT));
}

bool MonitorRDAImpl::insertTaskRuleEvent(ReposDataAccessStatement& insert, int task, int rule,
                                         int sequence, const ZrbString& eventCode,
                                         const ZrbString& eventData) {
  return inTransaction([&] {
    return insert.executeWith({task, rule, sequence, eventCode, eventData});
  });
}

bool MonitorRDAImpl::insertTaskRuleWithDefaults(int task, int rule) {
  return insertTaskRule(task, rule, 1, 1, 1.0);
}

bool MonitorRDAImpl::insertCustomMetric(const ZrbString& name, const ZrbString& preExpression,
                                        const ZrbString& expression,
                                        const ZrbString& postExpression, int* id) {
  // Neither the name nor a UUID is looked at: the common store's insert is the one that keeps
  // names unique and gives metrics their UUID.
  return insertWithId("CUSTM",
                      "INSERT INTO %s (CM_ID, CM_DESC, CM_PREXP, CM_EXP, CM_POSTXP) "
                      "VALUES (?,?,?,?,?)",
                      kCUSTM, {name, preExpression, expression, postExpression}, id);
}

bool MonitorRDAImpl::insertExecutionPropertyType(const ZrbString& name, const ZrbString& value) {
  ReposSqlBuilder counted = statement("SELECT COUNT(*) FROM %s", kEXPRTP);
  whereText(counted, kEXPRTP, "PR_NAME", name);
  return insertUnlessPaired(whereText(counted, kEXPRTP, "PR_VALUE", value), kEXPRTP, {name, value},
                            "INSERT INTO %s (PR_NAME, PR_VALUE) VALUES (?,?)", {name, value});
}

bool MonitorRDAImpl::insertTaskRule(int task, int rule, int dimension, int threshold,
                                    ZrbReal weight) {
  return inTransaction([&] {
    return exec("INSERT INTO %s (JB_ID, RU_ID, DIM_ID, THR_ID, WGHT) VALUES (?,?,?,?,?)", kJBRUME,
                {task, rule, orDefault(dimension), orDefault(threshold), weight});
  });
}

ReposDataAccessCursor* MonitorRDAImpl::getTaskRules(int task) {
  return select(selectAll(kJBRUME).where("JB_ID=?", task));
}

ReposDataAccessCursor* MonitorRDAImpl::getTaskRuleEvents(int task) {
  return select(selectAll(kRULEVT).where("JB_ID=?", task));
}

ReposCursorPtr MonitorRDAImpl::readTaskRules(int task) {
  return preparedCursor(selectAll(kJBRUME).where("JB_ID=?", task));
}

ReposCursorPtr MonitorRDAImpl::readTaskRuleEvents(int task) {
  return preparedCursor(selectAll(kRULEVT).where("JB_ID=?", task));
}

ReposDataAccessCursor* MonitorRDAImpl::getCustomMetricByName(const ZrbString& name) {
  ReposSqlBuilder query = selectAll(kCUSTM);
  return select(whereText(query, kCUSTM, "CM_DESC", name));
}

ReposDataAccessCursor* MonitorRDAImpl::getExecutionPropertyTypes() {
  return select(selectAll(kEXPRTP));
}

ReposDataAccessCursor* MonitorRDAImpl::getExecutionProperties(int execution, int rule) {
  return select(selectAll(kEXPROP).where("EX_ID=?", execution).where("RU_ID=?", rule));
}

bool MonitorRDAImpl::deleteTaskRules(int task) {
  return inTransaction(
      [&] { return deleteTaskRows(task, kJBRUME) && deleteTaskRows(task, kRULEVT); });
}

// Reads, then writes, without a transaction: two writers of one new property may both insert it.
bool MonitorRDAImpl::setExecutionProperty(int execution, int rule, const ZrbString& name,
                                          const ZrbString& value, bool skipValueCheck) {
  if (!hasDataAccess()) return false;
  if (!skipValueCheck) {
    ReposSqlBuilder type = statement("SELECT * FROM %s", kEXPRTP);
    whereText(type, kEXPRTP, "PR_NAME", name);
    switch (firstRow(whereText(type, kEXPRTP, "PR_VALUE", value), [](ReposDataAccessCursor&) {})) {
      case RowRead::kError:
        return false;
      case RowRead::kNoRow: {
        const ZrbFormatArg argument[] = {ZrbFormatArg(value)};
        logCatalogMessage(ZR_LOG_ERROR, kCatalogMonitorRepository, ZRMSG_MR_BAD_EXECUTION_PROPERTY,
                          argument);
        return false;
      }
      case RowRead::kRow:
        break;
    }
  }
  // A failed read counts as no property of that name: the insert then runs.
  ReposSqlBuilder property = selectAll(kEXPROP);
  if (exists(whereText(property.where("EX_ID=?", execution).where("RU_ID=?", rule), kEXPROP,
                       "PR_NAME", name))) {
    ReposSqlBuilder update = statement("UPDATE %s", kEXPROP);
    update.set("PR_VALUE=?", value).where("EX_ID=?", execution).where("RU_ID=?", rule);
    return exec(whereText(update, kEXPROP, "PR_NAME", name));
  }
  return exec("INSERT INTO %s (EX_ID, RU_ID, PR_NAME, PR_VALUE) VALUES (?,?,?,?)", kEXPROP,
              {execution, rule, name, value});
}

bool MonitorRDAImpl::deleteExecutionProperty(int execution, int rule, const ZrbString& name) {
  ReposSqlBuilder remove = statement("DELETE FROM %s", kEXPROP);
  return exec(whereText(remove.where("EX_ID=?", execution).where("RU_ID=?", rule), kEXPROP,
                        "PR_NAME", name));
}

// The properties that use the value stay as they are.
bool MonitorRDAImpl::deleteExecutionPropertyType(const ZrbString& name, const ZrbString& value) {
  ReposSqlBuilder remove = statement("DELETE FROM %s", kEXPRTP);
  whereText(remove, kEXPRTP, "PR_NAME", name);
  return exec(whereText(remove, kEXPRTP, "PR_VALUE", value));
}

// The dimension and threshold are stored as given, below 2 too.
bool MonitorRDAImpl::updateTaskRule(int task, int rule, int dimension, int threshold,
                                    ZrbReal weight) {
  ReposSqlBuilder update = statement("UPDATE %s", kJBRUME);
  update.set("DIM_ID=?", dimension)
      .set("THR_ID=?", threshold)
      .set("WGHT=?", ReposFilter::value(weight))
      .where("JB_ID=?", task)
      .where("RU_ID=?", rule);
  return inTransaction([&] { return exec(update); });
}

bool MonitorRDAImpl::deleteTaskRows(int task, TableKey table) {
  return exec("DELETE FROM %s WHERE JB_ID=?", table, {task});
}

bool MonitorRDAImpl::insertUnlessPaired(const ReposSqlBuilder& counted, TableKey table,
                                        ReposValueList pair, std::string_view insertFormat,
                                        ReposValueList values, StoreWhere where) {
  switch (insertUnlessFound(
      UniqueKey::of(table, pair), OnFailedLookup::kRefuse,
      [&] { return countedRow(counted, where); },
      [&] { return exec(insertFormat, table, values, nullptr, where); }, where)) {
    case Stored::kFound:
      logCatalogMessage(ZR_LOG_WARNING, kCatalogMonitorRepository, ZRMSG_MR_NAME_IN_USE, {}, where);
      return true;
    case Stored::kInserted:
      return true;
    case Stored::kFailed:
      break;
  }
  return false;
}
