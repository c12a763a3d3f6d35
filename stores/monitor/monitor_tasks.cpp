// Tasks (MJOB) and execution sources (EXSRC) of the monitoring store. A task's code and a
// source's UUID are unique: the inserts look the key up before they insert, in one transaction.
// Every change is announced once it is committed.

#include "platform/messages/zrb_messages.h"
#include "stores/kit/object_types.h"
#include "stores/monitor/monitor_rdaimpl.h"
#include "stores/monitor/monitor_tables.h"

namespace {

// A task's code and a source's UUID are their unique keys, the ones they are found by.
constexpr StoreTable kTasks{
    .key = kMJOB,
    .idColumn = "JB_ID",
    .uuidColumn = "JB_CODE",
    .nameColumn = "JB_DESC",
    .insertStatement =
        "INSERT INTO %s (JB_ID, JB_DESC, JB_CODE, JB_CRDAT, JB_EDDAT, JB_CRUSR, JB_EDUSR, FLDR_ID, "
        "JB_COMM, JB_DISP) VALUES (?,?,?,?,?,?,?,?,?,?)"};
constexpr StoreTable kSources{
    .key = kEXSRC,
    .idColumn = "ES_ID",
    .uuidColumn = "ES_UUID",
    .nameColumn = "ES_NAME",
    .insertStatement =
        "INSERT INTO %s (ES_ID, ES_NAME, ES_UUID, ES_CRDAT, ES_EDDAT, ES_CRUSR, ES_EDUSR, FLDR_ID) "
        "VALUES (?,?,?,?,?,?,?,?)"};

}  // namespace

bool MonitorRDAImpl::insertTask(const ZrbString& name, const ZrbString& code, const ZrbString& user,
                                int folder, const ZrbString& comment, const ZrbString& displayName,
                                int* id) {
  const double now = ZrbDate::currentDate().asDouble();
  return insertUnique(kTasks, kObjectTypeTask.view(), code,
                      {name, code, now, now, user, user, folder, comment, displayName}, id);
}

bool MonitorRDAImpl::insertSource(const ZrbString& name, const ZrbString& uuid,
                                  const ZrbString& user, int folder, int* id) {
  const double now = ZrbDate::currentDate().asDouble();
  return insertUnique(kSources, kObjectTypeSource.view(), uuid,
                      {name, uuid, now, now, user, user, folder}, id);
}

ReposDataAccessCursor* MonitorRDAImpl::getTasks() { return select(selectAll(kMJOB)); }

ReposDataAccessCursor* MonitorRDAImpl::getTask(int id) {
  return select(selectAll(kMJOB).where("JB_ID=?", id));
}

ReposDataAccessCursor* MonitorRDAImpl::findTask(int id, const ZrbString& name,
                                                const ZrbString& code) {
  return find(kTasks, id, name, code);
}

ReposDataAccessCursor* MonitorRDAImpl::getSources() { return select(selectAll(kEXSRC)); }

ReposDataAccessCursor* MonitorRDAImpl::getSource(int id) {
  return select(selectAll(kEXSRC).where("ES_ID=?", id));
}

ReposDataAccessCursor* MonitorRDAImpl::findSource(int id, const ZrbString& name,
                                                  const ZrbString& uuid) {
  return find(kSources, id, name, uuid);
}

bool MonitorRDAImpl::deleteTask(int id) { return deleteTask(id, nullptr); }

bool MonitorRDAImpl::deleteTask(int id, const KnownObjectPath* known) {
  return deleteObject(
      kObjectTypeTask.view(), id, "task",
      [&] {
        int executions = 0;
        if (!count("SELECT COUNT(*) FROM %s WHERE JB_ID=?", kEXEC, {id}, &executions)) return false;
        if (executions != 0) {
          failWithMessage(kCatalogMonitorRepository, ZRMSG_MR_TASK_HAS_EXECUTIONS, nullptr);
          return false;
        }
        return execEach("DELETE FROM %s WHERE JB_ID=?", {kJBRUME, kRULEVT, kMJOB}, {id});
      },
      known);
}

bool MonitorRDAImpl::updateTask(int id, const ZrbString& name, const ZrbString& code,
                                const ZrbString& createdUser, double createdDate,
                                const ZrbString& editUser, double editDate, int folder,
                                const ZrbString& comment, const ZrbString& displayName) {
  if (!exec("UPDATE %s SET JB_DESC=?, JB_CODE=?, JB_CRDAT=?, JB_EDDAT=?, JB_CRUSR=?, JB_EDUSR=?, "
            "FLDR_ID=?, JB_COMM=?, JB_DISP=? WHERE JB_ID=?",
            kMJOB,
            {name, code, createdDate, editDate, createdUser, editUser, folder, comment, displayName,
             id}))
    return false;
  postObjectChange(getDataAccess(), kChangeModified, kObjectTypeTask.view(), id, code);
  return true;
}

bool MonitorRDAImpl::deleteSource(int id) {
  // Announced only once the delete is committed: listeners must not drop a source that is still
  // there.
  if (!inTransaction([&] { return exec("DELETE FROM %s WHERE ES_ID=?", kEXSRC, {id}); }))
    return false;
  postObjectChange(getDataAccess(), kChangeDeleted, kObjectTypeSource.view(), id, ZrbString(""));
  return true;
}

bool MonitorRDAImpl::reserved(int) { return true; }

bool MonitorRDAImpl::updateSource(int id, const ZrbString& name, const ZrbString& user,
                                  int folder) {
  ReposSqlBuilder update = statement("UPDATE %s", kEXSRC);
  update.set("ES_NAME=?", name)
      .set("ES_EDDAT=?", ZrbDate::currentDate().asDouble())
      .set("ES_EDUSR=?", user)
      .set("FLDR_ID=?", folder, folder >= 1)
      .where("ES_ID=?", id);
  if (!exec(update)) return false;
  postObjectChange(getDataAccess(), kChangeModified, kObjectTypeSource.view(), id, ZrbString(""));
  return true;
}

bool MonitorRDAImpl::insertUnique(const StoreTable& table, std::string_view typeName,
                                  const ZrbString& key, ReposValueList values, int* id) {
  if (!hasDataAccess()) return false;
  // The id is drawn before the key is checked: a refused row still uses its id up.
  int newId = 0;
  if (!nextId(table.counterKey(), &newId)) return false;
  std::vector<StatementParam> all;
  all.reserve(values.size() + 1);
  all.emplace_back(newId);
  all.insert(all.end(), values.begin(), values.end());
  // A key as long as the inline text limit is kept as a long-text reference: the lookup reads
  // such keys whole.
  const Stored outcome = insertUnlessFound(
      {table.key, key}, OnFailedLookup::kRefuse,
      [&] { return readIdByText(table, table.uuidColumn, key, nullptr); },
      [&] { return exec(table.insertStatement, table.key, all); });
  return createdUnlessFound(
      outcome,
      [&] { failWithMessage(kCatalogMonitorRepository, ZRMSG_MR_ALREADY_EXISTS, nullptr); },
      typeName, newId, key, id);
}
