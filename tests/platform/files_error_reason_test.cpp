// The host's words for a failed file operation: errors the host reports
// keep its own text, errors the layer sets itself (test hooks, refused
// arguments) read as the nearest host error, and a read-only folder refuses
// every change inside it as a read-only mount does.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/files.h"
#include "tests/support/test_support.h"

namespace {

using platform::HANDLE;
using platform::INVALID_HANDLE_VALUE;

HANDLE openForWrite(const std::string& path, uint32_t disposition = platform::CREATE_ALWAYS) {
  return platform::CreateFileA(path.c_str(), platform::GENERIC_WRITE, 0, disposition, 0);
}

// Runs `call`, which must fail, and answers the reason it left.
std::string reasonOf(const std::function<bool()>& call) {
  platform::SetLastError(platform::ERROR_SUCCESS);
  if (call()) return "(it succeeded)";
  return platform::lastErrorReason();
}

bool closeIfOpen(HANDLE file) {
  if (file == INVALID_HANDLE_VALUE) return false;
  platform::CloseHandle(file);
  return true;
}

class ReadOnlyFolder : public ::testing::Test {
 protected:
  ReadOnlyFolder() {
    dir.writeFile("saves/old.sav", "the earlier save");
    dir.writeFile("saves/sub/kept.txt", "x");
    dir.writeFile("outside/free.txt", "x");
    platform::test::makeFolderReadOnly(path("saves"));
  }
  ~ReadOnlyFolder() override { platform::test::clearReadOnlyFolders(); }
  std::string path(const std::string& relative) const { return dir.engine() + "\\" + relative; }

  TempDir dir;
};

}  // namespace

TEST_F(ReadOnlyFolder, EveryChangeInsideIsRefusedWithTheHostsReason) {
  const std::string old = path("saves\\old.sav");
  const struct {
    const char* what;
    std::function<bool()> call;
  } cases[] = {
      {"a new file", [&] { return closeIfOpen(openForWrite(path("saves\\new.sav"))); }},
      {"an existing file truncated", [&] { return closeIfOpen(openForWrite(old)); }},
      {"an existing file opened for writing",
       [&] { return closeIfOpen(openForWrite(old, platform::OPEN_EXISTING)); }},
      {"a new folder", [&] { return platform::CreateDirectoryA(path("saves\\more").c_str()); }},
      {"a folder removed", [&] { return platform::RemoveDirectoryA(path("saves\\sub").c_str()); }},
      {"a file deleted", [&] { return platform::DeleteFileA(old.c_str()); }},
      {"a file moved out",
       [&] { return platform::MoveFileA(old.c_str(), path("outside\\moved").c_str()); }},
      {"a file moved in",
       [&] {
         return platform::MoveFileA(path("outside\\free.txt").c_str(), path("saves\\in").c_str());
       }},
      {"a file replaced",
       [&] {
         return platform::MoveFileExA(path("outside\\free.txt").c_str(), old.c_str(),
                                      platform::MOVEFILE_REPLACE_EXISTING);
       }},
      {"a file copied in",
       [&] {
         return platform::CopyFileA(path("outside\\free.txt").c_str(), path("saves\\c").c_str(),
                                    false);
       }},
  };
  for (const auto& c : cases) {
    EXPECT_EQ("Read-only file system", reasonOf(c.call)) << c.what;
    EXPECT_EQ(platform::ERROR_ACCESS_DENIED, platform::GetLastError()) << c.what;
  }
  EXPECT_EQ("the earlier save", dir.readFile("saves/old.sav"));
  EXPECT_EQ("x", dir.readFile("outside/free.txt"));
  EXPECT_EQ(platform::INVALID_FILE_ATTRIBUTES,
            platform::GetFileAttributesA(path("saves\\new.sav").c_str()));
}

