// Monitoring tasks as documents: the export of a task with its rule members and rule events and
// every rule, dimension and threshold they use; the import and update of the task type manager;
// and the task importer that rebuilds a task's rule links, events and dashboard mappings.

#include "services/task_documents.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "dataaccess/repos_cursor_walk.h"
#include "platform/base/zrb_format.h"
#include "platform/base/zrb_uuid.h"
#include "platform/messages/zrb_messages.h"
#include "platform/sys/np_osinf.h"
#include "services/import_export_owner.h"
#include "services/monitor_object_documents.h"
#include "stores/kit/store_handle.h"
#include "zorvanex/zr_common_store.h"
#include "zorvanex/zr_monitor_store.h"
#include "zorvanex/zr_release_ptr.h"
#include "zorvanex/zr_repos_cursor.h"
#include "zorvanex/zrb_date.h"

namespace {

const ZrbString kTaskTargetId("TARGETID");

ZrbString noMonitorStore(const char* operation) {
  return zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary, ZRMSG_RL_SERVICE_NO_STORE,
                         operation, "monitor");
}

// A dashboard object id as a task rule stores it: none (below 2) is the default object 1.
int orDefault(int dashboardObject) { return dashboardObject < 2 ? 1 : dashboardObject; }

bool hasList(RepositoryMetadataObject* object, const char* listName) {
  const ZrReleasePtr<RepositoryMetadataObjectList> list(object->getChildList(ZrbString(listName)));
  return list != nullptr;
}

// The integer of a value text; fallback when it does not read whole. Plain digits (the way a
// stored id reads) are read straight; anything else the way std::stoi reads it.
int asInt(std::string_view value, int fallback) {
  if (!value.empty() && (value.front() == '-' || (value.front() >= '0' && value.front() <= '9'))) {
    int read = 0;
    const auto [end, failure] = std::from_chars(value.data(), value.data() + value.size(), read);
    if (failure == std::errc() && end == value.data() + value.size()) return read;
  }
  try {
    size_t used = 0;
    const std::string whole(value);
    const int read = std::stoi(whole, &used);
    return used == whole.size() ? read : fallback;
  } catch (...) {
    return fallback;
  }
}
int asInt(const ZrbString& text, int fallback) { return asInt(text.view(), fallback); }

// Rows of values kept until their objects are made, every value's text end to end in one string:
// a large export holds a few bytes a value rather than a string object and its block.
class PackedRows {
 public:
  explicit PackedRows(size_t width) : width_(width) {}
  void add(std::string_view value) {
    text_ += value;
    ends_.push_back(text_.size());
  }
  size_t size() const { return width_ == 0 ? 0 : ends_.size() / width_; }
  // The value of row at place (a place among the width values of each row).
  std::string_view value(size_t row, size_t place) const {
    const size_t at = row * width_ + place;
    const size_t start = at == 0 ? 0 : ends_[at - 1];
    return std::string_view(text_).substr(start, ends_[at] - start);
  }
  // The values of row into values, whose room is used again.
  void read(size_t row, std::vector<ZrbString>& values) const {
    values.resize(width_);
    for (size_t place = 0; place < width_; ++place) values[place] = ZrbString(value(row, place));
  }

 private:
  size_t width_;
  std::string text_;
  std::vector<size_t> ends_;
};

