#ifndef ZORVANEX_ZRB_STRING_H_
#define ZORVANEX_ZRB_STRING_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "zorvanex/zr_export.h"

// The text type of every interface: UTF-8 bytes that may also be null. A null string differs
// from an empty one (isNull), but both read as "" through c_str() and view().
class ZR_EXPORT ZrbString {
 public:
  ZrbString() = default;        // null
  ZrbString(const char* text);  // NOLINT: null pointer gives a null string
  ZrbString(const char* text, size_t bytes);
  ZrbString(std::string_view text);    // NOLINT
  ZrbString(const std::string& text);  // NOLINT
  ZrbString(std::string&& text);       // NOLINT

  static ZrbString null() { return ZrbString(); }

  bool isNull() const { return !value_.has_value(); }
  // True for a null or an empty string.
  bool isEmpty() const { return !value_ || value_->empty(); }
  void setNull() { value_.reset(); }

  const char* c_str() const { return value_ ? value_->c_str() : ""; }
  std::string_view view() const { return value_ ? std::string_view(*value_) : std::string_view(); }
  std::string str() const& { return value_ ? *value_ : std::string(); }
  // A string about to go (a value returned by a call) hands its bytes over without a copy.
  std::string str() && { return value_ ? std::move(*value_) : std::string(); }
  // Byte length, 0 for null.
  size_t length() const { return value_ ? value_->size() : 0; }
  // Bytes including the terminating NUL (1 for an empty or null string).
  size_t cStrSize() const { return length() + 1; }
  // Number of UTF-8 characters; an invalid byte counts as one character.
  size_t charCount() const;

  // 0 when equal. exact=false ignores case (simple Unicode case mapping), exact=true compares
  // bytes. Otherwise negative or positive like strcmp. A null string compares as "".
  int compare(std::string_view other, bool exact) const;
  bool equalsIgnoreCase(std::string_view other) const { return compare(other, false) == 0; }

  ZrbString lowercase() const;
  ZrbString uppercase() const;
  // Blanks (Unicode white space) removed from both ends / the start / the end.
  ZrbString trim() const;
  ZrbString trimLeft() const;
  ZrbString trimRight() const;
  // At most maxBytes bytes, never splitting a UTF-8 character.
  ZrbString truncateBytes(size_t maxBytes) const;
  // At most maxChars characters.
  ZrbString truncateChars(size_t maxChars) const;
  ZrbString substr(size_t pos, size_t bytes = std::string::npos) const;

  bool startsWith(std::string_view prefix) const { return view().starts_with(prefix); }
  bool endsWith(std::string_view suffix) const { return view().ends_with(suffix); }
  // Byte offset of the first occurrence, or npos.
  size_t find(std::string_view needle, size_t from = 0) const { return view().find(needle, from); }
  static constexpr size_t npos = std::string::npos;

  // Whole-text conversions, blanks around the number allowed. ok (when given) tells whether the
  // text was a number; on failure the result is 0.
  int64_t asInt64(bool* ok = nullptr) const;
  int asInt(bool* ok = nullptr) const;  // also fails when out of int range
  double asDouble(bool* ok = nullptr) const;

  ZrbString& operator+=(std::string_view more);
  ZrbString& operator+=(const ZrbString& more) { return *this += more.view(); }
  ZrbString& operator+=(char c);
  friend ZrbString operator+(const ZrbString& a, std::string_view b) {
    ZrbString r(a.view());
    r += b;
    return r;
  }
  friend ZrbString operator+(const ZrbString& a, const ZrbString& b) { return a + b.view(); }
  friend ZrbString operator+(const ZrbString& a, const char* b) {
    return a + std::string_view(b ? b : "");
  }

  // Byte order; a null string sorts as "".
  bool operator<(const ZrbString& other) const { return view() < other.view(); }
  // Exact equality of the bytes; null equals only null.
  bool operator==(const ZrbString& other) const { return value_ == other.value_; }
  bool operator==(const char* other) const { return value_ && other && *value_ == other; }
  bool operator==(std::string_view other) const { return value_ && *value_ == other; }

 private:
  std::optional<std::string> value_;
};

// Simple Unicode case mapping of one code point (one code point to one code point).
ZR_EXPORT char32_t zrbToLower(char32_t cp);
ZR_EXPORT char32_t zrbToUpper(char32_t cp);

#endif  // ZORVANEX_ZRB_STRING_H_
