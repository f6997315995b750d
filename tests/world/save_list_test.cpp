// The save list: the two save folders, names without regard to case, the
// order by time and name, files with a broken trailer skipped and reported,
// saves damaged behind an intact trailer listed (their load refuses them),
// the date and time texts, and the cells handed to the scripts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "tests/world/save_file_fixture.h"
#include "world/save_list.h"

namespace {

using save_file_test::SaveFileFixture;

// 2026-12-17 14:05:09 UTC as a file time.
constexpr uint64_t kSampleTime = 134419899090000000ull;

std::string narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// Every logged text, one to a line.
std::string shown(const LogCapture& log) {
  std::string all;
  for (const std::string& text : log.texts()) all += text + "\n";
  return all;
}

class SaveListTest : public SaveFileFixture {
 protected:
  SaveListTest() {
    const char* tz = std::getenv("TZ");
    m_tz = tz ? tz : "";
    m_hadTz = tz != nullptr;
    setenv("TZ", "UTC", 1);
    tzset();
  }
  ~SaveListTest() override {
    if (m_hadTz) {
      setenv("TZ", m_tz.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

  // A save of that name and title (none: untitled) with its last-write time.
  void save(const char* name, const char* title, uint64_t time) {
    ScriptVariable variable("title");
    if (title) variable.setString(title);
    ASSERT_TRUE(core().saveGame(name, title ? &variable : nullptr));
    setTime(saveFolder() + "\\" + name + ".sav", time);
  }

  static void setTime(const std::string& path, uint64_t time) {
    platform::HANDLE file = platform::CreateFileA(path.c_str(), platform::GENERIC_WRITE, 0,
                                                  platform::OPEN_EXISTING, 0);
    ASSERT_NE(platform::INVALID_HANDLE_VALUE, file) << path;
    platform::FILETIME t;
    t.dwLowDateTime = uint32_t(time);
    t.dwHighDateTime = uint32_t(time >> 32);
    EXPECT_TRUE(platform::SetFileTime(file, nullptr, nullptr, &t));
    platform::CloseHandle(file);
  }

  static std::vector<std::string> names(const SaveFileList& list) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < list.size(); ++i) out.push_back(list.at(i).name);
    return out;
  }

 private:
  std::string m_tz;
  bool m_hadTz = false;
};

}  // namespace

TEST_F(SaveListTest, EntriesAreSortedByTimeThenName) {
  save("late", "Late", kSampleTime + 50000000);
  save("b", "B", kSampleTime);
  save("a", "A", kSampleTime);
  save("early", "Early", kSampleTime - 10000000);
  SaveFileList list;
  EXPECT_TRUE(list.rebuild());
  EXPECT_EQ((std::vector<std::string>{"early", "a", "b", "late"}), names(list));
  EXPECT_EQ(saveFolder() + "\\late.sav", list.at(3).path);
  EXPECT_EQ(u"Late", list.at(3).header.title);
}

TEST_F(SaveListTest, ASaveInBothFoldersIsListedOnceFromTheFirst) {
  save("both", "Preferred", kSampleTime);
  const std::string preferred = fileBytes("both.sav");
  save("both", "Other", kSampleTime);
  dir.writeFile("other/both.sav", fileBytes("both.sav"));
  dir.writeFile("other/only.sav", fileBytes("both.sav"));
  dir.writeFile("user/save/both.sav", preferred);
  app.paths->set(PATH_SAVE_FOLDER_FIRST, dir.enginePath("other"));
  SaveFileList list;
  list.rebuild();
  ASSERT_EQ(2, list.size());
  ASSERT_NE(nullptr, list.find("both"));
  EXPECT_EQ(u"Preferred", list.find("both")->header.title);
  EXPECT_EQ(saveFolder() + "\\both.sav", list.find("both")->path);
  ASSERT_NE(nullptr, list.find("only"));
  EXPECT_EQ(dir.enginePath("other") + "\\only.sav", list.find("only")->path);
}

TEST_F(SaveListTest, NamesDifferingOnlyInCaseAreOneSave) {
  save("slot1", "Lower", kSampleTime);
  dir.writeFile("user/save/Slot1.sav", fileBytes("slot1.sav"));
  dir.writeFile("user/save/SLOT2.SAV", fileBytes("slot1.sav"));
  SaveFileList list;
  list.rebuild();
  EXPECT_EQ((std::vector<std::string>{"slot1", "slot2"}),
            [&] {
              std::vector<std::string> sorted = names(list);
              std::sort(sorted.begin(), sorted.end());
              return sorted;
            }());
}

TEST_F(SaveListTest, BrokenFilesAndOtherNamesAreLeftOut) {
  save("good", "Good", kSampleTime);
  dir.writeFile("user/save/short.sav", std::string(127, 'x'));
  std::string wrongMarker = fileBytes("good.sav");
  wrongMarker[wrongMarker.size() - 1] = 0;
  dir.writeFile("user/save/marker.sav", wrongMarker);
  dir.writeFile("user/save/notes.txt", fileBytes("good.sav"));
  dir.writeFile("user/save/good.sav.tmp", fileBytes("good.sav"));
  dir.writeFile("user/save/folder.sav/inner.sav", fileBytes("good.sav"));
  for (int pass = 0; pass < 2; ++pass) {
    LogCapture log;
    SaveFileList list;
    list.rebuild();
    EXPECT_EQ(std::vector<std::string>{"good"}, names(list));
    EXPECT_EQ(1, log.count("Ignore broken save file [" + saveFolder() + "\\short.sav]"));
    EXPECT_EQ(1, log.count("Ignore broken save file [" + saveFolder() + "\\marker.sav]"));
  }
}

// A save whose trailer holds but whose data does not unpack (a byte changed
// inside the deflate data, its checksum changed, the block's uncompressed
// length past what its bytes can hold) is listed by its trailer like any
// other, without a line: the list reads no body. Its load is what refuses
// it, with its line, and leaves the file as it was. A body kept as bare
// bytes carries nothing to check: it is not refused as damaged, and its
// bytes go to the game's state as they stand.
TEST_F(SaveListTest, ASaveWhoseDataDoesNotUnpackIsListedAndItsLoadRefused) {
  body.bytes = std::string(4000, 'a') + save_file_test::KnownBody::noise(200);
  save("good", "Good", kSampleTime);
  const std::string good = fileBytes("good.sav");
  // After the marker and the stored time: flag, stored length, length.
  uint32_t stored = 0;
  std::memcpy(&stored, &good[13], 4);
  ASSERT_EQ(1, good[12]);
  ASSERT_GT(stored, 20u);
  std::string flipped = good;
  flipped[21 + stored / 2] = char(flipped[21 + stored / 2] ^ 0x10);
  std::string checksum = good;
  checksum[21 + stored - 1] = char(checksum[21 + stored - 1] ^ 0x01);
  std::string claimsMore = good;
  const uint32_t huge = 0x7FFFFFF0u;
  std::memcpy(&claimsMore[17], &huge, 4);
  std::string bare = good;
  bare[12] = 2;  // no block header: the bytes are the body as they stand
  const struct {
    const char* name;
    const std::string& bytes;
    bool refused;
  } cases[] = {
      {"flipped", flipped, true},
      {"checksum", checksum, true},
      {"claimsmore", claimsMore, true},
      {"bare", bare, false},
  };
  for (const auto& c : cases) dir.writeFile(std::string("user/save/") + c.name + ".sav", c.bytes);
  {
    LogCapture log;
    SaveFileList list;
    list.rebuild();
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      ASSERT_NE(nullptr, list.find(c.name));
      EXPECT_EQ(u"Good", list.find(c.name)->header.title);
    }
    EXPECT_NE(nullptr, list.find("good"));
    EXPECT_FALSE(log.contains("Ignore broken save file")) << shown(log);
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    core().loadGame(c.name);
    const std::string refusal = "Can't read save data of [" + saveFolder() + "\\" + c.name +
                                ".sav]: damaged: its data does not unpack";
    EXPECT_EQ(c.refused ? 1 : 0, log.count(refusal)) << shown(log);
    EXPECT_EQ(!c.refused, log.contains("LOAD GAME [" + std::string(c.name) + "]")) << shown(log);
    EXPECT_FALSE(log.contains("SUCCESS LOADED GAME")) << shown(log);
    EXPECT_EQ(c.bytes, fileBytes(std::string(c.name) + ".sav"));
  }
}

