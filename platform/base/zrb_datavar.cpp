/*
 * Converts a tagged value between boolean, integer, real, string and date. The as... methods
 * dispatch on the held type and report through an optional ok flag, with null counting as a
 * successful conversion to a default result. setType builds on them to change the type in place,
 * and the free functions map type names and boolean words. Reals and dates share one double field,
 * booleans and integers one integer field.
 */
#include "zorvanex/zrb_datavar.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace {

// Indexed by type code, so the order must match the ZRB_TYPE_ constants from NONE to DATE.
constexpr const char* kTypeNames[] = {"none", "boolean", "integer", "real", "string", "date"};

void setOk(bool* ok, bool value) {
  if (ok != nullptr) *ok = value;
}

// Shortest text that reads back as the same double.
ZrbString realText(double v) {
  // Ample room: the shortest round-trip form of a double takes at most 24 characters.
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
  return ZrbString(buffer, static_cast<size_t>(result.ptr - buffer));
}

// A real to an integer: truncated toward zero, refused when not finite or out of range.
bool realToInt(double v, int64_t& out) {
  // 2^63 is exactly representable; anything at or above it does not fit.
  constexpr double kLimit = 9223372036854775808.0;
  // The range is tested before the cast, because casting a double that does not fit is undefined.
  // The lower bound itself, -2^63, fits and is accepted.
  if (!std::isfinite(v) || v >= kLimit || v < -kLimit) return false;
  out = static_cast<int64_t>(v);
  return true;
}

bool validType(int type) { return type >= ZRB_TYPE_NONE && type <= ZRB_TYPE_DATE; }

}  // namespace

const char* zrbTypeToString(int type) { return validType(type) ? kTypeNames[type] : "unknown"; }

int zrbTypeFromString(std::string_view word) {
  const ZrbString w = ZrbString(word).trim();
  // The canonical names are tried before the synonyms.
  for (int type = ZRB_TYPE_NONE; type <= ZRB_TYPE_DATE; ++type)
    if (w.equalsIgnoreCase(kTypeNames[type])) return type;
  struct Synonym {
    const char* word;
    int type;
  };
  static constexpr Synonym kSynonyms[] = {
      {"bool", ZRB_TYPE_BOOLEAN}, {"int", ZRB_TYPE_INTEGER}, {"double", ZRB_TYPE_REAL},
      {"float", ZRB_TYPE_REAL},   {"text", ZRB_TYPE_STRING}, {"datetime", ZRB_TYPE_DATE},
  };
  for (const Synonym& s : kSynonyms)
    if (w.equalsIgnoreCase(s.word)) return s.type;
  // An unknown word gives the same result as "none", so callers cannot tell the two apart.
  return ZRB_TYPE_NONE;
}

// Accepts the listed words in any case, or a whole number, where nonzero is true: "2" is true and
// "0" false. Blank text is false with ok set, while "1.5" is false with ok cleared.
bool zrbParseBool(std::string_view text, bool* ok) {
  const ZrbString t = ZrbString(text).trim();
  setOk(ok, true);
  if (t.isEmpty()) return false;
  for (const char* word : {"true", "yes", "y", "on", "t"})
    if (t.equalsIgnoreCase(word)) return true;
  for (const char* word : {"false", "no", "n", "off", "f"})
    if (t.equalsIgnoreCase(word)) return false;
  bool isInt = false;
  const int64_t v = t.asInt64(&isInt);
  setOk(ok, isInt);
  return isInt && v != 0;
}

// An invalid type code becomes ZRB_TYPE_NONE instead of being stored.
ZrbDatavar ZrbDatavar::nullOf(int type) {
  ZrbDatavar v;
  v.type_ = validType(type) ? type : ZRB_TYPE_NONE;
  v.null_ = true;
  return v;
}

// Converts through a temporary, so on failure the value and its type stay as they were.
bool ZrbDatavar::setType(int type) {
  if (!validType(type)) return false;
  if (type == type_) return true;
  // A null has nothing to convert and just takes the new type; going to ZRB_TYPE_NONE drops the
  // value.
  if (isNull() || type == ZRB_TYPE_NONE) {
    *this = nullOf(type);
    return true;
  }
  bool ok = false;
  ZrbDatavar converted;
  switch (type) {
    case ZRB_TYPE_BOOLEAN:
      converted = ZrbDatavar(asBool(&ok));
      break;
    case ZRB_TYPE_INTEGER:
      // Fractions are cut without failing: a real 3.7 becomes the integer 3.
      converted = ZrbDatavar(static_cast<long long>(asInt64(&ok)));
      break;
    case ZRB_TYPE_REAL:
      converted = ZrbDatavar(asDouble(&ok));
      break;
    case ZRB_TYPE_STRING:
      converted = ZrbDatavar(asString(&ok));
      break;
    case ZRB_TYPE_DATE:
      converted = ZrbDatavar(asDate(&ok));
      break;
    default:
      break;
  }
  if (!ok) return false;
  *this = std::move(converted);
  return true;
}

