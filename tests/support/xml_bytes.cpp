/*
 * Builds XML test input as bytes: text converted by iconv, ASCII widened to fixed-width units,
 * attribute lists and a table of document shapes. XmlShape::write picks the conversion from the
 * shape's bytes member and never looks at its declaration, so the two can disagree.
 */
#include "tests/support/xml_bytes.h"

#include <iconv.h>

std::string xmlBytesIn(const std::string& text, const char* encoding) {
  iconv_t cd = iconv_open(encoding, "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return "";
  // Output that outgrows this makes iconv fail, and the result is then empty.
  std::string out(text.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char* at = out.data();
  size_t outLeft = out.size();
  // The second call, without input, writes out any shift sequence still pending in a stateful
  // encoding.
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
    // With width 2, 'A' becomes 00 41 when big and 41 00 otherwise.
    for (size_t i = 0; i < width; ++i) out += (big ? i == width - 1 : i == 0) ? c : '\0';
  }
  return out;
}

std::string xmlAttributes(size_t count, bool oneALine) {
  std::string out;
  // The index keeps the names distinct, as XML forbids repeating an attribute in one tag.
  for (size_t i = 0; i < count; ++i) {
    out += oneALine ? "\n a" : " a";
    out += std::to_string(i) + "=\"v\"";
  }
  return out;
}

std::string XmlShape::write(const std::string& ascii) const {
  switch (bytes) {
    case Bytes::kAscii:
      return ascii;
    case Bytes::kIbm037:
      return xmlBytesIn(ascii, "IBM037");
    case Bytes::kUtf16LeWithMark:
      // FF FE is the little-endian mark, so the units must be little-endian too.
      return "\xFF\xFE" + xmlUnits(ascii, 2, false);
    case Bytes::kUcs4BigEndian:
      return xmlUnits(ascii, 4, true);
  }
  return "";
}

const std::vector<XmlShape>& xmlOutsideShapes() {
  using Bytes = XmlShape::Bytes;
  // The 19 characters before the blanks put "encoding" at offset 269.
  const std::string blanks(250, ' ');
  static const std::vector<XmlShape> shapes = {
      {"IBM037 declared UTF-16", "<?xml version='1.0' encoding='UTF-16'?>", Bytes::kIbm037, false},
      {"IBM037 declared UTF-8", "<?xml version='1.0' encoding='UTF-8'?>", Bytes::kIbm037, false},
      {"IBM037 declared IBM1026 after blanks",
       "<?xml version='1.0'" + blanks + "encoding='IBM1026'?>", Bytes::kIbm037, false},
      {"standalone before UCS-4", "<?xml version='1.0' standalone='yes' encoding='UCS-4'?>",
       Bytes::kAscii, false},
      {"a declaration never closed", "<?xml version='1.0'>\n<a encoding='UCS-4'/>", Bytes::kAscii,
       false},
      {"IBM037 declared IBM037 after blanks",
       "<?xml version='1.0'" + blanks + "encoding='IBM037'?>", Bytes::kIbm037, true},
      {"UTF-16 with its mark", "<?xml version='1.0' encoding='UTF-16'?>", Bytes::kUtf16LeWithMark,
       true},
      {"UCS-4 without a mark", "<?xml version='1.0' encoding='UCS-4'?>", Bytes::kUcs4BigEndian,
       true},
  };
  return shapes;
}