// The columns of a cursor in name order, read once for all of its rows: each row's values are
// kept and set on its object in the order, and with the last value of a name, that a map of the
// row by column name would give, without a map (and a copy of every name) for each row.
class SortedColumns {
 public:
  explicit SortedColumns(ReposDataAccessCursor& cursor) {
    const int count = cursor.getNumCols();
    for (int column = 0; column < count; ++column) {
      columns_.push_back({cursor.getColName(column).str(), column});
    }
    std::stable_sort(columns_.begin(), columns_.end(),
                     [](const Column& a, const Column& b) { return a.name < b.name; });
    for (const Column& column : columns_) names_.emplace_back(column.name);
  }
  // The values of the row the cursor stands on, in name order (a NULL as empty), into values,
  // whose room is used again.
  void read(ReposDataAccessCursor& row, std::vector<ZrbString>& values) const {
    values.resize(columns_.size());
    for (size_t at = 0; at < columns_.size(); ++at) {
      const int column = columns_[at].index;
      if (row.isNull(column)) {
        values[at] = ZrbString("");
      } else {
        values[at] = row.getString(column);
      }
    }
  }
  // The number of values of a row.
  size_t width() const { return columns_.size(); }
  // The values of the row the cursor stands on, in name order (a NULL as empty), appended to
  // rows (width() values a row).
  void append(ReposDataAccessCursor& row, PackedRows& rows) const {
    for (const Column& column : columns_) {
      if (row.isNull(column.index)) {
        rows.add({});
      } else {
        rows.add(row.getString(column.index).view());
      }
    }
  }
  void setProperties(RepositoryMetadataObject* object, const std::vector<ZrbString>& values) const {
    object->reserveProperties(values.size());
    for (size_t at = 0; at < values.size(); ++at) object->setProperty(names_[at], values[at]);
  }
  // The place among the values of the column name (the last of that name); none when absent.
  std::optional<size_t> place(std::string_view name) const {
    for (size_t at = columns_.size(); at-- > 0;) {
      if (columns_[at].name == name) return at;
    }
    return std::nullopt;
  }
  // The value at place among values, empty when there is none.
  static ZrbString valueAt(const std::vector<ZrbString>& values, std::optional<size_t> place) {
    return place ? values[*place] : ZrbString("");
  }

