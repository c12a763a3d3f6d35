// The one decoding both XML readers put a text through before the parser sees it: the encoding is
// chosen here, by one rule, the attribute bound is checked on the UTF-8 this gives, and the parser
// is handed that same UTF-8 with its encoding fixed (see prepareText).

#include <errno.h>
#include <iconv.h>

#include <algorithm>
#include <cstring>

#include "platform/base/zrb_format.h"
#include "platform/base/zrb_utf8.h"
#include "platform/xml/zr_xml_parser.h"
#include "platform/xml/zr_xml_stream.h"

namespace zr_xml {

namespace {

// How the characters of an XML declaration are written: the width of a unit and its byte order,
// or EBCDIC (one byte a character, read with the table below).
enum class Family { kAscii, kUtf16, kUcs4, kEbcdic };
enum class Order { kAny, kLittle, kBig };

struct Encoding {
  const char* name;
  Family family;
  Order order;
  // The decoder's name, for each byte order when the name leaves it open (little, big); null for
  // UTF-8, which is passed through as it is.
  const char* decoder;
  const char* bigDecoder = nullptr;
};

// The encodings a declaration may name. Each reads an XML declaration in the family it belongs
// to; the decoders are glibc's.
constexpr Encoding kEncodings[] = {
    {"UTF-8", Family::kAscii, Order::kAny, nullptr},
    {"UTF8", Family::kAscii, Order::kAny, nullptr},
    {"US-ASCII", Family::kAscii, Order::kAny, "ASCII"},
    {"ASCII", Family::kAscii, Order::kAny, "ASCII"},
    {"ISO-8859-1", Family::kAscii, Order::kAny, "ISO-8859-1"},
    {"LATIN1", Family::kAscii, Order::kAny, "ISO-8859-1"},
    {"ISO-8859-2", Family::kAscii, Order::kAny, "ISO-8859-2"},
    {"ISO-8859-3", Family::kAscii, Order::kAny, "ISO-8859-3"},
    {"ISO-8859-4", Family::kAscii, Order::kAny, "ISO-8859-4"},
    {"ISO-8859-5", Family::kAscii, Order::kAny, "ISO-8859-5"},
    {"ISO-8859-6", Family::kAscii, Order::kAny, "ISO-8859-6"},
    {"ISO-8859-7", Family::kAscii, Order::kAny, "ISO-8859-7"},
    {"ISO-8859-8", Family::kAscii, Order::kAny, "ISO-8859-8"},
    {"ISO-8859-9", Family::kAscii, Order::kAny, "ISO-8859-9"},
    {"ISO-8859-10", Family::kAscii, Order::kAny, "ISO-8859-10"},
    {"ISO-8859-11", Family::kAscii, Order::kAny, "ISO-8859-11"},
    {"ISO-8859-13", Family::kAscii, Order::kAny, "ISO-8859-13"},
    {"ISO-8859-14", Family::kAscii, Order::kAny, "ISO-8859-14"},
    {"ISO-8859-15", Family::kAscii, Order::kAny, "ISO-8859-15"},
    {"ISO-8859-16", Family::kAscii, Order::kAny, "ISO-8859-16"},
    {"windows-1250", Family::kAscii, Order::kAny, "WINDOWS-1250"},
    {"windows-1251", Family::kAscii, Order::kAny, "WINDOWS-1251"},
    {"windows-1252", Family::kAscii, Order::kAny, "WINDOWS-1252"},
    {"windows-1253", Family::kAscii, Order::kAny, "WINDOWS-1253"},
    {"windows-1254", Family::kAscii, Order::kAny, "WINDOWS-1254"},
    {"windows-1255", Family::kAscii, Order::kAny, "WINDOWS-1255"},
    {"windows-1256", Family::kAscii, Order::kAny, "WINDOWS-1256"},
    {"windows-1257", Family::kAscii, Order::kAny, "WINDOWS-1257"},
    {"windows-1258", Family::kAscii, Order::kAny, "WINDOWS-1258"},
    {"KOI8-R", Family::kAscii, Order::kAny, "KOI8-R"},
    {"KOI8-U", Family::kAscii, Order::kAny, "KOI8-U"},
    {"Shift_JIS", Family::kAscii, Order::kAny, "SHIFT_JIS"},
    {"EUC-JP", Family::kAscii, Order::kAny, "EUC-JP"},
    {"ISO-2022-JP", Family::kAscii, Order::kAny, "ISO-2022-JP"},
    {"EUC-KR", Family::kAscii, Order::kAny, "EUC-KR"},
    {"GB2312", Family::kAscii, Order::kAny, "GB2312"},
    {"GBK", Family::kAscii, Order::kAny, "GBK"},
    {"GB18030", Family::kAscii, Order::kAny, "GB18030"},
    {"Big5", Family::kAscii, Order::kAny, "BIG5"},
    {"UTF-7", Family::kAscii, Order::kAny, "UTF-7"},
    {"UTF-16", Family::kUtf16, Order::kAny, "UTF-16LE", "UTF-16BE"},
    {"UTF16", Family::kUtf16, Order::kAny, "UTF-16LE", "UTF-16BE"},
    {"UTF-16LE", Family::kUtf16, Order::kLittle, "UTF-16LE"},
    {"UTF-16BE", Family::kUtf16, Order::kBig, "UTF-16BE"},
    {"UCS-2", Family::kUtf16, Order::kAny, "UCS-2LE", "UCS-2BE"},
    {"ISO-10646-UCS-2", Family::kUtf16, Order::kAny, "UCS-2LE", "UCS-2BE"},
    {"UCS-4", Family::kUcs4, Order::kAny, "UTF-32LE", "UTF-32BE"},
    {"UCS4", Family::kUcs4, Order::kAny, "UTF-32LE", "UTF-32BE"},
    {"ISO-10646-UCS-4", Family::kUcs4, Order::kAny, "UTF-32LE", "UTF-32BE"},
    {"UTF-32", Family::kUcs4, Order::kAny, "UTF-32LE", "UTF-32BE"},
    {"UTF-32LE", Family::kUcs4, Order::kLittle, "UTF-32LE"},
    {"UTF-32BE", Family::kUcs4, Order::kBig, "UTF-32BE"},
    {"IBM037", Family::kEbcdic, Order::kAny, "IBM037"},
    {"IBM273", Family::kEbcdic, Order::kAny, "IBM273"},
    {"IBM277", Family::kEbcdic, Order::kAny, "IBM277"},
    {"IBM278", Family::kEbcdic, Order::kAny, "IBM278"},
    {"IBM280", Family::kEbcdic, Order::kAny, "IBM280"},
    {"IBM284", Family::kEbcdic, Order::kAny, "IBM284"},
    {"IBM285", Family::kEbcdic, Order::kAny, "IBM285"},
    {"IBM297", Family::kEbcdic, Order::kAny, "IBM297"},
    {"IBM500", Family::kEbcdic, Order::kAny, "IBM500"},
    {"IBM871", Family::kEbcdic, Order::kAny, "IBM871"},
    {"IBM1026", Family::kEbcdic, Order::kAny, "IBM1026"},
    {"IBM1047", Family::kEbcdic, Order::kAny, "IBM1047"},
    {"IBM1140", Family::kEbcdic, Order::kAny, "IBM1140"},
};

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

const Encoding* findEncoding(std::string_view name) {
  for (const Encoding& encoding : kEncodings) {
    const std::string_view known = encoding.name;
    if (known.size() == name.size() &&
        std::equal(known.begin(), known.end(), name.begin(),
                   [](char a, char b) { return lowerAscii(a) == lowerAscii(b); })) {
      return &encoding;
    }
  }
  return nullptr;
}

// The characters an XML declaration can hold, as an EBCDIC text writes them in IBM037 (the code
// page that detects EBCDIC by "<?xm"); any other byte reads as no declaration character.
char ebcdicDeclarationChar(unsigned char byte) {
  if (byte >= 0x81 && byte <= 0x89) return static_cast<char>('a' + (byte - 0x81));
  if (byte >= 0x91 && byte <= 0x99) return static_cast<char>('j' + (byte - 0x91));
  if (byte >= 0xA2 && byte <= 0xA9) return static_cast<char>('s' + (byte - 0xA2));
  if (byte >= 0xC1 && byte <= 0xC9) return static_cast<char>('A' + (byte - 0xC1));
  if (byte >= 0xD1 && byte <= 0xD9) return static_cast<char>('J' + (byte - 0xD1));
  if (byte >= 0xE2 && byte <= 0xE9) return static_cast<char>('S' + (byte - 0xE2));
  if (byte >= 0xF0 && byte <= 0xF9) return static_cast<char>('0' + (byte - 0xF0));
  switch (byte) {
    case 0x40:
      return ' ';
    case 0x05:
      return '\t';
    case 0x0D:
      return '\r';
    case 0x25:
      return '\n';
    case 0x4C:
      return '<';
    case 0x6F:
      return '?';
    case 0x6E:
      return '>';
    case 0x7E:
      return '=';
    case 0x7D:
      return '\'';
    case 0x7F:
      return '"';
    case 0x4B:
      return '.';
    case 0x60:
      return '-';
    case 0x6D:
      return '_';
    default:
      return 0;
  }
}

// What the first bytes tell: the family and byte order, and the length of the byte order mark.
struct Detected {
  Family family = Family::kAscii;
  Order order = Order::kAny;
  size_t mark = 0;
  bool utf8Mark = false;
  bool unusualOrder = false;
};

Detected detect(std::string_view bytes) {
  const auto at = [&](size_t i) {
    return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : -1;
  };
  const int b0 = at(0), b1 = at(1), b2 = at(2), b3 = at(3);
  Detected d;
  if (b0 == 0xEF && b1 == 0xBB && b2 == 0xBF) {
    d.mark = 3;
    d.utf8Mark = true;
  } else if (b0 == 0 && b1 == 0 && b2 == 0xFE && b3 == 0xFF) {
    d = {Family::kUcs4, Order::kBig, 4};
  } else if (b0 == 0xFF && b1 == 0xFE && b2 == 0 && b3 == 0) {
    d = {Family::kUcs4, Order::kLittle, 4};
  } else if (b0 == 0xFE && b1 == 0xFF) {
    d = {Family::kUtf16, Order::kBig, 2};
  } else if (b0 == 0xFF && b1 == 0xFE) {
    d = {Family::kUtf16, Order::kLittle, 2};
  } else if (b3 < 0) {
    // Shorter than four bytes: UTF-8 (the parser finds no document in it).
  } else if (b0 == 0 && b1 == 0 && b2 == 0 && b3 != 0) {
    d = {Family::kUcs4, Order::kBig};
  } else if (b0 != 0 && b1 == 0 && b2 == 0 && b3 == 0) {
    d = {Family::kUcs4, Order::kLittle};
  } else if (b0 == 0 && b1 != 0 && b2 == 0 && b3 != 0) {
    d = {Family::kUtf16, Order::kBig};
  } else if (b0 != 0 && b1 == 0 && b2 != 0 && b3 == 0) {
    d = {Family::kUtf16, Order::kLittle};
  } else if (b0 == 0x4C && b1 == 0x6F && b2 == 0xA7 && b3 == 0x94) {
    d.family = Family::kEbcdic;
  } else if ((b0 == 0 && b1 == 0 && b2 != 0 && b3 == 0) ||
             (b0 == 0 && b1 != 0 && b2 == 0 && b3 == 0)) {
    d.unusualOrder = true;
  }
  return d;
}

// An XML declaration read from the units of the detected family, as ASCII.
struct Declaration {
  bool present = false;
  std::string text;      // the declaration's characters, "<?xml" to "?>"
  std::string encoding;  // the name it gives; empty when none
  std::string fault;     // why it is not a declaration by the grammar; empty when it is one
};

bool isBlank(char32_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

class DeclarationReader {
 public:
  // cut: bytes are the head of a longer text, so a declaration that runs past them is too long
  // rather than unfinished.
  DeclarationReader(std::string_view bytes, const Detected& detected, bool cut)
      : bytes_(bytes), cut_(cut) {
    width_ = detected.family == Family::kUtf16 ? 2 : detected.family == Family::kUcs4 ? 4 : 1;
    big_ = detected.order == Order::kBig;
    ebcdic_ = detected.family == Family::kEbcdic;
  }

  Declaration read() {
    Declaration d;
    if (!matches("<?xml") || !isBlank(peek(5))) return d;
    d.present = true;
    take(5);
    blanks();
    std::string version;
    if (!word("version") || !equals() || !quoted(version, isVersionChar) ||
        !isVersionOneDot(version)) {
      return fault(d, "a version of the form 1.x");
    }
    size_t gap = blanks();
    if (gap > 0 && matches("encoding")) {
      take(8);
      if (!equals() || !quoted(d.encoding, isEncodingChar) || !isEncodingName(d.encoding)) {
        d.encoding.clear();
        return fault(d, "an encoding name in quotes");
      }
      gap = blanks();
    }
    if (gap > 0 && matches("standalone")) {
      take(10);
      std::string value;
      if (!equals() || !quoted(value, isLetter) || (value != "yes" && value != "no")) {
        return fault(d, "standalone 'yes' or 'no'");
      }
      blanks();
    }
    if (!matches("?>")) return fault(d, "\"?>\"");
    take(2);
    d.text = std::move(read_);
    return d;
  }

 private:
  static bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
  static bool isDigit(char c) { return c >= '0' && c <= '9'; }
  static bool isVersionChar(char c) { return isDigit(c) || c == '.'; }
  static bool isEncodingChar(char c) {
    return isLetter(c) || isDigit(c) || c == '.' || c == '_' || c == '-';
  }
  static bool isVersionOneDot(const std::string& v) {
    return v.size() > 2 && v.starts_with("1.") &&
           std::all_of(v.begin() + 2, v.end(), [](char c) { return isDigit(c); });
  }
  static bool isEncodingName(const std::string& name) { return !name.empty() && isLetter(name[0]); }

  // The character of the unit k places on, or 0 past the end and for a character that cannot
  // stand in a declaration.
  char peek(size_t k = 0) const {
    const size_t at = (position_ + k) * width_;
    if (at + width_ > bytes_.size()) {
      ranOut_ = true;
      return 0;
    }
    uint32_t unit = 0;
    for (size_t i = 0; i < width_; ++i) {
      const auto byte = static_cast<unsigned char>(bytes_[at + (big_ ? i : width_ - 1 - i)]);
      unit = (unit << 8) | byte;
    }
    if (ebcdic_) return ebcdicDeclarationChar(static_cast<unsigned char>(unit));
    return unit > 0 && unit < 0x80 ? static_cast<char>(unit) : 0;
  }
  bool matches(std::string_view word) const {
    for (size_t i = 0; i < word.size(); ++i) {
      if (peek(i) != word[i]) return false;
    }
    return true;
  }
  void take(size_t count) {
    for (size_t i = 0; i < count; ++i) read_ += peek(i);
    position_ += count;
  }
  size_t blanks() {
    size_t count = 0;
    while (isBlank(static_cast<unsigned char>(peek()))) {
      take(1);
      ++count;
    }
    return count;
  }
  bool word(std::string_view w) {
    if (!matches(w)) return false;
    take(w.size());
    return true;
  }
  bool equals() {
    blanks();
    if (!word("=")) return false;
    blanks();
    return true;
  }
  bool quoted(std::string& value, bool (*allowed)(char)) {
    const char quote = peek();
    if (quote != '"' && quote != '\'') return false;
    take(1);
    while (peek() != 0 && allowed(peek())) {
      value += peek();
      take(1);
    }
    if (peek() != quote) return false;
    take(1);
    return true;
  }
  Declaration& fault(Declaration& d, const char* expected) {
    if (cut_ && ranOut_) {
      d.fault = zrbFormat("the XML declaration does not end within the first %d bytes of the text",
                          static_cast<int64_t>(TextDecoder::kHeadBytes));
      return d;
    }
    d.fault = zrbFormat("the XML declaration is not well-formed: %s expected at character %d",
                        expected, static_cast<int64_t>(position_ + 1));
    return d;
  }

  std::string_view bytes_;
  bool cut_;
  mutable bool ranOut_ = false;
  size_t width_ = 1;
  bool big_ = false;
  bool ebcdic_ = false;
  size_t position_ = 0;
  std::string read_;
};

int clampLine(size_t line) { return static_cast<int>(std::min<size_t>(line, 0x7fffffff)); }

// The length of a UTF-8 sequence cut short at the end of bytes (a lead byte followed by fewer
// continuation bytes than it announces), which the next piece may complete; 0 when none is.
size_t cutSequence(std::string_view bytes) {
  for (size_t back = 1; back <= std::min<size_t>(3, bytes.size()); ++back) {
    const auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if ((byte & 0xC0) == 0x80) continue;
    const size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return length > back ? back : 0;
  }
  return 0;
}

}  // namespace

// Walks UTF-8 once, a piece at a time: each byte sequence must be UTF-8, and no start tag may have
// more than kXmlMaxAttributesPerElement attributes (counted as prepareText says). Outside the
// unnamed namespace, as a decoder holds one.
class LookThrough {
 public:
  enum Result { kFits, kTooMany, kNotUtf8 };

