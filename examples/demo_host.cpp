// The example host: loads libzrrepos.so at run time, reads the library's configuration, writes a
// few log lines through it, prints catalogue messages, keeps a repository list in its work folder
// through the administration object, and then does the main job in a new file repository: a
// profiling run, a rule and its monitoring task, the rule copied as a document into a second new
// repository, the impact analysis of a field, the event queue, a folder with an exploration
// project and a field mapping, a reference-data account, an NCOA list owner and a setting. It sets
// no installation folder: the library finds its table sets itself, as in any host. The library's
// own log goes to a file the demo names, so the screen shows only the story.
#include <dlfcn.h>

#include <cstdio>
#include <string>
#include <vector>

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
  decltype(&zrSetRepositoryEventManager) setEventManager;
  decltype(&zrGetLibraryVersion) libraryVersion;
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

// The changes the library posts to the host while the demo works (see zrSetRepositoryEventManager).
struct PostedChanges {
  std::vector<std::string> subjects;  // "Rule:1", "Task:1", ...
  std::vector<int> changeTypes;
  bool paused = false;  // while another repository changes
};

void recordChange(void* context, const char*, int changeType, const char* typeName, int objectId,
                  const char*) {
  auto* posted = static_cast<PostedChanges*>(context);
  if (posted->paused) return;
  posted->subjects.push_back(std::string(typeName) + ":" + std::to_string(objectId));
  posted->changeTypes.push_back(changeType);
}

// Ends a store or service through its own release().
template <typename T>
void releaseOnce(T*& object) {
  if (object != nullptr) object->release();
  object = nullptr;
}

// The stores and services of one repository, each obtained once and released (in release())
// before the repository: all seven stores, the field-mapping administrator and the four services.
struct Handouts {
  MetadataRepositoryDataAccess* metadata = nullptr;
  CommonRepositoryDataAccess* common = nullptr;
  ExplorerRepositoryDataAccess* explorer = nullptr;
  MonitorRepositoryDataAccess* monitor = nullptr;
  ProfileRepositoryDataAccess* profile = nullptr;
  RefDataRepositoryDataAccess* refdata = nullptr;
  NCOARepositoryDataAccess* ncoa = nullptr;
  FieldMappingAdminObject* mappings = nullptr;
  RepositoryFolderManager* folders = nullptr;
  RepositoryEventQueueManager* events = nullptr;
  RepositoryImpactAnalysis* impact = nullptr;
  RepositoryImportExportManager* documents = nullptr;

  explicit Handouts(Repository& repository)
      : metadata(repository.getMetadataDataAccess()),
        common(repository.getCommonDataAccess()),
        explorer(repository.getExplorerDataAccess()),
        monitor(repository.getMonitorDataAccess()),
        profile(repository.getProfileDataAccess()),
        refdata(repository.getRefDataDataAccess()),
        ncoa(repository.getNCOADataAccess()),
        mappings(repository.getFieldMappingAdmin()),
        folders(repository.getFolderManager()),
        events(repository.getEventQueueManager()),
        impact(repository.getImpactAnalysis()),
        documents(repository.getImportExportManager()) {}
  bool complete() const {
    return metadata != nullptr && common != nullptr && explorer != nullptr && monitor != nullptr &&
           profile != nullptr && refdata != nullptr && ncoa != nullptr && mappings != nullptr &&
           folders != nullptr && events != nullptr && impact != nullptr && documents != nullptr;
  }
  void release() {
    releaseOnce(metadata);
    releaseOnce(common);
    releaseOnce(explorer);
    releaseOnce(monitor);
    releaseOnce(profile);
    releaseOnce(refdata);
    releaseOnce(ncoa);
    releaseOnce(mappings);
    releaseOnce(folders);
    releaseOnce(events);
    releaseOnce(impact);
    releaseOnce(documents);
  }

 private:
  Handouts() = default;
};

