/*
 * Keeps the state the fuzz targets share in function-local statics, each built on first use. The
 * folder comes first and sets up log and configuration, the administration object is made after
 * it, and the repository holder needs both. Statics end in reverse order of completion, so the
 * repository closes before the administration object goes, and the folder is deleted last. Setup
 * failures and broken properties both end in fuzzAbort.
 */
#include "tests/fuzz/fuzz_support.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "zorvanex/zr_common_store.h"
#include "zorvanex/zr_config.h"
#include "zorvanex/zr_log.h"
#include "zorvanex/zr_release_ptr.h"

namespace {

// The text is printed with an explicit length because a string_view need not end in a NUL. abort()
// skips the destructors of statics, so the fuzz folder stays on disk after a finding.
[[noreturn]] void fuzzAbort(std::string_view what) {
  std::fprintf(stderr, "fuzz: %.*s\n", static_cast<int>(what.size()), what.data());
  std::abort();
}

void dropLogRecord(void*, const char*, int, const char*, int, const char*) {}

// The folder, removed with everything in it when the process ends.
class FuzzFolder {
 public:
  FuzzFolder() {
    // In memory where the system has such a folder: the repositories commit often.
    const char* base = getenv("TMPDIR");
    // With an error_code, is_directory returns false instead of throwing where /dev/shm cannot be
    // examined, and the choice falls through to TMPDIR, then /tmp.
    std::error_code error;
    const std::string folder = std::filesystem::is_directory("/dev/shm", error) ? "/dev/shm"
                               : base != nullptr && *base != '\0'               ? base
                                                                                : "/tmp";
    // mkdtemp replaces the six X characters in place, so it needs a writable string, which
    // afterwards holds the real path.
    std::string pattern = folder + "/zr_fuzz_XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) fuzzAbort("cannot make the fuzz folder");
    path_ = pattern;
    std::filesystem::create_directory(path_ + "/no_table_sets");
    zrLogSetCallback(dropLogRecord, nullptr);
    zrLogSetLevel(nullptr, 5);
    zrConfigSet("REPOS/TABLE_LIST_PATH", (path_ + "/no_table_sets").c_str());
  }
  ~FuzzFolder() {
    // The error_code overload is used because an exception leaving a destructor would terminate
    // the process.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The repository and the store whose transaction frames each input. Members end in reverse
// order: the store goes before the repository it came from.
struct FuzzRepositoryHolder {
  // Calling fuzzFolder() and fuzzAdmin() in here makes both complete before the holder does, so
  // they also outlive it.
  FuzzRepositoryHolder() {
    const std::string path = fuzzFolder() + "/repository.db";
    RepositoryAdmin& admin = fuzzAdmin();
    if (!admin.createFileRepository(ZrbString(path)))
      fuzzAbort("cannot create the fuzz repository: " + admin.getErrorMessage().str());
    repository.reset(admin.openFileRepository(ZrbString(path), true));
    if (repository == nullptr)
      fuzzAbort("cannot open the fuzz repository: " + admin.getErrorMessage().str());
    frame.reset(repository->getCommonDataAccess());
    if (frame == nullptr) fuzzAbort("no common store");
  }

  ZrReleasePtr<Repository> repository;
  ZrReleasePtr<CommonRepositoryDataAccess> frame;
};

// Constant-initialised, so it holds false before any dynamic initialiser runs. A target file can
// therefore set it from its own static, whatever the order in which the files are initialised.
bool usesRepository = false;

FuzzRepositoryHolder& holder() {
  static FuzzRepositoryHolder held;
  return held;
}

}  // namespace

const std::string& fuzzFolder() {
  static FuzzFolder folder;
  return folder.path();
}

std::string writeFuzzFile(std::string_view name, std::string_view bytes) {
  const std::string path = fuzzFolder() + "/" + std::string(name);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffered bytes, so the test below also catches a write that fails only at
  // that point, such as on a full disk. A failed open shows there too.
  out.close();
  if (!out) fuzzAbort("cannot write " + path);
  return path;
}

void removeFuzzFile(std::string_view name) {
  std::error_code ignored;
  std::filesystem::remove(fuzzFolder() + "/" + std::string(name), ignored);
}

RepositoryAdmin& fuzzAdmin() {
  // Called for its side effects: the log and the table-set path must be set before the
  // administration object is made.
  fuzzFolder();
  static ZrReleasePtr<RepositoryAdmin> admin(
      createRepositoryAdmin(kRepositoryAdminNoListFile, nullptr));
  if (admin == nullptr) fuzzAbort("no administration object");
  return *admin;
}

Repository& fuzzRepository() { return *holder().repository; }

bool fuzzUsesRepository() {
  usesRepository = true;
  return true;
}

#if defined(ZR_FUZZ_LIBFUZZER)
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (usesRepository) fuzzRepository();
  return 0;
}
#endif

void fuzzCheck(bool condition, std::string_view what) {
  if (!condition) fuzzAbort(what);
}

// Each begin needs its rollback. withRolledBackRepository calls the rollback as a plain statement
// after the body, so the body has to return normally for it to run.
void beginFuzzTransaction() {
  fuzzCheck(holder().frame->beginTransaction(true, nullptr), "cannot begin a transaction");
}

void rollBackFuzzTransaction() {
  fuzzCheck(holder().frame->endTransaction(false), "cannot roll back");
}