  Result run(std::string_view text) {
    const size_t size = text.size();
    for (size_t pos = 0; pos < size;) {
      const auto byte = static_cast<unsigned char>(text[pos]);
      if (byte >= 0x80) {
        const zrb_utf8::Decoded d = zrb_utf8::decode(text, pos);
        if (!d.valid) {
          badByte_ = byte;
          return kNotUtf8;
        }
        pos += d.bytes;
        if (state_ == kAfterEquals) state_ = kTag;
        continue;
      }
      ++pos;
      const char c = static_cast<char>(byte);
      if (c == '\n') ++line_;
      if (c == '<') {
        state_ = kTag;
        count_ = 0;
        tagLine_ = line_;
        continue;
      }
      switch (state_) {
        case kOutside:
          break;
        case kTag:
          if (c == '>') state_ = kOutside;
          if (c == '=') state_ = kAfterEquals;
          break;
        case kAfterEquals:
          if (c == '"' || c == '\'') {
            if (++count_ > kXmlMaxAttributesPerElement) return kTooMany;
            quote_ = c;
            state_ = kQuoted;
          } else if (c == '>') {
            state_ = kOutside;
          } else if (!isBlank(static_cast<unsigned char>(c)) && c != '=') {
            state_ = kTag;
          }
          break;
        case kQuoted:
          if (c == quote_) state_ = kTag;
          break;
      }
    }
    return kFits;
  }
  int line() const { return clampLine(line_); }
  int tagLine() const { return clampLine(tagLine_); }
  int badByte() const { return badByte_; }

