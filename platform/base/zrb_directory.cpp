/*
 * Reads a folder once into a sorted vector of file names and hands out a cursor over it. next()
 * must succeed before getName() or getPath() yields anything; outside the listed files both give a
 * null string.
 */
#include "platform/base/zrb_directory.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/base/zrb_format.h"
#include "platform/base/zrb_path.h"

namespace fs = std::filesystem;

bool ZrbDirectoryListing::next() {
  if (position_ < names_.size()) {
    ++position_;
    return true;
  }
  // One past the last valid position, so getName() turns null at the end instead of repeating the
  // last file; further calls stay here.
  position_ = names_.size() + 1;
  return false;
}

const ZrbString& ZrbDirectoryListing::getName() const {
  static const ZrbString none;
  return position_ >= 1 && position_ <= names_.size() ? names_[position_ - 1] : none;
}

ZrbString ZrbDirectoryListing::getPath() const {
  const ZrbString& name = getName();
  return name.isNull() ? ZrbString() : zrbConcatPath(folder_.view(), name.view());
}

std::unique_ptr<ZrbDirectoryListing> zrbDirectoryOpen(std::string_view folder, ZrbString& error) {
  std::error_code failure;
  fs::directory_iterator entries(fs::path(std::string(folder)), failure);
  std::vector<ZrbString> names;
  for (; !failure && entries != fs::directory_iterator(); entries.increment(failure)) {
    std::error_code ignored;  // a dangling link or a file removed meanwhile is simply not listed
    if (entries->is_regular_file(ignored)) names.emplace_back(entries->path().filename().string());
  }
  // Also catches an error raised midway through the loop, so a partial list is dropped.
  if (failure) {
    error = zrbStringFormat("Cannot list the folder %s: %s", folder, failure.message());
    return nullptr;
  }
  std::sort(names.begin(), names.end());
  return std::make_unique<ZrbDirectoryListing>(ZrbString(folder), std::move(names));
}
