// Host paths of engine paths: components found without regard to case, names
// kept for files about to be made, and the file calls that resolve paths
// (create-style opens of a file of another case, attributes and their
// errors, deletion, moves and folders).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "tests/support/test_support.h"

namespace {

using namespace platform;

// A folder tree with names in mixed case, a dangling link and a Cyrillic
// name ("Дом", UTF-8 on the host).
struct PathTree {
  PathTree() {
    dir.writeFile("Data/Sub/File.TXT", "file");
    dir.writeFile("Data/Sub/other.txt", "other");
    dir.writeFile("Data/\xD0\x94\xD0\xBE\xD0\xBC/Room.dat", "room");
    dir.writeFile("plain.txt", "plain");
    ::mkdir(dir.hostPath("Data/empty").c_str(), 0755);
    EXPECT_EQ(0, ::symlink("nowhere", dir.hostPath("Data/dangling").c_str()));
  }
  // The engine path of a path below the folder ("\" separators, Windows-1251).
  std::string engine(const std::string& relative) const { return dir.engine() + "\\" + relative; }
  std::string host(const std::string& relative) const { return dir.hostPath(relative); }

  TempDir dir;
};

bool exists(const std::string& host) {
  struct stat st;
  return ::lstat(host.c_str(), &st) == 0;
}

}  // namespace

TEST(PlatformPaths, HostPathsFindEveryComponentWithoutRegardToCase) {
  PathTree tree;
  struct Case {
    const char* engine;   // below the folder
    const char* found;    // toHostPath
    const char* created;  // hostPathForCreate
  } cases[] = {
      {"Data\\Sub\\File.TXT", "Data/Sub/File.TXT", "Data/Sub/File.TXT"},
      {"data\\sub\\file.txt", "Data/Sub/File.TXT", "Data/Sub/file.txt"},
      {"DATA\\SUB\\missing.txt", "Data/Sub/missing.txt", "Data/Sub/missing.txt"},
      {"data\\nope\\x.txt", "Data/nope/x.txt", "Data/nope/x.txt"},
      {"data\\nope\\sub\\file.txt", "Data/nope/sub/file.txt", "Data/nope/sub/file.txt"},
      {"data\\sub\\", "Data/Sub/", "Data/sub/"},
      {"data\\empty", "Data/empty", "Data/empty"},
      {"data\\.\\sub\\file.txt", "Data/./Sub/File.TXT", "Data/./Sub/file.txt"},
      {"data\\sub\\..\\SUB\\file.txt", "Data/Sub/../Sub/File.TXT", "Data/Sub/../Sub/file.txt"},
      {"data\\sub\\.", "Data/Sub/.", "Data/Sub/."},
      {"data\\sub\\..", "Data/Sub/..", "Data/Sub/.."},
      {"Data\\Sub\\..", "Data/Sub/..", "Data/Sub/.."},
      {"data\\\\sub\\file.txt", "Data/Sub/File.TXT", "Data/Sub/file.txt"},
      {"Data\\\\Sub\\File.TXT", "Data//Sub/File.TXT", "Data//Sub/File.TXT"},
      {"Data\\Sub\\File.TXT\\x", "Data/Sub/File.TXT/x", "Data/Sub/File.TXT/x"},
      {"data\\sub\\file.txt\\x", "Data/Sub/File.TXT/x", "Data/Sub/File.TXT/x"},
      {"Data\\Sub\\file.txt", "Data/Sub/File.TXT", "Data/Sub/file.txt"},
      {"Data\\Sub\\nope.txt", "Data/Sub/nope.txt", "Data/Sub/nope.txt"},
      {"Data\\Sub\\OTHER.TXT\\", "Data/Sub/other.txt/", "Data/Sub/OTHER.TXT/"},
      {"Data\\Sub\\..\\SUB", "Data/Sub/../Sub", "Data/Sub/../SUB"},
      {"Data\\dangling", "Data/dangling", "Data/dangling"},
      {"Data\\DANGLING", "Data/dangling", "Data/DANGLING"},
      {"DATA\\DANGLING", "Data/dangling", "Data/DANGLING"},
      {"data\\\xE4\xEE\xEC\\room.DAT", "Data/\xD0\x94\xD0\xBE\xD0\xBC/Room.dat",
       "Data/\xD0\x94\xD0\xBE\xD0\xBC/room.DAT"},
      {"DATA\\\xC4\xCE\xCC", "Data/\xD0\x94\xD0\xBE\xD0\xBC", "Data/\xD0\x94\xD0\x9E\xD0\x9C"},
      {"PLAIN.TXT", "plain.txt", "PLAIN.TXT"},
      {"plain.txt\\", "plain.txt/", "plain.txt/"},
  };
  for (const auto& c : cases) {
    const std::string engine = tree.engine(c.engine);
    EXPECT_EQ(tree.host(c.found), toHostPath(engine)) << c.engine;
    EXPECT_EQ(tree.host(c.created), hostPathForCreate(engine)) << c.engine;
  }
  EXPECT_EQ("", toHostPath(""));
  EXPECT_EQ("/", toHostPath("\\"));
}