 private:
  enum State { kOutside, kTag, kAfterEquals, kQuoted };
  State state_ = kOutside;
  char quote_ = 0;
  size_t count_ = 0;
  size_t line_ = 1;
  size_t tagLine_ = 1;
  int badByte_ = 0;
};

namespace {

const char* familyName(const Detected& d) {
  switch (d.family) {
    case Family::kUtf16:
      return d.order == Order::kBig ? "UTF-16 big-endian" : "UTF-16 little-endian";
    case Family::kUcs4:
      return d.order == Order::kBig ? "UCS-4 big-endian" : "UCS-4 little-endian";
    case Family::kEbcdic:
      return "EBCDIC";
    case Family::kAscii:
      break;
  }
  return d.utf8Mark ? "UTF-8 with a byte order mark" : "ASCII-compatible";
}

// The encoding that reads the whole text, or null with the reason recorded.
const Encoding* chooseEncoding(const Detected& detected, const Declaration& declaration,
                               ErrorCapture* capture) {
  if (declaration.encoding.empty()) {
    switch (detected.family) {
      case Family::kAscii:
        return findEncoding("UTF-8");
      case Family::kUtf16:
        return findEncoding("UTF-16");
      case Family::kUcs4:
        return findEncoding("UCS-4");
      case Family::kEbcdic:
        capture->record(1, "an EBCDIC document must name its code page in its XML declaration");
        return nullptr;
    }
  }
  const Encoding* named = findEncoding(declaration.encoding);
  if (named == nullptr) {
    capture->record(1, zrbFormat("the encoding declaration names %s, which this reader does not "
                                 "decode",
                                 declaration.encoding));
    return nullptr;
  }
  const bool fits = named->family == detected.family &&
                    (named->order == Order::kAny || named->order == detected.order) &&
                    (!detected.utf8Mark || named->decoder == nullptr);
  if (!fits) {
    capture->record(1, zrbFormat("the encoding declaration names %s, which the first bytes of the "
                                 "document contradict (%s)",
                                 declaration.encoding, familyName(detected)));
    return nullptr;
  }
  return named;
}

}  // namespace

const std::vector<std::string_view>& acceptedEncodingNames() {
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> all;
    for (const Encoding& encoding : kEncodings) all.emplace_back(encoding.name);
    return all;
  }();
  return names;
}

class TextDecoder::Impl {
 public:
  explicit Impl(ErrorCapture* capture) : capture_(capture) {}
  ~Impl() {
    if (converter_ != kNoConverter) iconv_close(converter_);
  }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  bool start(std::string_view head);
  bool decode(std::string_view bytes, bool last, std::string& buffer, std::string_view& utf8);

