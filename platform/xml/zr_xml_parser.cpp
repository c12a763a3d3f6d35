#include "platform/xml/zr_xml_parser.h"

#include <libxml/SAX2.h>
#include <libxml/encoding.h>
#include <libxml/tree.h>
#include <stdio.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>

#include "platform/base/zrb_format.h"
#include "platform/xml/zr_xml_stream.h"

namespace zr_xml {

namespace {

// Warnings are left out. Errors of level XML_ERR_ERROR (an undeclared namespace prefix) leave the
// document readable; fatal ones end the read.
void captureStructured(void* context, xmlErrorPtr error) {
  if (error == nullptr || error->level < XML_ERR_ERROR) return;
  static_cast<ErrorCapture*>(context)->record(
      error->line, error->message ? error->message : "XML error", error->level == XML_ERR_FATAL);
}

// What libxml2 prints without a structured report is one of its own failures: it ends the read.
void captureGeneric(void* context, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  static_cast<ErrorCapture*>(context)->record(0, text);
}

// Parser errors arrive with the parser context; the capture hangs off its _private field.
void captureParserError(void* parserContext, xmlErrorPtr error) {
  auto* ctxt = static_cast<xmlParserCtxtPtr>(parserContext);
  captureStructured(ctxt->_private, error);
}

// A document type declaration is where entities and external subsets come from; refusing it
// as soon as it is seen keeps the parser from reading or expanding anything it declares.
void refuseDocumentType(void* parserContext, const xmlChar*, const xmlChar*, const xmlChar*) {
  auto* ctxt = static_cast<xmlParserCtxtPtr>(parserContext);
  static_cast<ErrorCapture*>(ctxt->_private)
      ->record(xmlSAX2GetLineNumber(ctxt), "a document type declaration is not accepted");
  // Stopping alone would hand back the part read so far as a document.
  ctxt->wellFormed = 0;
  xmlStopParser(ctxt);
}

// Counts the attributes of the start tags of a text fed to it in pieces (see
// checkAttributeCounts).
class AttributeCounter {
 public:
  // False when a start tag has more than kXmlMaxAttributesPerElement attributes; line() is then its
  // line.
  bool feed(std::string_view text) {
    for (const char c : text) {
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
            if (++count_ > kXmlMaxAttributesPerElement) return false;
            quote_ = c;
            state_ = kQuoted;
          } else if (c == '>') {
            state_ = kOutside;
          } else if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '=') {
            state_ = kTag;
          }
          break;
        case kQuoted:
          if (c == quote_) state_ = kTag;
          break;
      }
    }
    return true;
  }
  int line() const { return static_cast<int>(std::min<size_t>(tagLine_, 0x7fffffff)); }

 private:
  enum State { kOutside, kTag, kAfterEquals, kQuoted };
  State state_ = kOutside;
  char quote_ = 0;
  size_t count_ = 0;
  size_t line_ = 1;
  size_t tagLine_ = 1;
};

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return (x >= 'A' && x <= 'Z' ? x - 'A' + 'a' : x) ==
                  (y >= 'A' && y <= 'Z' ? y - 'A' + 'a' : y);
         });
}

bool isXmlBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The encoding an ASCII-compatible text's XML declaration names, and the offset just after the
// quote that closes the name: the parser decodes the bytes from there on with that encoding.
// Empty when the text has no declaration or it names none.
struct DeclaredEncoding {
  std::string name;
  size_t after = 0;
};

DeclaredEncoding declaredEncoding(std::string_view text) {
  size_t p = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  if (text.compare(p, 5, "<?xml") != 0 || p + 5 >= text.size() || !isXmlBlank(text[p + 5]))
    return {};
  const size_t end = text.find("?>", p);
  const std::string_view declaration = text.substr(0, end);
  size_t at = declaration.find("encoding", p);
  if (at == std::string_view::npos) return {};
  at += 8;
  while (at < declaration.size() && isXmlBlank(declaration[at])) ++at;
  if (at >= declaration.size() || declaration[at] != '=') return {};
  ++at;
  while (at < declaration.size() && isXmlBlank(declaration[at])) ++at;
  if (at >= declaration.size() || (declaration[at] != '"' && declaration[at] != '\'')) return {};
  const size_t close = declaration.find(declaration[at], at + 1);
  if (close == std::string_view::npos) return {};
  return {std::string(declaration.substr(at + 1, close - at - 1)), close + 1};
}