// A name with no folder is looked up in the current folder.
TEST(PlatformPaths, BareNamesAreFoundInTheCurrentFolder) {
  PathTree tree;
  char previous[4096];
  ASSERT_NE(nullptr, ::getcwd(previous, sizeof previous));
  ASSERT_EQ(0, ::chdir(tree.dir.host().c_str()));
  struct Case {
    const char* engine;
    const char* found;
    const char* created;
    uint32_t attributes;
  } cases[] = {
      {"plain.txt", "plain.txt", "plain.txt", FILE_ATTRIBUTE_NORMAL},
      {"PLAIN.txt", "plain.txt", "PLAIN.txt", FILE_ATTRIBUTE_NORMAL},
      {"bench", "bench", "bench", INVALID_FILE_ATTRIBUTES},
      {"DATA", "Data", "DATA", FILE_ATTRIBUTE_DIRECTORY},
      {"data\\sub", "Data/Sub", "Data/sub", FILE_ATTRIBUTE_DIRECTORY},
      {".", ".", ".", FILE_ATTRIBUTE_DIRECTORY},
      {".\\PLAIN.TXT", "./plain.txt", "./PLAIN.TXT", FILE_ATTRIBUTE_NORMAL},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.found, toHostPath(c.engine)) << c.engine;
    EXPECT_EQ(c.created, hostPathForCreate(c.engine)) << c.engine;
    EXPECT_EQ(c.attributes, GetFileAttributesA(c.engine)) << c.engine;
  }
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, (GetFileAttributesA("bench"), GetLastError()));
  ASSERT_EQ(0, ::chdir(previous));
}

TEST(PlatformPaths, AttributesAndTheirErrors) {
  PathTree tree;
  struct Case {
    const char* engine;
    uint32_t attributes;
    uint32_t error;  // checked when the attributes are invalid
  } cases[] = {
      {"data\\sub\\FILE.txt", FILE_ATTRIBUTE_NORMAL, 0},
      {"Data\\Sub\\File.TXT", FILE_ATTRIBUTE_NORMAL, 0},
      {"DATA\\sub", FILE_ATTRIBUTE_DIRECTORY, 0},
      {"data\\sub\\", FILE_ATTRIBUTE_DIRECTORY, 0},
      {"data\\sub\\nope.txt", INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND},
      {"data\\nope\\x.txt", INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND},
      {"Data\\Sub\\File.TXT\\x", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
      {"data\\sub\\file.txt\\x", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
      {"data\\dangling", INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND},
  };
  for (const auto& c : cases) {
    SetLastError(0);
    EXPECT_EQ(c.attributes, GetFileAttributesA(tree.engine(c.engine).c_str())) << c.engine;
    if (c.attributes == INVALID_FILE_ATTRIBUTES) {
      EXPECT_EQ(c.error, GetLastError()) << c.engine;
    }
  }
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(""));
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(nullptr));
}

// Create-style opens of a name that exists in another case open that file;
// otherwise the name is made as given, in the folders as they are found.
TEST(PlatformPaths, CreateStyleOpensFindAnExistingFileOfAnotherCase) {
  struct Case {
    const char* engine;
    uint32_t disposition;
    bool opens;
    const char* written;  // the host file that holds "new" afterwards
    uint32_t error;       // when it does not open
  } cases[] = {
      {"data\\sub\\file.txt", CREATE_ALWAYS, true, "Data/Sub/File.TXT", 0},
      {"DATA\\SUB\\FILE.TXT", OPEN_ALWAYS, true, "Data/Sub/File.TXT", 0},
      {"data\\sub\\file.txt", TRUNCATE_EXISTING, true, "Data/Sub/File.TXT", 0},
      {"data\\sub\\file.txt", OPEN_EXISTING, true, "Data/Sub/File.TXT", 0},
      {"data\\sub\\File.txt", CREATE_NEW, false, nullptr, ERROR_ALREADY_EXISTS},
      {"data\\sub\\New.txt", CREATE_ALWAYS, true, "Data/Sub/New.txt", 0},
      {"data\\sub\\New.txt", CREATE_NEW, true, "Data/Sub/New.txt", 0},
      {"data\\sub\\New.txt", OPEN_ALWAYS, true, "Data/Sub/New.txt", 0},
      {"data\\sub\\New.txt", OPEN_EXISTING, false, nullptr, ERROR_FILE_NOT_FOUND},
      {"data\\sub\\New.txt.tmp", CREATE_ALWAYS, true, "Data/Sub/New.txt.tmp", 0},
      {"data\\nope\\New.txt", CREATE_ALWAYS, false, nullptr, ERROR_FILE_NOT_FOUND},
      {"DATA\\DANGLING", CREATE_ALWAYS, true, "Data/DANGLING", 0},
      {"Data\\DANGLING", CREATE_ALWAYS, true, "Data/DANGLING", 0},
      {"Data\\Sub\\FILE.txt", CREATE_ALWAYS, true, "Data/Sub/File.TXT", 0},
      {"Data\\Sub\\FILE.txt", CREATE_NEW, false, nullptr, ERROR_ALREADY_EXISTS},
      {"Data\\Sub\\New.txt", CREATE_NEW, true, "Data/Sub/New.txt", 0},
      {"data\\sub", CREATE_ALWAYS, false, nullptr, ERROR_INVALID_PARAMETER},
      {"data\\\xE4\xEE\xEC\\ROOM.dat", CREATE_ALWAYS, true, "Data/\xD0\x94\xD0\xBE\xD0\xBC/Room.dat",
       0},
  };
  for (const auto& c : cases) {
    PathTree tree;
    const std::string engine = tree.engine(c.engine);
    HANDLE h = CreateFileA(engine.c_str(), GENERIC_WRITE, 0, c.disposition, 0);
    ASSERT_EQ(c.opens, h != INVALID_HANDLE_VALUE) << c.engine << " " << c.disposition;
    if (!c.opens) {
      EXPECT_EQ(c.error, GetLastError()) << c.engine << " " << c.disposition;
      continue;
    }
    uint32_t written = 0;
    EXPECT_TRUE(WriteFile(h, "new", 3, &written));
    CloseHandle(h);
    EXPECT_EQ("new", tree.dir.readFile(c.written).substr(0, 3)) << c.engine << " " << c.disposition;
    // Nothing else was made beside it.
    std::vector<std::string> stray = {"Data/Sub/file.txt", "Data/Sub/FILE.TXT",
                                      "Data/Sub/new.txt", "Data/sub"};
    for (const auto& s : stray) EXPECT_FALSE(exists(tree.host(s))) << c.engine << " " << s;
  }
}

