// The rows of the rules one export carries, read by lists of ids and handed out per rule.

#include "services/rule_parts.h"

#include <algorithm>
#include <memory>
#include <new>

#include "dataaccess/repos_data_cursor.h"
#include "services/metadata_handler.h"

namespace {

// The index of the column named name among columns (the last of that name); -1 when none.
int columnOf(const std::vector<ZrbString>& columns, const char* name) {
  for (size_t at = columns.size(); at-- > 0;) {
    if (columns[at].compare(name, false) == 0) return static_cast<int>(at);
  }
  return -1;
}

}  // namespace

// A part whose columns were never filled gives null, while a key without rows in a filled part
// gives a cursor with the columns and no rows. A loaded rule that has no fields therefore reads as
// an empty result, not as a failure.
ReposDataAccessCursor* RuleParts::Part::cursor(std::pair<int, int> key) const {
  if (columns.empty()) return nullptr;
  ReposDataCursor* out = new (std::nothrow) ReposDataCursor();
  if (out == nullptr) return nullptr;
  const int count = static_cast<int>(columns.size());
  if (!out->setNumCols(count)) {
    out->release();
    return nullptr;
  }
  for (int column = 0; column < count; ++column) out->setColName(column, columns[column]);
  // A lookup with find leaves the map as it is, so asking for a key without rows adds no entry.
  if (const auto found = rows.find(key); found != rows.end()) {
    for (const std::vector<ZrbDatavar>& row : found->second) {
      out->addRow();
      for (int column = 0; column < count; ++column) out->setValue(column, row[column]);
    }
  }
  out->rewind();
  return out;
}

// The column names reach part only on success, but its rows are filled as they arrive. After a
// failure part may hold some of them, so the caller passes a scratch Part and discards it.
bool RuleParts::read(CommonRDAImpl& store, CommonRDAImpl::RulePart which,
                     const std::vector<int>& ids, const char* first, const char* second,
                     bool dropLast, Part& part) {
  std::vector<ZrbString> columns;
  bool ready = false;
  int firstKey = -1;
  int secondKey = -1;
  int kept = 0;
  // Resolves the key columns and the kept width once per read, since the column names are known
  // only when the store has filled them. With five columns and dropLast, kept is 4; the fifth can
  // still serve as the key because the indexes are taken before the resize.
  const auto prepare = [&] {
    ready = true;
    firstKey = columnOf(columns, first);
    secondKey = second == nullptr ? -1 : columnOf(columns, second);
    kept = static_cast<int>(columns.size()) - (dropLast && !columns.empty() ? 1 : 0);
  };
  const bool read = store.readRuleParts(which, ids, columns, [&](ReposDataAccessCursor& row) {
    if (!ready) prepare();
    const int key = firstKey >= 0 ? row.getInt(firstKey) : 0;
    const int subKey = secondKey >= 0 ? row.getInt(secondKey) : 0;
    std::vector<ZrbDatavar> values;
    values.reserve(static_cast<size_t>(kept));
    for (int column = 0; column < kept; ++column) values.push_back(row.getValue(column));
    // Rows are appended as the store delivers them, so each key keeps the store's order among its
    // own rows.
    part.rows[{key, subKey}].push_back(std::move(values));
  });
  if (!read) return false;
  // Without a single row the callback never ran, yet the columns are still needed for the empty
  // cursors handed out later.
  if (!ready) prepare();
  // Rows that cannot be keyed cannot be handed out per rule.
  if (firstKey < 0 || (second != nullptr && secondKey < 0) || kept < 1) return false;
  columns.resize(static_cast<size_t>(kept));
  part.columns = std::move(columns);
  return true;
}