 private:
  static inline const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);
  // Where a conversion stopped short of the end of its piece.
  enum class Stop { kNone, kUndefinedByte, kCutCharacter };
  enum class Verdict { kOpen, kGood, kRefused };

  bool fail() {
    failed_ = true;
    return false;
  }
  Stop convert(std::string_view in, bool last, std::string& buffer);
  Verdict checkStart(std::string_view start, bool ended);
  void recordStop(Stop stop, int line);

  ErrorCapture* capture_;
  bool started_ = false;
  bool failed_ = false;
  // Bytes of the byte order mark the pieces have yet to give.
  size_t markLeft_ = 0;
  // The encoding by its name in the table, and by the name the declaration gives.
  const char* name_ = nullptr;
  std::string declaredName_;
  // The declaration's characters, which the UTF-8 must begin with; empty when there is none.
  std::string declaration_;
  // Null for UTF-8, which is passed through as it is.
  iconv_t converter_ = kNoConverter;
  // The bytes of a character the previous piece ended inside, and the same joined to the next.
  std::string carry_;
  std::string joined_;
  // Bytes of the text after the mark that earlier conversions used up.
  size_t consumed_ = 0;
  size_t stopOffset_ = 0;
  int stopByte_ = 0;
  // The first UTF-8, held back until its start shows neither a second mark nor another
  // declaration than the one read from the first bytes.
  bool startChecked_ = false;
  std::string pending_;
  LookThrough look_;
};

