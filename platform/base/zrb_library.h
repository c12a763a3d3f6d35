#ifndef ZORVANEX_PLATFORM_BASE_ZRB_LIBRARY_H_
#define ZORVANEX_PLATFORM_BASE_ZRB_LIBRARY_H_

#include <string_view>

#include "zorvanex/zrb_string.h"

// The file name every image of the shared library starts with (libzrrepos.so, .so.1, .so.1.0.0).
inline constexpr std::string_view kZrSharedLibraryName = "libzrrepos.so";

// Where the table sets of a library image at imagePath are when no option names a folder:
//   - <folder of the image>/<fromLibraryFolder> when that is a folder (an installed library,
//     wherever its prefix was installed or moved to);
//   - else sourceTableSets when the image lies inside buildTree (a library in its build tree);
//   - else the empty text, and so also when the image is not the shared library (a program that
//     links the folder libraries itself has no install layout around it).
// Reads the file system, nothing else; any thread.
ZrbString zrbTableSetFolderOf(std::string_view imagePath, std::string_view fromLibraryFolder,
                              std::string_view buildTree, std::string_view sourceTableSets);

// zrbTableSetFolderOf for the image this code runs in (found with dladdr) and the places the build
// compiled in; the empty text when there is no such folder.
ZrbString zrbDefaultTableSetFolder();

#endif  // ZORVANEX_PLATFORM_BASE_ZRB_LIBRARY_H_
