/*
 * Turns a file into tokens one line at a time, holding only one 64 KiB chunk of it in memory.
 * Bytes go from fill() through peek() and get() to readLine(), which skips blank and comment lines
 * and hands each quoted text or word to its own reader. A caller opens with np_lex_init, calls
 * np_lex_line until it stops returning NP_LEX_OK, and may pass each line to np_lex_split before
 * reading the next, which replaces the tokens.
 */
#include "platform/text/np_lex.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <new>

namespace {

constexpr size_t kReadChunk = 64 * 1024;
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

bool isBlank(int c) { return c == ' ' || c == '\t' || c == '\r'; }
bool isQuote(int c) { return c == '\'' || c == '"'; }

}  // namespace

NpLexState::~NpLexState() { np_lex_clean(*this); }

// Replaces the whole chunk, so it may run only when every buffered byte is consumed (pos_ ==
// end_). At the end of the file both become 0, so a later peek() asks the file again.
int NpLexState::fill() {
  if (buffer_.empty()) buffer_.resize(kReadChunk);
  for (;;) {
    ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return kReadError;
    fileBytes_ += static_cast<size_t>(got);
    if (fileBytes_ > kNpLexMaxFile) {
      // The file grew past the bound after it was opened.
      tooLarge_ = true;
      return kReadError;
    }
    pos_ = 0;
    end_ = static_cast<size_t>(got);
    return got == 0 ? kEof : NP_LEX_OK;
  }
}

int NpLexState::peek() {
  if (pos_ == end_) {
    int result = fill();
    if (result != NP_LEX_OK) return result;
  }
  // The cast keeps bytes from 0x80 up positive: as a signed char, 0xFF would read as -1, which is
  // kEof.
  return static_cast<unsigned char>(buffer_[pos_]);
}

int NpLexState::get() {
  int c = peek();
  if (c >= 0) {
    ++pos_;
    if (c == '\n') ++line_;
  }
  return c;
}

// Counts the bytes of tokens, their quotes included. A total of exactly 1048576 still passes; one
// more is refused.
bool NpLexState::addToLine(size_t bytes) {
  lineBytes_ += bytes;
  return lineBytes_ <= kNpLexMaxLine;
}

// Runs with the opening quote already consumed. In 'a''b' the second quote is followed by another,
// so one quote is added and reading goes on, giving a'b.
int NpLexState::readQuoted(char quote, std::string& text) {
  const int openedAt = line_;
  for (;;) {
    int c = get();
    if (c == kReadError) return NP_LEX_READ;
    if (c == kEof) {
      // readLine() set tokenLine_ to the start of the line; a quote opened further down must be
      // reported at its own line.
      tokenLine_ = openedAt;
      return NP_LEX_SYNTAX;
    }
    if (!addToLine(1)) return NP_LEX_NO_MEMORY;
    if (c == quote) {
      int next = peek();
      if (next == kReadError) return NP_LEX_READ;
      if (next == quote) {
        get();
        if (!addToLine(1)) return NP_LEX_NO_MEMORY;
        text.push_back(quote);
        continue;
      }
      // The byte after the closing quote is only peeked at, so readLine() still sees the line
      // break or '=' that follows.
      if (next == kEof || next == '\n' || isBlank(next) || next == '=') return NP_LEX_OK;
      tokenLine_ = line_;
      return NP_LEX_SYNTAX;
    }
    text.push_back(static_cast<char>(c));
  }
}

int NpLexState::readWord(std::string& text) {
  for (;;) {
    int c = peek();
    if (c == kReadError) return NP_LEX_READ;
    if (c == kEof || c == '\n' || isBlank(c) || c == '=') return NP_LEX_OK;
    if (isQuote(c)) {
      tokenLine_ = line_;
      return NP_LEX_SYNTAX;
    }
    get();
    if (!addToLine(1)) return NP_LEX_NO_MEMORY;
    text.push_back(static_cast<char>(c));
  }
}

int NpLexState::readLine() {
  tokens_.clear();
  lineBytes_ = 0;
  if (atStart_) {
    atStart_ = false;
    if (peek() == kReadError) return NP_LEX_READ;
    if (end_ - pos_ >= 3 && std::memcmp(buffer_.data() + pos_, kByteOrderMark, 3) == 0) pos_ += 3;
  }
  for (;;) {
    int c = get();
    if (c == kReadError) return NP_LEX_READ;
    // A last line without a line break still counts as a line; the next call finds no tokens and
    // reports the end.
    if (c == kEof) return tokens_.empty() ? NP_LEX_END : NP_LEX_OK;
    if (c == '\n') {
      if (!tokens_.empty()) return NP_LEX_OK;
      continue;
    }
    if (isBlank(c)) continue;
    if (tokens_.empty()) {
      if (c == '#') {
        // Consumes the comment through its line break without adding to lineBytes_, so a long
        // comment cannot exceed the line limit.
        do {
          c = get();
        } while (c >= 0 && c != '\n');
        if (c == kReadError) return NP_LEX_READ;
        if (c == kEof) return NP_LEX_END;
        continue;
      }
      tokenLine_ = line_;
    }
    if (!addToLine(1)) return NP_LEX_NO_MEMORY;
    NpLexToken token{NpLexToken::Kind::kEquals, "="};
    if (c != '=') {
      token.text.clear();
      int result;
      if (isQuote(c)) {
        token.kind = NpLexToken::Kind::kQuoted;
        result = readQuoted(static_cast<char>(c), token.text);
      } else {
        token.kind = NpLexToken::Kind::kWord;
        token.text.push_back(static_cast<char>(c));
        result = readWord(token.text);
      }
      if (result != NP_LEX_OK) return result;
    }
    tokens_.push_back(std::move(token));
  }
}

