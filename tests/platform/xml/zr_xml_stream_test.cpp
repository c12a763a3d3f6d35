#include "platform/xml/zr_xml_stream.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "platform/xml/zr_dom.h"
#include "platform/xml/zr_xml_parser.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xml_bytes.h"

namespace {

// The attributes every element of the cases below is asked for.
const char* const kAsked[] = {"a", "b", "x:a", "missing"};

// What a reader sees of one element: its name, whether it is plainly "e", the asked attributes
// and its own text, one line an element in document order, the children indented.
void describe(std::string& out, int depth, const std::string& name, bool isE,
              const std::vector<std::pair<bool, std::string>>& attributes,
              const std::string& text) {
  out.append(static_cast<size_t>(depth) * 2, ' ');
  out += name + (isE ? " [e]" : "");
  for (size_t i = 0; i < attributes.size(); ++i) {
    if (attributes[i].first)
      out += std::string(" ") + kAsked[i] + "=<" + attributes[i].second + ">";
  }
  out += " text=<" + text + ">\n";
}

void describeTree(std::string& out, const ZrDomNode& node, int depth) {
  std::vector<std::pair<bool, std::string>> attributes;
  for (const char* name : kAsked) {
    ZrbString value;
    const bool present = node.getAttribute(name, value);
    attributes.emplace_back(present, value.str());
  }
  describe(out, depth, node.getName().str(), node.isNamed("e"), attributes, node.getValue().str());
  for (ZrDomNode child = node.getFirstChild(); !child.null(); child = child.getNextSibling()) {
    describeTree(out, child, depth + 1);
  }
}

// The same description made from a stream read: an element's line is written once its end tag
// has given all its text, then put back in document order.
class Describer final : public ZrXmlStreamHandler {
 public:
  void startElement(const ZrXmlElement& element) override {
    Open open;
    open.line = lines_.size();
    lines_.emplace_back();
    open.name = std::string(element.name());
    open.isE = element.isNamed("e");
    for (const char* name : kAsked) {
      std::string_view value;
      const bool present = element.attribute(name, value);
      open.attributes.emplace_back(present, std::string(present ? value : std::string_view()));
    }
    open_.push_back(std::move(open));
  }
  void endElement() override {
    const Open& open = open_.back();
    describe(lines_[open.line], static_cast<int>(open_.size()) - 1, open.name, open.isE,
             open.attributes, open.text);
    open_.pop_back();
  }
  void text(std::string_view piece) override {
    if (!open_.empty()) open_.back().text.append(piece);
  }
  std::string description() const {
    std::string out;
    for (const std::string& line : lines_) out += line;
    return out;
  }

