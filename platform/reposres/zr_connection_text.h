#ifndef ZORVANEX_PLATFORM_REPOSRES_ZR_CONNECTION_TEXT_H_
#define ZORVANEX_PLATFORM_REPOSRES_ZR_CONNECTION_TEXT_H_

#include <optional>
#include <string>
#include <string_view>

// Reading connection texts for resource identities: KEY=VALUE pairs separated by ';', keys
// ignoring case, a value in braces ({...}, "}}" for one '}') may hold ';'. A text without '='
// is a bare data-source name.

// The text without its passwords, as the connection library leaves them out of names kept in
// storage (dacConnectionTextWithoutPasswords): every password its masking hides, a CONNINFO value
// read as its driver's client reads it. Everything else is kept as written.
std::string zrStripConnectionPasswords(std::string_view text);

// The value of a key (trimmed, braces removed), or nullopt when the text has no such pair.
std::optional<std::string> zrConnectionValue(std::string_view text, std::string_view key);

// A short name for the connection: DSN=, else FILE=, else DATABASE= (with "@" HOST= when
// given), else the whole text without passwords.
std::string zrConnectionDisplayName(std::string_view text);

// The text and its name as identities and display names were made before a CONNINFO value was
// read as its driver's client reads it: PWD= and PASSWORD= pairs left out, and in a CONNINFO
// value the password= settings (an unquoted one up to its first blank) and a URI's password and
// password parameters. What they give may still hold a password (an sslpassword, the words after
// the first of an unquoted password), so they are used for one thing only: finding a resource
// stored under such an identity, to give it the one it has now.
std::string zrEarlierStripConnectionPasswords(std::string_view text);
std::string zrEarlierConnectionDisplayName(std::string_view text);

#endif  // ZORVANEX_PLATFORM_REPOSRES_ZR_CONNECTION_TEXT_H_
