#ifndef ZORVANEX_PLATFORM_TEXT_ZR_CONNECTION_URI_H_
#define ZORVANEX_PLATFORM_TEXT_ZR_CONNECTION_URI_H_

#include <cstddef>
#include <string>
#include <string_view>

// Where the passwords of a connection URI ("postgresql://user:password@host:port/db?key=value")
// lie, shared by the masking of texts for the log and error texts and by the stripping of
// passwords from names and resource identities, so that both hide the same bytes.

// The user part of a URI. A password may hold '/', '?', '#' and '@' unencoded (the server's client
// library then reads the URI otherwise than its writer meant, and may quote pieces of the password
// as a host, port or database), so no delimiter after "://" can be trusted to end the user part:
// it runs to the last '@' of the URI. A URI whose path or query holds an '@' is hidden up to that
// '@': more than needed, never less.
struct ZrUriUserPart {
  static constexpr size_t npos = std::string_view::npos;
  size_t end = npos;            // offset of the '@' that ends the user part; npos: none
  size_t passwordBegin = npos;  // offset just after the user part's first ':'; npos: no password
};

// rest: the URI's text after "://", up to its end.
ZrUriUserPart zrUriUserPart(std::string_view rest);

// Where a URI ends in a longer text: at the first blank or quote ('"', '\'') from its start.
size_t zrUriEnd(std::string_view text, size_t start);

// %XX decoded; a '%' not followed by two hexadecimal digits stays as written.
std::string zrPercentDecode(std::string_view text);

// Whether a query parameter's key ("password", "Pass%77ord") names the password: any case,
// percent-encoded or not, blanks around it ignored.
bool zrIsUriPasswordKey(std::string_view key);

#endif  // ZORVANEX_PLATFORM_TEXT_ZR_CONNECTION_URI_H_
