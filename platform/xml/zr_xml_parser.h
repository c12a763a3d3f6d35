#ifndef ZORVANEX_PLATFORM_XML_ZR_XML_PARSER_H_
#define ZORVANEX_PLATFORM_XML_ZR_XML_PARSER_H_

// What the tree reader (ZrDom) and the stream readers (zrReadXmlStream, zrReadXmlStreamFile)
// share: libxml2 set up once, its reports caught instead of printed, a parser that refuses a
// document type declaration, and the one decoding of a text. Used inside platform/xml only.

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "zorvanex/zrb_string.h"

class ZrXmlStreamHandler;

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
// The first error that ends the read stops the parser where it stands: it reads nothing further.
void closeParser(xmlParserCtxtPtr ctxt, ErrorCapture* capture);

// A new parser context whose errors go to capture (through its _private field, which must keep
// pointing at capture) and which refuses a document type declaration as soon as it meets one.
// Null, with the reason recorded, when memory ran out; the caller frees it with
// xmlFreeParserCtxt.
xmlParserCtxtPtr newClosedParser(ErrorCapture* capture);

// The options both readers parse with. No XML_PARSE_NOENT, XML_PARSE_DTDLOAD or XML_PARSE_HUGE:
// entities stay unexpanded, no external subset is fetched and the parser's size limits stay in
// force. The parser is always handed UTF-8 (ParserText) and told so; XML_PARSE_IGNORE_ENC keeps
// the declaration's encoding name from switching it to another decoder.
inline constexpr int kParserOptions = XML_PARSE_NONET | XML_PARSE_IGNORE_ENC;
inline constexpr const char* kParserEncoding = "UTF-8";

// A text as both readers hand it to the parser: UTF-8, without a byte order mark. Either a view
// of the caller's bytes (they were UTF-8 already: no copy) or of the text decoded into it.
class ParserText {
 public:
  ParserText() = default;
  ParserText(const ParserText&) = delete;
  ParserText& operator=(const ParserText&) = delete;

  std::string_view utf8() const { return utf8_; }

 private:
  friend bool prepareText(std::string_view bytes, ParserText& text, ErrorCapture* capture);
  std::string decoded_;
  std::string_view utf8_;
};

// Decodes bytes once, by one rule, into the UTF-8 the parser reads, and looks that text through
// for a start tag with more than kXmlMaxAttributesPerElement (zr_xml_stream.h) attributes. False,
// with the reason recorded in capture and text left empty, when the text is refused; the parser
// must then not be called. Linear in the bytes. The whole text is one piece to a TextDecoder.
//
// The rule: a byte order mark, or else the first four bytes, tell the family (UTF-8 or another
// encoding that reads ASCII as ASCII; UTF-16 or UCS-4, either byte order, with or without a mark;
// EBCDIC, when the text begins "<?xm" in it). The XML declaration, if the text begins with one, is
// read in that family and must follow the XML grammar (version, then encoding, then standalone,
// closed by "?>") within the first TextDecoder::kHeadBytes bytes. The encoding it names must be one
// of acceptedEncodingNames(), of the family the first bytes tell (with a UTF-8 mark: UTF-8; UTF-16
// or UCS-4 bytes: a name of that width that leaves the byte order open or names the one the bytes
// have), and must read the declaration as the same characters; an EBCDIC text must name its code
// page. Without a name the text is UTF-8, or UTF-16 / UCS-4 in the byte order its first bytes have.
// The whole text after the mark is then decoded with that encoding; a byte it does not define, a
// sequence cut short at the end or (in UTF-8) a byte sequence that is no UTF-8 refuses the text
// with its line, as do a second byte order mark and a declaration the named encoding reads as other
// characters. Of several faults, the one that comes first in the text refuses it.
//
// The look-through counts every '<' as a start tag, wherever it stands (in a comment, a CDATA
// section, a processing instruction, an attribute value: the parser reads on after some faults
// and could take it as one), and every '=' after it that is followed by a quote outside a quoted
// value, up to the next '>' outside one, as an attribute: at least as many as the parser could
// find in the same characters.
bool prepareText(std::string_view bytes, ParserText& text, ErrorCapture* capture);

// Decodes a text by the rule prepareText gives, a piece at a time, so that a reader of a text of
// any size holds only a piece of it: a character cut at the end of a piece is completed by the
// next one, and the look-through and its line count go on across pieces. The faults are looked
// for in the order of the text and the first refuses it, so that where the pieces end never
// changes whether a text is refused, nor its reason or line.
class TextDecoder {
 public:
  // How much of the text the byte order mark and the XML declaration are read from: a declaration
  // that does not end within it is refused.
  static constexpr size_t kHeadBytes = size_t{1} << 16;

  explicit TextDecoder(ErrorCapture* capture);
  ~TextDecoder();
  TextDecoder(const TextDecoder&) = delete;
  TextDecoder& operator=(const TextDecoder&) = delete;

  // Chooses the encoding from head, the text's first kHeadBytes bytes (all of it when it is
  // shorter). False, with the reason recorded, when the first bytes or the declaration refuse the
  // text; decode must then not be called.
  bool start(std::string_view head);

  // Decodes the next piece of the text: the pieces, in order, make the whole text from its first
  // byte (the head's bytes are given again), and last marks the final one, which may be empty.
  // utf8 is set to the UTF-8 of what the pieces so far complete, a view of bytes where they are
  // UTF-8 already, else of buffer, valid until either changes; it may be empty before the last
  // piece. False, with the reason and its line recorded, at the first fault; nothing more may be
  // decoded then.
  bool decode(std::string_view bytes, bool last, std::string& buffer, std::string_view& utf8);

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

// zrReadXmlStreamFile (zr_xml_stream.h), reading the file sliceBytes at a time: tests read in
// small slices, to cut characters at every place.
bool readXmlStreamFile(std::string_view path, size_t sliceBytes, ZrXmlStreamHandler& handler,
                       ZrbString& error, const std::function<ZrXmlStreamHandler*()>& again = {});

// The encoding names a declaration may give (matched without regard to case).
const std::vector<std::string_view>& acceptedEncodingNames();

// What the readers of this thread have done, for tests to see where a read ended.
struct ParserCounters {
  // Texts handed to the parser: a text refused by prepareText never counts.
  uint64_t parses = 0;
  // The furthest line the parser reported an error from in the latest parse (0 when none).
  int furthestReportLine = 0;
};
ParserCounters& parserCounters();
// Counts a parse in parserCounters() and starts its furthest report line again; a reader calls it
// as it hands a text to the parser.
void noteParse();

}  // namespace zr_xml

#endif  // ZORVANEX_PLATFORM_XML_ZR_XML_PARSER_H_
