// A host's view of the administration object: this program includes only zorvanex.h and links
// only libzrrepos.so, so every call below has to be reachable through the exported surface.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host_folder.h"
#include "zorvanex/zorvanex.h"

namespace {

// Takes one repository list through its life: a refused creation, two entries added, a duplicate
// refused, a default set, the list read back, an entry removed. The test then compares the list
// file byte for byte, which is why it is read in binary mode: text mode could alter the \r\n line
// ends.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

TEST(AdminHost, ManagesTheRepositoryListThroughTheSharedLibrary) {
  // Without a list path there is no object to ask, so the reason comes from a free function.
  EXPECT_EQ(nullptr, createRepositoryAdmin(0, nullptr));
  EXPECT_STREQ("No repository config file specified", getRepositoryAdminError());

  HostFolder folder("zrhost");
  ASSERT_TRUE(folder.ok());
  const std::string list = folder.file("repos.lst");
  RepositoryAdmin* admin = createRepositoryAdmin(0, list.c_str());
  ASSERT_NE(nullptr, admin);
  DummyCallback quiet;
  admin->setStatusCallback(&quiet);

  EXPECT_TRUE(admin->addRepository(folder.file("a.db").c_str(), "", "alpha", true));
  EXPECT_TRUE(admin->addRepository(folder.file("b.db").c_str(), "", "beta", true));
  // Names are compared without regard to case, so "ALPHA" collides with "alpha" even though its
  // file differs.
  EXPECT_FALSE(admin->addRepository(folder.file("c.db").c_str(), "", "ALPHA", true));
  EXPECT_EQ(0u, admin->getErrorMessage().view().find("RL1305:"));
  EXPECT_TRUE(admin->setDefaultRepository("beta"));

  // The refresh comes before the loop, which then takes one entry per call until false.
  ASSERT_TRUE(admin->refreshRepositoryList(false, false));
  std::vector<std::string> listed;
  ZrbString name, connection, owner, status, versionText;
  bool isDefault = false, isFileBased = false;
  while (admin->getNextRepository(name, isDefault, connection, owner, status, versionText,
                                  isFileBased)) {
    listed.push_back(name.str() + (isDefault ? "*" : "") + (isFileBased ? " file " : " db ") +
                     connection.str());
  }
  EXPECT_EQ((std::vector<std::string>{"alpha file " + folder.file("a.db"),
                                      "beta* file " + folder.file("b.db")}),
            listed);

  EXPECT_TRUE(admin->removeRepository("alpha"));
  // Removing alpha leaves beta as the default.
  EXPECT_EQ("$defaultrepos='beta'\r\n'beta'='" + folder.file("b.db") + "' '' 'F'\r\n",
            readFile(list));
  admin->release();
}

}  // namespace
