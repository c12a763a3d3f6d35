// A host's whole path through a repository: this program includes only zorvanex.h and links only
// libzrrepos.so. It creates a file repository, opens it directly and through the connection
// library, obtains every store and service once, keeps a setting, and releases everything before
// the repository and the administration object.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host_folder.h"
#include "zorvanex/zorvanex.h"

namespace {

// One getter: obtains its object, ends it with its own release; false when none was handed out.
struct Handout {
  const char* getter;
  std::function<bool(Repository&)> obtainAndRelease;
};

template <typename T>
Handout handout(const char* getter, T* (Repository::*get)()) {
  return Handout{getter, [get](Repository& repository) {
                   T* made = (repository.*get)();
                   if (made == nullptr) return false;
                   made->release();
                   return true;
                 }};
}

const std::vector<Handout>& handouts() {
  static const std::vector<Handout> all = {
      handout("getCommonDataAccess", &Repository::getCommonDataAccess),
      handout("getProfileDataAccess", &Repository::getProfileDataAccess),
      handout("getExplorerDataAccess", &Repository::getExplorerDataAccess),
      handout("getMetadataDataAccess", &Repository::getMetadataDataAccess),
      handout("getMonitorDataAccess", &Repository::getMonitorDataAccess),
      handout("getRefDataDataAccess", &Repository::getRefDataDataAccess),
      handout("getNCOADataAccess", &Repository::getNCOADataAccess),
      handout("getFolderManager", &Repository::getFolderManager),
      handout("getImpactAnalysis", &Repository::getImpactAnalysis),
      handout("getEventQueueManager", &Repository::getEventQueueManager),
      handout("getFieldMappingAdmin", &Repository::getFieldMappingAdmin),
      handout("getImportExportManager", &Repository::getImportExportManager),
  };
  return all;
}

struct Opening {
  const char* name;
  const char* forceFileBased;  // the REPOS/FORCE_FILE_BASED option while the file is opened
  int isDatabase;
};

TEST(HostRepository, EveryStoreAndServiceIsObtainedAndReleasedBeforeTheRepository) {
  HostFolder folder("zrhostrepo");
  ASSERT_TRUE(folder.ok());
  RepositoryAdmin* admin = createRepositoryAdmin(0, folder.file("repos.lst").c_str());
  ASSERT_NE(nullptr, admin) << getRepositoryAdminError();
  DummyCallback quiet;
  admin->setStatusCallback(&quiet);
  const std::string path = folder.file("host.db");
  ASSERT_TRUE(admin->createFileRepository(path.c_str())) << admin->getErrorMessage().str();

  for (const Opening& opening :
       {Opening{"directly", "true", 0}, Opening{"through the connection library", "false", 1}}) {
    SCOPED_TRACE(opening.name);
    ASSERT_EQ(0, zrConfigSet("REPOS/FORCE_FILE_BASED", opening.forceFileBased));
    Repository* repository = admin->openFileRepository(path.c_str(), true);
    zrConfigUnset("REPOS/FORCE_FILE_BASED");
    ASSERT_NE(nullptr, repository) << admin->getErrorMessage().str();
    int isDatabase = -1;
    repository->getRepositoryType(&isDatabase, nullptr, nullptr, nullptr);
    EXPECT_EQ(opening.isDatabase, isDatabase);

    for (const Handout& h : handouts()) {
      SCOPED_TRACE(h.getter);
      EXPECT_TRUE(h.obtainAndRelease(*repository)) << repository->getErrorMessage().str();
      EXPECT_FALSE(repository->getErrorMessage().startsWith("RL1362:"));
    }
    const std::string value = std::string("kept ") + opening.name;
    ZrbString read;
    EXPECT_TRUE(repository->setKeyValue("HOST_SETTING", value.c_str()));
    EXPECT_TRUE(repository->getKeyValue("HOST_SETTING", read));
    EXPECT_EQ(value, read.str());
    repository->release();
  }
  admin->release();
}

}  // namespace
