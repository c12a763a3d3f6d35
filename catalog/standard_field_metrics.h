#ifndef ZORVANEX_CATALOG_STANDARD_FIELD_METRICS_H_
#define ZORVANEX_CATALOG_STANDARD_FIELD_METRICS_H_

// One standard metric of a profiled field. Metric n is stored as text in column MET_n of the
// field table FLD; the catalogue's metric placeholder row stands for these columns.
struct ProfileMetricDef {
  const char* displayName;
  const char* description;
  const char* code;
  // Width of the MET_n text column; 0 means the data access's inline text limit MAX_TEXT_LEN.
  int width;
};

inline constexpr int kStandardFieldMetricCount = 24;

// In metric-number order: row n describes MET_n.
extern const ProfileMetricDef standardFieldMetrics[kStandardFieldMetricCount];

#endif  // ZORVANEX_CATALOG_STANDARD_FIELD_METRICS_H_
