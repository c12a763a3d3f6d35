#ifndef ZORVANEX_TESTS_SUPPORT_TEMP_DIR_H_
#define ZORVANEX_TESTS_SUPPORT_TEMP_DIR_H_

#include <filesystem>
#include <string>
#include <vector>

// A fresh folder under the system temp folder, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  // memoryBacked: in /dev/shm where that is a folder (else as TempDir()), for a test whose many
  // commits on a SQLite file would each wait for the disk.
  explicit TempDir(bool memoryBacked);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // path() / name as a string.
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  // Writes a file with these bytes and returns its path.
  std::string write(const std::string& name, const std::string& bytes) const;
  // The names of everything in the folder (not below), sorted.
  std::vector<std::string> names() const;
  // Reads a whole file ("" when missing).
  static std::string read(const std::string& path);

 private:
  std::filesystem::path path_;
};

#endif  // ZORVANEX_TESTS_SUPPORT_TEMP_DIR_H_
