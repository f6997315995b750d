// The save file: its bytes by the field table, the trailer's checks, the
// header with and without a screenshot, the messages of saving and loading,
// the refused names, deletion, and a save that fails part way leaving the
// previous file as it was.
#include "world/save_file.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/field_io.h"
#include "files/image_buffer.h"
#include "tests/support/golden_bytes.h"
#include "tests/world/save_file_fixture.h"

namespace {

using save_file_test::SaveFileFixture;

std::string u32le(uint32_t v) {
  std::string out(4, '\0');
  std::memcpy(&out[0], &v, 4);
  return out;
}

std::string f64le(double v) {
  std::string out(8, '\0');
  std::memcpy(&out[0], &v, 8);
  return out;
}

// zlib at level 6 of the bytes, as the compressed block holds them.
std::string deflated(const std::string& bytes) {
  uLongf length = compressBound(uLong(bytes.size()));
  std::string out(length, '\0');
  EXPECT_EQ(Z_OK, compress2(reinterpret_cast<Bytef*>(&out[0]), &length,
                            reinterpret_cast<const Bytef*>(bytes.data()), uLong(bytes.size()), 6));
  out.resize(length);
  return out;
}

// The 16 fixed bytes at the end of a file with screenshot size S.
std::string fixedTail(uint32_t shotSize) {
  return u32le(0x1AE08570u) + u32le(0x9A70DE31u) + u32le(shotSize) + u32le(0x9A70DE31u);
}

std::u16string titleOf(const std::string& file) {
  MemoryStream stream(file.data(), int32_t(file.size()));
  std::u16string title = u"untouched";
  readSaveTrailer(stream, title);
  return title;
}

uint32_t checkOf(const std::string& file, std::u16string* title = nullptr) {
  MemoryStream stream(file.data(), int32_t(file.size()));
  std::u16string ignored;
  return readSaveTrailer(stream, title ? *title : ignored);
}

class SaveFileTest : public SaveFileFixture {};

}  // namespace

TEST_F(SaveFileTest, AFileWithoutScreenshotFollowsTheFieldTable) {
  core().storedTime = 2.5;
  ScriptVariable title("title");
  title.setString("abc");
  ASSERT_TRUE(core().saveGame("slot1", &title));
  const std::string packed = deflated(body.bytes);
  const std::string expected = u32le(0x9A70DE31u) + f64le(2.5) + hex("01") +
                               u32le(uint32_t(packed.size())) +
                               u32le(uint32_t(body.bytes.size())) + packed +
                               hex("61 00 62 00 63 00") + u32le(3) + fixedTail(0);
  EXPECT_EQ(hexOf(expected), hexOf(fileBytes("slot1.sav")));
}

TEST_F(SaveFileTest, SavingLogsItsStepsAndTheNameIsTheTitleWithoutOne) {
  LogCapture log;
  ASSERT_TRUE(core().saveGame("slot1", nullptr));
  const std::string path = saveFolder() + "\\slot1.sav";
  EXPECT_TRUE(log.has("Save game [slot1] with name [null] to file [" + path + "]"));
  EXPECT_TRUE(log.has("start saving data..."));
  EXPECT_EQ(u"slot1", titleOf(fileBytes("slot1.sav")));

  ScriptVariable title("title");
  title.setString("Chapter 2");
  log.clear();
  ASSERT_TRUE(core().saveGame("slot2", &title));
  EXPECT_TRUE(log.has("Save game [slot2] with name [Chapter 2] to file [" + saveFolder() +
                      "\\slot2.sav]"));
  EXPECT_EQ(u"Chapter 2", titleOf(fileBytes("slot2.sav")));
}

TEST_F(SaveFileTest, AnEmptyTitleRefusesTheSave) {
  LogCapture log;
  ScriptVariable title("title");
  title.setString("");
  EXPECT_FALSE(core().saveGame("slot1", &title));
  EXPECT_TRUE(log.has("Game localized name is empty"));
  EXPECT_TRUE(log.has("save_name = slot1"));
  EXPECT_EQ("", fileBytes("slot1.sav"));
}

