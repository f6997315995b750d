/*
 * Loads package indexes into groups of entries and hands out an entry's bytes as a stream or a
 * mapped view. Loading has two passes: loadSets reads the indexes and fills m_packages, then merge
 * turns records into entries, checking them against package sizes known by then. Later, open and
 * openMap go from an entry's package and set numbers to its Package. A package has one shared
 * stream, so one of its files can be open that way at a time, while several can be mapped at once.
 */
#include "files/package_store.h"

#include <algorithm>

#include "core/debug_switches.h"
#include "core/field_io.h"
#include "core/folders.h"
#include "core/log.h"
#include "core/memory_stream.h"
#include "core/path_table.h"
#include "core/text_format.h"
#include "files/file_database.h"
#include "files/package_index.h"
#include "files/resource_rules.h"

FilePackageDBData::~FilePackageDBData() { clear(); }

// Pointers handed out by open and openMap are dead after this, since the streams and views they
// point to are destroyed here.
void FilePackageDBData::clear() {
  // Views go back to their package mappings before the mappings close.
  for (ResourceGroup& g : m_groups) {
    for (ResourceEntry& e : g.entries) {
      if (!e.view) continue;
      e.view->unmap();
      e.view.reset();
    }
  }
  FilePackageData::clear();
  for (auto& sets : m_packages) {
    for (Package& p : sets) {
      if (p.mapping) p.mapping->release();
    }
  }
  m_packages.clear();
  m_folders.clear();
  m_currentSet = -1;
}

Package* FilePackageDBData::package(int index, int set) {
  if (index < 0 || size_t(index) >= m_packages.size()) return nullptr;
  std::vector<Package>& sets = m_packages[size_t(index)];
  if (set < 0 || size_t(set) >= sets.size()) return nullptr;
  return &sets[size_t(set)];
}

int32_t Package::readIndex(MemoryStream& header, DataStream& file) {
  sectionCount = 0;
  folders.clear();
  header.releaseBuffer();
  fileSize = uint32_t(file.size());
  // Without this test the `- 4` below would wrap for a tiny file and let a wild offset through.
  if (file.size() < 4) {
    logError("Fail read package header [%s]", path.c_str());
    return -1;
  }
  FieldReader r(file);
  file.seek(4, 2);
  // The offset may be at most the size less its own four bytes: 996 in a file of 1000.
  if (!r.u32(indexOffset) || indexOffset > uint32_t(file.size()) - 4 ||
      !file.seekTo(int32_t(indexOffset))) {
    logError("Fail read package header [%s]", path.c_str());
    return -1;
  }
  bool headerRead = FileDatabase::readBlock(header, file, false);
  if (!headerRead) logError("Fail read package header [%s]", path.c_str());
  int32_t afterHeader = file.tell();
  MemoryStream data;
  if (!FileDatabase::readBlock(data, file, false)) {
    logError("Fail read package data [%s]", path.c_str());
    return -1;
  }
  r.add(file.tell() - afterHeader);
  data.seekTo(0);
  std::string error;
  if (readIndexFolders(data, sectionCount, folders, error) < 0) {
    logError("Invalid package index [%s]: %s", path.c_str(), error.c_str());
    sectionCount = 0;
    folders.clear();
    return -1;
  }
  header.seekTo(0);
  return headerRead ? r.result() : -1;
}

bool FilePackageDBData::load(ResourceRules& rules, bool keepRoot) {
  std::vector<ReadIndex> indexes;
  bool loaded = loadSets(rules, keepRoot, indexes);
  // Indexes come in set order, then package order, and merging in that order is what lets a later
  // one override. What was read before a failed open is merged too.
  for (ReadIndex& index : indexes) {
    merge(index.sections, *package(index.packageIndex, index.setNumber));
  }
  buildNameIndexes();
  return loaded;
}

