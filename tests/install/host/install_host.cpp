// A host built out of the tree against an installed library (find_package or pkg-config) and run
// with no configuration at all: it creates a file repository and checks that the repository holds
// every table set the installation ships, and that the reference-data store can write to it.
//   zr_install_host <new repository file> [--sets NAME...] [--tables KEY...]
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "zorvanex/zorvanex.h"

namespace {

// Prints the reason to stderr and returns false, so a caller can report and clear its ok flag in
// one statement.
bool fail(const char* what, const ZrbString& why) {
  std::fprintf(stderr, "%s: %s\n", what, why.c_str());
  return false;
}

// Goes on after a missing set or table, so one run reports them all. Only a missing reference-data
// store returns early, because the insert needs it.
bool checkRepository(Repository& repository, const std::vector<std::string>& sets,
                     const std::vector<std::string>& tables) {
  bool ok = true;
  for (const std::string& set : sets) {
    int version = 0;
    // version starts at 0, so a lookup that leaves it untouched counts as a missing set.
    repository.getTableSetVersion(set.c_str(), &version, nullptr);
    if (version <= 0) ok = fail(("table set " + set).c_str(), "no INFO row");
  }
  for (const std::string& key : tables) {
    ZrbString name, error;
    repository.getTableName(key.c_str(), true, &name, nullptr);
    // The count is never fetched: a non-null cursor is enough to pass, so an empty table passes
    // too.
    ZrReleasePtr<ReposDataAccessCursor> count(
        repository.selectWithParameters("SELECT COUNT(*) FROM " + name.str(), &error, {}));
    if (count == nullptr) ok = fail(("table " + key).c_str(), error);
  }
  ZrReleasePtr<RefDataRepositoryDataAccess> refdata(repository.getRefDataDataAccess());
  int account = -1;
  if (refdata == nullptr) return fail("reference-data store", repository.getErrorMessage());
  // Success alone is not enough: account starts at -1 and must come back above 0.
  if (!refdata->insertAccount("host", "USER", "", "host@example.org", "", "", "", -1, &account) ||
      account <= 0)
    ok = fail("insertAccount", refdata->getErrorMessage());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <repository file> [--sets NAME...] [--tables KEY...]\n",
                 argv[0]);
    return 2;
  }
  std::vector<std::string> sets, tables;
  std::vector<std::string>* into = nullptr;
  // A switch chooses the list that takes the names after it, until the next switch. "repo.db
  // --sets A B --tables T" gives sets A and B and table T; a name before any switch is dropped.
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--sets") == 0) {
      into = &sets;
    } else if (std::strcmp(argv[i], "--tables") == 0) {
      into = &tables;
    } else if (into != nullptr) {
      into->push_back(argv[i]);
    }
  }
  std::printf("library %s, headers %s (%d.%d.%d)\n", zrGetLibraryVersion(), ZORVANEX_VERSION_TEXT,
              ZORVANEX_VERSION_MAJOR, ZORVANEX_VERSION_MINOR, ZORVANEX_VERSION_PATCH);
  // The library found at run time must report the version of the headers compiled in; otherwise
  // the run ends before any repository is made.
  if (std::strcmp(zrGetLibraryVersion(), ZORVANEX_VERSION_TEXT) != 0) return 1;

  RepositoryAdmin* admin = createRepositoryAdmin(1, nullptr);
  if (admin == nullptr) {
    fail("createRepositoryAdmin", getRepositoryAdminError());
    return 1;
  }
  bool ok = admin->createFileRepository(argv[1]);
  // Null stands for a failed creation as well as a failed opening, so one branch reports both,
  // while admin still holds the message.
  Repository* repository = ok ? admin->openFileRepository(argv[1], true) : nullptr;
  if (repository == nullptr) {
    ok = fail("create or open", admin->getErrorMessage());
  } else {
    ok = checkRepository(*repository, sets, tables);
    repository->release();
  }
  admin->release();
  std::printf("%s: %zu table sets, %zu tables\n", ok ? "complete" : "incomplete", sets.size(),
              tables.size());
  return ok ? 0 : 1;
}
