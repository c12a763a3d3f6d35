#ifndef ZORVANEX_PLATFORM_BASE_ZRB_FORMAT_H_
#define ZORVANEX_PLATFORM_BASE_ZRB_FORMAT_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "zorvanex/zrb_string.h"

// One type-safe printf-style formatter. Arguments are captured as ZrbFormatArg values, so a
// specifier that does not fit its argument (or a missing argument) renders a marker instead of
// crashing. %s and %S both take any string type (C string, std::string, string_view, ZrbString);
// a null string renders as "(null)" for %s/%S. Numbers never use the locale.
// Supported: flags "-+ 0#", width and precision (also '*'), length modifiers (ignored),
// conversions d i u x X o c s S f F e E g G p %.
template <typename T>
concept ZrbSignedFormatArg =
    std::is_integral_v<T> && std::is_signed_v<T> && !std::is_same_v<T, char> &&
    !std::is_same_v<T, bool>;
template <typename T>
concept ZrbUnsignedFormatArg =
    std::is_integral_v<T> && std::is_unsigned_v<T> && !std::is_same_v<T, bool>;
template <typename T>
concept ZrbEnumFormatArg = std::is_enum_v<T>;

class ZrbFormatArg {
 public:
  enum class Kind { kNone, kInt, kUInt, kDouble, kText, kNullText, kPointer };

  ZrbFormatArg() = default;
  template <ZrbSignedFormatArg T>
  ZrbFormatArg(T v) : kind_(Kind::kInt), i_(v) {}  // NOLINT
  template <ZrbUnsignedFormatArg T>
  ZrbFormatArg(T v) : kind_(Kind::kUInt), u_(v) {}                                // NOLINT
  ZrbFormatArg(char c) : kind_(Kind::kInt), i_(static_cast<unsigned char>(c)) {}  // NOLINT
  ZrbFormatArg(bool b) : kind_(Kind::kInt), i_(b ? 1 : 0) {}                      // NOLINT
  template <ZrbEnumFormatArg T>
  ZrbFormatArg(T v) : kind_(Kind::kInt), i_(static_cast<int64_t>(v)) {}  // NOLINT
  ZrbFormatArg(double d) : kind_(Kind::kDouble), d_(d) {}                // NOLINT
  ZrbFormatArg(float d) : kind_(Kind::kDouble), d_(d) {}                 // NOLINT
  ZrbFormatArg(const char* s)                                            // NOLINT
      : kind_(s ? Kind::kText : Kind::kNullText),
        s_(s ? std::string_view(s) : std::string_view()) {}
  ZrbFormatArg(char* s) : ZrbFormatArg(static_cast<const char*>(s)) {}  // NOLINT
  ZrbFormatArg(std::string_view s) : kind_(Kind::kText), s_(s) {}       // NOLINT
  ZrbFormatArg(const std::string& s) : kind_(Kind::kText), s_(s) {}     // NOLINT
  ZrbFormatArg(const ZrbString& s)                                      // NOLINT
      : kind_(s.isNull() ? Kind::kNullText : Kind::kText), s_(s.view()) {}
  ZrbFormatArg(const void* p) : kind_(Kind::kPointer), p_(p) {}  // NOLINT
  ZrbFormatArg(std::nullptr_t) : kind_(Kind::kNullText) {}       // NOLINT

  Kind kind() const { return kind_; }
  int64_t asInt() const { return i_; }
  uint64_t asUInt() const { return u_; }
  double asDouble() const { return d_; }
  std::string_view asText() const { return s_; }
  const void* asPointer() const { return p_; }

 private:
  Kind kind_ = Kind::kNone;
  union {
    int64_t i_ = 0;
    uint64_t u_;
    double d_;
    const void* p_;
  };
  std::string_view s_;
};

// Formats into out (appending). The arguments must outlive the call.
void zrbFormatTo(std::string& out, std::string_view format, std::span<const ZrbFormatArg> args);
std::string zrbFormatV(std::string_view format, std::span<const ZrbFormatArg> args);

template <typename... Args>
std::string zrbFormat(std::string_view format, const Args&... args) {
  const ZrbFormatArg packed[] = {ZrbFormatArg(args)..., ZrbFormatArg()};
  return zrbFormatV(format, std::span<const ZrbFormatArg>(packed, sizeof...(Args)));
}

// The system's name for the formatter: a ZrbString result.
template <typename... Args>
ZrbString zrbStringFormat(std::string_view format, const Args&... args) {
  return ZrbString(zrbFormat(format, args...));
}

#endif  // ZORVANEX_PLATFORM_BASE_ZRB_FORMAT_H_
