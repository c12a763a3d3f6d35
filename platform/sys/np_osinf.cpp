#include "platform/sys/np_osinf.h"

#include <errno.h>
#include <pwd.h>
#include <unistd.h>

#include <mutex>
#include <vector>

namespace {

constexpr size_t kMaxUserNameBytes = 255;
// getpwuid_r reports ERANGE when its buffer is too small; the buffer grows up to this size.
constexpr size_t kMaxLookupBuffer = 1 << 20;

}  // namespace

bool np_osinf_user(std::string& name) {
  name.clear();
  long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<size_t>(suggested) : 16384);
  for (;;) {
    struct passwd entry;
    struct passwd* found = nullptr;
    int error = getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found);
    if (error == ERANGE && buffer.size() < kMaxLookupBuffer) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (error != 0 || found == nullptr || found->pw_name == nullptr) return false;
    name = found->pw_name;
    return !name.empty();
  }
}

ZrbString getCurrentUserName() {
  // Events and upgrade steps stamp the user on every row; the user database (possibly a
  // directory service) is asked once per effective user instead.
  static std::mutex mutex;
  static uid_t cachedFor = static_cast<uid_t>(-1);
  static bool cached = false;
  static std::string cachedName;
  const uid_t user = geteuid();
  std::lock_guard<std::mutex> hold(mutex);
  if (!cached || cachedFor != user) {
    std::string name;
    if (!np_osinf_user(name)) name.clear();
    cachedName = ZrbString(name).truncateBytes(kMaxUserNameBytes).str();
    cachedFor = user;
    cached = true;
  }
  return ZrbString(cachedName);
}
