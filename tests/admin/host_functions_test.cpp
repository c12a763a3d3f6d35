// Every free function the public headers declare, called the way a host calls it: through
// zorvanex.h and libzrrepos.so alone. zr_host_declarations (ctest) checks that each function
// declared under include/ is exported by the library and called here.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "zorvanex/zorvanex.h"

namespace {

// A path in the system temp folder (TMPDIR), named after this process.
std::string tempPath(const char* name) {
  return (std::filesystem::temp_directory_path() /
          ("zrhost-" + std::to_string(::getpid()) + "-" + name))
      .string();
}

TEST(HostFunctions, ValueHelpers) {
  EXPECT_STREQ(zrbTypeToString(ZRB_TYPE_DATE), "date");
  EXPECT_EQ(zrbTypeFromString(" Integer "), ZRB_TYPE_INTEGER);
  EXPECT_EQ(zrbTypeFromString("nonsense"), ZRB_TYPE_NONE);
  bool ok = false;
  EXPECT_TRUE(zrbParseBool("Yes", &ok));
  EXPECT_TRUE(ok);
  EXPECT_FALSE(zrbParseBool("maybe", &ok));
  EXPECT_FALSE(ok);
  EXPECT_EQ(zrbToLower(U'\u00C4'), U'\u00E4');
  EXPECT_EQ(zrbToUpper(U'a'), U'A');
}

// The loaded image and the headers agree on the one project version, in both forms.
TEST(HostFunctions, LibraryVersion) {
  ASSERT_NE(zrGetLibraryVersion(), nullptr);
  EXPECT_STREQ(zrGetLibraryVersion(), ZORVANEX_VERSION_TEXT);
  EXPECT_EQ(std::string(zrGetLibraryVersion()), std::to_string(ZORVANEX_VERSION_MAJOR) + "." +
                                                    std::to_string(ZORVANEX_VERSION_MINOR) + "." +
                                                    std::to_string(ZORVANEX_VERSION_PATCH));
}

TEST(HostFunctions, Configuration) {
  char buffer[16] = {};
  ASSERT_EQ(zrConfigSet("HOST/TEST", "value"), 0);
  EXPECT_EQ(zrConfigGet("host/test", buffer, sizeof buffer), 5);
  EXPECT_STREQ(buffer, "value");
  ASSERT_EQ(zrConfigMask("HOST/TEST"), 0);
  EXPECT_EQ(zrConfigGet("HOST/TEST", buffer, sizeof buffer), -1);
  ASSERT_EQ(zrConfigUnset("HOST/TEST"), 0);
  EXPECT_EQ(zrConfigSet(nullptr, "x"), -1);
  EXPECT_EQ(zrConfigReload(), 0);
  ASSERT_EQ(zrConfigSetUnavailable(1), 0);
  EXPECT_EQ(zrConfigGet("BASE/VALTORIN", buffer, sizeof buffer), -1);
  ASSERT_EQ(zrConfigSetUnavailable(0), 0);
  EXPECT_EQ(zrConfigGet("BASE/VALTORIN", buffer, sizeof buffer), 4);
}

TEST(HostFunctions, LogAndMessages) {
  std::vector<std::string> records;
  auto sink = [](void* context, const char* logger, int, const char*, int, const char* text) {
    static_cast<std::vector<std::string>*>(context)->push_back(std::string(logger) + " " + text);
  };
  ASSERT_EQ(zrLogSetCallback(sink, &records), 0);
  EXPECT_EQ(zrLogSetLevel("HOST.Test", 1), 0);
  EXPECT_EQ(zrLogWrite("HOST.Test", 2, "hello"), 0);
  EXPECT_EQ(zrLogSetCallback(nullptr, nullptr), 0);
  EXPECT_EQ(records, std::vector<std::string>{"HOST.Test hello"});

  char text[256] = {};
  EXPECT_GT(zrGetMessageText("Repository Library", 1296, text, sizeof text), 0);
  EXPECT_EQ(std::string(text).rfind("RL1296:", 0), 0u) << text;
  EXPECT_EQ(zrGetMessageText("No Such Catalogue", 1296, text, sizeof text), -1);
}

// A connection handle is released by the host through the exported function; a SQLite file opened
// directly hands out none, and releasing none does nothing. (A server's handle is released by
// zr_install_connection_handle and zr_repository_open_tests.)
TEST(HostFunctions, ConnectionHandleRelease) {
  zrReleaseConnectionHandle(nullptr);
  const std::string file = tempPath("handle.db");
  ZrReleasePtr<RepositoryAdmin> admin(createRepositoryAdmin(kRepositoryAdminNoListFile, nullptr));
  ASSERT_NE(admin, nullptr) << getRepositoryAdminError();
  ASSERT_TRUE(admin->createFileRepository(file.c_str())) << admin->getErrorMessage().str();
  Repository* repository = admin->openFileRepository(file.c_str(), true);
  ASSERT_NE(repository, nullptr) << admin->getErrorMessage().str();
  DacConnection* handle = repository->getConnectionHandle();
  EXPECT_EQ(handle, nullptr);
  zrReleaseConnectionHandle(handle);
  repository->release();
  ::unlink(file.c_str());
}

TEST(HostFunctions, RegistryEventsReportAndSpecification) {
  EXPECT_EQ(zrRegisterRepository("hostrepo", ZR_REPOSITORY_FILE, tempPath("r.db").c_str(), ""), 0);
  EXPECT_EQ(zrUnregisterRepository("hostrepo"), 0);
  EXPECT_EQ(zrUnregisterRepository("hostrepo"), -1);
  EXPECT_EQ(zrClearRepositoryRegistry(), 0);

  ZrRepositoryEventManager manager{};
  EXPECT_EQ(zrSetRepositoryEventManager(&manager), 0);
  EXPECT_EQ(zrSetRepositoryEventManager(nullptr), 0);

  const std::string report = tempPath("schema.txt");
  EXPECT_EQ(writeRepositorySchemaInfo(report.c_str(), true, false, true), 0);
  EXPECT_EQ(::access(report.c_str(), R_OK), 0);
  ::unlink(report.c_str());

  ZrTableCreateNS::ZrCreateSpecDocPtr spec(getTableCreationSpec());
  ASSERT_NE(spec, nullptr);
  EXPECT_FALSE(spec->load(ZrbString(tempPath("missing.xml"))));
  EXPECT_FALSE(spec->getErrorMessage().view().empty());

  ZrReleasePtr<RepositoryAdmin> admin(createRepositoryAdmin(0, nullptr));
  EXPECT_EQ(admin, nullptr);
  EXPECT_STRNE(getRepositoryAdminError(), "");
}

}  // namespace