// A profiling run as a profiler stores it: the profile job that defines it (a data source, a
// table and its two fields), a report of the job, one run of it over the table, the two fields and
// their metrics; read back as the run's fields with their first metrics. All in one transaction.
bool storeProfilingRun(ProfileRepositoryDataAccess& profile, double now) {
  int job = -1, jobSource = -1, jobTable = -1;
  int report = -1, run = -1, source = -1, table = -1, customer = -1, email = -1;
  bool ok =
      profile.beginTransaction(false, nullptr) &&
      (job = profile.insertProfileJob("Customers nightly", "Contact data of the CRM",
                                      "demo-customers-nightly", now, now, "demo", "demo", 0)) > 0 &&
      (jobSource = profile.insertProfileJobDSN(job, "crm", "DSN=crm", "N")) > 0 &&
      (jobTable = profile.insertProfileJobTable(job, jobSource, "", "sales", "CUSTOMERS", "", "",
                                                "", 1, "", "", "", 0, 0, 0, "", 0, 0, "")) > 0 &&
      profile.insertProfileJobField(job, jobSource, jobTable, "CUSTNO", "N", 1) > 0 &&
      profile.insertProfileJobField(job, jobSource, jobTable, "EMAIL", "N", 2) > 0 &&
      profile.insertReport(job, 0, "Customers", now, "demo", &report) &&
      profile.insertJob("nightly profile", now, report, &run) &&
      profile.insertDataSource(run, "crm", "DSN=crm", "N", &source) &&
      profile.insertTable(source, "", "sales", "CUSTOMERS", "", "", "", 0, &table) &&
      profile.insertField(source, table, "CUSTNO", "I", &customer) &&
      profile.insertField(source, table, "EMAIL", "S", &email);
  // Count, unique count, null count for each field.
  const int metrics[2][3] = {{1000, 1000, 0}, {1000, 961, 12}};
  const int fields[2] = {customer, email};
  for (int f = 0; ok && f < 2; ++f)
    for (int m = 0; ok && m < 3; ++m)
      ok = profile.setFieldMetric(fields[f], m, ZrbDatavar(metrics[f][m]));
  ok = profile.endTransaction(ok) && ok;
  std::string line;
  ReposCursorPtr read(ok ? profile.getFields(run, -1, -1, 3) : nullptr);
  while (read != nullptr && read->next() == kReposCursorRow) {
    line += (line.empty() ? "" : ", ") + read->getString(1).str() + " (count " +
            read->getString(3).str() + ", unique " + read->getString(4).str() + ", null " +
            read->getString(5).str() + ")";
  }
  if (!ok || line.empty()) {
    std::printf("  profiling run not stored: %s\n", profile.getErrorMessage().c_str());
    return false;
  }
  std::printf("  profile job %d \"Customers nightly\", run %d on sales.CUSTOMERS: %s\n", job, run,
              line.c_str());
  return true;
}

// The uuid the demo gives its rule; an export names the document after it.
constexpr const char* kRuleUuid = "demo-rule-email-present";

// A business rule and the monitoring task that checks it; the rule's id into *rule.
bool defineRuleAndTask(CommonRepositoryDataAccess& common, MonitorRepositoryDataAccess& monitor,
                       int* rule) {
  *rule = common.insertRule("Email present", "ROW", "NOT ISBLANK(`EMAIL`)", "Contact", "", "demo",
                            kRuleUuid, 0, "", "Email present");
  int task = -1;
  if (*rule <= 0 ||
      !monitor.insertTask("Nightly checks", "NIGHTLY", "demo", 0, "", "Nightly checks", &task) ||
      !monitor.insertTaskRuleWithDefaults(task, *rule)) {
    std::printf("  rule or task not stored: %s %s\n", common.getErrorMessage().c_str(),
                monitor.getErrorMessage().c_str());
    return false;
  }
  std::printf("  rule %d \"Email present\" is checked by task %d (NIGHTLY)\n", *rule, task);
  return true;
}

// Records through the impact analysis that the rule reads the field EMAIL, and asks it what uses
// the field.
bool askWhatUsesTheField(RepositoryImpactAnalysis& impact, int rule) {
  ZrReleasePtr<ZrResource> field(
      impact.createResource("EMAIL", "Field", "crm/sales/CUSTOMERS/EMAIL"));
  ZrReleasePtr<ZrResource> user(
      impact.getObjectResource("", "Rule", "Email present", std::to_string(rule).c_str(), ""));
  ZrReleasePtr<ZrResourceList> uses(impact.createResourceList());
  if (field == nullptr || user == nullptr || uses == nullptr || !uses->addResource()) {
    std::printf("  lineage not stored: %s\n", impact.getLastError().c_str());
    return false;
  }
  uses->setResource(0, field.get());
  if (!impact.setResourceDependencies(user.get(), uses.get())) {
    std::printf("  lineage not stored: %s\n", impact.getLastError().c_str());
    return false;
  }
  ZrReleasePtr<ZrResourceList> users(impact.getUsedByResources(field.get()));
  std::string line;
  while (users != nullptr && users->next()) {
    ZrResource* used = users->getResource();
    line +=
        (line.empty() ? "" : ", ") + used->getType().str() + " \"" + used->getName().str() + "\"";
  }
  std::printf("  field EMAIL is used by: %s\n", line.empty() ? "nothing" : line.c_str());
  return !line.empty();
}

