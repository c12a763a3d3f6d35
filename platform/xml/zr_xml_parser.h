#ifndef ZORVANEX_PLATFORM_XML_ZR_XML_PARSER_H_
#define ZORVANEX_PLATFORM_XML_ZR_XML_PARSER_H_

// What the tree reader (ZrDom) and the stream reader (zrReadXmlStream) share: libxml2 set up
// once, its reports caught instead of printed, and a parser that refuses a document type
// declaration. Used inside platform/xml only.

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace zr_xml {

// libxml2 keeps process-wide tables that must be set up once before threads use it.
void initLibxml();

// Collects what libxml2 reports during one operation, so that nothing reaches stderr and the
// first error becomes the reader's error text. An error that ends the read (a fatal one) takes
// the place of a lesser one recorded before it, so the text gives the reason a read failed.
struct ErrorCapture {
  std::string source;
  std::string first;
  // Whether an error that ends the read was reported. The parser reports some such errors
  // without marking the text as not well-formed (a byte the declared encoding does not define
  // stops it where it is), so a reader refuses the text whenever this is set.
  bool fatal = false;

  // Keeps the report if it is the first, or the first that ends the read.
  void record(int line, std::string_view message, bool endsRead = true);
};

// Routes libxml2's thread-wide error channels into a capture for the life of the guard and
// restores the previous channels afterwards.
class ErrorChannelGuard {
 public:
  explicit ErrorChannelGuard(ErrorCapture* capture);
  ~ErrorChannelGuard();
  ErrorChannelGuard(const ErrorChannelGuard&) = delete;
  ErrorChannelGuard& operator=(const ErrorChannelGuard&) = delete;

 private:
  xmlGenericErrorFunc generic_;
  void* genericContext_;
  xmlStructuredErrorFunc structured_;
  void* structuredContext_;
};

// Sends the errors of a parser context to capture (through its _private field, which must keep
// pointing at capture) and makes it refuse a document type declaration as soon as it meets one.
void closeParser(xmlParserCtxtPtr ctxt, ErrorCapture* capture);

// A new parser context whose errors go to capture (through its _private field, which must keep
// pointing at capture) and which refuses a document type declaration as soon as it meets one.
// Null, with the reason recorded, when memory ran out; the caller frees it with
// xmlFreeParserCtxt.
xmlParserCtxtPtr newClosedParser(ErrorCapture* capture);

// Looks through bytes, before the parser sees them, for a start tag with more than
// kXmlMaxAttributesPerElement (zr_xml_stream.h) attributes; false, with the reason recorded in
// capture, when there is one. Linear in the bytes. Every '<' is taken as a start tag, wherever it
// stands (in a comment, a CDATA section, a processing instruction, an attribute value: the parser
// reads on after some faults and could take it as one), and every '=' after it that is followed by
// a quote outside a quoted value, up to the next '>' outside one, as an attribute: at least as many
// as the parser could find there. Bytes in an encoding that is not ASCII-compatible (UTF-16, UCS-4,
// EBCDIC, or one the XML declaration names, UTF-7 for one) are decoded as the parser decodes them
// first.
bool checkAttributeCounts(std::string_view bytes, ErrorCapture* capture);

}  // namespace zr_xml

#endif  // ZORVANEX_PLATFORM_XML_ZR_XML_PARSER_H_
