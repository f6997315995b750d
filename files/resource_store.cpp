#include "files/resource_store.h"

#include <algorithm>
#include <cstring>

#include "core/log.h"
#include "core/path_parts.h"
#include "files/package_index.h"

void FilePackageData::clear() {
  m_groups.clear();
}

bool FilePackageData::owns(uint32_t id) const {
  if (id == 0) return false;
  uint64_t kindBase = uint64_t(m_storeKind) * kStoreKindSpan;
  if (id < kindBase || id > kindBase + kStoreKindSpan) return false;
  uint64_t rest = id - kindBase;
  uint64_t numberBase = uint64_t(m_storeNumber) * kStoreNumberSpan;
  return rest >= numberBase && rest <= numberBase + kStoreNumberSpan;
}

uint32_t FilePackageData::makeId(size_t groupIndex, size_t entryIndex) const {
  return m_storeKind * kStoreKindSpan + m_storeNumber * kStoreNumberSpan +
         uint32_t(groupIndex) * kGroupSpan + uint32_t(entryIndex + 1);
}

ResourceEntry* FilePackageData::entry(uint32_t id, ResourceGroup** group) {
  if (!owns(id)) return nullptr;
  uint32_t rest = id - m_storeKind * kStoreKindSpan - m_storeNumber * kStoreNumberSpan;
  size_t groupIndex = rest / kGroupSpan;
  size_t entryNumber = rest % kGroupSpan;
  if (entryNumber == 0 || groupIndex >= m_groups.size()) return nullptr;
  ResourceGroup& g = m_groups[groupIndex];
  if (entryNumber > g.entries.size()) return nullptr;
  if (group) *group = &g;
  return &g.entries[entryNumber - 1];
}

ResourceEntry* FilePackageData::entryToMap(uint32_t id, uint32_t* outSize) {
  ResourceEntry* e = entry(id);
  if (!e) return nullptr;
  if (outSize) *outSize = e->size;
  if (e->state & (ENTRY_OPEN | ENTRY_MAPPED)) {
    logError("Can't open file map [%s]: already opened", e->name.c_str());
    return nullptr;
  }
  return e;
}

int FilePackageData::groupIndexOf(const std::string& extension,
                                  const std::string& groupName) const {
  for (size_t i = 0; i < m_groups.size(); ++i) {
    if (m_groups[i].extension == extension && m_groups[i].groupName == groupName) return int(i);
  }
  return -1;
}

int FilePackageData::groupIndexByKey(const std::string& key) const {
  for (size_t i = 0; i < m_groups.size(); ++i) {
    if (m_groups[i].key == key) return int(i);
  }
  return -1;
}

int FilePackageData::groupForKey(const std::string& key, const std::string& prefix,
                                 const std::string& sourceFolder) {
  int found = groupIndexByKey(key);
  if (found >= 0) return found;
  if (m_groups.size() >= kMaxStoreGroups) {
    logResourceError("Can't add group [%s]: a store holds at most %i groups", key.c_str(),
                     int(kMaxStoreGroups));
    return -1;
  }
  ResourceGroup group;
  group.key = key;
  splitKey(key, group.extension, group.groupName);
  group.prefix = prefix;
  group.sourceFolder = sourceFolder;
  group.entries.reserve(512);
  auto at = std::lower_bound(m_groups.begin(), m_groups.end(), key,
                             [](const ResourceGroup& g, const std::string& k) { return g.key < k; });
  auto inserted = m_groups.insert(at, std::move(group));
  return int(inserted - m_groups.begin());
}

bool FilePackageData::insertEntry(ResourceGroup& group, size_t at, ResourceEntry entry,
                                  const std::string& what) {
  if (group.entries.size() >= kMaxGroupEntries) {
    return logResourceError("Can't add file [%s]: group [%s] holds %i files already",
                            what.c_str(), group.key.c_str(), int(kMaxGroupEntries));
  }
  group.entries.insert(group.entries.begin() + ptrdiff_t(at), std::move(entry));
  return true;
}

