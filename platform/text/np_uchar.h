#ifndef ZORVANEX_PLATFORM_TEXT_NP_UCHAR_H_
#define ZORVANEX_PLATFORM_TEXT_NP_UCHAR_H_

#include <cstddef>
#include <string_view>

// UTF-8 characters. A character is a well-formed UTF-8 sequence (no overlong forms, no
// surrogates, nothing above U+10FFFF); any other byte is an invalid character of its own, one
// byte long, so every text can be walked to its end and no byte is lost or skipped.

// One character of a text.
struct NpUtf8Char {
  char32_t code;  // the code point; for an invalid byte see kNpInvalidByteBase
  size_t bytes;   // 1 to 4
  bool valid;
};

// An invalid byte b reads as the code kNpInvalidByteBase + b: a lone surrogate, which no valid
// character decodes to, so an invalid byte never compares equal to a real character.
inline constexpr char32_t kNpInvalidByteBase = 0xDC00;

// The character that starts at byte pos of text (pos < text.size()).
NpUtf8Char np_utf8_decode(std::string_view text, size_t pos);
// Whether the whole text is well-formed UTF-8.
bool np_utf8_valid(std::string_view text);

// The character functions below take a pointer into a NUL-terminated text and read the one
// character that starts there; they never read past the terminating NUL.

// The start of the next character: always at least one byte further, never inside a character,
// one byte further on an invalid byte. At the terminating NUL (and for a null pointer) the result
// is null, which ends a walk.
const char* np_uchar_seek(const char* p);
// The code point of the character at p (0 at the terminating NUL).
char32_t np_uchar_toint(const char* p);
// White space in the Unicode sense (the White_Space property, no-break spaces included).
bool np_uchar_isspace(const char* p);
// A letter of any script (Unicode alphabetic characters).
bool np_uchar_isalpha(const char* p);

#endif  // ZORVANEX_PLATFORM_TEXT_NP_UCHAR_H_
