/*
 * Implements a string that can be null as well as empty, holding UTF-8 bytes. Character-wise work
 * steps through the bytes with zrb_utf8::decode and takes an invalid byte as a unit of its own, so
 * damaged text is carried along instead of rejected. ASCII is handled directly; other characters
 * go through one shared locale object. The number readers share numberText for clean-up and report
 * failure through an optional flag, with 0 as the value.
 */
#include "zorvanex/zrb_string.h"

#include <locale.h>
#include <wctype.h>

#include <charconv>
#include <cmath>
#include <limits>

#include "platform/base/zrb_utf8.h"

namespace {

// Case mapping and blank tests must not depend on the host's LC_CTYPE, so they run under one
// C.UTF-8 locale object made once for the process (never freed: loggers and strings may be used
// from static destructors).
locale_t utf8Locale() {
  // The static initializer runs once, even with several threads arriving together. If neither
  // spelling of the locale name exists the result stays null, and callers then treat non-ASCII
  // characters as non-blank and without case.
  static const locale_t locale = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (l == static_cast<locale_t>(nullptr))
      l = newlocale(LC_CTYPE_MASK, "C.utf8", static_cast<locale_t>(nullptr));
    return l;
  }();
  return locale;
}

bool isBlank(char32_t cp) {
  if (cp < 0x80) return cp == ' ' || (cp >= '\t' && cp <= '\r');
  locale_t l = utf8Locale();
  if (l == static_cast<locale_t>(nullptr)) return false;
  return iswspace_l(static_cast<wint_t>(cp), l) != 0;
}

template <typename Map>
ZrbString mapCase(const ZrbString& s, Map map) {
  // Null stays null instead of turning into an empty text.
  if (s.isNull()) return s;
  std::string_view in = s.view();
  std::string out;
  out.reserve(in.size());
  size_t pos = 0;
  while (pos < in.size()) {
    const unsigned char byte = static_cast<unsigned char>(in[pos]);
    if (byte < 0x80) {
      // The result is narrowed to one byte, so map must keep ASCII within ASCII, as zrbToLower and
      // zrbToUpper do.
      out += static_cast<char>(map(byte));
      ++pos;
      continue;
    }
    const zrb_utf8::Decoded d = zrb_utf8::decode(in, pos);
    if (d.valid)
      zrb_utf8::append(out, map(d.cp));
    else
      out.append(in.substr(pos, d.bytes));  // an invalid byte passes through unchanged
    pos += d.bytes;
  }
  return ZrbString(std::move(out));
}

// The first byte after the leading blanks, and the end of the text without its trailing blanks.
size_t blankPrefixEnd(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    const zrb_utf8::Decoded d = zrb_utf8::decode(text, pos);
    if (!d.valid || !isBlank(d.cp)) break;
    pos += d.bytes;
  }
  return pos;
}

// Scans from the front and moves end past each non-blank character, so blanks inside the text
// survive: "a b" with two trailing spaces gives 3. An all-blank text gives 0. An invalid byte
// counts as content.
size_t contentEnd(std::string_view text) {
  size_t pos = 0;
  size_t end = 0;
  while (pos < text.size()) {
    const zrb_utf8::Decoded d = zrb_utf8::decode(text, pos);
    pos += d.bytes;
    if (!d.valid || !isBlank(d.cp)) end = pos;
  }
  return end;
}

// The text of a number: blanks around removed and one leading '+' accepted, which
// std::from_chars alone refuses.
std::string_view numberText(const ZrbString& s) {
  std::string_view text = s.view();
  const size_t end = contentEnd(text);
  text = text.substr(0, end);
  text.remove_prefix(blankPrefixEnd(text));
  // "+5" becomes "5". A lone "+" and "+-5" keep their plus, so std::from_chars refuses them;
  // dropping it would let "+-5" pass as -5.
  if (text.size() > 1 && text[0] == '+' && text[1] != '-') text.remove_prefix(1);
  return text;
}

}  // namespace

char32_t zrbToLower(char32_t cp) {
  if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + ('a' - 'A') : cp;
  locale_t l = utf8Locale();
  if (l == static_cast<locale_t>(nullptr)) return cp;
  return static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), l));
}

char32_t zrbToUpper(char32_t cp) {
  if (cp < 0x80) return (cp >= 'a' && cp <= 'z') ? cp - ('a' - 'A') : cp;
  locale_t l = utf8Locale();
  if (l == static_cast<locale_t>(nullptr)) return cp;
  return static_cast<char32_t>(towupper_l(static_cast<wint_t>(cp), l));
}

// A null pointer leaves value_ unset, which makes the string null; "" makes it empty but not null.
ZrbString::ZrbString(const char* text) {
  if (text != nullptr) value_.emplace(text);
}

ZrbString::ZrbString(const char* text, size_t bytes) {
  if (text != nullptr) value_.emplace(text, bytes);
}

// Gives a non-null string for any view, a default-constructed one included.
ZrbString::ZrbString(std::string_view text) : value_(std::in_place, text) {}
ZrbString::ZrbString(const std::string& text) : value_(text) {}
ZrbString::ZrbString(std::string&& text) : value_(std::move(text)) {}

