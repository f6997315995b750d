// Small package files built in the tests: sections of named files, each
// stored bare or as a compressed block, then the index.
#pragma once

#include <string>
#include <vector>

#include "core/memory_stream.h"
#include "files/package_index.h"

struct FixtureFile {
  FixtureFile(std::string name, std::string bytes, bool compress = false, uint16_t folder = 0,
              uint64_t time = 0)
      : name(std::move(name)), bytes(std::move(bytes)), compress(compress), folder(folder),
        time(time) {}
  std::string name;
  std::string bytes;
  bool compress;
  uint16_t folder;
  uint64_t time;
};

struct FixtureSection {
  FixtureSection(std::string key, std::vector<FixtureFile> files, std::string prefix = "")
      : key(std::move(key)), files(std::move(files)), prefix(std::move(prefix)) {}
  std::string key;
  std::vector<FixtureFile> files;
  std::string prefix;
};

inline std::string bytesOf(MemoryStream& s) {
  return std::string(reinterpret_cast<const char*>(s.buffer()), size_t(s.size()));
}

// The bytes of a package file.
inline std::string makePackage(const std::vector<FixtureSection>& sections,
                               const std::vector<std::string>& folders = {"\\src\\data"}) {
  MemoryStream out;
  PackageIndex index;
  index.folders = folders;
  for (const FixtureSection& fs : sections) {
    PackageSection section;
    section.key = fs.key;
    splitKey(fs.key, section.extension, section.groupName);
    section.prefix = fs.prefix;
    for (const FixtureFile& f : fs.files) {
      MemoryStream content;
      content.write(f.bytes.data(), int32_t(f.bytes.size()));
      PackageIndexEntry e;
      e.name = f.name;
      e.folderIndex = f.folder;
      e.offset = uint32_t(out.tell());
      e.size = uint32_t(content.writeBlock(out, f.compress, 9));
      e.time = f.time;
      section.entries.push_back(e);
    }
    index.sections.push_back(section);
  }
  writePackageIndex(out, index);
  return bytesOf(out);
}
