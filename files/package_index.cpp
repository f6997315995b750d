/*
 * Turns a package index into bytes and back. The read and write halves mirror each other field by
 * field, so a change to one must be made in the other. A reader needs the folder block first,
 * although it lies second in the file, because its section count is what readIndexSections is told
 * to expect. Both readers check a count against the bytes left before they size a vector, and
 * report failure as -1 with a text in `error`.
 */
#include "files/package_index.h"

#include "core/compressed_block.h"
#include "core/data_stream.h"
#include "core/field_io.h"
#include "core/memory_stream.h"

namespace {

// Smallest record sizes, to bound counts by the bytes that are there.
constexpr int32_t kMinEntryBytes = 1 + 1 + 2 + 2 + 4 * 4 + 8;
// An entry count and four empty texts, each a two-byte length: 12 bytes, so 120 bytes left admit
// at most 10 sections.
constexpr int32_t kMinSectionBytes = 4 + 4 * 2;

// The name is read without a limit of its own, so one over-long name does not fail the whole
// index; merging refuses just that entry.
FieldReader& readEntry(FieldReader& r, PackageIndexEntry& e) {
  return r.u8(e.packageIndex)
      .u8(e.setNumber)
      .u16(e.folderIndex)
      .text16(e.name)
      .u32(e.offset)
      .u32(e.size)
      .u32(e.parentLevels)
      .u32(e.reserved)
      .u64(e.time);
}

FieldWriter& writeEntry(FieldWriter& w, const PackageIndexEntry& e) {
  return w.u8(e.packageIndex)
      .u8(e.setNumber)
      .u16(e.folderIndex)
      .text16(e.name)
      .u32(e.offset)
      .u32(e.size)
      .u32(e.parentLevels)
      .u32(e.reserved)
      .u64(e.time);
}

int32_t fail(std::string& error, const char* text) {
  error = text;
  return -1;
}

}  // namespace

// Only the first "@" cuts: ".png@ui@hd" gives ".png" and "ui@hd".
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
  FieldReader r(s);
  out.resize(sectionCount);
  for (PackageSection& section : out) {
    uint32_t count = 0;
    if (!r.u32(count)) return fail(error, "truncated header");
    // An entry takes at least 30 bytes, so with 300 left a count of 11 is refused before the
    // resize could ask for memory.
    if (!r.check(count <= uint32_t(r.remaining() / kMinEntryBytes))) {
      return fail(error, "entry count beyond the header");
    }
    section.entries.resize(count);
    for (PackageIndexEntry& e : section.entries) {
      if (!readEntry(r, e)) return fail(error, "truncated entry");
    }
    r.text16(section.key, kSectionTextMax)
        .text16(section.extension, kSectionTextMax)
        .text16(section.groupName, kSectionTextMax)
        .text16(section.prefix, kSectionTextMax);
    // One test covers the four texts, since a failed reader stays failed through the rest of the
    // chain.
    if (!r) return fail(error, "section text beyond its field or truncated");
  }
  return r.result();
}

int32_t readIndexFolders(DataStream& s, uint32_t& sectionCount, std::vector<std::string>& folders,
                         std::string& error) {
  folders.clear();
  sectionCount = 0;
  FieldReader r(s);
  uint32_t folderCount = 0;
  if (!r.u32(sectionCount).u32(folderCount)) return fail(error, "truncated data");
  // A folder is at least its length.
  if (!r.check(folderCount <= uint32_t(r.remaining() / 2))) {
    return fail(error, "folder count beyond the data");
  }
  folders.resize(folderCount);
  for (std::string& folder : folders) {
    if (!r.text16(folder, kFolderTextMax)) {
      return fail(error, "folder text beyond its field or truncated");
    }
  }
  return r.result();
}

int32_t writeIndexSections(DataStream& s, const std::vector<PackageSection>& sections) {
  FieldWriter w(s);
  for (const PackageSection& section : sections) {
    if (!w) break;
    w.u32(uint32_t(section.entries.size()));
    for (const PackageIndexEntry& e : section.entries) {
      if (!writeEntry(w, e)) break;
    }
    w.text16(section.key)
        .text16(section.extension)
        .text16(section.groupName)
        .text16(section.prefix);
  }
  return w.result();
}

int32_t writeIndexFolders(DataStream& s, uint32_t sectionCount,
                          const std::vector<std::string>& folders) {
  FieldWriter w(s);
  w.u32(sectionCount).u32(uint32_t(folders.size()));
  for (const std::string& folder : folders) {
    if (!w.text16(folder)) break;
  }
  return w.result();
}

int32_t writePackageIndex(DataStream& file, const PackageIndex& index) {
  // Taken before either block is written: after 1000 bytes of files the trailing u32 is 1000.
  uint32_t indexOffset = uint32_t(file.tell());
  MemoryStream header, data;
  // Both blocks are built in memory first, so a failure here leaves the package file untouched.
  if (writeIndexSections(header, index.sections) < 0) return -1;
  if (writeIndexFolders(data, uint32_t(index.sections.size()), index.folders) < 0) return -1;
  FieldWriter w(file);
  // An index block always carries its header, so that its length is known
  // to the reader (the two blocks follow each other without lengths).
  w.add(header.writeBlock(file, true, 9));
  if (w) w.add(data.writeBlock(file, true, 9));
  w.u32(indexOffset);
  return w.result();
}
