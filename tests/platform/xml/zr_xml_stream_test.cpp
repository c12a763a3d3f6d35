#include "platform/xml/zr_xml_stream.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "platform/xml/zr_dom.h"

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

TEST(ZrXmlStreamTest, AStreamReadSeesWhatTheTreeReaderSees) {
  const SameCase cases[] = {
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
  for (const SameCase& c : cases) {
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

TEST(ZrXmlStreamTest, TextsTheTreeReaderRefusesAreRefused) {
  std::string deep;
  for (int i = 0; i < 300; ++i) deep += "<d>";
  for (int i = 0; i < 300; ++i) deep += "</d>";
  const RefusedCase cases[] = {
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
  for (const RefusedCase& c : cases) {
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

}  // namespace
