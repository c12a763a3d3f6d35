#ifndef ZORVANEX_TESTS_SUPPORT_SECRET_LEAKS_H_
#define ZORVANEX_TESTS_SUPPORT_SECRET_LEAKS_H_

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

// The runs of some secrets (passwords, as written and percent-decoded) that no error text or log
// record may show: 4 bytes of a secret in a row, or all of a shorter secret. Made once, it checks
// any number of texts in time linear in each text.
class SecretRuns {
 public:
  explicit SecretRuns(const std::vector<std::string>& secrets);
  // The first run (first in text) that text shows; "" when it shows none.
  std::string leakedIn(std::string_view text) const;

 private:
  std::vector<std::string> secrets_;
  std::unordered_set<std::string_view> runs_[5];  // by length
};

// The first run of a secret that text shows (first in the text): 4 bytes of it in a row (all of a
// shorter secret); "" when text shows none. For checks that no error text or log record shows a
// password, whole or any 4 bytes of it. Linear in the lengths of text and secret.
std::string leakedSecretRun(std::string_view text, std::string_view secret);
// The same over several secrets (a password as written and percent-decoded).
std::string leakedSecretRun(std::string_view text, const std::vector<std::string>& secrets);

#endif  // ZORVANEX_TESTS_SUPPORT_SECRET_LEAKS_H_