bool TextDecoder::Impl::start(std::string_view head) {
  const Detected detected = detect(head);
  if (detected.unusualOrder) {
    capture_->record(1,
                     "the first bytes show UCS-4 in an unusual byte order (2143 or 3412), "
                     "which this reader does not decode");
    return fail();
  }
  const Declaration declaration =
      DeclarationReader(head.substr(detected.mark), detected, head.size() >= kHeadBytes).read();
  if (!declaration.fault.empty()) {
    capture_->record(1, declaration.fault);
    return fail();
  }
  const Encoding* encoding = chooseEncoding(detected, declaration, capture_);
  if (encoding == nullptr) return fail();
  if (encoding->decoder != nullptr) {
    const char* decoder = detected.order == Order::kBig && encoding->bigDecoder != nullptr
                              ? encoding->bigDecoder
                              : encoding->decoder;
    converter_ = iconv_open("UTF-8", decoder);
    if (converter_ == kNoConverter) {
      capture_->record(
          1, zrbFormat("the encoding %s cannot be decoded on this system", encoding->name));
      return fail();
    }
  }
  markLeft_ = detected.mark;
  name_ = encoding->name;
  declaredName_ = declaration.encoding;
  declaration_ = declaration.text;
  started_ = true;
  return true;
}

TextDecoder::Impl::Stop TextDecoder::Impl::convert(std::string_view in, bool last,
                                                   std::string& buffer) {
  buffer.resize(in.size() + in.size() / 2 + 16);
  char* from = const_cast<char*>(in.data());
  size_t fromLeft = in.size();
  size_t written = 0;
  Stop stop = Stop::kNone;
  // The last piece ends with the call that writes out what a stateful encoding still holds.
  for (bool flushing = false;;) {
    char* to = buffer.data() + written;
    size_t toLeft = buffer.size() - written;
    const size_t result = flushing ? iconv(converter_, nullptr, nullptr, &to, &toLeft)
                                   : iconv(converter_, &from, &fromLeft, &to, &toLeft);
    written = static_cast<size_t>(to - buffer.data());
    if (result != static_cast<size_t>(-1)) {
      if (flushing || !last) break;
      flushing = true;
      continue;
    }
    if (errno == E2BIG) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (errno == EINVAL && !last) {
      carry_.assign(from, fromLeft);
      break;
    }
    const size_t at = in.size() - fromLeft;
    stopOffset_ = consumed_ + at;
    stopByte_ = at < in.size() ? static_cast<unsigned char>(in[at]) : 0;
    stop = errno == EINVAL ? Stop::kCutCharacter : Stop::kUndefinedByte;
    break;
  }
  consumed_ += in.size() - fromLeft;
  buffer.resize(written);
  return stop;
}

