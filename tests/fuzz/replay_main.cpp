// zr_fuzz_replay: every fuzz target run over the files of its seed corpus (corpus/<target>/) and
// of its past crashes (crashes/<target>/) in one process. A sanitizer report or a broken property
// ends the process; a target without seeds, or a corpus folder no target reads, fails the run.
//
//   zr_fuzz_replay [target ...]      (all targets when none is named)

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_target.h"

namespace {

namespace fs = std::filesystem;

std::map<std::string, ZrFuzzFunction>& registry() {
  static std::map<std::string, ZrFuzzFunction> targets;
  return targets;
}

// The input files of a folder in name order; the .keep marker of an empty folder is none.
std::vector<fs::path> inputsOf(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    if (entry.is_regular_file() && entry.path().filename() != ".keep")
      files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

void replay(ZrFuzzFunction target, const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // Named before it runs, so a crash report follows the file that caused it.
  std::printf("  %s\n", file.string().c_str());
  std::fflush(stdout);
  target(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace

bool zrRegisterFuzzTarget(const char* name, ZrFuzzFunction function) {
  registry().emplace(name, function);
  return true;
}

int main(int argc, char** argv) {
  const fs::path root(ZR_FUZZ_DIR);
  std::set<std::string> chosen(argv + 1, argv + argc);
  int failures = 0;
  for (const std::string& name : chosen) {
    if (registry().count(name) == 0) {
      std::fprintf(stderr, "no fuzz target %s\n", name.c_str());
      ++failures;
    }
  }
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(root / "corpus", error)) {
    if (entry.is_directory() && registry().count(entry.path().filename().string()) == 0) {
      std::fprintf(stderr, "corpus folder %s belongs to no fuzz target\n",
                   entry.path().string().c_str());
      ++failures;
    }
  }
  for (const auto& [name, target] : registry()) {
    if (!chosen.empty() && chosen.count(name) == 0) continue;
    const std::vector<fs::path> seeds = inputsOf(root / "corpus" / name);
    const std::vector<fs::path> crashes = inputsOf(root / "crashes" / name);
    std::printf("%s: %zu seeds, %zu past crashes\n", name.c_str(), seeds.size(), crashes.size());
    if (seeds.empty()) {
      std::fprintf(stderr, "fuzz target %s has no seed corpus in %s\n", name.c_str(),
                   (root / "corpus" / name).string().c_str());
      ++failures;
    }
    for (const fs::path& file : seeds) replay(target, file);
    for (const fs::path& file : crashes) replay(target, file);
  }
  return failures == 0 ? 0 : 1;
}
