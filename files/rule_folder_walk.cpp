/*
 * Walks a rule's folder and its subfolders and reports the files that belong to the rule. `walk`
 * lists a folder, sorts the listing, descends into directories and lets `resourceName` decide on
 * each file and derive its name. Matches go to the callback one by one during the walk, so files
 * may already have been reported when the result is false.
 */
#include "files/rule_folder_walk.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/folders.h"
#include "core/log.h"
#include "core/path_parts.h"
#include "core/path_table.h"
#include "platform/files.h"
#include "platform/text.h"

namespace {

constexpr size_t kFolderItemNameMax = 1024;

// Expects a lower-case name, as `walk` passes it, so "CVS" is skipped too. A lone "_" is kept;
// "_old" is not.
bool skippedName(const std::string& name) {
  if (name == "." || name == ".." || name == "cvs" || name == ".svn") return true;
  return name.size() > 1 && name[0] == '_';
}

bool endsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The resource name of a file, or false when the file is not the rule's.
bool resourceName(const std::string& folder, std::string name, const std::string& path,
                  const RuleFolder& rule, std::string& out) {
  // The name is already in lower case, so a rule whose extension or prefix has capitals matches
  // nothing.
  if (!endsWith(name, rule.sourceExtension)) return false;
  if (name[0] == '.') {
    logError("Found invalid resource file at [%s]. Ignore this resource file", path.c_str());
    return false;
  }
  if (!rule.prefix.empty()) {
    if (name.compare(0, rule.prefix.size(), rule.prefix) != 0) return false;
    name.erase(0, rule.prefix.size());
  }
  // Only the last extension goes: "menu.lua" becomes "menu", "a.b.lua" becomes "a.b". A dot in
  // front is left, since cutting there would empty the name.
  size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot != 0) name.resize(dot);
  if (rule.parentLevels > 0) {
    PathParts parts(folder.c_str());
    int first = parts.count() - int(rule.parentLevels);
    std::string joined;
    for (int i = first < 0 ? 0 : first; i < parts.count(); ++i) {
      joined += platform::lowerAnsi(parts.component(i)) + "\\";
    }
    name = joined + name;
  }
  out = name;
  return true;
}

// The folder's items in the order of their names: the host lists them in
// an order of its own, which differs between two copies of one folder.
bool listFolder(const std::string& folder, std::vector<platform::WIN32_FIND_DATAA>& items) {
  platform::WIN32_FIND_DATAA item;
  platform::HANDLE find = platform::FindFirstFileA((folder + "\\*.*").c_str(), &item);
  if (find == platform::INVALID_HANDLE_VALUE) return false;
  do {
    items.push_back(item);
  } while (platform::FindNextFileA(find, &item));
  platform::FindClose(find);
  std::sort(items.begin(), items.end(),
            [](const platform::WIN32_FIND_DATAA& a, const platform::WIN32_FIND_DATAA& b) {
              // Compares bytes, so capitals sort before small letters regardless of the host's
              // locale.
              return std::strcmp(a.cFileName, b.cFileName) < 0;
            });
  return true;
}

bool walk(const std::string& folder, const RuleFolder& rule, uint32_t depth,
          const std::function<void(const FoundResourceFile&)>& onFile) {
  std::vector<platform::WIN32_FIND_DATAA> items;
  if (!listFolder(folder, items)) {
    return logError("Fail collect files data from folder [%s]", folder.c_str());
  }
  bool ok = true;
  for (const platform::WIN32_FIND_DATAA& item : items) {
    std::string diskName = item.cFileName;
    std::string name = platform::lowerAnsi(diskName.substr(0, kFolderItemNameMax));
    // Covers files and folders alike; without it, "." would send the recursion into the same
    // folder again.
    if (skippedName(name)) continue;
    // The path keeps the name as listed on disk; the lower-case form serves for matching and
    // naming only.
    std::string path = joinPath(folder, diskName);
    if (item.dwFileAttributes & platform::FILE_ATTRIBUTE_DIRECTORY) {
      // A subfolder that cannot be listed makes the result false but does not stop the walk over
      // its neighbours.
      if (!walk(path, rule, depth + 1, onFile)) ok = false;
      continue;
    }
    FoundResourceFile found;
    if (!resourceName(folder, name, path, rule, found.name)) continue;
    found.folder = folder;
    found.diskName = diskName;
    found.size = item.nFileSizeLow;
    uint64_t time = (uint64_t(item.ftLastWriteTime.dwHighDateTime) << 32) |
                    item.ftLastWriteTime.dwLowDateTime;
    // Rounded so that the time can be compared with the entry times of a store, which are held to
    // the second.
    found.time = fileTimeRoundToSecond(time);
    found.depth = depth;
    onFile(found);
  }
  return ok;
}

}  // namespace

bool walkRuleFolder(const std::string& folder, const RuleFolder& rule,
                    const std::function<void(const FoundResourceFile&)>& onFile) {
  // Files directly in `folder` get `startDepth` itself, and each level below adds one: from 2, a
  // file in a subfolder has depth 3.
  return walk(folder, rule, rule.startDepth, onFile);
}
