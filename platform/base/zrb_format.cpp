/*
 * Expands a printf-style format against a span of tagged arguments and appends the result to the
 * caller's string. zrbFormatTo scans the format, gathers flags, width and precision into a Spec
 * and draws arguments strictly in order, those for '*' before the value itself. formatOne then
 * picks a helper by conversion letter and argument kind. Numbers end in emitNumber and text-like
 * output in formatText, which do the padding.
 */
#include "platform/base/zrb_format.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "platform/base/zrb_utf8.h"

namespace {

// Rendered in place of a conversion whose argument is missing or of an unusable kind.
constexpr std::string_view kBadArgument = "<?>";

// Widths and precisions come from formats and '*' arguments; a runaway value must not make the
// formatter allocate without bound.
constexpr int kMaxWidth = 4096;

struct Spec {
  bool left = false;
  bool plus = false;
  bool space = false;
  bool zero = false;
  bool alternate = false;
  int width = 0;
  int precision = -1;  // -1: not given
  char conversion = 0;
};

class ArgReader {
 public:
  explicit ArgReader(std::span<const ZrbFormatArg> args) : args_(args) {}
  // Null once the arguments run out, and on further calls too; formatOne turns that null into the
  // marker.
  const ZrbFormatArg* next() { return index_ < args_.size() ? &args_[index_++] : nullptr; }

 private:
  std::span<const ZrbFormatArg> args_;
  size_t index_ = 0;
};

bool isIntegral(const ZrbFormatArg* a) {
  return a != nullptr &&
         (a->kind() == ZrbFormatArg::Kind::kInt || a->kind() == ZrbFormatArg::Kind::kUInt);
}

void pad(std::string& out, size_t count, char c) { out.append(count, c); }

// Writes sign/prefix and digits padded to the width: zero padding goes between the prefix and the
// digits, space padding before (or after, when left-justified) the whole.
void emitNumber(std::string& out, const Spec& spec, std::string_view prefix, std::string_view body,
                bool zeroPadAllowed) {
  // With "%06d" and -42 the prefix "-" and body "42" make length 3 and fill 3, giving "-00042";
  // "%-6d" gives "-42" and three spaces.
  const size_t length = prefix.size() + body.size();
  const size_t width = static_cast<size_t>(spec.width);
  const size_t fill = width > length ? width - length : 0;
  if (spec.left) {
    out.append(prefix);
    out.append(body);
    pad(out, fill, ' ');
  } else if (spec.zero && zeroPadAllowed) {
    out.append(prefix);
    pad(out, fill, '0');
    out.append(body);
  } else {
    pad(out, fill, ' ');
    out.append(prefix);
    out.append(body);
  }
}

void formatInteger(std::string& out, const Spec& spec, const ZrbFormatArg& arg) {
  const char conv = spec.conversion;
  const bool isSigned = conv == 'd' || conv == 'i';
  bool negative = false;
  uint64_t magnitude = 0;
  if (arg.kind() == ZrbFormatArg::Kind::kInt) {
    const int64_t v = arg.asInt();
    if (isSigned && v < 0) {
      negative = true;
      // Subtracting in unsigned arithmetic gives the right magnitude even for the smallest
      // int64_t, whose negation would overflow as a signed value.
      magnitude = static_cast<uint64_t>(0) - static_cast<uint64_t>(v);
    } else {
      // Under u, x, X and o a negative value shows its 64-bit pattern: -1 with %x prints sixteen f
      // digits, also when the argument was a plain int.
      magnitude = static_cast<uint64_t>(v);
    }
  } else {
    magnitude = arg.asUInt();
  }
  const int base = (conv == 'x' || conv == 'X') ? 16 : (conv == 'o' ? 8 : 10);
  // Octal is the longest case, 22 digits for 64 bits, so to_chars cannot run out of room.
  char buffer[72];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, base);
  std::string digits(buffer, result.ptr);
  if (conv == 'X') std::transform(digits.begin(), digits.end(), digits.begin(), ::toupper);
  if (spec.precision >= 0) {
    // Zero at precision 0 has no digits at all, so "%.0d" prints just the sign and padding, if
    // there are any.
    if (spec.precision == 0 && magnitude == 0) digits.clear();
    const size_t precision = static_cast<size_t>(spec.precision);
    if (digits.size() < precision) digits.insert(0, precision - digits.size(), '0');
  }
  // Must follow the precision step, since a zero added there already serves as the octal mark: 8
  // with "%#o" becomes "010", but with "%#.4o" it stays "0010".
  if (conv == 'o' && spec.alternate && (digits.empty() || digits[0] != '0'))
    digits.insert(digits.begin(), '0');
  std::string prefix;
  if (negative)
    prefix = "-";
  else if (isSigned && spec.plus)
    prefix = "+";
  else if (isSigned && spec.space)
    prefix = " ";
  // Kept in the prefix so that zero padding lands behind it: 255 with "%#08x" gives "0x0000ff".
  // Zero itself gets no prefix.
  if (spec.alternate && magnitude != 0 && base == 16) prefix += (conv == 'X' ? "0X" : "0x");
  // An explicit precision switches the '0' flag off: 7 with "%05.3d" is "007" after two spaces.
  emitNumber(out, spec, prefix, digits, spec.precision < 0);
}

