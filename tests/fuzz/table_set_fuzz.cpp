// XML table-set files as a repository reads its table-set folder. A NUL byte splits the input into
// two files of the folder (read in name order, so a set named in both is merged). The statements
// of every set read are expanded with the set's macros as applying the set would.

#include <filesystem>
#include <string>
#include <string_view>

#include "admin/repos_table_set_reader.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/fuzz_target.h"

namespace {

void expandAll(const ReposTableSet& set) {
  ZrbString result, error;
  for (const auto* statements : {&set.preCreate, &set.preUpdate, &set.preDelete, &set.postCreate,
                                 &set.postUpdate, &set.postDelete}) {
    for (const ReposXmlStatement& statement : *statements) {
      if (!expandMacros(statement.sql, "%%", &set.macros, result, error))
        fuzzCheck(!error.isEmpty(), "a refused expansion without a reason");
    }
  }
}

}  // namespace

ZR_FUZZ_TARGET(table_set) {
  const std::string_view input = fuzzText(data, size);
  const std::string folder = fuzzFolder() + "/table_sets";
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  std::filesystem::create_directory(folder);
  const size_t split = input.find('\0');
  writeFuzzFile("table_sets/10_first.xml", input.substr(0, split));
  if (split != std::string_view::npos)
    writeFuzzFile("table_sets/20_second.xml", input.substr(split + 1));

  ReposTableSetReader reader;
  fuzzCheck(reader.open(ZrbString(folder)), "the table-set folder does not open");
  int count = 0;
  if (!reader.load(&count)) {
    fuzzCheck(!reader.getErrorMessage().isEmpty(), "refused table sets without a reason");
    fuzzCheck(!reader.getTableSet(0, nullptr), "a refused folder still holds a set");
    return 0;
  }
  for (int i = 0; i < count; ++i) {
    ReposTableSet set;
    fuzzCheck(reader.getTableSet(i, &set), "a counted set is missing");
    expandAll(set);
  }
  fuzzCheck(!reader.getTableSet(count, nullptr), "a set beyond the count");
  return 0;
}
