#ifndef ZORVANEX_ZRB_DATE_H_
#define ZORVANEX_ZRB_DATE_H_

#include <functional>

#include "zorvanex/zr_export.h"

// A point in time as days since 1899-12-30 00:00 local time (the fraction is the time of day),
// or null. Dates are stored in the database as this real.
class ZR_EXPORT ZrbDate {
 public:
  ZrbDate() = default;  // null
  explicit ZrbDate(double days) : days_(days), null_(false) {}

  static ZrbDate currentDate();
  // Local calendar date and time to a date.
  static ZrbDate fromLocal(int year, int month, int day, int hour = 0, int minute = 0,
                           double second = 0);

  bool isNull() const { return null_; }
  // 0 for a null date.
  double asDouble() const { return null_ ? 0.0 : days_; }

  // Test clock: while set, currentDate() returns what the hook gives. An empty function restores
  // the real clock.
  static void setClockForTesting(std::function<double()> clock);

 private:
  double days_ = 0;
  bool null_ = true;
};

// A real value that may be null (default-constructed): a weight that is not given. A double
// converts to it. Any thread may use its own values.
class ZrbReal {
 public:
  ZrbReal() = default;                                    // null
  ZrbReal(double value) : value_(value), null_(false) {}  // NOLINT: a double is a real value

  bool isNull() const { return null_; }
  // 0 for a null value.
  double asDouble() const { return null_ ? 0.0 : value_; }

 private:
  double value_ = 0;
  bool null_ = true;
};

#endif  // ZORVANEX_ZRB_DATE_H_