TextDecoder::Impl::Verdict TextDecoder::Impl::checkStart(std::string_view start, bool ended) {
  // The tree parser would drop a mark at the start of UTF-8 and the stream parser would not: a
  // second one is refused before either sees it.
  constexpr std::string_view kMark = "\xEF\xBB\xBF";
  if (start.starts_with(kMark)) {
    capture_->record(1, "the text begins with a second byte order mark");
    return Verdict::kRefused;
  }
  if (!ended && start.size() < kMark.size() && kMark.starts_with(start)) return Verdict::kOpen;
  if (declaration_.empty()) return Verdict::kGood;
  // The declaration was read by the first bytes' family; the encoding it names must read it as
  // the same characters, or the name was read in another encoding than the one it gives.
  const size_t common = std::min(start.size(), declaration_.size());
  if (start.substr(0, common) != std::string_view(declaration_).substr(0, common) ||
      (ended && start.size() < declaration_.size())) {
    capture_->record(1, zrbFormat("the XML declaration does not read the same in %s, the encoding "
                                  "it names",
                                  declaredName_));
    return Verdict::kRefused;
  }
  return start.size() < declaration_.size() ? Verdict::kOpen : Verdict::kGood;
}

void TextDecoder::Impl::recordStop(Stop stop, int line) {
  if (stop == Stop::kCutCharacter) {
    capture_->record(line, zrbFormat("input conversion from %s failed: the text ends inside a "
                                     "character",
                                     name_));
  } else {
    capture_->record(line, zrbFormat("input conversion from %s failed at byte 0x%02X (offset %d), "
                                     "which it does not define here",
                                     name_, stopByte_, static_cast<int64_t>(stopOffset_)));
  }
}

