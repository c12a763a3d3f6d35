#include "platform/xml/zr_xml_stream.h"

#include <errno.h>
#include <fcntl.h>
#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <limits>
#include <string>

#include "platform/base/zrb_format.h"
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

namespace {

// The decoded text, a piece at a time: sets piece (possibly empty) and whether it is the last, or
// returns false with the reason recorded when the text is refused.
using NextPiece = std::function<bool(std::string_view& piece, bool& last)>;

// Hands the parser what next gives, a slice at a time, and the parser's finds to parts.handler.
// The parser is made once the first piece has decoded, so a text whose start is refused never
// reaches it; a refusal in a later piece ends the read where it stands.
bool readPieces(ZrXmlStreamParts& parts, const NextPiece& next, ZrbString& error) {
  zr_xml::initLibxml();
  // The parser's own report of what ended the read comes first; reason stands in for it.
  const auto failed = [&](const std::string& reason) {
    parts.record(0, reason);
    error = ZrbString(parts.first);
    return false;
  };
  zr_xml::ErrorChannelGuard guard(&parts);
  std::string_view piece;
  bool last = false;
  if (!next(piece, last)) {
    error = ZrbString(parts.first);
    return false;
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
  bool refused = false;
  for (;;) {
    while (reading() && !piece.empty()) {
      const size_t slice = std::min(kXmlStreamSliceBytes, piece.size());
      answer = xmlParseChunk(ctxt, piece.data(), static_cast<int>(slice), 0);
      piece.remove_prefix(slice);
    }
    if (!reading() || last) break;
    if (!next(piece, last)) {
      refused = true;
      break;
    }
  }
  if (reading() && !refused) answer = xmlParseChunk(ctxt, nullptr, 0, 1);
  const bool read = reading() && !refused;
  if (ctxt->myDoc != nullptr) {
    xmlFreeDoc(ctxt->myDoc);
    ctxt->myDoc = nullptr;
  }
  xmlFreeParserCtxt(ctxt);
  if (parts.thrown) std::rethrow_exception(parts.thrown);
  if (refused) {
    error = ZrbString(parts.first);
    return false;
  }
  if (!read) {
    return failed(answer != 0 ? "the parser stopped with error " + std::to_string(answer)
                              : std::string("the document is not well-formed XML"));
  }
  error = ZrbString("");
  return true;
}

// Reads up to size bytes, fewer only at the end of the file; false, errno set, when reading fails.
bool readFull(int fd, char* into, size_t size, size_t& got) {
  got = 0;
  while (got < size) {
    const ssize_t n = read(fd, into + got, size - got);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    got += static_cast<size_t>(n);
  }
  return true;
}

const char* kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// One read of an open regular file from where it stands, for parts' handler.
bool readOpenFile(int fd, size_t sliceBytes, ZrXmlStreamParts& parts, ZrbString& error);

}  // namespace

bool zrReadXmlStream(std::string_view text, ZrXmlStreamHandler& handler, ZrbString& error) {
  ZrXmlStreamParts parts;
  parts.source = "XML text";
  parts.handler = &handler;
  zr_xml::ParserText prepared;
  return readPieces(
      parts,
      [&](std::string_view& piece, bool& last) {
        if (!zr_xml::prepareText(text, prepared, &parts)) return false;
        if (prepared.utf8().size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
          parts.record(0, "the document is too large");
          return false;
        }
        piece = prepared.utf8();
        last = true;
        return true;
      },
      error);
}

bool zr_xml::readXmlStreamFile(std::string_view path, size_t sliceBytes,
                               ZrXmlStreamHandler& handler, ZrbString& error,
                               const std::function<ZrXmlStreamHandler*()>& again) {
  ZrXmlStreamParts parts;
  parts.source = std::string(path);
  parts.handler = &handler;
  const auto refuse = [&](const std::string& reason) {
    parts.record(0, reason);
    error = ZrbString(parts.first);
    return false;
  };
  // Opened without waiting, so that a FIFO with no writer cannot hold the open up, and refused by
  // its kind before anything is read from it (a FIFO or a device may never end).
  FileDescriptor file(open(parts.source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (file.get() < 0) return refuse(std::string("cannot open the file: ") + strerror(errno));
  struct stat status;
  if (fstat(file.get(), &status) != 0) {
    return refuse(std::string("cannot read the file: ") + strerror(errno));
  }
  if (!S_ISREG(status.st_mode)) {
    return refuse(zrbFormat("cannot read the file: it is %s, and only a regular file is read",
                            kindOf(status.st_mode)));
  }
  const int flags = fcntl(file.get(), F_GETFL);
  if (flags < 0 || fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return refuse(std::string("cannot read the file: ") + strerror(errno));
  }
  posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  sliceBytes = std::max<size_t>(sliceBytes, 1);
  if (!readOpenFile(file.get(), sliceBytes, parts, error)) return false;
  // Further reads take the same open file from its start: what the path names by then plays no
  // part.
  while (again) {
    ZrXmlStreamHandler* next = again();
    if (next == nullptr) return true;
    if (lseek(file.get(), 0, SEEK_SET) != 0) {
      return refuse(std::string("cannot read the file: ") + strerror(errno));
    }
    ZrXmlStreamParts nextParts;
    nextParts.source = parts.source;
    nextParts.handler = next;
    if (!readOpenFile(file.get(), sliceBytes, nextParts, error)) return false;
  }
  return true;
}

namespace {

bool readOpenFile(int fd, size_t sliceBytes, ZrXmlStreamParts& parts, ZrbString& error) {
  zr_xml::TextDecoder decoder(&parts);
  // The head is read first, whatever the slice size, for the decoder to choose the encoding by;
  // then it is decoded as the file's first slices.
  std::string head;
  size_t headDone = 0;
  bool started = false;
  bool headIsAll = false;
  std::string bytes;
  std::string decoded;
  const auto readFailed = [&] {
    parts.record(0, std::string("cannot read the file: ") + strerror(errno));
    return false;
  };
  return readPieces(
      parts,
      [&](std::string_view& piece, bool& last) {
        if (!started) {
          started = true;
          head.resize(zr_xml::TextDecoder::kHeadBytes);
          size_t got = 0;
          if (!readFull(fd, head.data(), head.size(), got)) return readFailed();
          head.resize(got);
          headIsAll = got < zr_xml::TextDecoder::kHeadBytes;
          if (!decoder.start(head)) return false;
        }
        std::string_view in;
        if (headDone < head.size()) {
          in = std::string_view(head).substr(headDone, sliceBytes);
          headDone += in.size();
          last = headIsAll && headDone == head.size();
        } else {
          head = std::string();
          bytes.resize(sliceBytes);
          size_t got = 0;
          if (!readFull(fd, bytes.data(), sliceBytes, got)) return readFailed();
          in = std::string_view(bytes.data(), got);
          last = got < sliceBytes;
        }
        return decoder.decode(in, last, decoded, piece);
      },
      error);
}

}  // namespace

bool zrReadXmlStreamFile(std::string_view path, ZrXmlStreamHandler& handler, ZrbString& error,
                         const std::function<ZrXmlStreamHandler*()>& again) {
  return zr_xml::readXmlStreamFile(path, kXmlStreamSliceBytes, handler, error, again);
}
