// Calendar arithmetic of the platform layer (proleptic Gregorian, no time
// zones): pure functions without locks or allocation, so the fault handler
// may use them too.
#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace platform {
namespace calendar {

// Days since 1970-01-01 of a civil date (month 1..12, day 1..31).
constexpr int64_t daysFromCivil(int64_t year, unsigned month, unsigned day) {
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const unsigned yoe = unsigned(year - era * 400);
  const unsigned doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + int64_t(doe) - 719468;
}

struct CivilTime {
  int64_t year = 1970;
  unsigned month = 1, day = 1, hour = 0, minute = 0, second = 0, dayOfWeek = 4;
};

// The civil time of a count of seconds since 1970-01-01 00:00:00.
constexpr CivilTime civilFromSeconds(int64_t seconds) {
  int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
  int64_t rest = seconds - days * 86400;
  CivilTime t;
  t.hour = unsigned(rest / 3600);
  t.minute = unsigned(rest / 60 % 60);
  t.second = unsigned(rest % 60);
  t.dayOfWeek = unsigned(days >= -4 ? (days + 4) % 7 : (days + 5) % 7 + 6);
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned doe = unsigned(days - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  t.day = doy - (153 * mp + 2) / 5 + 1;
  t.month = mp < 10 ? mp + 3 : mp - 9;
  t.year = int64_t(yoe) + era * 400 + (t.month <= 2);
  return t;
}

// The calendar fields of a count of seconds since 1970-01-01 00:00:00.
inline SYSTEMTIME systemTimeFromSeconds(int64_t seconds, unsigned milliseconds) {
  CivilTime c = civilFromSeconds(seconds);
  SYSTEMTIME t;
  t.wYear = uint16_t(c.year);
  t.wMonth = uint16_t(c.month);
  t.wDayOfWeek = uint16_t(c.dayOfWeek);
  t.wDay = uint16_t(c.day);
  t.wHour = uint16_t(c.hour);
  t.wMinute = uint16_t(c.minute);
  t.wSecond = uint16_t(c.second);
  t.wMilliseconds = uint16_t(milliseconds);
  return t;
}

constexpr bool isLeapYear(int64_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

constexpr unsigned daysInMonth(int64_t year, unsigned month) {
  constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeapYear(year) ? 29 : kDays[(month - 1) % 12];
}

}  // namespace calendar
}  // namespace platform
