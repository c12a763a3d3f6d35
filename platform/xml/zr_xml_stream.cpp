#include "platform/xml/zr_xml_stream.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>

#include <algorithm>
#include <exception>
#include <limits>
#include <string>

#include "platform/xml/zr_xml_parser.h"

namespace {

// The deepest nesting of elements the parser accepts by default.
constexpr int kMaxDepth = 256;

std::string_view textOf(const unsigned char* text) {
  return text == nullptr ? std::string_view()
                         : std::string_view(reinterpret_cast<const char*>(text));
}

// An element or attribute name as the tree reader keeps it: a prefix that names no declared
// namespace stays part of the name.
std::string_view writtenName(const unsigned char* localName, const unsigned char* prefix,
                             const unsigned char* uri, std::string& buffer) {
  if (prefix == nullptr) return textOf(localName);
  if (uri != nullptr) return textOf(localName);
  buffer.assign(textOf(prefix));
  buffer += ':';
  buffer += textOf(localName);
  return buffer;
}

// Whether the parser's text is name, compared without measuring it first (a name holding a
// zero byte is no parser text).
bool isText(const unsigned char* text, std::string_view name) {
  for (const char c : name) {
    if (c == '\0' || *text != static_cast<unsigned char>(c)) return false;
    ++text;
  }
  return *text == 0;
}

}  // namespace

std::string_view ZrXmlElement::name() const {
  if (prefix_ == nullptr) return textOf(localName_);
  nameBuffer_.assign(textOf(prefix_));
  nameBuffer_ += ':';
  nameBuffer_ += textOf(localName_);
  return nameBuffer_;
}

bool ZrXmlElement::isNamed(std::string_view name) const {
  return uri_ == nullptr && prefix_ == nullptr && isText(localName_, name);
}

bool ZrXmlElement::attribute(std::string_view name, std::string_view& value) const {
  for (int i = 0; i < attributeCount_; ++i) {
    const unsigned char* const* parts = attributes_ + static_cast<ptrdiff_t>(i) * 5;
    const bool named = parts[1] == nullptr
                           ? isText(parts[0], name)
                           : writtenName(parts[0], parts[1], parts[2], buffer_) == name;
    if (!named) continue;
    const std::string_view raw(reinterpret_cast<const char*>(parts[3]),
                               static_cast<size_t>(parts[4] - parts[3]));
    // Left to a tree builder, the parser hands on an ampersand as the reference "&#38;" (the
    // only reference it leaves in a value).
    size_t amp = raw.find('&');
    if (amp == std::string_view::npos) {
      value = raw;
      return true;
    }
    constexpr std::string_view kAmpersand = "&#38;";
    buffer_.clear();
    size_t plain = 0;
    while (amp != std::string_view::npos) {
      buffer_.append(raw.substr(plain, amp - plain));
      buffer_ += '&';
      plain =
          raw.compare(amp, kAmpersand.size(), kAmpersand) == 0 ? amp + kAmpersand.size() : amp + 1;
      amp = raw.find('&', plain);
    }
    buffer_.append(raw.substr(plain));
    value = buffer_;
    return true;
  }
  return false;
}

// The parser's callbacks and the state of one read, which hangs off the parser's _private field
// as its error capture.
struct ZrXmlStreamParts : zr_xml::ErrorCapture {
  ZrXmlStreamHandler* handler = nullptr;
  ZrXmlElement element;
  std::exception_ptr thrown;

  static ZrXmlStreamParts& of(void* parserContext) {
    auto* ctxt = static_cast<xmlParserCtxtPtr>(parserContext);
    return *static_cast<ZrXmlStreamParts*>(static_cast<zr_xml::ErrorCapture*>(ctxt->_private));
  }

  // Runs a handler call; an exception stops the parser and is thrown again once it is freed,
  // since it cannot pass through libxml2.
  template <typename Call>
  static void guarded(void* parserContext, Call call) {
    ZrXmlStreamParts& parts = of(parserContext);
    if (parts.thrown) return;
    try {
      call(parts);
    } catch (...) {
      parts.thrown = std::current_exception();
      auto* ctxt = static_cast<xmlParserCtxtPtr>(parserContext);
      ctxt->wellFormed = 0;
      xmlStopParser(ctxt);
    }
  }

  // Stops the parser with an error of its own, as its own limits do.
  static void refuse(void* parserContext, const std::string& reason) {
    auto* ctxt = static_cast<xmlParserCtxtPtr>(parserContext);
    of(parserContext).record(xmlSAX2GetLineNumber(ctxt), reason);
    ctxt->wellFormed = 0;
    xmlStopParser(ctxt);
  }