TEST_F(SaveFileTest, AFailedBodyWritesNoFile) {
  LogCapture log;
  body.failSave = true;
  EXPECT_FALSE(core().saveGame("slot1", nullptr));
  EXPECT_TRUE(log.has("Fail to save game data"));
  EXPECT_EQ("", fileBytes("slot1.sav"));
}

TEST_F(SaveFileTest, ALongTitleIsCutToWhatTheTrailerHolds) {
  ScriptVariable title("title");
  title.setString(std::string(600, 'q'));
  ASSERT_TRUE(core().saveGame("slot1", &title));
  const std::string file = fileBytes("slot1.sav");
  std::u16string read;
  EXPECT_EQ(kSaveTrailerValid, checkOf(file, &read));
  EXPECT_EQ(std::u16string(511, u'q'), read);
}

TEST_F(SaveFileTest, TheTrailerChecks) {
  ASSERT_TRUE(core().saveGame("slot1", nullptr));
  const std::string valid = fileBytes("slot1.sav");
  ASSERT_GE(valid.size(), 128u);
  const size_t size = valid.size();
  auto with = [&](size_t at, uint32_t value) {
    std::string file = valid;
    std::memcpy(&file[at], &value, 4);
    return file;
  };
  // A file of 128 bytes or more without the tag but with the three markers.
  const std::string untagged =
      u32le(0x9A70DE31u) + std::string(112, 'z') + u32le(0x9A70DE31u) + u32le(0) +
      u32le(0x9A70DE31u);
  const struct {
    const char* what;
    std::string file;
    uint32_t code;
  } cases[] = {
      {"the saved file", valid, kSaveTrailerValid},
      {"127 bytes", valid.substr(0, 127), 0},
      {"empty", "", 0},
      {"untagged with markers", untagged, kSaveTrailerValid},
      {"untagged, 127 bytes", untagged.substr(1), 0},
      {"last marker wrong", with(size - 4, 0x9A70DE30u), kSaveTrailerBroken},
      {"middle marker wrong", with(size - 12, 0), kSaveTrailerBroken},
      {"marker at S wrong", with(0, 0x12345678u), kSaveTrailerBroken},
      {"S beyond the file", with(size - 8, uint32_t(size)), kSaveTrailerBroken},
      {"S far beyond the file", with(size - 8, 0xFFFFFFF0u), kSaveTrailerBroken},
      {"title of 512 units", with(size - 20, 512), kSaveTrailerBroken},
      {"title beyond the file", with(size - 20, 511), kSaveTrailerBroken},
      {"title length huge", with(size - 20, 0x80000000u), kSaveTrailerBroken},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.code, checkOf(c.file)) << c.what;
    EXPECT_EQ(c.code != 0 && c.code != kSaveTrailerBroken, saveTrailerValid(checkOf(c.file)))
        << c.what;
  }
  // Without the tag there is no title: the one given stays.
  EXPECT_EQ(u"untouched", titleOf(untagged));
}

TEST_F(SaveFileTest, ATitleEndsAtItsFirstZeroUnit) {
  ScriptVariable title("title");
  title.setString("abc");
  ASSERT_TRUE(core().saveGame("slot1", &title));
  std::string file = fileBytes("slot1.sav");
  // "abc" lies at end - 26; a zero in place of the "b".
  file[file.size() - 24] = 0;
  EXPECT_EQ(u"a", titleOf(file));
  file[file.size() - 26] = 0;
  EXPECT_EQ(u"", titleOf(file));
}

