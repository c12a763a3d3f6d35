// The example host: loads libzrrepos.so at run time, reads the library's configuration, writes a
// few log lines through it, prints catalogue messages, keeps a repository list in its work folder
// through the administration object, and creates a file repository in which it keeps a setting,
// makes a folder and locks an object.
#include <dlfcn.h>

#include <cstdio>
#include <string>

#include "zorvanex/zorvanex.h"

namespace {

struct Library {
  decltype(&zrConfigSet) configSet;
  decltype(&zrConfigGet) configGet;
  decltype(&zrLogSetCallback) logSetCallback;
  decltype(&zrLogSetLevel) logSetLevel;
  decltype(&zrLogWrite) logWrite;
  decltype(&zrGetMessageText) getMessageText;
  decltype(&createRepositoryAdmin) createAdmin;
  decltype(&getRepositoryAdminError) adminError;
};

template <typename Fn>
bool bind(void* handle, const char* name, Fn& fn) {
  fn = reinterpret_cast<Fn>(dlsym(handle, name));
  if (fn == nullptr) std::fprintf(stderr, "missing entry point %s: %s\n", name, dlerror());
  return fn != nullptr;
}

void printRecord(void* context, const char* logger, int level, const char* sourceFile, int line,
                 const char* text) {
  int* count = static_cast<int*>(context);
  ++*count;
  std::printf("  log [%d] %s (%s:%d): %s\n", level, logger, sourceFile, line, text);
}

std::string option(const Library& lib, const char* key) {
  char value[512];
  const int length = lib.configGet(key, value, sizeof value);
  return length < 0 ? std::string("(not set)") : std::string(value);
}

void printRepositories(RepositoryAdmin& admin) {
  if (!admin.refreshRepositoryList(false, false)) {
    std::printf("  cannot read the list: %s\n", admin.getErrorMessage().c_str());
    return;
  }
  ZrbString name, connection, owner, status, versionText;
  bool isDefault = false;
  bool isFileBased = false;
  while (admin.getNextRepository(name, isDefault, connection, owner, status, versionText,
                                 isFileBased)) {
    std::printf("  %-8s %s %s%s\n", name.c_str(), isFileBased ? "file" : "database",
                connection.c_str(), isDefault ? "  (default)" : "");
  }
}

// Adds, lists, sets the default and removes entries of a repository-list file.
bool demoRepositoryList(const Library& lib, const std::string& work) {
  std::printf("Repository list:\n");
  if (lib.createAdmin(0, nullptr) == nullptr)
    std::printf("  without a list file: %s\n", lib.adminError());
  const std::string listFile = work + "/repositories.lst";
  RepositoryAdmin* admin = lib.createAdmin(0, listFile.c_str());
  if (admin == nullptr) {
    std::printf("  cannot create the administration object: %s\n", lib.adminError());
    return false;
  }
  std::printf("  list file %s\n", admin->getConfigFile().c_str());
  const bool added = admin->addRepository((work + "/sales.db").c_str(), "", "Sales", true) &&
                     admin->addRepository((work + "/archive.db").c_str(), "", "Archive", true);
  if (!added) std::printf("  add failed: %s\n", admin->getErrorMessage().c_str());
  if (!admin->addRepository((work + "/other.db").c_str(), "", "SALES", true))
    std::printf("  adding SALES again is refused: %s\n", admin->getErrorMessage().c_str());
  const bool changed = admin->setDefaultRepository("Archive");
  printRepositories(*admin);
  std::printf("  after removing Sales:\n");
  const bool removed = admin->removeRepository("Sales");
  printRepositories(*admin);
  if (!changed || !removed) std::printf("  failed: %s\n", admin->getErrorMessage().c_str());
  admin->release();
  return added && changed && removed;
}

// Creates a file repository, keeps a setting in it, makes a folder and locks an object through
// the repository's stores, and prints them back.
bool demoFileRepository(const Library& lib, const std::string& work) {
  std::printf("File repository:\n");
  RepositoryAdmin* admin = lib.createAdmin(0, (work + "/repositories.lst").c_str());
  if (admin == nullptr) {
    std::printf("  cannot create the administration object: %s\n", lib.adminError());
    return false;
  }
  const std::string path = work + "/quality.db";
  Repository* repository = nullptr;
  bool ok = admin->createFileRepository(path.c_str()) &&
            (repository = admin->openFileRepository(path.c_str(), true)) != nullptr;
  if (!ok) {
    std::printf("  cannot create or open %s: %s\n", path.c_str(), admin->getErrorMessage().c_str());
    admin->release();
    return false;
  }
  std::printf("  created and opened %s\n", path.c_str());

  ok = repository->setKeyValue("REGION", "Zürich");
  ZrbString region("(none)");
  ok = repository->getKeyValue("REGION", region) && ok;
  std::printf("  setting REGION = %s\n", region.c_str());

  MetadataRepositoryDataAccess* metadata = repository->getMetadataDataAccess();
  int folder = -1;
  ZrbString folderPath, folderName, error;
  if (metadata != nullptr && metadata->insertFolder(0, "Reports", &folder) &&
      metadata->insertFolder(folder, "Daily", &folder) &&
      metadata->getFolderPath(folder, folderPath, folderName, error)) {
    std::printf("  folder %d: %s\n", folder, folderPath.c_str());
  } else {
    std::printf("  folder failed: %s\n", error.c_str());
    ok = false;
  }
  ZrbString uuid, user;
  ZrbDatavar date;
  if (metadata != nullptr && metadata->lockObject(42, "Rule", "demo", "rule-42") &&
      metadata->getObjectLock(42, "Rule", uuid, user, date)) {
    std::printf("  Rule 42 locked by %s (lock key %s)\n", user.c_str(), uuid.c_str());
  } else {
    std::printf("  lock failed\n");
    ok = false;
  }
  if (metadata != nullptr) metadata->release();

  CommonRepositoryDataAccess* common = repository->getCommonDataAccess();
  if (common != nullptr) {
    ReposCursorPtr notes(common->getNoteCategories());
    while (notes != nullptr && notes->next() == kReposCursorRow)
      std::printf("  note category %d: %s\n", notes->getInt(0), notes->getString(1).c_str());
    notes.reset();
    common->release();
  }
  ReposCursorPtr settings(repository->selectKeyValues());
  std::printf("  settings kept:");
  while (settings != nullptr && settings->next() == kReposCursorRow)
    std::printf(" %s=%s", settings->getString(0).c_str(), settings->getString(1).c_str());
  std::printf("\n");
  settings.reset();

  repository->release();
  admin->release();
  if (!ok) std::printf("  failed\n");
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <path of libzrrepos.so> <work folder>\n", argv[0]);
    return 2;
  }
  // The library keeps process-wide registries (loggers, options) for the life of the process,
  // so it stays mapped after dlclose.
  void* handle = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (handle == nullptr) {
    std::fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
    return 1;
  }
  Library lib{};
  if (!bind(handle, "zrConfigSet", lib.configSet) || !bind(handle, "zrConfigGet", lib.configGet) ||
      !bind(handle, "zrLogSetCallback", lib.logSetCallback) ||
      !bind(handle, "zrLogSetLevel", lib.logSetLevel) ||
      !bind(handle, "zrLogWrite", lib.logWrite) ||
      !bind(handle, "zrGetMessageText", lib.getMessageText) ||
      !bind(handle, "createRepositoryAdmin", lib.createAdmin) ||
      !bind(handle, "getRepositoryAdminError", lib.adminError)) {
    dlclose(handle);
    return 1;
  }
  std::printf("Loaded %s\n", argv[1]);