bool TextDecoder::Impl::decode(std::string_view bytes, bool last, std::string& buffer,
                               std::string_view& utf8) {
  utf8 = {};
  if (!started_ || failed_) return false;
  const size_t mark = std::min(markLeft_, bytes.size());
  bytes.remove_prefix(mark);
  markLeft_ -= mark;

  std::string_view produced;
  Stop stop = Stop::kNone;
  if (converter_ == kNoConverter) {
    std::string_view in = bytes;
    if (!carry_.empty()) {
      buffer.assign(carry_);
      buffer.append(bytes);
      in = buffer;
    }
    const size_t cut = last ? 0 : cutSequence(in);
    carry_.assign(in.substr(in.size() - cut));
    in.remove_suffix(cut);
    produced = in;
  } else {
    std::string_view in = bytes;
    if (!carry_.empty()) {
      joined_.assign(carry_);
      joined_.append(bytes);
      carry_.clear();
      in = joined_;
    }
    stop = convert(in, last, buffer);
    produced = buffer;
  }

  if (!startChecked_) {
    std::string_view start = produced;
    if (!pending_.empty()) {
      pending_.append(produced);
      start = pending_;
    }
    switch (checkStart(start, last && stop == Stop::kNone)) {
      case Verdict::kRefused:
        return fail();
      case Verdict::kOpen:
        if (stop == Stop::kNone) {
          if (pending_.empty()) pending_.assign(produced);
          return true;
        }
        // The conversion stopped inside the start, which reads right as far as it goes.
        recordStop(
            stop, clampLine(1 + static_cast<size_t>(std::count(start.begin(), start.end(), '\n'))));
        return fail();
      case Verdict::kGood:
        startChecked_ = true;
        break;
    }
    if (!pending_.empty()) {
      buffer.swap(pending_);
      pending_.clear();
      pending_.shrink_to_fit();
      produced = buffer;
    }
  }

  switch (look_.run(produced)) {
    case LookThrough::kFits:
      break;
    case LookThrough::kTooMany:
      capture_->record(look_.tagLine(),
                       zrbFormat("an element has more than %d attributes, the most one element "
                                 "may have",
                                 static_cast<int>(kXmlMaxAttributesPerElement)));
      return fail();
    case LookThrough::kNotUtf8:
      capture_->record(look_.line(), zrbFormat("the byte 0x%02X is not UTF-8 (input conversion "
                                               "failed); a text in another encoding names it in "
                                               "its XML declaration",
                                               look_.badByte()));
      return fail();
  }
  if (stop != Stop::kNone) {
    recordStop(stop, look_.line());
    return fail();
  }
  utf8 = produced;
  return true;
}

TextDecoder::TextDecoder(ErrorCapture* capture) : impl_(std::make_unique<Impl>(capture)) {}

TextDecoder::~TextDecoder() = default;

bool TextDecoder::start(std::string_view head) { return impl_->start(head); }

bool TextDecoder::decode(std::string_view bytes, bool last, std::string& buffer,
                         std::string_view& utf8) {
  return impl_->decode(bytes, last, buffer, utf8);
}

bool prepareText(std::string_view bytes, ParserText& text, ErrorCapture* capture) {
  text.decoded_.clear();
  text.utf8_ = {};
  TextDecoder decoder(capture);
  std::string_view utf8;
  if (!decoder.start(bytes.substr(0, TextDecoder::kHeadBytes)) ||
      !decoder.decode(bytes, true, text.decoded_, utf8)) {
    text.decoded_.clear();
    return false;
  }
  text.utf8_ = utf8;
  return true;
}

}  // namespace zr_xml
