/*
 * Tells folders from files by a path's platform attributes and builds a folder chain one prefix at
 * a time, from the root down, because a folder can only be created inside an existing one.
 */
#include "files/folders.h"

#include "platform/files.h"

using namespace platform;

bool folderExists(const std::string& path) {
  uint32_t a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool fileExists(const std::string& path) {
  uint32_t a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool createFolders(const std::string& path) {
  if (path.empty()) return false;
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '\\' || path[i] == '/') {
      std::string part = path.substr(0, i);
      // A bare drive such as "C:" is skipped, as it can't be created.
      if (part.size() == 2 && part[1] == ':') continue;
      if (!folderExists(part)) CreateDirectoryA(part.c_str());
    }
  }
  return folderExists(path);
}

bool createFoldersForFile(const std::string& path) {
  size_t cut = path.find_last_of("\\/");
  if (cut == std::string::npos || cut == 0) return true;
  return createFolders(path.substr(0, cut));
}
