// Folder listings, denied files and the executable's path of the platform
// layer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/process.h"
#include "tests/support/test_support.h"

namespace {

std::vector<std::string> listing(const std::string& pattern) {
  std::vector<std::string> names;
  platform::WIN32_FIND_DATAA item;
  platform::HANDLE find = platform::FindFirstFileA(pattern.c_str(), &item);
  if (find == platform::INVALID_HANDLE_VALUE) return names;
  do {
    names.push_back(item.cFileName);
  } while (platform::FindNextFileA(find, &item));
  platform::FindClose(find);
  return names;
}

}  // namespace

TEST(PlatformFind, StarDotStarListsEveryNameInFolderOrder) {
  TempDir dir;
  for (const char* name : {"beta.txt", "Alpha", "cvs/x", "_under.png", "gamma.tar.gz"}) {
    dir.writeFile(name, "x");
  }
  std::vector<std::string> expected = {".", "..", "_under.png", "Alpha", "beta.txt", "cvs",
                                       "gamma.tar.gz"};
  EXPECT_EQ(expected, listing(dir.engine() + "\\*.*"));
  EXPECT_EQ(expected, listing(dir.engine() + "\\*"));
  EXPECT_EQ((std::vector<std::string>{"_under.png"}), listing(dir.engine() + "\\*.png"));
  // An empty folder still lists itself and its parent.
  dir.writeFile("empty/.keep", "");
  EXPECT_EQ((std::vector<std::string>{".", "..", ".keep"}), listing(dir.engine() + "\\empty\\*.*"));
}

TEST(PlatformFind, DeniedFilesCannotBeOpened) {
  TempDir dir;
  dir.writeFile("locked.dat", "data");
  std::string path = dir.enginePath("locked.dat");
  platform::test::denyFileAccess(path);
  EXPECT_EQ(platform::INVALID_HANDLE_VALUE,
            platform::CreateFileA(path.c_str(), platform::GENERIC_READ, 0, platform::OPEN_EXISTING, 0));
  EXPECT_EQ(platform::ERROR_ACCESS_DENIED, platform::GetLastError());
  // The file is still there to be found.
  EXPECT_NE(platform::INVALID_FILE_ATTRIBUTES, platform::GetFileAttributesA(path.c_str()));
  platform::test::clearDeniedFiles();
  platform::HANDLE h =
      platform::CreateFileA(path.c_str(), platform::GENERIC_READ, 0, platform::OPEN_EXISTING, 0);
  ASSERT_NE(platform::INVALID_HANDLE_VALUE, h);
  platform::CloseHandle(h);
}

TEST(PlatformProcess, TheExecutablePathCanBeMovedForTests) {
  char real[1024];
  ASSERT_GT(platform::GetModuleFileNameA(nullptr, real, sizeof real), 0u);
  platform::test::setModuleFileName("\\somewhere\\bin\\game");
  char moved[1024];
  EXPECT_EQ(19u, platform::GetModuleFileNameA(nullptr, moved, sizeof moved));
  EXPECT_STREQ("\\somewhere\\bin\\game", moved);
  platform::test::setModuleFileName("");
  char back[1024];
  platform::GetModuleFileNameA(nullptr, back, sizeof back);
  EXPECT_STREQ(real, back);
}