int np_lex_init(NpLexState& state, std::string_view path) {
  np_lex_clean(state);
  // A NUL inside the path would cut c_str() short and open a different file.
  if (path.empty() || path.find('\0') != std::string_view::npos) return NP_LEX_OPEN;
  try {
    std::string systemPath(path);
    int fd;
    // O_NONBLOCK: the open of a pipe does not wait for its writer (a regular file reads the same).
    do {
      fd = ::open(systemPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno == ENXIO ? NP_LEX_NOT_REGULAR : NP_LEX_OPEN;  // ENXIO: a socket
    struct stat info;
    int result = NP_LEX_OK;
    // Asks about the open descriptor, not the path, so the checks apply to the very file that will
    // be read.
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
      result = NP_LEX_OPEN;
    } else if (!S_ISREG(info.st_mode)) {
      result = NP_LEX_NOT_REGULAR;
    } else if (static_cast<uintmax_t>(info.st_size) > kNpLexMaxFile) {
      result = NP_LEX_TOO_LARGE;
    }
    if (result != NP_LEX_OK) {
      ::close(fd);
      return result;
    }
    // The state owns the descriptor only from here; a file refused above was closed on the spot
    // and leaves the state without one.
    state.fd_ = fd;
  } catch (const std::bad_alloc&) {
    return NP_LEX_NO_MEMORY;
  }
  return NP_LEX_OK;
}

int np_lex_line(NpLexState& state) {
  if (state.failure_ != NP_LEX_OK) return state.failure_;
  if (state.fd_ < 0) return NP_LEX_OPEN;
  int result;
  try {
    result = state.readLine();
  } catch (const std::bad_alloc&) {
    result = NP_LEX_NO_MEMORY;
  }
  // fill() reports the size bound as kReadError too; tooLarge_ tells the two apart.
  if (result == NP_LEX_READ && state.tooLarge_) result = NP_LEX_TOO_LARGE;
  if (result != NP_LEX_OK) state.tokens_.clear();
  // NP_LEX_END is not kept as a failure: a later call simply reads at the end of the file again.
  if (result != NP_LEX_OK && result != NP_LEX_END) state.failure_ = result;
  return result;
}

int np_lex_split(const NpLexState& state, NpLexSplit& split) {
  split.words.clear();
  split.values.clear();
  const std::vector<NpLexToken>& tokens = state.tokens();
  // Looks at the token's kind, not its text, so a quoted '=' stays a name word or value. For
  // 'sales'='FILE=/data/sales.db' '' 'F' equals is 1, giving one word and three values, the second
  // empty.
  size_t equals = 0;
  while (equals < tokens.size() && tokens[equals].kind != NpLexToken::Kind::kEquals) ++equals;
  if (equals == 0 || equals == tokens.size()) return NP_LEX_SYNTAX;
  try {
    for (size_t i = 0; i < equals; ++i) split.words.push_back(tokens[i].text);
    for (size_t i = equals + 1; i < tokens.size(); ++i) {
      if (tokens[i].kind == NpLexToken::Kind::kEquals) {
        split.words.clear();
        split.values.clear();
        return NP_LEX_SYNTAX;
      }
      split.values.push_back(tokens[i].text);
    }
  } catch (const std::bad_alloc&) {
    split.words.clear();
    split.values.clear();
    return NP_LEX_NO_MEMORY;
  }
  return NP_LEX_OK;
}

int np_lex_lineno(const NpLexState& state) { return state.lineNumber(); }

void np_lex_clean(NpLexState& state) {
  if (state.fd_ >= 0) ::close(state.fd_);
  state.fd_ = -1;
  // Swapping with an empty vector frees the chunk; clear() would keep its memory.
  std::vector<char>().swap(state.buffer_);
  state.pos_ = 0;
  state.end_ = 0;
  state.atStart_ = true;
  state.line_ = 1;
  state.tokenLine_ = 0;
  state.lineBytes_ = 0;
  state.fileBytes_ = 0;
  state.tooLarge_ = false;
  state.failure_ = NP_LEX_OK;
  state.tokens_.clear();
}
