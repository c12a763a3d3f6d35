#include "platform/xml/zr_xml_parser.h"

#include <libxml/SAX2.h>
#include <libxml/tree.h>
#include <stdio.h>

#include <algorithm>
#include <cstdarg>

#include "platform/base/zrb_format.h"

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

// Parser errors arrive with the parser context; the capture hangs off its _private field. An
// error that ends the read stops the parser where it stands: without this it would read on to the
// end of the text with its callbacks off, every later start tag costing what it costs when read.
// Only the state is set (what xmlStopParser does less freeing the input), since the parser may
// still hold pointers into its input when it reports.
void captureParserError(void* parserContext, xmlErrorPtr error) {
  auto* ctxt = static_cast<xmlParserCtxtPtr>(parserContext);
  captureStructured(ctxt->_private, error);
  if (error == nullptr) return;
  ParserCounters& counters = parserCounters();
  counters.furthestReportLine = std::max(counters.furthestReportLine, error->line);
  if (error->level == XML_ERR_FATAL) {
    ctxt->wellFormed = 0;
    ctxt->disableSAX = 1;
    ctxt->instate = XML_PARSER_EOF;
  }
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

}  // namespace

ParserCounters& parserCounters() {
  thread_local ParserCounters counters;
  return counters;
}

void noteParse() {
  ParserCounters& counters = parserCounters();
  ++counters.parses;
  counters.furthestReportLine = 0;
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