// Decodes bytes with handler a slice at a time and feeds the UTF-8 to counter; stops at the first
// byte the encoding does not define (the parser stops there too). False when counter found a tag
// with too many attributes.
bool feedDecoded(std::string_view bytes, xmlCharEncodingHandler* handler,
                 AttributeCounter& counter) {
  constexpr size_t kSlice = size_t{1} << 16;
  xmlBufferPtr in = xmlBufferCreate();
  xmlBufferPtr out = xmlBufferCreate();
  bool fits = in != nullptr && out != nullptr;
  size_t done = 0;
  while (fits && (done < bytes.size() || xmlBufferLength(in) > 0)) {
    const size_t slice = std::min(kSlice, bytes.size() - done);
    if (slice > 0 && xmlBufferAdd(in, reinterpret_cast<const xmlChar*>(bytes.data() + done),
                                  static_cast<int>(slice)) != 0)
      break;
    done += slice;
    const int before = xmlBufferLength(in);
    const int written = xmlCharEncInFunc(handler, out, in);
    fits = counter.feed(std::string_view(reinterpret_cast<const char*>(xmlBufferContent(out)),
                                         static_cast<size_t>(xmlBufferLength(out))));
    xmlBufferEmpty(out);
    // A byte the encoding does not define, or a piece at the end that never completes.
    if (written < 0 && written != -3 && xmlBufferLength(in) == before) break;
    if (slice == 0 && xmlBufferLength(in) == before) break;
  }
  if (in != nullptr) xmlBufferFree(in);
  if (out != nullptr) xmlBufferFree(out);
  return fits;
}

// What the pre-scan found: the text fits, a tag has too many attributes, or the encoding the
// text's declaration names contradicts its first bytes.
enum class Scan { kFits, kTooMany, kContradicts };

// The UTF-8 of the first bytes of text decoded with handler, enough to hold an XML declaration.
std::string decodedHead(std::string_view text, xmlCharEncodingHandler* handler) {
  std::string head;
  xmlBufferPtr in = xmlBufferCreate();
  xmlBufferPtr out = xmlBufferCreate();
  if (in != nullptr && out != nullptr &&
      xmlBufferAdd(in, reinterpret_cast<const xmlChar*>(text.data()),
                   static_cast<int>(std::min<size_t>(text.size(), 1024))) == 0) {
    xmlCharEncInFunc(handler, out, in);
    head.assign(reinterpret_cast<const char*>(xmlBufferContent(out)),
                static_cast<size_t>(xmlBufferLength(out)));
  }
  if (in != nullptr) xmlBufferFree(in);
  if (out != nullptr) xmlBufferFree(out);
  return head;
}

