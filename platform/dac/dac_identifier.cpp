/*
 * Checks names against a plain ASCII alphabet and compares them without regard to case.
 */
#include <cctype>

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

// Compares lowercased bytes, so "Id" matches "ID". The casts matter because std::tolower is
// undefined for negative char values.
bool dacSameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}
