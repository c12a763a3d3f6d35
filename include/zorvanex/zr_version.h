#ifndef ZORVANEX_ZR_VERSION_H_
#define ZORVANEX_ZR_VERSION_H_

#include "zorvanex/zr_export.h"
#include "zorvanex/zr_version_numbers.h"

// The version of the library image that is loaded, as "MAJOR.MINOR.PATCH" (static text, never
// freed; any thread). A host compares it with ZORVANEX_VERSION_TEXT, the version of the headers it
// was built with: the same major version is compatible.
ZR_EXTERN_C ZR_EXPORT const char* zrGetLibraryVersion(void);

#endif  // ZORVANEX_ZR_VERSION_H_
