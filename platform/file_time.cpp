// Calendar conversions of file times: 100-ns intervals since 1601-01-01 UTC
// to and from calendar fields, the shift to local time, and the time of the
// running program's file.
#include <ctime>

#include "platform/calendar.h"
#include "platform/files.h"
#include "platform/process.h"

namespace platform {
namespace {

constexpr uint64_t kTicksPerSecond = 10000000;
// Seconds between 1601-01-01 and 1970-01-01.
constexpr int64_t kEpochSeconds = 11644473600;

uint64_t ticksOf(const FILETIME& t) { return (uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; }

FILETIME fileTimeOf(uint64_t ticks) {
  FILETIME t;
  t.dwLowDateTime = uint32_t(ticks);
  t.dwHighDateTime = uint32_t(ticks >> 32);
  return t;
}

}  // namespace

bool FileTimeToSystemTime(const FILETIME* time, SYSTEMTIME* out) {
  if (!time || !out) return false;
  uint64_t ticks = ticksOf(*time);
  if (ticks >= 0x8000000000000000ull) return false;
  int64_t seconds = int64_t(ticks / kTicksPerSecond) - kEpochSeconds;
  *out = calendar::systemTimeFromSeconds(seconds, unsigned(ticks % kTicksPerSecond / 10000));
  return true;
}

bool SystemTimeToFileTime(const SYSTEMTIME* time, FILETIME* out) {
  if (!time || !out) return false;
  const SYSTEMTIME& t = *time;
  if (t.wYear < 1601 || t.wYear > 30827 || t.wMonth < 1 || t.wMonth > 12 || t.wDay < 1 ||
      t.wDay > calendar::daysInMonth(t.wYear, t.wMonth) || t.wHour > 23 || t.wMinute > 59 ||
      t.wSecond > 59 || t.wMilliseconds > 999) {
    return false;
  }
  int64_t days = calendar::daysFromCivil(t.wYear, t.wMonth, t.wDay);
  int64_t seconds = days * 86400 + t.wHour * 3600 + t.wMinute * 60 + t.wSecond + kEpochSeconds;
  *out = fileTimeOf(uint64_t(seconds) * kTicksPerSecond + uint64_t(t.wMilliseconds) * 10000);
  return true;
}

bool FileTimeToLocalFileTime(const FILETIME* time, FILETIME* out) {
  if (!time || !out) return false;
  uint64_t ticks = ticksOf(*time);
  std::time_t when = std::time_t(int64_t(ticks / kTicksPerSecond) - kEpochSeconds);
  std::tm local{};
  if (!localtime_r(&when, &local)) return false;
  int64_t shifted = int64_t(ticks) + int64_t(local.tm_gmtoff) * int64_t(kTicksPerSecond);
  if (shifted < 0) return false;
  *out = fileTimeOf(uint64_t(shifted));
  return true;
}

bool GetExecutableFileTime(FILETIME* write) {
  if (!write) return false;
  char path[4096];
  if (GetModuleFileNameA(nullptr, path, sizeof path) == 0) return false;
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool read = GetFileTime(file, nullptr, nullptr, write);
  CloseHandle(file);
  return read;
}

}  // namespace platform