  const std::string work = argv[2];
  lib.configSet("ZREXEC_HOME", work.c_str());
  std::printf("Configuration:\n");
  std::printf("  ZREXEC_HOME = %s\n", option(lib, "ZREXEC_HOME").c_str());
  std::printf("  BASE/VALTORIN = %s\n", option(lib, "BASE/VALTORIN").c_str());

  int records = 0;
  lib.logSetCallback(&printRecord, &records);
  lib.logSetLevel(nullptr, 2);
  std::printf("Logging through the host callback at level 2 and above:\n");
  lib.logWrite("ZR.Demo.Host", 2, "demo host started");
  lib.logWrite("ZR.Demo.Host", 4, "a warning from the host");
  lib.logWrite("ZR.Demo.Host", 1, "detail below the threshold: not written");
  std::printf("  %d records written\n", records);
  lib.logSetCallback(nullptr, nullptr);
  // Back to warnings: at level 2 every statement the repository runs would be traced to stderr.
  lib.logSetLevel(nullptr, 4);

  std::printf("Catalogue messages:\n");
  struct Cited {
    const char* catalogue;
    int number;
  };
  for (const Cited& m : {Cited{"Repository Library", 1296}, Cited{"Repository Library", 292},
                         Cited{"Monitor Repository", 1088}, Cited{"Profile Engine", 29}}) {
    char text[256];
    if (lib.getMessageText(m.catalogue, m.number, text, sizeof text) < 0)
      std::printf("  %s %d: not defined\n", m.catalogue, m.number);
    else
      std::printf("  %s\n", text);
  }

  const bool listed = demoRepositoryList(lib, work);
  const bool stored = demoFileRepository(lib, work);
  dlclose(handle);
  return listed && stored ? 0 : 1;
}