TEST_F(SaveFileTest, AScreenshotIsWrittenAndSkippedWhenTheSettingIsOff) {
  setScreenshots(true);
  core().preparedScreenshot = std::make_unique<ImageBuffer>();
  ASSERT_TRUE(core().preparedScreenshot->allocate(16, 8, 4, 0xFF3366CC));
  core().storedTime = 7.0;
  ASSERT_TRUE(core().saveGame("shot", nullptr));
  const std::string file = fileBytes("shot.sav");
  ASSERT_GT(file.size(), 4u);
  // The file begins with the JPEG and the trailer carries its size.
  EXPECT_EQ(hex("ff d8"), file.substr(0, 2));
  uint32_t shotSize = 0;
  std::memcpy(&shotSize, &file[file.size() - 8], 4);
  ASSERT_LT(shotSize + 12, file.size());
  EXPECT_EQ(u32le(0x9A70DE31u), file.substr(shotSize, 4));
  EXPECT_EQ(fixedTail(shotSize), file.substr(file.size() - 16));

  // Read back with the setting on, the picture comes back.
  {
    MemoryStream stream(file.data(), int32_t(file.size()));
    SaveHeader header;
    EXPECT_EQ(int32_t(shotSize) + 12, header.read(stream));
    EXPECT_EQ(16, header.image->width());
    EXPECT_EQ(8, header.image->height());
    EXPECT_EQ(7.0, header.storedTime);
  }
  // With it off the picture is skipped and the game loads.
  setScreenshots(false);
  {
    MemoryStream stream(file.data(), int32_t(file.size()));
    SaveHeader header;
    EXPECT_EQ(int32_t(shotSize) + 12, header.read(stream));
    EXPECT_EQ(nullptr, header.image->pixels());
  }
  core().storedTime = 0.0;
  core().loadGame("shot");
  EXPECT_TRUE(core().isRunning());
  EXPECT_EQ(7.0, core().storedTime);
  EXPECT_EQ(body.bytes, body.loaded);
}

TEST_F(SaveFileTest, AFileWithoutScreenshotLoadsWithTheSettingOn) {
  ASSERT_TRUE(core().saveGame("plain", nullptr));
  setScreenshots(true);
  core().loadGame("plain");
  EXPECT_TRUE(core().isRunning());
}

TEST_F(SaveFileTest, ScreenshotsOnWithoutAPictureRefuseTheHeader) {
  MemoryStream stream;
  SaveHeader header;
  setScreenshots(true);
  LogCapture log;
  EXPECT_EQ(-1, header.write(stream));
  EXPECT_TRUE(log.has("Screen shot is invalid. Need insert invalid image"));
  EXPECT_EQ(0, stream.size());
}

TEST_F(SaveFileTest, LoadingLogsItsStepsAndSetsTheRunningFlag) {
  core().storedTime = 12.25;
  ASSERT_TRUE(core().saveGame("slot1", nullptr));
  core().storedTime = 0.0;
  LogCapture log;
  core().loadGame("slot1");
  EXPECT_TRUE(core().isRunning());
  EXPECT_FALSE(core().sceneLoading);
  EXPECT_EQ(12.25, core().storedTime);
  EXPECT_EQ(body.bytes, body.loaded);
  EXPECT_TRUE(log.has(
      "----------------------------------- LOAD GAME [slot1] "
      "---------------------------------------------"));
  EXPECT_TRUE(log.has(
      "----------------------------------- SUCCESS LOADED GAME [slot1] "
      "---------------------------------------------"));
  // Names are matched without regard to case, and a full path loads too.
  core().loadGame("SLOT1");
  EXPECT_TRUE(core().isRunning());
  core().loadGame((saveFolder() + "\\slot1.sav").c_str());
  EXPECT_TRUE(core().isRunning());
  EXPECT_EQ(3, body.loads);
}

