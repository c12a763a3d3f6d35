/*
 * Reads and resets the process's own counters through Linux's /proc/self.
 */
#include "tests/support/peak_memory.h"

#include <cstdio>
#include <fstream>

long long procField(const char* file, const std::string& field) {
  std::ifstream in(std::string("/proc/self/") + file);
  for (std::string line; std::getline(in, line);) {
    // The added colon stops a field from matching a longer name that begins with it.
    if (line.starts_with(field + ":")) return std::stoll(line.substr(field.size() + 1));
  }
  return -1;
}

bool restartPeakMemory() {
  std::FILE* refs = std::fopen("/proc/self/clear_refs", "w");
  if (refs == nullptr) return false;
  const bool written = std::fputs("5", refs) >= 0;
  // The text is buffered, so a refused write may only show when fclose flushes it.
  return std::fclose(refs) == 0 && written;
}
