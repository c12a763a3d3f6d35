// The repository-list file: read as the administration object reads it, and, when it reads, written
// back and read again. A list the writer accepts must read back as the same entries.

#include <string>
#include <vector>

#include "admin/repository_list.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/fuzz_target.h"

namespace {

bool sameEntries(const std::vector<RepositoryListEntry>& a,
                 const std::vector<RepositoryListEntry>& b, bool compareDefaults) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].name != b[i].name || a[i].connection != b[i].connection || a[i].owner != b[i].owner ||
        a[i].isFileBased != b[i].isFileBased) {
      return false;
    }
    if (compareDefaults && a[i].isDefault != b[i].isDefault) return false;
  }
  return true;
}

}  // namespace

ZR_FUZZ_TARGET(repository_list) {
  const ZrbString path(writeFuzzFile("list.txt", fuzzText(data, size)));
  std::vector<RepositoryListEntry> entries;
  ZrbString error;
  if (!readRepositoryList(path, entries, error)) {
    fuzzCheck(!error.isEmpty(), "a refused list without a reason");
    return 0;
  }

  // The writer names the last default entry, or the first entry when none is default.
  bool anyDefault = false;
  for (const RepositoryListEntry& entry : entries) anyDefault = anyDefault || entry.isDefault;
  const ZrbString copy(fuzzFolder() + "/list_copy.txt");
  if (!writeRepositoryList(copy, entries, error)) return 0;
  std::vector<RepositoryListEntry> again;
  fuzzCheck(readRepositoryList(copy, again, error), "a written list does not read back");
  fuzzCheck(sameEntries(entries, again, anyDefault), "a list reads back with other entries");

  // The administration object over the same file: it lists the entries, and an entry added
  // through it is written with the others, which then read back beside it.
  RepositoryAdmin* admin = createRepositoryAdmin(0, path.c_str());
  if (admin != nullptr) {
    if (admin->refreshRepositoryList(false, false)) {
      ZrbString name, connection, owner, status, version;
      bool isDefault = false;
      bool isFileBased = false;
      size_t count = 0;
      while (admin->getNextRepository(name, isDefault, connection, owner, status, version,
                                      isFileBased)) {
        ++count;
      }
      fuzzCheck(count == entries.size(), "the administration object lists other entries");
      if (admin->addRepository(ZrbString(fuzzFolder() + "/added.db"), ZrbString(""),
                               ZrbString("added by the fuzz target"), true)) {
        fuzzCheck(readRepositoryList(path, again, error) && again.size() == entries.size() + 1,
                  "an added entry does not read back beside the others");
      }
    }
    admin->release();
  }
  return 0;
}
