// A host that copies one repository into another, for the kill and memory tests of copies:
//   zr_copy_helper <source file> <target file> <line> <descriptor>
// counts the statement lines the copy traces; when line <line> comes it writes one byte to the
// open descriptor, so the test can kill it there. With line 0 it writes the number of lines of the
// whole copy (decimal) once the copy is over.
//   zr_copy_helper peak <source> <source owner> <target> <target owner>
// copies and prints "peak <kB>", the process's peak resident size at the end. A repository is a
// file path when its owner is "-", else a connection text with that owner.
// Exit code 0 when the copy went through, 1 when it failed (the reason on stderr), 2 on wrong
// arguments.

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "zorvanex/zorvanex.h"

namespace {

void writeAll(int descriptor, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(descriptor, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    done += static_cast<size_t>(written);
  }
}

long peakKilobytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  }
  return -1;
}

class LineCounter final : public RepositoryStatusCallback {
 public:
  LineCounter(long signalAt, int descriptor) : signalAt_(signalAt), descriptor_(descriptor) {}
  bool status(const ZrbString&) override { return true; }
  void trace(const ZrbString&) override {
    if (++lines_ == signalAt_) writeAll(descriptor_, "k");
  }
  long lines() const { return lines_; }

 private:
  long signalAt_;
  int descriptor_;
  long lines_ = 0;
};

Repository* openRepository(RepositoryAdmin& admin, const std::string& place,
                           const std::string& owner) {
  return owner == "-" ? admin.openFileRepository(ZrbString(place), true)
                      : admin.openRepository(ZrbString(place), ZrbString(owner), true);
}

// Copies source into target through admin; the reason of a failure goes to stderr.
bool copy(RepositoryAdmin& admin, const std::string& source, const std::string& sourceOwner,
          const std::string& target, const std::string& targetOwner) {
  ZrReleasePtr<Repository> from(openRepository(admin, source, sourceOwner));
  ZrReleasePtr<Repository> to(openRepository(admin, target, targetOwner));
  const bool copied =
      from != nullptr && to != nullptr && admin.copyRepository(from.get(), to.get());
  if (!copied) std::cerr << admin.getErrorMessage().str() << "\n";
  return copied;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::string(argv[1]) == "peak") {
    bool copied = false;
    {
      ZrReleasePtr<RepositoryAdmin> admin(
          createRepositoryAdmin(kRepositoryAdminNoListFile, nullptr));
      if (admin == nullptr) return 1;
      copied = copy(*admin, argv[2], argv[3], argv[4], argv[5]);
    }
    std::cout << "peak " << peakKilobytes() << "\n";
    return copied ? 0 : 1;
  }
  if (argc != 5) return 2;
  char* end = nullptr;
  const long signalAt = std::strtol(argv[3], &end, 10);
  const long descriptor = std::strtol(argv[4], &end, 10);
  if (signalAt < 0 || descriptor < 0) return 2;
  LineCounter counter(signalAt, static_cast<int>(descriptor));
  bool copied = false;
  {
    ZrReleasePtr<RepositoryAdmin> admin(createRepositoryAdmin(kRepositoryAdminNoListFile, nullptr));
    if (admin == nullptr) return 1;
    // The target repository traces its distribution tables to the callback it was opened with.
    admin->setStatusCallback(&counter);
    copied = copy(*admin, argv[1], "-", argv[2], "-");
    admin->setStatusCallback(nullptr);
  }
  if (signalAt == 0) writeAll(static_cast<int>(descriptor), std::to_string(counter.lines()));
  return copied ? 0 : 1;
}
