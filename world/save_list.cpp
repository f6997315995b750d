// The save list: the two save folders searched for save files, each file's
// trailer checked (its body is not read), the valid ones kept sorted by
// last-write time and name.
#include "world/save_list.h"

#include "core/log.h"
#include "core/path_table.h"
#include "core/text_convert.h"
#include "core/win_file_stream.h"
#include "platform/locale_format.h"
#include "platform/text.h"
#include "world/game_ini_keys.h"

namespace {

// The date and time texts are formatted into buffers of this many units.
constexpr int kDateTextCapacity = 2000;

uint64_t ticksOf(const platform::FILETIME& t) {
  return (uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

platform::FILETIME fileTimeOf(uint64_t ticks) {
  platform::FILETIME t;
  t.dwLowDateTime = uint32_t(ticks);
  t.dwHighDateTime = uint32_t(ticks >> 32);
  return t;
}

std::string lowerCased(std::string text) {
  for (char& c : text) c = platform::toLowerAnsi(c);
  return text;
}

// Whether `a` sorts before `b`: older first, then by name.
bool sortsBefore(const SaveFileInfo& a, const SaveFileInfo& b) {
  if (a.fileTime != b.fileTime) return a.fileTime < b.fileTime;
  return a.name < b.name;
}

}  // namespace

SaveFileInfo::SaveFileInfo(const std::string& saveName, const std::string& filePath,
                           uint64_t time, const std::u16string* title)
    : path(filePath), name(saveName) {
  setFileTime(time);
  if (title) header.title = *title;
}

void SaveFileInfo::setFileTime(uint64_t time) {
  fileTime = time;
  dateText.clear();
  timeText.clear();
  const platform::FILETIME utc = fileTimeOf(time);
  platform::SYSTEMTIME system;
  if (!platform::FileTimeToSystemTime(&utc, &system)) {
    logError("Can't convert file time to system time");
    return;
  }
  platform::FILETIME local;
  platform::SYSTEMTIME shown;
  if (!platform::FileTimeToLocalFileTime(&utc, &local) ||
      !platform::FileTimeToSystemTime(&local, &shown)) {
    shown = system;
  }
  char16_t date[kDateTextCapacity];
  char16_t clock[kDateTextCapacity];
  if (!platform::GetDateFormatW(platform::LOCALE_USER_DEFAULT, 0, &shown, u"dddd d MMMM yyyy",
                                date, kDateTextCapacity) ||
      !platform::GetTimeFormatW(platform::LOCALE_USER_DEFAULT, platform::TIME_NOSECONDS, &shown,
                                nullptr, clock, kDateTextCapacity)) {
    logError("Can't get save file date and time");
    return;
  }
  dateText = date;
  timeText = clock;
}

bool SaveFileList::rebuild() {
  clear();
  if (!g_paths) return true;
  // Both folders are taken before the scan: storing a save name rebuilds
  // the path table's derived slots.
  const std::string preferred = g_paths->get(PATH_SAVE_FOLDER);
  const std::string other = g_paths->get(PATH_SAVE_FOLDER_FIRST);
  scanFolder(preferred);
  // The two slots usually name one folder: it is searched once, so that a
  // broken file is reported once per listing.
  if (lowerCased(other) != lowerCased(preferred)) scanFolder(other);
  return true;
}

const SaveFileInfo* SaveFileList::find(const std::string& saveName) const {
  for (const auto& entry : m_entries) {
    if (entry->name == saveName) return entry.get();
  }
  return nullptr;
}

void SaveFileList::insertSorted(std::unique_ptr<SaveFileInfo> entry) {
  size_t low = 0, high = m_entries.size();
  while (low < high) {
    const size_t mid = (low + high) / 2;
    if (sortsBefore(*m_entries[mid], *entry)) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  if (low < m_entries.size() && m_entries[low]->fileTime == entry->fileTime &&
      m_entries[low]->name == entry->name) {
    return;
  }
  m_entries.insert(m_entries.begin() + std::ptrdiff_t(low), std::move(entry));
}

bool SaveFileList::scanFolder(const std::string& folder) {
  if (folder.empty()) return false;
  const std::string& ext = gameIniKeys().saveFileExt;
  std::string base = folder;
  if (base.back() != '\\') base.push_back('\\');
  platform::WIN32_FIND_DATAA data;
  platform::HANDLE search = platform::FindFirstFileA((base + "*" + ext).c_str(), &data);
  if (search == platform::INVALID_HANDLE_VALUE) return false;
  do {
    if (data.dwFileAttributes & platform::FILE_ATTRIBUTE_DIRECTORY) continue;
    std::string file = data.cFileName;
    const size_t slash = file.find_last_of("\\/");
    if (slash != std::string::npos) file.erase(0, slash + 1);
    const size_t dot = file.find_last_of('.');
    const std::string saveName = lowerCased(dot == std::string::npos ? file : file.substr(0, dot));
    if (saveName.empty() || find(saveName)) continue;

    const std::string path = base + saveName + ext;
    std::u16string title = toWide(saveName);
    g_paths->set(PATH_SAVED_GAME_NAME, saveName);
    uint32_t check = 0;
    {
      // Only the trailer is read: a listing costs a few small reads per
      // save, however large its data. A save whose data was damaged behind
      // an intact trailer is listed; its load refuses it with its line.
      std::unique_ptr<WinFileStream> stream = WinFileStream::openFileForRead(path);
      if (!stream) continue;
      check = readSaveTrailer(*stream, title);
    }
    if (!saveTrailerValid(check)) {
      logSystemError("Ignore broken save file [%s]", path.c_str());
      continue;
    }
    insertSorted(std::make_unique<SaveFileInfo>(saveName, path, ticksOf(data.ftLastWriteTime),
                                                &title));
  } while (platform::FindNextFileA(search, &data));
  platform::FindClose(search);
  return true;
}