TEST_F(SaveFileTest, LoadFailuresLeaveTheGameStopped) {
  ASSERT_TRUE(core().saveGame("slot1", nullptr));
  const std::string valid = fileBytes("slot1.sav");
  const std::string path = saveFolder() + "\\slot1.sav";
  std::string cutBody = valid;
  // The block's stored length grown past the body.
  uint32_t stored = 0;
  std::memcpy(&stored, &cutBody[13], 4);
  stored += 1000;
  std::memcpy(&cutBody[13], &stored, 4);
  std::string badZlib = valid;
  badZlib[25] = char(badZlib[25] ^ 0x5A);
  badZlib[26] = char(badZlib[26] ^ 0x5A);
  const struct {
    const char* what;
    std::string file;  // empty: no file
    std::string message;
  } cases[] = {
      {"missing", "", "Fail to open save file [" + path + "]: No such file or directory"},
      {"short", valid.substr(0, 100), "Can't load game header [" + path + "]: Save file is broken"},
      // A block header that does not fit the body's room is taken as bare
      // bytes, which the body's reader then refuses.
      {"stored length", cutBody, "Fail to load game from file [" + path + "]"},
      {"zlib data", badZlib,
       "Can't read save data of [" + path + "]: damaged: its data does not unpack"},
  };
  for (const auto& c : cases) {
    platform::DeleteFileA(path.c_str());
    if (!c.file.empty()) dir.writeFile("user/save/slot1.sav", c.file);
    core().flags |= SaveGame::kFlagRunning;
    LogCapture log;
    // The script's restore answers what the flag says.
    EXPECT_FALSE(core().restoreGame("slot1")) << c.what;
    EXPECT_FALSE(core().isRunning()) << c.what;
    EXPECT_FALSE(core().sceneLoading) << c.what;
    EXPECT_TRUE(log.has(c.message)) << c.what << ": " << ::testing::PrintToString(log.texts());
    // The refused file stays as it was, for a person to look at.
    EXPECT_EQ(c.file, fileBytes("slot1.sav")) << c.what;
  }
  EXPECT_TRUE(core().saveGame("slot1", nullptr));
  EXPECT_TRUE(core().restoreGame("slot1"));
}

// A save folder that cannot be written (a read-only mount, where even root
// cannot write): the save fails with the host's reason in its line, and the
// earlier save of the slot stays byte for byte. Whether the folder is there
// already or has to be made in a read-only per-user folder.
TEST_F(SaveFileTest, AReadOnlyFolderRefusesTheSaveWithItsReasonAndKeepsTheEarlierFile) {
  const std::string path = saveFolder() + "\\slot1.sav";
  const struct {
    const char* what;
    bool earlier;        // an earlier save of the slot exists
    std::string folder;  // what is read-only
  } cases[] = {
      {"the save folder", true, saveFolder()},
      {"the per-user folder, without a save folder yet", false,
       app.paths->get(PATH_USER_FOLDER)},
  };
  for (const auto& c : cases) {
    platform::test::clearReadOnlyFolders();
    platform::DeleteFileA(path.c_str());
    platform::RemoveDirectoryA(saveFolder().c_str());
    if (c.earlier) {
      ASSERT_TRUE(core().saveGame("slot1", nullptr)) << c.what;
    }
    const std::string before = fileBytes("slot1.sav");
    platform::test::makeFolderReadOnly(c.folder);
    body.bytes = save_file_test::KnownBody::noise(300);
    LogCapture log;
    EXPECT_FALSE(core().saveGame("slot1", nullptr)) << c.what;
    EXPECT_TRUE(log.has("Fail to create file [" + path + "]: Read-only file system"))
        << c.what << ": " << ::testing::PrintToString(log.texts());
    EXPECT_EQ(before, fileBytes("slot1.sav")) << c.what;
    EXPECT_EQ("", fileBytes("slot1.sav.tmp")) << c.what;
  }
}

