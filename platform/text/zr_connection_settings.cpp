#include "platform/text/zr_connection_settings.h"

#include "platform/text/zr_connection_pairs.h"
#include "platform/text/zr_connection_uri.h"

std::string zrRemoveUriSettings(std::string_view uri, const ZrSettingKeyTest& removed) {
  const size_t scheme = uri.find("://");
  const size_t schemeEnd = scheme == std::string_view::npos ? 0 : scheme + 3;
  std::string out(uri.substr(0, schemeEnd));
  std::string_view rest = uri.substr(schemeEnd);
  const ZrUriUserPart user = zrUriUserPart(rest);
  if (user.passwordBegin != ZrUriUserPart::npos) {
    out += rest.substr(0, user.passwordBegin - 1);
    rest.remove_prefix(user.end);
  }
  const size_t queryStart = rest.find('?');
  out += rest.substr(0, queryStart);
  if (queryStart == std::string_view::npos) return out;
  std::string query;
  rest.remove_prefix(queryStart + 1);
  while (true) {
    const size_t amp = rest.find('&');
    const std::string_view param = rest.substr(0, amp);
    if (!removed(param.substr(0, param.find('=')))) {
      if (!query.empty()) query += '&';
      query += param;
    }
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
  if (!query.empty()) out += "?" + query;
  return out;
}

std::string zrRemoveKeywordSettings(std::string_view text, const ZrSettingKeyTest& removed) {
  std::string out;
  size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && zrIsConnectionBlank(text[pos])) ++pos;
    if (pos >= text.size()) break;
    const size_t start = pos;
    while (pos < text.size() && text[pos] != '=' && !zrIsConnectionBlank(text[pos])) ++pos;
    const std::string_view key = text.substr(start, pos - start);
    while (pos < text.size() && zrIsConnectionBlank(text[pos])) ++pos;
    if (pos < text.size() && text[pos] == '=') {
      ++pos;
      while (pos < text.size() && zrIsConnectionBlank(text[pos])) ++pos;
      const bool quoted = pos < text.size() && text[pos] == '\'';
      if (quoted) ++pos;
      while (pos < text.size()) {
        if (text[pos] == '\\' && pos + 1 < text.size()) {
          pos += 2;
          continue;
        }
        if (quoted ? text[pos] == '\'' : zrIsConnectionBlank(text[pos])) break;
        ++pos;
      }
      if (quoted && pos < text.size()) ++pos;
    }
    if (!removed(key)) {
      if (!out.empty()) out += ' ';
      out += text.substr(start, pos - start);
    }
  }
  return out;
}
