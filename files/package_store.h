// The packed store: the resource package files named by the main rules,
// loaded set after set ("/game.dat", then "/game.dat1", ...), their index
// entries merged so that a later set or a later package wins. An entry is
// read from the package and set that its record names, which need not be
// the package whose index holds it. Package streams and mappings are opened
// on first use and kept until `clear`.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "files/resource_store.h"

class MemoryStream;
class ResourceRules;
struct PackageIndexEntry;
struct PackageSection;

// One package file of one set.
struct Package {
  uint32_t indexOffset = 0;
  std::string path;  // "dummy" for a placeholder
  bool placeholder = false;  // fills a gap in a package's sets; has no file
  uint32_t state = 0;  // ENTRY_OPEN while one of its files is open as a stream
  std::unique_ptr<FileMapping> mapping;
  std::unique_ptr<WinFileStream> stream;
  uint32_t sectionCount = 0;
  std::vector<std::string> folders;
  uint32_t fileSize = 0;  // the size found when the index was read

  // Reads the index of an open package file: the header block into
  // `header`, the data block into `folders` and `sectionCount`. The bytes
  // read, or -1 (logged) when the index cannot be used.
  int32_t readIndex(MemoryStream& header, DataStream& file);
};

class FilePackageDBData : public FilePackageData {
 public:
  FilePackageDBData() : FilePackageData(0, 1) {}
  ~FilePackageDBData() override;

  // Loads every package named by the main rules, set after set; false when
  // a package file that exists cannot be opened. The groups' name indexes
  // are built once at the end.
  bool load(ResourceRules& rules, bool keepRoot);

  DataStream* open(uint32_t id, uint32_t* outSize, bool write) override;
  bool close(uint32_t id) override;
  FileMapView* openMap(uint32_t id, uint32_t* outSize) override;
  bool closeMap(uint32_t id) override;
  void clear() override;

  // The last set loaded; -1 before loading or when no package exists.
  int currentSet() const { return m_currentSet; }
  // The package of an index and a set, or null out of range.
  Package* package(int index, int set);

 private:
  // One package's index, read and waiting to be merged.
  struct ReadIndex {
    int packageIndex = 0;
    int setNumber = 0;
    std::vector<PackageSection> sections;
  };
  // Reads the indexes of every set; false when a package file that exists
  // cannot be opened. The indexes are merged once all packages are known,
  // so that an entry can be checked against the package it names.
  bool loadSets(ResourceRules& rules, bool keepRoot, std::vector<ReadIndex>& indexes);
  // Adds one package's entries to the groups (their names are moved out of
  // `sections`).
  void merge(std::vector<PackageSection>& sections, const Package& package);
  // Why a record cannot be kept, or null. Its folder is one of `package`'s
  // (the package whose index holds it); its bytes lie in the package that
  // it names, when that package is loaded.
  const char* refusal(const PackageIndexEntry& record, const Package& package);
  // The groups that one section's entries go to: the first group of its
  // extension and group name, where an entry overrides one of its name, and
  // the group of its key, which takes new entries (-1 until it exists).
  struct SectionGroups {
    int overridden = -1;
    int keyed = -1;
    size_t remaining = 0;  // entries of the section not merged yet
  };
  void mergeEntry(const PackageSection& section, ResourceEntry entry, SectionGroups& groups);

  int m_currentSet = -1;
  std::vector<std::vector<Package>> m_packages;  // by package index, then set
};
