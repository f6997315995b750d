/*
 * Checks how ranges of a file are mapped into memory. A FileMapping must be opened first; a
 * FileMapView then maps a range of it, through either the view's own mapping or a shared one
 * passed to map, which counts the views that hold it. Each test writes its files into a temporary
 * directory declared first, so it is destroyed after the mappings that use it. Refusals are
 * checked by the returned false and mostly by the captured log text as well.
 */
#include "core/file_mapping.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "tests/support/test_support.h"

namespace {

std::string patternBytes(size_t n) {
  std::string s(n, '\0');
  // The pattern repeats after 251 bytes, and no value occurs twice within one period. As 65536 is
  // 25 more than a multiple of 251, a view misplaced by one granularity step shows different
  // bytes.
  for (size_t i = 0; i < n; ++i) s[i] = char(i * 31 % 251);
  return s;
}

}  // namespace

TEST(FileMapping, AViewStartsAtTheGranularityBelowItsOffset) {
  TempDir dir;
  std::string bytes = patternBytes(70200);
  dir.writeFile("big.bin", bytes);
  FileMapView view;
  ASSERT_TRUE(view.ownMapping().open(dir.enginePath("big.bin"), false));
  ASSERT_TRUE(view.map(70000, 100));
  // 70000 - 65536 = 4464, so the data pointer lies that far above the base, and 4464 + 100 = 4564
  // bytes are readable from the base.
  EXPECT_EQ(view.data() - static_cast<uint8_t*>(view.base()), 4464);
  EXPECT_EQ(view.length(), 100);
  EXPECT_EQ(std::memcmp(view.data(), bytes.data() + 70000, 100), 0);
  // The bytes before the asked offset are mapped too, from 65536.
  EXPECT_EQ(std::memcmp(view.base(), bytes.data() + 65536, 4564), 0);
  // release ends the view and also closes the view's own mapping, so a new open is needed before
  // the next map.
  view.release();
  EXPECT_FALSE(view.isMapped());
  EXPECT_FALSE(view.ownMapping().isOpen());
}

TEST(FileMapping, RangesPastTheEndOfTheFileAreRefused) {
  TempDir dir;
  dir.writeFile("small.bin", patternBytes(1000));
  FileMapView view;
  ASSERT_TRUE(view.ownMapping().open(dir.enginePath("small.bin"), false));
  struct Case {
    uint32_t offset;
    int32_t length;
  };
  // The first range ends at 1001, one byte too far. The last would wrap in 32 bits, where
  // 0xFFFFFFF0 + 100 gives 84 and would seem to lie inside the file.
  const Case refused[] = {{900, 101}, {1000, 1}, {70000, 100}, {0, -5}, {0xFFFFFFF0u, 100}};
  for (const Case& c : refused) {
    // A fresh capture for each case, so a message from an earlier refusal cannot satisfy the
    // check.
    LogCapture log;
    EXPECT_FALSE(view.map(c.offset, c.length)) << c.offset << " " << c.length;
    EXPECT_FALSE(view.isMapped());
    EXPECT_TRUE(log.contains("the file holds 1000 bytes"));
  }
  ASSERT_TRUE(view.map(900, 100));
  ASSERT_TRUE(view.map(10, 0));  // to the end; the earlier view is unmapped first
  EXPECT_EQ(view.length(), 990);
}

TEST(FileMapping, OpenFailuresAreLogged) {
  TempDir dir;
  LogCapture log;
  FileMapping mapping;
  EXPECT_FALSE(mapping.open(dir.enginePath("missing.bin"), true));
  EXPECT_TRUE(log.contains("Cannot open map file ["));
  EXPECT_TRUE(log.contains("] (write mode)"));
  dir.writeFile("empty.bin", "");
  // An empty file fails at a later step than a missing one: creating the map, not opening the
  // file.
  EXPECT_FALSE(mapping.open(dir.enginePath("empty.bin"), false));
  EXPECT_TRUE(log.contains("Cannot create map for ["));
  dir.writeFile("ok.bin", "abc");
  ASSERT_TRUE(mapping.open(dir.enginePath("ok.bin"), false));
  EXPECT_FALSE(mapping.open(dir.enginePath("ok.bin"), false));
  EXPECT_TRUE(log.contains("Can't twice open memory map to ["));

  FileMapView unopened;
  EXPECT_FALSE(unopened.map(0, 1));
  EXPECT_TRUE(log.has("Can't create new map: open mapping file first"));
}

