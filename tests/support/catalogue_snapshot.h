#ifndef ZORVANEX_TESTS_SUPPORT_CATALOGUE_SNAPSHOT_H_
#define ZORVANEX_TESTS_SUPPORT_CATALOGUE_SNAPSHOT_H_

// Every row of every table of the repository catalogue, for tests of operations that must change
// nothing: take a snapshot before, one after, and compare (with no change event recorded either).
//
//   const CatalogueSnapshot before = CatalogueSnapshot::take(*fresh_);
//   EXPECT_FALSE(manager->importObject(document, 0, error));
//   EXPECT_EQ(before, CatalogueSnapshot::take(*fresh_)) << before.differences(after);

#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/fresh_repository.h"

class CatalogueSnapshot {
 public:
  // Reads every table of the main catalogue (its catalogue columns; rows as text, values joined
  // by '|', sorted). A table that cannot be read adds a test failure.
  static CatalogueSnapshot take(FreshRepository& repository);

  bool operator==(const CatalogueSnapshot& other) const { return tables_ == other.tables_; }
  // The tables whose rows differ, with the rows only one side has; empty when equal.
  std::string differences(const CatalogueSnapshot& other) const;
  // The keys of the tables whose rows differ, in key order.
  std::vector<std::string> changedTables(const CatalogueSnapshot& other) const;
  // The rows of one table key.
  const std::vector<std::string>& rows(const std::string& table) const;

 private:
  std::map<std::string, std::vector<std::string>> tables_;
};

// The rows of a table as text (catalogue columns in catalogue order, '|' between values, NULL as
// "NULL"), the named columns shown as "*", sorted: rows of two repositories compared without
// what each repository gives of its own (ids, new uuids, users, dates).
std::vector<std::string> normalisedRows(FreshRepository& repository, std::string_view table,
                                        std::initializer_list<std::string_view> normalised);

#endif  // ZORVANEX_TESTS_SUPPORT_CATALOGUE_SNAPSHOT_H_
