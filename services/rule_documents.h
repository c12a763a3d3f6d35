#ifndef ZORVANEX_SERVICES_RULE_DOCUMENTS_H_
#define ZORVANEX_SERVICES_RULE_DOCUMENTS_H_

// The import handler of a rule document: fills the rule targetId() (the TARGETID recorded on the
// Rule object before the handler is made) with the document's fields, custom metrics and field
// mappings, after emptying it of its own. Field names (MFLD) and custom metrics (CUSTM) are only
// ever added. Used by the Rule type manager and by the dependent-rule import of task and
// profile-job documents.

#include <map>
#include <set>
#include <string>
#include <tuple>

#include "services/metadata_handler.h"

class RuleImporter final : public RepositoryMetadataImporter {
 public:
  // source: the Rule object (not owned); its TARGETID and TARGETUUID records are read here.
  RuleImporter(ImportExportOwner* owner, RepositoryMetadataObject* source);

  // Empties the rule's field, custom-metric and mapping links, then imports the document's
  // "Fields" and, after them, its "CustomMetrics". folderId is not used. False at the first
  // failure, with its text in error and the action log.
  bool importContents(int folderId, ZrbString& error);
  // The rule was inserted by this import, in its transaction: it has no links, so importContents
  // has nothing to empty and runs no DELETE. Only for a row this import created.
  void markCreated() { created_ = true; }
  // The "Fields" of source: a name new to the field catalogue is added there first, then the
  // field is attached to the rule. A Field without FI_NAME is refused (RL1901).
  bool importRuleFields(RepositoryMetadataObject* source, ZrbString& error);
  // The "CustomMetrics" of source: each found or created by CM_DESC (a metric without CM_DESC is
  // refused, RL1901), linked to the rule at its RM_SEQ (else one more than the previous metric's,
  // the first 1), with its fields and its mappings.
  bool importRuleCustomMetrics(RepositoryMetadataObject* source, ZrbString& error);
  // The "CustomMetricFieldMappings" of the metric object, linking customMetricId's fields to the
  // rule's (RM_SEQ 0 when absent); a mapping the rule has already is kept as it is, and one that
  // names another rule (a non-empty RU_ID other than the Rule object's) is skipped.
  bool importCustomMetricFieldMappings(RepositoryMetadataObject* customMetric, int customMetricId,
                                       ZrbString& error);

  // A mapping's identity within one rule and metric: RM_SEQ, FI_NAME, CM_FLDNM, CM_TYPE.
  using MappingKey = std::tuple<int, std::string, std::string, std::string>;

 private:
  // Set once importContents emptied the rule: from then on the rule's mappings are the ones this
  // importer wrote, and none is read back from the store.
  bool cleared_ = false;
  // Set by markCreated.
  bool created_ = false;
  // The mappings of the rule by metric id, as written (or, before the rule was emptied, read).
  std::map<int, std::set<MappingKey>> writtenMappings_;
  // The metrics whose stored mappings were read.
  std::set<int> readMappings_;
};

#endif  // ZORVANEX_SERVICES_RULE_DOCUMENTS_H_