TEST_F(ReadOnlyFolder, TheWritableCheckSeesIt) {
  const struct {
    const char* folder;
    bool writable;
    const char* reason;
  } cases[] = {
      {"saves", false, "Read-only file system"},
      {"saves\\sub", false, "Read-only file system"},
      {"outside", true, ""},
      {"missing", false, "No such file or directory"},
      {"outside\\free.txt", false, "Not a directory"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.writable, platform::folderWritable(path(c.folder).c_str())) << c.folder;
    EXPECT_EQ(c.reason, platform::lastErrorReason()) << c.folder;
  }
  EXPECT_FALSE(platform::folderWritable(""));
}

TEST_F(ReadOnlyFolder, ReadingInsideAndChangesBesideItStillWork) {
  HANDLE in = platform::CreateFileA(path("saves\\old.sav").c_str(), platform::GENERIC_READ,
                                    platform::FILE_SHARE_READ, platform::OPEN_EXISTING, 0);
  ASSERT_NE(INVALID_HANDLE_VALUE, in);
  char bytes[32] = {};
  uint32_t read = 0;
  EXPECT_TRUE(platform::ReadFile(in, bytes, sizeof bytes, &read));
  EXPECT_EQ("the earlier save", std::string(bytes, read));
  platform::CloseHandle(in);
  // A sibling whose name begins with the folder's is not inside it.
  EXPECT_TRUE(closeIfOpen(openForWrite(path("saves2.txt"))));
  EXPECT_TRUE(platform::CreateDirectoryA(path("outside\\new").c_str()));
  platform::test::clearReadOnlyFolders();
  EXPECT_TRUE(closeIfOpen(openForWrite(path("saves\\new.sav"))));
}

TEST(FileErrorReason, HostErrorsKeepTheHostsWordsAndTheLayersOwnReadAsTheNearest) {
  TempDir dir;
  dir.writeFile("locked.txt", "x");
  dir.writeFile("plain", "a file, not a folder");
  const std::string locked = dir.engine() + "\\locked.txt";
  platform::test::denyFileAccess(locked);
  const struct {
    const char* what;
    std::function<bool()> call;
    const char* reason;
  } cases[] = {
      {"a missing file",
       [&] {
         return closeIfOpen(platform::CreateFileA((dir.engine() + "\\none.txt").c_str(),
                                                  platform::GENERIC_READ, 0,
                                                  platform::OPEN_EXISTING, 0));
       },
       "No such file or directory"},
      {"a folder below a file",
       [&] { return closeIfOpen(openForWrite(dir.engine() + "\\plain\\x.sav")); },
       "Not a directory"},
      {"a file another program holds", [&] { return closeIfOpen(openForWrite(locked)); },
       "Permission denied"},
      {"a folder opened as a file",
       [&] { return closeIfOpen(openForWrite(dir.engine())); }, "Is a directory"},
      {"a write past the disk's room",
       [&] {
         HANDLE out = openForWrite(dir.engine() + "\\full.bin");
         if (out == INVALID_HANDLE_VALUE) return true;
         platform::test::failWritesAfter(3);
         uint32_t written = 0;
         const bool ok = platform::WriteFile(out, "abcdef", 6, &written);
         platform::test::failWritesAfter(-1);
         platform::CloseHandle(out);
         return ok;
       },
       "No space left on device"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.reason, reasonOf(c.call)) << c.what;
  platform::test::clearDeniedFiles();
}

TEST(FileErrorReason, ACodeWithoutAHostErrorGivesTheSystemsTextAndSuccessGivesNone) {
  platform::SetLastError(platform::ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_EQ("Invalid window handle.", platform::lastErrorReason());
  platform::SetLastError(0xBEEFu);
  EXPECT_EQ("error 48879", platform::lastErrorReason());
  platform::SetLastError(platform::ERROR_HANDLE_DISK_FULL);
  EXPECT_EQ("No space left on device", platform::lastErrorReason());
  platform::SetLastError(platform::ERROR_SUCCESS);
  EXPECT_EQ("", platform::lastErrorReason());
}