// to_chars into a buffer large enough for any double at the given precision.
std::string toChars(double v, std::chars_format format, int precision) {
  // In fixed notation the largest double has 309 digits before the point; 400 covers those, the
  // point and any exponent on top of the precision.
  std::string buffer(static_cast<size_t>(precision) + 400, '\0');
  auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), v, format, precision);
  buffer.resize(static_cast<size_t>(result.ptr - buffer.data()));
  return buffer;
}

// The decimal exponent of v once rounded to the given number of significant digits, as %e
// would print it.
int roundedExponent(double v, int significant) {
  // Taken from the printed text because rounding can carry into a new digit: 9.99 at two
  // significant digits prints as 1.0e+01, so its exponent is 1, not 0.
  const std::string s = toChars(v, std::chars_format::scientific, significant - 1);
  const size_t e = s.find('e');
  return e == std::string::npos ? 0 : std::atoi(s.c_str() + e + 1);
}

// Cuts zeros from the end of the fraction and leaves any exponent in place: "1.500e+10" becomes
// "1.5e+10" and "2.000" becomes "2". Text without a point is left alone, so "100" keeps its zeros.
void stripTrailingZeros(std::string& digits) {
  const size_t point = digits.find('.');
  if (point == std::string::npos) return;
  const size_t exponent = digits.find_first_of("eE");
  const size_t mantissaEnd = exponent == std::string::npos ? digits.size() : exponent;
  size_t last = mantissaEnd;
  while (last > point + 1 && digits[last - 1] == '0') --last;
  if (last == point + 1) --last;  // no fraction left: drop the point too
  digits.erase(last, mantissaEnd - last);
}

void formatReal(std::string& out, const Spec& spec, double v) {
  const char conv = spec.conversion;
  const bool upper = conv == 'F' || conv == 'E' || conv == 'G';
  // signbit rather than a comparison with zero, so that -0.0 keeps its minus sign. The digits are
  // then made from the magnitude and the sign travels in the prefix.
  const bool negative = std::signbit(v);
  const double magnitude = std::fabs(v);
  std::string prefix = negative ? "-" : (spec.plus ? "+" : (spec.space ? " " : ""));
  std::string body;
  const bool finite = std::isfinite(v);
  if (!finite) {
    body = std::isnan(v) ? "nan" : "inf";
  } else {
    const int precision = spec.precision < 0 ? 6 : std::min(spec.precision, kMaxWidth);
    const char lower = static_cast<char>(::tolower(conv));
    if (lower == 'f') {
      body = toChars(magnitude, std::chars_format::fixed, precision);
      if (spec.alternate && precision == 0) body += '.';
    } else if (lower == 'e') {
      body = toChars(magnitude, std::chars_format::scientific, precision);
      // Scientific text starts with exactly one digit, so the point belongs at index 1: 3 with
      // "%#.0e" gives "3.e+00".
      if (spec.alternate && precision == 0) body.insert(body.begin() + 1, '.');
    } else {
      // %g: P significant digits; scientific when the exponent is below -4 or at least P.
      const int significant = precision == 0 ? 1 : precision;
      const int exponent = magnitude == 0 ? 0 : roundedExponent(magnitude, significant);
      // At the default precision 6, 1234567 has exponent 6 and prints as 1.23457e+06. 0.0001 has
      // exponent -4, so it is fixed with 5 + 4 = 9 decimals, and stripping the zeros leaves
      // 0.0001.
      if (exponent >= -4 && exponent < significant)
        body = toChars(magnitude, std::chars_format::fixed, significant - 1 - exponent);
      else
        body = toChars(magnitude, std::chars_format::scientific, significant - 1);
      // The '#' flag keeps trailing zeros and makes sure there is a point, placed before the
      // exponent or at the end: 3 with "%#.1g" gives "3.".
      if (!spec.alternate)
        stripTrailingZeros(body);
      else if (body.find('.') == std::string::npos)
        body.insert(
            body.begin() + static_cast<std::ptrdiff_t>(std::min(body.find('e'), body.size())), '.');
    }
  }
  if (upper) std::transform(body.begin(), body.end(), body.begin(), ::toupper);
  // Infinity and NaN pass false, so the '0' flag pads them with spaces instead of zeros.
  emitNumber(out, spec, prefix, body, finite);
}

