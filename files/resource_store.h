// The two resource stores behind one interface: the packed store (package
// files) and the loose store (linked folders). A store sorts its files into
// groups named by an extension and a group name and hands out file ids that
// encode the store, the group and the entry:
//   id = storeKind * 480,000,000 + storeNumber * 15,000,000
//        + groupIndex * 100,000 + entryNumber (from 1)
// so a store holds at most 150 groups of at most 99,999 entries each; a file
// beyond those limits is refused when it is added, since no id could name it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_mapping.h"
#include "core/win_file_stream.h"

class DataStream;

constexpr uint32_t kStoreKindSpan = 480000000;
constexpr uint32_t kStoreNumberSpan = 15000000;
constexpr uint32_t kGroupSpan = 100000;
constexpr size_t kMaxStoreGroups = kStoreNumberSpan / kGroupSpan;  // 150
constexpr size_t kMaxGroupEntries = kGroupSpan - 1;                // 99,999

// Entry state bits.
constexpr uint32_t ENTRY_MAPPED = 0x4;
constexpr uint32_t ENTRY_OPEN = 0x8;
constexpr uint32_t ENTRY_WRITTEN = 0x10;

// One file of a store. The packed store uses the package fields, the loose
// store the depth and its own stream.
struct ResourceEntry {
  std::string name;  // at most 63 characters, no prefix, no extension
  uint32_t folderIndex = 0;
  uint32_t state = 0;
  uint32_t size = 0;
  uint32_t parentLevels = 0;
  uint64_t time = 0;  // FILETIME, rounded down to the second
  // packed
  uint8_t packageIndex = 0;
  uint8_t setNumber = 0;
  uint32_t offset = 0;
  uint32_t reserved = 0;
  // loose
  uint16_t depth = 0;
  std::string diskName;  // the file's name as its folder lists it
  std::unique_ptr<WinFileStream> stream;
  // both: the view while mapped
  std::unique_ptr<FileMapView> view;
};

// The last variant picked for one name prefix in a group.
struct LastPick {
  std::string prefix;  // at most 127 characters
  uint32_t pick = 0;
};

// A hash index over the names of a group's entries, built once the group
// is filled: open addressing over the entries' positions, each slot with
// the name's hash. Names compare byte for byte, as in the sorted entries
// (so "Name" and "name" are two names). Positions are only valid for the
// entries it was built over: an insert must `clear` it.
class EntryNameIndex {
 public:
  void build(const std::vector<ResourceEntry>& entries);
  void clear();
  // Built, and over `entries` of this count.
  bool isBuiltFor(const std::vector<ResourceEntry>& entries) const {
    return !m_slots.empty() && m_count == entries.size();
  }
  // The position of `name` in `entries`, or -1.
  int64_t find(const std::vector<ResourceEntry>& entries, std::string_view name) const;

 private:
  struct Slot {
    uint32_t hash = 0;
    uint32_t position = 0;  // position + 1; 0 for an empty slot
  };
  static uint64_t hashOf(std::string_view name);
  std::vector<Slot> m_slots;  // a power of two, at most half full
  size_t m_count = 0;
};

struct ResourceGroup {
  std::string sourceFolder;  // the loose store's rule folder; empty when packed
  std::string key;           // extension "@" group name, or the extension alone
  std::string extension;
  std::string groupName;
  std::string prefix;                  // put before each name in the file's path
  std::vector<ResourceEntry> entries;  // sorted by name (byte order)
  std::vector<LastPick> lastPicks;     // sorted by prefix
  EntryNameIndex nameIndex;            // over `entries`, once the store is filled
};

class FilePackageData {
 public:
  FilePackageData(uint32_t storeKind, uint32_t storeNumber)
      : m_storeKind(storeKind), m_storeNumber(storeNumber) {}
  virtual ~FilePackageData() = default;
  FilePackageData(const FilePackageData&) = delete;
  FilePackageData& operator=(const FilePackageData&) = delete;

