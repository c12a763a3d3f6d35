#ifndef ZORVANEX_PLATFORM_XML_ZR_XML_PARSER_H_
#define ZORVANEX_PLATFORM_XML_ZR_XML_PARSER_H_

// What the tree reader (ZrDom) and the stream reader (zrReadXmlStream) share: libxml2 set up
// once, its reports caught instead of printed, and a parser that refuses a document type
// declaration. Used inside platform/xml only.

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <string>
#include <string_view>

namespace zr_xml {

// libxml2 keeps process-wide tables that must be set up once before threads use it.
void initLibxml();

// Collects what libxml2 reports during one operation, so that nothing reaches stderr and the
// first error becomes the reader's error text.
struct ErrorCapture {
  std::string source;
  std::string first;

  void record(int line, std::string_view message);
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

}  // namespace zr_xml

#endif  // ZORVANEX_PLATFORM_XML_ZR_XML_PARSER_H_