TEST_F(SaveFileTest, ABodyThatFailsReleasesTheGameAndFinishesTheProgress) {
  ASSERT_TRUE(core().saveGame("slot1", nullptr));
  body.failLoad = true;
  LogCapture log;
  core().loadGame("slot1");
  EXPECT_FALSE(core().isRunning());
  EXPECT_FALSE(core().progressActive());
  EXPECT_TRUE(log.has("Fail to load game from file [" + saveFolder() + "\\slot1.sav]"));
  EXPECT_TRUE(log.has("Event [game.onFinishProgress] not initialized"));
  EXPECT_TRUE(core().loadedScenes().empty());
}

TEST_F(SaveFileTest, LoadingWhereItIsNotAllowedIsReportedAndGoesOn) {
  ASSERT_TRUE(core().saveGame("slot1", nullptr));
  core().setQueuedCallRunning(false);
  LogCapture log;
  core().loadGame("slot1");
  EXPECT_TRUE(log.has(
      "Load SAVED GAME NOT enabled from this execution point (called from SCENE object event "
      "handler), use delayed call instead)"));
  EXPECT_TRUE(core().isRunning());
}

TEST_F(SaveFileTest, AnInterruptedWriteLeavesThePreviousSaveAsItWas) {
  ASSERT_TRUE(core().saveGame("slot1", nullptr));
  const std::string before = fileBytes("slot1.sav");
  body.bytes = save_file_test::KnownBody::noise(5000);
  ASSERT_TRUE(core().saveGame("probe", nullptr));
  const int64_t size = int64_t(fileBytes("probe.sav").size());
  // Every place the write can stop: inside the header, the body, the trailer.
  for (int64_t budget : std::vector<int64_t>{0, 4, 11, 20, 40, 3000, size - 20, size - 3}) {
    LogCapture log;
    platform::test::failWritesAfter(budget);
    EXPECT_FALSE(core().saveGame("slot1", nullptr)) << budget;
    platform::test::failWritesAfter(-1);
    EXPECT_EQ(before, fileBytes("slot1.sav")) << budget;
    EXPECT_EQ("", fileBytes("slot1.sav.tmp")) << budget;
    EXPECT_TRUE(log.contains("to file [" + saveFolder() + "\\slot1.sav]")) << budget;
    // The line says why, in the host's words.
    EXPECT_TRUE(log.contains("\\slot1.sav]: No space left on device")) << budget;
    // The trailer goes out in one write: a stop anywhere inside it is its failure.
    if (budget >= size - 20) {
      EXPECT_TRUE(log.has("Can't save game footer to file [" + saveFolder() +
                          "\\slot1.sav]: No space left on device"))
          << budget;
    }
  }
  // The next save goes through and replaces it.
  ASSERT_TRUE(core().saveGame("slot1", nullptr));
  EXPECT_NE(before, fileBytes("slot1.sav"));
}

