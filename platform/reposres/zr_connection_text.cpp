#include "platform/reposres/zr_connection_text.h"

#include <vector>

#include "platform/text/zr_connection_pairs.h"
#include "platform/text/zr_connection_uri.h"

namespace {

bool isBlank(char c) { return zrIsConnectionBlank(c); }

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

using Pair = ZrConnectionPair;

std::vector<Pair> splitPairs(std::string_view text) { return zrSplitConnectionText(text); }

bool isPasswordKey(std::string_view key) {
  return equalsIgnoreCase(key, "PWD") || equalsIgnoreCase(key, "PASSWORD");
}

// A postgresql:// URI without the password of its user part (which may hold any character: see
// zrUriUserPart) and without a password parameter.
std::string stripUriPassword(std::string_view uri) {
  const size_t schemeEnd = uri.find("://") + 3;
  std::string out(uri.substr(0, schemeEnd));
  std::string_view rest = uri.substr(schemeEnd);
  const ZrUriUserPart user = zrUriUserPart(rest);
  if (user.passwordBegin != ZrUriUserPart::npos) {
    out += rest.substr(0, user.passwordBegin - 1);
    rest.remove_prefix(user.end);
  }
  const size_t queryStart = rest.find('?');
  out += rest.substr(0, queryStart);
  if (queryStart == std::string_view::npos) return out;
  std::string query;
  rest.remove_prefix(queryStart + 1);
  while (true) {
    const size_t amp = rest.find('&');
    const std::string_view param = rest.substr(0, amp);
    const std::string_view key = param.substr(0, param.find('='));
    if (!isPasswordKey(key) && !zrIsUriPasswordKey(key)) {
      if (!query.empty()) query += '&';
      query += param;
    }
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
  if (!query.empty()) out += "?" + query;
  return out;
}

// A libpq keyword/value text ("host=h password='x y' dbname=d") without its password entries.
std::string stripKeywordPassword(std::string_view text) {
  std::string out;
  size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && isBlank(text[pos])) ++pos;
    if (pos >= text.size()) break;
    const size_t start = pos;
    while (pos < text.size() && text[pos] != '=' && !isBlank(text[pos])) ++pos;
    const std::string_view key = text.substr(start, pos - start);
    while (pos < text.size() && isBlank(text[pos])) ++pos;
    if (pos < text.size() && text[pos] == '=') {
      ++pos;
      while (pos < text.size() && isBlank(text[pos])) ++pos;
      const bool quoted = pos < text.size() && text[pos] == '\'';
      if (quoted) ++pos;
      while (pos < text.size()) {
        if (text[pos] == '\\' && pos + 1 < text.size()) {
          pos += 2;
          continue;
        }
        if (quoted ? text[pos] == '\'' : isBlank(text[pos])) break;
        ++pos;
      }
      if (quoted && pos < text.size()) ++pos;
    }
    if (!isPasswordKey(key)) {
      if (!out.empty()) out += ' ';
      out += text.substr(start, pos - start);
    }
  }
  return out;
}

std::string stripConninfo(std::string_view value) {
  if (startsWithIgnoreCase(value, "postgresql://") || startsWithIgnoreCase(value, "postgres://")) {
    return stripUriPassword(value);
  }
  return stripKeywordPassword(value);
}

std::string braced(std::string_view value) {
  std::string out = "{";
  for (char c : value) {
    out += c;
    if (c == '}') out += '}';
  }
  return out + "}";
}

}  // namespace

std::string zrStripConnectionPasswords(std::string_view text) {
  std::string out;
  for (const Pair& pair : splitPairs(text)) {
    if (pair.hasEquals && isPasswordKey(pair.key)) continue;
    if (pair.hasEquals && equalsIgnoreCase(pair.key, "CONNINFO")) {
      const std::string stripped = stripConninfo(pair.value);
      out += std::string(pair.key) + "=" + (pair.braced ? braced(stripped) : stripped);
    } else {
      out += pair.raw;
    }
    if (pair.endsWithSemicolon) out += ';';
  }
  return out;
}

std::optional<std::string> zrConnectionValue(std::string_view text, std::string_view key) {
  for (const Pair& pair : splitPairs(text)) {
    if (pair.hasEquals && equalsIgnoreCase(pair.key, key)) return pair.value;
  }
  return std::nullopt;
}

std::string zrConnectionDisplayName(std::string_view text) {
  for (const char* key : {"DSN", "FILE"}) {
    const std::optional<std::string> value = zrConnectionValue(text, key);
    if (value && !value->empty()) return *value;
  }
  const std::optional<std::string> database = zrConnectionValue(text, "DATABASE");
  if (database && !database->empty()) {
    const std::optional<std::string> host = zrConnectionValue(text, "HOST");
    return host && !host->empty() ? *database + "@" + *host : *database;
  }
  return zrStripConnectionPasswords(text);
}