 private:
  struct Column {
    std::string name;
    int index;
  };
  std::vector<Column> columns_;
  std::vector<ZrbString> names_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Export

bool RepositoryMetadataExporter::exportTask(RepositoryMetadataObject* task, ZrbString& error) {
  if (task == nullptr) return false;
  objectUuid_ = task->getName();
  MonitorRDAImpl* const store = owner()->monitorStore();
  if (store == nullptr) return fail(error, noMonitorStore("export of a Task object"));
  // Every read of the export in one read transaction: one consistent view of the task, and no
  // lock taken and dropped per statement.
  if (!store->beginTransaction(false, nullptr)) return fail(error, storeFailureText(store));
  const bool exported = exportTaskRows(task, *store, error);
  store->endTransaction(true);
  return exported;
}

bool RepositoryMetadataExporter::exportTaskRows(RepositoryMetadataObject* task,
                                                MonitorRDAImpl& store, ZrbString& error) {
  {
    const ReposCursorPtr row(store.getTask(objectId_));
    // A task without a row is not exported as an empty document: nothing of it was found.
    const int step = row != nullptr ? row->next() : kReposCursorEnd;
    if (step == kReposCursorError) return failRead(error);
    if (step != kReposCursorRow) {
      context()->addMessage(0, zrbStringFormat("Unable to find task object with id=%d", objectId_));
      error = ZrbString("A task was not found to export.");
      return false;
    }
    const int id = cursorColumn(*row, "JB_ID");
    if (id >= 0) objectId_ = row->getInt(id);
    setRowProperties(task, *row);
  }
  included_.clear();
  const bool members = exportRuleMembers(task, objectId_, error);
  return members && exportRuleEvents(task, objectId_, error);
}

bool RepositoryMetadataExporter::exportRuleMembers(RepositoryMetadataObject* task, int taskId,
                                                   ZrbString& error) {
  MonitorRDAImpl* const store = owner()->monitorStore();
  if (store == nullptr) return fail(error, noMonitorStore("export of a Task object"));
  // Each row is read once, in place, as it is met.
  const ReposCursorPtr rows(store->readTaskRules(taskId));
  if (rows == nullptr) {
    const ZrbString text = zrbStringFormat(
        "Unable to find rule/dimension/thresholds for task object with id=%d", objectId_);
    ZR_LOG(owner()->logger(), ZR_LOG_INFO, "%s", text);
    return fail(error, text);
  }
  // Every row is exported; the result is false when any of them failed.
  bool result = true;
  const SortedColumns columns(*rows);
  const std::optional<size_t> ruleAt = columns.place("RU_ID");
  const std::optional<size_t> dimensionAt = columns.place("DIM_ID");
  const std::optional<size_t> thresholdAt = columns.place("THR_ID");
  const ZrbString memberType("JobRuleMember");
  const ZrbString ruleColumn("RU_ID");
  const ZrbString memberList("JobRuleMembers");
  // A member is the one object of its RU_ID, put into the list at the first row of its rule with
  // the values of the rule's last row (its property order that of the first row, which has the
  // same columns). A rule's rows are kept no longer than that: its first row's values and its
  // last row's. Nothing changes the member afterwards: it is finished at once (written ahead, and
  // what it held freed).
  struct Member {
    ZrbString key;
    std::vector<ZrbString> first;
    std::vector<ZrbString> last;
  };
  std::vector<Member> members;
  std::map<std::string, size_t, std::less<>> memberOf;
  // Each row as the export walks it: its rule's member, whether it is that rule's first row, and
  // its dimension and threshold (indexes into the texts met).
  struct Row {
    size_t member;
    bool first;
    size_t dimension;
    size_t threshold;
  };
  std::vector<Row> memberRows;
  std::vector<ZrbString> texts;
  std::map<std::string, size_t, std::less<>> textOf;
  const auto textIndex = [&](const ZrbString& text) {
    const auto known = textOf.find(text.view());
    if (known != textOf.end()) return known->second;
    texts.push_back(text);
    return textOf.emplace(text.str(), texts.size() - 1).first->second;
  };
  // The rows first, so that the contents of every rule they name are read at once.
  std::vector<int> rules;
  std::vector<ZrbString> values;
  int next = kReposCursorEnd;
  while ((next = rows->next()) == kReposCursorRow) {
    columns.read(*rows, values);
    const ZrbString ruleKey = SortedColumns::valueAt(values, ruleAt);
    auto member = memberOf.find(ruleKey.view());
    const bool first = member == memberOf.end();
    if (first) {
      rules.push_back(asInt(ruleKey, -1));
      members.push_back(Member{ruleKey, values, {}});
      member = memberOf.emplace(ruleKey.str(), members.size() - 1).first;
    }
    memberRows.push_back(Row{member->second, first,
                             textIndex(SortedColumns::valueAt(values, dimensionAt)),
                             textIndex(SortedColumns::valueAt(values, thresholdAt))});
    if (!first) members[member->second].last.swap(values);
  }
  loadRuleParts(rules);
  // The dimensions and thresholds asked for already (each is filled once per export).
  std::vector<bool> dimensionMet(texts.size(), false);
  std::vector<bool> thresholdMet(texts.size(), false);
  const auto firstOf = [&](std::vector<bool>& met, const char* type, size_t text) {
    if (met[text]) return false;
    met[text] = true;
    return firstInclusion(type, texts[text]);
  };
  for (const Row& row : memberRows) {
    Member& member = members[row.member];
    bool included = true;
    if (row.first) {
      RepositoryMetadataObject* object = context()->getObject(memberType, ruleColumn, member.key);
      if (object != nullptr) {
        columns.setProperties(object, member.last.empty() ? member.first : member.last);
        task->addChild(memberList, object);
        context()->finishObject(object);
      }
      std::vector<ZrbString>().swap(member.first);
      std::vector<ZrbString>().swap(member.last);
      // A rule, dimension or threshold met again is the same object with the same values: it
      // is filled once per export.
      if (firstInclusion("Rule", member.key)) included = includeRule(asInt(member.key, -1), error);
    }
    const ZrbString& dimension = texts[row.dimension];
    if (included && !dimension.isEmpty() && firstOf(dimensionMet, "Dimension", row.dimension)) {
      included = includeDimension(store, asInt(dimension, -1), error);
    }
    const ZrbString& threshold = texts[row.threshold];
    if (included && !threshold.isEmpty() && firstOf(thresholdMet, "Threshold", row.threshold)) {
      included = includeThreshold(store, asInt(threshold, -1), error);
    }
    result = result && included;
  }
  if (next == kReposCursorError) {
    return fail(error, zrbStringFormat("Unable to read the rules of task object with id=%d: %s",
                                       taskId, storeFailureText(store)));
  }
  return result;
}

bool RepositoryMetadataExporter::exportRuleEvents(RepositoryMetadataObject* task, int taskId,
                                                  ZrbString& error) {
  MonitorRDAImpl* const store = owner()->monitorStore();
  if (store == nullptr) return fail(error, noMonitorStore("export of a Task object"));
  // The rows, kept compactly, and each row's sequence number with its place among them.
  std::optional<PackedRows> rows;
  std::vector<std::pair<int, size_t>> events;
  std::optional<SortedColumns> columns;
  std::optional<size_t> ruleAt;
  {
    const ReposCursorPtr cursor(store->readTaskRuleEvents(taskId));
    int next = kReposCursorError;
    if (cursor != nullptr) {
      columns.emplace(*cursor);
      rows.emplace(columns->width());
      ruleAt = columns->place("RU_ID");
      const std::optional<size_t> sequenceAt = columns->place("EV_SEQ");
      while ((next = cursor->next()) == kReposCursorRow) {
        const size_t row = rows->size();
        columns->append(*cursor, *rows);
        events.emplace_back(sequenceAt ? asInt(rows->value(row, *sequenceAt), 0) : 0, row);
      }
    }
    if (next == kReposCursorError) {
      const ZrbString text =
          zrbStringFormat("Unable to find rules for task object with id=%d", objectId_);
      ZR_LOG(owner()->logger(), ZR_LOG_INFO, "%s", text);
      return fail(error, text);
    }
  }
  // The RU_ID text of a row (empty when there is no such column).
  const auto ruleKey = [&](size_t row) {
    return ruleAt ? rows->value(row, *ruleAt) : std::string_view();
  };
  // In sequence order: an import numbers the events by their place in the list. The rows mostly
  // come in that order already.
  const auto bySequence = [](const auto& a, const auto& b) { return a.first < b.first; };
  if (!std::is_sorted(events.begin(), events.end(), bySequence)) {
    std::stable_sort(events.begin(), events.end(), bySequence);
  }
  bool result = true;
  const ZrbString eventType("RuleEvent");
  const ZrbString eventList("RuleEvents");
  const ZrbString ruleList("Rule");
  {
    std::vector<int> rules;
    std::set<int> met;
    for (const auto& [sequence, row] : events) {
      const int rule = asInt(ruleKey(row), -1);
      if (met.insert(rule).second) rules.push_back(rule);
    }
    loadRuleParts(rules);
  }
  // The rule object of each RU_ID text met (null: the rule has no row), as eventRule gave it.
  std::map<std::string, RepositoryMetadataObject*, std::less<>> rules;
  std::vector<ZrbString> values;
  for (const auto& [sequence, row] : events) {
    RepositoryMetadataObject* event = context()->createObject(eventType, zrbGetUUID());
    if (event == nullptr) continue;
    rows->read(row, values);
    columns->setProperties(event, values);
    task->addChild(eventList, event);
    // The rule the event's RU_ID names, read as the object's property reads.
    const ZrbString key(ruleKey(row));
    bool readable = false;
    const int ruleId = key.isEmpty() ? -1 : key.asInt(&readable);
    if (readable && ruleId != -1) {
      auto known = rules.find(key.view());
      if (known == rules.end()) {
        RepositoryMetadataObject* rule = nullptr;
        if (!eventRule(ruleId, key, rule, error)) result = false;
        known = rules.emplace(key.str(), rule).first;
      }
      if (known->second != nullptr) event->addChild(ruleList, known->second);
    }
    // The event is complete: written ahead, and what it held freed.
    context()->finishObject(event);
  }
  return result;
}

bool RepositoryMetadataExporter::firstInclusion(const char* type, const ZrbString& key) {
  return included_.try_emplace(std::string(type) + "#" + key.str(), nullptr).second;
}

bool RepositoryMetadataExporter::eventRule(int ruleId, const ZrbString& key,
                                           RepositoryMetadataObject*& rule, ZrbString& error) {
  const auto [entry, first] = included_.try_emplace("EventRule#" + key.str(), nullptr);
  if (!first) {
    rule = entry->second;
    return true;
  }
  if (commonStore() == nullptr) {
    return fail(error,
                zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary,
                                ZRMSG_RL_SERVICE_NO_STORE, "export of a Task object", "common"));
  }
  RowValues ruleValues;
  {
    const ReposCursorPtr rows(readRule(ruleId));
    // A rule whose row is gone leaves its event without a "Rule"; a failed read fails the export
    // (a lookup by a stored id gives no cursor only when its query failed).
    const int step = lookupStep(rows.get(), ruleId > 0);
    if (step == kReposCursorError) {
      return fail(error, zrbStringFormat(
                             "Unable to read rule id=%d for an event of task object with id=%d: %s",
                             ruleId, objectId_, storeFailureText(commonStore())));
    }
    if (step != kReposCursorRow) return true;
    addRowValues(*rows, ruleValues);
  }
  rule = context()->getObject(ZrbString("Rule"), ZrbString("RU_ID"), key);
  entry->second = rule;
  // A rule a member brought is in the document already, filled with the same values.
  if (rule == nullptr || included_.count("Rule#" + key.str()) != 0) return true;
  for (const auto& [column, value] : ruleValues) rule->setProperty(ZrbString(column), value);
  context()->addMessage(
      2, zrbStringFormat("Including rule \"%s\" for event with task", ruleValues["RU_DESC"]));
  RepositoryMetadataExporter* exporter =
      ruleExporter(asInt(ruleValues["RU_ID"], -1), ruleValues["RU_UUID"]);
  if (exporter == nullptr) return true;
  // The row read above is in the object already: only the rule's contents are read.
  const bool exported = exporter->exportRuleContents(rule, error);
  RepositoryMetadataExporter::release(exporter);
  return exported;
}

