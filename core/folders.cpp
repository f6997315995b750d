/*
 * Answers questions about paths from file attributes and directory entries, and builds missing
 * folders. The existence tests read attributes only, while size and time come from the entry found
 * for the path. File times pass through calendar fields, either to drop the fraction of a second
 * or to become text.
 */
#include "core/folders.h"

#include "core/text_format.h"
#include "platform/files.h"

using namespace platform;

namespace {

bool findFile(const std::string& path, WIN32_FIND_DATAA* data) {
  if (path.empty()) return false;
  HANDLE h = FindFirstFileA(path.c_str(), data);
  if (h == INVALID_HANDLE_VALUE) return false;
  FindClose(h);
  return true;
}

uint64_t ticksOf(const FILETIME& t) { return uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime; }

}  // namespace

bool fileExists(const std::string& path) {
  uint32_t a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool fileExistsAt(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool isFolder(const std::string& path) {
  uint32_t a = GetFileAttributesA(path.c_str());
  // The first test matters: the invalid value has all bits set, the folder bit included, so a
  // missing path would otherwise count as a folder.
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

uint32_t fileSizeOf(const std::string& path) {
  WIN32_FIND_DATAA data;
  return findFile(path, &data) ? data.nFileSizeLow : 0;
}

uint64_t fileTimeOf(const std::string& path) {
  WIN32_FIND_DATAA data;
  return findFile(path, &data) ? fileTimeRoundToSecond(ticksOf(data.ftLastWriteTime)) : 0;
}

uint64_t fileTimeRoundToSecond(uint64_t time) {
  FILETIME in;
  in.dwLowDateTime = uint32_t(time);
  in.dwHighDateTime = uint32_t(time >> 32);
  SYSTEMTIME calendar;
  if (!FileTimeToSystemTime(&in, &calendar)) return time;
  // File times count 100-ns units, so 25,000,000 (2.5 s) becomes 20,000,000.
  calendar.wMilliseconds = 0;
  FILETIME out;
  if (!SystemTimeToFileTime(&calendar, &out)) return time;
  return ticksOf(out);
}

std::string fileTimeCtimeText(uint64_t time) {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  FILETIME utc;
  utc.dwLowDateTime = uint32_t(time);
  utc.dwHighDateTime = uint32_t(time >> 32);
  FILETIME local;
  SYSTEMTIME t;
  if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &t)) return {};
  // Month 1 gives index (1 + 11) % 12 = 0, "Jan", and month 12 gives 11, "Dec".
  return formatText(63, "%.3s %.3s%3d %.2d:%.2d:%.2d %d", kDays[t.wDayOfWeek % 7],
                    kMonths[(t.wMonth + 11) % 12], t.wDay, t.wHour, t.wMinute, t.wSecond, t.wYear);
}

bool createFolders(const PathParts& parts) {
  int n = parts.count();
  // Searches backwards for the deepest level that exists, then creates forwards from there: with
  // four components and only the first present, i stops at 1 and the last loop makes levels 2 and
  // 3. A failure leaves the folders made so far.
  int i = n - 1;
  while (i >= 1 && !fileExistsAt(parts.join(i))) --i;
  // The root of a rooted path plays the part of a drive: it always exists.
  if (i < 1 && !parts.rooted()) return false;
  if (i < 0) i = 0;
  for (++i; i <= n - 1; ++i) {
    if (!CreateDirectoryA(parts.join(i).c_str())) return false;
  }
  return true;
}

bool createFoldersForFile(const std::string& path) { return createFolders(PathParts(path)); }
