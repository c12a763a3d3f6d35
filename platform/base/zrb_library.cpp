#include "platform/base/zrb_library.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

#include "zorvanex/zr_version.h"

namespace fs = std::filesystem;

namespace {

// The path as the file system resolves it (symbolic links followed as far as they exist), or the
// path as given when it cannot be resolved.
fs::path resolved(const fs::path& path) {
  std::error_code error;
  fs::path result = fs::weakly_canonical(fs::absolute(path, error), error);
  return error ? path.lexically_normal() : result;
}

bool isInside(const fs::path& path, const fs::path& folder) {
  const fs::path relative = path.lexically_relative(folder);
  return !relative.empty() && *relative.begin() != "..";
}

}  // namespace

ZrbString zrbTableSetFolderOf(std::string_view imagePath, std::string_view fromLibraryFolder,
                              std::string_view buildTree, std::string_view sourceTableSets) {
  if (imagePath.empty()) return ZrbString("");
  const fs::path image(imagePath);
  if (!image.filename().string().starts_with(kZrSharedLibraryName)) return ZrbString("");
  // The image's own folder, not the folder a symbolic link to it lies in.
  const fs::path real = resolved(image);
  std::error_code error;
  if (!fromLibraryFolder.empty()) {
    const fs::path installed = (real.parent_path() / fromLibraryFolder).lexically_normal();
    if (fs::is_directory(installed, error)) return ZrbString(installed.string());
  }
  if (!buildTree.empty() && !sourceTableSets.empty() && isInside(real, resolved(buildTree)))
    return ZrbString(sourceTableSets);
  return ZrbString("");
}

ZrbString zrbDefaultTableSetFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&zrbDefaultTableSetFolder), &info) == 0 ||
      info.dli_fname == nullptr)
    return ZrbString("");
  return zrbTableSetFolderOf(info.dli_fname, ZR_TABLESETS_FROM_LIBDIR, ZR_BUILD_TREE,
                             ZR_SOURCE_TABLESETS);
}

const char* zrGetLibraryVersion(void) { return ZORVANEX_VERSION_TEXT; }
