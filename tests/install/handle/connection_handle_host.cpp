// A host built against the installed headers alone that takes the connection handle of a
// PostgreSQL repository and releases it: five times it opens the repository under an application
// name of its own, takes getConnectionHandle(), releases the repository (the handle keeps the
// session: one is left) and then the handle (none is left), counting the sessions of that name in
// pg_stat_activity through a second repository opened without it.
//   connection_handle_host <connection text> <owner>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "zorvanex/zorvanex.h"

namespace {

// The sessions of application, -1 when the count cannot be read. A session's server process
// leaves the list a moment after its client closed it: the count is read again, for up to two
// minutes (a bound that only a hang reaches), until it is expected.
int sessionsOf(Repository& watcher, const std::string& application, int expected) {
  const ZrbDatavar name(application.c_str());
  int sessions = -1;
  for (int attempt = 0; attempt < 2400; ++attempt) {
    if (attempt > 0) ::usleep(50 * 1000);
    ZrbString error;
    ZrReleasePtr<ReposDataAccessCursor> count(watcher.selectWithParameters(
        "SELECT COUNT(*) FROM pg_stat_activity WHERE application_name = ?", &error, {&name, 1}));
    if (count == nullptr || count->next() != kReposCursorRow) {
      std::fprintf(stderr, "count of sessions: %s\n", error.str().c_str());
      return -1;
    }
    sessions = count->getInt(0);
    if (sessions == expected) break;
  }
  return sessions;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <connection text> <owner>\n", argv[0]);
    return 2;
  }
  const std::string connection = argv[1];
  const std::string owner = argv[2];
  const std::string application = "zrhandle" + std::to_string(::getpid());
  const std::string named = connection + ";CONNINFO={application_name=" + application + "}";
  ZrReleasePtr<RepositoryAdmin> admin(createRepositoryAdmin(kRepositoryAdminNoListFile, nullptr));
  if (admin == nullptr) {
    std::fprintf(stderr, "createRepositoryAdmin: %s\n", getRepositoryAdminError());
    return 1;
  }
  ZrReleasePtr<Repository> watcher(admin->openRepository(connection.c_str(), owner.c_str(), false));
  if (watcher == nullptr) {
    std::fprintf(stderr, "open: %s\n", admin->getErrorMessage().str().c_str());
    return 1;
  }
  bool ok = true;
  for (int round = 1; round <= 5; ++round) {
    Repository* repository = admin->openRepository(named.c_str(), owner.c_str(), false);
    if (repository == nullptr) {
      std::fprintf(stderr, "open %d: %s\n", round, admin->getErrorMessage().str().c_str());
      return 1;
    }
    DacConnection* handle = repository->getConnectionHandle();
    repository->release();
    const int held = sessionsOf(*watcher, application, 1);
    zrReleaseConnectionHandle(handle);
    const int left = sessionsOf(*watcher, application, 0);
    std::printf("round %d: handle %s, %d session(s) while the handle is held, %d after\n", round,
                handle != nullptr ? "taken" : "missing", held, left);
    ok = ok && handle != nullptr && held == 1 && left == 0;
  }
  std::printf("%s\n", ok ? "no session left" : "sessions left");
  return ok ? 0 : 1;
}