  static void start(void* parserContext, const xmlChar* localName, const xmlChar* prefix,
                    const xmlChar* uri, int, const xmlChar**, int attributeCount, int,
                    const xmlChar** attributes) {
    // The push parser leaves the nesting limit to its tree builder; here it holds as when a
    // whole text is parsed.
    if (static_cast<xmlParserCtxtPtr>(parserContext)->nameNr > kMaxDepth) {
      refuse(parserContext, "Excessive depth in document: " + std::to_string(kMaxDepth + 1) +
                                " elements nest deeper than allowed");
      return;
    }
    guarded(parserContext, [&](ZrXmlStreamParts& parts) {
      ZrXmlElement& element = parts.element;
      element.localName_ = localName;
      element.prefix_ = prefix;
      element.uri_ = uri;
      element.attributeCount_ = attributeCount;
      element.attributes_ = attributes;
      parts.handler->startElement(element);
    });
  }
  static void end(void* parserContext, const xmlChar*, const xmlChar*, const xmlChar*) {
    guarded(parserContext, [](ZrXmlStreamParts& parts) { parts.handler->endElement(); });
  }
  static void characters(void* parserContext, const xmlChar* text, int length) {
    guarded(parserContext, [&](ZrXmlStreamParts& parts) {
      parts.handler->text(
          std::string_view(reinterpret_cast<const char*>(text), static_cast<size_t>(length)));
    });
  }
};

bool zrReadXmlStream(std::string_view text, ZrXmlStreamHandler& handler, ZrbString& error) {
  zr_xml::initLibxml();
  ZrXmlStreamParts parts;
  parts.source = "XML text";
  parts.handler = &handler;
  // The parser's own report of what ended the read comes first; reason stands in for it.
  const auto failed = [&](const std::string& reason) {
    parts.record(0, reason);
    error = ZrbString(parts.first);
    return false;
  };
  zr_xml::ErrorChannelGuard guard(&parts);
  zr_xml::ParserText prepared;
  if (!zr_xml::prepareText(text, prepared, &parts)) {
    error = ZrbString(parts.first);
    return false;
  }
  const std::string_view utf8 = prepared.utf8();
  const size_t size = utf8.size();
  if (size > static_cast<size_t>(std::numeric_limits<int>::max())) {
    return failed("the document is too large");
  }
  // The push parser takes the text a slice at a time and drops what it has read. It is told the
  // text is UTF-8 before it sees any of it, so that it neither detects nor switches.
  xmlParserCtxtPtr ctxt = xmlCreatePushParserCtxt(nullptr, nullptr, nullptr, 0, nullptr);
  if (ctxt == nullptr) return failed("no memory for the XML parser");
  if (xmlCtxtResetPush(ctxt, nullptr, 0, nullptr, zr_xml::kParserEncoding) != 0) {
    xmlFreeParserCtxt(ctxt);
    return failed("no memory for the XML parser");
  }
  zr_xml::closeParser(ctxt, &parts);
  xmlSAXHandler* sax = ctxt->sax;
  sax->startElementNs = ZrXmlStreamParts::start;
  sax->endElementNs = ZrXmlStreamParts::end;
  sax->characters = ZrXmlStreamParts::characters;
  sax->ignorableWhitespace = ZrXmlStreamParts::characters;
  sax->cdataBlock = ZrXmlStreamParts::characters;
  sax->comment = nullptr;
  sax->processingInstruction = nullptr;
  sax->reference = nullptr;
  xmlCtxtUseOptions(ctxt, zr_xml::kParserOptions);
  zr_xml::noteParse();
  // The text is read only when nothing tells of a fault: the parser's answer, its well-formed
  // flag, a stop (it sets disableSAX) and every fatal error it reported (which also stops it).
  int answer = 0;
  const auto reading = [&] {
    return answer == 0 && ctxt->wellFormed != 0 && ctxt->disableSAX == 0 && !parts.fatal;
  };
  size_t done = 0;
  while (reading() && done < size) {
    const size_t slice = std::min(kXmlStreamSliceBytes, size - done);
    answer = xmlParseChunk(ctxt, utf8.data() + done, static_cast<int>(slice), 0);
    done += slice;
  }
  if (reading()) answer = xmlParseChunk(ctxt, nullptr, 0, 1);
  const bool read = reading();
  if (ctxt->myDoc != nullptr) {
    xmlFreeDoc(ctxt->myDoc);
    ctxt->myDoc = nullptr;
  }
  xmlFreeParserCtxt(ctxt);
  if (parts.thrown) std::rethrow_exception(parts.thrown);
  if (!read) {
    return failed(answer != 0 ? "the parser stopped with error " + std::to_string(answer)
                              : std::string("the document is not well-formed XML"));
  }
  error = ZrbString("");
  return true;
}
