#include "tests/support/secret_leaks.h"

#include <algorithm>

std::string leakedSecretRun(std::string_view text, std::string_view secret) {
  const size_t least = std::min<size_t>(secret.size(), 4);
  if (least == 0) return "";
  for (size_t start = 0; start + least <= secret.size(); ++start) {
    const std::string_view run = secret.substr(start, least);
    if (text.find(run) != std::string_view::npos) return std::string(run);
  }
  return "";
}

std::string leakedSecretRun(std::string_view text, const std::vector<std::string>& secrets) {
  for (const std::string& secret : secrets) {
    std::string run = leakedSecretRun(text, secret);
    if (!run.empty()) return run;
  }
  return "";
}
