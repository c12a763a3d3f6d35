#ifndef ZORVANEX_STORES_COMMON_COMMON_TEXT_FILTERS_H_
#define ZORVANEX_STORES_COMMON_COMMON_TEXT_FILTERS_H_

// The families of text filters the common store's statements on places (a source, catalog,
// schema, table and field) are filtered by (CommonRDAImpl::whereTexts).

#include <cstddef>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "stores/kit/base_rda_impl.h"

// Whether a filter of a TextFilters family compares a value that is null or empty.
enum class Filtering {
  kWhenGiven,  // a null or empty value filters nothing (the stores' convention for texts)
  kAlways,     // every value is compared, an empty one too
};

// A family of text filters on one table: "<column>=?" for each column, in the order given, each
// value bound as a text of its column's width in the catalogue (read once, when the family is
// made) and compared whole (see BaseRDAImpl::whereText). The store keeps its families as constants
// and adds one to a statement with CommonRDAImpl::whereTexts:
//
//   const TextFilters kPlace(kMAPCON, {"MAP_DSN", "MAP_CAT", "MAP_SCH", "MAP_TBL"});
//   whereTexts(q, kPlace, {dsn, catalog, schema, table});
class TextFilters {
 public:
  TextFilters(TableKey table, std::initializer_list<std::string_view> columns);

  TableKey table() const { return table_; }
  size_t size() const { return filters_.size(); }
  std::string_view column(size_t column) const { return filters_.at(column).column; }
  // The width each column binds its value with (StatementParam::kTextLimit for an unlimited text).
  int width(size_t column) const { return filters_.at(column).width; }

 private:
  struct Filter {
    std::string_view column;
    int width;
  };
  TableKey table_;
  std::vector<Filter> filters_;
};

#endif  // ZORVANEX_STORES_COMMON_COMMON_TEXT_FILTERS_H_
