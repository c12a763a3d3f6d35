#include "platform/xml/zr_dom.h"

#include <errno.h>
#include <fcntl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>
#include <string>

#include "platform/base/zrb_format.h"
#include "platform/base/zrb_utf8.h"
#include "platform/fio/np_fio.h"
#include "platform/xml/zr_xml_parser.h"

namespace {

using zr_xml::ErrorCapture;
using zr_xml::ErrorChannelGuard;
using zr_xml::initLibxml;
using zr_xml::newClosedParser;
using zr_xml::noteParse;
using zr_xml::ParserText;
using zr_xml::prepareText;

const xmlChar* xmlText(const std::string& text) {
  return reinterpret_cast<const xmlChar*>(text.c_str());
}

std::string fromXml(const xmlChar* text) {
  return text == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(text));
}

// Whether every character is one XML 1.0 allows in content and attribute values.
bool isXmlCharacterData(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    // Most text is printable ASCII: one comparison a byte.
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte >= 0x20 && byte < 0x80) {
      ++pos;
      continue;
    }
    const zrb_utf8::Decoded d = zrb_utf8::decode(text, pos);
    if (!d.valid) return false;
    const char32_t c = d.cp;
    const bool allowed = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
                         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
    if (!allowed) return false;
    pos += d.bytes;
  }
  return true;
}

// A name of ASCII letters, digits, '_', '-' and '.' that starts with a letter or '_' is an XML
// name; the names this library writes are such, and need no further check.
bool isPlainAsciiName(std::string_view name) {
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (name.empty() || !(letter(name[0]) || name[0] == '_')) return false;
  for (const char c : name) {
    if (!(letter(c) || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.')) return false;
  }
  return true;
}

bool isXmlName(std::string_view name) {
  if (isPlainAsciiName(name)) return true;
  if (name.empty() || name.find('\0') != std::string_view::npos) return false;
  if (!isXmlCharacterData(name)) return false;
  const std::string copy(name);
  return xmlValidateName(xmlText(copy), 0) == 0;
}

// Reads a file of at most maxBytes bytes. A longer one sets tooLarge: a file whose size the file
// system gives is refused before anything is read, anything else (a pipe, a device) once the
// bytes read pass the bound, so the bytes held never exceed it.
bool readWholeFile(const std::string& path, size_t maxBytes, std::string& bytes, bool& tooLarge,
                   std::string& error) {
  tooLarge = false;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = zrbFormat("%s: cannot open the file: %s", path, strerror(errno));
    return false;
  }
  const auto refuse = [&] {
    tooLarge = true;
    error = zrbFormat("%s: the file is larger than %d bytes", path, static_cast<int64_t>(maxBytes));
    close(fd);
    return false;
  };
  bytes.clear();
  struct stat status;
  if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
    if (static_cast<uint64_t>(status.st_size) > maxBytes) return refuse();
    bytes.reserve(static_cast<size_t>(status.st_size));
  }
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      error = zrbFormat("%s: cannot read the file: %s", path, strerror(errno));
      close(fd);
      return false;
    }
    if (static_cast<size_t>(n) > maxBytes - bytes.size()) return refuse();
    bytes.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return true;
}

bool isTextChild(const xmlNode* node) {
  return node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE;
}

const xmlNode* firstElementFrom(const xmlNode* node) {
  while (node != nullptr && node->type != XML_ELEMENT_NODE) node = node->next;
  return node;
}

}  // namespace

bool zrIsXmlText(std::string_view text) { return isXmlCharacterData(text); }

// ---------------------------------------------------------------------------------------------
// ZrDomNode

ZrbString ZrDomNode::getName() const {
  if (null()) return ZrbString();
  std::string name;
  if (node_->ns != nullptr && node_->ns->prefix != nullptr) {
    name = fromXml(node_->ns->prefix) + ":";
  }
  name += fromXml(node_->name);
  return ZrbString(std::move(name));
}

bool ZrDomNode::isNamed(std::string_view name) const {
  if (null() || node_->ns != nullptr) return false;
  return std::string_view(reinterpret_cast<const char*>(node_->name)) == name;
}

ZrbString ZrDomNode::getValue() const {
  if (null()) return ZrbString();
  std::string value;
  for (const xmlNode* child = node_->children; child != nullptr; child = child->next) {
    if (isTextChild(child)) value += fromXml(child->content);
  }
  return ZrbString(std::move(value));
}