 private:
  struct Open {
    size_t line = 0;
    std::string name;
    bool isE = false;
    std::vector<std::pair<bool, std::string>> attributes;
    std::string text;
  };
  std::vector<Open> open_;
  std::vector<std::string> lines_;
};

struct SameCase {
  const char* label;
  std::string text;
};

// Texts both readers read, each a shape of what a reader meets.
std::vector<SameCase> sameCases() {
  return {
      {"plain", "<r><e a=\"1\" b=\"two\">text</e><e/></r>"},
      {"references in attributes",
       "<r a=\"&amp; &lt;&gt;&quot;&apos; &#38; &#x26; &#60; &amp;#38; &amp;amp;\"/>"},
      {"white space in attributes", "<r a=\"x\ty\nz\r\nw\" b=\"&#9;&#10;&#13;\"/>"},
      {"references in text", "<r>a &amp; b &lt; c &#38; &#x1F600; &amp;#38;</r>"},
      {"CDATA and comments inside text",
       "<r>one<!-- no --><![CDATA[ <two> & ]]>three<?pi no?>four</r>"},
      {"line ends in text", "<r>a\r\nb\rc&#13;</r>"},
      {"namespaces",
       "<r xmlns:x=\"urn:x\"><x:e x:a=\"ns\" a=\"plain\"/><e xmlns=\"urn:d\" a=\"d\"/>"
       "<e b=\"first\" x:b=\"second\"/></r>"},
      {"undeclared prefixes", "<r><y:e y:a=\"1\" x:a=\"2\"/></r>"},
      {"declared encoding",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r a=\"\xE9\">\xFC</r>"},
      {"a byte the declared encoding defines",
       "<?xml version=\"1.0\" encoding=\"windows-1252\"?><r a=\"\x80\">a\x80"
       "b</r>"},
      {"UTF-7", "<?xml version=\"1.0\" encoding=\"UTF-7\"?><r a=\"+AOk-\">1+-1 +AGE-</r>"},
      {"blanks between elements", "<r>\n  <e>\n    <e> x </e>\n  </e>\n</r>\n"},
      {"texts across read slices", "<r a=\"" + std::string(300000, 'a') + "\">" +
                                       std::string(700000, 't') + "&amp;" +
                                       std::string(300000, 'u') + "</r>"},
  };
}

TEST(ZrXmlStreamTest, AStreamReadSeesWhatTheTreeReaderSees) {
  for (const SameCase& c : sameCases()) {
    SCOPED_TRACE(c.label);
    ZrDom dom;
    ASSERT_TRUE(dom.loadXML(c.text)) << dom.getErrorMessage().str();
    std::string expected;
    describeTree(expected, dom.getRoot(), 0);
    Describer describer;
    ZrbString error;
    ASSERT_TRUE(zrReadXmlStream(c.text, describer, error)) << error.str();
    EXPECT_EQ(error, "");
    EXPECT_EQ(describer.description(), expected);
  }
}

struct RefusedCase {
  const char* label;
  std::string text;
  const char* reason;  // a part of the error text
};

// A windows-1252 text whose element text holds the byte 0x81 (which that encoding leaves
// undefined) at offset at, the text going on well beyond it.
std::string undefinedByteAt(size_t at) {
  std::string text = "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<r><e>";
  text.append(at - text.size(), 'x');
  text += '\x81';
  text.append(1000, 'y');
  return text + "</e><e>after</e></r>\n";
}

// Texts both readers refuse, each for a reason of its own.
std::vector<RefusedCase> refusedCases() {
  std::string deep;
  for (int i = 0; i < 300; ++i) deep += "<d>";
  for (int i = 0; i < 300; ++i) deep += "</d>";
  return {
      {"not XML", "not a document", "XML text"},
      {"empty", "", "XML text"},
      {"cut short", "<r><e a=\"1\">", "XML text"},
      {"tags crossed", "<r><e></r></e>", "line 1"},
      {"document type", "<!DOCTYPE r [<!ENTITY e \"x\">]><r>&e;</r>", "document type declaration"},
      {"external document type", "<!DOCTYPE r SYSTEM \"file:///etc/passwd\"><r/>",
       "document type declaration"},
      {"undeclared entity", "<r a=\"&e;\"/>", "XML text"},
      {"nesting depth", "<r>" + deep + "</r>", "depth"},
      {"attribute above the parser's limit", "<r a=\"" + std::string(10000001, 'a') + "\"/>",
       "XML text"},
      {"extra content after the element", "<r/><r/>", "XML text"},
      {"a byte the declared encoding leaves undefined, in a text", undefinedByteAt(100), "0x81"},
      {"the same in an attribute",
       "<?xml version=\"1.0\" encoding=\"windows-1252\"?><r a=\"x\x81y\"/>", "0x81"},
      {"the same after the root element",
       "<?xml version=\"1.0\" encoding=\"windows-1252\"?><r/>\x81", "0x81"},
      {"the same as the last byte of a slice", undefinedByteAt(3 + kXmlStreamSliceBytes), "0x81"},
      {"the same as the first byte of the next slice", undefinedByteAt(4 + kXmlStreamSliceBytes),
       "0x81"},
      {"UTF-7 that does not decode",
       "<?xml version=\"1.0\" encoding=\"UTF-7\"?><r><e>abc+AGEA-def</e><e>more</e></r>",
       "conversion"},
  };
}

TEST(ZrXmlStreamTest, TextsTheTreeReaderRefusesAreRefused) {
  for (const RefusedCase& c : refusedCases()) {
    SCOPED_TRACE(c.label);
    ZrDom dom;
    EXPECT_FALSE(dom.loadXML(c.text));
    Describer describer;
    ZrbString error;
    EXPECT_FALSE(zrReadXmlStream(c.text, describer, error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error.str();
  }
  // Nesting up to the limit is read.
  std::string limit;
  for (int i = 0; i < 256; ++i) limit += "<d>";
  for (int i = 0; i < 256; ++i) limit += "</d>";
  Describer describer;
  ZrbString error;
  EXPECT_TRUE(zrReadXmlStream(limit, describer, error)) << error.str();
}

// A handler whose start throws at the nth element.
class Thrower final : public ZrXmlStreamHandler {
 public:
  explicit Thrower(int at) : at_(at) {}
  void startElement(const ZrXmlElement&) override {
    if (++seen_ == at_) throw std::bad_alloc();
  }
  void endElement() override {}
  void text(std::string_view) override {}
  int seen() const { return seen_; }

 private:
  int at_;
  int seen_ = 0;
};

TEST(ZrXmlStreamTest, AHandlersExceptionStopsTheReadAndReachesTheCaller) {
  std::string text = "<r>";
  for (int i = 0; i < 100; ++i) text += "<e a=\"" + std::to_string(i) + "\"/>";
  text += "</r>";
  Thrower thrower(5);
  ZrbString error;
  EXPECT_THROW(zrReadXmlStream(text, thrower, error), std::bad_alloc);
  EXPECT_EQ(thrower.seen(), 5);
  // The parser is whole again afterwards.
  Describer describer;
  EXPECT_TRUE(zrReadXmlStream(text, describer, error)) << error.str();
}

// What one read gives: whether it read, its error with the file's path named as a text is, and
// what the handler saw of a text it read.
struct Reading {
  bool read = false;
  std::string error;
  std::string description;

  bool operator==(const Reading&) const = default;
};

void PrintTo(const Reading& r, std::ostream* out) {
  *out << (r.read ? "read" : "refused") << " [" << r.error << "]\n" << r.description;
}

Reading readText(const std::string& text) {
  Describer describer;
  ZrbString error;
  Reading r;
  r.read = zrReadXmlStream(text, describer, error);
  r.error = error.str();
  if (r.read) r.description = describer.description();
  return r;
}

// sliceBytes 0: as zrReadXmlStreamFile reads.
Reading readFile(const std::string& path, size_t sliceBytes = 0) {
  Describer describer;
  ZrbString error;
  Reading r;
  r.read = sliceBytes == 0 ? zrReadXmlStreamFile(path, describer, error)
                           : zr_xml::readXmlStreamFile(path, sliceBytes, describer, error);
  r.error = error.str();
  if (r.error.starts_with(path)) r.error.replace(0, path.size(), "XML text");
  if (r.read) r.description = describer.description();
  return r;
}

// Every text the stream tests read or refuse, and every shape the readers of documents from
// outside are tried with, reads from a file as it reads from memory, whether the file is read as
// the public reader reads it or, when it is small, in slices that cut its characters anywhere.
TEST(ZrXmlStreamTest, AFileReadsAsItsTextReads) {
  std::vector<std::pair<std::string, std::string>> texts;
  for (const SameCase& c : sameCases()) texts.emplace_back(c.label, c.text);
  for (const RefusedCase& c : refusedCases()) texts.emplace_back(c.label, c.text);
  for (const XmlShape& shape : xmlOutsideShapes()) {
    texts.emplace_back(shape.label,
                       shape.write(shape.declaration + "\n<r a='1' b='2'>t<e>u</e>v</r>\n"));
  }
  const TempDir folder;
  for (const auto& [label, text] : texts) {
    SCOPED_TRACE(label);
    const Reading expected = readText(text);
    const std::string path = folder.write("text.xml", text);
    EXPECT_EQ(readFile(path), expected);
    if (text.size() > 4096) continue;
    for (const size_t slice : {1, 2, 3, 7, 64}) {
      SCOPED_TRACE("slices of " + std::to_string(slice) + " bytes");
      EXPECT_EQ(readFile(path, slice), expected);
    }
  }
}

// Characters of more than one byte or unit in each kind of encoding: UTF-8 of four bytes, UTF-16
// surrogate pairs, double-byte and four-byte sequences, shifts of a stateful encoding.
struct Sample {
  const char* label;
  const char* encoding;  // glibc's name, for writing
  std::string mark;      // the byte order mark written before the bytes
  const char* declared;  // the name the declaration gives
  std::string characters;
  // Whether the markup is written in ASCII as it is (UTF-7 may write '<' and quotes in base64,
  // which no declaration can be read from) and only the characters are converted.
  bool asciiMarkup = true;
};

const Sample kSamples[] = {
    {"UTF-8", "UTF-8", "", "UTF-8", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xE4\xB8\xAD"},
    {"UTF-8 with its mark", "UTF-8", "\xEF\xBB\xBF", "UTF-8", "\xF0\x9F\x98\x80\xC3\xA9"},
    {"UTF-16LE with its mark", "UTF-16LE", "\xFF\xFE", "UTF-16",
     "\xC3\xA9\xF0\x9F\x98\x80\xE4\xB8\xAD", false},
    {"UTF-16BE", "UTF-16BE", "", "UTF-16BE", "\xF0\x9F\x98\x80\xE4\xB8\xAD\xC3\xA9", false},
    {"UCS-4 big-endian", "UTF-32BE", "", "UCS-4", "\xF0\x9F\x98\x80\xC3\xA9", false},
    {"UTF-32LE with its mark", "UTF-32LE", std::string("\xFF\xFE\0\0", 4), "UTF-32",
     "\xC3\xA9\xF0\x9F\x98\x80", false},
    {"Shift_JIS", "SHIFT_JIS", "", "Shift_JIS", "\xE6\x97\xA5\xE6\x9C\xAC\xEF\xBD\xB1"},
    {"EUC-JP", "EUC-JP", "", "EUC-JP", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},
    {"GB18030", "GB18030", "", "GB18030", "\xE4\xB8\xAD\xF0\x9F\x98\x80\xE2\x82\xAC"},
    {"Big5", "BIG5", "", "Big5", "\xE4\xB8\xAD\xE6\x96\x87"},
    {"EUC-KR", "EUC-KR", "", "EUC-KR", "\xED\x95\x9C\xEA\xB5\xAD"},
    {"ISO-2022-JP", "ISO-2022-JP", "", "ISO-2022-JP", "\xE6\x97\xA5\xE6\x9C\xAC"},
    {"UTF-7", "UTF-7", "", "UTF-7", "\xC3\xA9\xF0\x9F\x98\x80\xE4\xB8\xAD"},
    {"windows-1252", "WINDOWS-1252", "", "windows-1252", "\xC3\xA9\xE2\x82\xAC"},
    {"IBM037", "IBM037", "", "IBM037", "\xC3\xA9\xC3\xB1", false},
};

// The sample's characters in an attribute, in texts and at a line's start, after padding of
// padLines lines (which takes them past the head the encoding is chosen from).
std::string sampleText(const Sample& sample, size_t padLines) {
  const std::string s = "\x01";  // where the characters go
  std::string markup =
      std::string("<?xml version=\"1.0\" encoding=\"") + sample.declared + "\"?>\n<r>";
  for (size_t i = 0; i < padLines; ++i) markup += "<p>pad</p>\n";
  markup += "<e a=\"" + s + s + "\">" + s + s + s + "<e b=\"" + s + "\">" + s + "</e>\n" + s + s +
            "</e></r>\n";
  const std::string characters = xmlBytesIn(sample.characters, sample.encoding);
  if (characters.empty()) return "";
  std::string bytes = sample.mark;
  for (size_t from = 0;;) {
    const size_t at = markup.find(s, from);
    const std::string part = markup.substr(from, at - from);
    bytes += sample.asciiMarkup ? part : xmlBytesIn(part, sample.encoding);
    if (at == std::string::npos) return bytes;
    bytes += characters;
    from = at + 1;
  }
}

TEST(ZrXmlStreamTest, CharactersCutAtEverySliceBoundaryReadRight) {
  const TempDir folder;
  for (const Sample& sample : kSamples) {
    SCOPED_TRACE(sample.label);
    // Inside the head, and beyond it: the head is read apart from the rest of the file.
    // No padding, then padding just past the head.
    const size_t lineBytes = xmlBytesIn("<p>pad</p>\n", sample.encoding).size();
    ASSERT_GT(lineBytes, 0u);
    for (const size_t padLines : {size_t{0}, zr_xml::TextDecoder::kHeadBytes / lineBytes}) {
      SCOPED_TRACE(std::to_string(padLines) + " lines of padding");
      const std::string text = sampleText(sample, padLines);
      ASSERT_FALSE(text.empty());
      const Reading expected = readText(text);
      ASSERT_TRUE(expected.read) << expected.error;
      EXPECT_NE(expected.description.find(" a=<" + sample.characters + sample.characters + ">"),
                std::string::npos)
          << expected.description;
      const std::string path = folder.write("sample.xml", text);
      // One byte a slice cuts every character everywhere; longer slices cut several at once.
      for (size_t slice = 1; slice <= (padLines == 0 ? 8 : 3); ++slice) {
        SCOPED_TRACE("slices of " + std::to_string(slice) + " bytes");
        EXPECT_EQ(readFile(path, slice), expected);
      }
    }
  }
}

// A fault of the decoding is found where it stands whichever slice it falls in, with the line and
// offset a whole text gives it; the parser has by then been handed only what comes before it.
TEST(ZrXmlStreamTest, AFileIsRefusedAtItsFirstFaultWhereverTheSlicesEnd) {
  std::string pad;
  for (int i = 0; i < 9000; ++i) pad += "<p>pad</p>\n";
  const struct {
    const char* label;
    std::string text;
    const char* reason;
  } cases[] = {
      {"UTF-8 cut at the end", "<r>" + pad + "\xE4\xB8", "is not UTF-8"},
      {"a byte no UTF-8 starts", "<r>" + pad + "<e>\xE4\xB8\xFF</e></r>", "0xE4 is not UTF-8"},
      {"UTF-16 cut inside a surrogate pair",
       "\xFF\xFE" + xmlBytesIn("<r>" + pad + "<e>", "UTF-16LE") + std::string("\x3D\xD8", 2),
       "ends inside a character"},
      {"an undefined byte far in",
       "<?xml version='1.0' encoding='windows-1252'?><r>" + pad + "<e>\x81</e></r>",
       "0x81 (offset"},
      {"too many attributes far in", "<r>" + pad + "<e" + xmlAttributes(1001, true) + "/></r>",
       "more than 1000 attributes"},
      {"a second mark after a UTF-16 one",
       "\xFF\xFE" + xmlBytesIn("\xEF\xBB\xBF<r>" + pad + "</r>", "UTF-16LE"), "second byte order"},
      {"a declaration that reads otherwise in its code page",
       xmlBytesIn("<?xml version=\"1.0\" encoding=\"IBM1026\"?><r>" + pad + "</r>", "IBM037"),
       "does not read the same"},
  };
  const TempDir folder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const Reading expected = readText(c.text);
    EXPECT_FALSE(expected.read);
    EXPECT_NE(expected.error.find(c.reason), std::string::npos) << expected.error;
    const std::string path = folder.write("fault.xml", c.text);
    EXPECT_EQ(readFile(path), expected);
    for (const size_t slice : {1, 5, 4093}) {
      SCOPED_TRACE("slices of " + std::to_string(slice) + " bytes");
      EXPECT_EQ(readFile(path, slice), expected);
    }
  }
}

TEST(ZrXmlStreamTest, AHandlersExceptionStopsAFileReadAndReachesTheCaller) {
  std::string text = "<r>";
  for (int i = 0; i < 100; ++i) text += "<e a=\"" + std::to_string(i) + "\"/>";
  text += "</r>";
  const TempDir folder;
  const std::string path = folder.write("thrown.xml", text);
  for (const size_t slice : {size_t{3}, kXmlStreamSliceBytes}) {
    Thrower thrower(5);
    ZrbString error;
    EXPECT_THROW(zr_xml::readXmlStreamFile(path, slice, thrower, error), std::bad_alloc);
    EXPECT_EQ(thrower.seen(), 5);
  }
  EXPECT_TRUE(readFile(path).read);
}

}  // namespace
