/*
 * Makes resource identities and short display names from connection texts, by the current rule and
 * by two older ones. The three naming functions share displayName, which picks a value through
 * zrConnectionValue and falls back to the strip function it is given. The current rule strips
 * passwords before it picks; the older two pick from the text as written. Stored resources are
 * looked up by what the older functions return, so a change in their output would leave some of
 * them unfound.
 */
#include "platform/reposres/zr_connection_text.h"

#include "platform/dac/builtin/dac_builtin.h"
#include "platform/dac/dac_connection_text.h"
#include "platform/text/zr_connection_pairs.h"
#include "platform/text/zr_connection_settings.h"
#include "platform/text/zr_connection_uri.h"

namespace {

// Folds ASCII letters only, whatever the locale; other bytes must match exactly.
bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

bool startsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equalsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

// The password keys of the earlier identities.
bool isEarlierPasswordKey(std::string_view key) {
  return equalsIgnoreCase(key, "PWD") || equalsIgnoreCase(key, "PASSWORD");
}

// A CONNINFO value is either a URI or a list of keyword settings, and each form needs its own
// parser. The URI form also drops the keys zrIsUriPasswordKey names.
std::string earlierStripConninfo(std::string_view value) {
  if (startsWithIgnoreCase(value, "postgresql://") || startsWithIgnoreCase(value, "postgres://")) {
    return zrRemoveUriSettings(value, [](std::string_view key) {
      return isEarlierPasswordKey(key) || zrIsUriPasswordKey(key);
    });
  }
  return zrRemoveKeywordSettings(value, isEarlierPasswordKey);
}

// DSN=, else FILE=, else DATABASE= (with "@" HOST=), else the text as strip leaves it.
std::string displayName(std::string_view text, std::string (*strip)(std::string_view)) {
  // An empty value counts as absent: "DSN=;FILE=a.dsn" is named "a.dsn", and
  // "DATABASE=sales;HOST=db1" is named "sales@db1".
  for (const char* key : {"DSN", "FILE"}) {
    const std::optional<std::string> value = zrConnectionValue(text, key);
    if (value && !value->empty()) return *value;
  }
  const std::optional<std::string> database = zrConnectionValue(text, "DATABASE");
  if (database && !database->empty()) {
    const std::optional<std::string> host = zrConnectionValue(text, "HOST");
    return host && !host->empty() ? *database + "@" + *host : *database;
  }
  return strip(text);
}

}  // namespace

std::string zrStripConnectionPasswords(std::string_view text) {
  return dacConnectionTextWithoutPasswords(text);
}

// The first matching pair wins, so "UID=a;uid=b" gives "a" for UID. A key with nothing after its
// '=' gives an empty string, not nullopt, which is why displayName tests for both.
std::optional<std::string> zrConnectionValue(std::string_view text, std::string_view key) {
  for (const ZrConnectionPair& pair : zrSplitConnectionText(text)) {
    if (pair.hasEquals && equalsIgnoreCase(pair.key, key)) return pair.value;
  }
  return std::nullopt;
}

std::string zrConnectionDisplayName(std::string_view text) {
  // Made of what is left once the secrets are left out: a value it names may hold one too.
  const std::string kept = zrStripConnectionPasswords(text);
  // The text is already stripped, so the fallback only copies it.
  return displayName(kept, [](std::string_view stripped) { return std::string(stripped); });
}

std::string zrClientReadStripConnectionPasswords(std::string_view text) {
  // The drivers read their values: an identity must not depend on whether a data source was made
  // before in the process.
  dacRegisterBuiltInDrivers();
  return dacEarlierConnectionTextWithoutPasswords(text);
}

std::string zrClientReadConnectionDisplayName(std::string_view text) {
  return displayName(text, zrClientReadStripConnectionPasswords);
}

// Rebuilds the text pair by pair, copying the pairs it does not change as they were written.
// "DSN=a;PWD=b;UID=c" becomes "DSN=a;UID=c".
std::string zrEarlierStripConnectionPasswords(std::string_view text) {
  std::string out;
  for (const ZrConnectionPair& pair : zrSplitConnectionText(text)) {
    // Skips the pair's semicolon too, so "DSN=a;PWD=b" keeps the one after DSN and becomes
    // "DSN=a;".
    if (pair.hasEquals && isEarlierPasswordKey(pair.key)) continue;
    if (pair.hasEquals && equalsIgnoreCase(pair.key, "CONNINFO")) {
      const std::string stripped = earlierStripConninfo(pair.value);
      // The value was read without its braces; they are put back so that a ';' inside it does not
      // split the pair when the result is read again.
      out += std::string(pair.key) + "=" +
             (pair.braced ? dacBracedConnectionValue(stripped) : stripped);
    } else {
      out += pair.raw;
    }
    if (pair.endsWithSemicolon) out += ';';
  }
  return out;
}

std::string zrEarlierConnectionDisplayName(std::string_view text) {
  return displayName(text, zrEarlierStripConnectionPasswords);
}
