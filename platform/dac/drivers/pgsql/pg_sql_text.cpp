/*
 * Prepares text for the server and tidies text from it, with no connection and no state kept
 * between calls. The marker translation walks a statement one lexical piece at a time; the skip
 * helpers return the offset just past a quoted run or comment, or the end of the text when it is
 * unclosed. The COPY escaping looks for special bytes in blocks and copies the plain runs between
 * them whole. Value texts are written unescaped, so one meant for a COPY row still needs that
 * escaping.
 */
#include "platform/dac/drivers/pgsql/pg_sql_text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// Bytes that can continue an unquoted name. The translation uses this to tell whether an E or a
// '$' stands alone or belongs to the word before it.
bool isIdentifierByte(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || c == '_' ||
         c == '$' || u >= 0x80;
}

// Digits are left out, so that a parameter such as $1 is not taken for the start of a dollar tag.
bool isTagStart(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || c == '_' || u >= 0x80;
}

// End (one past the closing quote) of a quoted run starting at sql[start]; doubled quotes stay
// inside. backslashEscapes: E'...' strings, where a backslash takes the next byte literally.
size_t skipQuoted(std::string_view sql, size_t start, char quote, bool backslashEscapes) {
  // For 'a''b' the doubled quote at offsets 2 and 3 is stepped over and the result is 6. A
  // backslash as the last byte moves i past the end, which ends the loop and returns the text's
  // size.
  size_t i = start + 1;
  while (i < sql.size()) {
    const char c = sql[i];
    if (backslashEscapes && c == '\\') {
      i += 2;
      continue;
    }
    if (c == quote) {
      if (i + 1 < sql.size() && sql[i + 1] == quote) {
        i += 2;
        continue;
      }
      return i + 1;
    }
    ++i;
  }
  return sql.size();
}

size_t skipBlockComment(std::string_view sql, size_t start) {
  int depth = 0;
  size_t i = start;
  while (i < sql.size()) {
    if (sql.compare(i, 2, "/*") == 0) {
      ++depth;
      i += 2;
    } else if (sql.compare(i, 2, "*/") == 0) {
      i += 2;
      if (--depth == 0) return i;
    } else {
      ++i;
    }
  }
  return sql.size();
}

// The length of a $tag$ opener at sql[start] ("$$" or "$name$"), 0 when there is none.
size_t dollarTagLength(std::string_view sql, size_t start) {
  // "$$" gives 2 and "$fn$" gives 4; "$1" gives 0. The name loop has to stop at '$' explicitly,
  // because isIdentifierByte accepts it.
  size_t i = start + 1;
  if (i < sql.size() && isTagStart(sql[i])) {
    while (i < sql.size() && isIdentifierByte(sql[i]) && sql[i] != '$') ++i;
  }
  if (i < sql.size() && sql[i] == '$') return i - start + 1;
  return 0;
}

}  // namespace

PgMarkedSql pgTranslateMarkers(std::string_view sql, bool standardStrings) {
  PgMarkedSql out;
  out.text.reserve(sql.size() + 8);
  bool statementEnded = false;
  size_t copied = 0;  // sql before this offset is in out.text
  size_t i = 0;
  while (i < sql.size()) {
    const char c = sql[i];
    size_t end = i + 1;
    bool blankOrComment = false;
    if (c == '\'') {
      // The E must be a word of its own: in LIKE'a' the quote follows an E, but the K before it
      // shows that the E ends a name, so backslashes stay plain there when standardStrings is
      // true.
      const bool escaped = !standardStrings || (i > 0 && (sql[i - 1] == 'E' || sql[i - 1] == 'e') &&
                                                (i == 1 || !isIdentifierByte(sql[i - 2])));
      end = skipQuoted(sql, i, '\'', escaped);
    } else if (c == '"') {
      end = skipQuoted(sql, i, '"', false);
    } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      end = sql.find('\n', i);
      end = end == std::string_view::npos ? sql.size() : end + 1;
      blankOrComment = true;
    } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
      end = skipBlockComment(sql, i);
      blankOrComment = true;
    } else if (c == '$' && (i == 0 || !isIdentifierByte(sql[i - 1]))) {
      if (const size_t tag = dollarTagLength(sql, i); tag > 0) {
        // Only the same tag closes the body, so a "$$" inside $fn$ ... $fn$ is plain text.
        const size_t close = sql.find(sql.substr(i, tag), i + tag);
        end = close == std::string_view::npos ? sql.size() : close + tag;
      }
    } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      blankOrComment = true;
    }

    // "a; -- done" and "a;;" still count as one statement, "a; b" as several.
    if (!blankOrComment && statementEnded && c != ';') out.severalStatements = true;
    if (c == ';') {
      statementEnded = true;
    }
    if (c == '?') {
      // Everything up to the marker goes over as it is, in one piece.
      out.text.append(sql.substr(copied, i - copied));
      char number[16];
      // to_chars writes no terminating zero, so written.ptr marks the end of the digits. The count
      // is raised first, making the first marker $1.
      const auto written = std::to_chars(number, number + sizeof number, ++out.markerCount);
      out.text += '$';
      out.text.append(number, written.ptr);
      copied = i + 1;
    }
    i = end;
  }
  out.text.append(sql.substr(copied));
  return out;
}