// Widths and precisions of %s count characters, so UTF-8 columns line up and a cut never splits
// a character.
void formatText(std::string& out, const Spec& spec, std::string_view text) {
  size_t end = 0;
  size_t chars = 0;
  // Without a precision the byte count serves as the limit, as a text cannot have more characters
  // than bytes.
  const size_t limit = spec.precision < 0 ? text.size() : static_cast<size_t>(spec.precision);
  while (end < text.size() && chars < limit) {
    end += zrb_utf8::decode(text, end).bytes;
    ++chars;
  }
  const size_t width = static_cast<size_t>(spec.width);
  const size_t fill = width > chars ? width - chars : 0;
  if (!spec.left) pad(out, fill, ' ');
  out.append(text.substr(0, end));
  if (spec.left) pad(out, fill, ' ');
}

// A text no precision cuts: what %c, %p, a null %s and a mismatched argument print.
void formatWhole(std::string& out, const Spec& spec, std::string_view text) {
  Spec whole = spec;
  whole.precision = -1;
  formatText(out, whole, text);
}

// 0xE4 goes out as that single byte, while 0x20AC is appended as a code point. Negative values and
// those above 0x10FFFF print the marker.
void formatChar(std::string& out, const Spec& spec, int64_t value) {
  std::string body;
  // Values up to 255 are bytes (a char argument); larger ones are code points.
  if (value >= 0 && value <= 0xFF)
    body += static_cast<char>(value);
  else if (value > 0xFF && value <= 0x10FFFF)
    zrb_utf8::append(body, static_cast<char32_t>(value));
  else
    body = kBadArgument;
  formatWhole(out, spec, body);
}

void formatPointer(std::string& out, const Spec& spec, const void* p) {
  if (p == nullptr) {
    formatWhole(out, spec, "(nil)");
    return;
  }
  char buffer[32];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, reinterpret_cast<uintptr_t>(p), 16);
  std::string body = "0x";
  body.append(buffer, result.ptr);
  formatWhole(out, spec, body);
}

// A case returns once it has printed; a break means the argument is missing or does not fit, and
// leads to the marker below the switch. The marker still honours the width.
void formatOne(std::string& out, const Spec& spec, const ZrbFormatArg* arg) {
  using Kind = ZrbFormatArg::Kind;
  const char conv = spec.conversion;
  switch (conv) {
    case 'd':
    case 'i':
    case 'u':
    case 'x':
    case 'X':
    case 'o':
      if (!isIntegral(arg)) break;
      formatInteger(out, spec, *arg);
      return;
    case 'c':
      if (!isIntegral(arg)) break;
      // An unsigned value above the int64_t range turns negative in this cast, so formatChar
      // prints the marker for it.
      formatChar(out, spec,
                 arg->kind() == Kind::kInt ? arg->asInt() : static_cast<int64_t>(arg->asUInt()));
      return;
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
      if (arg != nullptr && arg->kind() == Kind::kDouble) {
        formatReal(out, spec, arg->asDouble());
        return;
      }
      // An integer prints as the real of the same value.
      if (!isIntegral(arg)) break;
      // Integers beyond 2^53 may be rounded to the nearest double here.
      formatReal(out, spec,
                 arg->kind() == Kind::kInt ? static_cast<double>(arg->asInt())
                                           : static_cast<double>(arg->asUInt()));
      return;
    case 's':
    case 'S':
      if (arg == nullptr) break;
      if (arg->kind() == Kind::kText) {
        formatText(out, spec, arg->asText());
        return;
      }
      if (arg->kind() == Kind::kNullText) {
        formatWhole(out, spec, "(null)");
        return;
      }
      break;
    case 'p':
      if (arg == nullptr) break;
      if (arg->kind() == Kind::kPointer) {
        formatPointer(out, spec, arg->asPointer());
        return;
      }
      // A literal nullptr and a null C string are both captured as kNullText, so %p has to accept
      // that kind as well as kPointer.
      if (arg->kind() == Kind::kNullText) {
        formatPointer(out, spec, nullptr);
        return;
      }
      break;
    default:
      break;
  }
  formatWhole(out, spec, kBadArgument);
}

