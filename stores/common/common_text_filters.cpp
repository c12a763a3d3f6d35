// The families of text filters of the common store and the conditions they add to a statement.

#include "stores/common/common_text_filters.h"

#include <algorithm>
#include <cassert>

#include "catalog/repos_catalog.h"
#include "stores/common/common_rdaimpl.h"

// The column names are kept as views, so their text must outlive the family, as string literals
// do.
TextFilters::TextFilters(TableKey table, std::initializer_list<std::string_view> columns)
    : table_(table) {
  filters_.reserve(columns.size());
  for (std::string_view column : columns) {
    const int width = reposColumnLength(table.key, column);
    assert(width >= 0 && "a column of the catalogue");
    filters_.push_back({column, std::max(width, StatementParam::kTextLimit)});
  }
}

ReposSqlBuilder& CommonRDAImpl::whereTexts(ReposSqlBuilder& query, const TextFilters& family,
                                           std::initializer_list<ZrbString> values,
                                           Filtering filtering, StoreWhere where) {
  assert(values.size() == family.size());
  size_t column = 0;
  for (const ZrbString& value : values) {
    // Where asserts are compiled out, surplus values are dropped here before column() could throw
    // on an index past the end.
    if (column == family.size()) break;
    // A skipped value still advances the column, so the later ones keep their places: with
    // kWhenGiven, an empty second value of four leaves conditions on the first, third and fourth
    // columns.
    whereText(query, family.table(), family.column(column),
              StatementParam::text(value, family.width(column)),
              filtering == Filtering::kAlways || !value.isEmpty(), {}, where);
    ++column;
  }
  return query;
}