ZrbString ZrDomNode::getAttribute(std::string_view name) const {
  ZrbString value;
  getAttribute(name, value);
  return value;
}

bool ZrDomNode::getAttribute(std::string_view name, ZrbString& value) const {
  if (null() || name.find('\0') != std::string_view::npos) return false;
  const std::string key(name);
  xmlChar* text = xmlGetProp(node_, xmlText(key));
  if (text == nullptr) return false;
  value = ZrbString(reinterpret_cast<const char*>(text));
  xmlFree(text);
  return true;
}

ZrDomNode ZrDomNode::getFirstChild() const {
  if (null()) return ZrDomNode();
  return ZrDomNode(const_cast<xmlNode*>(firstElementFrom(node_->children)));
}

ZrDomNode ZrDomNode::getNextSibling() const {
  if (null()) return ZrDomNode();
  return ZrDomNode(const_cast<xmlNode*>(firstElementFrom(node_->next)));
}

ZrDomNode ZrDomNode::addChild(std::string_view name) {
  if (null()) return ZrDomNode();
  ZrDom* dom = static_cast<ZrDom*>(node_->doc->_private);
  if (!isXmlName(name)) {
    dom->error_ = zrbFormat("\"%s\" is not an XML element name", name);
    return ZrDomNode();
  }
  std::string& copy = dom->nameBuffer_;
  copy.assign(name);
  xmlNode* child = xmlNewDocNode(node_->doc, nullptr, xmlText(copy), nullptr);
  if (child == nullptr || xmlAddChild(node_, child) == nullptr) {
    xmlFreeNode(child);
    dom->error_ = zrbFormat("no memory to add the element \"%s\"", name);
    return ZrDomNode();
  }
  return ZrDomNode(child);
}

bool ZrDomNode::setValue(std::string_view text) {
  if (null()) return false;
  ZrDom* dom = static_cast<ZrDom*>(node_->doc->_private);
  if (!isXmlCharacterData(text)) {
    dom->error_ =
        zrbFormat("the text of the element \"%S\" holds a character XML cannot carry", getName());
    return false;
  }
  if (text.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
    dom->error_ = zrbFormat("the text of the element \"%S\" is too long", getName());
    return false;
  }
  xmlNode* fresh = nullptr;
  if (!text.empty()) {
    fresh = xmlNewDocTextLen(node_->doc, reinterpret_cast<const xmlChar*>(text.data()),
                             static_cast<int>(text.size()));
    if (fresh == nullptr) {
      dom->error_ = zrbFormat("no memory for the text of the element \"%S\"", getName());
      return false;
    }
  }
  for (xmlNode* child = node_->children; child != nullptr;) {
    xmlNode* next = child->next;
    if (isTextChild(child)) {
      xmlUnlinkNode(child);
      xmlFreeNode(child);
    }
    child = next;
  }
  if (fresh != nullptr) {
    // The text goes first so that it reads back ahead of any child elements.
    if (node_->children != nullptr) {
      xmlAddPrevSibling(node_->children, fresh);
    } else {
      xmlAddChild(node_, fresh);
    }
  }
  return true;
}

