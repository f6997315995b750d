// Dates and times as text for the user's locale. The tests run in the "C"
// locale, whose names are the English ones.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/locale_format.h"

namespace {

// 2026-12-17 14:05:09, a Thursday.
platform::SYSTEMTIME sample() {
  platform::SYSTEMTIME t;
  t.wYear = 2026;
  t.wMonth = 12;
  t.wDayOfWeek = 4;
  t.wDay = 7;
  t.wHour = 14;
  t.wMinute = 5;
  t.wSecond = 9;
  return t;
}

std::u16string date(const char16_t* picture, const platform::SYSTEMTIME& t = sample()) {
  char16_t out[200];
  const int n = platform::GetDateFormatW(platform::LOCALE_USER_DEFAULT, 0, &t, picture, out, 200);
  return n > 0 ? std::u16string(out, size_t(n - 1)) : u"<failed>";
}

std::string narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

}  // namespace

TEST(LocaleFormat, DatePictures) {
  const struct {
    const char16_t* picture;
    const char* expected;
  } cases[] = {
      {u"dddd d MMMM yyyy", "Thursday 7 December 2026"},
      {u"ddd dd MMM yy", "Thu 07 Dec 26"},
      {u"d.M.y", "7.12.26"},
      {u"MM/dd/yyyy", "12/07/2026"},
      {u"'day' d 'of' MMMM", "day 7 of December"},
      {u"'it''s' yyyy", "it's 2026"},
      {u"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, narrow(date(c.picture))) << c.expected;
}

TEST(LocaleFormat, TimeWithAndWithoutSeconds) {
  const platform::SYSTEMTIME t = sample();
  char16_t out[64];
  int n = platform::GetTimeFormatW(platform::LOCALE_USER_DEFAULT, platform::TIME_NOSECONDS, &t,
                                   nullptr, out, 64);
  ASSERT_GT(n, 0);
  EXPECT_EQ("14:05", narrow(std::u16string(out, size_t(n - 1))));
  n = platform::GetTimeFormatW(platform::LOCALE_USER_DEFAULT, 0, &t, nullptr, out, 64);
  ASSERT_GT(n, 0);
  EXPECT_EQ("14:05:09", narrow(std::u16string(out, size_t(n - 1))));
}

TEST(LocaleFormat, CountsBuffersAndRefusals) {
  const platform::SYSTEMTIME t = sample();
  // Capacity 0 asks for the length with its terminator.
  EXPECT_EQ(25, platform::GetDateFormatW(platform::LOCALE_USER_DEFAULT, 0, &t,
                                         u"dddd d MMMM yyyy", nullptr, 0));
  char16_t small[10];
  EXPECT_EQ(0, platform::GetDateFormatW(platform::LOCALE_USER_DEFAULT, 0, &t, u"dddd d MMMM yyyy",
                                        small, 10));
  platform::SYSTEMTIME bad = t;
  bad.wMonth = 13;
  EXPECT_EQ(u"<failed>", date(u"d", bad));
  bad = t;
  bad.wDayOfWeek = 7;
  EXPECT_EQ(u"<failed>", date(u"dddd", bad));
  EXPECT_EQ(0, platform::GetDateFormatW(platform::LOCALE_USER_DEFAULT, 0, nullptr, u"d", small, 10));
  // A time takes no picture.
  EXPECT_EQ(0, platform::GetTimeFormatW(platform::LOCALE_USER_DEFAULT, 0, &t, u"HH", small, 10));
}
