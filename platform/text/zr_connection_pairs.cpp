/*
 * Cuts a connection text into segments in one pass from left to right, trimming keys and unbraced
 * values and undoing doubled closing braces. Each key and raw is a view into the caller's text,
 * which must outlive the pairs; values are copies.
 */
#include "platform/text/zr_connection_pairs.h"

bool zrIsConnectionBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view zrTrimConnectionBlanks(std::string_view text) {
  while (!text.empty() && zrIsConnectionBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && zrIsConnectionBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::vector<ZrConnectionPair> zrSplitConnectionText(std::string_view text) {
  std::vector<ZrConnectionPair> pairs;
  size_t pos = 0;
  while (pos < text.size()) {
    ZrConnectionPair pair;
    const size_t start = pos;
    while (pos < text.size() && text[pos] != '=' && text[pos] != ';') ++pos;
    pair.key = zrTrimConnectionBlanks(text.substr(start, pos - start));
    if (pos < text.size() && text[pos] == '=') {
      pair.hasEquals = true;
      ++pos;
      while (pos < text.size() && zrIsConnectionBlank(text[pos])) ++pos;
      // For PWD={a;b}}c};X=1 the ';' inside the braces is kept and "}}" becomes one brace, so the
      // value is a;b}c and the next segment starts at X. Without a closing brace the value takes
      // the whole rest of the text.
      if (pos < text.size() && text[pos] == '{') {
        pair.braced = true;
        pair.closed = false;
        ++pos;
        while (pos < text.size()) {
          if (text[pos] == '}') {
            if (pos + 1 < text.size() && text[pos + 1] == '}') {
              pair.value += '}';
              pos += 2;
              continue;
            }
            ++pos;
            pair.closed = true;
            break;
          }
          pair.value += text[pos++];
        }
        // Moves on to the ';' so the next segment starts cleanly; text passed here stays in raw
        // but not in value.
        for (; pos < text.size() && text[pos] != ';'; ++pos) {
          if (!zrIsConnectionBlank(text[pos])) pair.textAfterBrace = true;
        }
      } else {
        const size_t valueStart = pos;
        while (pos < text.size() && text[pos] != ';') ++pos;
        pair.value = std::string(zrTrimConnectionBlanks(text.substr(valueStart, pos - valueStart)));
      }
    }
    pair.raw = text.substr(start, pos - start);
    pair.endsWithSemicolon = pos < text.size();
    if (pair.endsWithSemicolon) ++pos;
    pairs.push_back(std::move(pair));
  }
  return pairs;
}
