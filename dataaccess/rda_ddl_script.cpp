#include "dataaccess/rda_ddl_script.h"

namespace {

// Where the next marker of sql at or after from is, skipping quoted text; npos when none is left.
size_t findMarker(std::string_view sql, size_t from) {
  for (size_t i = from; i < sql.size(); ++i) {
    char c = sql[i];
    if (c == '?') return i;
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
        if (c == '\'') literal += '\'';
        literal += c;
      }
      literal += '\'';
      return literal;
    }
  }
}

bool rdaFillScriptMarkers(std::string_view sql, std::span<const ZrbDatavar* const> values,
                          std::string* out) {
  std::string script;
  size_t position = 0;
  for (const ZrbDatavar* value : values) {
    size_t marker = findMarker(sql, position);
    if (marker == std::string_view::npos) return false;
    script.append(sql.substr(position, marker - position));
    script.append(value != nullptr ? rdaSqlLiteral(*value) : "NULL");
    position = marker + 1;
  }
  script.append(sql.substr(position));
  *out = std::move(script);
  return true;
}
