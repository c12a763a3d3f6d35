#ifndef ZORVANEX_TESTS_FUZZ_FUZZ_TARGET_H_
#define ZORVANEX_TESTS_FUZZ_FUZZ_TARGET_H_

// One fuzz target per reader of outside input. A target's body is written once:
//
//   ZR_FUZZ_TARGET(repository_list) { ... data, size ... return 0; }
//
// Built for libFuzzer (ZR_FUZZ_LIBFUZZER, scripts/fuzz.sh) the body is the program's
// LLVMFuzzerTestOneInput. Otherwise it becomes a function of its own, registered under its name,
// and zr_fuzz_replay runs every registered target over its seed corpus and past crash inputs.

#include <cstddef>
#include <cstdint>

using ZrFuzzFunction = int (*)(const uint8_t* data, size_t size);

#if defined(ZR_FUZZ_LIBFUZZER)

#define ZR_FUZZ_TARGET(name) extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)

#else

// Adds a target to the replay's list; returns true so that it can initialise a static.
bool zrRegisterFuzzTarget(const char* name, ZrFuzzFunction function);

#define ZR_FUZZ_TARGET(name)                                        \
  static int zrFuzzTarget_##name(const uint8_t* data, size_t size); \
  [[maybe_unused]] static const bool zrFuzzRegistered_##name =      \
      zrRegisterFuzzTarget(#name, zrFuzzTarget_##name);             \
  static int zrFuzzTarget_##name(const uint8_t* data, size_t size)

#endif

#endif  // ZORVANEX_TESTS_FUZZ_FUZZ_TARGET_H_
