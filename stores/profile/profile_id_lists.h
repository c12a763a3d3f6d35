#ifndef ZORVANEX_STORES_PROFILE_PROFILE_ID_LISTS_H_
#define ZORVANEX_STORES_PROFILE_PROFILE_ID_LISTS_H_

// The named lists of ids the profile store's cascade over ids (ProfileRDAImpl::runCascade) reads
// and fills: the deletion of runs and reports collects the ids of each level's rows before they go.

#include <span>
#include <string_view>
#include <utility>
#include <vector>

// Only the names a set of lists is made with exist; names are compared exactly. A list keeps its
// ids in the order added, repeats included.
class IdLists {
 public:
  explicit IdLists(std::span<const std::string_view> names);
  // The list of that name; null for a name not known.
  std::vector<int>* find(std::string_view name);

 private:
  std::vector<std::pair<std::string_view, std::vector<int>>> lists_;
};

#endif  // ZORVANEX_STORES_PROFILE_PROFILE_ID_LISTS_H_
