/*
 * Serves resources straight from files on disk, addressed by id. Collecting runs the numbered
 * rules, walks the folder each one names and records every accepted file as an entry in a group,
 * with its folder index, disk name, size and time. Opening by id then rebuilds the path from the
 * entry and hands out either a stream or a memory map. The entry owns that stream or map, and its
 * state bits refuse a second open until the matching close.
 */
#include "files/loose_store.h"

#include "core/debug_switches.h"
#include "core/folders.h"
#include "core/log.h"
#include "core/path_table.h"
#include "files/package_index.h"
#include "files/resource_rules.h"
#include "files/rule_folder_walk.h"

namespace {
constexpr size_t kSourceFolderMax = 511;
}

FilePackageLinkData::~FilePackageLinkData() { clear(); }

// Views are released while the entries still exist, because the base class's clear comes after.
void FilePackageLinkData::clear() {
  for (ResourceGroup& g : m_groups) {
    for (ResourceEntry& e : g.entries) {
      if (e.view) e.view->release();
    }
  }
  FilePackageData::clear();
}

// The name indexes are built even when a rule failed, so what was collected up to then can still
// be looked up.
bool FilePackageLinkData::collect(ResourceRules& rules) {
  clear();
  bool collected = collectRules(rules);
  buildNameIndexes();
  return collected;
}

bool FilePackageLinkData::collectRules(ResourceRules& rules) {
  for (int n = 0;; ++n) {
    uint32_t startDepth = 0;
    int parentLevels = rules.processFile(n, -1, &startDepth, nullptr);
    // Tested before the sign check, so a skipped rule moves on to the next number instead of
    // ending the loop. Another negative result means the rules are finished, which is success.
    if (parentLevels == RULE_SKIPPED_DEBUG) continue;
    if (parentLevels < 0) return true;
    // A missing source folder just skips its rule, whereas a failed walk below stops the whole
    // collection.
    if (!isFolder(g_paths->get(PATH_RULE_SOURCE_FOLDER))) continue;
    if (!collectFolderFiles(g_paths->get(PATH_RULE_FOLDER), g_paths->get(PATH_RULE_SOURCE_FOLDER),
                            g_paths->get(PATH_RULE_PREFIX),
                            g_paths->get(PATH_RULE_SOURCE_EXTENSION), g_paths->get(PATH_RULE_KEY),
                            uint32_t(parentLevels), startDepth)) {
      return logError("Can't collect folder [%s] from [%s] with mask [%s]",
                      g_paths->c_str(PATH_RULE_FOLDER), g_paths->c_str(PATH_RULE_SOURCE_FOLDER),
                      g_paths->c_str(PATH_RULE_KEY));
    }
  }
}

bool FilePackageLinkData::collectFolderFiles(const std::string& ruleFolder,
                                             const std::string& fullFolder,
                                             const std::string& prefix,
                                             const std::string& extension, const std::string& key,
                                             uint32_t parentLevels, uint32_t startDepth) {
  int g = groupForKey(key, prefix, ruleFolder.substr(0, kSourceFolderMax));
  // A store that holds as many groups as ids can name links nothing more.
  if (g < 0) return true;
  const size_t groupIndex = size_t(g);
  std::string lastFolder;
  uint32_t lastFolderIndex = 0;
  RuleFolder rule{extension, prefix, parentLevels, startDepth};
  return walkRuleFolder(fullFolder, rule, [&](const FoundResourceFile& file) {
    // Consecutive files from one folder share a single index lookup. The empty test covers a first
    // file whose folder is the empty string: it equals the initial lastFolder, yet no folder has
    // been registered.
    if (file.folder != lastFolder || m_folders.empty()) {
      lastFolder = file.folder;
      lastFolderIndex = folderIndex(file.folder);
    }
    ResourceGroup& group = m_groups[groupIndex];
    ResourceEntry e;
    // Only the lookup name is cut, so names that differ beyond the limit count as duplicates. The
    // disk name stays whole for opening the file.
    e.name = file.name.substr(0, kEntryNameMax);
    e.folderIndex = lastFolderIndex;
    e.size = file.size;
    e.time = file.time;
    e.parentLevels = parentLevels;
    e.depth = uint16_t(file.depth);
    e.diskName = file.diskName;
    bool found = false;
    size_t at = findEntry(group, e.name, &found);
    // The first file found under a name wins; later ones are logged and dropped, and the walk goes
    // on.
    if (found) {
      std::string stem = joinPath(file.folder, file.diskName);
      size_t dot = stem.rfind('.');
      // Cuts at the last dot only if no backslash follows it, so a dot in a folder name is left
      // alone.
      if (dot != std::string::npos && stem.find('\\', dot) == std::string::npos) stem.resize(dot);
      std::string first = entryPath(group, group.entries[at], true);
      logResourceError("Found package file duplicate name [%s%s].\n First used at [%s]",
                       stem.c_str(), group.extension.c_str(), first.c_str());
      return;
    }
    insertEntry(group, at, std::move(e), joinPath(file.folder, file.diskName));
  });
}

