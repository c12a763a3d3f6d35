#include "platform/dac/dac_connection_text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/base/zrb_format.h"
#include "platform/dac/dac_driver.h"
#include "platform/text/zr_connection_pairs.h"
#include "platform/text/zr_connection_settings.h"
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
  if (from > text.size()) return std::string_view::npos;
  auto at = std::search(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(), word.begin(),
                        word.end(), [](char a, char b) {
                          return std::tolower(static_cast<unsigned char>(a)) ==
                                 std::tolower(static_cast<unsigned char>(b));
                        });
  return at == text.end() ? std::string_view::npos : static_cast<size_t>(at - text.begin());
}

// A run of text that holds a password: [begin, end). An empty run stands where an empty password
// was given.
struct Range {
  size_t begin = 0;
  size_t end = 0;
};

// Where the value of a "password = value" setting found at from ends, and where it begins: bare
// up to a blank, ';' or '&', or in quotes with backslash escapes (the quotes included; without its
// closing quote, to the end of the text). begin is npos when the word at from is not followed by
// '='.
Range passwordSettingValue(std::string_view text, size_t from) {
  size_t p = from + 8;
  while (p < text.size() && isBlank(text[p])) ++p;
  if (p >= text.size() || text[p] != '=') return {std::string_view::npos, 0};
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

// Calls found(range) for the value of every "password = value" setting of text. The search goes
// on after each value, so every byte is looked at a bounded number of times.
template <typename Found>
void forEachPasswordSetting(std::string_view text, Found&& found) {
  size_t from = 0;
  while ((from = findWord(text, "password", from)) != std::string_view::npos) {
    const Range value = passwordSettingValue(text, from);
    if (value.begin == std::string_view::npos) {
      from += 8;
      continue;
    }
    found(value);
    from = std::max(value.end, from + 8);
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

// Calls found(range) for every password of the URIs in text: the password of a URI's user part
// and the value of every password parameter of its query. A URI runs from its "://" to the first
// blank or quote, or to the end of a text that is a URI as a whole (a connection value: a blank in
// it is still the URI's). A "://" inside a URI is part of its text: its password lies before the
// URI's last '@' or in a parameter, and both are hidden. In the query every '?' and '&' may begin
// a parameter (a value holding a '?' hides what follows too) and a password parameter's value runs
// to the next '&'. Each byte is looked at a bounded number of times.
template <typename Found>
void forEachUriPassword(std::string_view text, Found&& found) {
  const size_t first = text.find("://");
  const bool whole = isWholeUri(text);
  for (size_t scheme = first; scheme != std::string_view::npos;) {
    const size_t start = scheme + 3;
    const size_t end = whole && scheme == first ? text.size() : zrUriEnd(text, start);
    const std::string_view uri = text.substr(start, end - start);
    const ZrUriUserPart user = zrUriUserPart(uri);
    if (user.passwordBegin != ZrUriUserPart::npos)
      found(Range{start + user.passwordBegin, start + user.end});
    // A query is looked for after the password (a '?' in it is the password's), else anywhere.
    size_t separator = uri.find('?', user.passwordBegin == ZrUriUserPart::npos ? 0 : user.end);
    while (separator != std::string_view::npos) {
      const size_t key = separator + 1;
      const size_t stop = uri.find_first_of("=&?", key);
      if (stop == std::string_view::npos) break;
      if (uri[stop] != '=') {
        separator = stop;
        continue;
      }
      const bool password = zrIsUriPasswordKey(uri.substr(key, stop - key));
      const size_t next = uri.find_first_of(password ? "&" : "&?", stop + 1);
      if (password)
        found(
            Range{start + stop + 1, start + (next == std::string_view::npos ? uri.size() : next)});
      separator = next;
    }
    scheme = text.find("://", end);
  }
}

// Every password run of text (see forEachPasswordSetting and forEachUriPassword), in any order.
std::vector<Range> passwordRanges(std::string_view text) {
  std::vector<Range> ranges;
  forEachPasswordSetting(text, [&](Range range) { ranges.push_back(range); });
  forEachUriPassword(text, [&](Range range) { ranges.push_back(range); });
  return ranges;
}

// text with each run of ranges (overlapping and touching runs joined) replaced by the mask.
std::string replaceRanges(std::string_view text, std::vector<Range> ranges) {
  if (ranges.empty()) return std::string(text);
  std::sort(ranges.begin(), ranges.end(),
            [](const Range& a, const Range& b) { return a.begin < b.begin; });
  std::string out;
  out.reserve(text.size());
  size_t copied = 0;
  bool masking = false;
  for (const Range& range : ranges) {
    if (masking && range.begin <= copied) {
      copied = std::max(copied, range.end);
      continue;
    }
    out.append(text, copied, range.begin - copied);
    out += kMask;
    copied = range.end;
    masking = true;
  }
  out.append(text, copied);
  return out;
}

// Masks "password = value" settings and the passwords of every URI in text.
std::string maskPasswordSettings(std::string_view text) {
  return replaceRanges(text, passwordRanges(text));
}

// The passwords a value holds: its own text under a password key, else those of its settings
// and URIs, each as written and percent-decoded (a quoted setting also without its quotes).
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
  forEachPasswordSetting(value, [&](Range range) {
    const std::string_view secret = value.substr(range.begin, range.end - range.begin);
    add(secret);
    if (secret.size() >= 2 && (secret.front() == '\'' || secret.front() == '"')) {
      std::string unquoted;
      for (size_t i = 1; i + 1 < secret.size(); ++i) {
        if (secret[i] == '\\' && i + 2 < secret.size()) ++i;
        unquoted += secret[i];
      }
      add(unquoted);
    }
  });
  forEachUriPassword(value,
                     [&](Range range) { add(value.substr(range.begin, range.end - range.begin)); });
}

// The shortest piece of a password hidden wherever it shows in a message: a client library that
// misreads a URI quotes pieces of the password (as a port, a host) rather than the whole.
constexpr size_t kLeastHiddenPiece = 4;

// Up to kLeastHiddenPiece bytes packed into one number, for looking pieces up in a set.
uint32_t packPiece(std::string_view piece) {
  uint32_t packed = 0;
  for (char c : piece) packed = packed << 8 | static_cast<unsigned char>(c);
  return packed;
}

// Hides every run of message bytes that is a piece of a secret at least kLeastHiddenPiece long
// (a shorter secret wherever it shows whole). A byte lies in such a run exactly when it lies in a
// window of kLeastHiddenPiece bytes (of a shorter secret's length) that is a piece of a secret, so
// the windows of the message and the pieces of the secrets are matched through a hash of the
// smaller side: linear in the message and the secrets.
std::string hideSecretPieces(std::string_view message, const std::vector<std::string>& secrets) {
  size_t secretBytes = 0;
  bool lengths[kLeastHiddenPiece + 1] = {};
  for (const std::string& secret : secrets) {
    secretBytes += secret.size();
    lengths[std::min(secret.size(), kLeastHiddenPiece)] = true;
  }
  std::vector<bool> hidden(message.size(), false);
  bool any = false;
  const auto hide = [&](size_t at, size_t length) {
    std::fill(hidden.begin() + static_cast<std::ptrdiff_t>(at),
              hidden.begin() + static_cast<std::ptrdiff_t>(at + length), true);
    any = true;
  };
  // Calls found(secret piece) for every piece of every secret, of its length class.
  const auto forEachPiece = [&](auto&& found) {
    for (const std::string& secret : secrets) {
      const size_t least = std::min(secret.size(), kLeastHiddenPiece);
      for (size_t j = 0; least > 0 && j + least <= secret.size(); ++j)
        found(least, packPiece(std::string_view(secret).substr(j, least)));
    }
  };
  if (secretBytes <= message.size()) {
    std::unordered_set<uint32_t> pieces[kLeastHiddenPiece + 1];
    forEachPiece([&](size_t least, uint32_t piece) { pieces[least].insert(piece); });
    for (size_t least = 1; least <= kLeastHiddenPiece; ++least) {
      if (pieces[least].empty()) continue;
      for (size_t i = 0; i + least <= message.size(); ++i) {
        if (pieces[least].count(packPiece(message.substr(i, least))) != 0) hide(i, least);
      }
    }
  } else {
    // Where each window of the message stands; a window found among the pieces is hidden
    // wherever it stands and then forgotten, so each position is hidden once.
    std::unordered_map<uint32_t, std::vector<size_t>> windows[kLeastHiddenPiece + 1];
    for (size_t least = 1; least <= kLeastHiddenPiece; ++least) {
      if (!lengths[least]) continue;
      for (size_t i = 0; i + least <= message.size(); ++i)
        windows[least][packPiece(message.substr(i, least))].push_back(i);
    }
    forEachPiece([&](size_t least, uint32_t piece) {
      const auto found = windows[least].find(piece);
      if (found == windows[least].end()) return;
      for (size_t at : found->second) hide(at, least);
      windows[least].erase(found);
    });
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

// Whether a pair of a text that does not parse, or a value no registered driver reads, may hold a
// password: a password key, a password setting or a URI anywhere in it (any case).
bool mayHoldPassword(std::string_view raw) {
  return dacFindPasswordWord(raw).begin != std::string_view::npos ||
         raw.find("://") != std::string_view::npos;
}

// The driver a text names with ZRXTYPE, when one is registered under that name.
std::shared_ptr<DacDriver> driverOf(const DacConnectionText& text) {
  const std::optional<std::string> type = text.get("ZRXTYPE");
  return type ? dacFindDriver(*type) : nullptr;
}

// How the value of key is shown and which passwords it holds. The value of a password key is one
// whole. A value the text's driver reads itself is shown as the driver's client reads it, and the
// passwords the general rules find in it are hidden there too (what its writer may have meant as
// a password, read otherwise by the client). A value of a text whose driver is not registered is
// masked whole when it may hold a password, since how it would be read cannot be known. Any other
// value has its password settings and URI passwords masked.
// The shown value is made only when wanted (a message needs the secrets alone).
DacValueReading readValue(const DacDriver* driver, std::string_view key, std::string_view value,
                          bool wantShown = true) {
  DacValueReading reading;
  collectSecrets(key, value, reading.secrets);
  const auto addSecret = [&](std::string secret) {
    if (secret.empty()) return;
    for (const std::string& known : reading.secrets) {
      if (known == secret) return;
    }
    reading.secrets.push_back(std::move(secret));
  };
  if (isPasswordKey(key)) {
    reading.shown = kMask;
  } else if (driver != nullptr) {
    DacValueReading own;
    if (driver->readValue(key, value, &own)) {
      for (std::string& secret : own.secrets) addSecret(std::move(secret));
      if (wantShown) reading.shown = hideSecretPieces(own.shown, reading.secrets);
    } else if (wantShown) {
      reading.shown = maskPasswordSettings(value);
    }
  } else if (mayHoldPassword(value)) {
    reading.shown = kMask;
    addSecret(std::string(value));
  } else {
    reading.shown = std::string(value);
  }
  return reading;
}

// Whether a key is shown before the mask that replaces its value: a plain name.
bool isPlainKey(std::string_view key) {
  return !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
  });
}

// Whether a text holds a password as the masking finds them: a password setting or a URI password
// by the general rules, or a password the driver's client reads in it as the value of key.
bool holdsPassword(const DacDriver* driver, std::string_view key, std::string_view text) {
  if (!passwordRanges(text).empty()) return true;
  DacValueReading reading;
  return driver != nullptr && driver->readValue(key, text, &reading) && !reading.secrets.empty();
}

// text up to its first word naming a password or the scheme's end of its first URI, without the
// blanks before that: what may be kept of a text whose passwords cannot be told apart from it.
std::string_view cutBeforePasswords(std::string_view text) {
  size_t cut = std::min(dacFindPasswordWord(text).begin, text.size());
  if (const size_t scheme = text.find("://"); scheme != std::string_view::npos)
    cut = std::min(cut, scheme + 3);
  text = text.substr(0, cut);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Whether a setting's key names a password by the general rules: "password" in it, any case.
bool namesPassword(std::string_view key) {
  return findWord(key, "password", 0) != std::string_view::npos;
}

// The value of key as names kept in storage take it: the passwords masked() hides left out, the
// rest as written. A value the driver reads itself is kept as the driver keeps it; any other value
// holding a password setting or a URI password is kept without the settings whose key names a
// password (a whole URI also without the password of its user part). When a password would still
// be left in it, the value is kept only up to its first password word or URI.
std::string keptValue(const DacDriver* driver, std::string_view key, std::string_view value) {
  std::string kept;
  DacValueReading own;
  if (driver != nullptr && driver->readValue(key, value, &own)) {
    kept = std::move(own.kept);
  } else if (passwordRanges(value).empty()) {
    return std::string(value);
  } else if (isWholeUri(value)) {
    kept = zrRemoveUriSettings(
        value, [](std::string_view name) { return namesPassword(zrPercentDecode(name)); });
  } else {
    kept = zrRemoveKeywordSettings(value, namesPassword);
  }
  if (holdsPassword(driver, key, kept)) kept = std::string(cutBeforePasswords(kept));
  return kept;
}

}  // namespace

bool DacConnectionText::parse(std::string_view text, DacConnectionText* out, std::string* error) {
  out->entries_.clear();
  std::unordered_set<std::string> seen;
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
    if (!seen.insert(name).second) {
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
  const std::shared_ptr<DacDriver> driver = driverOf(*this);
  std::string out;
  for (const auto& [key, value] : entries_) {
    if (!out.empty()) out += ';';
    out += key;
    out += '=';
    out += dacConnectionTextValue(readValue(driver.get(), key, value).shown);
  }
  return out;
}

std::string dacMaskConnectionText(std::string_view text) {
  DacConnectionText parsed;
  std::string error;
  if (DacConnectionText::parse(text, &parsed, &error)) return parsed.masked();
  // In a text that does not parse, the pairs are shown as written up to the first that may hold a
  // password, a stray word (it may be a piece of a password holding ';') or a value whose end
  // cannot be told (an unclosed brace, text after one): from there on, everything is masked, since
  // where its value ends cannot be known.
  // A text without a pair is a bare name (a file's path): only its settings and URIs are masked.
  if (text.find('=') == std::string_view::npos) return maskPasswordSettings(text);
  std::string out;
  for (const ZrConnectionPair& pair : zrSplitConnectionText(text)) {
    const bool stray = !pair.hasEquals && !pair.key.empty();
    const bool unclear = pair.braced && (!pair.closed || pair.textAfterBrace);
    if (stray || unclear || mayHoldPassword(pair.raw)) {
      if (pair.hasEquals && isPlainKey(pair.key)) out.append(pair.key).append("=");
      return out + std::string(kMask);
    }
    out += pair.raw;
    if (pair.endsWithSemicolon) out += ';';
  }
  return out;
}

std::string dacConnectionTextWithoutPasswords(std::string_view text) {
  if (text.find('=') == std::string_view::npos) return keptValue(nullptr, "", text);
  DacConnectionText parsed;
  std::string error;
  const bool parses = DacConnectionText::parse(text, &parsed, &error);
  const std::shared_ptr<DacDriver> driver = parses ? driverOf(parsed) : nullptr;
  std::string out;
  for (const ZrConnectionPair& pair : zrSplitConnectionText(text)) {
    // As dacMaskConnectionText shows a text that does not parse, up to where a password may begin.
    const bool stray = !pair.hasEquals && !pair.key.empty();
    const bool unclear = pair.braced && (!pair.closed || pair.textAfterBrace);
    if (!parses && (stray || unclear || mayHoldPassword(pair.raw))) return out;
    if (pair.hasEquals && isPasswordKey(pair.key)) continue;
    const std::string kept =
        pair.hasEquals ? keptValue(driver.get(), upper(pair.key), pair.value) : pair.value;
    if (kept == pair.value) {
      out += pair.raw;
    } else {
      // Only left out, never added to: an unbraced value keeps holding no ';'.
      out.append(pair.key).append("=").append(pair.braced ? dacBracedConnectionValue(kept) : kept);
    }
    if (pair.endsWithSemicolon) out += ';';
  }
  return out;
}

std::string dacBracedConnectionValue(std::string_view value) {
  std::string out = "{";
  for (char c : value) {
    out += c;
    if (c == '}') out += '}';
  }
  return out + "}";
}

std::string dacConnectionTextValue(std::string_view value) {
  bool needsBraces = value.find_first_of(";{}=") != std::string_view::npos ||
                     (!value.empty() && (isBlank(value.front()) || isBlank(value.back())));
  return needsBraces ? dacBracedConnectionValue(value) : std::string(value);
}

std::string dacMaskDriverMessage(std::string_view message, const DacConnectionText& text) {
  const std::shared_ptr<DacDriver> driver = driverOf(text);
  std::vector<std::string> secrets;
  for (const auto& [key, value] : text.entries()) {
    for (std::string& secret : readValue(driver.get(), key, value, false).secrets)
      secrets.push_back(std::move(secret));
  }
  return hideSecretPieces(maskPasswordSettings(message), secrets);
}

DacPasswordWord dacFindPasswordWord(std::string_view text) {
  const size_t pwd = findWord(text, "pwd", 0);
  const size_t password = findWord(text, "password", 0);
  if (password != std::string_view::npos && (pwd == std::string_view::npos || password < pwd))
    return {password, password + 8};
  if (pwd != std::string_view::npos) return {pwd, pwd + 3};
  return {};
}
