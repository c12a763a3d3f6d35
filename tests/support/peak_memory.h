#ifndef ZORVANEX_TESTS_SUPPORT_PEAK_MEMORY_H_
#define ZORVANEX_TESTS_SUPPORT_PEAK_MEMORY_H_

// What the tests that bound a path's memory read of their own process.

#include <string>

// A field of a /proc/self file ("VmHWM" of status, "rchar" of io) as a number; -1 when it cannot
// be read.
long long procField(const char* file, const std::string& field);

// Starts the process's peak resident size (VmHWM) again from its present size; false when the
// system does not let it.
bool restartPeakMemory();

#endif  // ZORVANEX_TESTS_SUPPORT_PEAK_MEMORY_H_
