// A host that writes or reads one table file, for the memory tests of table files:
//   zr_table_file_helper export <repository> <owner> <field id> <folder>
//   zr_table_file_helper import <repository> <owner> <file>
// <repository> is a file path when <owner> is "-", else a connection text with that owner. The
// export drops the table once its file is written. It prints "peak <kB>", the process's peak
// resident size at the end; exit code 0 when the call went through, 1 when it failed (the reason
// on stderr), 2 on wrong arguments.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "zorvanex/zorvanex.h"

namespace {

long peakKilobytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) return 2;
  const std::string operation = argv[1];
  const std::string owner = argv[3];
  if ((operation == "export" && argc != 6) || (operation == "import" && argc != 5)) return 2;
  bool done = false;
  {
    ZrReleasePtr<RepositoryAdmin> admin(createRepositoryAdmin(kRepositoryAdminNoListFile, nullptr));
    if (admin == nullptr) return 1;
    ZrReleasePtr<Repository> repository(
        owner == "-" ? admin->openFileRepository(ZrbString(argv[2]), false)
                     : admin->openRepository(ZrbString(argv[2]), ZrbString(owner), false));
    if (repository == nullptr) {
      std::cerr << admin->getErrorMessage().str() << "\n";
      return 1;
    }
    if (operation == "export") {
      const unsigned id = static_cast<unsigned>(std::strtoul(argv[4], nullptr, 10));
      done = repository->exportFrequencyTables(id, id + 1, ZrbString(argv[5]), true);
    } else {
      done = repository->importTable(ZrbString(argv[4]));
    }
    if (!done) std::cerr << repository->getErrorMessage().str() << "\n";
  }
  std::cout << "peak " << peakKilobytes() << "\n";
  return done ? 0 : 1;
}
