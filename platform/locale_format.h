// Dates and times as text for the user's locale: the locale of the host's
// environment (LC_ALL, LC_TIME, LANG), or the "C" locale when that names
// none. Weekday and month names come from it; the texts are UTF-16.
#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace platform {

constexpr uint32_t LOCALE_USER_DEFAULT = 0x0400;
constexpr uint32_t TIME_NOSECONDS = 0x2;

// Formats the date of `time` by a picture: d, dd (day), ddd, dddd (short
// and full weekday name), M, MM (month), MMM, MMMM (short and full month
// name), y, yy (two-digit year), yyyy (year), text in single quotes as it
// stands ('' is a quote), other characters as they stand. A null picture
// uses the locale's date. Writes at most `capacity` units with the
// terminator and returns that count; 0 on failure (a field out of range, a
// small buffer). A null `out` with capacity 0 returns the count needed.
int GetDateFormatW(uint32_t locale, uint32_t flags, const SYSTEMTIME* time,
                   const char16_t* picture, char16_t* out, int capacity);
// Formats the time of `time` in the locale's time form; TIME_NOSECONDS
// leaves the seconds out. The picture must be null. Counts as above.
int GetTimeFormatW(uint32_t locale, uint32_t flags, const SYSTEMTIME* time,
                   const char16_t* picture, char16_t* out, int capacity);

}  // namespace platform