TEST_F(SaveFileTest, NamesThatLeaveTheSaveFolderAreRefused) {
  ASSERT_TRUE(core().saveGame("keep", nullptr));
  const char* names[] = {"",     "..",      ".",         "a/b",     "a\\b",   "\\abs",
                         "/abs", "c:x",     "C:\\save",  "..\\up",  "../up",  "x\\..\\keep"};
  for (const char* name : names) {
    LogCapture log;
    EXPECT_FALSE(core().saveGame(name, nullptr)) << name;
    EXPECT_FALSE(core().deleteSave(name)) << name;
    core().flags |= SaveGame::kFlagRunning;
    core().restoreGame(name);
    EXPECT_EQ(0, body.loads) << name;
    int refusals = 0;
    for (const std::string& text : log.texts()) {
      refusals += text.rfind("Invalid save name", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(3, refusals) << name;
  }
  EXPECT_NE("", fileBytes("keep.sav"));
  EXPECT_TRUE(saveNameAllowed("slot 1..2"));
  EXPECT_TRUE(saveNameAllowed("..hidden"));
}

TEST_F(SaveFileTest, DeletingASave) {
  ASSERT_TRUE(core().saveGame("slot1", nullptr));
  EXPECT_TRUE(core().deleteSave("Slot1"));
  EXPECT_EQ("", fileBytes("slot1.sav"));
  LogCapture log;
  EXPECT_FALSE(core().deleteSave("slot1"));
  EXPECT_TRUE(log.has("Can't find save file [" + saveFolder() + "\\slot1.sav]"));
}

TEST_F(SaveFileTest, TheStoredTimeGoesIntoTheNextSave) {
  core().storedTime = 99.5;
  ASSERT_TRUE(core().saveGame("a", nullptr));
  const std::string file = fileBytes("a.sav");
  EXPECT_EQ(f64le(99.5), file.substr(4, 8));
}

// A trailer whose tag word is zeroed but whose markers hold: the file is
// valid, its body is read from where the header ends, and the list shows it
// under its own name; a tagged save keeps its title. With and without a
// screenshot in front of the header.
TEST_F(SaveFileTest, AnUntaggedSaveLoadsAndIsListedUnderItsName) {
  for (bool shot : {false, true}) {
    SCOPED_TRACE(shot ? "with screenshot" : "without screenshot");
    setScreenshots(shot);
    if (shot) {
      core().preparedScreenshot = std::make_unique<ImageBuffer>();
      ASSERT_TRUE(core().preparedScreenshot->allocate(8, 8, 4, 0xFF336699));
    }
    ScriptVariable title("title");
    title.setString("Chapter 2");
    ASSERT_TRUE(core().saveGame("tagged", &title));
    ASSERT_TRUE(core().saveGame("tagless", &title));
    std::string file = fileBytes("tagless.sav");
    ASSERT_GT(file.size(), 16u);
    ASSERT_EQ(u32le(0x1AE08570u), file.substr(file.size() - 16, 4));
    file.replace(file.size() - 16, 4, std::string(4, '\0'));
    {
      std::ofstream out(hostFile("tagless.sav"), std::ios::binary | std::ios::trunc);
      out.write(file.data(), std::streamsize(file.size()));
    }
    core().preparedScreenshot.reset();

    setScreenshots(false);
    body.loaded.clear();
    core().loadGame("tagless");
    EXPECT_TRUE(core().isRunning());
    EXPECT_EQ(body.bytes, body.loaded);

    std::vector<SaveGame::SaveListRow> rows = core().enumSaves();
    ASSERT_EQ(2u, rows.size());
    for (const SaveGame::SaveListRow& row : rows) {
      ASSERT_NE(nullptr, row.player);
      EXPECT_EQ(row.name == "tagged" ? u"Chapter 2" : u"tagless", row.player->toWString())
          << row.name;
    }
  }
}

// An untagged trailer may be no more than the three words its check reads:
// the body's block then runs up to the marker 12 bytes before the end, and
// loads whole.
TEST_F(SaveFileTest, ASaveWhoseTrailerIsOnlyItsMarkersLoads) {
  ScriptVariable title("title");
  title.setString("Chapter 2");
  ASSERT_TRUE(core().saveGame("bare", &title));
  std::string file = fileBytes("bare.sav");
  // Title (9 units), its length and the tag go.
  const size_t cut = 2 * 9 + 8;
  ASSERT_GT(file.size(), cut + 12);
  ASSERT_EQ(u32le(9) + fixedTail(0), file.substr(file.size() - 20));
  file.erase(file.size() - 12 - cut, cut);
  ASSERT_EQ(u32le(0x9A70DE31u) + u32le(0) + u32le(0x9A70DE31u), file.substr(file.size() - 12));
  {
    std::ofstream out(hostFile("bare.sav"), std::ios::binary | std::ios::trunc);
    out.write(file.data(), std::streamsize(file.size()));
  }
  ASSERT_EQ(kSaveTrailerValid, checkOf(file));
  body.loaded.clear();
  core().loadGame("bare");
  EXPECT_TRUE(core().isRunning());
  EXPECT_EQ(body.bytes, body.loaded);
}