bool FilePackageDBData::loadSets(ResourceRules& rules, bool keepRoot,
                                 std::vector<ReadIndex>& indexes) {
  m_currentSet = -1;
  // Set 0 has an empty suffix, set 1 the suffix "1"; the first set without a single file ends the
  // search.
  for (int set = 0;; ++set) {
    ++m_currentSet;
    g_paths->set(PATH_RULES_SET_SUFFIX, set == 0 ? std::string() : formatText(32, "%i", set));
    bool found = false;
    for (int g = 0;; ++g) {
      int r = rules.processFile(-1, g, nullptr, nullptr);
      // A skipped rule still uses up its number, so the packages after it keep their index.
      if (r == RULE_SKIPPED_DEBUG) continue;
      if (r < 0) break;
      if (!keepRoot) g_paths->set(PATH_RULES_ROOT, g_paths->get(PATH_RULES_MAIN_ROOT));
      std::string path = g_paths->get(PATH_RULE_PACKAGE_PATH);
      if (!fileExists(path)) continue;
      // Set before the index is read, so a set whose indexes are all unreadable still counts and
      // the next one is looked for.
      found = true;
      if (debugSwitch(DEBUG_RESOURCE_LOG)) logResource("Load package [%s]", path.c_str());
      if (size_t(g) >= m_packages.size()) m_packages.resize(size_t(g) + 1);
      std::vector<Package>& sets = m_packages[size_t(g)];
      // If package 2 first appears in set 1, its set 0 becomes a placeholder, and `sets[set]`
      // stays a valid lookup.
      while (sets.size() <= size_t(set)) {
        sets.emplace_back();
        sets.back().path = "dummy";
        sets.back().placeholder = true;
      }
      Package& p = sets[size_t(set)];
      p.path = path;
      p.placeholder = false;
      std::unique_ptr<WinFileStream> file = WinFileStream::openFileForRead(path);
      if (!file) return logError("Can't open package [%s] file", path.c_str());
      MemoryStream header;
      // The package stays registered with its path and size, so records in other indexes can still
      // name it.
      if (p.readIndex(header, *file) < 0) continue;
      ReadIndex index;
      index.packageIndex = g;
      index.setNumber = set;
      std::string error;
      if (readIndexSections(header, p.sectionCount, index.sections, error) < 0) {
        logError("Invalid package index [%s]: %s", path.c_str(), error.c_str());
        continue;
      }
      indexes.push_back(std::move(index));
    }
    // Takes back the increment for the empty set: with sets 0 and 1 present the loop stops at 2
    // and leaves 1; with none it leaves -1.
    if (!found) {
      --m_currentSet;
      return true;
    }
    // Entries record their set in one byte.
    if (set == 255) return true;
  }
}

namespace {

// Room for `more` entries in a group: at least what the section brings,
// and never less than doubling, so that many small sections stay linear.
void reserveEntries(ResourceGroup& group, size_t more) {
  size_t want = group.entries.size() + std::min(more, kMaxGroupEntries);
  if (want <= group.entries.capacity()) return;
  // A full group of 100 that gets 5 more reserves 200, not 105.
  group.entries.reserve(std::max(want, group.entries.capacity() * 2));
}

}  // namespace

const char* FilePackageDBData::refusal(const PackageIndexEntry& record, const Package& package) {
  if (record.name.size() > kEntryNameMax) return "name longer than 63 characters";
  if (record.folderIndex >= package.folders.size()) return "folder outside the folder list";
  // A package or set outside the lists, or a placeholder, has no bytes to
  // check; opening such an entry fails with its own message.
  const Package* named = this->package(record.packageIndex, record.setNumber);
  // The sum is made in 64 bits: offset 4294967280 with size 32 would wrap to 16 in 32 bits and
  // pass.
  if (named && !named->placeholder && uint64_t(record.offset) + record.size > named->fileSize) {
    return "bytes outside the package file";
  }
  return nullptr;
}

