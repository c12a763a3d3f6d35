#ifndef ZORVANEX_ZR_CONFIG_H_
#define ZORVANEX_ZR_CONFIG_H_

#include "zorvanex/zr_export.h"

// Host control of the library's configuration options. Keys ignore case ("BASE/VALTORIN").
// Every call returns 0 on success and -1 on a bad argument.

// Overrides a key for this process (wins over the file, the environment and the defaults).
ZR_EXTERN_C ZR_EXPORT int zrConfigSet(const char* key, const char* value);
// Removes an override set with zrConfigSet or zrConfigMask.
ZR_EXTERN_C ZR_EXPORT int zrConfigUnset(const char* key);
// Hides a key from every layer, as though it were not configured at all.
ZR_EXTERN_C ZR_EXPORT int zrConfigMask(const char* key);
// Drops the cached file so the next lookup reads ZR_CONFIG_FILE / ZREXEC_HOME anew.
ZR_EXTERN_C ZR_EXPORT int zrConfigReload(void);
// Copies the value of key into buffer (NUL-terminated, cut to size). Returns the value's length
// in bytes, or -1 when the key has no value or the options are unavailable.
ZR_EXTERN_C ZR_EXPORT int zrConfigGet(const char* key, char* buffer, int size);
// Testing aid: while set to non-zero, the options are reported unavailable.
ZR_EXTERN_C ZR_EXPORT int zrConfigSetUnavailable(int unavailable);

#endif  // ZORVANEX_ZR_CONFIG_H_
