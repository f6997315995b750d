// The package index: its records round-trip, and the reader refuses what
// the bytes cannot hold.
#include <gtest/gtest.h>

#include "core/memory_stream.h"
#include "files/package_index.h"
#include "files/package_store.h"
#include "tests/files/golden_package.h"
#include "tests/files/package_fixture.h"
#include "tests/support/test_support.h"

// Decodes and encodes the index of a package, through Package::readIndex on a whole file and
// through the separate readers and writers of its section and folder blocks. Bytes from the
// fixture or the golden file go in as a MemoryStream; readIndex fills in the folders and the
// section count and puts the section bytes in a second stream, which readIndexSections decodes
// with that count. The refusal tests cut or falsify the bytes and expect -1 with a reason in the
// error string or the log. The fixture relies on splitKey for each extension and group, so that is
// checked first.
TEST(PackageIndex, SplitKeyCutsAtTheFirstAt) {
  // Only the first @ separates, so ".a@b@c" gives ".a" and "b@c". A key without @ and one ending
  // in @ both give an empty group, which means two different keys can name the same extension and
  // group.
  struct Case {
    const char* key;
    const char* extension;
    const char* group;
  } cases[] = {{".lua@bin", ".lua", "bin"},
               {".sbin", ".sbin", ""},
               {".sbin@", ".sbin", ""},
               {".a@b@c", ".a", "b@c"}};
  for (const Case& c : cases) {
    std::string extension, group;
    splitKey(c.key, extension, group);
    EXPECT_EQ(c.extension, extension) << c.key;
    EXPECT_EQ(c.group, group) << c.key;
  }
}

TEST(PackageIndex, WrittenIndexReadsBack) {
  // Entry b is stored bare with folder 1 and time 7, and a is a compressed block in the default
  // folder 0. The second section has no entries and no group, so empty lists and empty texts make
  // the round trip too.
  std::string bytes = makePackage({{".png@ui", {{"b", "BBBB", false, 1, 7}, {"a", std::string(100, 'x'), true}}, "pre"},
                                   {".sbin", {}}},
                                  {"\\src\\one", "\\src\\two"});
  MemoryStream file(bytes.data(), int32_t(bytes.size()));
  Package package;
  package.path = "test.dat";
  MemoryStream header;
  // On success header is left ready to read from its start, so it can go to readIndexSections
  // without a seek.
  ASSERT_GT(package.readIndex(header, file), 0);
  EXPECT_EQ(2u, package.sectionCount);
  EXPECT_EQ((std::vector<std::string>{"\\src\\one", "\\src\\two"}), package.folders);
  EXPECT_EQ(uint32_t(bytes.size()), package.fileSize);
  std::vector<PackageSection> sections;
  std::string error;
  // The section block does not hold its own section count; the count comes from the folder block,
  // so readIndex has to run first.
  ASSERT_GT(readIndexSections(header, package.sectionCount, sections, error), 0) << error;
  ASSERT_EQ(2u, sections.size());
  const PackageSection& s = sections[0];
  EXPECT_EQ(".png@ui", s.key);
  EXPECT_EQ(".png", s.extension);
  EXPECT_EQ("ui", s.groupName);
  EXPECT_EQ("pre", s.prefix);
  ASSERT_EQ(2u, s.entries.size());
  EXPECT_EQ("b", s.entries[0].name);
  EXPECT_EQ(0u, s.entries[0].offset);
  EXPECT_EQ(4u, s.entries[0].size);
  EXPECT_EQ(1u, s.entries[0].folderIndex);
  EXPECT_EQ(7u, s.entries[0].time);
  // b takes the bytes 0 to 3, so a starts at 4, and the byte there is the flag that opens a
  // compressed block.
  EXPECT_EQ(4u, s.entries[1].offset);
  EXPECT_EQ(1, bytes[4]) << "the compressible file is a compressed block";
  EXPECT_TRUE(sections[1].entries.empty());
  EXPECT_EQ(".sbin", sections[1].key);
  EXPECT_EQ("", sections[1].groupName);
}

