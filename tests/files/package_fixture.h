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

// Where the engine loads a package file: its position in the main rules and
// its set.
struct PackageSlot {
  uint8_t packageIndex = 1;  // the game package
  uint8_t setNumber = 0;
};

// The slot of a package file name such as "game.dat" or "art.dat1" (a
// folder before it is ignored); the game package for a name not in the list.
inline PackageSlot packageSlotOf(const std::string& fileName) {
  static const char* const kPackages[] = {"unique_data.protect", "game.dat",  "art.dat",
                                          "anim.dat",            "sound.dat", "ambient.dat",
                                          "music.dat"};
  std::string name = fileName.substr(fileName.find_last_of("/\\") + 1);
  PackageSlot slot;
  for (uint8_t i = 0; i < sizeof(kPackages) / sizeof(kPackages[0]); ++i) {
    std::string base = kPackages[i];
    if (name.compare(0, base.size(), base) != 0) continue;
    std::string digits = name.substr(base.size());
    if (digits.find_first_not_of("0123456789") != std::string::npos) continue;
    slot.packageIndex = i;
    slot.setNumber = digits.empty() ? 0 : uint8_t(std::stoi(digits));
    return slot;
  }
  return slot;
}

// The bytes of a package file whose entries name `slot` as their package.
inline std::string makePackage(const std::vector<FixtureSection>& sections,
                               const std::vector<std::string>& folders = {"\\src\\data"},
                               PackageSlot slot = PackageSlot()) {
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
      e.packageIndex = slot.packageIndex;
      e.setNumber = slot.setNumber;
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

// The bytes of the package file `fileName` ("art.dat", "game.dat1"), its
// entries naming the package and set that the engine loads it as.
inline std::string makePackageFile(const std::string& fileName,
                                   const std::vector<FixtureSection>& sections) {
  return makePackage(sections, {"\\src\\data"}, packageSlotOf(fileName));
}
