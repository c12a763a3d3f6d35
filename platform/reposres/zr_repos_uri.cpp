/*
 * Builds percent-encoded URI text for repository objects and file paths, and splits file-system
 * paths into their parts. Both builders append to one string through appendEncodedPath, which cuts
 * the path at separators before encoding, so the '/' between segments stays literal while one
 * inside the reference or type name becomes %2F. The object URI is returned as a heap object that
 * deletes itself in release(); the other functions fill output parameters. No state is kept
 * between calls.
 */
#include "platform/reposres/zr_repos_uri.h"

#include <new>
#include <string>
#include <string_view>

namespace {

bool isUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

void appendEncoded(std::string& out, std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  for (char c : text) {
    // char can be signed; unconverted, a byte such as 0xC3 would shift to a negative index into
    // kHex.
    const auto byte = static_cast<unsigned char>(c);
    if (isUnreserved(byte)) {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    }
  }
}

// Appends each segment of a path split at any of the separators, encoded and joined by '/'.
void appendEncodedPath(std::string& out, std::string_view path, std::string_view separators) {
  // Empty segments are kept: "a//b" comes out as "a//b", and an empty path appends nothing.
  size_t start = 0;
  while (true) {
    const size_t end = path.find_first_of(separators, start);
    appendEncoded(out, path.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return;
    out += '/';
    start = end + 1;
  }
}

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool isSeparator(char c) { return c == '/' || c == '\\'; }

class ZrReposURIImpl final : public ZrReposURI {
 public:
  explicit ZrReposURIImpl(std::string text) : text_(std::move(text)) {}
  ZrbString toString() const override { return ZrbString(text_); }
  void release() override { delete this; }

 private:
  std::string text_;
};

}  // namespace

ZrReposURI* getReposURIFromComponents(const ZrbString& repositoryRef, const ZrbString& path,
                                      const ZrbString& typeName) {
  if (path.isEmpty() || typeName.isEmpty()) return nullptr;
  std::string text = "zrrepos://";
  appendEncoded(text, repositoryRef.view());
  text += '/';
  appendEncodedPath(text, path.view(), "/");
  text += "?type=";
  appendEncoded(text, typeName.view());
  return new (std::nothrow) ZrReposURIImpl(std::move(text));
}

bool generateURIReferenceFromFilename(const ZrbString& path, ZrbString& uri) {
  const std::string_view p = path.view();
  std::string text = "file://";
  // A drive needs a separator after its colon: "C:prog" is a relative path and ends in the refusal
  // below.
  if (p.size() >= 3 && isLetter(p[0]) && p[1] == ':' && isSeparator(p[2])) {
    text += '/';
    // Copied unencoded, since encoding would turn the colon into %3A.
    text += p.substr(0, 2);
    text += '/';
    appendEncodedPath(text, p.substr(3), "/\\");
  } else if (p.size() > 2 && p[0] == '\\' && p[1] == '\\') {
    appendEncodedPath(text, p.substr(2), "\\/");
  } else if (!p.empty() && p[0] == '/') {
    text += '/';
    // Only '/' separates here, so a backslash belongs to a name and becomes %5C.
    appendEncodedPath(text, p.substr(1), "/");
  } else {
    return false;
  }
  uri = ZrbString(std::move(text));
  return true;
}

bool getComponentsFromFilesystemPath(const ZrbString& path, ZrbString& directory,
                                     ZrbString& extension, ZrbString& name) {
  const std::string_view p = path.view();
  if (p.empty() || isSeparator(p.back())) return false;
  const size_t last = p.find_last_of("/\\");
  const size_t start = last == std::string_view::npos ? 0 : last + 1;
  const std::string_view fileName = p.substr(start);
  // "/a/x.tar.gz" gives directory "/a/", extension "gz" and name "x.tar.gz"; "prog." gives an
  // empty extension.
  const size_t dot = fileName.rfind('.');
  directory = ZrbString(p.substr(0, start));
  // A leading dot marks a hidden file, not an extension.
  extension = ZrbString(dot == std::string_view::npos || dot == 0 ? std::string_view()
                                                                  : fileName.substr(dot + 1));
  name = ZrbString(fileName);
  return true;
}
