/*
 * Joins and splits path texts by their separators alone, without consulting the file system.
 */
#include "platform/base/zrb_path.h"

#include <string>

ZrbString zrbConcatPath(std::string_view folder, std::string_view name) {
  if (folder.empty()) return ZrbString(name);
  size_t start = name.find_first_not_of('/');
  if (start == std::string_view::npos) return ZrbString(folder);
  name.remove_prefix(start);
  std::string joined(folder);
  // back() needs a non-empty text, which the early return for an empty folder guarantees.
  if (joined.back() != '/') joined.push_back('/');
  joined.append(name);
  return ZrbString(std::move(joined));
}

ZrbString zrbParsePath(std::string_view path) {
  size_t separator = path.find_last_of("/\\");
  return ZrbString(separator == std::string_view::npos ? path : path.substr(separator + 1));
}
