#ifndef ZORVANEX_TESTS_SUPPORT_XML_BYTES_H_
#define ZORVANEX_TESTS_SUPPORT_XML_BYTES_H_

#include <cstddef>
#include <string>

// XML texts written in other encodings than UTF-8, for the tests of how the readers decode them.

// text (UTF-8) converted by glibc to the encoding named; empty when it does not convert.
std::string xmlBytesIn(const std::string& text, const char* encoding);

// ASCII text written in units of width bytes (2: UTF-16, 4: UCS-4), most significant byte first
// when big; no byte order mark.
std::string xmlUnits(const std::string& ascii, size_t width, bool big);

// A start-tag attribute list of count attributes " a0="v" a1="v" ...", each on a line of its own
// when oneALine.
std::string xmlAttributes(size_t count, bool oneALine = false);

#endif  // ZORVANEX_TESTS_SUPPORT_XML_BYTES_H_
