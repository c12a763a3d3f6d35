/*
 * Converts between raw bytes and padded base64 text, three bytes to four characters at a time.
 * Both directions rest on one alphabet: the encoder indexes it, and the decoder uses an inverse
 * table built from it at compile time. Encoding appends to its output, while decoding clears its
 * output first and stops at the first fault.
 */
#include "platform/base/zrb_base64.h"

#include <array>
#include <cstdint>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The 6-bit value of each byte; -1 for a byte outside the alphabet.
constexpr std::array<int8_t, 256> makeDecodeTable() {
  std::array<int8_t, 256> table{};
  for (int8_t& entry : table) entry = -1;
  for (int i = 0; i < 64; ++i)
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
  return table;
}
constexpr std::array<int8_t, 256> kDecode = makeDecodeTable();

}  // namespace

void zrbBase64Encode(std::string_view bytes, std::string& out) {
  out.reserve(out.size() + zrbBase64EncodedLength(bytes.size()));
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t pos = 0;
  for (; pos + 3 <= bytes.size(); pos += 3) {
    const uint32_t v = (uint32_t{in[pos]} << 16) | (uint32_t{in[pos + 1]} << 8) | in[pos + 2];
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  const size_t rest = bytes.size() - pos;
  if (rest == 0) return;
  // One or two bytes remain and the missing ones count as zero bits: the single byte 0x41 gives v
  // = 0x410000, the indexes 16 and 16, and so "QQ==".
  uint32_t v = uint32_t{in[pos]} << 16;
  if (rest == 2) v |= uint32_t{in[pos + 1]} << 8;
  out += kAlphabet[v >> 18];
  out += kAlphabet[(v >> 12) & 63];
  out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
  out += '=';
}

bool zrbBase64Decode(std::string_view text, std::string& out) {
  out.clear();
  if (text.size() % 4 != 0) return false;
  out.reserve(text.size() / 4 * 3);
  for (size_t pos = 0; pos < text.size(); pos += 4) {
    const bool last = pos + 4 == text.size();
    int padding = 0;
    // Only the last group may be padded; any other '=' reaches the table, which holds -1 for it.
    if (last && text[pos + 3] == '=') padding = text[pos + 2] == '=' ? 2 : 1;
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) {
      if (i >= 4 - static_cast<size_t>(padding)) {
        v <<= 6;
        continue;
      }
      const int8_t d = kDecode[static_cast<unsigned char>(text[pos + i])];
      if (d < 0) return false;
      v = (v << 6) | static_cast<uint32_t>(d);
    }
    out += static_cast<char>(v >> 16);
    if (padding == 2) {
      // Bits that no output byte uses must be zero, so "QQ==" decodes but "QR==" (v = 0x411000) is
      // refused.
      if ((v & 0xFFFF) != 0) return false;
      break;
    }
    out += static_cast<char>((v >> 8) & 0xFF);
    if (padding == 1) {
      if ((v & 0xFF) != 0) return false;
      break;
    }
    out += static_cast<char>(v & 0xFF);
  }
  return true;
}
