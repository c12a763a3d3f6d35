#ifndef ZORVANEX_TESTS_SUPPORT_XML_BYTES_H_
#define ZORVANEX_TESTS_SUPPORT_XML_BYTES_H_

#include <cstddef>
#include <string>
#include <vector>

// XML texts written in other encodings than UTF-8, for the tests of how the readers decode them.

// text (UTF-8) converted by glibc to the encoding named; empty when it does not convert.
std::string xmlBytesIn(const std::string& text, const char* encoding);

// ASCII text written in units of width bytes (2: UTF-16, 4: UCS-4), most significant byte first
// when big; no byte order mark.
std::string xmlUnits(const std::string& ascii, size_t width, bool big);

// A start-tag attribute list of count attributes " a0="v" a1="v" ...", each on a line of its own
// when oneALine.
std::string xmlAttributes(size_t count, bool oneALine = false);

// One way of writing a document: the declaration it begins with and the bytes its ASCII becomes.
struct XmlShape {
  enum class Bytes { kAscii, kIbm037, kUtf16LeWithMark, kUcs4BigEndian };
  const char* label;
  std::string declaration;
  Bytes bytes;
  // Whether the declaration is well-formed and names the encoding of the bytes.
  bool reads;

  // ascii (which begins with declaration) written in this shape's bytes.
  std::string write(const std::string& ascii) const;
};

// The shapes a reader of documents from outside is tried with: those an earlier look-through let
// past the attribute bound (EBCDIC declared UTF-16 or UTF-8 or, after blanks, a code page that
// reads its quotes as letters; standalone before encoding; a declaration never closed), then
// three that read (EBCDIC after a padded declaration, UTF-16 with its mark, UCS-4 without one).
const std::vector<XmlShape>& xmlOutsideShapes();

#endif  // ZORVANEX_TESTS_SUPPORT_XML_BYTES_H_
