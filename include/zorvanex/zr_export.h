#ifndef ZORVANEX_ZR_EXPORT_H_
#define ZORVANEX_ZR_EXPORT_H_

// The public headers use C++20 (std::span among others): a host built for an older standard stops
// here with one message and nothing else. The check is made here alone, and every public header
// includes this one before any declaration of its own. It is a missing include, the one error
// that ends the compile at once: an #error would let the compiler go on through the headers and
// the host's own code, reporting each C++20 construct and each use of what it could not declare.
#if defined(__cplusplus) && __cplusplus < 202002L
#include "zorvanex needs C++20 or later: compile the host with -std=c++20 (CMake: cxx_std_20)"
#endif

// Marks a function or class exported from libzrrepos.so (everything else is hidden).
#define ZR_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
#define ZR_EXTERN_C extern "C"
#else
#define ZR_EXTERN_C
#endif

#endif  // ZORVANEX_ZR_EXPORT_H_
