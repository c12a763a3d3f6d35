// Old profile stores given to the upgrade. The input is the SQL that builds the old store file (its
// statements run one after another; a failing one is passed over), or, when it starts with the
// SQLite file header, the file's bytes themselves. The store is opened from its file and upgraded
// as a host would: a migration that fails must put the old file back unchanged, one that succeeds
// must leave a current repository at the path, and a table may be passed over (RL1290) only where
// the engine found no such table in the old store, never one it has in another layout.

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/fuzz_target.h"
#include "zorvanex/zr_callbacks.h"
#include "zorvanex/zr_release_ptr.h"

namespace {

constexpr std::string_view kSqliteHeader{"SQLite format 3\0", 16};

// Building the store touches nothing but its own file: no other database is attached, and no
// statement copies the store elsewhere.
int onlyThisFile(void*, int action, const char*, const char*, const char*, const char*) {
  return action == SQLITE_ATTACH || action == SQLITE_DETACH || action == SQLITE_PRAGMA ? SQLITE_DENY
                                                                                       : SQLITE_OK;
}

bool writesElsewhere(std::string_view sql) {
  std::string lower(sql);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower.find("vacuum") != std::string::npos;
}

// Runs the script's statements on a new file at path; false when the file cannot be made.
bool buildStore(const std::string& path, std::string_view sql) {
  sqlite3* store = nullptr;
  if (sqlite3_open_v2(path.c_str(), &store, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    sqlite3_close(store);
    return false;
  }
  sqlite3_set_authorizer(store, onlyThisFile, nullptr);
  const std::string text(sql);
  const char* next = text.c_str();
  const char* end = next + text.size();
  while (next < end && *next != '\0') {
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    const int prepared =
        sqlite3_prepare_v2(store, next, static_cast<int>(end - next), &statement, &tail);
    if (statement != nullptr) {
      while (sqlite3_step(statement) == SQLITE_ROW) {
      }
      sqlite3_finalize(statement);
    }
    if (tail == nullptr || tail == next) {
      if (prepared == SQLITE_OK) break;
      // Pass over the statement that does not prepare, up to its ';'.
      const char* semicolon = std::find(next, end, ';');
      if (semicolon == end) break;
      tail = semicolon + 1;
    }
    next = tail;
  }
  sqlite3_close(store);
  return true;
}

// Watches the trace of a migration: a table passed over (RL1290) whose SELECT ran must have
// failed for the engine's "no such table". The trace of a table read is its SELECT, then, when it
// fails, the engine's reason; a table with no SELECT at the store's version traces none.
class PassedOverTables final : public RepositoryStatusCallback {
 public:
  bool status(const ZrbString&) override { return true; }
  void trace(const ZrbString& message) override {
    const std::string_view line = message.view();
    if (line.starts_with("RL1290:") && isSelect(twoBack_) &&
        previous_.find("no such table") == std::string::npos)
      presentTablePassedOver = true;
    twoBack_ = std::move(previous_);
    previous_ = line;
  }
  void clear() {
    twoBack_.clear();
    previous_.clear();
    presentTablePassedOver = false;
  }
  bool presentTablePassedOver = false;

 private:
  static bool isSelect(const std::string& line) {
    return line.size() > 7 && (line.starts_with("select ") || line.starts_with("SELECT "));
  }
  std::string twoBack_;
  std::string previous_;
};

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

ZR_FUZZ_TARGET(profile_store) {
  const std::string_view input = fuzzText(data, size);
  removeFuzzFile("old_store.db");
  removeFuzzFile("old_store.db.backup");
  removeFuzzFile("old_store.db-journal");
  std::string path;
  if (input.starts_with(kSqliteHeader)) {
    path = writeFuzzFile("old_store.db", input);
  } else {
    if (writesElsewhere(input)) return 0;
    path = fuzzFolder() + "/old_store.db";
    fuzzCheck(buildStore(path, input), "cannot build the old store");
  }
  const std::string before = readFile(path);

  // The administration object is shared with the other targets: its callback is this target's
  // only while an input runs.
  static PassedOverTables tables;
  static DummyCallback quiet;
  tables.clear();
  RepositoryAdmin& admin = fuzzAdmin();
  admin.setStatusCallback(&tables);
  struct Quiet {
    RepositoryAdmin& admin;
    ~Quiet() { admin.setStatusCallback(&quiet); }
  } restore{admin};
  ZrReleasePtr<Repository> repository(admin.openFileRepository(ZrbString(path), false));
  if (repository == nullptr) {
    fuzzCheck(!admin.getErrorMessage().isEmpty(), "a refused store without a reason");
    return 0;
  }
  int kind = -1;
  repository->getRepositoryType(nullptr, &kind, nullptr, nullptr);
  if (kind != kRepositoryKindProfile) return 0;
  if (repository->upgrade()) {
    repository->getRepositoryType(nullptr, &kind, nullptr, nullptr);
    fuzzCheck(kind == kRepositoryKindUnified && repository->isCurrentVersion(),
              "a migrated store is not a current repository");
    fuzzCheck(!tables.presentTablePassedOver,
              "a table the old store has was passed over as missing, its rows lost");
  } else {
    fuzzCheck(!repository->getErrorMessage().isEmpty(), "a failed migration without a reason");
    repository.reset();
    fuzzCheck(readFile(path) == before, "a failed migration leaves the old store changed");
  }
  return 0;
}
