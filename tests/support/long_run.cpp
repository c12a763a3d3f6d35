/*
 * Reads ZR_TEST_LONG once, on the first call, and keeps that answer for the process.
 */
#include "tests/support/long_run.h"

#include <cstdlib>
#include <string_view>

bool longRun() {
  static const bool on = [] {
    const char* value = std::getenv("ZR_TEST_LONG");
    return value != nullptr && std::string_view(value) != "" && std::string_view(value) != "0";
  }();
  return on;
}