// ---------------------------------------------------------------------------------------------
// Import and update of the task row

bool TaskManagerImpl::importObject(RepositoryMetadataObject* root, int folderId,
                                   const ZrbString& newName, ZrbString& error) {
  MonitorRDAImpl* const store = obtainStoreAs<MonitorRDAImpl>("import", error);
  if (store == nullptr) {
    context()->addMessage(0, error);
    return false;
  }
  ZrbString name("");
  root->getProperty(ZrbString("JB_DESC"), name);
  const ZrbString code = root->getName();
  {
    const ReposCursorPtr stored(store->findTask(-1, name, code));
    // No cursor for a lookup by name or code means its query failed.
    const bool keyed = !name.isEmpty() || !code.isEmpty();
    const int step = lookupStep(stored.get(), keyed);
    if (step == kReposCursorError) {
      error = zrbStringFormat("Error looking up task \"%s\" for import: %s", name,
                              storeFailureText(store));
      context()->addMessage(0, error);
      return false;
    }
    if (step == kReposCursorRow && cursorColumn(*stored, "JB_ID") >= 0) return true;
  }
  if (!newName.isEmpty()) {
    ZR_LOG(owner_->logger(), ZR_LOG_DETAIL,
           "Changing task Name from original \"%s\" to new \"%s\" on import.", name, newName);
    name = newName;
  }
  ZrbString user("");
  ZrbString comment("");
  ZrbString displayName("");
  RepositoryMetadataImporter::readProperties(
      root, {{"JB_CRUSR", &user}, {"JB_COMM", &comment}, {"JB_DISP", &displayName}});
  int id = -1;
  if (!store->insertTask(name, code, user, folderId, comment, displayName, &id) || id < 1) {
    error = storeFailureText(store);
    context()->addMessage(0, error);
    return false;
  }
  context()->setTargetId(root, kTaskTargetId, id);
  recordObjectInfo(root, id, code, "Created task import object");
  TaskImporter importer(owner_, root);
  return importer.importContents(folderId, error);
}