TEST(FileMapping, SharedMappingsCountTheirViews) {
  TempDir dir;
  dir.writeFile("shared.bin", patternBytes(200000));
  FileMapping shared;
  ASSERT_TRUE(shared.open(dir.enginePath("shared.bin"), false));
  FileMapView a, b;
  ASSERT_TRUE(a.map(10, 20, &shared));
  ASSERT_TRUE(b.map(150000, 20, &shared));
  EXPECT_EQ(shared.references(), 2);
  a.unmap();
  b.unmap();
  EXPECT_EQ(shared.references(), 0);
  // Capturing starts after both views are gone, so an empty log shows that a release with no
  // references left is silent.
  LogCapture log;
  shared.release();
  EXPECT_TRUE(log.messages().empty());

  // Releasing while a view still holds it is reported.
  ASSERT_TRUE(shared.open(dir.enginePath("shared.bin"), false));
  ASSERT_TRUE(a.map(0, 10, &shared));
  shared.release();
  EXPECT_TRUE(log.contains("not all references released"));
}

TEST(FileMapping, WriteViewsChangeTheFile) {
  TempDir dir;
  dir.writeFile("w.bin", std::string(100, 'a'));
  {
    FileMapView view;
    ASSERT_TRUE(view.ownMapping().open(dir.enginePath("w.bin"), true));
    ASSERT_TRUE(view.map(50, 3));
    // No release is called: leaving the scope destroys the view, and the file is read only after
    // that. Offsets 49 and 53 must keep their "a".
    std::memcpy(view.data(), "xyz", 3);
  }
  EXPECT_EQ(dir.readFile("w.bin").substr(49, 5), "axyza");
}

TEST(FileMapping, ViewsOfAWholeFileMappingAreRangesOfIt) {
  TempDir dir;
  std::string bytes = patternBytes(200000);
  dir.writeFile("whole.bin", bytes);
  FileMapping shared;
  EXPECT_FALSE(shared.mapWholeFile());  // nothing to map before the open
  ASSERT_TRUE(shared.open(dir.enginePath("whole.bin"), false));
  ASSERT_TRUE(shared.mapWholeFile());
  EXPECT_TRUE(shared.isWholeFileMapped());
  FileMapView a, b;
  ASSERT_TRUE(a.map(70000, 100, &shared));
  ASSERT_TRUE(b.map(10, 20, &shared));
  // A view inside the whole-file mapping reports the same rounded-down base as one mapped alone,
  // so callers see no difference between the two modes.
  EXPECT_EQ(a.data() - static_cast<uint8_t*>(a.base()), 4464);
  EXPECT_EQ(std::memcmp(a.data(), bytes.data() + 70000, 100), 0);
  EXPECT_EQ(std::memcmp(a.base(), bytes.data() + 65536, 4564), 0);
  EXPECT_EQ(std::memcmp(b.data(), bytes.data() + 10, 20), 0);
  // One mapping under both: the views lie as far apart as their offsets.
  EXPECT_EQ(a.data() - b.data(), 69990);
  EXPECT_EQ(shared.references(), 2);
  a.unmap();
  b.unmap();
  EXPECT_EQ(shared.references(), 0);
  // The whole-file view outlives its views.
  ASSERT_TRUE(a.map(199990, 0, &shared));
  EXPECT_EQ(a.length(), 10);
  EXPECT_EQ(std::memcmp(a.data(), bytes.data() + 199990, 10), 0);
  a.unmap();
  LogCapture log;
  shared.release();
  EXPECT_TRUE(log.messages().empty());
  EXPECT_FALSE(shared.isWholeFileMapped());
}

TEST(FileMapping, AFileThatShrinksRefusesViewsPastItsNewEnd) {
  for (bool whole : {false, true}) {
    TempDir dir;
    std::string bytes = patternBytes(200000);
    dir.writeFile("shrink.bin", bytes);
    FileMapping shared;
    ASSERT_TRUE(shared.open(dir.enginePath("shrink.bin"), false));
    if (whole) {
      ASSERT_TRUE(shared.mapWholeFile());
    }
    std::filesystem::resize_file(dir.hostPath("shrink.bin"), 1000);
    // fileSize keeps the size found at open, while usableSize follows the file as it is now. Views
    // are bounded by the second, so 150000 is refused although it was valid at open.
    EXPECT_EQ(shared.fileSize(), 200000u);
    EXPECT_EQ(shared.usableSize(), 1000u);
    struct Case {
      uint32_t offset;
      int32_t length;
    };
    for (const Case& c : {Case{900, 101}, Case{150000, 20}, Case{1000, 0}}) {
      LogCapture log;
      FileMapView view;
      EXPECT_FALSE(view.map(c.offset, c.length, &shared)) << whole << " " << c.offset;
      EXPECT_TRUE(log.contains("the file holds 1000 bytes")) << whole << " " << c.offset;
      // A refused map must not leave a reference behind, or a later release would report a view
      // that does not exist.
      EXPECT_EQ(shared.references(), 0);
    }
    FileMapView view;
    ASSERT_TRUE(view.map(900, 100, &shared));
    EXPECT_EQ(std::memcmp(view.data(), bytes.data() + 900, 100), 0);
    ASSERT_TRUE(view.map(0, 0, &shared));
    EXPECT_EQ(view.length(), 1000);
    view.unmap();
  }
}
