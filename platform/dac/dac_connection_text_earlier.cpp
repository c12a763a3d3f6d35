// The reading names kept in storage took of a connection text while a value was read by its
// driver's client (DacDriver::readValue) and by general rules of its own, before every nested
// value was read by the one reading of secrets (zrReadConnectionSecrets). It may leave a password
// in: it is kept, unchanged, only to find the resources stored under what it made.

#include <algorithm>
#include <cctype>
#include <memory>
#include <vector>

#include "platform/dac/dac_connection_text.h"
#include "platform/dac/dac_driver.h"
#include "platform/text/zr_connection_pairs.h"
#include "platform/text/zr_connection_settings.h"
#include "platform/text/zr_connection_uri.h"

// Named: its helpers keep the names they had beside the current reading (unity builds join them).
namespace dac_earlier_kept {

bool isBlank(char c) { return zrIsConnectionBlank(c); }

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

}  // namespace dac_earlier_kept

std::string dacEarlierConnectionTextWithoutPasswords(std::string_view text) {
  namespace e = dac_earlier_kept;
  if (text.find('=') == std::string_view::npos) return e::keptValue(nullptr, "", text);
  DacConnectionText parsed;
  std::string error;
  const bool parses = DacConnectionText::parse(text, &parsed, &error);
  const std::shared_ptr<DacDriver> driver = parses ? e::driverOf(parsed) : nullptr;
  std::string out;
  for (const ZrConnectionPair& pair : zrSplitConnectionText(text)) {
    // As dacMaskConnectionText shows a text that does not parse, up to where a password may begin.
    const bool stray = !pair.hasEquals && !pair.key.empty();
    const bool unclear = pair.braced && (!pair.closed || pair.textAfterBrace);
    if (!parses && (stray || unclear || e::mayHoldPassword(pair.raw))) return out;
    if (pair.hasEquals && e::isPasswordKey(pair.key)) continue;
    const std::string kept =
        pair.hasEquals ? e::keptValue(driver.get(), e::upper(pair.key), pair.value) : pair.value;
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

DacPasswordWord dacFindPasswordWord(std::string_view text) {
  const size_t pwd = dac_earlier_kept::findWord(text, "pwd", 0);
  const size_t password = dac_earlier_kept::findWord(text, "password", 0);
  if (password != std::string_view::npos && (pwd == std::string_view::npos || password < pwd))
    return {password, password + 8};
  if (pwd != std::string_view::npos) return {pwd, pwd + 3};
  return {};
}