size_t FilePackageData::findEntry(const ResourceGroup& group, const std::string& name,
                                  bool* found) {
  auto at = std::lower_bound(group.entries.begin(), group.entries.end(), name,
                             [](const ResourceEntry& e, const std::string& n) {
                               return e.name < n;
                             });
  if (found) *found = at != group.entries.end() && at->name == name;
  return size_t(at - group.entries.begin());
}

uint32_t FilePackageData::folderIndex(const std::string& folder) {
  for (size_t i = 0; i < m_folders.size(); ++i) {
    if (m_folders[i] == folder) return uint32_t(i);
  }
  m_folders.push_back(folder);
  return uint32_t(m_folders.size() - 1);
}

bool FilePackageData::filePath(std::string& out, uint32_t id, bool withExtension) {
  ResourceGroup* group = nullptr;
  ResourceEntry* e = entry(id, &group);
  if (!e) return false;
  out = entryPath(*group, *e, withExtension);
  return true;
}

std::string FilePackageData::entryPath(const ResourceGroup& group, const ResourceEntry& entry,
                                       bool withExtension) const {
  PathParts parts;
  if (entry.folderIndex < m_folders.size()) parts.split(m_folders[entry.folderIndex].c_str());
  int keep = parts.count() - int(entry.parentLevels);
  PathParts path;
  if (keep > 0) path.split(parts.join(keep).c_str());
  path.split((group.prefix + entry.name + (withExtension ? group.extension : "")).c_str());
  return path.join(-1);
}

uint32_t FilePackageData::findFile(const char* extension, const char* name, const char* group) {
  if (!extension || !name || !*name) return 0;
  std::string wanted = name;
  bool found = false;
  if (group && *group) {
    int g = groupIndexOf(extension, group);
    if (g < 0) return 0;
    size_t at = findEntry(m_groups[size_t(g)], wanted, &found);
    return found ? makeId(size_t(g), at) : 0;
  }
  for (size_t g = 0; g < m_groups.size(); ++g) {
    if (m_groups[g].extension != extension) continue;
    size_t at = findEntry(m_groups[g], wanted, &found);
    if (found) return makeId(g, at);
  }
  return 0;
}

int FilePackageData::countFiles(const char* extension, const char* group) {
  if (!extension) return 0;
  if (group && *group) {
    int g = groupIndexOf(extension, group);
    return g < 0 ? 0 : int(m_groups[size_t(g)].entries.size());
  }
  int total = 0;
  for (const ResourceGroup& g : m_groups) {
    if (g.extension == extension) total += int(g.entries.size());
  }
  return total;
}

uint32_t FilePackageData::fileIdAt(const char* extension, int n, const char* group) {
  if (!extension || n < 0) return 0;
  if (group && *group) {
    int g = groupIndexOf(extension, group);
    if (g < 0 || size_t(n) >= m_groups[size_t(g)].entries.size()) return 0;
    return makeId(size_t(g), size_t(n));
  }
  size_t rest = size_t(n);
  for (size_t g = 0; g < m_groups.size(); ++g) {
    if (m_groups[g].extension != extension) continue;
    if (rest < m_groups[g].entries.size()) return makeId(g, rest);
    rest -= m_groups[g].entries.size();
  }
  return 0;
}

uint32_t FilePackageData::fileSize(uint32_t id) {
  ResourceEntry* e = entry(id);
  return e ? e->size : 0;
}

int FilePackageData::compareFiles(uint32_t id1, uint32_t id2) {
  ResourceEntry* a = entry(id1);
  if (!a) {
    logResourceError("\n\n\n\nInvalid file index f1\n\n\n\n");
    return 0;
  }
  ResourceEntry* b = entry(id2);
  if (!b) {
    logResourceError("\n\n\n\nInvalid file index f2\n\n\n\n");
    return 0;
  }
  int64_t ta = int64_t(a->time);
  int64_t tb = int64_t(b->time);
  return ta == tb ? 0 : (ta > tb ? 1 : -1);
}