// Exports the rule as a document and imports it at a path of a second, new file repository,
// whose import/export manager and common store are obtained once and released before it.
bool copyRuleToNewRepository(RepositoryAdmin& admin, RepositoryImportExportManager& documents,
                             int rule, const std::string& work) {
  ZrbString document, error;
  if (!documents.exportObject(rule, "Rule", kRuleUuid, document, error, nullptr)) {
    std::printf("  rule not exported: %s\n", error.c_str());
    return false;
  }
  const std::string path = work + "/shared.db";
  Repository* second = nullptr;
  if (!admin.createFileRepository(path.c_str()) ||
      (second = admin.openFileRepository(path.c_str(), true)) == nullptr) {
    std::printf("  cannot create or open %s: %s\n", path.c_str(), admin.getErrorMessage().c_str());
    return false;
  }
  RepositoryImportExportManager* imports = second->getImportExportManager();
  CommonRepositoryDataAccess* common = second->getCommonDataAccess();
  bool ok = imports != nullptr && common != nullptr &&
            imports->importObjectAtPath("/Email present", document, error);
  int copied = -1;
  if (ok) {
    ReposCursorPtr found(common->findRule(-1, "Email present", ""));
    if (found != nullptr && found->next() == kReposCursorRow) copied = found->getInt(0);
    ok = copied > 0;
  }
  if (ok) {
    std::printf(
        "  rule exported as a document (%zu bytes), imported at /Email present of %s as "
        "rule %d\n",
        document.length(), path.c_str(), copied);
  } else {
    std::printf("  rule not imported: %s\n",
                error.isEmpty() ? second->getErrorMessage().c_str() : error.c_str());
  }
  if (imports != nullptr) imports->release();
  if (common != nullptr) common->release();
  second->release();
  return ok;
}

// Passes the changes the library posted on to the repository's event queue, as this instance,
// and reads them back as another instance would.
bool shareChanges(RepositoryEventQueueManager& events, const PostedChanges& posted) {
  ZrbString error;
  for (size_t i = 0; i < posted.subjects.size(); ++i) {
    int id = -1;
    if (!events.addEvent(posted.subjects[i].c_str(), posted.changeTypes[i], "", "demo editor", id,
                         error)) {
      std::printf("  event not queued: %s\n", error.c_str());
      return false;
    }
  }
  ReposCursorPtr read(events.getEventsSince(0, 0.0, "demo viewer", error));
  std::string line;
  int count = 0;
  while (read != nullptr && read->next() == kReposCursorRow) {
    ++count;
    line += (line.empty() ? "" : ", ") + read->getString(1).str() + " " + read->getString(2).str();
  }
  if (read == nullptr) {
    std::printf("  event queue not read: %s\n", error.c_str());
    return false;
  }
  std::printf("  event queue as another instance reads it: %d events (%s)\n", count, line.c_str());
  return count > 0;
}

