// The attribute bound holds whatever the bytes and the declaration: a generated table of every
// encoding name the readers accept, written after every kind of first bytes (none, each byte
// order mark, EBCDIC, UTF-16 and UCS-4 in both orders without a mark), under every form of
// declaration (none, plain, padded with blanks, single quotes, standalone before encoding, never
// closed). With one attribute past the bound each text is refused before the parser is handed
// it; at the bound each one that is well-formed in the encoding it names reads, in both readers,
// and each other one is refused the same way. Neither reader parses on after an error that ends
// its reading.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/xml/zr_dom.h"
#include "platform/xml/zr_xml_parser.h"
#include "platform/xml/zr_xml_stream.h"
#include "tests/support/xml_bytes.h"

namespace {
namespace encodings {

constexpr size_t kBound = kXmlMaxAttributesPerElement;

class Ignore final : public ZrXmlStreamHandler {
 public:
  void startElement(const ZrXmlElement&) override {}
  void endElement() override {}
  void text(std::string_view) override {}
};

// How a name reads a declaration: the family of first bytes it belongs to.
enum class Kind { kAscii, kUtf8, kUtf16, kUtf16Le, kUtf16Be, kUcs4, kUcs4Le, kUcs4Be, kEbcdic };

struct Name {
  const char* name;
  Kind kind;
};

// Every name a declaration may give, by what it reads.
const Name kNames[] = {
    {"UTF-8", Kind::kUtf8},
    {"utf8", Kind::kUtf8},
    {"US-ASCII", Kind::kAscii},
    {"ascii", Kind::kAscii},
    {"ISO-8859-1", Kind::kAscii},
    {"Latin1", Kind::kAscii},
    {"ISO-8859-2", Kind::kAscii},
    {"ISO-8859-3", Kind::kAscii},
    {"ISO-8859-4", Kind::kAscii},
    {"ISO-8859-5", Kind::kAscii},
    {"ISO-8859-6", Kind::kAscii},
    {"ISO-8859-7", Kind::kAscii},
    {"ISO-8859-8", Kind::kAscii},
    {"ISO-8859-9", Kind::kAscii},
    {"ISO-8859-10", Kind::kAscii},
    {"ISO-8859-11", Kind::kAscii},
    {"ISO-8859-13", Kind::kAscii},
    {"ISO-8859-14", Kind::kAscii},
    {"ISO-8859-15", Kind::kAscii},
    {"ISO-8859-16", Kind::kAscii},
    {"windows-1250", Kind::kAscii},
    {"windows-1251", Kind::kAscii},
    {"windows-1252", Kind::kAscii},
    {"WINDOWS-1253", Kind::kAscii},
    {"windows-1254", Kind::kAscii},
    {"windows-1255", Kind::kAscii},
    {"windows-1256", Kind::kAscii},
    {"windows-1257", Kind::kAscii},
    {"windows-1258", Kind::kAscii},
    {"KOI8-R", Kind::kAscii},
    {"KOI8-U", Kind::kAscii},
    {"Shift_JIS", Kind::kAscii},
    {"EUC-JP", Kind::kAscii},
    {"ISO-2022-JP", Kind::kAscii},
    {"EUC-KR", Kind::kAscii},
    {"GB2312", Kind::kAscii},
    {"GBK", Kind::kAscii},
    {"GB18030", Kind::kAscii},
    {"Big5", Kind::kAscii},
    {"UTF-7", Kind::kAscii},
    {"UTF-16", Kind::kUtf16},
    {"utf16", Kind::kUtf16},
    {"UTF-16LE", Kind::kUtf16Le},
    {"UTF-16BE", Kind::kUtf16Be},
    {"UCS-2", Kind::kUtf16},
    {"ISO-10646-UCS-2", Kind::kUtf16},
    {"UCS-4", Kind::kUcs4},
    {"UCS4", Kind::kUcs4},
    {"ISO-10646-UCS-4", Kind::kUcs4},
    {"UTF-32", Kind::kUcs4},
    {"UTF-32LE", Kind::kUcs4Le},
    {"UTF-32BE", Kind::kUcs4Be},
    {"IBM037", Kind::kEbcdic},
    {"IBM273", Kind::kEbcdic},
    {"IBM277", Kind::kEbcdic},
    {"IBM278", Kind::kEbcdic},
    {"IBM280", Kind::kEbcdic},
    {"IBM284", Kind::kEbcdic},
    {"IBM285", Kind::kEbcdic},
    {"IBM297", Kind::kEbcdic},
    {"IBM500", Kind::kEbcdic},
    {"IBM871", Kind::kEbcdic},
    {"IBM1026", Kind::kEbcdic},
    {"IBM1047", Kind::kEbcdic},
    {"IBM1140", Kind::kEbcdic},
};

// Names the parser's own tables know but the readers do not take, or that are no encoding name.
const char* const kRefusedNames[] = {"10646-1:1993", "ISO_646.IRV:1991", "EBCDIC-US",
                                     "CP037",        "nonesuch",         "x-user-defined"};

enum class First {
  kNone,
  kUtf8Mark,
  kUtf16LeMark,
  kUtf16BeMark,
  kUcs4LeMark,
  kUcs4BeMark,
  kEbcdic,
  kUtf16Le,
  kUtf16Be,
  kUcs4Le,
  kUcs4Be,
};
constexpr First kFirsts[] = {First::kNone,        First::kUtf8Mark,   First::kUtf16LeMark,
                             First::kUtf16BeMark, First::kUcs4LeMark, First::kUcs4BeMark,
                             First::kEbcdic,      First::kUtf16Le,    First::kUtf16Be,
                             First::kUcs4Le,      First::kUcs4Be};
const char* label(First first) {
  static const char* const labels[] = {"no mark",         "UTF-8 mark",       "UTF-16LE mark",
                                       "UTF-16BE mark",   "UCS-4LE mark",     "UCS-4BE mark",
                                       "IBM037 bytes",    "UTF-16LE no mark", "UTF-16BE no mark",
                                       "UCS-4LE no mark", "UCS-4BE no mark"};
  return labels[static_cast<int>(first)];
}

enum class Form { kNone, kPlain, kPadded, kSingleQuotes, kStandaloneFirst, kNeverClosed };
constexpr Form kNamedForms[] = {Form::kPlain, Form::kPadded, Form::kSingleQuotes,
                                Form::kStandaloneFirst, Form::kNeverClosed};
const char* label(Form form) {
  static const char* const labels[] = {"no declaration", "declaration",      "padded declaration",
                                       "single quotes",  "standalone first", "never closed"};
  return labels[static_cast<int>(form)];
}
bool wellFormed(Form form) { return form != Form::kStandaloneFirst && form != Form::kNeverClosed; }

// The document in ASCII: the declaration, then an element of n attributes, one a line from line
// 3 on, so that the line the parser last reported from tells how far it read.
std::string document(Form form, const std::string& name, size_t n) {
  std::string text;
  std::string root = "<r>";
  switch (form) {
    case Form::kNone:
      break;
    case Form::kPlain:
      text = "<?xml version=\"1.0\" encoding=\"" + name + "\"?>";
      break;
    case Form::kPadded:
      text = "<?xml version='1.0'" + std::string(250, ' ') + "encoding='" + name + "'?>";
      break;
    case Form::kSingleQuotes:
      text = "<?xml version='1.0' encoding='" + name + "' standalone='yes'?>";
      break;
    case Form::kStandaloneFirst:
      text = "<?xml version=\"1.0\" standalone=\"yes\" encoding=\"" + name + "\"?>";
      break;
    case Form::kNeverClosed:
      text = "<?xml version='1.0'>";
      root = "<r encoding='" + name + "'>";
      break;
  }
  return text + "\n" + root + "<e" + xmlAttributes(n, true) + "/></r>\n";
}

std::string bytesOf(const std::string& ascii, First first) {
  switch (first) {
    case First::kNone:
      return ascii;
    case First::kUtf8Mark:
      return "\xEF\xBB\xBF" + ascii;
    case First::kUtf16LeMark:
      return std::string("\xFF\xFE", 2) + xmlUnits(ascii, 2, false);
    case First::kUtf16BeMark:
      return std::string("\xFE\xFF", 2) + xmlUnits(ascii, 2, true);
    case First::kUcs4LeMark:
      return std::string("\xFF\xFE\0\0", 4) + xmlUnits(ascii, 4, false);
    case First::kUcs4BeMark:
      return std::string("\0\0\xFE\xFF", 4) + xmlUnits(ascii, 4, true);
    case First::kEbcdic:
      return xmlBytesIn(ascii, "IBM037");
    case First::kUtf16Le:
      return xmlUnits(ascii, 2, false);
    case First::kUtf16Be:
      return xmlUnits(ascii, 2, true);
    case First::kUcs4Le:
      return xmlUnits(ascii, 4, false);
    case First::kUcs4Be:
      return xmlUnits(ascii, 4, true);
  }
  return "";
}

// Whether a name of that kind reads text written after those first bytes.
bool fits(Kind kind, First first) {
  switch (kind) {
    case Kind::kAscii:
      return first == First::kNone;
    case Kind::kUtf8:
      return first == First::kNone || first == First::kUtf8Mark;
    case Kind::kUtf16:
      return first == First::kUtf16LeMark || first == First::kUtf16BeMark ||
             first == First::kUtf16Le || first == First::kUtf16Be;
    case Kind::kUtf16Le:
      return first == First::kUtf16LeMark || first == First::kUtf16Le;
    case Kind::kUtf16Be:
      return first == First::kUtf16BeMark || first == First::kUtf16Be;
    case Kind::kUcs4:
      return first == First::kUcs4LeMark || first == First::kUcs4BeMark ||
             first == First::kUcs4Le || first == First::kUcs4Be;
    case Kind::kUcs4Le:
      return first == First::kUcs4LeMark || first == First::kUcs4Le;
    case Kind::kUcs4Be:
      return first == First::kUcs4BeMark || first == First::kUcs4Be;
    case Kind::kEbcdic:
      return first == First::kEbcdic;
  }
  return false;
}

struct Outcome {
  bool read = false;
  std::string error;
  bool parsed = false;   // whether the parser was handed the text
  int furthestLine = 0;  // the furthest line the parser reported an error from
};

Outcome readTree(const std::string& bytes) {
  const uint64_t before = zr_xml::parserCounters().parses;
  ZrDom dom;
  Outcome out;
  out.read = dom.loadXML(bytes);
  out.error = dom.getErrorMessage().str();
  out.parsed = zr_xml::parserCounters().parses != before;
  out.furthestLine = zr_xml::parserCounters().furthestReportLine;
  if (out.read) {
    // The last attribute came through as written.
    const ZrDomNode e = dom.getRoot().getFirstChild();
    if (e.getAttribute("a" + std::to_string(kBound - 1)) != ZrbString("v")) {
      out.read = false;
      out.error = "the last attribute did not read back";
    }
  }
  return out;
}

Outcome readStream(const std::string& bytes) {
  const uint64_t before = zr_xml::parserCounters().parses;
  Ignore ignore;
  ZrbString error;
  Outcome out;
  out.read = zrReadXmlStream(bytes, ignore, error);
  out.error = error.str();
  out.parsed = zr_xml::parserCounters().parses != before;
  out.furthestLine = zr_xml::parserCounters().furthestReportLine;
  return out;
}

struct Case {
  std::string label;
  std::string name;
  First first;
  Form form;
  // Whether the text is well-formed in the encoding it names, read as the test wrote it.
  bool valid;
  // Whether the encoding named, though it takes the first bytes and the declaration, reads the
  // text after them as other characters than those written: the parser may then be handed the
  // text, but must stop at its first attribute.
  bool misread;
};

std::vector<Case> generatedCases() {
  std::vector<Case> cases;
  for (const First first : kFirsts) {
    cases.push_back({std::string(label(first)) + ", " + label(Form::kNone), "", first, Form::kNone,
                     first != First::kEbcdic, false});
    for (const Name& name : kNames) {
      for (const Form form : kNamedForms) {
        bool misread = false;
        if (name.kind == Kind::kEbcdic && first == First::kEbcdic) {
          const std::string ascii = document(form, name.name, 2);
          misread = xmlBytesIn(ascii, name.name) != bytesOf(ascii, first);
        }
        cases.push_back({std::string(label(first)) + ", " + label(form) + ", " + name.name,
                         name.name, first, form,
                         wellFormed(form) && fits(name.kind, first) && !misread, misread});
      }
    }
    for (const char* name : kRefusedNames) {
      for (const Form form : kNamedForms) {
        cases.push_back({std::string(label(first)) + ", " + label(form) + ", " + name, name, first,
                         form, false, false});
      }
    }
  }
  return cases;
}

// The names the table goes over are the names the readers accept, no more and no fewer.
TEST(XmlEncodings, TheTableCoversEveryAcceptedName) {
  std::set<std::string> accepted(zr_xml::acceptedEncodingNames().begin(),
                                 zr_xml::acceptedEncodingNames().end());
  std::set<std::string> covered;
  for (const Name& name : kNames) {
    std::string upper = name.name;
    for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    covered.insert(upper);
  }
  std::set<std::string> acceptedUpper;
  for (std::string name : accepted) {
    for (char& c : name) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    acceptedUpper.insert(name);
  }
  EXPECT_EQ(covered, acceptedUpper);
}

TEST(XmlEncodings, PastTheBoundEveryFormIsRefusedBeforeTheParserAtTheBoundEachValidOneReads) {
  size_t validCount = 0;
  for (const Case& c : generatedCases()) {
    SCOPED_TRACE(c.label);
    const std::string over = bytesOf(document(c.form, c.name, kBound + 1), c.first);
    const std::string at = bytesOf(document(c.form, c.name, kBound), c.first);
    ASSERT_FALSE(over.empty());
    for (const auto read : {readTree, readStream}) {
      const Outcome past = read(over);
      EXPECT_FALSE(past.read);
      if (c.misread) {
        // The parser meets another character where the first quote was written, on line 3.
        if (past.parsed) {
          EXPECT_LE(past.furthestLine, 3) << past.error;
        }
      } else {
        EXPECT_FALSE(past.parsed) << past.error;
      }
      if (c.valid) {
        EXPECT_NE(past.error.find("more than 1000 attributes"), std::string::npos) << past.error;
        EXPECT_NE(past.error.find("line 2"), std::string::npos) << past.error;
      } else {
        EXPECT_EQ(past.error.find("attributes"), std::string::npos) << past.error;
      }

      const Outcome bound = read(at);
      EXPECT_EQ(bound.read, c.valid) << bound.error;
      if (!c.valid) {
        // Refused for the same reason as the longer text, and as early.
        EXPECT_EQ(bound.error, past.error);
        EXPECT_EQ(bound.parsed, past.parsed);
      }
    }
    if (c.valid) ++validCount;
  }
  // Each accepted name reads in at least one of the forms.
  EXPECT_GE(validCount, std::size(kNames) * 3);
}

// The shapes that passed an earlier look-through: each is refused by the decoding itself, and a
// declaration whose name reads differently in the code page it names never reaches the parser.
TEST(XmlEncodings, DeclarationsTheParserWouldReadOtherwiseAreRefused) {
  const std::string many = xmlAttributes(kBound + 1);
  const struct {
    const char* label;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"IBM037 declared UTF-16",
       xmlBytesIn("<?xml version=\"1.0\" encoding=\"UTF-16\"?><r" + many + "/>", "IBM037"),
       "contradict"},
      {"IBM037 declared UTF-8",
       xmlBytesIn("<?xml version=\"1.0\" encoding=\"UTF-8\"?><r" + many + "/>", "IBM037"),
       "contradict"},
      {"IBM037 declared IBM1026 after 250 blanks",
       xmlBytesIn("<?xml version=\"1.0\"" + std::string(250, ' ') + "encoding=\"IBM1026\"?><r" +
                      many + "/>",
                  "IBM037"),
       "does not read the same in IBM1026"},
      {"standalone before a UCS-4 encoding",
       "<?xml version='1.0' standalone='yes' encoding='UCS-4'?><r" + many + "/>",
       "not well-formed"},
      {"a name the parser's tables know",
       "<?xml version='1.0' encoding='10646-1:1993'?><r" + many + "/>", "not well-formed"},
      {"a declaration never closed", "<?xml version='1.0'>\n<a encoding='UCS-4'" + many + "/>",
       "not well-formed"},
      {"UTF-16 bytes declared ISO-8859-1",
       bytesOf("<?xml version='1.0' encoding='ISO-8859-1'?>"
               "<r" +
                   many + "/>",
               First::kUtf16LeMark),
       "contradict"},
      {"UCS-4 in an unusual byte order", std::string("\0\0<\0", 4) + "<r/>", "unusual"},
      {"EBCDIC without a code page", xmlBytesIn("<?xml version='1.0'?><r/>", "IBM037"),
       "code page"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    for (const auto read : {readTree, readStream}) {
      const Outcome out = read(c.bytes);
      EXPECT_FALSE(out.read);
      EXPECT_FALSE(out.parsed);
      EXPECT_NE(out.error.find(c.reason), std::string::npos) << out.error;
    }
  }
}

// Neither reader reads on after an error that ends its reading: a text whose first fault is on
// line 2 and which has another on every line after it gets no report from beyond line 2.
TEST(XmlEncodings, TheParserStopsAtItsFirstFatalError) {
  std::string text = "<r>\n<a x='1' x='2'/>\n";
  for (int i = 0; i < 200; ++i) text += "<b y='1' y='2'/><c></d>\n";
  text += "</r>\n";
  for (const auto read : {readTree, readStream}) {
    const Outcome out = read(text);
    EXPECT_FALSE(out.read);
    EXPECT_TRUE(out.parsed);
    EXPECT_NE(out.error.find("line 2"), std::string::npos) << out.error;
    EXPECT_EQ(out.furthestLine, 2);
  }
}

// The parser reads what the decoding hands it and nothing else: a declaration's name never
// switches it, texts from every family read as the same tree, and a U+FEFF or zero character the
// decoding gives is no byte order mark or UTF-16 to it.
TEST(XmlEncodings, TheParserReadsTheDecodedCharacters) {
  const std::string ascii = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r a=\"\xE9\"/>";
  ZrDom dom;
  ASSERT_TRUE(dom.loadXML(ascii)) << dom.getErrorMessage().str();
  EXPECT_EQ(dom.getRoot().getAttribute("a"), ZrbString("\xC3\xA9"));
  // The same character in UTF-16, whatever the declaration says of its order.
  const std::string utf16 = std::string("\xFF\xFE", 2) +
                            xmlUnits("<?xml version='1.0' encoding='UTF-16'?><r a='", 2, false) +
                            std::string("\xE9\0'\0/\0>\0", 8);
  ASSERT_TRUE(dom.loadXML(utf16)) << dom.getErrorMessage().str();
  EXPECT_EQ(dom.getRoot().getAttribute("a"), ZrbString("\xC3\xA9"));
  // A second mark is a character, where no character may stand.
  EXPECT_FALSE(dom.loadXML(std::string("\xFF\xFE\xFF\xFE", 4) + xmlUnits("<r/>", 2, false)));
  Ignore ignore;
  ZrbString error;
  EXPECT_FALSE(zrReadXmlStream(std::string("\xFF\xFE\xFF\xFE", 4) + xmlUnits("<r/>", 2, false),
                               ignore, error));
  // A UTF-16 text that decodes to "<", U+0000, "?" is not UTF-16 again.
  EXPECT_FALSE(dom.loadXML(bytesOf(std::string("<\0?\0<r/>", 7), First::kUtf16LeMark)));
  // A text cut inside a character, and a mark alone.
  EXPECT_FALSE(dom.loadXML(bytesOf("<r/>", First::kUtf16LeMark) + "\x20"));
  EXPECT_NE(dom.getErrorMessage().find("ends inside a character"), std::string::npos)
      << dom.getErrorMessage().str();
  EXPECT_FALSE(dom.loadXML("\xEF\xBB\xBF"));
  EXPECT_FALSE(zrReadXmlStream("\xFF\xFE", ignore, error));
}

// The mark and the declaration are read from the text's first TextDecoder::kHeadBytes bytes: a
// declaration that ends on the head's last byte reads, one a character longer is refused, in both
// readers and before the parser sees it.
TEST(XmlEncodings, TheDeclarationMustEndWithinTheHead) {
  const size_t head = zr_xml::TextDecoder::kHeadBytes;
  // 32 characters besides the blanks and the name, then the element the outcome checks.
  const auto declared = [](const char* name, size_t blanks) {
    return "<?xml version='1.0'" + std::string(blanks, ' ') + "encoding='" + name + "'?><r><e" +
           xmlAttributes(kBound) + "/></r>";
  };
  const struct {
    const char* label;
    std::string bytes;
    bool reads;
  } cases[] = {
      {"UTF-8 ending on the head's last byte", declared("UTF-8", head - 37), true},
      {"UTF-8 a byte longer", declared("UTF-8", head - 36), false},
      {"UTF-16 ending on the head's last byte",
       bytesOf(declared("UTF-16", (head - 2) / 2 - 38), First::kUtf16LeMark), true},
      {"UTF-16 a character longer",
       bytesOf(declared("UTF-16", (head - 2) / 2 - 37), First::kUtf16LeMark), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    for (const auto read : {readTree, readStream}) {
      const Outcome out = read(c.bytes);
      EXPECT_EQ(out.read, c.reads) << out.error;
      EXPECT_EQ(out.parsed, c.reads) << out.error;
      if (!c.reads) {
        EXPECT_NE(out.error.find("does not end within the first 65536 bytes"), std::string::npos)
            << out.error;
      }
    }
  }
}

}  // namespace encodings
}  // namespace
