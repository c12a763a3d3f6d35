// Rules of the common store (RULE) with their metadata fields (MFLD, the field names known to
// monitoring, and RUFIME, the fields of each rule). A rule is deleted with every row that refers
// to it; its assignments to global categories (GCRUL) stay.

#include <string>
#include <vector>

#include "platform/messages/zrb_messages.h"
#include "stores/common/common_rdaimpl.h"
#include "stores/common/common_tables.h"
#include "stores/kit/object_types.h"
#include "stores/kit/store_table.h"

namespace {

// RU_DESC is unlimited text: a long name is found whole whatever the engine keeps in the column.
constexpr StoreTable kRules{
    .key = kRULE, .idColumn = "RU_ID", .uuidColumn = "RU_UUID", .nameColumn = "RU_DESC"};

constexpr std::string_view kDeleteRuleRows = "DELETE FROM %s WHERE RU_ID=?";
// Everything that refers to a rule, then the rule itself.
constexpr CascadeTable kRuleCascade[] = {
    {{kRURSME}, "RU_ID"}, {{kTRIG}, "RU_ID"},   {{kROWLOG}, "RU_ID"},
    {{kJBRUME}, "RU_ID"}, {{kRULEVT}, "RU_ID"}, {{kRUFIME}, "RU_ID"},
    {{kRUCMME}, "RU_ID"}, {{kCMFMAP}, "RU_ID"}, {{kRULE}, "RU_ID"},
};

}  // namespace

int CommonRDAImpl::insertRule(const ZrbString& description, const ZrbString& type,
                              const ZrbString& expression, const ZrbString& group,
                              const ZrbString& metadata, const ZrbString& user,
                              const ZrbString& uuid, int folder, const ZrbString& comment,
                              const ZrbString& displayName) {
  // -1 stands for a store without a data access, 0 for every other failure.
  if (!hasDataAccess()) return -1;
  // One date and one user stamp both the creation and the last change.
  const ZrbDate now = ZrbDate::currentDate();
  int id = 0;
  const Stored outcome = insertUnlessFound(
      {kRULE, description}, OnFailedLookup::kRefuse,
      [&] { return readIdByText(kRules, kRules.nameColumn, description, nullptr); }, "RULE",
      "INSERT INTO %s (RU_ID, RU_DESC, RU_TYPE, RU_EXPR, RU_GROUP, RU_META, "
      "RU_USER, RU_CRDAT, RU_EDDAT, RU_CRUSR, RU_UUID, FLDR_ID, RU_COMM, "
      "RU_DISP) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
      kRULE,
      {description, type, expression, group, metadata, user, now, now, user, uuid, folder, comment,
       displayName},
      &id);
  // Rule names are unique across the repository, whatever the folder.
  return createdUnlessFound(
             outcome, [&] { failWithMessage(kCatalogMonitorAdmin, ZRMSG_MA_RULE_EXISTS, nullptr); },
             kObjectTypeRule.view(), id, uuid, nullptr, id > 0)
             ? id
             : 0;
}

bool CommonRDAImpl::updateRule(int rule, const ZrbString& description, const ZrbString& type,
                               const ZrbString& expression, const ZrbString& group,
                               const ZrbString& metadata, const ZrbString& user,
                               double creationDate, double editDate, const ZrbString& creationUser,
                               const ZrbString& uuid, int folder, const ZrbString& comment,
                               const ZrbString& displayName) {
  // True when the statement ran, whether or not a row matched.
  if (!exec("UPDATE %s SET RU_DESC=?, RU_TYPE=?, RU_EXPR=?, RU_GROUP=?, RU_META=?, RU_USER=?, "
            "RU_CRDAT=?, RU_EDDAT=?, RU_CRUSR=?, RU_UUID=?, FLDR_ID=?, RU_COMM=?, RU_DISP=? "
            "WHERE RU_ID=?",
            kRULE,
            {description, type, expression, group, metadata, user, creationDate, editDate,
             creationUser, uuid, folder, comment, displayName, rule}))
    return false;
  postObjectChange(getDataAccess(), kChangeModified, kObjectTypeRule.view(), rule, uuid);
  return true;
}

ReposDataAccessCursor* CommonRDAImpl::findRule(int id, const ZrbString& name,
                                               const ZrbString& uuid) {
  return find(kRules, id, name, uuid);
}

ReposDataAccessCursor* CommonRDAImpl::getRules() {
  return select("SELECT %s FROM %s", {SqlName::columnsOf(kRULE), kRULE});
}

bool CommonRDAImpl::insertMetadataField(const ZrbString& name, const ZrbString& description) {
  ReposSqlBuilder counted = statement("SELECT COUNT(*) FROM %s", kMFLD);
  whereText(counted, kMFLD, "FI_NAME", name);
  return insertUnlessCounted({kMFLD, name}, counted, kCatalogMonitorAdmin, ZRMSG_MA_FIELD_EXISTS,
                             [&] { return insertLockedMetadataField(name, description); });
}

