#include <vector>

#include "dataaccess/table_create_spec.h"
#include "platform/text/np_uchar.h"

namespace ZrTableCreateNS {

namespace {

// One element of a pattern: a literal character, "?" or "*".
struct PatternToken {
  enum Kind { kLiteral, kAnyOne, kAnyRun } kind;
  char32_t character;
};

std::vector<char32_t> characters(const ZrbString& text) {
  std::vector<char32_t> all;
  for (const char* p = text.c_str(); p != nullptr && *p != '\0'; p = np_uchar_seek(p)) {
    all.push_back(np_uchar_toint(p));
  }
  return all;
}

std::vector<PatternToken> tokenize(const ZrbString& pattern) {
  const std::vector<char32_t> written = characters(pattern);
  std::vector<PatternToken> tokens;
  for (size_t i = 0; i < written.size(); ++i) {
    if (written[i] == U'\\' && i + 1 < written.size()) {
      tokens.push_back({PatternToken::kLiteral, written[++i]});
    } else if (written[i] == U'*') {
      tokens.push_back({PatternToken::kAnyRun, written[i]});
    } else if (written[i] == U'?') {
      tokens.push_back({PatternToken::kAnyOne, written[i]});
    } else {
      tokens.push_back({PatternToken::kLiteral, written[i]});
    }
  }
  return tokens;
}

}  // namespace

bool isValidLookupName(std::string_view name) {
  if (name == "**") return false;
  for (size_t pos = 0; pos < name.size(); ++pos) {
    if (name[pos] == '\\') {
      // The escaped character may be a multi-byte one: its continuation bytes are neither a
      // backslash nor a star, so skipping its first byte is enough.
      ++pos;
    } else if (name[pos] == '*' && pos != 0 && pos != name.size() - 1) {
      return false;
    }
  }
  return true;
}

bool matchesPattern(const ZrbString& name, const ZrbString& pattern) {
  const std::vector<char32_t> text = characters(name.uppercase());
  const std::vector<PatternToken> tokens = tokenize(pattern);

  // Glob matching: on a mismatch the last star takes one more character and matching resumes
  // after it, so every way a star can split the text is tried.
  size_t t = 0;
  size_t p = 0;
  size_t starToken = tokens.size();
  size_t starText = 0;
  while (t < text.size()) {
    if (p < tokens.size() && tokens[p].kind == PatternToken::kAnyRun) {
      starToken = p++;
      starText = t;
    } else if (p < tokens.size() &&
               (tokens[p].kind == PatternToken::kAnyOne || tokens[p].character == text[t])) {
      ++p;
      ++t;
    } else if (starToken < tokens.size()) {
      p = starToken + 1;
      t = ++starText;
    } else {
      return false;
    }
  }
  while (p < tokens.size() && tokens[p].kind == PatternToken::kAnyRun) ++p;
  return p == tokens.size();
}

}  // namespace ZrTableCreateNS