TEST(PackageIndex, SectionReaderRefusesWhatTheBytesCannotHold) {
  PackageSection section;
  // The writer stores key, extension and group as separate texts and the test does not call
  // splitKey, so the three are set by hand to agree.
  section.key = ".a@b";
  section.extension = ".a";
  section.groupName = "b";
  PackageIndexEntry e;
  e.name = "x";
  section.entries.push_back(e);
  MemoryStream good;
  ASSERT_GT(writeIndexSections(good, {section}), 0);
  std::vector<PackageSection> out;
  std::string error;
  // Every truncation fails with a reason, never reading past the end.
  for (int32_t cut = 0; cut < good.size(); ++cut) {
    // Each part holds the first cut bytes only, from an empty stream up to one byte short of the
    // whole block.
    MemoryStream part(good.buffer(), cut);
    // The string is shared by the rounds; without the clear, a reason left by an earlier cut would
    // satisfy the check below.
    error.clear();
    EXPECT_EQ(-1, readIndexSections(part, 1, out, error)) << cut;
    EXPECT_FALSE(error.empty());
  }
  // The counts here are far larger than the bytes behind them, so they must be refused before
  // anything is sized or looped by them. The last case has no entries and a key length of 0x80
  // 0x00, low byte first, which is 128 and one of the lengths the reader refuses even though the
  // bytes are present.
  struct Case {
    const char* what;
    std::string bytes;
    uint32_t sections;
  } cases[] = {
      {"section count beyond the header", bytesOf(good), 1000000},
      {"entry count beyond the header", std::string("\xff\xff\xff\x7f", 4) + std::string(40, '\0'), 1},
      {"section text of 128 characters",
       std::string(4, '\0') + std::string("\x80\x00", 2) + std::string(128, 'k') + std::string(6, '\0'),
       1},
  };
  for (const Case& c : cases) {
    MemoryStream s(c.bytes.data(), int32_t(c.bytes.size()));
    EXPECT_EQ(-1, readIndexSections(s, c.sections, out, error)) << c.what;
  }
}

TEST(PackageIndex, FolderReaderRefusesOverlongFoldersAndHugeCounts) {
  std::vector<std::string> folders;
  uint32_t sections = 0;
  std::string error;
  MemoryStream good;
  ASSERT_GT(writeIndexFolders(good, 3, {"\\a", "\\b"}), 0);
  // Writing leaves the position at the end of the stream, and the reader starts from the current
  // position, so the stream is rewound first.
  good.seekTo(0);
  ASSERT_GT(readIndexFolders(good, sections, folders, error), 0);
  EXPECT_EQ(3u, sections);
  EXPECT_EQ((std::vector<std::string>{"\\a", "\\b"}), folders);

  MemoryStream longFolder;
  // The text itself is complete in the stream, so it is its length of 1024 that makes the reader
  // refuse it.
  writeIndexFolders(longFolder, 1, {std::string(1024, 'f')});
  longFolder.seekTo(0);
  EXPECT_EQ(-1, readIndexFolders(longFolder, sections, folders, error));
  MemoryStream huge;
  // The folder block starts with the section count and then the folder count. Here 0x7FFFFFFF
  // folders are announced and no byte follows.
  huge.writeValue(uint32_t(1));
  huge.writeValue(uint32_t(0x7FFFFFFF));
  huge.seekTo(0);
  EXPECT_EQ(-1, readIndexFolders(huge, sections, folders, error));
}

// The last four bytes of a package hold the offset of its index. The file "12345" takes the bytes
// 0 to 4, so the true offset is 5, and the cases replace or cut what lies around it. The case at
// the tail writes its offset into a single byte, which works only while the package is shorter
// than 260 bytes. The truncated one keeps 8 bytes, so 3 of the index, and the true tail.
TEST(PackageIndex, ReadIndexRefusesALyingTail) {
  std::string bytes = makePackage({{".a@b", {{"x", "12345"}}}});
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"too short for the tail", std::string("\x01\x02", 2)},
      {"index offset past the end",
       bytes.substr(0, bytes.size() - 4) + std::string("\xff\xff\x00\x00", 4)},
      {"index offset at the tail", bytes.substr(0, bytes.size() - 4) +
                                      std::string(1, char(bytes.size() - 4)) + std::string(3, '\0')},
      {"truncated index", bytes.substr(0, 8) + bytes.substr(bytes.size() - 4)},
  };
  for (const Case& c : cases) {
    LogCapture log;
    MemoryStream file(c.bytes.data(), int32_t(c.bytes.size()));
    Package package;
    package.path = "bad.dat";
    MemoryStream header;
    EXPECT_EQ(-1, package.readIndex(header, file)) << c.what;
    // A refused index must leave no section count behind, since a caller would pass it on to
    // readIndexSections.
    EXPECT_EQ(0u, package.sectionCount) << c.what;
    EXPECT_TRUE(log.has("Fail read package header [bad.dat]") ||
                log.has("Fail read package data [bad.dat]"))
        << c.what;
  }
}