// Null gives a null string, not an empty one, and ok stays true.
ZrbString ZrbDatavar::asString(bool* ok) const {
  setOk(ok, true);
  if (isNull()) return ZrbString();
  switch (type_) {
    case ZRB_TYPE_BOOLEAN:
      return ZrbString(i_ != 0 ? "true" : "false");
    case ZRB_TYPE_INTEGER: {
      // The longest int64_t text, the minimum value, takes 20 characters.
      char buffer[24];
      auto result = std::to_chars(buffer, buffer + sizeof buffer, i_);
      return ZrbString(buffer, static_cast<size_t>(result.ptr - buffer));
    }
    case ZRB_TYPE_REAL:
    case ZRB_TYPE_DATE:
      // A date is written as its plain day number, not as a calendar date.
      return realText(d_);
    case ZRB_TYPE_STRING:
      return s_;
    default:
      setOk(ok, false);
      return ZrbString();
  }
}

int64_t ZrbDatavar::asInt64(bool* ok) const {
  // The common case first, read without the dispatch: a bound or fetched integer.
  if (type_ == ZRB_TYPE_INTEGER && !null_) [[likely]] {
    setOk(ok, true);
    return i_;
  }
  setOk(ok, true);
  if (isNull()) return 0;
  int64_t out = 0;
  switch (type_) {
    case ZRB_TYPE_BOOLEAN:
    case ZRB_TYPE_INTEGER:
      return i_;
    case ZRB_TYPE_REAL:
    case ZRB_TYPE_DATE:
      if (realToInt(d_, out)) return out;
      break;
    case ZRB_TYPE_STRING: {
      bool good = false;
      // Integer parsing goes first because a double cannot hold every 64-bit integer exactly. Only
      // text that fails it is read as a real, so "3.7" gives 3.
      out = s_.asInt64(&good);
      if (good) return out;
      const double real = s_.asDouble(&good);
      if (good && realToInt(real, out)) return out;
      break;
    }
    default:
      break;
  }
  setOk(ok, false);
  return 0;
}

// Converts through asInt64 and then checks the narrower range, so 3000000000 yields 0 with ok
// cleared.
int ZrbDatavar::asInt(bool* ok) const {
  bool good = false;
  const int64_t v = asInt64(&good);
  good = good && v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max();
  setOk(ok, good);
  return good ? static_cast<int>(v) : 0;
}

double ZrbDatavar::asDouble(bool* ok) const {
  if (type_ == ZRB_TYPE_REAL && !null_) [[likely]] {
    setOk(ok, true);
    return d_;
  }
  setOk(ok, true);
  if (isNull()) return 0;
  switch (type_) {
    case ZRB_TYPE_BOOLEAN:
    case ZRB_TYPE_INTEGER:
      // Integers beyond 2^53 in magnitude may be rounded here, and ok stays true.
      return static_cast<double>(i_);
    case ZRB_TYPE_REAL:
    case ZRB_TYPE_DATE:
      return d_;
    case ZRB_TYPE_STRING: {
      bool good = false;
      const double v = s_.asDouble(&good);
      setOk(ok, good);
      return v;
    }
    default:
      setOk(ok, false);
      return 0;
  }
}

bool ZrbDatavar::asBool(bool* ok) const {
  setOk(ok, true);
  if (isNull()) return false;
  switch (type_) {
    case ZRB_TYPE_BOOLEAN:
    case ZRB_TYPE_INTEGER:
      return i_ != 0;
    case ZRB_TYPE_REAL:
      return d_ != 0;
    case ZRB_TYPE_STRING:
      // ok passes straight through, so text that is no boolean clears it.
      return zrbParseBool(s_.view(), ok);
    // Dates land here: they have no truth value, and setType from date to boolean fails as well.
    default:
      setOk(ok, false);
      return false;
  }
}

// Numbers are taken as day counts. Booleans are refused, and text must be a finite number, so a
// written calendar date fails.
ZrbDate ZrbDatavar::asDate(bool* ok) const {
  setOk(ok, true);
  if (isNull()) return ZrbDate();
  switch (type_) {
    case ZRB_TYPE_INTEGER:
      return ZrbDate(static_cast<double>(i_));
    case ZRB_TYPE_REAL:
    case ZRB_TYPE_DATE:
      return ZrbDate(d_);
    case ZRB_TYPE_STRING: {
      bool good = false;
      const double v = s_.asDouble(&good);
      if (good && std::isfinite(v)) return ZrbDate(v);
      break;
    }
    default:
      break;
  }
  setOk(ok, false);
  return ZrbDate();
}

bool ZrbDatavar::operator==(const ZrbDatavar& other) const {
  // No conversion takes place: integer 1 and real 1.0 differ, and two nulls are equal only when
  // their types match.
  if (type_ != other.type_ || isNull() != other.isNull()) return false;
  if (isNull()) return true;
  switch (type_) {
    case ZRB_TYPE_BOOLEAN:
    case ZRB_TYPE_INTEGER:
      return i_ == other.i_;
    case ZRB_TYPE_REAL:
    case ZRB_TYPE_DATE:
      // Equality is of the value held: a NaN equals a NaN, so a copy equals its original.
      return d_ == other.d_ || (std::isnan(d_) && std::isnan(other.d_));
    case ZRB_TYPE_STRING:
      return s_ == other.s_;
    default:
      return true;
  }
}
