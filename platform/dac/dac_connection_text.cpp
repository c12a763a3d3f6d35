#include "platform/dac/dac_connection_text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <vector>

#include "platform/base/zrb_format.h"
#include "platform/text/zr_connection_pairs.h"
#include "platform/text/zr_connection_uri.h"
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

// Where the value of a "password = value" setting found at from ends, and where it begins: bare
// up to a blank, ';' or '&', or in quotes with backslash escapes (the quotes included). npos when
// the word at from is not followed by '='.
struct SettingValue {
  size_t begin = std::string_view::npos;
  size_t end = std::string_view::npos;
};

SettingValue passwordSettingValue(std::string_view text, size_t from) {
  size_t p = from + 8;
  while (p < text.size() && isBlank(text[p])) ++p;
  if (p >= text.size() || text[p] != '=') return {};
  ++p;
  while (p < text.size() && isBlank(text[p])) ++p;
  size_t end = p;
  if (end < text.size() && (text[end] == '\'' || text[end] == '"')) {
    char quote = text[end++];
    while (end < text.size() && text[end] != quote) end += text[end] == '\\' ? 2 : 1;
    end = std::min(end + 1, text.size());
  } else {
    while (end < text.size() && !isBlank(text[end]) && text[end] != ';' && text[end] != '&') ++end;
  }
  return {p, end};
}

// Calls hide(begin, end) for every password in the URI that starts at text[start] (just after
// its "://") and ends at uriEnd: the user part's password and every password query parameter.
template <typename Hide>
void forEachUriPassword(std::string_view text, size_t start, size_t uriEnd, Hide&& hide) {
  const std::string_view uri = text.substr(start, uriEnd - start);
  const ZrUriUserPart user = zrUriUserPart(uri);
  if (user.passwordBegin != ZrUriUserPart::npos) hide(start + user.passwordBegin, start + user.end);
  // A query is looked for after the password (a '?' in it is the password's), else anywhere.
  size_t query = uri.find('?', user.passwordBegin == ZrUriUserPart::npos ? 0 : user.end);
  while (query != std::string_view::npos) {
    const size_t param = query + 1;
    const size_t next = uri.find('&', param);
    const size_t paramEnd = next == std::string_view::npos ? uri.size() : next;
    const size_t equals = uri.substr(param, paramEnd - param).find('=');
    if (equals != std::string_view::npos && zrIsUriPasswordKey(uri.substr(param, equals)))
      hide(start + param + equals + 1, start + paramEnd);
    query = next;
  }
}

// Whether text is a URI as a whole: a scheme of letters, digits, '+', '-' and '.' before "://".
bool isWholeUri(std::string_view text) {
  const size_t scheme = text.find("://");
  if (scheme == std::string_view::npos || scheme == 0) return false;
  return std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(scheme), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
  });
}

// Where the URI whose text follows "://" at start ends: at the end of a text that is a URI as a
// whole (a connection value: a blank in it is still the URI's), else at a blank or quote.
size_t uriEndIn(std::string_view text, size_t start) {
  return isWholeUri(text) && start == text.find("://") + 3 ? text.size() : zrUriEnd(text, start);
}

// Masks "password = value" settings and the passwords of every URI in text. urisRunToTheEnd: for
// a text whose pairs cannot be told apart, a URI is taken to run to the end of it.
std::string maskPasswordSettings(std::string_view text, bool urisRunToTheEnd = false) {
  std::string out(text);
  size_t from = 0;
  while ((from = findWord(out, "password", from)) != std::string::npos) {
    const SettingValue value = passwordSettingValue(out, from);
    if (value.begin == std::string_view::npos) {
      from += 8;
      continue;
    }
    out.replace(value.begin, value.end - value.begin, kMask);
    from = value.begin + kMask.size();
  }
  std::string masked;
  size_t copied = 0;
  for (size_t scheme = out.find("://"); scheme != std::string::npos;
       scheme = out.find("://", scheme + 3)) {
    const size_t start = scheme + 3;
    if (start < copied) continue;
    const size_t uriEnd = urisRunToTheEnd ? out.size() : uriEndIn(out, start);
    forEachUriPassword(out, start, uriEnd, [&](size_t begin, size_t end) {
      masked.append(out, copied, begin - copied);
      masked += kMask;
      copied = end;
    });
  }
  masked.append(out, copied);
  return masked;
}

// The passwords a value holds: its own text under a password key, else those of its settings
// and URIs, each as written and percent-decoded.
void collectSecrets(std::string_view key, std::string_view value, std::vector<std::string>& out) {
  auto add = [&](std::string_view secret) {
    if (secret.empty()) return;
    out.emplace_back(secret);
    std::string decoded = zrPercentDecode(secret);
    if (decoded != secret) out.push_back(std::move(decoded));
  };
  if (isPasswordKey(key)) {
    add(value);
    return;
  }
  for (size_t from = 0; (from = findWord(value, "password", from)) != std::string_view::npos;) {
    const SettingValue setting = passwordSettingValue(value, from);
    if (setting.begin == std::string_view::npos) {
      from += 8;
      continue;
    }
    std::string_view secret = value.substr(setting.begin, setting.end - setting.begin);
    add(secret);
    if (secret.size() >= 2 && (secret.front() == '\'' || secret.front() == '"')) {
      std::string unquoted;
      for (size_t i = 1; i + 1 < secret.size(); ++i) {
        if (secret[i] == '\\' && i + 2 < secret.size()) ++i;
        unquoted += secret[i];
      }
      add(unquoted);
    }
    from = setting.end;
  }
  for (size_t scheme = value.find("://"); scheme != std::string_view::npos;
       scheme = value.find("://", scheme + 3)) {
    forEachUriPassword(value, scheme + 3, uriEndIn(value, scheme + 3),
                       [&](size_t begin, size_t end) { add(value.substr(begin, end - begin)); });
  }
}

// The shortest piece of a password hidden wherever it shows in a message: a client library that
// misreads a URI quotes pieces of the password (as a port, a host) rather than the whole.
constexpr size_t kLeastHiddenPiece = 4;

// Hides every run of message bytes that is a piece of a secret at least kLeastHiddenPiece long
// (a shorter secret wherever it shows whole).
std::string hideSecretPieces(std::string_view message, const std::vector<std::string>& secrets) {
  std::vector<bool> hidden(message.size(), false);
  bool any = false;
  for (const std::string& secret : secrets) {
    const size_t least = std::min(secret.size(), kLeastHiddenPiece);
    if (least == 0) continue;
    for (size_t i = 0; i + least <= message.size(); ++i) {
      size_t longest = 0;
      for (size_t j = 0; j + least <= secret.size(); ++j) {
        size_t n = 0;
        while (i + n < message.size() && j + n < secret.size() && message[i + n] == secret[j + n])
          ++n;
        longest = std::max(longest, n);
      }
      if (longest < least) continue;
      std::fill(hidden.begin() + static_cast<std::ptrdiff_t>(i),
                hidden.begin() + static_cast<std::ptrdiff_t>(i + longest), true);
      any = true;
    }
  }
  if (!any) return std::string(message);
  std::string out;
  for (size_t i = 0; i < message.size(); ++i) {
    if (!hidden[i]) {
      out += message[i];
    } else if (i == 0 || !hidden[i - 1]) {
      out += kMask;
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
  return maskPasswordSettings(text, true);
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

std::string dacMaskDriverMessage(std::string_view message, const DacConnectionText& text) {
  std::vector<std::string> secrets;
  for (const auto& [key, value] : text.entries()) collectSecrets(key, value, secrets);
  return hideSecretPieces(maskPasswordSettings(message), secrets);
}
