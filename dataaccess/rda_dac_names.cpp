/*
 * Splits a repository prefix at its first dot and builds table and index names from the two parts.
 * The functions keep no state, so the same arguments give the same name. The name builders neither
 * check nor escape what they join, which is why a prefix has to pass rdaIsValidTablePrefix before
 * it reaches them.
 */
#include "dataaccess/rda_dac_names.h"

#include <string>

#include "platform/base/zrb_format.h"

namespace {

bool isNameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '$';
}

}  // namespace

bool rdaIsValidTablePrefix(std::string_view prefix) {
  size_t dot = prefix.find('.');
  // A dot with nothing before it would make an empty schema name in every qualified name.
  if (dot == 0) return false;
  // Only the first dot is skipped, so a second one fails the character test: "a.b.c" is refused,
  // while "a." and the empty prefix pass.
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (i == dot) continue;
    if (!isNameCharacter(prefix[i])) return false;
  }
  return true;
}

ZrbString rdaPrefixSchema(std::string_view prefix) {
  size_t dot = prefix.find('.');
  return ZrbString(dot == std::string_view::npos ? std::string_view() : prefix.substr(0, dot));
}

ZrbString rdaPrefixTablePart(std::string_view prefix) {
  size_t dot = prefix.find('.');
  return ZrbString(dot == std::string_view::npos ? prefix : prefix.substr(dot + 1));
}

ZrbString rdaDacTableName(std::string_view prefix, std::string_view quote, std::string_view key,
                          bool qualified, int index) {
  std::string name;
  if (qualified) {
    size_t dot = prefix.find('.');
    name += quote;
    if (dot == std::string_view::npos) {
      name += prefix;
    } else {
      name += prefix.substr(0, dot);
      name += quote;
      name += '.';
      name += quote;
      name += prefix.substr(dot + 1);
    }
  } else {
    name += rdaPrefixTablePart(prefix).view();
  }
  // The key goes inside the quote that is still open: prefix own.ab, key KEYVAL and index 2 give
  // "own"."abKEYVAL2" with double quotes.
  name += key;
  if (index >= 0) name += std::to_string(index);
  if (qualified) name += quote;
  return ZrbString(std::move(name));
}

ZrbString rdaDacIndexName(std::string_view prefix, int number, std::string_view suffix) {
  ZrbString part = rdaPrefixTablePart(prefix);
  return zrbStringFormat("%s%s%d", part.isEmpty() ? std::string_view("ZR") : part.view(), suffix,
                         number);
}
