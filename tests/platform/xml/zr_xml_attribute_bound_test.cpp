// Both XML readers refuse a start tag with more attributes than the bound before the parser sees
// it (the parser checks each attribute against all the earlier ones), and read one at the bound,
// whatever the document's encoding and whatever comments, CDATA sections, processing instructions
// and quoted '>' and '=' stand around it.

#include <gtest/gtest.h>

#include <string>

#include "platform/xml/zr_dom.h"
#include "platform/xml/zr_xml_stream.h"

namespace {

constexpr size_t kBound = kXmlMaxAttributesPerElement;

class Ignore final : public ZrXmlStreamHandler {
 public:
  void startElement(const ZrXmlElement&) override {}
  void endElement() override {}
  void text(std::string_view) override {}
};

// count attributes a0="v" a1="v" ... in ASCII.
std::string attributes(size_t count, const std::string& value = "v") {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += " a" + std::to_string(i) + "=\"" + value + "\"";
  return out;
}

struct Document {
  const char* label;
  // The document with a start tag of n attributes.
  std::string (*make)(size_t n);
};

std::string utf16(const std::string& ascii, bool littleEndian) {
  std::string out = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
  for (char c : ascii) {
    out += littleEndian ? c : '\0';
    out += littleEndian ? '\0' : c;
  }
  return out;
}

const Document kDocuments[] = {
    {"plain", [](size_t n) { return "<r><e" + attributes(n) + "/></r>"; }},
    {"comment, CDATA and a processing instruction before it",
     [](size_t n) {
       return "<?xml version=\"1.0\"?><!-- a comment > with \"quotes' --><r><?pi x=\"1\" > ?>"
              "<![CDATA[ <not a=\"tag\"> ]]><e" +
              attributes(n) + "/></r>";
     }},
    {"quoted '>' and '=' in its values",
     [](size_t n) { return "<r><e" + attributes(n, "x > y = 'z'") + ">text a=\"b\"</e></r>"; }},
    {"namespace declarations among them",
     [](size_t n) {
       return "<r><e xmlns:p=\"urn:p\" xmlns=\"urn:d\"" + attributes(n - 2) + "/></r>";
     }},
    {"ISO-8859-1",
     [](size_t n) {
       return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r><e n=\"\xE9\"" +
              attributes(n - 1) + "/></r>";
     }},
    {"UTF-16LE", [](size_t n) { return utf16("<r><e" + attributes(n) + "/></r>", true); }},
    {"UTF-16BE",
     [](size_t n) {
       return utf16("<?xml version=\"1.0\" encoding=\"UTF-16\"?><r><e" + attributes(n) + "/></r>",
                    false);
     }},
    // In UTF-7, '=' and '"' may be written as "+AD0-" and "+ACI-": the bytes show neither.
    {"UTF-7 with its '=' and quotes encoded",
     [](size_t n) {
       std::string text = "<?xml version=\"1.0\" encoding=\"UTF-7\"?><r><e";
       for (size_t i = 0; i < n; ++i) text += " a" + std::to_string(i) + "+AD0AIgAi-";
       return text + "/></r>";
     }},
};

TEST(XmlAttributeBound, BothReadersReadTheBoundAndRefuseOneMore) {
  for (const Document& document : kDocuments) {
    SCOPED_TRACE(document.label);
    const std::string atBound = document.make(kBound);
    ZrDom dom;
    EXPECT_TRUE(dom.loadXML(atBound)) << dom.getErrorMessage().str();
    Ignore ignore;
    ZrbString error;
    EXPECT_TRUE(zrReadXmlStream(atBound, ignore, error)) << error.str();

    const std::string over = document.make(kBound + 1);
    EXPECT_FALSE(dom.loadXML(over));
    EXPECT_NE(dom.getErrorMessage().find("more than 1000 attributes"), std::string::npos)
        << dom.getErrorMessage().str();
    EXPECT_FALSE(zrReadXmlStream(over, ignore, error));
    EXPECT_NE(error.find("more than 1000 attributes"), std::string::npos) << error.str();
    EXPECT_NE(error.find("line 1"), std::string::npos) << error.str();
  }
}

// Where the parser reads on after a fault (a processing instruction without a target, a '<' in an
// attribute value), it takes what follows as tags: so does the bound, in a comment too.
TEST(XmlAttributeBound, TagsAfterAFaultOrInACommentCountToo) {
  const std::string many = attributes(kBound + 1);
  const std::string texts[] = {
      "<r><? <e" + many + "/> ?></r>",
      "<r a=\"<!-- \"><e" + many + "/> --></r>",
      "<r>\n<!-- <e" + many + "/> -->\n</r>",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 30));
    ZrDom dom;
    EXPECT_FALSE(dom.loadXML(text));
    EXPECT_NE(dom.getErrorMessage().find("more than 1000 attributes"), std::string::npos)
        << dom.getErrorMessage().str();
    Ignore ignore;
    ZrbString error;
    EXPECT_FALSE(zrReadXmlStream(text, ignore, error));
    EXPECT_NE(error.find("more than 1000 attributes"), std::string::npos) << error.str();
  }
  // A UTF-16 text whose declaration names another encoding would be read in that one from some
  // point on: it is refused.
  std::string mixed = "\xFF\xFE";
  for (char c : std::string("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>")) mixed += {c, '\0'};
  mixed += "<\0r\0><e" + many + "/></r>";
  for (const std::string& text : {mixed}) {
    ZrDom contradicted;
    EXPECT_FALSE(contradicted.loadXML(text));
    EXPECT_NE(contradicted.getErrorMessage().find("ISO-8859-1, which the first bytes"),
              std::string::npos)
        << contradicted.getErrorMessage().str();
    Ignore ignore;
    ZrbString error;
    EXPECT_FALSE(zrReadXmlStream(text, ignore, error));
    EXPECT_NE(error.find("ISO-8859-1, which the first bytes"), std::string::npos) << error.str();
  }
  // Settings in an element's text, and '=' without a quote after it in a CDATA section, are no
  // attributes.
  std::string equals;
  for (size_t i = 0; i <= kBound; ++i) equals += " a=b";
  ZrDom dom;
  EXPECT_TRUE(dom.loadXML("<r>" + many + "<![CDATA[" + equals + "]]></r>"))
      << dom.getErrorMessage().str();
}

}  // namespace
