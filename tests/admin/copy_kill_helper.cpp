// A host that copies one file repository into another, for the kill test of copies:
//   zr_copy_kill_helper <source file> <target file> <line> <descriptor>
// It counts the statement lines the copy traces; when line <line> comes it writes one byte to
// the open descriptor, so the test can kill it there. With line 0 it writes the number of lines
// of the whole copy (decimal) once the copy is over. Exit code 0 when the copy went through, 1
// when it failed, 2 on wrong arguments.

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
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

}  // namespace

int main(int argc, char** argv) {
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
    ZrReleasePtr<Repository> from(admin->openFileRepository(ZrbString(argv[1]), true));
    ZrReleasePtr<Repository> to(admin->openFileRepository(ZrbString(argv[2]), true));
    copied = from != nullptr && to != nullptr && admin->copyRepository(from.get(), to.get());
    to.reset();
    from.reset();
    admin->setStatusCallback(nullptr);
  }
  if (signalAt == 0) writeAll(static_cast<int>(descriptor), std::to_string(counter.lines()));
  return copied ? 0 : 1;
}
