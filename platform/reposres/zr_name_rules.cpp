/*
 * Finds and replaces characters not allowed in names, both walks applying one test to each decoded
 * UTF-8 character.
 */
#include "platform/reposres/zr_name_rules.h"

#include <string>
#include <string_view>

#include "platform/base/zrb_utf8.h"

namespace {

constexpr std::string_view kNotAllowed = "/\\:*?\"<>|";

bool isAllowed(const zrb_utf8::Decoded& d) {
  if (!d.valid || d.cp < 0x20 || (d.cp >= 0x7F && d.cp <= 0x9F)) return false;
  // Testing for 0x80 first keeps the cast from truncating: U+012F would otherwise become 0x2F, a
  // slash, and be refused.
  return d.cp >= 0x80 || kNotAllowed.find(static_cast<char>(d.cp)) == std::string_view::npos;
}

}  // namespace

bool isInvalidCharInName(const ZrbString& name) {
  const std::string_view text = name.view();
  for (size_t pos = 0; pos < text.size();) {
    const zrb_utf8::Decoded d = zrb_utf8::decode(text, pos);
    if (!isAllowed(d)) return true;
    pos += d.bytes;
  }
  return false;
}

// False, replacement untouched, for an empty name. Different names can meet: "a/b" and "a:b" both
// give "a_b".
bool getNormalizedNameValue(const ZrbString& name, ZrbString& replacement) {
  const std::string_view text = name.view();
  if (text.empty()) return false;
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    const zrb_utf8::Decoded d = zrb_utf8::decode(text, pos);
    if (isAllowed(d)) {
      out += text.substr(pos, d.bytes);
    } else {
      out += '_';
    }
    pos += d.bytes;
  }
  // Set only after the walk, since text still views name, which may be the same object.
  replacement = ZrbString(std::move(out));
  return true;
}