// Feeds bytes to counter as the parser will read them (see checkAttributeCounts).
Scan feedAsParsed(std::string_view bytes, AttributeCounter& counter, std::string& declaredName) {
  const auto fits = [](bool fit) { return fit ? Scan::kFits : Scan::kTooMany; };
  const xmlCharEncoding detected =
      xmlDetectCharEncoding(reinterpret_cast<const unsigned char*>(bytes.data()),
                            static_cast<int>(std::min<size_t>(bytes.size(), 4)));
  if (detected != XML_CHAR_ENCODING_NONE && detected != XML_CHAR_ENCODING_UTF8) {
    // Read as what the first bytes tell: a byte order mark is no text.
    xmlCharEncodingHandler* handler = xmlGetCharEncodingHandler(detected);
    if (handler == nullptr) return fits(counter.feed(bytes));
    if (bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0)
      bytes.remove_prefix(2);
    // The parser reads the declaration in that encoding and then goes on in the one it names:
    // the same family, or (EBCDIC) the code page named. Any other name would switch the parser
    // to another encoding in the middle of the text.
    declaredName = declaredEncoding(decodedHead(bytes, handler)).name;
    const bool utf16 =
        detected == XML_CHAR_ENCODING_UTF16LE || detected == XML_CHAR_ENCODING_UTF16BE;
    const bool sameFamily =
        declaredName.empty() || equalsIgnoringCase(declaredName, handler->name) ||
        (utf16 &&
         (equalsIgnoringCase(declaredName, "UTF-16") || equalsIgnoringCase(declaredName, "UTF16")));
    if (!sameFamily && detected == XML_CHAR_ENCODING_EBCDIC) {
      if (xmlCharEncodingHandler* named = xmlFindCharEncodingHandler(declaredName.c_str())) {
        xmlCharEncCloseFunc(handler);
        handler = named;
      }
    } else if (!sameFamily) {
      xmlCharEncCloseFunc(handler);
      return Scan::kContradicts;
    }
    const bool fit = feedDecoded(bytes, handler, counter);
    xmlCharEncCloseFunc(handler);
    return fits(fit);
  }
  const DeclaredEncoding declared = declaredEncoding(bytes);
  // Undeclared, UTF-8, or UTF-16 declared for ASCII-compatible bytes (the parser reports it and
  // reads the bytes as UTF-8).
  if (declared.name.empty() || equalsIgnoringCase(declared.name, "UTF-8") ||
      equalsIgnoringCase(declared.name, "UTF8") || equalsIgnoringCase(declared.name, "UTF-16") ||
      equalsIgnoringCase(declared.name, "UTF16"))
    return fits(counter.feed(bytes));
  xmlCharEncodingHandler* handler = xmlFindCharEncodingHandler(declared.name.c_str());
  // An encoding the parser does not know ends its reading at the declaration.
  if (handler == nullptr) return fits(counter.feed(bytes));
  const bool fit = counter.feed(bytes.substr(0, declared.after)) &&
                   feedDecoded(bytes.substr(declared.after), handler, counter);
  xmlCharEncCloseFunc(handler);
  return fits(fit);
}

}  // namespace

bool checkAttributeCounts(std::string_view bytes, ErrorCapture* capture) {
  AttributeCounter counter;
  std::string declaredName;
  Scan scan = Scan::kFits;
  {
    // A byte the encoding does not define is the parser's to report, with its line.
    ErrorCapture decoding;
    ErrorChannelGuard guard(&decoding);
    scan = feedAsParsed(bytes, counter, declaredName);
  }
  if (scan == Scan::kFits) return true;
  if (scan == Scan::kContradicts) {
    capture->record(1, zrbFormat("the encoding declaration names %s, which the first bytes of the "
                                 "document contradict",
                                 declaredName));
  } else {
    capture->record(counter.line(), zrbFormat("an element has more than %d attributes, the most "
                                              "one element may have",
                                              static_cast<int>(kXmlMaxAttributesPerElement)));
  }
  return false;
}

void initLibxml() {
  static const bool initialised = [] {
    xmlInitParser();
    return true;
  }();
  (void)initialised;
}

void ErrorCapture::record(int line, std::string_view message, bool endsRead) {
  if (!first.empty() && (fatal || !endsRead)) return;
  fatal = endsRead;
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) {
    message.remove_suffix(1);
  }
  first = line > 0 ? zrbFormat("%s, line %d: %s", source, line, message)
                   : zrbFormat("%s: %s", source, message);
}

ErrorChannelGuard::ErrorChannelGuard(ErrorCapture* capture)
    : generic_(xmlGenericError),
      genericContext_(xmlGenericErrorContext),
      structured_(xmlStructuredError),
      structuredContext_(xmlStructuredErrorContext) {
  xmlGenericError = captureGeneric;
  xmlGenericErrorContext = capture;
  xmlStructuredError = captureStructured;
  xmlStructuredErrorContext = capture;
}

ErrorChannelGuard::~ErrorChannelGuard() {
  xmlGenericError = generic_;
  xmlGenericErrorContext = genericContext_;
  xmlStructuredError = structured_;
  xmlStructuredErrorContext = structuredContext_;
}

void closeParser(xmlParserCtxtPtr ctxt, ErrorCapture* capture) {
  ctxt->_private = capture;
  ctxt->sax->serror = captureParserError;
  ctxt->sax->internalSubset = refuseDocumentType;
}

xmlParserCtxtPtr newClosedParser(ErrorCapture* capture) {
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  if (ctxt == nullptr) {
    capture->record(0, "no memory for the XML parser");
    return nullptr;
  }
  closeParser(ctxt, capture);
  return ctxt;
}

}  // namespace zr_xml
