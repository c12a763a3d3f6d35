#include "platform/text/np_uchar.h"

#include <locale.h>
#include <wctype.h>

#include <cstring>

#include "platform/base/zrb_utf8.h"

namespace {

// Reads the character at p of a NUL-terminated text. A NUL ends any sequence early (it is never
// a continuation byte), so at most the bytes up to the terminator are looked at.
NpUtf8Char decodeAt(const char* p) { return np_utf8_decode(std::string_view(p, strnlen(p, 4)), 0); }

// Letters come from the C.UTF-8 character classes; made once and kept for the process, since
// strings may be tested during static destruction.
locale_t utf8Locale() {
  static const locale_t locale = [] {
    locale_t made = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (made == static_cast<locale_t>(nullptr))
      made = newlocale(LC_CTYPE_MASK, "C.utf8", static_cast<locale_t>(nullptr));
    return made;
  }();
  return locale;
}

}  // namespace

NpUtf8Char np_utf8_decode(std::string_view text, size_t pos) {
  const zrb_utf8::Decoded decoded = zrb_utf8::decode(text, pos);
  if (decoded.valid) return {decoded.cp, decoded.bytes, true};
  return {kNpInvalidByteBase + static_cast<unsigned char>(text[pos]), 1, false};
}

bool np_utf8_valid(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    NpUtf8Char c = np_utf8_decode(text, pos);
    if (!c.valid) return false;
    pos += c.bytes;
  }
  return true;
}

const char* np_uchar_seek(const char* p) {
  if (p == nullptr || *p == '\0') return nullptr;
  return p + decodeAt(p).bytes;
}

char32_t np_uchar_toint(const char* p) {
  if (p == nullptr || *p == '\0') return 0;
  return decodeAt(p).code;
}

bool np_uchar_isspace(const char* p) {
  const char32_t code = np_uchar_toint(p);
  if (code >= 0x2000 && code <= 0x200A) return true;
  switch (code) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return false;
  }
}

bool np_uchar_isalpha(const char* p) {
  if (p == nullptr || *p == '\0') return false;
  const NpUtf8Char c = decodeAt(p);
  if (!c.valid) return false;
  if (c.code < 0x80) return (c.code | 0x20) >= 'a' && (c.code | 0x20) <= 'z';
  const locale_t locale = utf8Locale();
  return locale != static_cast<locale_t>(nullptr) &&
         iswalpha_l(static_cast<wint_t>(c.code), locale) != 0;
}