void FilePackageDBData::merge(std::vector<PackageSection>& sections, const Package& package) {
  // The store's index of each folder of the package, found when an entry
  // first names it, so the store's folder table grows in entry order.
  std::vector<int64_t> storeFolders(package.folders.size(), -1);
  for (PackageSection& section : sections) {
    SectionGroups groups;
    groups.overridden = groupIndexOf(section.extension, section.groupName);
    groups.keyed = groupIndexByKey(section.key);
    groups.remaining = section.entries.size();
    if (groups.keyed >= 0) reserveEntries(m_groups[size_t(groups.keyed)], groups.remaining);
    for (PackageIndexEntry& record : section.entries) {
      if (const char* refused = refusal(record, package)) {
        logResourceError("Can't add package file [%s] from [%s]: %s",
                         record.name.substr(0, kEntryNameMax).c_str(), package.path.c_str(),
                         refused);
        // Refused records are counted off too, so that a group created later in the section
        // reserves room for just the entries still to come.
        --groups.remaining;
        continue;
      }
      int64_t& storeFolder = storeFolders[record.folderIndex];
      if (storeFolder < 0) storeFolder = folderIndex(package.folders[record.folderIndex]);
      ResourceEntry e;
      e.name = std::move(record.name);
      e.packageIndex = record.packageIndex;
      e.setNumber = record.setNumber;
      e.folderIndex = uint32_t(storeFolder);
      e.offset = record.offset;
      e.size = record.size;
      e.parentLevels = record.parentLevels;
      e.reserved = record.reserved;
      e.time = record.time;
      mergeEntry(section, std::move(e), groups);
      --groups.remaining;
    }
  }
}

// Overriding looks in the first group of the extension and group name, while a new entry goes to
// the group of the key; the two may differ. A hit in the first replaces the whole record in place,
// which keeps its position.
void FilePackageDBData::mergeEntry(const PackageSection& section, ResourceEntry entry,
                                   SectionGroups& groups) {
  bool found = false;
  size_t at = 0;
  bool searched = false;  // `at` is the insertion point in the overridden group
  if (groups.overridden >= 0) {
    ResourceGroup& group = m_groups[size_t(groups.overridden)];
    at = findEntry(group, entry.name, &found);
    if (found) {
      group.entries[at] = std::move(entry);
      return;
    }
    searched = true;
  }
  if (groups.keyed < 0) {
    groups.keyed = groupForKey(section.key, section.prefix, std::string());
    if (groups.keyed < 0) return;
    // The new group moved the ones after it and may itself be the first of
    // the section's extension and group name from now on.
    groups.overridden = groupIndexOf(section.extension, section.groupName);
    searched = false;
    reserveEntries(m_groups[size_t(groups.keyed)], groups.remaining);
  }
  ResourceGroup& group = m_groups[size_t(groups.keyed)];
  if (!searched || groups.overridden != groups.keyed) at = findEntry(group, entry.name, &found);
  // A hit here is not in the overriding group, so the name already registered stands and the new
  // entry is refused.
  if (found) {
    logResourceError("Can't add package file [%s]: Already registered", entry.name.c_str());
    return;
  }
  // Copied first, because moving the entry may empty its name before insertEntry has used it.
  std::string name = entry.name;
  insertEntry(group, at, std::move(entry), name);
}

DataStream* FilePackageDBData::open(uint32_t id, uint32_t* outSize, bool write) {
  ResourceEntry* e = entry(id);
  if (!e) return nullptr;
  // Filled in before the checks below, so a caller must judge success by the pointer, not by the
  // size.
  if (outSize) *outSize = e->size;
  if (write) {
    logError("Can't write to package from default resources APi");
    return nullptr;
  }
  if (e->state & (ENTRY_OPEN | ENTRY_MAPPED)) {
    logError("Can't open file [%s]: already opened", e->name.c_str());
    return nullptr;
  }
  Package* p = package(e->packageIndex, e->setNumber);
  if (!p) {
    logResourceError("Open: Can't access package [%i:%i] interface", e->packageIndex,
                     e->setNumber);
    return nullptr;
  }
  // The stream has one position, and a second file would move it under the first reader.
  if (p->state & ENTRY_OPEN) {
    logError("Can't open package [%s] file [%s]: already opened", p->path.c_str(),
             e->name.c_str());
    return nullptr;
  }
  if (!p->stream) {
    // A placeholder's "dummy" is never looked for on disk.
    if (!p->placeholder) p->stream = WinFileStream::openFileForRead(p->path);
    if (!p->stream) {
      logError("Can't open package file [%s]", p->path.c_str());
      return nullptr;
    }
  }
  // The caller gets the package's own stream placed at the file's first byte, so it must count
  // `outSize` bytes itself: what follows them belongs to the package, not the file. The package
  // keeps ownership.
  if (!p->stream->seekTo(int32_t(e->offset))) {
    logError("Can't open package [%s] file [%s]: offset +%u with size %u bytes", p->path.c_str(),
             e->name.c_str(), e->offset, e->size);
    return nullptr;
  }
  p->state |= ENTRY_OPEN;
  e->state |= ENTRY_OPEN;
  return p->stream.get();
}

