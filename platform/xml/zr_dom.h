#ifndef ZORVANEX_PLATFORM_XML_ZR_DOM_H_
#define ZORVANEX_PLATFORM_XML_ZR_DOM_H_

#include <string>
#include <string_view>

#include "zorvanex/zrb_string.h"

struct _xmlDoc;
struct _xmlNode;

// One element of a ZrDom document, or the null node. A node is a light handle: it stays valid
// while its document is neither replaced (load, createDocument) nor destroyed.
//
// Walking sees elements only: text, comments and processing instructions between elements are
// skipped by getFirstChild and getNextSibling.
class ZrDomNode {
 public:
  ZrDomNode() = default;  // the null node

  // True for the null node (the end of a walk, a failed lookup or add).
  bool null() const { return node_ == nullptr; }

  // The element name as written (with its prefix, if any); null for the null node.
  ZrbString getName() const;
  // Whether the element's name, without a prefix, is name (false for the null node); a walk
  // that looks for known elements asks this without copying the name.
  bool isNamed(std::string_view name) const;
  // The element's own text: its direct text and CDATA children joined, in document order,
  // without the text of child elements. Empty when it has none; null for the null node.
  ZrbString getValue() const;
  // The value of an attribute. A missing attribute gives null, an attribute written as name=""
  // gives the empty text.
  ZrbString getAttribute(std::string_view name) const;
  // The same, reporting whether the attribute is there (value untouched when it is not).
  bool getAttribute(std::string_view name, ZrbString& value) const;

  // The first child element / the next sibling element; the null node when there is none.
  ZrDomNode getFirstChild() const;
  ZrDomNode getNextSibling() const;

  // Appends a child element. The null node when the name is not an XML name or memory ran out;
  // the reason is then the document's error text.
  ZrDomNode addChild(std::string_view name);
  // Replaces the element's own text (child elements stay). False, with nothing changed, when
  // the text is not UTF-8 or holds a character XML 1.0 cannot carry (most control characters),
  // since a file holding one could not be read back.
  bool setValue(std::string_view text);
  // Sets or replaces an attribute; the same checks on the value, and the name must be an XML
  // name.
  bool setAttribute(std::string_view name, std::string_view value);

 private:
  friend class ZrDom;
  explicit ZrDomNode(_xmlNode* node) : node_(node) {}

  _xmlNode* node_ = nullptr;
};

// Whether every character of text is one XML 1.0 can carry in an element's text or an attribute
// value (valid UTF-8; tab, line feed and carriage return the only control characters). A text
// that is not cannot be written by setValue or setAttribute.
bool zrIsXmlText(std::string_view text);

// An XML document read from or written to a file or a text.
//
// Reading is closed to the outside world: no network access, no entity substitution, no DTD
// loading, and a document that carries a document type declaration at all is refused, so a
// file can neither pull in other files nor blow up through entity expansion. The bytes are
// decoded before the parser sees them, by the rule zr_xml::prepareText gives (byte order mark or
// first bytes, then the XML declaration; a declaration the rule does not take, a name it does not
// decode or that the first bytes contradict, a byte the encoding does not define, or an element
// of more than kXmlMaxAttributesPerElement attributes refuses the document), and texts are UTF-8
// whatever encoding the document declares. The first error that ends the parser's reading stops
// it and refuses the document. Nothing is ever printed: each failure leaves one error text naming
// the file (or "XML text") and the line.
class ZrDom {
 public:
  ZrDom();
  ~ZrDom();
  ZrDom(const ZrDom&) = delete;
  ZrDom& operator=(const ZrDom&) = delete;

  // Replaces the document with the one in the file / in the text. False on failure, with the
  // reason in getErrorMessage and no document held.
  bool loadFile(std::string_view path);
  bool loadXML(std::string_view text);
  // loadFile for a file of at most maxBytes bytes. A longer one is refused before any of it is
  // read when the file system gives its size, and otherwise (a pipe, a device) as soon as the
  // bytes read pass maxBytes, so memory does not grow with the file; fileTooLarge() then tells
  // this refusal from the others.
  bool loadFile(std::string_view path, size_t maxBytes);
  // Whether the last loadFile failed because the file was above its bound.
  bool fileTooLarge() const { return fileTooLarge_; }

  // Replaces the document with a new one holding only a root element of that name. False when
  // the name is not an XML name.
  bool createDocument(std::string_view rootName);

  // The root element; the null node when no document is held.
  ZrDomNode getRoot() const;

  // Writes the document as UTF-8 with an XML declaration. The file is replaced whole
  // (np_fio_replace: written to a new temporary file of its own beside the target, flushed to
  // disk and renamed over it, keeping an earlier file's permission bits), so a failure leaves any
  // earlier file as it was.
  bool createFile(std::string_view path);
  // The document as UTF-8 text (with the XML declaration). False when no document is held.
  // indent: one element a line, children indented (texts are kept as they are either way);
  // false writes the elements without line breaks between them.
  bool saveXML(ZrbString& text, bool indent = true);

  // The last failure's text; empty after a success of load, createDocument or a write.
  ZrbString getErrorMessage() const { return error_; }

 private:
  friend class ZrDomNode;
  void replaceDocument(_xmlDoc* doc);
  bool parse(std::string_view bytes, const std::string& source);
  bool serialize(std::string& out, bool indent);

  _xmlDoc* doc_ = nullptr;
  ZrbString error_;
  bool fileTooLarge_ = false;
  // The NUL-terminated copies libxml2 takes of names and values, reused from call to call so
  // that building a large document does not leave a freed copy between every two nodes.
  std::string nameBuffer_;
  std::string valueBuffer_;
};

#endif  // ZORVANEX_PLATFORM_XML_ZR_DOM_H_