bool TaskManagerImpl::updateObject(RepositoryMetadataObject* root, int id, const ZrbString& uuid,
                                   int folderId, const ZrbString& name, ZrbString& error) {
  MonitorRDAImpl* const store = obtainStoreAs<MonitorRDAImpl>("update", error);
  if (store == nullptr) {
    context()->addMessage(0, error);
    return false;
  }
  if (id < 1) return true;
  ZrbString documentName("");
  ZrbString creator("");
  ZrbString comment("");
  ZrbString displayName("");
  double created = ZrbDate::currentDate().asDouble();
  RepositoryMetadataImporter::readProperties(root, {{"JB_DESC", &documentName},
                                                    {"JB_CRUSR", &creator},
                                                    {"JB_CRDAT", &created},
                                                    {"JB_COMM", &comment},
                                                    {"JB_DISP", &displayName}});
  const ZrbString chosenName = chooseName("Task", documentName, name);
  const auto findByUuid = [&](const ZrbString& documentUuid) {
    return lastRowId(store->findTask(-1, ZrbString(""), documentUuid), "JB_ID");
  };
  const std::optional<ZrbString> chosenUuid =
      chooseUuid("Task", root->getName(), uuid, id, findByUuid, store, error);
  if (!chosenUuid) return false;
  const bool updated =
      store->updateTask(id, chosenName, *chosenUuid, creator, created, getCurrentUserName(),
                        ZrbDate::currentDate().asDouble(), folderId, comment, displayName);
  if (!updated) {
    error = storeFailureText(store);
    context()->addMessage(0, error);
  }
  // The contents are rebuilt either way; the first failure's text is kept.
  ZrbString contentsError;
  TaskImporter importer(owner_, root);
  const bool imported = importer.importContents(folderId, updated ? error : contentsError);
  return updated && imported;
}