TEST(PackageIndex, GoldenPackageReadsEveryField) {
  const std::string bytes = golden_package::file();
  // The sizes of the golden parts are checked first, because the offsets and return values
  // expected below are sums of them.
  ASSERT_EQ(44u, golden_package::files().size());
  ASSERT_EQ(152u, golden_package::sections().size());
  ASSERT_EQ(47u, golden_package::folders().size());
  MemoryStream file(bytes.data(), int32_t(bytes.size()));
  Package package;
  package.path = "golden.dat";
  MemoryStream header;
  // The tail's offset and the data block; the header block goes to its own
  // stream.
  EXPECT_EQ(4 + 9 + 47, package.readIndex(header, file));
  // The index starts right after the file bytes: 5 for alpha, 23 for beta and 16 for gamma make
  // 44.
  EXPECT_EQ(44u, package.indexOffset);
  EXPECT_EQ(uint32_t(bytes.size()), package.fileSize);
  EXPECT_EQ(2u, package.sectionCount);
  EXPECT_EQ((std::vector<std::string>{"\\src\\scripts", "\\src\\text\\dialogs", "\\src"}),
            package.folders);
  ASSERT_EQ(152, header.size());

  std::vector<PackageSection> sections;
  std::string error;
  ASSERT_EQ(152, readIndexSections(header, package.sectionCount, sections, error)) << error;
  ASSERT_EQ(2u, sections.size());
  struct Expected {
    size_t section;
    size_t entry;
    const char* name;
    uint8_t packageIndex;
    uint8_t setNumber;
    uint16_t folderIndex;
    uint32_t offset;
    uint32_t size;
    uint32_t parentLevels;
    uint32_t reserved;
    uint64_t time;
  } expected[] = {
      {0, 0, "alpha", 1, 0, 1, 0, 5, 1, 0xDEADBEEFu, 0x0123456789ABCDEFull},
      {0, 1, "beta", 1, 0, 0, 5, 23, 0, 0, 2},
      {1, 0, "gamma", 1, 0, 0, 28, 16, 0, 0, 0},
  };
  for (const Expected& x : expected) {
    // Stops the test before the indexing below could go past the end of a list that came out too
    // short.
    ASSERT_LT(x.entry, sections[x.section].entries.size()) << x.name;
    const PackageIndexEntry& e = sections[x.section].entries[x.entry];
    EXPECT_EQ(x.name, e.name);
    EXPECT_EQ(x.packageIndex, e.packageIndex) << x.name;
    EXPECT_EQ(x.setNumber, e.setNumber) << x.name;
    EXPECT_EQ(x.folderIndex, e.folderIndex) << x.name;
    EXPECT_EQ(x.offset, e.offset) << x.name;
    EXPECT_EQ(x.size, e.size) << x.name;
    EXPECT_EQ(x.parentLevels, e.parentLevels) << x.name;
    EXPECT_EQ(x.reserved, e.reserved) << x.name;
    EXPECT_EQ(x.time, e.time) << x.name;
  }
  // The loop looks up expected entries only and would not notice an extra one, so the exact counts
  // are checked as well.
  EXPECT_EQ(2u, sections[0].entries.size());
  EXPECT_EQ(1u, sections[1].entries.size());
  EXPECT_EQ(".lua@bin", sections[0].key);
  EXPECT_EQ(".lua", sections[0].extension);
  EXPECT_EQ("bin", sections[0].groupName);
  EXPECT_EQ("", sections[0].prefix);
  EXPECT_EQ(".dlg", sections[1].key);
  EXPECT_EQ(".dlg", sections[1].extension);
  EXPECT_EQ("", sections[1].groupName);
  EXPECT_EQ("@", sections[1].prefix);
}

