/*
 * Checks the queries for existence, size and write time, and the creation of folders, against
 * entries that each test makes in its own TempDir. Paths come from enginePath with backslashes.
 * The time test stamps two files through the platform layer, reads them back with fileTimeOf and
 * compares the results as 64-bit tick counts.
 */
#include "core/folders.h"

#include <gtest/gtest.h>

#include "platform/files.h"
#include "tests/support/test_support.h"

namespace {

// The high half is widened to 64 bits before the shift; shifted as a 32-bit value, its bits would
// be lost.
uint64_t ticks(const platform::FILETIME& t) {
  return uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime;
}

// Sets a file's last-write time to a calendar time.
void setWriteTime(const std::string& path, platform::SYSTEMTIME when) {
  platform::FILETIME t;
  ASSERT_TRUE(platform::SystemTimeToFileTime(&when, &t));
  platform::HANDLE h = platform::CreateFileA(path.c_str(), platform::GENERIC_WRITE, 0,
                                             platform::OPEN_EXISTING, 0);
  ASSERT_NE(h, platform::INVALID_HANDLE_VALUE);
  // An EXPECT lets the function go on after a failure, so the handle is still closed.
  EXPECT_TRUE(platform::SetFileTime(h, nullptr, nullptr, &t));
  platform::CloseHandle(h);
}

}  // namespace

TEST(Folders, ExistenceTestsTellFilesFromFolders) {
  TempDir dir;
  dir.writeFile("sub/file.bin", "12345");
  struct Case {
    std::string path;
    bool file, any, folder;
  };
  const Case cases[] = {
      {dir.enginePath("sub\\file.bin"), true, true, false},
      {dir.enginePath("SUB\\FILE.BIN"), true, true, false},  // content names ignore case
      {dir.enginePath("sub"), false, true, true},
      {dir.enginePath("missing"), false, false, false},
      {"", false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fileExists(c.path), c.file) << c.path;
    EXPECT_EQ(fileExistsAt(c.path), c.any) << c.path;
    EXPECT_EQ(isFolder(c.path), c.folder) << c.path;
  }
  EXPECT_EQ(fileSizeOf(dir.enginePath("sub\\file.bin")), 5u);
  EXPECT_EQ(fileSizeOf(dir.enginePath("missing")), 0u);
  EXPECT_EQ(fileTimeOf(dir.enginePath("missing")), 0u);
}

TEST(Folders, FileTimesAreRoundedDownToTheSecond) {
  TempDir dir;
  dir.writeFile("a", "a");
  dir.writeFile("b", "b");
  // Both files get noon on 5 March 2024, 750 ms and 100 ms past the second. Rounding to the
  // nearest second would move the first to 12:00:01 and the two would differ. The day of the week,
  // given as 0, is ignored by the conversion.
  setWriteTime(dir.enginePath("a"), {2024, 3, 0, 5, 12, 0, 0, 750});
  setWriteTime(dir.enginePath("b"), {2024, 3, 0, 5, 12, 0, 0, 100});
  uint64_t a = fileTimeOf(dir.enginePath("a"));
  EXPECT_NE(a, 0u);
  EXPECT_EQ(a, fileTimeOf(dir.enginePath("b")));
  platform::SYSTEMTIME noon{2024, 3, 0, 5, 12, 0, 0, 0};
  platform::FILETIME expected;
  ASSERT_TRUE(platform::SystemTimeToFileTime(&noon, &expected));
  EXPECT_EQ(a, ticks(expected));
  // A time past what the calendar can hold comes back unchanged.
  EXPECT_EQ(fileTimeRoundToSecond(0x8000000000000123ull), 0x8000000000000123ull);
}

TEST(Folders, CreateFoldersMakesEveryMissingFolderButTheFileName) {
  TempDir dir;
  std::string file = dir.enginePath("one\\two\\three\\file.txt");
  EXPECT_TRUE(createFoldersForFile(file));
  EXPECT_TRUE(isFolder(dir.enginePath("one\\two\\three")));
  // The last part of the path counts as the file's name, so nothing is made for it.
  EXPECT_FALSE(fileExistsAt(file));
  // Existing folders are fine; a file in the way is not.
  EXPECT_TRUE(createFoldersForFile(file));
  dir.writeFile("blocked", "x");
  EXPECT_FALSE(createFoldersForFile(dir.enginePath("blocked\\sub\\file.txt")));
  // A relative path whose first folder does not exist cannot be placed.
  EXPECT_FALSE(createFolders(PathParts("no-such-folder-here\\x\\y.txt")));
}