// ---------------------------------------------------------------------------------------------
// The task importer

TaskImporter::TaskImporter(ImportExportOwner* owner, RepositoryMetadataObject* source)
    : RepositoryMetadataImporter(owner, source),
      monitorStore_(owner != nullptr ? owner->monitorStore() : nullptr) {}

TaskImporter::~TaskImporter() = default;

void TaskImporter::release(TaskImporter* handler) { delete handler; }

bool TaskImporter::importContents(int folderId, ZrbString& error) {
  if (source_ == nullptr) return false;
  targetFolder_ = folderId;
  if (monitorStore_ == nullptr) return fail(error, noMonitorStore("import of a Task object"));
  if (!monitorStore_->deleteTaskRules(targetId_)) {
    return fail(error, zrbStringFormat("Error clearing existing task: %s",
                                       storeFailureText(monitorStore_)));
  }
  linksRead_ = false;
  return importTaskRules(source_, error) && importRuleMembers(source_, error) &&
         importRuleEvents(source_, error);
}

std::optional<bool> TaskImporter::linksRule(int rule) {
  if (!linksRead_) {
    linkedRules_.clear();
    const ReposCursorPtr rows(monitorStore_->getTaskRules(targetId_));
    if (rows == nullptr) return std::nullopt;
    const int column = cursorColumn(*rows, "RU_ID");
    const bool read = readEveryRow(*rows, [&](ReposDataAccessCursor& row) {
      if (column >= 0) linkedRules_.insert(row.getInt(column));
      return true;
    });
    if (!read) return std::nullopt;
    linksRead_ = true;
  }
  return linkedRules_.count(rule) != 0;
}

bool TaskImporter::failLinksRead(ZrbString& error) {
  return fail(error,
              zrbStringFormat("Error reading rules of task: %s", storeFailureText(monitorStore_)));
}

