#ifndef ZORVANEX_ZR_LOG_H_
#define ZORVANEX_ZR_LOG_H_

#include "zorvanex/zr_export.h"

// Host access to the library's log. By default records go to LOG/FILE (stderr when unset) as
// "<time> <level> <logger> <file>:<line> <text>".

// Called for every record written (after the level filter), from the thread that logs. The
// texts are valid only during the call.
typedef void (*ZrLogCallback)(void* context, const char* logger, int level, const char* sourceFile,
                              int line, const char* text);

// Installs the host's sink (null removes it). While a host sink is installed the default file
// output is off. Returns 0.
ZR_EXTERN_C ZR_EXPORT int zrLogSetCallback(ZrLogCallback callback, void* context);
// Sets the threshold of one logger (and its descendants without their own), or of all loggers
// without their own when name is null or empty (LOG/LEVEL/<name> or LOG/LEVEL, as zrConfigSet
// would): 1 (everything, down to detail) to 5 (errors only), or 6 (nothing: zrLogSetLevel(nullptr,
// 6) silences the log unless a logger was given a threshold of its own). Returns 0, -1 for a level
// outside 1..6. Any thread may call it.
ZR_EXTERN_C ZR_EXPORT int zrLogSetLevel(const char* name, int level);

// Writes one complete text through the named logger at a level (the text is not a format).
ZR_EXTERN_C ZR_EXPORT int zrLogWrite(const char* logger, int level, const char* text);

#endif  // ZORVANEX_ZR_LOG_H_
