#pragma once

// A temporary folder for the host programs' tests, which link only libzrrepos.so and so cannot
// use the test support library: made by mkdtemp, removed with what it holds at the end.
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

class HostFolder {
 public:
  explicit HostFolder(const char* prefix) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~HostFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  HostFolder(const HostFolder&) = delete;
  HostFolder& operator=(const HostFolder&) = delete;

  std::string file(const std::string& name) const { return path_ + "/" + name; }
  bool ok() const { return !path_.empty(); }

 private:
  std::string path_;
};
