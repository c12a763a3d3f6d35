#ifndef ZORVANEX_ZR_EXPORT_H_
#define ZORVANEX_ZR_EXPORT_H_

// The public headers use C++20 (std::span among others): a host built for an older standard
// stops here with one clear message instead of failing deep in a header.
#if defined(__cplusplus) && __cplusplus < 202002L
#error "zorvanex needs C++20 or later: compile the host with -std=c++20 (CMake: cxx_std_20)"
#endif

// Marks a function or class exported from libzrrepos.so (everything else is hidden).
#define ZR_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
#define ZR_EXTERN_C extern "C"
#else
#define ZR_EXTERN_C
#endif

#endif  // ZORVANEX_ZR_EXPORT_H_
