#ifndef ZORVANEX_PLATFORM_TEXT_NP_LEX_H_
#define ZORVANEX_PLATFORM_TEXT_NP_LEX_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The line lexer of the repository-list file. A line is
//     name words  '='  values
// for example   'sales'='FILE=/data/sales.db' '' 'F'   or   $defaultrepos='sales'.
// Tokens are separated by blanks (space, tab, CR). A token is
//   - a quoted text: between single quotes ('...') or double quotes ("..."); the quotes are
//     removed and a doubled quote of the same kind inside stands for one (''' → '). Everything
//     else inside is kept byte for byte, blanks, '=', '#', backslashes and line breaks included,
//     so a quoted text may run over several lines of the file;
//   - the equals sign '=' (outside quotes);
//   - a word: a run of other characters up to a blank, '=' or the end of the line.
// Lines that are blank or whose first non-blank character is '#' are skipped. Line ends are LF
// or CR LF; a UTF-8 byte order mark at the start of the file is skipped.
// A quote glued to a word ("ab'c'") or a word glued to a closing quote ("'ab'c") is a syntax
// error, as is a quote that is never closed.

// Results of np_lex_init, np_lex_line and np_lex_split.
enum NpLexResult : int {
  NP_LEX_OK = 0,           // a line is ready (np_lex_line), the line splits (np_lex_split)
  NP_LEX_NO_MEMORY = 1,    // a line is longer than kNpLexMaxLine bytes, or memory ran out
  NP_LEX_SYNTAX = 2,       // unterminated quote or text glued to a quote (np_lex_lineno tells
                           // where); from np_lex_split: the line is not "name = values"
  NP_LEX_OPEN = 3,         // the file cannot be opened (missing, a folder, no access, bad name),
                           // or np_lex_line was called without an open file
  NP_LEX_READ = 4,         // reading the file failed
  NP_LEX_END = 5,          // np_lex_line: no more lines
  NP_LEX_NOT_REGULAR = 6,  // np_lex_init: a pipe, a device or a socket stands at the path
  NP_LEX_TOO_LARGE = 7,    // the file holds more than kNpLexMaxFile bytes (np_lex_init, or
                           // np_lex_line when it grew while being read)
};

// The longest line (quoted line breaks included) the lexer holds; a longer one is refused rather
// than letting a damaged file exhaust memory.
inline constexpr size_t kNpLexMaxLine = 1 << 20;

// The largest file the lexer reads: 8 MiB, some 25,000 repositories of 300 bytes each. A larger
// file is refused before anything of it is read, so a damaged or planted file cannot take the
// memory and time its lines would: a file of the shortest lines ("a=b") makes two million
// entries, some 700 MB while they are read.
inline constexpr size_t kNpLexMaxFile = 8 << 20;

struct NpLexToken {
  enum class Kind { kWord, kQuoted, kEquals };
  Kind kind;
  std::string text;  // without quotes; "=" for kEquals
};

// The parts of a line: the name words before the equals sign and the values after it.
struct NpLexSplit {
  std::vector<std::string> words;
  std::vector<std::string> values;
};

// The reading state of one file. Closes the file when destroyed.
class NpLexState {
 public:
  NpLexState() = default;
  ~NpLexState();
  NpLexState(const NpLexState&) = delete;
  NpLexState& operator=(const NpLexState&) = delete;

  // The tokens of the current line.
  const std::vector<NpLexToken>& tokens() const { return tokens_; }
  // See np_lex_lineno.
  int lineNumber() const { return tokenLine_; }

 private:
  friend int np_lex_init(NpLexState&, std::string_view);
  friend int np_lex_line(NpLexState&);
  friend void np_lex_clean(NpLexState&);

  int get();   // the next byte, kEof or kReadError
  int peek();  // the same without consuming it
  int fill();
  int readLine();
  int readQuoted(char quote, std::string& text);
  int readWord(std::string& text);
  bool addToLine(size_t bytes);

  static constexpr int kEof = -1;
  static constexpr int kReadError = -2;

  int fd_ = -1;
  std::vector<char> buffer_;
  size_t pos_ = 0;
  size_t end_ = 0;
  bool atStart_ = true;
  int line_ = 1;       // physical line of the next byte
  int tokenLine_ = 0;  // line where the current line began, or where its error was found
  size_t lineBytes_ = 0;
  size_t fileBytes_ = 0;  // read so far
  bool tooLarge_ = false;
  int failure_ = NP_LEX_OK;  // a failure sticks: later calls repeat it
  std::vector<NpLexToken> tokens_;
};

// Opens the file (closing one the state had open): NP_LEX_OK, NP_LEX_OPEN, NP_LEX_NOT_REGULAR
// (found at once: the open never waits for a pipe's writer) or NP_LEX_TOO_LARGE.
int np_lex_init(NpLexState& state, std::string_view path);
// Reads the next line: NP_LEX_OK with its tokens ready, NP_LEX_END after the last one, or
// NP_LEX_NO_MEMORY / NP_LEX_SYNTAX / NP_LEX_READ / NP_LEX_TOO_LARGE (after which every call gives
// the same result).
int np_lex_line(NpLexState& state);
// Splits the current line into name words (at least one), the one equals sign and the values
// (possibly none). NP_LEX_SYNTAX, with split emptied, when the line has no equals sign, nothing
// before it, or a second unquoted one.
int np_lex_split(const NpLexState& state, NpLexSplit& split);
// The physical line number (from 1) where the current line starts, or where the syntax error of
// the last np_lex_line was found (an unterminated quote: the line where it opened).
int np_lex_lineno(const NpLexState& state);
// Closes the file and forgets the current line. Safe to call more than once.
void np_lex_clean(NpLexState& state);

#endif  // ZORVANEX_PLATFORM_TEXT_NP_LEX_H_
