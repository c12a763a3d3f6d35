#include "platform/sync/zr_singleton.h"

#include <mutex>

namespace {

// Never destroyed: threads the host leaves running at exit may still pass through the section
// after static destructors have run.
std::mutex& processSection() {
  static std::mutex* section = new std::mutex;
  return *section;
}

}  // namespace

void ZrbAutoSingleton::lock() { processSection().lock(); }

void ZrbAutoSingleton::unlock() { processSection().unlock(); }

bool RepositorySingleton::acquire() {
  if (acquired_) return false;
  acquired_ = true;
  return true;
}

void RepositorySingleton::release() { acquired_ = false; }
