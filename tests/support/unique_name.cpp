/*
 * Joins a prefix to a per-process part and a rising counter.
 */
#include "tests/support/unique_name.h"

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <random>

std::string uniqueTestName(std::string_view prefix) {
  static const uint32_t tag = [] {
    std::random_device device;
    return static_cast<uint32_t>(device());
  }();
  static std::atomic<unsigned> counter{0};
  // At most 10 + 1 + 8 + 1 + 10 characters and the NUL: 31.
  char tail[40];
  std::snprintf(tail, sizeof tail, "%d_%08X_%u", static_cast<int>(::getpid()), tag,
                counter.fetch_add(1));
  return std::string(prefix) + tail;
}
