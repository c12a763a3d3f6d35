#ifndef ZORVANEX_STORES_PROFILE_PROFILE_LOADS_H_
#define ZORVANEX_STORES_PROFILE_PROFILE_LOADS_H_

// The profile store's streamed loads of a field's distributions: frequency rows (into the shared
// FRQDST or the field's own table FRQDST<field id>), pattern rows (PATDST) and match-code rows
// (MCDIST), at most one open load of each kind. Every kind runs through one begin, add and end
// over its layout (profile_distribution_layouts.h): the data access's bulk load where it offers
// one, else one INSERT prepared at the begin and run for every row inside a transaction level the
// load holds from its begin to its end.
//
// The store owns one object of this class and calls it from its own operations: the loads use the
// store's data access and log under the file and line of the store operation that called them.
// Like the store, it is used by one thread at a time.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "stores/kit/base_rda_impl.h"
#include "stores/profile/profile_distribution_layouts.h"
#include "zorvanex/zrb_string.h"

class ProfileRDAImpl;

class DistributionLoads {
 public:
  // store owns this object and outlives it.
  explicit DistributionLoads(ProfileRDAImpl& store) : store_(store) {}
  DistributionLoads(const DistributionLoads&) = delete;
  DistributionLoads& operator=(const DistributionLoads&) = delete;

  // The values of one row; each layout takes the ones its columns hold.
  struct Row {
    int fieldId;
    const ZrbString& value;
    const ZrbString& matchCode;
    int64_t count;
    int matchCodeId;
  };

  // Opens a load of kind over layout (for a field's own table, fieldId names the table, which is
  // made here). An open load of the same kind is rolled back first (a level-4 line); with the bulk
  // load, an open bulk load of another kind refuses the begin. False (logged) when the store has
  // no data access or the table, the bulk load, the transaction level or the INSERT cannot be
  // had; a failed begin leaves nothing open and takes a table it made back.
  bool begin(LoadKind kind, const DistributionLayout& layout, int fieldId, int batchSize,
             StoreWhere where);
  // Adds a row to the open load of kind. False (logged) without an open load, and when the row is
  // refused: the load is then closed, its rows dropped except those of a field's own table in
  // statement mode, which are kept and indexed.
  bool add(LoadKind kind, const Row& row, StoreWhere where);
  // Stores the rows of the open load of kind (and indexes a field's own table). False (logged)
  // without an open load, or when the commit or the indexes fail.
  bool end(LoadKind kind, StoreWhere where);
  // Rolls every open load back, with a level-4 line each naming why. Call only while the store
  // has its data access.
  void abandonAll(std::string_view why, StoreWhere where);

 private:
  DistributionLoad& load(LoadKind kind) { return loads_[static_cast<size_t>(kind)]; }
  // Ends an open load without storing its rows, with a level-4 line naming why.
  void abandon(LoadKind kind, std::string_view why, StoreWhere where);
  // Closes a load after a failed row: its rows are dropped, except those of a field's own table
  // in statement mode, which are kept and indexed.
  void closeFailed(LoadKind kind, StoreWhere where);
  // Whether a load's value is cut: a frequency value as long as the inline text limit or longer.
  static bool needsCut(const DistributionLoad& open, LoadKind kind, const ZrbString& value);
  // The value as a frequency row stores it: cut at the last whole character within the inline
  // text limit, so it is never kept as a long-text reference nor split inside a character.
  static ZrbString cutValue(DistributionLoad& open, const ZrbString& value);

  ProfileRDAImpl& store_;
  // The streamed loads of frequencies, patterns and match codes, by LoadKind.
  std::array<DistributionLoad, static_cast<size_t>(LoadKind::kCount)> loads_;
};

#endif  // ZORVANEX_STORES_PROFILE_PROFILE_LOADS_H_
