/*
 * Makes a uniquely named folder on construction, lets tests write, read and list files, and
 * deletes the tree on destruction. The path fixed by the constructor is what all but the static
 * read work from.
 */
#include "tests/support/temp_dir.h"

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

TempDir::TempDir() : TempDir(false) {}

TempDir::TempDir(bool memoryBacked) {
  std::error_code ignored;
  const std::filesystem::path base =
      memoryBacked && std::filesystem::is_directory("/dev/shm", ignored)
          ? std::filesystem::path("/dev/shm")
          : std::filesystem::temp_directory_path();
  // mkdtemp overwrites the six X's in place, so pattern holds the real name afterwards.
  std::string pattern = (base / "zrtest-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Owner rights come back first, since remove_all must list and empty a folder whose permissions
  // a test took away.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::write(const std::string& name, const std::string& bytes) const {
  std::string full = file(name);
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out << bytes;
  return full;
}

std::string TempDir::read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

std::vector<std::string> TempDir::names() const {
  std::vector<std::string> all;
  for (const auto& entry : std::filesystem::directory_iterator(path_))
    all.push_back(entry.path().filename().string());
  // directory_iterator promises no order.
  std::sort(all.begin(), all.end());
  return all;
}
