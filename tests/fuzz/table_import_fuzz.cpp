// Distribution-table XML files imported into a repository (Repository::importTable). Each input
// is imported inside a host transaction that is rolled back, so the repository stays as made.

#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/fuzz_target.h"

[[maybe_unused]] static const bool kTableImportUsesRepository = fuzzUsesRepository();

ZR_FUZZ_TARGET(table_import) {
  const ZrbString path(writeFuzzFile("table.xml", fuzzText(data, size)));
  withRolledBackRepository([&](Repository& repository) {
    if (!repository.importTable(path))
      fuzzCheck(!repository.getErrorMessage().isEmpty(), "a refused table file without a reason");
  });
  return 0;
}