std::string FilePackageLinkData::diskPath(const ResourceEntry& e) const {
  std::string folder = e.folderIndex < m_folders.size() ? m_folders[e.folderIndex] : std::string();
  return joinPath(folder, e.diskName);
}

// Leaves size untouched when the file is gone, so callers can preset it with the recorded size as
// a fallback.
bool FilePackageLinkData::sizeOnDisk(const ResourceEntry& e, uint32_t& size) const {
  std::string path = diskPath(e);
  if (!fileExists(path)) return false;
  size = fileSizeOf(path);
  return true;
}

// The returned stream belongs to the entry and lives until close, so the caller must not delete
// it. Null means an unknown id, an entry already open or mapped, a read of an empty file, or a
// disk error.
DataStream* FilePackageLinkData::open(uint32_t id, uint32_t* outSize, bool write) {
  ResourceEntry* e = entry(id);
  if (!e) return nullptr;
  if (outSize) {
    *outSize = e->size;
    sizeOnDisk(*e, *outSize);
  }
  if (e->state & (ENTRY_OPEN | ENTRY_MAPPED)) {
    logError("Can't open file [%s]: already opened", e->name.c_str());
    return nullptr;
  }
  std::string path = diskPath(*e);
  // Goes by the recorded size, not the one on disk. Writing is exempt, since an empty file may be
  // about to get content.
  if (!write && e->size == 0) {
    if (debugSwitch(DEBUG_RESOURCE_LOG)) {
      logResource("Try to open empty file [%s]: size = 0 Bytes ", path.c_str());
    }
    return nullptr;
  }
  e->time = fileTimeOf(path);
  e->stream = write ? WinFileStream::openFileForWrite(path) : WinFileStream::openFileForRead(path);
  if (!e->stream) {
    logError("Can't open file [%s]. Disk %s i/o error", path.c_str(), write ? "write" : "read");
    return nullptr;
  }
  e->state |= ENTRY_OPEN | (write ? ENTRY_WRITTEN : 0);
  return e->stream.get();
}

bool FilePackageLinkData::close(uint32_t id) {
  ResourceEntry* e = entry(id);
  if (!e) return false;
  if (!(e->state & ENTRY_OPEN) || !e->stream) {
    return logError("Can't close file [%s]: first open", e->name.c_str());
  }
  // The new size has to be taken before the stream is reset; later reads and maps test it.
  if (e->state & ENTRY_WRITTEN) e->size = uint32_t(e->stream->size());
  e->stream.reset();
  e->state &= ~(ENTRY_OPEN | ENTRY_WRITTEN);
  return true;
}

FileMapView* FilePackageLinkData::openMap(uint32_t id, uint32_t* outSize) {
  ResourceEntry* e = entryToMap(id, outSize);
  if (!e) return nullptr;
  // The file may have changed since it was collected: the map covers what
  // is on disk now, never more.
  uint32_t size = e->size;
  // A recorded size of 0 is not refreshed, so such an entry is refused even if its file has grown
  // since.
  if (size != 0) sizeOnDisk(*e, size);
  if (size == 0) {
    logResource("Try to open empty map to file [%s]: size = 0 Bytes ", e->name.c_str());
    return nullptr;
  }
  if (outSize) *outSize = size;
  std::string path = diskPath(*e);
  auto view = std::make_unique<FileMapView>();
  if (!view->ownMapping().open(path, false)) {
    logError("Can't open map file [%s]", path.c_str());
    return nullptr;
  }
  if (!view->map(0, int32_t(size), nullptr)) {
    logError("Can't map file [%s] to memory", path.c_str());
    view->release();
    return nullptr;
  }
  e->time = fileTimeOf(path);
  // The entry changes hands only after mapping succeeded; a failure above leaves it unmapped and
  // free for another try.
  e->view = std::move(view);
  e->state |= ENTRY_MAPPED;
  return e->view.get();
}

bool FilePackageLinkData::closeMap(uint32_t id) {
  ResourceEntry* e = entry(id);
  if (!e) return false;
  if (!(e->state & ENTRY_MAPPED) || !e->view) {
    return logError("Can't close file map [%s]: first open as map", e->name.c_str());
  }
  // Pointers into the mapped bytes end here, as does the view that openMap returned.
  e->view->release();
  e->view.reset();
  e->state &= ~ENTRY_MAPPED;
  return true;
}
