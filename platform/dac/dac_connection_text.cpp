#include "platform/dac/dac_connection_text.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "platform/base/zrb_format.h"
#include "platform/text/zr_connection_pairs.h"
#include "zorvanex/zrb_datavar.h"

namespace {

constexpr std::string_view kMask = "****";

bool isBlank(char c) { return zrIsConnectionBlank(c); }

std::string_view trim(std::string_view text) { return zrTrimConnectionBlanks(text); }

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool isPasswordKey(std::string_view key) {
  std::string name = upper(key);
  return name.find("PWD") != std::string::npos || name.find("PASSWORD") != std::string::npos;
}

// Case-insensitive search for an ASCII word.
size_t findWord(std::string_view text, std::string_view word, size_t from) {
  auto at = std::search(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(), word.begin(),
                        word.end(), [](char a, char b) {
                          return std::tolower(static_cast<unsigned char>(a)) ==
                                 std::tolower(static_cast<unsigned char>(b));
                        });
  return at == text.end() ? std::string_view::npos : static_cast<size_t>(at - text.begin());
}

// Masks "password = value" settings (value bare, or in quotes with backslash escapes) and the
// password of a URI's user part ("scheme://user:secret@host").
std::string maskPasswordSettings(std::string_view text) {
  std::string out(text);
  size_t from = 0;
  while ((from = findWord(out, "password", from)) != std::string::npos) {
    size_t p = from + 8;
    while (p < out.size() && isBlank(out[p])) ++p;
    if (p >= out.size() || out[p] != '=') {
      from = p;
      continue;
    }
    ++p;
    while (p < out.size() && isBlank(out[p])) ++p;
    size_t end = p;
    if (end < out.size() && (out[end] == '\'' || out[end] == '"')) {
      char quote = out[end++];
      while (end < out.size() && out[end] != quote) end += out[end] == '\\' ? 2 : 1;
      end = std::min(end + 1, out.size());
    } else {
      while (end < out.size() && !isBlank(out[end]) && out[end] != ';' && out[end] != '&') ++end;
    }
    out.replace(p, end - p, kMask);
    from = p + kMask.size();
  }
  size_t scheme = out.find("://");
  if (scheme != std::string::npos) {
    size_t start = scheme + 3;
    size_t at = out.find('@', start);
    size_t slash = out.find('/', start);
    if (at != std::string::npos && (slash == std::string::npos || at < slash)) {
      size_t colon = out.find(':', start);
      if (colon != std::string::npos && colon < at) out.replace(colon + 1, at - colon - 1, kMask);
    }
  }
  return out;
}

std::string maskedValue(std::string_view key, std::string_view value) {
  if (isPasswordKey(key)) return std::string(kMask);
  return maskPasswordSettings(value);
}

}  // namespace

bool DacConnectionText::parse(std::string_view text, DacConnectionText* out, std::string* error) {
  out->entries_.clear();
  int number = 0;
  for (ZrConnectionPair& pair : zrSplitConnectionText(text)) {
    ++number;
    if (!pair.hasEquals) {
      if (!pair.key.empty()) {
        // The pair is not quoted: it may be a password written without its key.
        *error = zrbFormat("pair %d of the connection text has no '='", number);
        return false;
      }
      continue;
    }
    if (pair.key.empty()) {
      *error = zrbFormat("pair %d of the connection text has no key", number);
      return false;
    }
    std::string name = upper(pair.key);
    if (pair.braced && !pair.closed) {
      *error = zrbFormat("the value of %s has no closing brace", name);
      return false;
    }
    if (pair.textAfterBrace) {
      *error = zrbFormat("text follows the closing brace of %s", name);
      return false;
    }
    if (out->has(name)) {
      *error = zrbFormat("%s is given twice in the connection text", name);
      return false;
    }
    out->entries_.emplace_back(std::move(name), std::move(pair.value));
  }
  return true;
}

std::optional<std::string> DacConnectionText::get(std::string_view key) const {
  std::string name = upper(trim(key));
  for (const auto& [entryKey, value] : entries_) {
    if (entryKey == name) return value;
  }
  return std::nullopt;
}

bool DacConnectionText::getBool(std::string_view key, bool fallback, bool* value,
                                std::string* error) const {
  std::optional<std::string> text = get(key);
  if (!text) {
    *value = fallback;
    return true;
  }
  bool ok = false;
  bool parsed = zrbParseBool(*text, &ok);
  if (!ok || trim(*text).empty()) {
    *error = zrbFormat("%s must be TRUE or FALSE, not \"%s\"", upper(key), *text);
    return false;
  }
  *value = parsed;
  return true;
}

bool DacConnectionText::getInt(std::string_view key, std::optional<int>* value,
                               std::string* error) const {
  std::optional<std::string> text = get(key);
  if (!text) {
    value->reset();
    return true;
  }
  std::string_view digits = trim(*text);
  int number = 0;
  auto [end, rc] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (rc != std::errc() || end != digits.data() + digits.size() || digits.empty()) {
    *error = zrbFormat("%s must be an integer, not \"%s\"", upper(key), *text);
    return false;
  }
  *value = number;
  return true;
}

std::string DacConnectionText::masked() const {
  std::string out;
  for (const auto& [key, value] : entries_) {
    if (!out.empty()) out += ';';
    out += key;
    out += '=';
    out += dacConnectionTextValue(maskedValue(key, value));
  }
  return out;
}

std::string dacMaskConnectionText(std::string_view text) {
  DacConnectionText parsed;
  std::string error;
  if (DacConnectionText::parse(text, &parsed, &error)) return parsed.masked();
  // A text that does not parse is masked from the first password key on: where its value ends
  // cannot be known.
  for (std::string_view key : {"PWD", "PASSWORD"}) {
    size_t at = findWord(text, key, 0);
    if (at != std::string_view::npos) {
      return std::string(text.substr(0, at + key.size())) + "=" + std::string(kMask);
    }
  }
  return maskPasswordSettings(text);
}

std::string dacConnectionTextValue(std::string_view value) {
  bool needsBraces = value.find_first_of(";{}=") != std::string_view::npos ||
                     (!value.empty() && (isBlank(value.front()) || isBlank(value.back())));
  if (!needsBraces) return std::string(value);
  std::string out = "{";
  for (char c : value) {
    out += c;
    if (c == '}') out += '}';
  }
  out += '}';
  return out;
}
