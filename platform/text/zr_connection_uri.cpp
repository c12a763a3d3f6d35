#include "platform/text/zr_connection_uri.h"

#include "platform/text/zr_connection_pairs.h"

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

ZrUriUserPart zrUriUserPart(std::string_view rest) {
  ZrUriUserPart part;
  part.end = rest.rfind('@');
  if (part.end == std::string_view::npos) return part;
  const size_t colon = rest.substr(0, part.end).find(':');
  if (colon != std::string_view::npos) part.passwordBegin = colon + 1;
  return part;
}

size_t zrUriEnd(std::string_view text, size_t start) {
  for (size_t i = start; i < text.size(); ++i) {
    if (zrIsConnectionBlank(text[i]) || text[i] == '"' || text[i] == '\'') return i;
  }
  return text.size();
}

std::string zrPercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
        hexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

bool zrIsUriPasswordKey(std::string_view key) {
  const std::string decoded = zrPercentDecode(zrTrimConnectionBlanks(key));
  const std::string_view trimmed = zrTrimConnectionBlanks(decoded);
  constexpr std::string_view kPassword = "password";
  if (trimmed.size() != kPassword.size()) return false;
  for (size_t i = 0; i < trimmed.size(); ++i) {
    const char c =
        trimmed[i] >= 'A' && trimmed[i] <= 'Z' ? char(trimmed[i] - 'A' + 'a') : trimmed[i];
    if (c != kPassword[i]) return false;
  }
  return true;
}
