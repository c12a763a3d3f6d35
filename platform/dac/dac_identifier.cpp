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