bool ZrDomNode::setAttribute(std::string_view name, std::string_view value) {
  if (null()) return false;
  ZrDom* dom = static_cast<ZrDom*>(node_->doc->_private);
  if (!isXmlName(name)) {
    dom->error_ = zrbFormat("\"%s\" is not an XML attribute name", name);
    return false;
  }
  if (!isXmlCharacterData(value)) {
    dom->error_ =
        zrbFormat("the value of the attribute \"%s\" holds a character XML cannot carry", name);
    return false;
  }
  std::string& key = dom->nameBuffer_;
  std::string& text = dom->valueBuffer_;
  key.assign(name);
  text.assign(value);
  if (xmlSetProp(node_, xmlText(key), xmlText(text)) == nullptr) {
    dom->error_ = zrbFormat("no memory to set the attribute \"%s\"", name);
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// ZrDom

ZrDom::ZrDom() { initLibxml(); }

ZrDom::~ZrDom() { replaceDocument(nullptr); }

void ZrDom::replaceDocument(xmlDoc* doc) {
  if (doc_ != nullptr) xmlFreeDoc(doc_);
  doc_ = doc;
  if (doc_ != nullptr) doc_->_private = this;
}

bool ZrDom::parse(std::string_view bytes, const std::string& source) {
  replaceDocument(nullptr);
  ErrorCapture capture{source, {}};
  ErrorChannelGuard guard(&capture);
  ParserText text;
  if (!prepareText(bytes, text, &capture)) {
    error_ = capture.first;
    return false;
  }
  if (text.utf8().size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
    capture.record(0, "the document is too large");
    error_ = capture.first;
    return false;
  }
  xmlParserCtxtPtr ctxt = newClosedParser(&capture);
  if (ctxt == nullptr) {
    error_ = capture.first;
    return false;
  }
  noteParse();
  xmlDoc* doc = xmlCtxtReadMemory(ctxt, text.utf8().data(), static_cast<int>(text.utf8().size()),
                                  source.c_str(), zr_xml::kParserEncoding, zr_xml::kParserOptions);
  // Every error that ends the read refuses the text, whether or not the parser still hands back
  // the part it read.
  const bool stopped = ctxt->disableSAX != 0 || capture.fatal;
  xmlFreeParserCtxt(ctxt);
  if (doc == nullptr || stopped) {
    if (doc != nullptr) xmlFreeDoc(doc);
    capture.record(0, "the document is not well-formed XML");
    error_ = capture.first;
    return false;
  }
  replaceDocument(doc);
  error_ = ZrbString("");
  return true;
}

bool ZrDom::loadFile(std::string_view path) {
  return loadFile(path, std::numeric_limits<size_t>::max());
}

bool ZrDom::loadFile(std::string_view path, size_t maxBytes) {
  const std::string file(path);
  std::string bytes;
  std::string error;
  if (!readWholeFile(file, maxBytes, bytes, fileTooLarge_, error)) {
    replaceDocument(nullptr);
    error_ = ZrbString(std::move(error));
    return false;
  }
  return parse(bytes, file);
}

bool ZrDom::loadXML(std::string_view text) { return parse(text, "XML text"); }

bool ZrDom::createDocument(std::string_view rootName) {
  if (!isXmlName(rootName)) {
    error_ = zrbFormat("\"%s\" is not an XML element name", rootName);
    return false;
  }
  xmlDoc* doc = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
  const std::string name(rootName);
  xmlNode* root = doc ? xmlNewDocNode(doc, nullptr, xmlText(name), nullptr) : nullptr;
  if (root == nullptr) {
    if (doc != nullptr) xmlFreeDoc(doc);
    error_ = ZrbString("no memory for a new XML document");
    return false;
  }
  xmlDocSetRootElement(doc, root);
  replaceDocument(doc);
  error_ = ZrbString("");
  return true;
}

ZrDomNode ZrDom::getRoot() const {
  return doc_ == nullptr ? ZrDomNode() : ZrDomNode(xmlDocGetRootElement(doc_));
}

bool ZrDom::serialize(std::string& out, bool indent) {
  if (doc_ == nullptr) {
    error_ = ZrbString("there is no XML document to write");
    return false;
  }
  ErrorCapture capture{"XML output", {}};
  ErrorChannelGuard guard(&capture);
  xmlChar* text = nullptr;
  int size = 0;
  xmlDocDumpFormatMemoryEnc(doc_, &text, &size, "UTF-8", indent ? 1 : 0);
  if (text == nullptr) {
    if (capture.first.empty()) capture.record(0, "the document could not be written");
    error_ = capture.first;
    return false;
  }
  out.assign(reinterpret_cast<const char*>(text), static_cast<size_t>(size));
  xmlFree(text);
  return true;
}

bool ZrDom::createFile(std::string_view path) {
  std::string bytes;
  if (!serialize(bytes, true)) return false;
  const int code = np_fio_replace(path, bytes);
  if (code != ZR_FIO_OK) {
    error_ = ZrbString(zrbFormat("%s: cannot write the file: %s", path, np_fio_errdesc(code)));
    return false;
  }
  error_ = ZrbString("");
  return true;
}

bool ZrDom::saveXML(ZrbString& text, bool indent) {
  std::string bytes;
  if (!serialize(bytes, indent)) return false;
  text = ZrbString(std::move(bytes));
  error_ = ZrbString("");
  return true;
}
