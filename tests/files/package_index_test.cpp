// The package index: its records round-trip, and the reader refuses what
// the bytes cannot hold.
#include <gtest/gtest.h>

#include "core/memory_stream.h"
#include "files/package_index.h"
#include "files/package_store.h"
#include "tests/files/package_fixture.h"
#include "tests/support/test_support.h"

TEST(PackageIndex, SplitKeyCutsAtTheFirstAt) {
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
  std::string bytes = makePackage({{".png@ui", {{"b", "BBBB", false, 1, 7}, {"a", std::string(100, 'x'), true}}, "pre"},
                                   {".sbin", {}}},
                                  {"\\src\\one", "\\src\\two"});
  MemoryStream file(bytes.data(), int32_t(bytes.size()));
  Package package;
  package.path = "test.dat";
  MemoryStream header;
  ASSERT_GT(package.readIndex(header, file), 0);
  EXPECT_EQ(2u, package.sectionCount);
  EXPECT_EQ((std::vector<std::string>{"\\src\\one", "\\src\\two"}), package.folders);
  EXPECT_EQ(uint32_t(bytes.size()), package.fileSize);
  std::vector<PackageSection> sections;
  std::string error;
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
  EXPECT_EQ(4u, s.entries[1].offset);
  EXPECT_EQ(1, bytes[4]) << "the compressible file is a compressed block";
  EXPECT_TRUE(sections[1].entries.empty());
  EXPECT_EQ(".sbin", sections[1].key);
  EXPECT_EQ("", sections[1].groupName);
}

TEST(PackageIndex, SectionReaderRefusesWhatTheBytesCannotHold) {
  PackageSection section;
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
    MemoryStream part(good.buffer(), cut);
    error.clear();
    EXPECT_EQ(-1, readIndexSections(part, 1, out, error)) << cut;
    EXPECT_FALSE(error.empty());
  }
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
  good.seekTo(0);
  ASSERT_GT(readIndexFolders(good, sections, folders, error), 0);
  EXPECT_EQ(3u, sections);
  EXPECT_EQ((std::vector<std::string>{"\\a", "\\b"}), folders);

  MemoryStream longFolder;
  writeIndexFolders(longFolder, 1, {std::string(1024, 'f')});
  longFolder.seekTo(0);
  EXPECT_EQ(-1, readIndexFolders(longFolder, sections, folders, error));
  MemoryStream huge;
  huge.writeValue(uint32_t(1));
  huge.writeValue(uint32_t(0x7FFFFFFF));
  huge.seekTo(0);
  EXPECT_EQ(-1, readIndexFolders(huge, sections, folders, error));
}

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
    EXPECT_EQ(0u, package.sectionCount) << c.what;
    EXPECT_TRUE(log.has("Fail read package header [bad.dat]") ||
                log.has("Fail read package data [bad.dat]"))
        << c.what;
  }
}