  // A stream at the file's first byte, or null; the store keeps ownership.
  virtual DataStream* open(uint32_t id, uint32_t* outSize, bool write) = 0;
  virtual bool close(uint32_t id) = 0;
  virtual FileMapView* openMap(uint32_t id, uint32_t* outSize) = 0;
  virtual bool closeMap(uint32_t id) = 0;
  virtual void clear();

  // The source path of a file: its folder without the last `parentLevels`
  // components, then the group's prefix, the name and, when asked, the
  // extension; false for an id that this store does not own.
  bool filePath(std::string& out, uint32_t id, bool withExtension);

  // 1 when the first file is newer, -1 when older, 0 when equal or unknown.
  int compareFiles(uint32_t id1, uint32_t id2);
  // The id of a file, or 0. Without a group, the first group (in key order)
  // of that extension that holds the name.
  uint32_t findFile(const char* extension, const char* name, const char* group);
  // The same with the texts measured (an empty group is any group; an empty
  // name finds nothing).
  uint32_t findFile(std::string_view extension, std::string_view name, std::string_view group);
  int countFiles(const char* extension, const char* group);
  // The n-th file (from 0) of the group, or counted through the extension's
  // groups in key order without a group; 0 beyond them.
  uint32_t fileIdAt(const char* extension, int n, const char* group);
  // The stored size, or 0 for an id that this store does not own.
  uint32_t fileSize(uint32_t id);
  // A random file whose name begins with `prefix`, never the same one twice
  // in a row per group and prefix; 0 when there is none.
  uint32_t findByMask(const char* extension, const char* prefix, const char* group,
                      uint32_t (*random)());

  uint32_t storeKind() const { return m_storeKind; }
  bool owns(uint32_t id) const;
  // The entry of an id, or null (with its group when asked).
  ResourceEntry* entry(uint32_t id, ResourceGroup** group = nullptr);
  // The entry of an id that is about to be mapped (`outSize` gets its
  // size); null, logged, when it is open or mapped already.
  ResourceEntry* entryToMap(uint32_t id, uint32_t* outSize);
  const std::vector<ResourceGroup>& groups() const { return m_groups; }
  const std::vector<std::string>& folders() const { return m_folders; }

 protected:
  uint32_t makeId(size_t groupIndex, size_t entryIndex) const;
  // The first group whose extension and group name equal the arguments.
  int groupIndexOf(std::string_view extension, std::string_view groupName) const;
  // The group whose key equals `key`, or -1.
  int groupIndexByKey(std::string_view key) const;
  // The group of `key`, created when missing (extension and group name cut
  // from the key); -1 (logged) when the store holds as many groups as ids
  // can name.
  int groupForKey(const std::string& key, const std::string& prefix,
                  const std::string& sourceFolder);
  // Inserts an entry at `at` of its group; false (logged) when the group
  // holds as many entries as ids can name.
  bool insertEntry(ResourceGroup& group, size_t at, ResourceEntry entry, const std::string& what);
  // The position of `name` in the group's entries (bisection); `found` tells
  // whether it is there, else the position is the insertion point.
  static size_t findEntry(const ResourceGroup& group, std::string_view name, bool* found);
  // The position of `name` in the group's entries, or -1: through the name
  // index when it is built, by bisection otherwise.
  static int64_t lookUp(const ResourceGroup& group, std::string_view name);
  // Builds the name index of every group; called once a store is filled.
  void buildNameIndexes();
  // The index of a folder text, appended when missing.
  uint32_t folderIndex(const std::string& folder);
  std::string entryPath(const ResourceGroup& group, const ResourceEntry& entry,
                        bool withExtension) const;

  uint32_t m_storeKind;
  uint32_t m_storeNumber;
  std::vector<ResourceGroup> m_groups;  // sorted by key
  std::vector<std::string> m_folders;
};

// Case-sensitive comparisons of the stores.
inline bool textEquals(const char* a, const std::string& b) { return a && b == a; }
