#ifndef ZORVANEX_SERVICES_RULE_PARTS_H_
#define ZORVANEX_SERVICES_RULE_PARTS_H_

// The rows of the rules one export carries, read for all of its rules at once: the RULE row, the
// fields, the custom metrics with their fields and the field mappings of each rule, each part
// read once by lists of ids (CommonRDAImpl::readRuleParts) and handed out per rule as the cursor
// the single-rule read gives (the same columns and rows, in the same order).
//
// One object serves one export on the exporting thread; its exporters share it.

#include <map>
#include <set>
#include <utility>
#include <vector>

#include "dataaccess/repos_data_access.h"
#include "stores/common/common_rdaimpl.h"
#include "zorvanex/zrb_datavar.h"
#include "zorvanex/zrb_string.h"

class RuleParts {
 public:
  // Reads every part of the rules of ids not loaded before (ids below 1 are left out). When a
  // read fails (the store logs it) none of these rules is loaded, so they are read one by one as
  // before; the result is then false.
  bool load(CommonRDAImpl& store, const std::vector<int>& ids);
  // Whether the rows of a rule (of its metrics: metricLoaded) were loaded.
  bool loaded(int rule) const { return rules_.count(rule) != 0; }
  bool metricLoaded(int metric) const { return metrics_.count(metric) != 0; }

  // A new in-memory cursor (released by the caller) over the rows of a loaded rule or metric as
  // findRule by id, getRuleFields, getRuleCustomMetrics, getCustomMetricFields and
  // getCustomMetricFieldMap give them; null when the cursor cannot be made.
  ReposDataAccessCursor* rule(int rule) const { return ruleRows_.cursor({rule, 0}); }
  ReposDataAccessCursor* fields(int rule) const { return fields_.cursor({rule, 0}); }
  ReposDataAccessCursor* customMetrics(int rule) const { return metricsOfRules_.cursor({rule, 0}); }
  ReposDataAccessCursor* metricFields(int metric) const {
    return metricFields_.cursor({metric, 0});
  }
  ReposDataAccessCursor* fieldMap(int rule, int metric) const {
    return fieldMaps_.cursor({rule, metric});
  }

 private:
  // One part: its column names and its rows by key (a rule or metric id; with a metric id for
  // the field mappings), each row's values in column order.
  struct Part {
    std::vector<ZrbString> columns;
    std::map<std::pair<int, int>, std::vector<std::vector<ZrbDatavar>>> rows;
    ReposDataAccessCursor* cursor(std::pair<int, int> key) const;
  };
  // Reads a part into part, keyed by the columns named first and second (second may be empty:
  // key 0); the last column is left out when dropLast (a key the single read does not give).
  static bool read(CommonRDAImpl& store, CommonRDAImpl::RulePart which, const std::vector<int>& ids,
                   const char* first, const char* second, bool dropLast, Part& part);

  std::set<int> rules_;
  std::set<int> metrics_;
  Part ruleRows_;
  Part fields_;
  Part metricsOfRules_;
  Part metricFields_;
  Part fieldMaps_;
};

#endif  // ZORVANEX_SERVICES_RULE_PARTS_H_
