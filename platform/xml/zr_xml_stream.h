#ifndef ZORVANEX_PLATFORM_XML_ZR_XML_STREAM_H_
#define ZORVANEX_PLATFORM_XML_ZR_XML_STREAM_H_

// An XML text read in one pass without a tree: the parser hands each start tag, piece of text
// and end tag to a handler as it meets them, so reading costs the handler's own data and no
// more. Reading is as closed as ZrDom's: no network access, no entity substitution, no DTD
// loading, a document type declaration refuses the text, and the parser's limits (10 MB in one
// attribute value, nesting depth) stay in force. The text is decoded as ZrDom decodes it, before
// the parser sees it, and texts are UTF-8 whatever encoding the text declares. What a handler is
// given reads as ZrDom reads the same text: names, attribute values and texts alike.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "zorvanex/zrb_string.h"

// One start tag, handed to ZrXmlStreamHandler::startElement and valid during that call only.
class ZrXmlElement {
 public:
  // The name as written, with its prefix if any (ZrDomNode::getName).
  std::string_view name() const;
  // Whether the element is called name and has no namespace (ZrDomNode::isNamed).
  bool isNamed(std::string_view name) const;
  // The value of an attribute, matched as ZrDomNode::getAttribute does (by name as written,
  // whatever its namespace, the first one of that name). False, value untouched, when absent.
  // The view stays valid until the next call of attribute or the end of startElement.
  bool attribute(std::string_view name, std::string_view& value) const;

 private:
  friend struct ZrXmlStreamParts;
  ZrXmlElement() = default;

  const unsigned char* localName_ = nullptr;
  const unsigned char* prefix_ = nullptr;
  const unsigned char* uri_ = nullptr;
  int attributeCount_ = 0;
  const unsigned char** attributes_ = nullptr;  // libxml2's five pointers an attribute
  mutable std::string nameBuffer_;
  mutable std::string buffer_;
};

// What a stream read calls, in document order. The calls run on the reading thread, inside
// zrReadXmlStream or zrReadXmlStreamFile; none may call either again.
class ZrXmlStreamHandler {
 public:
  virtual void startElement(const ZrXmlElement& element) = 0;
  virtual void endElement() = 0;
  // A piece of the innermost open element's text (character data or CDATA, references
  // decoded; comments and processing instructions are left out): one text may come in several
  // pieces, in order. Blanks between elements come this way too.
  virtual void text(std::string_view piece) = 0;

 protected:
  ~ZrXmlStreamHandler() = default;
};

// The most attributes one start tag may have, namespace declarations included, in a text either
// reader (this one and ZrDom) reads: a text with a tag of more is refused before the parser sees
// it, in time linear in the text. The library's own documents and table files have at most 8; the
// parser checks each attribute of a tag against all the earlier ones, so a tag costs the square of
// its attributes, and at this bound a text made of such tags still reads in about twice the time
// of an ordinary text of its size.
inline constexpr size_t kXmlMaxAttributesPerElement = 1000;

// The size of the slices of its decoded text zrReadXmlStream hands the parser, and of the slices
// zrReadXmlStreamFile reads a file in.
inline constexpr size_t kXmlStreamSliceBytes = size_t{1} << 18;

// Reads text a slice at a time and hands what it meets to handler. False when the text is not
// well-formed XML, is refused by the decoding (see ZrDom: its declaration, the encoding it names,
// a byte that encoding does not define, an element past the attribute bound), holds a document
// type declaration or meets the parser's limits: every error that ends the parser's reading (its
// answer, a stop, a fatal report, which also stops it at once) refuses the text, and error
// then has the parser's reason, naming "XML text" and, where the parser knows it, the line. A
// lesser error the parser reports and reads on from (an undeclared namespace prefix) does not,
// as ZrDom reads such a text too. The read goes on to the end of the text or its
// first XML fault whatever the handler met, so a handler that found a fault of its own still
// learns whether the text was XML at all; calls made before a failure stand, so a handler keeps
// what it reads apart until this returns true. An exception thrown by the handler stops the read
// and is thrown on from here. Any thread may read, each its own text and handler.
bool zrReadXmlStream(std::string_view text, ZrXmlStreamHandler& handler, ZrbString& error);

// Reads the regular file at path as zrReadXmlStream reads a text (the same decoding, refusals,
// limits and handler calls) but kXmlStreamSliceBytes of the file at a time, so that memory stays
// bounded whatever the file's size. The decoding refuses a text at its first fault in the order
// of the text: a fault beyond the first slice is met once the parser has read what comes before
// it, so an earlier XML fault can be the reason instead. Anything but a regular file (a folder, a
// FIFO, a device) is refused before anything is read from it. The errors name the file by path
// (as ZrDom::loadFile's do), a file that cannot be opened among them.
// After a read that returned true, again (when given) is asked for the handler of one more read:
// the same open file is read from its start for it, so that every read sees the file the first
// one opened whatever the path names by then; nullptr ends the reading. Each read answers as the
// first does, and the first that fails ends them all with its reason.
bool zrReadXmlStreamFile(std::string_view path, ZrXmlStreamHandler& handler, ZrbString& error,
                         const std::function<ZrXmlStreamHandler*()>& again = {});

#endif  // ZORVANEX_PLATFORM_XML_ZR_XML_STREAM_H_
