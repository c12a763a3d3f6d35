#ifndef ZORVANEX_ZR_EXPORT_H_
#define ZORVANEX_ZR_EXPORT_H_

// Marks a function or class exported from libzrrepos.so (everything else is hidden).
#define ZR_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
#define ZR_EXTERN_C extern "C"
#else
#define ZR_EXTERN_C
#endif

#endif  // ZORVANEX_ZR_EXPORT_H_