bool TaskImporter::importTaskRules(RepositoryMetadataObject* task, ZrbString& error) {
  if (!hasList(task, "Rules")) {
    ZR_LOG(owner()->logger(), ZR_LOG_INFO, "No task rules found to import.");
    return true;
  }
  return forEachChild(task, "Rules", "Rule", error, [&](RepositoryMetadataObject* rule) {
    int ruleId = -1;
    if (!importDependentRule(rule, ruleId, error)) return false;
    if (ruleId <= 0) return true;
    const std::optional<bool> linked = linksRule(ruleId);
    if (!linked) return failLinksRead(error);
    if (*linked) return true;
    if (!monitorStore_->insertTaskRuleWithDefaults(targetId_, ruleId)) {
      return fail(
          error, zrbStringFormat("Error adding rule to task: %s", storeFailureText(monitorStore_)));
    }
    linkedRules_.insert(ruleId);
    return true;
  });
}

bool TaskImporter::importRuleMembers(RepositoryMetadataObject* task, ZrbString& error) {
  if (!hasList(task, "JobRuleMembers")) {
    ZR_LOG(owner()->logger(), ZR_LOG_INFO, "No task rules found to import.");
    return true;
  }
  // The member's dependent object of that type and key, when it names one.
  const auto dependent = [&](RepositoryMetadataObject* member, const char* type,
                             const char* key) -> RepositoryMetadataObject* {
    ZrbString value("");
    member->getProperty(ZrbString(key), value);
    if (value.isEmpty()) return nullptr;
    return context()->getObject(ZrbString(type), ZrbString(key), value);
  };
  return forEachChild(
      task, "JobRuleMembers", "JobRuleMember", error, [&](RepositoryMetadataObject* member) {
        int thresholdId = -1;
        int ruleId = -1;
        int dimensionId = -1;
        RepositoryMetadataObject* rule = dependent(member, "Rule", "RU_ID");
        if (!importDependentThreshold(dependent(member, "Threshold", "THR_ID"), thresholdId,
                                      error) ||
            (rule != nullptr && !importDependentRule(rule, ruleId, error)) ||
            !importDependentDimension(dependent(member, "Dimension", "DIM_ID"), dimensionId,
                                      error)) {
          return false;
        }
        if (ruleId <= 0) return true;
        // The link and the mappings refer to the default objects where the member names none.
        const int dimension = orDefault(dimensionId);
        const int threshold = orDefault(thresholdId);
        double weight = 1.0;
        member->getDoubleProperty(ZrbString("WGHT"), weight);
        const std::optional<bool> linked = linksRule(ruleId);
        if (!linked) return failLinksRead(error);
        if (*linked) {
          if (!monitorStore_->updateTaskRule(targetId_, ruleId, dimension, threshold, weight)) {
            return fail(error, zrbStringFormat("Error updating rule of task: %s",
                                               storeFailureText(monitorStore_)));
          }
        } else {
          if (!monitorStore_->insertTaskRule(targetId_, ruleId, dimension, threshold, weight)) {
            return fail(error, zrbStringFormat("Error adding rule to task: %s",
                                               storeFailureText(monitorStore_)));
          }
          linkedRules_.insert(ruleId);
        }
        return createDashboardMappings(task, dimension, threshold, error);
      });
}

