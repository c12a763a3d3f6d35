// The exported entry points that create the administration object and report why that failed.

#include <cstring>
#include <mutex>
#include <new>

#include "admin/repository_admin_impl.h"
#include "platform/messages/zrb_messages.h"
#include "zorvanex/zr_repository_admin.h"

namespace {

constexpr size_t kAdminErrorSize = 256;

// The last creation failure of the process. Threads write and read it only under the mutex, and
// each reader gets a copy of its own, so no caller ever sees a half-written text.
std::mutex gAdminErrorMutex;
char gAdminError[kAdminErrorSize];

void setAdminError(const ZrbString& text) {
  // At most 255 bytes, never splitting a character; the rest stays zero.
  ZrbString cut = text.truncateBytes(kAdminErrorSize - 1);
  std::lock_guard<std::mutex> lock(gAdminErrorMutex);
  std::memset(gAdminError, 0, sizeof(gAdminError));
  std::memcpy(gAdminError, cut.c_str(), cut.length());
}

// For failures that may come from a lack of memory themselves: gives up quietly rather than let
// an exception cross the library boundary.
void setAdminErrorNoThrow(const char* text) noexcept {
  try {
    setAdminError(text);
  } catch (...) {
  }
}

}  // namespace

RepositoryAdmin* createRepositoryAdmin(int flags, const char* listFile) {
  try {
    const bool noListFile = (flags & kRepositoryAdminNoListFile) != 0;
    if (!noListFile && (listFile == nullptr || *listFile == '\0')) {
      setAdminError("No repository config file specified");
      return nullptr;
    }
    setAdminError("");
    auto* admin = new RepositoryAdminImpl(flags, listFile);
    ZrbString error = admin->getErrorMessage();
    if (!error.isEmpty()) {
      setAdminError(error);
      admin->release();
      return nullptr;
    }
    return admin;
  } catch (const std::bad_alloc&) {
    try {
      setAdminError(zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary, 530));
    } catch (...) {
      setAdminErrorNoThrow("Out of memory");
    }
  } catch (const std::exception& e) {
    setAdminErrorNoThrow(e.what());
  }
  return nullptr;
}

const char* getRepositoryAdminError(void) {
  thread_local char copy[kAdminErrorSize];
  std::lock_guard<std::mutex> lock(gAdminErrorMutex);
  std::memcpy(copy, gAdminError, sizeof(copy));
  return copy;
}