namespace {

// Whether any of the eight bytes of word is a backslash or below 0x0E (which takes in tab,
// newline and carriage return): only such words need a look at each byte.
bool mayNeedEscape(uint64_t word) {
  // The XOR turns a backslash byte into zero, and subtracting one from zero sets its high bit.
  // Subtracting 0x0E does the same for low bytes: a tab, 0x09, becomes 0xFB, while 'a', 0x61,
  // becomes 0x53. Masking with the inverted word drops bytes that had the high bit already, such
  // as UTF-8 ones.
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHighs = 0x8080808080808080ULL;
  const uint64_t backslashes = word ^ (kOnes * '\\');
  const bool backslash = ((backslashes - kOnes) & ~backslashes & kHighs) != 0;
  const bool low = ((word - kOnes * 0x0E) & ~word & kHighs) != 0;
  return backslash || low;
}

// Null means the byte goes over as it is, which includes other control bytes that the block tests
// pick out.
const char* copyEscape(char c) {
  switch (c) {
    case '\\':
      return "\\\\";
    case '\t':
      return "\\t";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    default:
      return nullptr;
  }
}

}  // namespace

// Doubling the backslash also keeps a value reading \N from being taken for kPgCopyNull. The
// caller adds the separators between fields and rows.
void pgAppendCopyField(std::string& row, std::string_view value) {
  // Plain runs are appended whole; sixteen bytes (where the processor compares them at once),
  // then eight, are checked at a time.
  size_t plainFrom = 0;
  size_t i = 0;
#if defined(__SSE2__)
  const char* data = value.data();
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i highestLow = _mm_set1_epi8(0x0D);
  for (; i + 16 <= value.size(); i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    // A byte is below 0x0E (unsigned) when the smaller of it and 0x0D is the byte itself.
    const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(bytes, highestLow), bytes);
    auto candidates = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, backslash), low)));
    // Bit k stands for byte i + k. Clearing the lowest set bit each time visits the bytes in
    // ascending order, which plainFrom relies on.
    while (candidates != 0) {
      const size_t at = i + static_cast<size_t>(__builtin_ctz(candidates));
      candidates &= candidates - 1;
      const char* escape = copyEscape(data[at]);
      if (escape == nullptr) continue;
      row.append(data + plainFrom, at - plainFrom);
      row.append(escape);
      plainFrom = at + 1;
    }
  }
#endif
  while (i < value.size()) {
    if (i + 8 <= value.size()) {
      uint64_t word;
      // Copied because the bytes may not be aligned for a uint64_t.
      std::memcpy(&word, value.data() + i, sizeof word);
      if (!mayNeedEscape(word)) {
        i += 8;
        continue;
      }
    }
    const size_t stop = std::min(value.size(), i + 8);
    for (; i < stop; ++i) {
      const char* escape = copyEscape(value[i]);
      if (escape == nullptr) continue;
      row.append(value.substr(plainFrom, i - plainFrom));
      row.append(escape);
      plainFrom = i + 1;
    }
  }
  // The rest after the last escape, or the whole value when nothing was escaped.
  row.append(value.substr(plainFrom));
}

void pgAppendValueText(std::string& out, const ZrbDatavar& value) {
  // Room enough for the longest results: 20 characters for a 64-bit integer and 24 for a double in
  // shortest form.
  char buffer[32];
  std::to_chars_result written{buffer, std::errc()};
  switch (value.getType()) {
    case ZRB_TYPE_INTEGER:
      written = std::to_chars(buffer, buffer + sizeof buffer, value.asInt64());
      break;
    case ZRB_TYPE_REAL:
    case ZRB_TYPE_DATE:
      // The shortest form may have an exponent: 100000.0 is written as 1e+05.
      written = std::to_chars(buffer, buffer + sizeof buffer, value.asDouble());
      break;
    case ZRB_TYPE_BOOLEAN:
      out += value.asBool() ? '1' : '0';
      return;
    default:
      out += value.asString().view();
      return;
  }
  out.append(buffer, written.ec == std::errc() ? written.ptr : buffer);
}

std::string pgOneLineText(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r";
  std::string out;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    const size_t first = line.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) continue;
    line = line.substr(first, line.find_last_not_of(kBlanks) - first + 1);
    if (line.find_first_not_of("^ \t") == std::string_view::npos) continue;
    if (!out.empty()) out += " | ";
    out += line;
  }
  return out;
}
