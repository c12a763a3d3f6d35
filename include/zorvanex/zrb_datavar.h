#ifndef ZORVANEX_ZRB_DATAVAR_H_
#define ZORVANEX_ZRB_DATAVAR_H_

#include <cstdint>

#include "zorvanex/zr_export.h"
#include "zorvanex/zrb_date.h"
#include "zorvanex/zrb_string.h"

// Type codes of a typed value, as stored and exchanged everywhere.
enum zrbType : int {
  ZRB_TYPE_NONE = 0,
  ZRB_TYPE_BOOLEAN = 1,
  ZRB_TYPE_INTEGER = 2,
  ZRB_TYPE_REAL = 3,
  ZRB_TYPE_STRING = 4,
  ZRB_TYPE_DATE = 5,
};

// "none", "boolean", "integer", "real", "string", "date".
ZR_EXPORT const char* zrbTypeToString(int type);
// Reads the words of zrbTypeToString (ignoring case and blanks) and a few synonyms ("int",
// "double", "float", "text", "bool", "datetime"). Unknown words give ZRB_TYPE_NONE.
ZR_EXPORT int zrbTypeFromString(std::string_view word);

// A typed value: none, boolean, integer (64-bit), real, string or date, each of which may be NULL
// (a typed NULL keeps its type). Conversions report whether they worked (ok) and a conversion
// that fails never changes the value.
class ZR_EXPORT ZrbDatavar {
 public:
  ZrbDatavar() = default;                                                               // type none
  ZrbDatavar(bool v) : type_(ZRB_TYPE_BOOLEAN), i_(v ? 1 : 0) {}                        // NOLINT
  ZrbDatavar(int v) : type_(ZRB_TYPE_INTEGER), i_(v) {}                                 // NOLINT
  ZrbDatavar(long v) : type_(ZRB_TYPE_INTEGER), i_(v) {}                                // NOLINT
  ZrbDatavar(long long v) : type_(ZRB_TYPE_INTEGER), i_(v) {}                           // NOLINT
  ZrbDatavar(double v) : type_(ZRB_TYPE_REAL), d_(v) {}                                 // NOLINT
  ZrbDatavar(const ZrbString& v) : type_(ZRB_TYPE_STRING), s_(v), null_(v.isNull()) {}  // NOLINT
  ZrbDatavar(ZrbString&& v)                                                             // NOLINT
      : type_(ZRB_TYPE_STRING), null_(v.isNull()) {
    s_ = std::move(v);
  }
  ZrbDatavar(const char* v) : ZrbDatavar(ZrbString(v)) {}  // NOLINT
  ZrbDatavar(const ZrbDate& v)
      : type_(ZRB_TYPE_DATE), d_(v.asDouble()), null_(v.isNull()) {}  // NOLINT

  // A NULL of the given type.
  static ZrbDatavar nullOf(int type);

  int getType() const { return type_; }
  bool isNull() const { return null_ || type_ == ZRB_TYPE_NONE; }
  // Keeps the type, drops the value.
  void setNull() {
    null_ = true;
    i_ = 0;
    d_ = 0;
    s_ = ZrbString();
  }

  // Converts the value in place. False (and the value untouched) when it cannot be converted.
  // A NULL converts to a NULL of the new type.
  bool setType(int type);

  // Readers. ok (when given) is false when the value cannot be read as that type; the result is
  // then the type's zero. A NULL reads as zero / empty / false with ok true.
  ZrbString asString(bool* ok = nullptr) const;
  int64_t asInt64(bool* ok = nullptr) const;
  int asInt(bool* ok = nullptr) const;
  double asDouble(bool* ok = nullptr) const;
  // Texts: true/false, yes/no, y/n, on/off, t/f and integers (non-zero is true), ignoring case
  // and blanks; the empty text reads as false without error.
  bool asBool(bool* ok = nullptr) const;
  ZrbDate asDate(bool* ok = nullptr) const;
  // The bytes of a string value, without a copy; empty for a NULL and for the other types. Valid
  // while this value lives unchanged.
  std::string_view stringView() const {
    return type_ == ZRB_TYPE_STRING && !null_ ? s_.view() : std::string_view();
  }

  bool operator==(const ZrbDatavar& other) const;

 private:
  int type_ = ZRB_TYPE_NONE;
  int64_t i_ = 0;
  double d_ = 0;
  ZrbString s_;
  bool null_ = false;
};

// Reads a text as a boolean the way ZrbDatavar::asBool does.
ZR_EXPORT bool zrbParseBool(std::string_view text, bool* ok);

#endif  // ZORVANEX_ZRB_DATAVAR_H_
