#ifndef ZORVANEX_TESTS_SUPPORT_SECRET_PIECES_H_
#define ZORVANEX_TESTS_SUPPORT_SECRET_PIECES_H_

#include <string>
#include <string_view>
#include <vector>

// The first piece of a secret that text shows: a run of at least 4 bytes of it (all of a shorter
// secret); "" when text shows none. For checks that a password leaks from no error text or log
// record, not even in part.
std::string shownSecretPiece(std::string_view text, std::string_view secret);
// The same over several secrets (a password as written and percent-decoded).
std::string shownSecretPiece(std::string_view text, const std::vector<std::string>& secrets);

#endif  // ZORVANEX_TESTS_SUPPORT_SECRET_PIECES_H_
