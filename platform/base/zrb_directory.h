#ifndef ZORVANEX_PLATFORM_BASE_ZRB_DIRECTORY_H_
#define ZORVANEX_PLATFORM_BASE_ZRB_DIRECTORY_H_

#include <memory>
#include <string_view>
#include <vector>

#include "zorvanex/zrb_string.h"

// The regular files of one folder (symbolic links to regular files included; folders and other
// kinds left out), in byte order of their names, so that files read in listing order are read in
// the same order on every host. The folder is read once, when the listing is made.
class ZrbDirectoryListing {
 public:
  // Moves to the next file: the first call gives the first one. False after the last.
  bool next();
  // The name of the current file (no folder part).
  const ZrbString& getName() const;
  // The folder joined with the name.
  ZrbString getPath() const;
  // How many files the listing holds.
  size_t size() const { return names_.size(); }

  ZrbDirectoryListing(ZrbString folder, std::vector<ZrbString> names)
      : folder_(std::move(folder)), names_(std::move(names)) {}

 private:
  ZrbString folder_;
  std::vector<ZrbString> names_;
  size_t position_ = 0;  // one past the current file; 0 before the first next()
};

// Lists the folder. Null when it cannot be read, with the reason in error.
std::unique_ptr<ZrbDirectoryListing> zrbDirectoryOpen(std::string_view folder, ZrbString& error);

#endif  // ZORVANEX_PLATFORM_BASE_ZRB_DIRECTORY_H_
