#ifndef ZORVANEX_TESTS_SUPPORT_ROUND_TRIP_H_
#define ZORVANEX_TESTS_SUPPORT_ROUND_TRIP_H_

// An object's journey through documents across engines: exported from a SQLite file repository,
// imported into a PostgreSQL one, exported from there and imported into a fresh file. A test
// seeds the source (and whatever an import needs in the other two), runs the trip, then compares
// the rows of the three (normalisedRows, catalogue_snapshot.h) and the two documents. Tests using
// it carry RoundTrip and their kind in their names.

#include <functional>
#include <memory>
#include <string>

#include "tests/support/fresh_repository.h"

class RoundTrip {
 public:
  using Export = std::function<bool(FreshRepository& from, std::string& document)>;
  using Import = std::function<bool(FreshRepository& into, const std::string& document)>;

  // The import most trips use: the document imported as a new object filed in folderId through
  // the repository's import/export manager; a refusal adds a test failure with its text.
  static Import importAsNew(int folderId = 0);

  // Null, with skipReason set, when PostgreSQL is not available (ZR_TEST_PG).
  static std::unique_ptr<RoundTrip> create(std::string* skipReason);

  FreshRepository& source() { return *source_; }  // a SQLite file
  FreshRepository& server() { return *server_; }  // PostgreSQL
  FreshRepository& target() { return *target_; }  // a fresh SQLite file

  // Runs exportFrom(source), importInto(server), exportFrom(server), importInto(target). A step
  // that fails adds a test failure naming it; false at the first.
  bool run(const Export& exportFrom, const Import& importInto);
  const std::string& firstDocument() const { return first_; }
  const std::string& secondDocument() const { return second_; }

 private:
  RoundTrip() = default;
  std::unique_ptr<FreshRepository> source_;
  std::unique_ptr<FreshRepository> server_;
  std::unique_ptr<FreshRepository> target_;
  std::string first_;
  std::string second_;
};

#endif  // ZORVANEX_TESTS_SUPPORT_ROUND_TRIP_H_
