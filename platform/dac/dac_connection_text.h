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

  // The text again, values in braces where they need them and passwords masked: safe to log. A
  // value the driver ZRXTYPE names reads itself (DacDriver::readValue: a client library's own
  // reading of its passwords) is shown as that driver reads it; while no driver is registered
  // under that name, a value that may hold a password (the word "pwd" or "password" or a URI in
  // it) is masked whole.
  std::string masked() const;

 private:
  std::vector<std::pair<std::string, std::string>> entries_;
};

// A raw connection text with its passwords masked, also when it does not parse: for logs and error
// texts. A text that parses is shown as masked() shows it. Otherwise the passwords are the values
// of password keys (PWD, PASSWORD, ...), "password = value"
// settings, and in every URI the password of its user part (from the first ':' to the URI's last
// '@', whatever it holds) and its password query parameters (percent-encoded keys too). A text
// that does not parse is shown as written up to the first pair that may hold a password (a
// password key, the word "pwd" or "password" or a URI anywhere in it), a stray word or a value
// whose end cannot be told (an unclosed brace, text after one); from that pair's key on all is
// masked. A text without '=' is a bare name (a file's path), shown with its URIs masked. Linear in
// the text's length.
std::string dacMaskConnectionText(std::string_view text);

// A raw connection text as names kept in storage take it (resource identities and the display
// names made of them): the passwords dacMaskConnectionText masks are left out rather than masked,
// the rest is kept as written. A pair under a password key goes whole. A value the driver ZRXTYPE
// names reads itself is kept as that driver's client reads it (DacValueReading::kept: CONNINFO
// without every option libpq reads as a password, a CONNINFO libpq cannot read up to its first
// password word); any other value holding a password setting or a URI password without the
// settings whose key names a password and without a whole URI's user-part password. A value from
// which that would still leave a password is kept up to its first password word or URI. A text
// that does not parse keeps its pairs up to the first that may hold a password, a stray word or a
// value whose end cannot be told, and nothing from there; a text without '=' is a bare name, kept
// as such a value. Only registered drivers are asked: register the built-in ones first
// (dacRegisterBuiltInDrivers) so that the result never depends on what ran before.
std::string dacConnectionTextWithoutPasswords(std::string_view text);

// A driver's message about a connection made with text, safe for error texts and the log: masked
// like a connection text, and every piece of four bytes or more of a password text gives (as
// written, percent-decoded, and as the driver's client reads it; see masked()) hidden, as is a
// shorter password wherever it shows whole. A client
// library that misreads a URI quotes such pieces as a port, a host or a database name. Linear in
// the lengths of the message and the text.
std::string dacMaskDriverMessage(std::string_view message, const DacConnectionText& text);

// Where the first word that names a password ("pwd" or "password", any case) lies in text:
// [begin, end); begin is npos when there is none. A driver masks an unreadable value from there.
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
