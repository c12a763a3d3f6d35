#ifndef ZORVANEX_STORES_PROFILE_PROFILE_DISTRIBUTION_LAYOUTS_H_
#define ZORVANEX_STORES_PROFILE_PROFILE_DISTRIBUTION_LAYOUTS_H_

// The four tables a field's distributions are kept in, described once: the shared frequency
// table FRQDST, a field's own frequency table FRQDST<field id>, the patterns PATDST and the
// match codes MCDIST. The reads, counts and comparisons name their columns through these rows
// and the streamed loads take their column lists, INSERTs and row order from them, so each of
// those is one piece for every layout.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "dataaccess/repos_data_access.h"
#include "stores/kit/base_rda_impl.h"

// What a column of a distribution table holds.
enum class DistributionRole {
  kField,        // the field id (absent from a field's own table: its name carries the field)
  kValue,        // a distinct value (or pattern)
  kMatchCode,    // the match code of the value
  kCount,        // the number of rows holding it
  kMatchCodeId,  // the match-code definition (MATCH)
};

struct DistributionColumn {
  const char* name;
  DistributionRole role;
  bool isKey = false;
};

struct DistributionLayout {
  TableKey table;
  // A field's own table: named by the key and the field id, without a field column.
  bool ownTable;
  // The columns in the order a load writes them.
  std::span<const DistributionColumn> columns;
  // Two fields are compared on their match codes (and definitions) rather than their values.
  bool comparesMatchCodes;

  // The column of a role; null when the layout has none.
  const char* column(DistributionRole role) const {
    for (const DistributionColumn& c : columns)
      if (c.role == role) return c.name;
    return nullptr;
  }
  // The column two fields' rows are joined on.
  const char* joinColumn() const {
    return column(comparesMatchCodes ? DistributionRole::kMatchCode : DistributionRole::kValue);
  }
};

inline constexpr DistributionColumn kSharedFrequencyColumns[] = {
    {"FLD_ID", DistributionRole::kField},
    {"FR_VAL", DistributionRole::kValue},
    {"FR_MC", DistributionRole::kMatchCode},
    {"FR_CNT", DistributionRole::kCount},
};
inline constexpr DistributionColumn kFieldFrequencyColumns[] = {
    {"FR_VALUE", DistributionRole::kValue, true},
    {"FR_COUNT", DistributionRole::kCount},
    {"FR_MCVAL", DistributionRole::kMatchCode},
};
inline constexpr DistributionColumn kPatternColumns[] = {
    {"FLD_ID", DistributionRole::kField},
    {"PA_VALUE", DistributionRole::kValue},
    {"PA_COUNT", DistributionRole::kCount},
};
inline constexpr DistributionColumn kMatchCodeColumns[] = {
    {"FLD_ID", DistributionRole::kField},   {"MC_VALUE", DistributionRole::kMatchCode},
    {"MC_COUNT", DistributionRole::kCount}, {"MC_ID", DistributionRole::kMatchCodeId},
    {"FR_VAL", DistributionRole::kValue},
};

inline constexpr TableKey kFRQDST{"FRQDST"};
inline constexpr TableKey kPATDST{"PATDST"};
inline constexpr TableKey kMCDIST{"MCDIST"};

inline constexpr DistributionLayout kSharedFrequencies{kFRQDST, false, kSharedFrequencyColumns,
                                                       false};
inline constexpr DistributionLayout kFieldFrequencies{kFRQDST, true, kFieldFrequencyColumns, false};
inline constexpr DistributionLayout kPatterns{kPATDST, false, kPatternColumns, false};
inline constexpr DistributionLayout kMatchCodes{kMCDIST, false, kMatchCodeColumns, true};

// The layout a frequency operation reads: MCDIST under match codes, else shared or own table.
inline const DistributionLayout& frequencyLayout(bool shared, bool matchCodes = false) {
  if (matchCodes) return kMatchCodes;
  return shared ? kSharedFrequencies : kFieldFrequencies;
}

// The kinds of streamed load; a store holds at most one open load of each.
enum class LoadKind { kFrequency, kPattern, kMatchCode, kCount };

// One streamed load while it is open.
struct DistributionLoad {
  enum class Mode { kIdle, kStatement, kBulk };
  Mode mode = Mode::kIdle;
  const DistributionLayout* layout = nullptr;
  int fieldId = -1;   // the field of a field's own table
  int textLimit = 0;  // the data access's inline text limit when the load began
  // Statement mode: the INSERT prepared at the begin, run once per row.
  ReposStatementPtr statement;
  // The values of the row being added, in column order, reused from row to row.
  std::vector<StatementParam> row;
  // The value cut to the data access's inline text limit (one buffer for the whole load).
  std::string cut;
};

#endif  // ZORVANEX_STORES_PROFILE_PROFILE_DISTRIBUTION_LAYOUTS_H_
