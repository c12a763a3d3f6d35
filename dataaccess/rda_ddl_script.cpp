/*
 * Writes parameter values into SQL text as literals, and finds long-text references bound to
 * markers that an INSERT or UPDATE does not write. Both jobs scan the SQL character by character
 * instead of parsing it, stepping over quoted text and comments so that a '?' inside them does not
 * count as a marker. Values and markers are matched purely by position.
 */
#include "dataaccess/rda_ddl_script.h"

#include <cctype>

#include "dataaccess/rda_long_text.h"

namespace {

// Just past the comment ("-- ..." to the end of its line, or "/* ... */") that starts at position
// of sql; position itself when none starts there.
size_t pastComment(std::string_view sql, size_t position) {
  const std::string_view rest = sql.substr(position);
  size_t end = std::string_view::npos;
  if (rest.starts_with("--")) {
    end = rest.find('\n');
    end = end == std::string_view::npos ? rest.size() : end + 1;
  } else if (rest.starts_with("/*")) {
    end = rest.find("*/", 2);
    end = end == std::string_view::npos ? rest.size() : end + 2;
  } else {
    return position;
  }
  return position + end;
}

// Where the next marker of sql at or after from is, skipping quoted text and comments; npos when
// none is left.
size_t findMarker(std::string_view sql, size_t from) {
  for (size_t i = from; i < sql.size(); ++i) {
    char c = sql[i];
    if (c == '?') return i;
    if (c == '-' || c == '/') {
      const size_t past = pastComment(sql, i);
      // The loop's own increment then lands on the first character after the comment. A lone '-'
      // or '/' is an operator and is just passed.
      if (past != i) i = past - 1;
      continue;
    }
    if (c == '\'' || c == '"') {
      // A doubled quote inside quoted text continues it, which the plain search for the next
      // quote handles: the text simply reopens at once.
      size_t close = sql.find(c, i + 1);
      if (close == std::string_view::npos) return std::string_view::npos;
      i = close;
    }
  }
  return std::string_view::npos;
}

bool isWordChar(char c) {
  // The cast matters because isalnum is undefined for negative char values.
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '$';
}

// The word of sql that starts at position, upper-cased.
std::string wordAt(std::string_view sql, size_t position) {
  std::string word;
  while (position < sql.size() && isWordChar(sql[position])) {
    word += static_cast<char>(std::toupper(static_cast<unsigned char>(sql[position++])));
  }
  return word;
}

}  // namespace

std::string rdaSqlLiteral(const ZrbDatavar& value) {
  if (value.isNull()) return "NULL";
  switch (value.getType()) {
    case ZRB_TYPE_BOOLEAN:
      return value.asBool() ? "1" : "0";
    case ZRB_TYPE_INTEGER:
    case ZRB_TYPE_REAL:
    case ZRB_TYPE_DATE:
      return value.asString().str();
    default: {
      const ZrbString text = value.asString();
      std::string literal = "'";
      for (char c : text.view()) {
        // Doubling keeps the quote inside the literal: it's becomes 'it''s'.
        if (c == '\'') literal += '\'';
        literal += c;
      }
      literal += '\'';
      return literal;
    }
  }
}

bool rdaFillScriptMarkers(std::string_view sql, ReposValueList values, std::string* out) {
  std::string script;
  size_t position = 0;
  for (const StatementParam& value : values) {
    size_t marker = findMarker(sql, position);
    if (marker == std::string_view::npos) return false;
    script.append(sql.substr(position, marker - position));
    script.append(rdaSqlLiteral(value.value));
    // The scan resumes in the original SQL, not in the script, so a '?' inside an inserted value
    // is never taken for a marker. For example, "A=? AND B='?'" with 5 becomes "A=5 AND B='?'".
    position = marker + 1;
  }
  // Markers beyond the last value stay as '?'. Only too few markers make the call fail, and out is
  // then left untouched.
  script.append(sql.substr(position));
  *out = std::move(script);
  return true;
}

int rdaWrittenMarkerCount(std::string_view sql) {
  size_t position = 0;
  while (position < sql.size()) {
    const size_t past = pastComment(sql, position);
    if (past != position) {
      position = past;
    } else if (std::isspace(static_cast<unsigned char>(sql[position])) != 0 ||
               sql[position] == '(') {
      ++position;
    } else {
      break;
    }
  }
  const std::string kind = wordAt(sql, position);
  // Statements of another kind, including those that begin with WITH, write no markers by this
  // count.
  if (kind != "INSERT" && kind != "UPDATE") return 0;
  int markers = 0;
  for (size_t i = position; i < sql.size(); ++i) {
    const char c = sql[i];
    if (c == '?') {
      ++markers;
    } else if (c == '-' || c == '/') {
      const size_t past = pastComment(sql, i);
      if (past != i) i = past - 1;
    } else if (c == '\'' || c == '"') {
      const size_t close = sql.find(c, i + 1);
      if (close == std::string_view::npos) break;
      i = close;
    } else if (isWordChar(c)) {
      const bool wordStart = i == 0 || !isWordChar(sql[i - 1]);
      // The first WHERE ends the count, even one inside a subquery; without any, all markers
      // count. "UPDATE T SET A=? WHERE B=?" gives 1. Testing for a word start keeps a name such as
      // ELSEWHERE from matching.
      if (wordStart && (c == 'W' || c == 'w') && wordAt(sql, i) == "WHERE") break;
    }
  }
  return markers;
}

int rdaReferenceOutsideWrittenMarkers(std::string_view sql, ReposValueList values) {
  int written = -1;
  for (size_t index = 0; index < values.size(); ++index) {
    const ZrbDatavar& value = values[index].value;
    if (value.isNull() || value.getType() != ZRB_TYPE_STRING ||
        !rdaBeginsAsReference(value.stringView())) [[likely]] {
      continue;
    }
    // The SQL is scanned at most once, and only after a value looks like a reference; -1 means not
    // yet counted.
    if (written < 0) written = rdaWrittenMarkerCount(sql);
    // Indexes start at 0, so with one written marker index 1 is the first outside.
    if (static_cast<int>(index) >= written) return static_cast<int>(index);
  }
  return -1;
}
