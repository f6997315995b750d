// The save list: the valid save files of the two save folders with their
// titles and last-write times, sorted oldest first, each name once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"
#include "world/save_file.h"

struct SaveFileInfo {
  SaveFileInfo(const std::string& name, const std::string& path, uint64_t fileTime,
               const std::u16string* title);

  // Stores the time and formats the date ("dddd d MMMM yyyy") and the time
  // (without seconds) in local time for the user's locale.
  void setFileTime(uint64_t time);

  uint64_t fileTime = 0;
  std::string path;
  // The file name without folder and extension, lower-cased.
  std::string name;
  std::u16string dateText;
  std::u16string timeText;
  SaveHeader header;
};

class SaveFileList {
 public:
  // Clears the list and scans the save folder of path slot 106, then that
  // of slot 104; true.
  bool rebuild();
  // Adds the valid save files of one folder (engine form); false when the
  // folder holds no matching file.
  bool scanFolder(const std::string& folder);
  void clear() { m_entries.clear(); }

  int32_t size() const { return int32_t(m_entries.size()); }
  const SaveFileInfo& at(int32_t i) const { return *m_entries[size_t(i)]; }
  // The entry of that (lower-case) name, or null.
  const SaveFileInfo* find(const std::string& name) const;

 private:
  void insertSorted(std::unique_ptr<SaveFileInfo> entry);

  std::vector<std::unique_ptr<SaveFileInfo>> m_entries;
};
