#include "tests/support/secret_leaks.h"

#include <algorithm>

SecretRuns::SecretRuns(const std::vector<std::string>& secrets) : secrets_(secrets) {
  for (const std::string& secret : secrets_) {
    const size_t least = std::min<size_t>(secret.size(), 4);
    for (size_t start = 0; least > 0 && start + least <= secret.size(); ++start)
      runs_[least].insert(std::string_view(secret).substr(start, least));
  }
}

std::string SecretRuns::leakedIn(std::string_view text) const {
  // Every window of the text looked up in the set of runs of its length: linear in the text, so a
  // secret of a megabyte is checked as fast as a short one.
  for (size_t start = 0; start < text.size(); ++start) {
    for (size_t least = 1; least <= 4 && start + least <= text.size(); ++least) {
      const std::string_view window = text.substr(start, least);
      if (runs_[least].count(window) != 0) return std::string(window);
    }
  }
  return "";
}

std::string leakedSecretRun(std::string_view text, std::string_view secret) {
  return SecretRuns({std::string(secret)}).leakedIn(text);
}

std::string leakedSecretRun(std::string_view text, const std::vector<std::string>& secrets) {
  return SecretRuns(secrets).leakedIn(text);
}
