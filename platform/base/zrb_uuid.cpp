#include "platform/base/zrb_uuid.h"

#include <pthread.h>
#include <sys/random.h>
#include <unistd.h>
#include <uuid/uuid.h>

#include <atomic>
#include <cstring>

namespace {

// Forks counted in the child (each process made by fork from this one's line adds one), so that
// a child tells itself from its parent without asking for its process id on every UUID.
std::atomic<unsigned long> forks{0};

void countFork() { forks.fetch_add(1, std::memory_order_relaxed); }

// Which process the caller runs in, told apart from the one its block may have been filled in:
// the forks counted, or the process id where the fork hook could not be set.
unsigned long processMark() {
  static const bool hooked = pthread_atfork(nullptr, nullptr, countFork) == 0;
  return hooked ? forks.load(std::memory_order_relaxed) : static_cast<unsigned long>(getpid());
}

// Random bytes taken from the kernel a block at a time: a document of many objects names each by
// a new UUID, and one system call per UUID would cost more than the rest of making the object.
// Per thread; a process made by fork takes a block of its own before its first UUID, so parent
// and child never hand out the same bytes.
struct RandomBlock {
  unsigned char bytes[4096];
  size_t used = sizeof bytes;
  bool filled = false;
  unsigned long process = 0;  // processMark() when the block was filled

  bool take(unsigned char* out, size_t count) {
    const unsigned long mark = processMark();
    if (!filled || mark != process || used + count > sizeof bytes) {
      size_t got = 0;
      while (got < sizeof bytes) {
        const ssize_t read = getrandom(bytes + got, sizeof bytes - got, 0);
        if (read <= 0) return false;
        got += static_cast<size_t>(read);
      }
      used = 0;
      filled = true;
      process = mark;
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
