// A host that writes or reads one table file, for the memory tests of table files:
//   zr_table_file_helper export <repository> <owner> <field id> <folder>
//   zr_table_file_helper import <repository> <owner> <file>
//   zr_table_file_helper write <repository> <owner> <table> <other table> <first number>
// <repository> is a file path when <owner> is "-", else a connection text with that owner. The
// export drops the table once its file is written. It prints "peak <kB>", the process's peak
// resident size at the end; exit code 0 when the call went through, 1 when it failed (the reason
// on stderr), 2 on wrong arguments. The writer takes commands on its standard input: after "go"
// it writes rows numbered from <first number> on, into the two tables in turn (writeTableRow),
// one line "<number> <table 0|1> <committed 0|1> <began> <ended>" each, until the next command;
// after "pause" it prints "paused" and waits for the next one. It ends with its standard input:
// exit code 0, or 1 when the repository does not open.

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "tests/admin/table_writer.h"
#include "zorvanex/zorvanex.h"

namespace {

// The test's next command on the standard input: "go" or "pause"; empty when it has ended.
std::string nextCommand() {
  char line[64];
  if (std::fgets(line, sizeof line, stdin) == nullptr) return {};
  std::string command(line);
  while (!command.empty() && (command.back() == '\n' || command.back() == '\r')) {
    command.pop_back();
  }
  return command.empty() ? std::string("?") : command;
}

// Whether a command waits on the standard input (or it has ended).
bool commandWaits() {
  pollfd in{STDIN_FILENO, POLLIN, 0};
  return ::poll(&in, 1, 0) != 0;
}

int writeRows(Repository& repository, const std::string tables[2], int64_t first) {
  ZrReleasePtr<CommonRepositoryDataAccess> store(repository.getCommonDataAccess());
  if (store == nullptr) return 1;
  int64_t number = first;
  for (std::string command = nextCommand(); !command.empty(); command = nextCommand()) {
    if (command != "go") continue;
    while (!commandWaits()) {
      const int table = static_cast<int>(number % 2);
      const TableWrite write = writeTableRow(repository, *store, tables[table], table, number++);
      std::printf("%lld %d %d %lld %lld\n", static_cast<long long>(write.number), write.table,
                  write.committed ? 1 : 0, static_cast<long long>(write.began),
                  static_cast<long long>(write.ended));
      std::fflush(stdout);
    }
    std::printf("paused\n");
    std::fflush(stdout);
  }
  return 0;
}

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
  if ((operation == "export" && argc != 6) || (operation == "import" && argc != 5) ||
      (operation == "write" && argc != 7)) {
    return 2;
  }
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
    if (operation == "write") {
      const std::string tables[2] = {argv[4], argv[5]};
      return writeRows(*repository, tables, std::strtoll(argv[6], nullptr, 10));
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
