// The index of a resource package file: the files' bytes come first, then
// the header block (the sections with their entries) and the data block (the
// section count and the source folders), both compressed blocks, and last
// the u32 offset of the header block. Records are read and written field by
// field; the reader refuses counts that the bytes cannot hold and texts
// longer than their fields.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class DataStream;

// Field limits of the index texts.
constexpr size_t kEntryNameMax = 63;
constexpr size_t kSectionTextMax = 127;
constexpr size_t kFolderTextMax = 1023;

struct PackageIndexEntry {
  uint8_t packageIndex = 0;
  uint8_t setNumber = 0;
  uint16_t folderIndex = 0;
  std::string name;  // the reader takes up to 65535 bytes; the store refuses past 63
  uint32_t offset = 0;
  uint32_t size = 0;
  uint32_t parentLevels = 0;
  uint32_t reserved = 0;  // stored, never read
  uint64_t time = 0;      // FILETIME of the source file
};

struct PackageSection {
  std::vector<PackageIndexEntry> entries;
  std::string key;        // ".png@ui"
  std::string extension;  // ".png"
  std::string groupName;  // "ui"
  std::string prefix;
};

struct PackageIndex {
  std::vector<PackageSection> sections;
  std::vector<std::string> folders;
};

// Cuts a key at its first "@": the extension and the group name (empty
// without "@").
void splitKey(const std::string& key, std::string& extension, std::string& groupName);

// The header block's content: `sectionCount` sections. -1 with `error` set
// when the stream ends early or a section text is longer than its field.
int32_t readIndexSections(DataStream& header, uint32_t sectionCount,
                          std::vector<PackageSection>& out, std::string& error);
// The data block's content: the section count and the folder texts.
int32_t readIndexFolders(DataStream& data, uint32_t& sectionCount,
                         std::vector<std::string>& folders, std::string& error);

int32_t writeIndexSections(DataStream& header, const std::vector<PackageSection>& sections);
int32_t writeIndexFolders(DataStream& data, uint32_t sectionCount,
                          const std::vector<std::string>& folders);

// Appends the index to a package file whose files' bytes have been written:
// the header block and the data block at the current position (compressed
// when that saves space), then that position as the last u32. The bytes
// written, or a negative count.
int32_t writePackageIndex(DataStream& file, const PackageIndex& index);
