#ifndef ZORVANEX_PLATFORM_REPOSRES_ZR_NAME_RULES_H_
#define ZORVANEX_PLATFORM_REPOSRES_ZR_NAME_RULES_H_

#include "zorvanex/zrb_string.h"

// Names of repository objects become segments of folder paths and URIs and, on export, file
// names. These characters are not allowed in them: control characters (U+0000 to U+001F and
// U+007F to U+009F), / \ : * ? " < > | and bytes that are not UTF-8.

// Whether the name holds a character that is not allowed.
bool isInvalidCharInName(const ZrbString& name);

// The name with each character that is not allowed (each stray byte) replaced by '_'. False,
// replacement untouched, for an empty name.
bool getNormalizedNameValue(const ZrbString& name, ZrbString& replacement);

#endif  // ZORVANEX_PLATFORM_REPOSRES_ZR_NAME_RULES_H_