size_t ZrbString::charCount() const {
  std::string_view text = view();
  size_t count = 0;
  for (size_t pos = 0; pos < text.size(); ++count) pos += zrb_utf8::decode(text, pos).bytes;
  return count;
}

namespace {
constexpr char32_t kInvalidByteBase = 0x110000;  // above the last code point
}  // namespace

int ZrbString::compare(std::string_view other, bool exact) const {
  std::string_view mine = view();
  if (exact) {
    const int c = mine.compare(other);
    // string_view::compare promises only the sign of its result, so it is reduced to -1, 0 or 1.
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  size_t a = 0;
  size_t b = 0;
  // Compares lowercased code points pair by pair, and the first difference decides. If one text
  // runs out first it sorts lower: "ab" against "ABC" gives -1.
  while (a < mine.size() && b < other.size()) {
    const zrb_utf8::Decoded da = zrb_utf8::decode(mine, a);
    const zrb_utf8::Decoded db = zrb_utf8::decode(other, b);
    // A byte that is not valid UTF-8 equals only the same byte: it is kept apart from every code
    // point (0xE4 alone is not U+00E4) by placing it above them.
    const char32_t ca = da.valid ? zrbToLower(da.cp) : kInvalidByteBase + da.cp;
    const char32_t cb = db.valid ? zrbToLower(db.cp) : kInvalidByteBase + db.cp;
    if (ca != cb) return ca < cb ? -1 : 1;
    a += da.bytes;
    b += db.bytes;
  }
  if (a < mine.size()) return 1;
  if (b < other.size()) return -1;
  return 0;
}

ZrbString ZrbString::lowercase() const { return mapCase(*this, zrbToLower); }
ZrbString ZrbString::uppercase() const { return mapCase(*this, zrbToUpper); }

ZrbString ZrbString::trim() const {
  if (isNull()) return *this;
  // An all-blank text is already cut to nothing here, so the result is empty, not null.
  std::string_view text = view().substr(0, contentEnd(view()));
  return ZrbString(text.substr(blankPrefixEnd(text)));
}

ZrbString ZrbString::trimLeft() const {
  if (isNull()) return *this;
  return ZrbString(view().substr(blankPrefixEnd(view())));
}

ZrbString ZrbString::trimRight() const {
  if (isNull()) return *this;
  return ZrbString(view().substr(0, contentEnd(view())));
}

ZrbString ZrbString::truncateBytes(size_t maxBytes) const {
  if (isNull() || length() <= maxBytes) return *this;
  std::string_view text = view();
  size_t pos = 0;
  while (pos < text.size()) {
    // Stops before a character that would cross the limit: "aä" takes 3 bytes, so a limit of 2
    // leaves "a".
    const size_t next = pos + zrb_utf8::decode(text, pos).bytes;
    if (next > maxBytes) break;
    pos = next;
  }
  return ZrbString(text.substr(0, pos));
}

ZrbString ZrbString::truncateChars(size_t maxChars) const {
  if (isNull()) return *this;
  std::string_view text = view();
  size_t pos = 0;
  // Stops at the end of the text too, so a limit above the character count returns everything.
  for (size_t n = 0; n < maxChars && pos < text.size(); ++n)
    pos += zrb_utf8::decode(text, pos).bytes;
  return ZrbString(text.substr(0, pos));
}

ZrbString ZrbString::substr(size_t pos, size_t bytes) const {
  if (isNull()) return *this;
  // string_view::substr throws for a position past the end, so that case gives an empty text
  // instead. Both arguments count bytes, so a cut can fall inside a character.
  if (pos >= length()) return ZrbString(std::string());
  return ZrbString(view().substr(pos, bytes));
}

int64_t ZrbString::asInt64(bool* ok) const {
  std::string_view text = numberText(*this);
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be consumed, so "12x" fails rather than giving 12. A value outside the
  // int64_t range fails through ec.
  const bool good = !text.empty() && ec == std::errc() && end == text.data() + text.size();
  if (ok != nullptr) *ok = good;
  return good ? value : 0;
}

int ZrbString::asInt(bool* ok) const {
  bool good = false;
  const int64_t value = asInt64(&good);
  // 3000000000 parses as int64_t but does not fit a 32-bit int, so it reports failure and returns
  // 0 rather than a wrapped value.
  good =
      good && value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max();
  if (ok != nullptr) *ok = good;
  return good ? static_cast<int>(value) : 0;
}

double ZrbString::asDouble(bool* ok) const {
  std::string_view text = numberText(*this);
  double value = 0;
  // std::from_chars ignores the locale, so the decimal separator is '.' on every host.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  const bool good = !text.empty() && ec == std::errc() && end == text.data() + text.size();
  if (ok != nullptr) *ok = good;
  return good ? value : 0;
}

ZrbString& ZrbString::operator+=(std::string_view more) {
  // Appending to a null string makes it non-null, even when more is empty.
  if (value_)
    value_->append(more);
  else
    value_.emplace(more);
  return *this;
}

ZrbString& ZrbString::operator+=(char c) {
  if (value_)
    value_->push_back(c);
  else
    value_.emplace(1, c);
  return *this;
}