// All reads go into local parts, and the members change only after the last one succeeded, so a
// failure leaves earlier loads untouched.
bool RuleParts::load(CommonRDAImpl& store, const std::vector<int>& ids) {
  std::vector<int> rules;
  for (const int id : ids) {
    // With rule 3 already loaded, the ids 7, 3, 7, -1 come down to the single rule 7 after the
    // sort and unique below.
    if (id > 0 && rules_.count(id) == 0) rules.push_back(id);
  }
  std::sort(rules.begin(), rules.end());
  rules.erase(std::unique(rules.begin(), rules.end()), rules.end());
  if (rules.empty()) return true;
  using Which = CommonRDAImpl::RulePart;
  Part ruleRows;
  Part fields;
  Part metrics;
  Part fieldMaps;
  if (!read(store, Which::kRules, rules, "RU_ID", nullptr, false, ruleRows) ||
      !read(store, Which::kFields, rules, "RU_ID", nullptr, true, fields) ||
      !read(store, Which::kCustomMetrics, rules, "RU_ID", nullptr, true, metrics) ||
      !read(store, Which::kFieldMaps, rules, "RU_ID", "CM_ID", false, fieldMaps)) {
    return false;
  }
  // The fields of the metrics these rules use that were not loaded before.
  std::vector<int> newMetrics;
  const int metricColumn = columnOf(metrics.columns, "CM_ID");
  if (metricColumn < 0) return false;
  for (const auto& [key, rows] : metrics.rows) {
    for (const std::vector<ZrbDatavar>& row : rows) {
      const int metric = row[static_cast<size_t>(metricColumn)].asInt();
      if (metric >= 0 && metrics_.count(metric) == 0) newMetrics.push_back(metric);
    }
  }
  Part metricFields;
  if (!newMetrics.empty() &&
      !read(store, Which::kMetricFields, newMetrics, "CM_ID", nullptr, true, metricFields)) {
    return false;
  }
  // Moves the map nodes instead of copying rows. merge leaves behind a key that the target already
  // has, which does not arise here because loaded rules and metrics were filtered out before
  // reading.
  const auto take = [](Part& into, Part& from) {
    if (into.columns.empty()) into.columns = std::move(from.columns);
    into.rows.merge(from.rows);
  };
  take(ruleRows_, ruleRows);
  take(fields_, fields);
  take(metricsOfRules_, metrics);
  take(fieldMaps_, fieldMaps);
  if (!newMetrics.empty()) take(metricFields_, metricFields);
  // Every requested rule is marked, even one for which no row came back, so later reads of it get
  // an empty cursor without asking the store again.
  rules_.insert(rules.begin(), rules.end());
  metrics_.insert(newMetrics.begin(), newMetrics.end());
  return true;
}

// ---------------------------------------------------------------------------------------------
// The exporter's reads of rule parts

void RepositoryMetadataExporter::loadRuleParts(const std::vector<int>& rules) {
  if (commonStore() == nullptr) return;
  if (ruleParts_ == nullptr) ruleParts_ = std::make_shared<RuleParts>();
  // The result can be ignored: rules that failed to load stay unmarked, and the read methods below
  // then query the store for each.
  ruleParts_->load(*commonStore(), rules);
}

ReposDataAccessCursor* RepositoryMetadataExporter::readRule(int rule) {
  if (ruleParts_ != nullptr && ruleParts_->loaded(rule)) return ruleParts_->rule(rule);
  return commonStore()->findRule(rule, ZrbString(""), ZrbString(""));
}

ReposDataAccessCursor* RepositoryMetadataExporter::readRuleFields(int rule) {
  if (ruleParts_ != nullptr && ruleParts_->loaded(rule)) return ruleParts_->fields(rule);
  return commonStore()->getRuleFields(rule);
}

ReposDataAccessCursor* RepositoryMetadataExporter::readRuleCustomMetrics(int rule) {
  if (ruleParts_ != nullptr && ruleParts_->loaded(rule)) return ruleParts_->customMetrics(rule);
  return commonStore()->getRuleCustomMetrics(rule);
}

ReposDataAccessCursor* RepositoryMetadataExporter::readCustomMetricFields(int metric) {
  if (ruleParts_ != nullptr && ruleParts_->metricLoaded(metric)) {
    return ruleParts_->metricFields(metric);
  }
  return commonStore()->getCustomMetricFields(metric);
}

ReposDataAccessCursor* RepositoryMetadataExporter::readCustomMetricFieldMap(int rule, int metric) {
  // The loaded mappings are found only by an exact rule and metric pair, so a negative metric id
  // goes to the store.
  if (ruleParts_ != nullptr && metric >= 0 && ruleParts_->loaded(rule)) {
    return ruleParts_->fieldMap(rule, metric);
  }
  return commonStore()->getCustomMetricFieldMap(rule, metric);
}

RepositoryMetadataExporter* RepositoryMetadataExporter::ruleExporter(int rule,
                                                                     const ZrbString& uuid) {
  auto* exporter = new (std::nothrow) RepositoryMetadataExporter(owner(), rule, uuid);
  // The new exporter shares the same loaded rows, so exporting the rule's contents need not query
  // them again. When nothing was loaded the pointer is null and its reads go to the store.
  if (exporter != nullptr) exporter->ruleParts_ = ruleParts_;
  return exporter;
}