bool FilePackageDBData::close(uint32_t id) {
  ResourceEntry* e = entry(id);
  if (!e) return false;
  if (!(e->state & ENTRY_OPEN)) return logError("Can't close file [%s]: first open", e->name.c_str());
  Package* p = package(e->packageIndex, e->setNumber);
  if (!p) {
    return logError("Close: Can't access package [%i:%i] interface", e->packageIndex,
                    e->setNumber);
  }
  // Cleared before the package is tested, so the entry can be opened again even when the package's
  // flag is missing. The stream itself stays for the next open.
  e->state &= ~ENTRY_OPEN;
  if (!(p->state & ENTRY_OPEN)) {
    return logError("Can't close package [%s] file [%s]: first open", p->path.c_str(),
                    e->name.c_str());
  }
  p->state &= ~ENTRY_OPEN;
  return true;
}

FileMapView* FilePackageDBData::openMap(uint32_t id, uint32_t* outSize) {
  ResourceEntry* e = entryToMap(id, outSize);
  if (!e) return nullptr;
  if (e->size == 0) {
    logResource("Try to open empty map to file [%s]: size = 0 Bytes ", e->name.c_str());
    return nullptr;
  }
  Package* p = package(e->packageIndex, e->setNumber);
  if (!p) {
    logError("OpenMap: Can't access package [%i:%i] interface", e->packageIndex, e->setNumber);
    return nullptr;
  }
  if (p->mapping && p->mapping->writeMode()) p->mapping->release();
  if (!p->mapping || !p->mapping->isOpen()) {
    if (!p->mapping) p->mapping = std::make_unique<FileMapping>();
    if (p->placeholder || !p->mapping->open(p->path, false)) {
      logError("Can't open mapping package file [%s]", p->path.c_str());
      return nullptr;
    }
    // The whole package stays mapped with the mapping, so that a file's view
    // is a range of it; when the system refuses, each view maps its own.
    p->mapping->mapWholeFile();
  }
  auto view = std::make_unique<FileMapView>();
  if (!view->map(e->offset, int32_t(e->size), p->mapping.get())) {
    logError("Can't open mapping to package [%s] file [%s]: offset +%i with size %i bytes",
             p->path.c_str(), e->name.c_str(), int(e->offset), int(e->size));
    return nullptr;
  }
  // The entry owns the view; the returned pointer lasts until closeMap or clear. The package's
  // state is not touched, so its other files can be mapped or streamed meanwhile.
  e->view = std::move(view);
  e->state |= ENTRY_MAPPED;
  return e->view.get();
}

bool FilePackageDBData::closeMap(uint32_t id) {
  ResourceEntry* e = entry(id);
  if (!e) return false;
  if (!(e->state & ENTRY_MAPPED)) {
    return logError("Can't close file map [%s]: first open as map", e->name.c_str());
  }
  Package* p = package(e->packageIndex, e->setNumber);
  if (!p) {
    return logError("CloseMap: Can't access package [%i:%i] interface", e->packageIndex,
                    e->setNumber);
  }
  if (!e->view) return logError("Fail close map to [%s]: map has NULL ptr", e->name.c_str());
  e->state &= ~ENTRY_MAPPED;
  // The flag is already off and the view is dropped as well, so the entry can be mapped again
  // although this call reports failure.
  if (!e->view->isMapped()) {
    e->view.reset();
    return logError("Can't unmap package [%s] file [%s]: file not mapped before", p->path.c_str(),
                    e->name.c_str());
  }
  // Just the file's view goes; the package mapping stays open for later files until clear.
  e->view->unmap();
  e->view.reset();
  return true;
}