// Files work of its own in a new folder: an exploration project and a field mapping, listed back
// through the metadata store; then a reference-data account and an NCOA list owner, whose tables
// come from the table sets the library found by itself.
bool fileMoreWork(Handouts& h) {
  int folder = -1, project = -1, mapping = -1, account = -1, owner = -1;
  ZrbString error;
  if (!h.folders->createFolder(0, "Contact data", folder)) {
    std::printf("  folder not created: %s\n", h.folders->getLastError().c_str());
    return false;
  }
  if (!h.explorer->insertProject("Customer exploration", "what the CRM holds", "demo", "", folder,
                                 &project) ||
      !h.mappings->createMapping(&error, "CRM to warehouse", "customer numbers", "demo", folder,
                                 &mapping)) {
    std::printf("  project or mapping not stored: %s %s\n", h.explorer->getErrorMessage().c_str(),
                error.c_str());
    return false;
  }
  ZrbString path, name;
  h.folders->getFolderPath(folder, path, name);
  std::string line;
  ReposCursorPtr filed(h.metadata->getFolderObjects(folder));
  while (filed != nullptr && filed->next() == kReposCursorRow)
    line += (line.empty() ? "" : ", ") + filed->getString(0).str() + " \"" +
            filed->getString(3).str() + "\"";
  std::printf("  folder %d \"%s\" holds %s; field mapping %d \"CRM to warehouse\" filed there\n",
              folder, path.c_str(), line.empty() ? "nothing" : line.c_str(), mapping);
  if (!h.refdata->insertAccount("demo", "USER", "", "demo@example.org", "", "", "", -1, &account)) {
    std::printf("  account not stored: %s\n", h.refdata->getErrorMessage().c_str());
    return false;
  }
  if (!h.ncoa->insertListOwner("Demo Mailers", "1 Main Street", "Springfield", "IL", "62701", "",
                               "", "", "", "", "", "", "", "", "", 0, "", "",
                               ZrbDate::currentDate(), &owner)) {
    std::printf("  list owner not stored: %s\n", h.ncoa->getErrorMessage().c_str());
    return false;
  }
  std::printf("  reference-data account %d \"demo\", NCOA list owner %d \"Demo Mailers\"\n",
              account, owner);
  return !line.empty();
}

// The main job: creates a file repository, stores a profiling run, defines a rule and the task
// that checks it, exports the rule and imports it into a second new repository, asks the impact
// analysis what uses a field, reads the event queue, files more work in a folder and keeps a
// setting. Every store and service is obtained once and released before the repository.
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
  int version = 0;
  repository->getRepositoryType(nullptr, nullptr, &version, nullptr);
  std::printf("  created and opened %s (version %d)\n", path.c_str(), version);

  PostedChanges posted;
  ZrRepositoryEventManager manager{&posted, &recordChange, nullptr, nullptr};
  lib.setEventManager(&manager);

  Handouts handouts(*repository);
  ok = handouts.complete();
  if (!ok)
    std::printf("  a store or service is missing: %s\n", repository->getErrorMessage().c_str());
  int rule = -1;
  ok = ok && storeProfilingRun(*handouts.profile, ZrbDate::currentDate().asDouble());
  ok = ok && defineRuleAndTask(*handouts.common, *handouts.monitor, &rule);
  // The import's change belongs to the second repository, not to this one's queue.
  posted.paused = true;
  ok = ok && copyRuleToNewRepository(*admin, *handouts.documents, rule, work);
  posted.paused = false;
  ok = ok && askWhatUsesTheField(*handouts.impact, rule);
  lib.setEventManager(nullptr);
  ok = ok && shareChanges(*handouts.events, posted);
  ok = ok && fileMoreWork(handouts);

  ZrbString region("(none)");
  const bool kept =
      repository->setKeyValue("REGION", "Zürich") && repository->getKeyValue("REGION", region);
  std::printf("  setting REGION = %s\n", region.c_str());
  ok = ok && kept;

  handouts.release();
  repository->release();
  admin->release();
  std::printf("  every store and service released, then the repository\n");
  if (!ok) std::printf("  failed\n");
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s <path of libzrrepos.so> <work folder> <log file>\n", argv[0]);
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
      !bind(handle, "getRepositoryAdminError", lib.adminError) ||
      !bind(handle, "zrSetRepositoryEventManager", lib.setEventManager) ||
      !bind(handle, "zrGetLibraryVersion", lib.libraryVersion)) {
    dlclose(handle);
    return 1;
  }
  std::printf("Loaded %s, version %s\n", argv[1], lib.libraryVersion());

  const std::string work = argv[2];
  std::printf("Configuration (nothing set: the table sets are found beside the library):\n");
  std::printf("  ZREXEC_HOME = %s\n", option(lib, "ZREXEC_HOME").c_str());
  std::printf("  REPOS/TABLE_LIST_PATH = %s\n", option(lib, "REPOS/TABLE_LIST_PATH").c_str());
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
  // Back to warnings: at level 2 every statement the repository runs would be traced. The library
  // logs every failed statement at level 5, also the probes whose failure it expects (a new
  // repository has no INFO table yet), so its log goes to a file and not between the lines here.
  lib.logSetLevel(nullptr, 4);
  lib.configSet("LOG/FILE", argv[3]);
  std::printf("  the library's own log goes to %s\n", argv[3]);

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
