#ifndef ZORVANEX_TESTS_SUPPORT_SCOPED_TEST_CLOCK_H_
#define ZORVANEX_TESTS_SUPPORT_SCOPED_TEST_CLOCK_H_

// The time ZrbDate::currentDate gives while the object lives (a real of days since 1899-12-30);
// the real clock comes back when it goes, also when the case fails part way.
//
//   ScopedTestClock clock(45123.5);   // every date stamped from here on is 45123.5
//   clock.set(45124.0);               // ... and from here on 45124.0

#include "zorvanex/zrb_date.h"

class ScopedTestClock {
 public:
  explicit ScopedTestClock(double now) { set(now); }
  ~ScopedTestClock() { ZrbDate::setClockForTesting({}); }
  ScopedTestClock(const ScopedTestClock&) = delete;
  ScopedTestClock& operator=(const ScopedTestClock&) = delete;

  void set(double now) {
    ZrbDate::setClockForTesting([now] { return now; });
  }
};

#endif  // ZORVANEX_TESTS_SUPPORT_SCOPED_TEST_CLOCK_H_
