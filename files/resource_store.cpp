/*
 * Keeps the groups and entries of a resource store and translates between names, positions and
 * file ids. Groups stay sorted by key and entries by name, so new ones are placed by bisection and
 * an id is computed from the two positions. Once a store is filled, `buildNameIndexes` adds a hash
 * index to its groups, which `lookUp` prefers over bisection. Inserting an entry drops the group's
 * index and shifts the positions behind it, so ids and entry pointers should be taken after the
 * filling.
 */
#include "files/resource_store.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "core/log.h"
#include "core/path_parts.h"
#include "files/package_index.h"

// Used for the index in memory only; std::hash promises no equal values between two runs, so a
// hash must not be stored on disk.
uint64_t EntryNameIndex::hashOf(std::string_view name) {
  return uint64_t(std::hash<std::string_view>{}(name));
}

void EntryNameIndex::clear() {
  // Swapping with an empty vector gives the memory back, which `clear` on the vector need not do.
  // An empty slot vector is also the sign for `isBuiltFor` that there is no index.
  if (!m_slots.empty()) std::vector<Slot>().swap(m_slots);
  m_count = 0;
}

void EntryNameIndex::build(const std::vector<ResourceEntry>& entries) {
  // Doubles until at least half of the slots stay free: 8 entries fit in 16 slots, 9 need 32. The
  // power of two lets a mask replace the modulo, and the free slots guarantee that a probe ends.
  size_t capacity = 16;
  while (capacity < entries.size() * 2) capacity *= 2;
  m_slots.assign(capacity, Slot{});
  m_count = entries.size();
  const size_t mask = capacity - 1;
  // Entries go in by position, so among equal names (which a store never
  // holds) the first one is found, as bisection would find it.
  for (size_t i = 0; i < entries.size(); ++i) {
    uint64_t h = hashOf(entries[i].name);
    // The low bits of the hash choose the slot and the upper 32 bits are kept as a tag, so the two
    // tell different things about a name.
    size_t at = size_t(h) & mask;
    while (m_slots[at].position != 0) at = (at + 1) & mask;
    m_slots[at].hash = uint32_t(h >> 32);
    m_slots[at].position = uint32_t(i + 1);
  }
}

int64_t EntryNameIndex::find(const std::vector<ResourceEntry>& entries,
                             std::string_view name) const {
  if (m_slots.empty()) return -1;
  const uint64_t h = hashOf(name);
  const uint32_t tag = uint32_t(h >> 32);
  const size_t mask = m_slots.size() - 1;
  for (size_t at = size_t(h) & mask;; at = (at + 1) & mask) {
    const Slot& slot = m_slots[at];
    // An empty slot ends the probe, as `build` would have put the name there at the latest. The
    // second test keeps a position from reaching past a list shorter than the one indexed.
    if (slot.position == 0 || slot.position > entries.size()) return -1;
    // The tag spares a string comparison for nearly all other names; equal tags prove nothing, so
    // the name itself decides.
    if (slot.hash == tag && std::string_view(entries[slot.position - 1].name) == name) {
      return int64_t(slot.position) - 1;
    }
  }
}

void FilePackageData::clear() {
  m_groups.clear();
}

void FilePackageData::buildNameIndexes() {
  for (ResourceGroup& g : m_groups) g.nameIndex.build(g.entries);
}

// An index whose entry count no longer fits is passed over, and bisection gives the answer from
// the sorted entries.
int64_t FilePackageData::lookUp(const ResourceGroup& group, std::string_view name) {
  if (group.nameIndex.isBuiltFor(group.entries)) return group.nameIndex.find(group.entries, name);
  bool found = false;
  size_t at = findEntry(group, name, &found);
  return found ? int64_t(at) : -1;
}

bool FilePackageData::owns(uint32_t id) const {
  if (id == 0) return false;
  // Multiplied in 64 bits, because a kind of 9 or more times 480,000,000 would wrap in 32.
  uint64_t kindBase = uint64_t(m_storeKind) * kStoreKindSpan;
  if (id < kindBase || id > kindBase + kStoreKindSpan) return false;
  uint64_t rest = id - kindBase;
  uint64_t numberBase = uint64_t(m_storeNumber) * kStoreNumberSpan;
  return rest >= numberBase && rest <= numberBase + kStoreNumberSpan;
}

// Kind 1, number 2, group 3 and entry position 4 give 480,000,000 + 30,000,000 + 300,000 + 5 =
// 510,300,005. Since an id encodes positions, a group or entry inserted ahead of it makes it name
// something else.
uint32_t FilePackageData::makeId(size_t groupIndex, size_t entryIndex) const {
  return m_storeKind * kStoreKindSpan + m_storeNumber * kStoreNumberSpan +
         uint32_t(groupIndex) * kGroupSpan + uint32_t(entryIndex + 1);
}

