// Calendar conversions of file times and the running program's file time.
#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/process.h"
#include "tests/support/test_support.h"

namespace {

uint64_t ticks(const platform::FILETIME& t) {
  return uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime;
}

platform::FILETIME fileTime(uint64_t v) {
  platform::FILETIME t;
  t.dwLowDateTime = uint32_t(v);
  t.dwHighDateTime = uint32_t(v >> 32);
  return t;
}

}  // namespace

TEST(FileTime, KnownDatesConvertBothWays) {
  struct Case {
    platform::SYSTEMTIME time;
    uint64_t ticks;
  };
  const Case cases[] = {
      {{1601, 1, 1, 1, 0, 0, 0, 0}, 0},
      {{1969, 12, 3, 31, 23, 59, 59, 0}, 116444735990000000ull},
      {{1970, 1, 4, 1, 0, 0, 0, 0}, 116444736000000000ull},
      {{2024, 2, 4, 29, 23, 59, 58, 123}, 133537247981230000ull},
  };
  for (const Case& c : cases) {
    platform::FILETIME ft;
    ASSERT_TRUE(platform::SystemTimeToFileTime(&c.time, &ft));
    EXPECT_EQ(ticks(ft), c.ticks);
    platform::SYSTEMTIME back;
    ASSERT_TRUE(platform::FileTimeToSystemTime(&ft, &back));
    EXPECT_EQ(back.wYear, c.time.wYear);
    EXPECT_EQ(back.wMonth, c.time.wMonth);
    EXPECT_EQ(back.wDayOfWeek, c.time.wDayOfWeek);
    EXPECT_EQ(back.wDay, c.time.wDay);
    EXPECT_EQ(back.wHour, c.time.wHour);
    EXPECT_EQ(back.wMinute, c.time.wMinute);
    EXPECT_EQ(back.wSecond, c.time.wSecond);
    EXPECT_EQ(back.wMilliseconds, c.time.wMilliseconds);
  }
}

TEST(FileTime, ImpossibleTimesAreRefused) {
  const platform::SYSTEMTIME bad[] = {
      {2023, 2, 0, 29, 0, 0, 0, 0},  // not a leap year
      {2024, 13, 0, 1, 0, 0, 0, 0},  {2024, 0, 0, 1, 0, 0, 0, 0},
      {2024, 4, 0, 31, 0, 0, 0, 0},  {1600, 12, 0, 31, 0, 0, 0, 0},
      {2024, 1, 0, 1, 24, 0, 0, 0},  {2024, 1, 0, 1, 0, 60, 0, 0},
      {2024, 1, 0, 1, 0, 0, 60, 0},  {2024, 1, 0, 1, 0, 0, 0, 1000},
  };
  for (const platform::SYSTEMTIME& t : bad) {
    platform::FILETIME ft = fileTime(42);
    EXPECT_FALSE(platform::SystemTimeToFileTime(&t, &ft)) << t.wYear << "-" << t.wMonth << "-" << t.wDay;
    EXPECT_EQ(ticks(ft), 42u);
  }
  platform::FILETIME huge = fileTime(0x8000000000000000ull);
  platform::SYSTEMTIME out;
  EXPECT_FALSE(platform::FileTimeToSystemTime(&huge, &out));
}

TEST(FileTime, LocalTimeShiftsByWholeMinutes) {
  platform::FILETIME utc = fileTime(133537247981230000ull);
  platform::FILETIME local;
  ASSERT_TRUE(platform::FileTimeToLocalFileTime(&utc, &local));
  int64_t shift = int64_t(ticks(local)) - int64_t(ticks(utc));
  EXPECT_EQ(shift % (60 * 10000000ll), 0);
  EXPECT_LE(shift < 0 ? -shift : shift, 15 * 3600 * 10000000ll);
}

// The running program's file time is its file's last-write time, read
// through the path GetModuleFileNameA names.
TEST(FileTime, TheExecutablesTimeIsItsFilesLastWriteTime) {
  TempDir dir;
  dir.writeFile("bin/game", "program");
  platform::HANDLE file =
      platform::CreateFileA(dir.enginePath("bin\\game").c_str(), platform::GENERIC_WRITE, 0,
                            platform::OPEN_EXISTING, 0);
  ASSERT_NE(platform::INVALID_HANDLE_VALUE, file);
  // 2026-12-24 20:47:28 UTC.
  const platform::FILETIME stamp = fileTime(134426188480000000ull);
  ASSERT_TRUE(platform::SetFileTime(file, nullptr, nullptr, &stamp));
  platform::CloseHandle(file);

  platform::test::setModuleFileName(dir.enginePath("bin\\game"));
  platform::FILETIME read;
  EXPECT_TRUE(platform::GetExecutableFileTime(&read));
  EXPECT_EQ(ticks(stamp), ticks(read));
  EXPECT_FALSE(platform::GetExecutableFileTime(nullptr));
  // A program whose file cannot be read has no time.
  platform::test::setModuleFileName(dir.enginePath("bin\\gone"));
  EXPECT_FALSE(platform::GetExecutableFileTime(&read));
  platform::test::setModuleFileName("");
  EXPECT_TRUE(platform::GetExecutableFileTime(&read));  // the test program itself
}
