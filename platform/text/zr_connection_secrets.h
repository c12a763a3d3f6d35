#ifndef ZORVANEX_PLATFORM_TEXT_ZR_CONNECTION_SECRETS_H_
#define ZORVANEX_PLATFORM_TEXT_ZR_CONNECTION_SECRETS_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The one reading that decides which bytes of a connection text are secrets. Everything that
// shows a connection text (the masking for logs and error texts), keeps one (resource identities,
// the display names made of them, stored rows) or hides its passwords in a driver's message is
// made from this reading, so whatever the masking hides is what a kept text leaves out.
//
// A secret is the value of a setting whose key names a password ("password", "passwd" or "pwd" in
// it, any case, percent-decoded), at the top of a connection text and inside every value nested in
// it, whatever its form: a braced value, a keyword list ("k=v k='v w'", libpq's form), a ';' list
// ("k=v;k={v}", ODBC's form), a URI (its user part's password, from the first ':' to the last '@',
// and its password query parameters) and a quoted value. A value whose end cannot be told is
// secret to the end of what holds it: an unclosed quote or brace, and a value followed by a word
// without '=' (a password holding an unquoted blank or ';'). At the top of a connection text a
// word without '=' is itself secret from there to the end (a password written without its key),
// and a pair whose key names a password but is no plain name is secret whole.

// A run of bytes [begin, end) of a text.
struct ZrTextRun {
  size_t begin = 0;
  size_t end = 0;
};

struct ZrConnectionSecrets {
  // The secrets, in order, disjoint: each is shown as "****".
  std::vector<ZrTextRun> secrets;
  // What a kept text leaves out, in order, disjoint: every secret with the key that names it and
  // one side's separators, so that what is left reads as the same list without those settings.
  std::vector<ZrTextRun> dropped;
};

enum class ZrSecretScope {
  kConnectionText,  // KEY=VALUE pairs separated by ';'; a text without '=' is read as a value
  kValue,           // a value or any free text (a driver's message): its settings and URIs
};

// Reads text once. Linear in its length (nested values are read to a bounded depth; below it a
// value holding a password word or a URI is secret whole).
ZrConnectionSecrets zrReadConnectionSecrets(std::string_view text, ZrSecretScope scope);

// text with each run of the reading's secrets replaced by "****".
std::string zrMaskedConnectionText(std::string_view text, const ZrConnectionSecrets& reading);
// text without the reading's dropped runs. Reading what it gives finds no secret, so it is given
// back unchanged: keeping a kept text changes no byte.
std::string zrKeptConnectionText(std::string_view text, const ZrConnectionSecrets& reading);
// Each secret as written and as a reader may take it: unquoted with its backslash escapes read,
// unbraced, percent-decoded. Empty secrets are left out.
std::vector<std::string> zrSecretTexts(std::string_view text, const ZrConnectionSecrets& reading);

// Whether a key names a password: "password", "passwd" or "pwd" in it, any case, percent-decoded.
bool zrIsSecretKey(std::string_view key);

#endif  // ZORVANEX_PLATFORM_TEXT_ZR_CONNECTION_SECRETS_H_