bool isLengthModifier(char c) {
  return c == 'h' || c == 'l' || c == 'L' || c == 'q' || c == 'j' || c == 'z' || c == 't';
}

// Keep in step with the cases of formatOne. A letter listed only here would use up an argument and
// print the marker; one handled only there would be copied as plain text by zrbFormatTo.
constexpr std::string_view kConversions = "diuxXocsSfFeEgGp";

// Reads all digits at pos but caps the value after each one, so a long run cannot overflow int.
// Without digits the result is 0, which is why "%.f" means precision 0.
int parseNumber(std::string_view format, size_t& pos) {
  int value = 0;
  while (pos < format.size() && format[pos] >= '0' && format[pos] <= '9') {
    value = std::min(value * 10 + (format[pos] - '0'), kMaxWidth);
    ++pos;
  }
  return value;
}

}  // namespace

void zrbFormatTo(std::string& out, std::string_view format, std::span<const ZrbFormatArg> args) {
  ArgReader reader(args);
  size_t pos = 0;
  while (pos < format.size()) {
    const size_t percent = format.find('%', pos);
    if (percent == std::string_view::npos) {
      out.append(format.substr(pos));
      return;
    }
    out.append(format.substr(pos, percent - pos));
    pos = percent + 1;
    // Applies only when the second '%' follows directly; "%5%" is treated as an unknown conversion
    // and copied.
    if (pos < format.size() && format[pos] == '%') {
      out += '%';
      ++pos;
      continue;
    }
    Spec spec;
    bool badStar = false;
    // Flags may come in any order and repeat. A leading '0' is taken here, so "%05d" yields the
    // zero flag and then width 5.
    for (; pos < format.size(); ++pos) {
      const char c = format[pos];
      if (c == '-')
        spec.left = true;
      else if (c == '+')
        spec.plus = true;
      else if (c == ' ')
        spec.space = true;
      else if (c == '0')
        spec.zero = true;
      else if (c == '#')
        spec.alternate = true;
      else
        break;
    }
    if (pos < format.size() && format[pos] == '*') {
      ++pos;
      const ZrbFormatArg* a = reader.next();
      if (!isIntegral(a)) {
        badStar = true;
      } else {
        int64_t w =
            a->kind() == ZrbFormatArg::Kind::kInt ? a->asInt() : static_cast<int64_t>(a->asUInt());
        // A negative '*' width means left-justified: -8 acts like "-8" in the format. The range
        // test comes before the negation, so the smallest int64_t is never negated.
        if (w < 0) {
          spec.left = true;
          w = w < -kMaxWidth ? kMaxWidth : -w;
        }
        spec.width = static_cast<int>(std::min<int64_t>(w, kMaxWidth));
      }
    } else {
      spec.width = parseNumber(format, pos);
    }
    if (pos < format.size() && format[pos] == '.') {
      ++pos;
      if (pos < format.size() && format[pos] == '*') {
        ++pos;
        const ZrbFormatArg* a = reader.next();
        if (!isIntegral(a)) {
          badStar = true;
        } else {
          // Unsigned values are capped before the cast; a huge one would otherwise turn negative
          // and read as no precision given.
          const int64_t p = a->kind() == ZrbFormatArg::Kind::kInt
                                ? a->asInt()
                                : static_cast<int64_t>(std::min<uint64_t>(a->asUInt(), kMaxWidth));
          spec.precision = p < 0 ? -1 : static_cast<int>(std::min<int64_t>(p, kMaxWidth));
        }
      } else {
        spec.precision = parseNumber(format, pos);
      }
    }
    while (pos < format.size() && isLengthModifier(format[pos])) ++pos;
    if (pos >= format.size() || kConversions.find(format[pos]) == std::string_view::npos) {
      // Not a conversion this formatter knows (%n among them): the text is copied as it stands
      // and no argument is taken.
      const size_t end = std::min(pos + 1, format.size());
      out.append(format.substr(percent, end - percent));
      pos = end;
      continue;
    }
    spec.conversion = format[pos++];
    // The value is drawn even after an unusable '*' argument, so that later conversions still meet
    // their own arguments.
    const ZrbFormatArg* arg = reader.next();
    if (badStar) arg = nullptr;
    formatOne(out, spec, arg);
  }
}

std::string zrbFormatV(std::string_view format, std::span<const ZrbFormatArg> args) {
  std::string out;
  // A guess of 16 bytes per argument to save reallocations; longer output simply grows the string.
  out.reserve(format.size() + 16 * args.size());
  zrbFormatTo(out, format, args);
  return out;
}
