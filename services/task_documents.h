#ifndef ZORVANEX_SERVICES_TASK_DOCUMENTS_H_
#define ZORVANEX_SERVICES_TASK_DOCUMENTS_H_

// Monitoring tasks (MJOB) as documents. The root, of type "Task" named by the task's code
// (JB_CODE), carries the MJOB columns, its rule members ("JobRuleMembers", JBRUME rows keyed by
// RU_ID) and its rule events ("RuleEvents", RULEVT rows, each with its "Rule"). The rules,
// dimensions and thresholds the members use travel in the same document as the one object of
// their type and key (RU_ID, DIM_ID, THR_ID), in no list; a task import may also carry a "Rules"
// list of rules linked with the default dimension, threshold and weight.
//
// An import reuses a task stored under the document's code (or its name, without a code) and
// then writes nothing; otherwise it inserts the task and rebuilds its rule links, events and
// dashboard mappings (DIMGRP) from the document. Dependent rules, dimensions and thresholds are
// found (by uuid, then name) or created, never changed. An update rewrites the task row and
// rebuilds the same way. Any failure is false with its text in the error and the action log; the
// import/export manager then rolls the whole document back.
//
// Threads: a type manager or importer serves its import/export manager's calls, one at a time.

#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "services/metadata_handler.h"
#include "services/object_managers.h"

class MonitorRDAImpl;

class TaskManagerImpl final : public TypeManagerImpl {
 public:
  explicit TaskManagerImpl(ImportExportOwner* owner);

  // newName (not empty) replaces the document's JB_DESC of a new task. False when the repository
  // gives no monitor store, the task cannot be inserted or its contents cannot be imported.
  bool importObject(RepositoryMetadataObject* root, int folderId, const ZrbString& newName,
                    ZrbString& error) override;
  // The contents are rebuilt even when the task row cannot be written (then false). An id below
  // 1 changes nothing (true).
  bool updateObject(RepositoryMetadataObject* root, int id, const ZrbString& uuid, int folderId,
                    const ZrbString& name, ZrbString& error) override;
};

// The import handler of a task's contents. It learns the task's id from the TARGETID record of
// its source and holds a monitor store of its own while it lives.
class TaskImporter final : public RepositoryMetadataImporter {
 public:
  TaskImporter(ImportExportOwner* owner, RepositoryMetadataObject* source);
  ~TaskImporter() override;
  // Frees the handler; nothing for null.
  static void release(TaskImporter* handler);

  // Clears the task's rule links and events, then importTaskRules, importRuleMembers and
  // importRuleEvents, each while the one before succeeded.
  bool importContents(int folderId, ZrbString& error);
  // The task's "Rules", each linked with the defaults unless the task links it already.
  bool importTaskRules(RepositoryMetadataObject* task, ZrbString& error);
  // The task's "JobRuleMembers": each member's threshold, rule and dimension found or created,
  // the rule linked (or its link updated) with them and the member's weight (1.0 when absent),
  // then the dashboard mappings. A member stops at its first failure.
  bool importRuleMembers(RepositoryMetadataObject* task, ZrbString& error);
  // The task's "RuleEvents", numbered 0, 1, 2 ... in document order.
  bool importRuleEvents(RepositoryMetadataObject* task, ZrbString& error);
  // A DIMGRP row (weight 1.0) for the dimension and threshold in every report group that has no
  // row of the dimension with that threshold.
  bool createDashboardMappings(RepositoryMetadataObject* task, int dimensionId, int thresholdId,
                               ZrbString& error);
  // The rule, threshold or dimension a task refers to, found or created; its id into the out id,
  // which the caller presets to -1 (-1 afterwards: none obtained). A null threshold or dimension
  // object is true with the id untouched.
  bool importDependentRule(RepositoryMetadataObject* rule, int& ruleId, ZrbString& error);
  bool importDependentThreshold(RepositoryMetadataObject* threshold, int& thresholdId,
                                ZrbString& error);
  bool importDependentDimension(RepositoryMetadataObject* dimension, int& dimensionId,
                                ZrbString& error);

 private:
  // Whether the task links rule (read from the store once per import, then kept); none when the
  // read failed (the monitor store keeps why).
  std::optional<bool> linksRule(int rule);
  // The failure of a linksRule read, into error with the store's reason; false.
  bool failLinksRead(ZrbString& error);
  template <typename Manager>
  bool importDependent(RepositoryMetadataObject* object, const char* nameColumn, int& id,
                       ZrbString& error);

  int targetFolder_ = -1;
  MonitorRDAImpl* monitorStore_;
  bool linksRead_ = false;
  std::set<int> linkedRules_;
  bool groupsRead_ = false;
  std::vector<int> reportGroups_;
  // The (dimension, threshold) pairs whose mappings this import has made sure of.
  std::set<std::pair<int, int>> mapped_;
};

#endif  // ZORVANEX_SERVICES_TASK_DOCUMENTS_H_