bool TaskImporter::createDashboardMappings(RepositoryMetadataObject* /*task*/, int dimensionId,
                                           int thresholdId, ZrbString& error) {
  if (monitorStore_ == nullptr) return fail(error, noMonitorStore("import of a Task object"));
  if (!mapped_.emplace(dimensionId, thresholdId).second) return true;
  if (!groupsRead_) {
    const ReposCursorPtr rows(monitorStore_->getReportGroups(-1, ZrbString("")));
    if (rows != nullptr && !readEveryRow(*rows, [&](ReposDataAccessCursor& row) {
          const int column = cursorColumn(row, "GRP_ID");
          if (column >= 0) reportGroups_.push_back(row.getInt(column));
          return true;
        })) {
      return failRead(error);
    }
    groupsRead_ = true;
  }
  // The groups in which the dimension already maps this threshold.
  std::set<int> mappedGroups;
  {
    const ReposCursorPtr rows(monitorStore_->getDimensionGroups(dimensionId, -1));
    if (rows != nullptr && !readEveryRow(*rows, [&](ReposDataAccessCursor& row) {
          const int group = cursorColumn(row, "GRP_ID");
          const int threshold = cursorColumn(row, "THR_ID");
          if (group >= 0 && threshold >= 0 && row.getInt(threshold) == thresholdId) {
            mappedGroups.insert(row.getInt(group));
          }
          return true;
        })) {
      return failRead(error);
    }
  }
  for (const int group : reportGroups_) {
    if (mappedGroups.count(group) != 0) continue;
    ZR_LOG(owner()->logger(), ZR_LOG_INFO,
           "Creating dashboard mapping dimension=%d, threshold=%d, reportgroup=%d", dimensionId,
           thresholdId, group);
    if (!monitorStore_->insertDimensionGroup(group, dimensionId, thresholdId, 1.0)) {
      const ZrbString text = zrbStringFormat("Unable to create threshold mapping: %s",
                                             storeFailureText(monitorStore_));
      ZR_LOG(owner()->logger(), ZR_LOG_ERROR, "%s", text);
      return fail(error, text);
    }
  }
  return true;
}

bool TaskImporter::importRuleEvents(RepositoryMetadataObject* task, ZrbString& error) {
  if (task == nullptr) return true;
  if (!hasList(task, "RuleEvents")) {
    ZR_LOG(owner()->logger(), ZR_LOG_INFO, "No task rule-events found to import.");
    return true;
  }
  int sequence = 0;
  // One INSERT for every event of the document; a row it cannot write is written once more the
  // way a single event is, which gives the store's failure text.
  const ReposStatementPtr insert = monitorStore_->prepareTaskRuleEventInsert();
  return forEachChild(task, "RuleEvents", "RuleEvent", error, [&](RepositoryMetadataObject* event) {
    int ruleId = -1;
    ZrbString code("");
    ZrbString data("");
    readProperties(event, {{"EV_CODE", &code}, {"EV_DATA", &data}});
    const bool rules =
        forEachChild(event, "Rule", "Rule", error, [&](RepositoryMetadataObject* rule) {
          ruleId = -1;
          return importDependentRule(rule, ruleId, error);
        });
    if (!rules) return false;
    if (ruleId != -1 &&
        !(insert != nullptr &&
          monitorStore_->insertTaskRuleEvent(*insert, targetId_, ruleId, sequence, code, data)) &&
        !monitorStore_->insertTaskRuleEvent(targetId_, ruleId, sequence, code, data)) {
      return fail(error, zrbStringFormat("Error adding rule-event to task: %s",
                                         storeFailureText(monitorStore_)));
    }
    ++sequence;
    return true;
  });
}

bool TaskImporter::importDependentRule(RepositoryMetadataObject* rule, int& ruleId,
                                       ZrbString& error) {
  return RepositoryMetadataImporter::importDependentRule(
      rule, targetFolder_, DependentRuleUse::kTask, ruleId, nullptr, error);
}

template <typename Manager>
bool TaskImporter::importDependent(RepositoryMetadataObject* object, const char* nameColumn,
                                   int& id, ZrbString& error) {
  if (object == nullptr) return true;
  context()->getTargetId(object, kTaskTargetId, id);
  if (id != -1) return true;
  ZrbString name("");
  object->getProperty(ZrbString(nameColumn), name);
  auto* manager = new Manager(owner());
  bool imported = manager->importObject(object, targetFolder_, name, error);
  manager->release();
  if (imported) imported = context()->getTargetId(object, kTaskTargetId, id);
  return imported;
}

bool TaskImporter::importDependentThreshold(RepositoryMetadataObject* threshold, int& thresholdId,
                                            ZrbString& error) {
  return importDependent<ThresholdManagerImpl>(threshold, "THR_NAME", thresholdId, error);
}

bool TaskImporter::importDependentDimension(RepositoryMetadataObject* dimension, int& dimensionId,
                                            ZrbString& error) {
  return importDependent<DimensionManagerImpl>(dimension, "DIM_NAME", dimensionId, error);
}