bool CommonRDAImpl::lockMetadataFieldNames(std::span<const ZrbString> names) {
  if (!hasDataAccess() || !getDataAccess()->inTransaction()) return false;
  // The lock insertMetadataField's key takes, nested in the caller's transaction.
  for (const ZrbString& name : names) {
    if (!inTransactionForKey(kMFLD, name, [] { return true; })) return false;
  }
  return true;
}

bool CommonRDAImpl::insertLockedMetadataField(const ZrbString& name, const ZrbString& description) {
  return exec("INSERT INTO %s (FI_NAME, FI_DESC) VALUES (?,?)", kMFLD, {name, description});
}

ReposDataAccessCursor* CommonRDAImpl::getMetadataFields(const ZrbString& name) {
  ReposSqlBuilder q = selectAll(kMFLD);
  return select(whereText(q, kMFLD, "FI_NAME", ReposFilter::text(name)));
}

ReposDataAccessCursor* CommonRDAImpl::getMetadataFieldsNamed(std::span<const ZrbString> names) {
  if (names.empty()) return nullptr;
  std::string conditions;
  std::vector<StatementParam> values;
  for (const ZrbString& name : names) {
    const TextCondition condition = textCondition(kMFLD, "FI_NAME", StatementParam(name));
    if (!condition.readable) return nullptr;
    conditions += conditions.empty() ? "(" : " OR ";
    conditions += condition.sql;
    values.insert(values.end(), condition.values.begin(), condition.values.end());
  }
  conditions += ')';
  // The caller wants the names alone: the descriptions (long texts at worst) stay unread.
  ReposSqlBuilder q = statement("SELECT FI_NAME FROM %s", {kMFLD});
  return select(q.whereAll(conditions, values));
}

ReposDataAccessCursor* CommonRDAImpl::getRuleFields(int rule) {
  return select(
      "SELECT A.FI_NAME, A.FI_DESC, B.RF_SEQ FROM %s A INNER JOIN %s B ON A.FI_NAME=B.FI_NAME "
      "WHERE B.RU_ID=?",
      {kMFLD, kRUFIME}, {rule});
}

bool CommonRDAImpl::insertRuleField(int rule, const ZrbString& fieldName,
                                    const ZrbString& fieldDescription) {
  if (!hasDataAccess() || fieldName.isEmpty()) return false;
  int stored = 0;
  ReposSqlBuilder named = statement("SELECT COUNT(*) FROM %s", kMFLD);
  if (!count(whereText(named, kMFLD, "FI_NAME", fieldName), &stored)) return false;
  // A field name new to the repository is made first; the rule gets the field in any case.
  if (stored < 1) insertMetadataField(fieldName, fieldDescription);
  stored = 0;
  // RU_ID and FI_NAME have an index each. Without statistics a SQLite file would search by the
  // field name, whose index holds every rule's link to that field, so each attach would read them
  // all; comparing the name through an expression leaves the rule's index to serve the count.
  ReposSqlBuilder attached = statement("SELECT COUNT(*) FROM %s WHERE RU_ID=?", kRUFIME, {rule});
  if (!count(whereText(attached.whereOpened(), kRUFIME, "FI_NAME || ''", fieldName), &stored))
    return false;
  if (stored > 0) return true;
  return inTransaction([&] {
    // The sequence follows the largest of the whole table, so one rule's fields number in the
    // order they were attached.
    int last = 0;
    return lastRuleFieldSequence(&last) && insertRuleFieldLink(rule, fieldName, last + 1);
  });
}

bool CommonRDAImpl::lastRuleFieldSequence(int* last) {
  // An empty table reads as 0.
  *last = 1;
  return count("SELECT MAX(RF_SEQ) FROM %s", kRUFIME, {}, last);
}

bool CommonRDAImpl::insertRuleFieldLink(int rule, const ZrbString& fieldName, int sequence) {
  return exec("INSERT INTO %s (RU_ID, FI_NAME, RF_SEQ) VALUES (?,?,?)", kRUFIME,
              {rule, fieldName, sequence});
}

bool CommonRDAImpl::clearRule(int rule) {
  // The rule's field and custom-metric links go; the rule and the field names stay.
  return inTransaction([&] {
    return execEach(kDeleteRuleRows, {kCMFMAP, kRUFIME, kRUCMME}, {rule});
  });
}

bool CommonRDAImpl::deleteRule(int rule) { return deleteRule(rule, nullptr); }

bool CommonRDAImpl::deleteRule(int rule, const KnownObjectPath* known) {
  return deleteObject(
      kObjectTypeRule.view(), rule, "rule", [&] { return runCascade(kRuleCascade, {rule}); },
      known);
}

bool CommonRDAImpl::deleteRuleRows(int rule, TableKey table) {
  return exec(kDeleteRuleRows, table, {rule});
}

bool CommonRDAImpl::deleteRuleCustomMetrics(int rule) { return deleteRuleRows(rule, kRUCMME); }

bool CommonRDAImpl::deleteRuleCustomMetricFieldMaps(int rule) {
  return deleteRuleRows(rule, kCMFMAP);
}
