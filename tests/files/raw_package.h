// Package files put together byte by byte from the record layout, without
// the engine's index writer: the files' bytes, the header block and the data
// block (both stored blocks), then the u32 offset of the header block. Lets
// a test write any field value, including ones the engine's writer never
// would.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace raw_package {

struct Entry {
  uint8_t packageIndex = 1;  // the game package
  uint8_t setNumber = 0;
  uint16_t folderIndex = 0;
  std::string name;
  uint32_t offset = 0;
  uint32_t size = 0;
  uint32_t parentLevels = 0;
  uint32_t unread = 0;
  uint64_t time = 0;
};

struct Section {
  std::vector<Entry> entries;
  std::string key;
  std::string extension;
  std::string groupName;
  std::string prefix;
};

inline void u8(std::string& out, uint8_t v) { out += char(v); }
inline void u16(std::string& out, uint16_t v) {
  for (int i = 0; i < 2; ++i) out += char((v >> (8 * i)) & 0xFF);
}
inline void u32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xFF);
}
inline void u64(std::string& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out += char((v >> (8 * i)) & 0xFF);
}
inline void text(std::string& out, const std::string& t) {
  u16(out, uint16_t(t.size()));
  out += t;
}

// A stored block: flag 0, stored length, uncompressed length, the bytes.
inline std::string storedBlock(const std::string& content) {
  std::string out;
  u8(out, 0);
  u32(out, uint32_t(content.size()));
  u32(out, uint32_t(content.size()));
  return out + content;
}

inline std::string sections(const std::vector<Section>& list) {
  std::string out;
  for (const Section& s : list) {
    u32(out, uint32_t(s.entries.size()));
    for (const Entry& e : s.entries) {
      u8(out, e.packageIndex);
      u8(out, e.setNumber);
      u16(out, e.folderIndex);
      text(out, e.name);
      u32(out, e.offset);
      u32(out, e.size);
      u32(out, e.parentLevels);
      u32(out, e.unread);
      u64(out, e.time);
    }
    text(out, s.key);
    text(out, s.extension);
    text(out, s.groupName);
    text(out, s.prefix);
  }
  return out;
}

inline std::string folders(uint32_t sectionCount, const std::vector<std::string>& list) {
  std::string out;
  u32(out, sectionCount);
  u32(out, uint32_t(list.size()));
  for (const std::string& f : list) text(out, f);
  return out;
}

// The whole file: `files` from offset 0, then the index.
inline std::string file(const std::string& files, const std::vector<Section>& list,
                        const std::vector<std::string>& folderList) {
  std::string out = files;
  out += storedBlock(sections(list));
  out += storedBlock(folders(uint32_t(list.size()), folderList));
  u32(out, uint32_t(files.size()));
  return out;
}

}  // namespace raw_package
