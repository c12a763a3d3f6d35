#include "platform/dac/dac.h"

bool dacIsValidIdentifier(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    bool digit = c >= '0' && c <= '9';
    if (!letter && !digit && c != '_' && c != '$') return false;
  }
  return true;
}

bool DacColumn::setTypeText(std::string_view text) {
  // The text goes into DDL as it is, so anything that could end or escape the column definition
  // is refused.
  if (text.find_first_of(";'\"`\\") != std::string_view::npos) return false;
  if (text.find("--") != std::string_view::npos || text.find("/*") != std::string_view::npos) {
    return false;
  }
  typeText_ = ZrbString(text);
  return true;
}
