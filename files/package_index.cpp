#include "files/package_index.h"

#include "core/compressed_block.h"
#include "core/data_stream.h"
#include "core/memory_stream.h"

namespace {

// Smallest record sizes, to bound counts by the bytes that are there.
constexpr int32_t kMinEntryBytes = 1 + 1 + 2 + 2 + 4 * 4 + 8;
constexpr int32_t kMinSectionBytes = 4 + 4 * 2;

int32_t readEntry(DataStream& s, PackageIndexEntry& e) {
  int32_t total = 0;
  if (!addCount(total, s.readValue(e.packageIndex))) return -1;
  if (!addCount(total, s.readValue(e.setNumber))) return -1;
  if (!addCount(total, s.readValue(e.folderIndex))) return -1;
  if (!addCount(total, s.readString16(e.name))) return -1;
  if (!addCount(total, s.readValue(e.offset))) return -1;
  if (!addCount(total, s.readValue(e.size))) return -1;
  if (!addCount(total, s.readValue(e.parentLevels))) return -1;
  if (!addCount(total, s.readValue(e.reserved))) return -1;
  if (!addCount(total, s.readValue(e.time))) return -1;
  return total;
}

int32_t writeEntry(DataStream& s, const PackageIndexEntry& e) {
  int32_t total = 0;
  if (!addCount(total, s.writeValue(e.packageIndex))) return total;
  if (!addCount(total, s.writeValue(e.setNumber))) return total;
  if (!addCount(total, s.writeValue(e.folderIndex))) return total;
  if (!addCount(total, s.writeString16(e.name))) return total;
  if (!addCount(total, s.writeValue(e.offset))) return total;
  if (!addCount(total, s.writeValue(e.size))) return total;
  if (!addCount(total, s.writeValue(e.parentLevels))) return total;
  if (!addCount(total, s.writeValue(e.reserved))) return total;
  addCount(total, s.writeValue(e.time));
  return total;
}

int32_t fail(std::string& error, const char* text) {
  error = text;
  return -1;
}

}  // namespace

void splitKey(const std::string& key, std::string& extension, std::string& groupName) {
  size_t at = key.find('@');
  if (at == std::string::npos) {
    extension = key;
    groupName.clear();
  } else {
    extension = key.substr(0, at);
    groupName = key.substr(at + 1);
  }
}

int32_t readIndexSections(DataStream& s, uint32_t sectionCount, std::vector<PackageSection>& out,
                          std::string& error) {
  out.clear();
  if (sectionCount > uint32_t(s.remaining() / kMinSectionBytes)) {
    return fail(error, "section count beyond the header");
  }
  int32_t total = 0;
  out.resize(sectionCount);
  for (PackageSection& section : out) {
    uint32_t count = 0;
    if (!addCount(total, s.readValue(count))) return fail(error, "truncated header");
    if (count > uint32_t(s.remaining() / kMinEntryBytes)) {
      return fail(error, "entry count beyond the header");
    }
    section.entries.resize(count);
    for (PackageIndexEntry& e : section.entries) {
      if (!addCount(total, readEntry(s, e))) return fail(error, "truncated entry");
    }
    std::string* texts[] = {&section.key, &section.extension, &section.groupName, &section.prefix};
    for (std::string* text : texts) {
      if (!addCount(total, s.readString16(*text, kSectionTextMax))) {
        return fail(error, "section text beyond its field or truncated");
      }
    }
  }
  return total;
}

int32_t readIndexFolders(DataStream& s, uint32_t& sectionCount, std::vector<std::string>& folders,
                         std::string& error) {
  folders.clear();
  sectionCount = 0;
  int32_t total = 0;
  uint32_t folderCount = 0;
  if (!addCount(total, s.readValue(sectionCount))) return fail(error, "truncated data");
  if (!addCount(total, s.readValue(folderCount))) return fail(error, "truncated data");
  if (folderCount > uint32_t(s.remaining() / 2)) return fail(error, "folder count beyond the data");
  folders.resize(folderCount);
  for (std::string& folder : folders) {
    if (!addCount(total, s.readString16(folder, kFolderTextMax))) {
      return fail(error, "folder text beyond its field or truncated");
    }
  }
  return total;
}

int32_t writeIndexSections(DataStream& s, const std::vector<PackageSection>& sections) {
  int32_t total = 0;
  for (const PackageSection& section : sections) {
    if (!addCount(total, s.writeValue(uint32_t(section.entries.size())))) return total;
    for (const PackageIndexEntry& e : section.entries) {
      if (!addCount(total, writeEntry(s, e))) return total;
    }
    for (const std::string* text :
         {&section.key, &section.extension, &section.groupName, &section.prefix}) {
      if (!addCount(total, s.writeString16(*text))) return total;
    }
  }
  return total;
}

int32_t writeIndexFolders(DataStream& s, uint32_t sectionCount,
                          const std::vector<std::string>& folders) {
  int32_t total = 0;
  if (!addCount(total, s.writeValue(sectionCount))) return total;
  if (!addCount(total, s.writeValue(uint32_t(folders.size())))) return total;
  for (const std::string& folder : folders) {
    if (!addCount(total, s.writeString16(folder))) return total;
  }
  return total;
}

int32_t writePackageIndex(DataStream& file, const PackageIndex& index) {
  uint32_t indexOffset = uint32_t(file.tell());
  MemoryStream header, data;
  if (writeIndexSections(header, index.sections) < 0) return -1;
  if (writeIndexFolders(data, uint32_t(index.sections.size()), index.folders) < 0) return -1;
  int32_t total = 0;
  // An index block always carries its header, so that its length is known
  // to the reader (the two blocks follow each other without lengths).
  if (!addCount(total, header.writeBlock(file, true, 9))) return total;
  if (!addCount(total, data.writeBlock(file, true, 9))) return total;
  addCount(total, file.writeValue(indexOffset));
  return total;
}
