#include "tests/support/xml_bytes.h"

#include <iconv.h>

std::string xmlBytesIn(const std::string& text, const char* encoding) {
  iconv_t cd = iconv_open(encoding, "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return "";
  std::string out(text.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char* at = out.data();
  size_t outLeft = out.size();
  const bool ok = iconv(cd, &in, &inLeft, &at, &outLeft) != static_cast<size_t>(-1) &&
                  iconv(cd, nullptr, nullptr, &at, &outLeft) != static_cast<size_t>(-1);
  iconv_close(cd);
  out.resize(ok ? out.size() - outLeft : 0);
  return out;
}

std::string xmlUnits(const std::string& ascii, size_t width, bool big) {
  std::string out;
  out.reserve(ascii.size() * width);
  for (const char c : ascii) {
    for (size_t i = 0; i < width; ++i) out += (big ? i == width - 1 : i == 0) ? c : '\0';
  }
  return out;
}

std::string xmlAttributes(size_t count, bool oneALine) {
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    out += oneALine ? "\n a" : " a";
    out += std::to_string(i) + "=\"v\"";
  }
  return out;
}
