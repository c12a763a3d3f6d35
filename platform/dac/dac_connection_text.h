#ifndef ZORVANEX_PLATFORM_DAC_DAC_CONNECTION_TEXT_H_
#define ZORVANEX_PLATFORM_DAC_DAC_CONNECTION_TEXT_H_

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A parsed connection text: KEY=VALUE pairs separated by ';'. Keys are kept upper-cased and
// trimmed; values are trimmed unless they were given in braces, which keep them exactly (and may
// hold ';', '=' and, written twice, '}'). Empty pairs (";;", a trailing ';') are skipped.
class DacConnectionText {
 public:
  // Parses text. False (and error set) for a pair without '=', an empty key, an unterminated
  // brace, text after a closing brace or a key given twice.
  static bool parse(std::string_view text, DacConnectionText* out, std::string* error);

  // The value of key (any case), if present.
  std::optional<std::string> get(std::string_view key) const;
  bool has(std::string_view key) const { return get(key).has_value(); }
  // The value read as a boolean (TRUE/FALSE, YES/NO, 1/0, ON/OFF); fallback when absent. False
  // with error set when present but not a boolean.
  bool getBool(std::string_view key, bool fallback, bool* value, std::string* error) const;
  // The value read as an integer; nullopt when absent. False with error set when present but not
  // an integer.
  bool getInt(std::string_view key, std::optional<int>* value, std::string* error) const;

  const std::vector<std::pair<std::string, std::string>>& entries() const { return entries_; }

  // The text as it was given to parse.
  const std::string& text() const { return text_; }

  // The text as written with its secrets masked (dacMaskConnectionText): safe to log.
  std::string masked() const;

 private:
  std::string text_;
  std::vector<std::pair<std::string, std::string>> entries_;
};

// Which bytes of a connection text are secrets is decided in one place, zrReadConnectionSecrets
// (platform/text/zr_connection_secrets.h), whatever the driver and whether the text parses or not:
// the value of every key naming a password, at the top and inside every nested value (braced
// values, keyword and ';' lists, URIs, quotes), a URI's user-part password, and a value whose end
// cannot be told to the end of what holds it. The masking, the names kept in storage and the
// hiding of passwords in a driver's messages are all made from that reading.

// A raw connection text for logs and error texts: as written, each of its secrets replaced by
// "****". Linear in the text's length.
std::string dacMaskConnectionText(std::string_view text);

// A raw connection text as names kept in storage take it (resource identities and the display
// names made of them): as written, without every secret the masking hides, each with the key that
// names it and its separator, so what is left reads as the same pairs and lists. Keeping a kept
// text changes no byte. Linear in the text's length.
std::string dacConnectionTextWithoutPasswords(std::string_view text);

// The text as names kept in storage took it while a CONNINFO value was read by its driver's client
// and other values by general rules of their own (which left some passwords in): only for finding
// resources stored under what it made. Only registered drivers are asked: register the built-in
// ones first (dacRegisterBuiltInDrivers).
std::string dacEarlierConnectionTextWithoutPasswords(std::string_view text);

// A driver's message about a connection made with text, safe for error texts and the log: its own
// settings and URIs masked as a value's, and every piece of four bytes or more of a secret of text
// (as written, unquoted, unescaped and percent-decoded: zrSecretTexts) hidden, as is a shorter
// secret wherever it shows whole. A client library that misreads a URI quotes such pieces as a
// port, a host or a database name. Linear in the lengths of the message and the text.
std::string dacMaskDriverMessage(std::string_view message, const DacConnectionText& text);

// Where the first word that names a password ("pwd" or "password", any case) lies in text:
// [begin, end); begin is npos when there is none. The earlier names kept in storage were cut there.
struct DacPasswordWord {
  size_t begin = std::string_view::npos;
  size_t end = std::string_view::npos;
};
DacPasswordWord dacFindPasswordWord(std::string_view text);

// A value as it must be written after "KEY=" so that it reads back unchanged: in braces when it
// holds ';', '{', '}', '=' or surrounding blanks, as it is otherwise. Build connection texts from
// paths and other outside values with it.
std::string dacConnectionTextValue(std::string_view value);
// A value in braces, each '}' in it written twice: it reads back unchanged whatever it holds.
std::string dacBracedConnectionValue(std::string_view value);

#endif  // ZORVANEX_PLATFORM_DAC_DAC_CONNECTION_TEXT_H_