TEST_F(SaveListTest, AFolderWithoutSavesScansNothing) {
  SaveFileList list;
  EXPECT_FALSE(list.scanFolder(saveFolder()));
  EXPECT_FALSE(list.scanFolder(""));
  EXPECT_TRUE(list.rebuild());
  EXPECT_EQ(0, list.size());
}

TEST_F(SaveListTest, DateAndTimeTexts) {
  SaveFileInfo info("slot1", "x", kSampleTime, nullptr);
  EXPECT_EQ("Thursday 17 December 2026", narrow(info.dateText));
  EXPECT_EQ("14:05", narrow(info.timeText));
  EXPECT_EQ(u"", info.header.title);

  LogCapture log;
  info.setFileTime(0x8000000000000000ull);
  EXPECT_TRUE(log.has("Can't convert file time to system time"));
  EXPECT_EQ(u"", info.dateText);
  EXPECT_EQ(u"", info.timeText);
}

TEST_F(SaveListTest, TheScriptsGetCellsByPosition) {
  save("slot1", "Chapter 1", kSampleTime);
  save("quick", nullptr, kSampleTime + 10000000);
  std::vector<SaveGame::SaveListRow> rows = core().enumSaves();
  ASSERT_EQ(2u, rows.size());
  EXPECT_EQ("slot1", rows[0].name);
  EXPECT_EQ(saveFolder() + "\\slot1.sav", rows[0].fullpath);
  ASSERT_NE(nullptr, rows[0].date);
  EXPECT_EQ("0_date", rows[0].date->name());
  EXPECT_EQ("0_time", rows[0].time->name());
  EXPECT_EQ("0_player", rows[0].player->name());
  EXPECT_EQ(u"Thursday 17 December 2026", rows[0].date->toWString());
  EXPECT_EQ(u"14:05", rows[0].time->toWString());
  EXPECT_EQ(u"Chapter 1", rows[0].player->toWString());
  // An untitled save shows its name.
  EXPECT_EQ("1_player", rows[1].player->name());
  EXPECT_EQ(u"quick", rows[1].player->toWString());
  EXPECT_EQ(6, core().saveList.count());

  // A second listing replaces the cells of the first.
  ASSERT_TRUE(core().deleteSave("slot1"));
  rows = core().enumSaves();
  ASSERT_EQ(1u, rows.size());
  EXPECT_EQ("quick", rows[0].name);
  EXPECT_EQ(u"quick", rows[0].player->toWString());
  EXPECT_EQ(3, core().saveList.count());
  EXPECT_EQ(nullptr, core().saveList.find("1_player"));
}
