#ifndef ZORVANEX_TESTS_SUPPORT_SECRET_LEAKS_H_
#define ZORVANEX_TESTS_SUPPORT_SECRET_LEAKS_H_

#include <string>
#include <string_view>
#include <vector>

// The first run of a secret that text shows: 4 bytes of it in a row (all of a shorter secret);
// "" when text shows none. For checks that no error text or log record shows a password, whole or
// any 4 bytes of it.
std::string leakedSecretRun(std::string_view text, std::string_view secret);
// The same over several secrets (a password as written and percent-decoded).
std::string leakedSecretRun(std::string_view text, const std::vector<std::string>& secrets);

#endif  // ZORVANEX_TESTS_SUPPORT_SECRET_LEAKS_H_
