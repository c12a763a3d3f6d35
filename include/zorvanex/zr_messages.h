#ifndef ZORVANEX_ZR_MESSAGES_H_
#define ZORVANEX_ZR_MESSAGES_H_

#include "zorvanex/zr_export.h"

// Copies the text of a catalogue message ("RL1296: ...") with its placeholders left unformatted
// into buffer (NUL-terminated, cut to size). catalogue is "Repository Library",
// "Monitor Repository", "Monitor Admin" or "Profile Engine". Returns the text's length in bytes,
// or -1 when the message is not defined.
ZR_EXTERN_C ZR_EXPORT int zrGetMessageText(const char* catalogue, int number, char* buffer,
                                           int size);

#endif  // ZORVANEX_ZR_MESSAGES_H_
