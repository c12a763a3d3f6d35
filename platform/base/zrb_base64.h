#ifndef ZORVANEX_PLATFORM_BASE_ZRB_BASE64_H_
#define ZORVANEX_PLATFORM_BASE_ZRB_BASE64_H_

#include <cstddef>
#include <string>
#include <string_view>

// Base64 with the standard alphabet and '=' padding, no line breaks.

// The encoded length of bytes bytes (a multiple of 4).
constexpr size_t zrbBase64EncodedLength(size_t bytes) { return (bytes + 2) / 3 * 4; }

// Appends the encoding of bytes to out.
void zrbBase64Encode(std::string_view bytes, std::string& out);

// Replaces out with the bytes text encodes. False, out unspecified, when text is not canonical
// base64: a length that is not a multiple of 4, a character outside the alphabet (blanks and line
// breaks included), padding other than one or two '=' at the very end, or padding bits set.
bool zrbBase64Decode(std::string_view text, std::string& out);

#endif  // ZORVANEX_PLATFORM_BASE_ZRB_BASE64_H_
