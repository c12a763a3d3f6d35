#ifndef ZORVANEX_PLATFORM_BASE_ZRB_PATH_H_
#define ZORVANEX_PLATFORM_BASE_ZRB_PATH_H_

#include <string_view>

#include "zorvanex/zrb_string.h"

// Joins a folder and a name with exactly one '/': the name's leading '/' are dropped and none is
// added when the folder already ends with one. An empty folder gives the name unchanged, an empty
// name the folder unchanged.
ZrbString zrbConcatPath(std::string_view folder, std::string_view name);

// The file name of a path: what follows its last '/' or '\' (paths recorded by other systems use
// either), the whole path when it has neither, and the empty text when it ends with one.
ZrbString zrbParsePath(std::string_view path);

#endif  // ZORVANEX_PLATFORM_BASE_ZRB_PATH_H_