ResourceEntry* FilePackageData::entry(uint32_t id, ResourceGroup** group) {
  if (!owns(id)) return nullptr;
  // Undoes `makeId`: 510,300,005 in store kind 1, number 2 leaves 300,005, which is group 3 and
  // entry number 5, so position 4. Entry number 0 names nothing. The returned pointer leads into
  // the vector and does not survive an insert.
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
  // The size is given even when the entry is then refused as open or mapped. The state bits are
  // only tested here; setting them is left to the caller.
  if (outSize) *outSize = e->size;
  if (e->state & (ENTRY_OPEN | ENTRY_MAPPED)) {
    logError("Can't open file map [%s]: already opened", e->name.c_str());
    return nullptr;
  }
  return e;
}

int FilePackageData::groupIndexOf(std::string_view extension, std::string_view groupName) const {
  for (size_t i = 0; i < m_groups.size(); ++i) {
    if (m_groups[i].extension == extension && m_groups[i].groupName == groupName) return int(i);
  }
  return -1;
}

int FilePackageData::groupIndexByKey(std::string_view key) const {
  for (size_t i = 0; i < m_groups.size(); ++i) {
    if (m_groups[i].key == key) return int(i);
  }
  return -1;
}

int FilePackageData::groupForKey(const std::string& key, const std::string& prefix,
                                 const std::string& sourceFolder) {
  // A group that exists is returned as it is: its first prefix and source folder stay, and the
  // arguments are ignored.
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
  // Inserting at the sorted place keeps the key order that `findFile` and `fileIdAt` walk in, but
  // moves the later groups up by one index.
  auto at = std::lower_bound(m_groups.begin(), m_groups.end(), key,
                             [](const ResourceGroup& g, const std::string& k) { return g.key < k; });
  auto inserted = m_groups.insert(at, std::move(group));
  return int(inserted - m_groups.begin());
}

// `at` must be the insertion point that `findEntry` gives for this name; another position breaks
// the sort order on which bisection relies.
bool FilePackageData::insertEntry(ResourceGroup& group, size_t at, ResourceEntry entry,
                                  const std::string& what) {
  if (group.entries.size() >= kMaxGroupEntries) {
    return logResourceError("Can't add file [%s]: group [%s] holds %i files already",
                            what.c_str(), group.key.c_str(), int(kMaxGroupEntries));
  }
  group.entries.insert(group.entries.begin() + ptrdiff_t(at), std::move(entry));
  // The positions behind `at` have shifted, so the index would point at wrong entries.
  group.nameIndex.clear();
  return true;
}

size_t FilePackageData::findEntry(const ResourceGroup& group, std::string_view name,
                                  bool* found) {
  const std::vector<ResourceEntry>& entries = group.entries;
  // Packages list their entries sorted, so a name usually goes at the end.
  if (entries.empty() || std::string_view(entries.back().name) < name) {
    if (found) *found = false;
    return entries.size();
  }
  // Finds the first name not less than the wanted one: among "a" and "c", "b" gives position 1 and
  // is not found, "c" gives 1 and is.
  auto at = std::lower_bound(entries.begin(), entries.end(), name,
                             [](const ResourceEntry& e, std::string_view n) {
                               return std::string_view(e.name) < n;
                             });
  if (found) *found = at != entries.end() && std::string_view(at->name) == name;
  return size_t(at - entries.begin());
}

// Texts are compared exactly, so spellings that differ in case get separate indexes. Entries store
// the index, so the order of the list must not change.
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
  // `parentLevels` counts trailing components to drop; at or above their
  // count it drops them all and leaves the root, if any.
  uint32_t count = uint32_t(parts.count());
  int keep = entry.parentLevels >= count ? 0 : int(count - entry.parentLevels);
  PathParts path;
  if (keep > 0) path.split(parts.join(keep).c_str());
  else if (parts.rooted()) path.split("\\");
  path.split((group.prefix + entry.name + (withExtension ? group.extension : "")).c_str());
  return path.join(-1);
}

uint32_t FilePackageData::findFile(const char* extension, const char* name, const char* group) {
  if (!extension || !name) return 0;
  return findFile(std::string_view(extension), std::string_view(name),
                  group ? std::string_view(group) : std::string_view());
}

uint32_t FilePackageData::findFile(std::string_view extension, std::string_view name,
                                   std::string_view group) {
  // An empty name is refused before the search, and 0 is free to mean "not found" because entry
  // numbers start at 1.
  if (name.empty() || m_groups.empty()) return 0;
  if (!group.empty()) {
    int g = groupIndexOf(extension, group);
    if (g < 0) return 0;
    int64_t at = lookUp(m_groups[size_t(g)], name);
    return at >= 0 ? makeId(size_t(g), size_t(at)) : 0;
  }
  for (size_t g = 0; g < m_groups.size(); ++g) {
    if (m_groups[g].extension != extension) continue;
    // Other groups of the same extension are tried until one holds the name, so a name present in
    // two of them resolves to the one with the smaller key.
    int64_t at = lookUp(m_groups[g], name);
    if (at >= 0) return makeId(g, size_t(at));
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
  // With groups of 3 and 2 entries, n = 4 leaves 1 after the first group and names the second
  // entry of the next.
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

// An id without an entry is logged and gives 0, which the caller cannot tell from equal times.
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
