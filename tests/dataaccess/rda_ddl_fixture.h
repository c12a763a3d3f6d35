#ifndef ZORVANEX_TESTS_DATAACCESS_RDA_DDL_FIXTURE_H_
#define ZORVANEX_TESTS_DATAACCESS_RDA_DDL_FIXTURE_H_

// What the DDL tests share: table-definition sets built from catalogue rows, and a status callback
// that records the statements the DDL traces before it runs them.

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/table_create_options.h"
#include "tests/dataaccess/rda_engine_fixture.h"
#include "zorvanex/zr_callbacks.h"

// Keeps every trace line; status lines are answered with go on.
class TraceRecorder final : public RepositoryStatusCallback {
 public:
  bool status(const ZrbString& message) override {
    statusLines.push_back(message.str());
    return true;
  }
  void trace(const ZrbString& message) override { lines.push_back(message.str()); }

  std::vector<std::string> statusLines;
  std::vector<std::string> lines;
};

class RdaDdlTest : public RdaEngineTest {
 protected:
  // Both catalogues, each dropped first, then created.
  bool createCatalogues();
  // An explicit set of the catalogue rows of the tables named (kept alive by the fixture); create
  // is set.
  TableCreateOptions setOf(std::initializer_list<std::string_view> keys);
  // An explicit set of the given rows, ended as the catalogues are.
  TableCreateOptions setOfRows(std::vector<ReposColumnDef> rows);
  // A data access on the place whose status callback is recorder.
  ReposDataAccessPtr connectTraced(TraceRecorder* recorder, std::string_view extraKeys = {});
  // The columns of a table by upper-cased name: type and length.
  std::vector<std::string> columnsOf(ReposDataAccess& on, const std::string& table);

 private:
  // Keeps rows alive with the fixture and returns options that create them.
  TableCreateOptions keepSet(std::vector<ReposColumnDef> rows);

  std::vector<std::vector<ReposColumnDef>> sets_;
};

#endif  // ZORVANEX_TESTS_DATAACCESS_RDA_DDL_FIXTURE_H_
