// Custom metrics of the common store (CUSTM) with their input and output fields (CMFLD), their
// places in rules (RUCMME) and the mapping of their fields to rule fields (CMFMAP). A metric's
// rule links go with its rule (clearRule, deleteRule); no metric row is deleted here.

#include "platform/base/zrb_format.h"
#include "platform/base/zrb_uuid.h"
#include "platform/messages/zrb_messages.h"
#include "stores/common/common_rdaimpl.h"
#include "stores/common/common_tables.h"
#include "stores/kit/object_types.h"
#include "stores/kit/store_table.h"

namespace {

// CM_DESC is unlimited text: a long name is found whole whatever the engine keeps in the column.
constexpr StoreTable kCustomMetrics{
    .key = kCUSTM, .idColumn = "CM_ID", .uuidColumn = "CM_UUID", .nameColumn = "CM_DESC"};

}  // namespace

int CommonRDAImpl::insertCustomMetric(const ZrbString& description, const ZrbString& preExpression,
                                      const ZrbString& expression,
                                      const ZrbString& postExpression) {
  if (!hasDataAccess()) return -1;
  const ZrbString uuid = zrbGetUUID();
  int id = -1;
  const Stored stored = insertUnlessFound(
      {kCUSTM, description}, OnFailedLookup::kRefuse,
      [&] { return readIdByText(kCustomMetrics, kCustomMetrics.nameColumn, description, nullptr); },
      "CUSTM",
      "INSERT INTO %s (CM_ID, CM_DESC, CM_PREXP, CM_EXP, CM_POSTXP, CM_UUID) VALUES (?,?,?,?,?,?)",
      kCUSTM, {description, preExpression, expression, postExpression, uuid}, &id);
  if (stored == Stored::kFound)
    failWithMessage(kCatalogMonitorAdmin, ZRMSG_MA_DUPLICATE_METRIC, nullptr);
  return stored == Stored::kInserted ? id : -1;
}

bool CommonRDAImpl::insertCustomMetricField(int metric, const ZrbString& fieldName,
                                            const ZrbString& type) {
  // The same name with the other direction is another field.
  ReposSqlBuilder counted = statement("SELECT COUNT(*) FROM %s WHERE CM_ID=?", kCMFLD, {metric});
  whereText(counted.whereOpened(), kCMFLD, "CM_FLDNM", fieldName);
  whereText(counted, kCMFLD, "CM_TYPE", type);
  return insertUnlessCounted(UniqueKey::scoped(kCMFLD, metric, fieldName), counted,
                             kCatalogMonitorAdmin, ZRMSG_MA_DUPLICATE_METRIC, [&] {
                               return exec(
                                   "INSERT INTO %s (CM_ID, CM_FLDNM, CM_TYPE) VALUES (?,?,?)",
                                   kCMFLD, {metric, fieldName, type});
                             });
}

bool CommonRDAImpl::insertCustomMetricFieldMap(int rule, int metric, int sequence,
                                               const ZrbString& fieldName,
                                               const ZrbString& metricFieldName,
                                               const ZrbString& type) {
  return exec(
      "INSERT INTO %s (RU_ID, CM_ID, RM_SEQ, FI_NAME, CM_FLDNM, CM_TYPE) VALUES (?,?,?,?,?,?)",
      kCMFMAP, {rule, metric, sequence, fieldName, metricFieldName, type});
}

bool CommonRDAImpl::insertRuleCustomMetric(int rule, int metric, int sequence) {
  // A metric is linked to a rule at most once, whatever the sequence.
  return insertUnlessCounted({kRUCMME, zrbStringFormat("%d/%d", metric, rule)},
                             "SELECT COUNT(*) FROM %s WHERE CM_ID=? AND RU_ID=?", kRUCMME,
                             {metric, rule}, kCatalogMonitorAdmin, ZRMSG_MA_DUPLICATE_METRIC, [&] {
                               return exec("INSERT INTO %s (CM_ID, RM_SEQ, RU_ID) VALUES (?,?,?)",
                                           kRUCMME, {metric, sequence, rule});
                             });
}

bool CommonRDAImpl::clearCustomMetric(int metric) {
  // The metric's fields go so that they can be written anew; the metric and its rule links stay.
  return exec("DELETE FROM %s WHERE CM_ID=?", kCMFLD, {metric});
}

ReposDataAccessCursor* CommonRDAImpl::getRuleCustomMetrics(int rule) {
  return select(
      "SELECT A.CM_ID, A.CM_DESC, A.CM_PREXP, A.CM_EXP, A.CM_POSTXP, B.RM_SEQ FROM %s A INNER "
      "JOIN %s B ON A.CM_ID=B.CM_ID WHERE B.RU_ID=? ORDER BY A.CM_DESC",
      {kCUSTM, kRUCMME}, {rule});
}

ReposDataAccessCursor* CommonRDAImpl::getCustomMetricFields(int metric) {
  if (metric < 0) return nullptr;
  return select("SELECT CM_FLDNM, CM_TYPE FROM %s WHERE CM_ID=? ORDER BY CM_FLDNM", kCMFLD,
                {metric});
}

ReposDataAccessCursor* CommonRDAImpl::getCustomMetricFieldMap(int rule, int metric) {
  if (metric < 0) return nullptr;
  // RU_ID and CM_ID have an index each. A metric many rules use has as many entries under its
  // id, while one rule has a few mappings; without statistics a SQLite file may search by the
  // metric, so the metric is compared through an expression and the rule's index serves.
  return select("SELECT %s FROM %s WHERE RU_ID=? AND CM_ID+0=? ORDER BY CM_FLDNM",
                {SqlName::columnsOf(kCMFMAP), kCMFMAP}, {rule, metric});
}

ReposDataAccessCursor* CommonRDAImpl::getCustomMetrics(const ZrbString& description) {
  ReposSqlBuilder q = selectAll(kCUSTM);
  return select(whereText(q, kCUSTM, "CM_DESC", ReposFilter::text(description)));
}

ReposDataAccessCursor* CommonRDAImpl::findCustomMetric(int id, const ZrbString& name,
                                                       const ZrbString& uuid) {
  return find(kCustomMetrics, id, name, uuid);
}

bool CommonRDAImpl::deleteCustomMetric(int /*metric*/) {
  // Custom metrics are not deleted through this store.
  return false;
}

bool CommonRDAImpl::updateCustomMetric(int metric, const ZrbString& description,
                                       const ZrbString& preExpression, const ZrbString& expression,
                                       const ZrbString& postExpression, const ZrbString& uuid) {
  // True when the statement ran, whether or not a row matched; the comment is not written.
  if (!exec("UPDATE %s SET CM_DESC=?, CM_PREXP=?, CM_EXP=?, CM_POSTXP=?, CM_UUID=? WHERE CM_ID=?",
            kCUSTM, {description, preExpression, expression, postExpression, uuid, metric}))
    return false;
  postObjectChange(getDataAccess(), kChangeModified, kObjectTypeCustomMetric.view(), metric, uuid);
  return true;
}
