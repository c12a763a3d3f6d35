#ifndef ZORVANEX_DATAACCESS_STATEMENT_PARAM_H_
#define ZORVANEX_DATAACCESS_STATEMENT_PARAM_H_

// Statement values: one typed parameter per '?' marker, and the list of them that every
// statement of the data access takes.

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "zorvanex/zrb_datavar.h"
#include "zorvanex/zrb_date.h"
#include "zorvanex/zrb_string.h"

// One parameter of a statement, element i for marker i. It carries the typing conventions of the
// repository's columns, so that no engine is ever handed a value it refuses: integers (type 2),
// reals and dates (type 3, a date as its real value), texts (type 4) and booleans (as the integer
// 1 or 0). A NULL keeps a type of its own. length is the declared width of a text column; 0 on a
// text stands for the data access's inline text limit (MAX_TEXT_LEN) and is 0 for numbers.
//
// Values convert implicitly, so a list can be written as {id, name, someDate, true}: int and
// 64-bit integers, double, bool, ZrbDate, ZrbString, std::string, const char* (null gives a NULL
// text), ZrbReal (null: a NULL real) and ZrbDatavar (by its type). The named factories give the
// other widths and typed NULLs.
struct StatementParam {
  // length of a text declared with the data access's inline limit.
  static constexpr int kTextLimit = 0;

  ZrbDatavar value;          // may be NULL
  int length = 0;            // declared width of a text, 0 for numbers
  int type = ZRB_TYPE_NONE;  // zrbType: 2 integer, 3 real (dates too), 4 string

  StatementParam() : value(ZrbDatavar::nullOf(ZRB_TYPE_STRING)), type(ZRB_TYPE_STRING) {}
  StatementParam(int v) : value(v), type(ZRB_TYPE_INTEGER) {}        // NOLINT
  StatementParam(long v) : value(v), type(ZRB_TYPE_INTEGER) {}       // NOLINT
  StatementParam(long long v) : value(v), type(ZRB_TYPE_INTEGER) {}  // NOLINT
  StatementParam(double v) : value(v), type(ZRB_TYPE_REAL) {}        // NOLINT
  // Only a real bool: other values must not slip in through a conversion to bool.
  template <typename B>
  requires std::same_as<B, bool> StatementParam(B v)
      : value(v ? 1 : 0), type(ZRB_TYPE_INTEGER) {}  // NOLINT
  StatementParam(const ZrbDate& v);                  // NOLINT
  // A null real is a NULL real.
  StatementParam(const ZrbReal& v);                                        // NOLINT
  StatementParam(const ZrbString& v) : value(v), type(ZRB_TYPE_STRING) {}  // NOLINT
  // A text the caller hands over is moved in, not copied.
  StatementParam(ZrbString&& v) : value(std::move(v)), type(ZRB_TYPE_STRING) {}  // NOLINT
  StatementParam(const char* v) : StatementParam(ZrbString(v)) {}                // NOLINT
  StatementParam(const std::string& v) : StatementParam(ZrbString(v)) {}         // NOLINT
  StatementParam(std::string&& v) : StatementParam(ZrbString(std::move(v))) {}   // NOLINT
  StatementParam(const ZrbDatavar& v);                                           // NOLINT
  // A pointer is never a value (it would otherwise bind as a boolean).
  template <typename T>
  StatementParam(T*) = delete;

  // The factories of the stores' conventions.
  static StatementParam integer(int64_t v) { return StatementParam(static_cast<long long>(v)); }
  static StatementParam real(double v) { return StatementParam(v); }
  // A date as its real value; a NULL date is a NULL real.
  static StatementParam date(const ZrbDate& v) { return StatementParam(v); }
  // A text declared with width (kTextLimit: the data access's MAX_TEXT_LEN).
  static StatementParam text(const ZrbString& v, int width = kTextLimit);
  // A one-character flag column ('Y', 'T', ...): a text of width 1.
  static StatementParam flag(char v);
  // A boolean column: the integer 1 or 0.
  static StatementParam boolean(bool v) { return StatementParam(v); }
  // A NULL of type (a zrbType; a date or boolean NULL takes the type it is stored as).
  static StatementParam null(int type);

  bool isNull() const { return value.isNull(); }
  bool operator==(const StatementParam& other) const;
};

// The values of one statement, in marker order: a view over StatementParams that the caller
// holds. Written in the call itself ({1, name, someDate}), the values are temporaries that live
// until the call returns; a list must therefore never be kept beyond the call it is passed to.
// Lists built by code pass a std::vector<StatementParam> (or any contiguous sequence of them).
class ReposValueList {
 public:
  ReposValueList() = default;
  ReposValueList(std::initializer_list<StatementParam> values)  // NOLINT: braces at call sites
      : values_(values.begin(), values.size()) {}
  ReposValueList(std::span<const StatementParam> values) : values_(values) {}     // NOLINT
  ReposValueList(const std::vector<StatementParam>& values) : values_(values) {}  // NOLINT

  size_t size() const { return values_.size(); }
  bool empty() const { return values_.empty(); }
  const StatementParam& operator[](size_t index) const { return values_[index]; }
  auto begin() const { return values_.begin(); }
  auto end() const { return values_.end(); }

 private:
  std::span<const StatementParam> values_;
};

#endif  // ZORVANEX_DATAACCESS_STATEMENT_PARAM_H_
