#include "platform/base/zrb_uuid.h"

#include <pthread.h>
#include <sys/random.h>
#include <unistd.h>
#include <uuid/uuid.h>

#include <atomic>
#include <cstring>

namespace {

// Counts the forks this process came through: a child made by fork sees a number its parent
// never handed out. Counted by a fork handler, so telling a child from its parent costs no
// system call per UUID; where the handler could not be set, the process id tells them apart.
std::atomic<long> forkGeneration{1};

long processGeneration() {
  static const bool counted = pthread_atfork(nullptr, nullptr, [] {
                                forkGeneration.fetch_add(1, std::memory_order_relaxed);
                              }) == 0;
  return counted ? forkGeneration.load(std::memory_order_relaxed) : -static_cast<long>(getpid());
}

// Random bytes taken from the kernel a block at a time: a document of many objects names each by
// a new UUID, and one system call per UUID would cost more than the rest of making the object.
// Per thread; a process made by fork takes a block of its own before its first UUID, so parent
// and child never hand out the same bytes.
struct RandomBlock {
  unsigned char bytes[4096];
  size_t used = sizeof bytes;
  long owner = 0;  // the processGeneration the bytes were taken in

  bool take(unsigned char* out, size_t count) {
    const long self = processGeneration();
    if (owner != self || used + count > sizeof bytes) {
      size_t filled = 0;
      while (filled < sizeof bytes) {
        const ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (got <= 0) return false;
        filled += static_cast<size_t>(got);
      }
      used = 0;
      owner = self;
    }
    std::memcpy(out, bytes + used, count);
    used += count;
    return true;
  }
};

thread_local RandomBlock randomBlock;

}  // namespace

ZrbString zrbGetUUID() {
  uuid_t id;
  if (randomBlock.take(id, sizeof id)) {
    id[6] = static_cast<unsigned char>((id[6] & 0x0F) | 0x40);  // version 4: random
    id[8] = static_cast<unsigned char>((id[8] & 0x3F) | 0x80);  // the RFC 4122 variant
  } else {
    uuid_generate_random(id);
  }
  char text[37];
  uuid_unparse_lower(id, text);
  return ZrbString(text, 36);
}