// A folder does not open as a file, whatever the access.
TEST(PlatformPaths, FoldersDoNotOpenAsFiles) {
  PathTree tree;
  struct Case {
    uint32_t access;
    uint32_t disposition;
    uint32_t error;
  } cases[] = {
      {GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED},
      {GENERIC_READ, OPEN_ALWAYS, ERROR_INVALID_PARAMETER},
      {GENERIC_WRITE, OPEN_EXISTING, ERROR_INVALID_PARAMETER},
      {GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, ERROR_INVALID_PARAMETER},
      {GENERIC_WRITE, TRUNCATE_EXISTING, ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    for (const char* folder : {"Data\\Sub", "data\\SUB\\"}) {
      SetLastError(0);
      EXPECT_EQ(INVALID_HANDLE_VALUE,
                CreateFileA(tree.engine(folder).c_str(), c.access, 0, c.disposition, 0))
          << folder << " " << c.access << " " << c.disposition;
      EXPECT_EQ(c.error, GetLastError()) << folder << " " << c.access << " " << c.disposition;
    }
  }
}

TEST(PlatformPaths, DeletesMovesAndFoldersResolveTheirPaths) {
  PathTree tree;
  SetLastError(0);
  EXPECT_FALSE(DeleteFileA(tree.engine("data\\sub\\nope.txt").c_str()));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
  EXPECT_FALSE(DeleteFileA(tree.engine("DATA\\SUB").c_str()));
  EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
  EXPECT_TRUE(DeleteFileA(tree.engine("data\\sub\\OTHER.TXT").c_str()));
  EXPECT_FALSE(exists(tree.host("Data/Sub/other.txt")));
  EXPECT_TRUE(DeleteFileA(tree.engine("data\\dangling").c_str()));
  EXPECT_FALSE(exists(tree.host("Data/dangling")));

  // A save's pattern: a new file under a temporary name replaces the old one.
  const std::string temporary = tree.engine("DATA\\sub\\File.TXT.tmp");
  HANDLE h = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS, 0);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  CloseHandle(h);
  EXPECT_TRUE(exists(tree.host("Data/Sub/File.TXT.tmp")));
  EXPECT_TRUE(MoveFileExA(temporary.c_str(), tree.engine("data\\SUB\\File.TXT").c_str(),
                          MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ("", tree.dir.readFile("Data/Sub/File.TXT"));
  EXPECT_FALSE(exists(tree.host("Data/Sub/File.TXT.tmp")));
  EXPECT_TRUE(MoveFileExA(tree.engine("data\\sub\\file.txt").c_str(),
                          tree.engine("DATA\\EMPTY\\Moved.txt").c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_TRUE(exists(tree.host("Data/empty/Moved.txt")));
  EXPECT_FALSE(MoveFileA(tree.engine("data\\empty\\moved.txt").c_str(),
                         tree.engine("DATA\\\xC4\xEE\xEC\\Room.dat").c_str()));
  EXPECT_EQ(ERROR_ALREADY_EXISTS, GetLastError());

  EXPECT_TRUE(CreateDirectoryA(tree.engine("DATA\\SUB\\Made").c_str()));
  EXPECT_TRUE(exists(tree.host("Data/Sub/Made")));
  EXPECT_FALSE(CreateDirectoryA(tree.engine("data\\nope\\made").c_str()));
  EXPECT_TRUE(RemoveDirectoryA(tree.engine("DATA\\sub\\MADE").c_str()));
  EXPECT_FALSE(exists(tree.host("Data/Sub/Made")));
}