TEST(PackageIndex, GoldenIndexIsWhatTheWriterWrites) {
  auto entry = [](const char* name, uint16_t folder, uint32_t offset, uint32_t size,
                  uint32_t parentLevels, uint32_t reserved, uint64_t time) {
    PackageIndexEntry e;
    // The golden entries name package 1; the set number is not assigned here and has to come out
    // as 0 for the bytes to match.
    e.packageIndex = 1;
    e.name = name;
    e.folderIndex = folder;
    e.offset = offset;
    e.size = size;
    e.parentLevels = parentLevels;
    e.reserved = reserved;
    e.time = time;
    return e;
  };
  PackageSection scripts;
  scripts.key = ".lua@bin";
  scripts.extension = ".lua";
  scripts.groupName = "bin";
  scripts.entries = {entry("alpha", 1, 0, 5, 1, 0xDEADBEEFu, 0x0123456789ABCDEFull),
                     entry("beta", 0, 5, 23, 0, 0, 2)};
  PackageSection dialogs;
  dialogs.key = ".dlg";
  dialogs.extension = ".dlg";
  dialogs.prefix = "@";
  dialogs.entries = {entry("gamma", 0, 28, 16, 0, 0, 0)};
  MemoryStream header;
  // The first section takes 96 bytes: 4 for the entry count, 35 for alpha, 34 for beta and 23 for
  // its four texts with their 2-byte lengths. The second takes 56, which gives 152.
  EXPECT_EQ(152, writeIndexSections(header, {scripts, dialogs}));
  // Compared as hex, so a mismatch prints as readable text instead of raw bytes.
  EXPECT_EQ(hexOf(golden_package::sections()), hexOf(bytesOf(header)));
  MemoryStream data;
  // Two 4-byte counts and the folder texts of 12, 17 and 4 characters, each after a 2-byte length:
  // 8 + 14 + 19 + 6 = 47.
  EXPECT_EQ(47, writeIndexFolders(data, 2, {"\\src\\scripts", "\\src\\text\\dialogs", "\\src"}));
  EXPECT_EQ(hexOf(golden_package::folders()), hexOf(bytesOf(data)));

  data.seekTo(0);
  uint32_t sectionCount = 0;
  std::vector<std::string> folders;
  std::string error;
  EXPECT_EQ(47, readIndexFolders(data, sectionCount, folders, error)) << error;
  EXPECT_EQ(2u, sectionCount);
  EXPECT_EQ(3u, folders.size());
}

TEST(PackageIndex, GoldenIndexCutAnywhereFailsWithAReason) {
  struct Case {
    const char* what;
    std::string bytes;
    bool sections;
  } cases[] = {
      {"sections", golden_package::sections(), true},
      {"folders", golden_package::folders(), false},
  };
  for (const Case& c : cases) {
    // The full length is left out, since the uncut block is valid and would be read.
    for (size_t cut = 0; cut < c.bytes.size(); ++cut) {
      MemoryStream part(c.bytes.data(), int32_t(cut));
      std::string error;
      uint32_t sectionCount = 0;
      std::vector<PackageSection> sections;
      std::vector<std::string> folders;
      // The section reader is told 2, the true count, so a failure comes from the cut and not from
      // a wrong count.
      int32_t result = c.sections ? readIndexSections(part, 2, sections, error)
                                  : readIndexFolders(part, sectionCount, folders, error);
      EXPECT_EQ(-1, result) << c.what << " cut at " << cut;
      EXPECT_FALSE(error.empty()) << c.what << " cut at " << cut;
    }
  }
}

// Each cut falls in a known field. At 64, the 60 bytes after the entry count would just hold two
// entries with empty names, so the count passes and beta, which runs from 39 to 73, is cut. At 74
// only one byte of the key's length is left. Section 2 starts at 96, so 98 halves its entry count.
// In the folder block, 14 leaves 6 bytes, enough for three lengths but not for the 12 characters
// of folder 0.
TEST(PackageIndex, GoldenIndexCutsGiveTheirReasons) {
  struct Case {
    bool sections;
    size_t cut;
    const char* error;
  } cases[] = {
      {true, 0, "section count beyond the header"},
      {true, 30, "entry count beyond the header"},     // 2 entries cannot fit in 26 bytes
      {true, 64, "truncated entry"},                   // in beta
      {true, 74, "section text beyond its field or truncated"},  // in the first key's length
      {true, 98, "truncated header"},                  // in section 2's entry count
      {false, 2, "truncated data"},                    // in the section count
      {false, 6, "truncated data"},                    // in the folder count
      {false, 8, "folder count beyond the data"},
      {false, 14, "folder text beyond its field or truncated"},  // in folder 0
  };
  for (const Case& c : cases) {
    const std::string bytes = c.sections ? golden_package::sections() : golden_package::folders();
    MemoryStream part(bytes.data(), int32_t(c.cut));
    std::string error;
    uint32_t sectionCount = 0;
    std::vector<PackageSection> sections;
    std::vector<std::string> folders;
    int32_t result = c.sections ? readIndexSections(part, 2, sections, error)
                                : readIndexFolders(part, sectionCount, folders, error);
    EXPECT_EQ(-1, result) << c.cut;
    EXPECT_EQ(c.error, error) << c.cut;
  }
}
