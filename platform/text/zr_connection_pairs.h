#ifndef ZORVANEX_PLATFORM_TEXT_ZR_CONNECTION_PAIRS_H_
#define ZORVANEX_PLATFORM_TEXT_ZR_CONNECTION_PAIRS_H_

#include <string>
#include <string_view>
#include <vector>

// The one reader of connection texts' pairs, shared by the connection library (which opens the
// connection) and by the code that strips passwords for names and resource identities, so both
// always see the same keys. A text is KEY=VALUE pairs separated by ';'; blanks are the characters
// std::isspace takes in the C locale (space, \t, \n, \v, \f, \r); a value in braces keeps every
// character as written up to its closing brace ("}}" stands for one '}') and may hold ';'.

// One ';'-separated segment of a connection text.
struct ZrConnectionPair {
  std::string_view key;    // trimmed of blanks, as written
  std::string value;       // trimmed of blanks; a braced value exactly as written
  std::string_view raw;    // the segment as written, without its ';'
  bool hasEquals = false;  // false for a segment without '=' (its text is all in key)
  bool braced = false;
  bool closed = true;           // a braced value met its closing brace
  bool textAfterBrace = false;  // something other than blanks between the closing brace and ';'
  bool endsWithSemicolon = false;
};

bool zrIsConnectionBlank(char c);
std::string_view zrTrimConnectionBlanks(std::string_view text);

// Every segment of text, empty ones (";;", a trailing ';') included. Never fails: the caller
// decides what a segment without '=', an unclosed brace or text after a brace means.
std::vector<ZrConnectionPair> zrSplitConnectionText(std::string_view text);

#endif  // ZORVANEX_PLATFORM_TEXT_ZR_CONNECTION_PAIRS_H_
