/*
 * Turns calendar fields and the current time into day numbers counted from 1899-12-30, with the
 * time of day as the fraction. The current time comes from a test hook if one is installed, else
 * from the system clock in local time. Both clock paths share one mutex-guarded hook.
 */
#include "zorvanex/zrb_date.h"

#include <time.h>

#include <chrono>
#include <mutex>

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date; months outside 1..12 roll into the
// neighbouring years and days outside the month run on linearly.
int64_t daysFromCivil(int64_t year, int64_t month, int64_t day) {
  // Month 13 of 2023 becomes month 1 of 2024, and month 0 the December before.
  year += (month - 1 >= 0 ? (month - 1) / 12 : (month - 12) / 12);
  month = ((month - 1) % 12 + 12) % 12 + 1;
  // Years are counted from March, which puts the leap day at the year's end; January and February
  // belong to the previous year.
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  // For 1970-01-01 the era is 4 and dayOfEra 135080, so 584388 + 135080 - 719468 = 0.
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

const int64_t kEpochDays = daysFromCivil(1899, 12, 30);

struct Clock {
  std::mutex mutex;
  std::function<double()> hook;
};

Clock& testClock() {
  static Clock* c = new Clock();  // outlives static destructors that may still stamp dates
  return *c;
}

}  // namespace

ZrbDate ZrbDate::fromLocal(int year, int month, int day, int hour, int minute, double second) {
  // Noon on 1900-01-01 gives 2 days plus 0.5, so 2.5.
  const double days = static_cast<double>(daysFromCivil(year, month, day) - kEpochDays);
  return ZrbDate(days + (hour * 3600.0 + minute * 60.0 + second) / 86400.0);
}

ZrbDate ZrbDate::currentDate() {
  {
    Clock& c = testClock();
    std::function<double()> hook;
    {
      std::lock_guard lock(c.mutex);
      // Copied so that the hook runs without the lock and may itself call setClockForTesting.
      hook = c.hook;
    }
    if (hook) return ZrbDate(hook());
  }
  const auto now = std::chrono::system_clock::now();
  const time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                          now - std::chrono::system_clock::from_time_t(seconds))
                          .count();
  struct tm local {};
  localtime_r(&seconds, &local);
  return fromLocal(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                   local.tm_min, local.tm_sec + static_cast<double>(micros) / 1e6);
}

// An empty function brings the system clock back.
void ZrbDate::setClockForTesting(std::function<double()> hook) {
  Clock& c = testClock();
  std::lock_guard lock(c.mutex);
  c.hook = std::move(hook);
}
