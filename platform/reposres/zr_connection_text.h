#ifndef ZORVANEX_PLATFORM_REPOSRES_ZR_CONNECTION_TEXT_H_
#define ZORVANEX_PLATFORM_REPOSRES_ZR_CONNECTION_TEXT_H_

#include <optional>
#include <string>
#include <string_view>

// Reading connection texts for resource identities: KEY=VALUE pairs separated by ';', keys
// ignoring case, a value in braces ({...}, "}}" for one '}') may hold ';'. A text without '='
// is a bare data-source name.

// The text without its passwords, as the connection library leaves them out of names kept in
// storage (dacConnectionTextWithoutPasswords): every secret its masking hides, with the key that
// names it. Everything else is kept as written; stripping a stripped text changes no byte.
std::string zrStripConnectionPasswords(std::string_view text);

// The value of a key (trimmed, braces removed), or nullopt when the text has no such pair.
std::optional<std::string> zrConnectionValue(std::string_view text, std::string_view key);

// A short name for the connection, made of the text without passwords (zrStripConnectionPasswords):
// its DSN=, else FILE=, else DATABASE= (with "@" HOST= when given), else that whole text. So no
// value holds a password the masking hides.
std::string zrConnectionDisplayName(std::string_view text);

// The text and its name as identities and display names were made before a CONNINFO value was
// read as its driver's client reads it: PWD= and PASSWORD= pairs left out, and in a CONNINFO
// value the password= settings (an unquoted one up to its first blank) and a URI's password and
// password parameters. What they give may still hold a password (an sslpassword, the words after
// the first of an unquoted password), so they are used for one thing only: finding a resource
// stored under such an identity, to give it the one it has now.
std::string zrEarlierStripConnectionPasswords(std::string_view text);
std::string zrEarlierConnectionDisplayName(std::string_view text);

// The text and its name as identities and display names were made later, while a CONNINFO value
// was read by its driver's client (dacEarlierConnectionTextWithoutPasswords) and the DSN=, FILE=
// and DATABASE= values named a connection as written. They may hold a password (a PWD in a value
// no driver reads, a password in a name), so they too only find resources stored under them.
std::string zrClientReadStripConnectionPasswords(std::string_view text);
std::string zrClientReadConnectionDisplayName(std::string_view text);

#endif  // ZORVANEX_PLATFORM_REPOSRES_ZR_CONNECTION_TEXT_H_
