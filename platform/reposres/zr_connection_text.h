#ifndef ZORVANEX_PLATFORM_REPOSRES_ZR_CONNECTION_TEXT_H_
#define ZORVANEX_PLATFORM_REPOSRES_ZR_CONNECTION_TEXT_H_

#include <optional>
#include <string>
#include <string_view>

// Reading connection texts for resource identities: KEY=VALUE pairs separated by ';', keys
// ignoring case, a value in braces ({...}, "}}" for one '}') may hold ';'. A text without '='
// is a bare data-source name.

// The text without its PWD= and PASSWORD= pairs, and with the password left out of a CONNINFO
// value (keyword form "password=..." or the password of a postgresql:// URI). Everything else
// is kept as written.
std::string zrStripConnectionPasswords(std::string_view text);

// The value of a key (trimmed, braces removed), or nullopt when the text has no such pair.
std::optional<std::string> zrConnectionValue(std::string_view text, std::string_view key);

// A short name for the connection: DSN=, else FILE=, else DATABASE= (with "@" HOST= when
// given), else the whole text without passwords.
std::string zrConnectionDisplayName(std::string_view text);

#endif  // ZORVANEX_PLATFORM_REPOSRES_ZR_CONNECTION_TEXT_H_
