// The sample's save and restore when they fail, as a player meets it: a save
// folder that cannot be written (a read-only mount, which even root cannot
// write) keeps the slot's earlier file and the story neither restores it as
// this game nor pretends it saved; a save that is damaged after it was
// written is refused at the restore and kept as it is, the save list still
// shows it by its trailer, and the sample starts a new game that says so on
// the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app/application.h"
#include "core/log.h"
#include "core/memory_stream.h"
#include "platform/files.h"
#include "tests/app/sample_runtime_copy.h"
#include "tests/support/test_support.h"
#include "world/save_file.h"
#include "world/save_list.h"

namespace {

const char* const kSaveFolder = "data/fenwold/harbour lights/save";

// A save of another run, valid by its trailer and its body: the marker,
// the stored time, a compressed block of a few bytes and a titled trailer.
std::string earlierSave(const std::u16string& title) {
  MemoryStream file;
  file.writeValue(kSaveMarker);
  file.writeValue(12.5);
  // Bytes that hardly compress, so that the file is longer than the
  // shortest one the trailer check takes.
  MemoryStream body;
  uint32_t x = 7;
  for (int i = 0; i < 400; ++i) {
    x = x * 1103515245u + 12345u;
    body.writeValue(uint8_t(x >> 24));
  }
  EXPECT_GE(body.writeBlock(file, true, 6), 0);
  EXPECT_GE(writeSaveTrailer(file, title, 0), 0);
  return std::string(reinterpret_cast<const char*>(file.buffer()), size_t(file.size()));
}

// Every text, one to a line (a printed vector stops after its first 32).
std::string texts(const LogCapture& log) {
  std::string all;
  for (const std::string& text : log.texts()) all += text + "\n";
  return all;
}

// Whether the messages hold `first` and, after it, `second`.
bool inOrder(const LogCapture& log, const std::string& first, const std::string& second) {
  const std::vector<std::string> all = log.texts();
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i].find(first) == std::string::npos) continue;
    for (size_t j = i + 1; j < all.size(); ++j) {
      if (all[j].find(second) != std::string::npos) return true;
    }
  }
  return false;
}

// The index of the first message from `from` on whose text holds `part`, or -1.
int findFrom(const LogCapture& log, const std::string& part, int from) {
  const std::vector<LogMessage>& all = log.messages();
  for (int i = std::max(from, 0); i < int(all.size()); ++i) {
    if (all[size_t(i)].text.find(part) != std::string::npos) return i;
  }
  return -1;
}

// The Error and SysError lines in [from, to) that no script line
// "log():expected refusal: ..." announces just before (one announcement to
// a run of error lines), one to a line.
std::vector<std::string> unannouncedErrors(const LogCapture& log, int from, int to) {
  const std::vector<LogMessage>& all = log.messages();
  std::vector<std::string> found;
  bool announced = false;
  bool inErrors = false;
  for (size_t i = size_t(std::max(from, 0)); i < std::min(all.size(), size_t(to)); ++i) {
    const LogMessage& m = all[i];
    const bool error = m.level == LOG_ERROR || m.level == LOG_SYSERROR;
    if (!error) {
      if (inErrors) announced = false;
      inErrors = false;
      if (m.text.rfind("log():expected refusal: ", 0) == 0) announced = true;
      continue;
    }
    if (m.level == LOG_SYSERROR || (!announced && !inErrors)) found.push_back(m.text);
    inErrors = true;
  }
  return found;
}

bool writeHostFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  return bool(out);
}

}  // namespace

TEST(SampleSaveFailures, AFolderThatCannotBeWrittenKeepsTheEarlierSaveAndIsNotRestored) {
  RunSurroundings surroundings;
  ASSERT_TRUE(copySampleRuntime(surroundings.program))
      << "the sample run-time root is made by the target sample_runtime";
  const std::string earlier = earlierSave(u"An older harbour");
  surroundings.home.writeFile(std::string(kSaveFolder) + "/slot1.sav", earlier);
  platform::test::makeFolderReadOnly(surroundings.home.enginePath(kSaveFolder));
  LogCapture log;
  SampleRun run;
  {
    Application app;
    run = runSampleOnFakeClock(app, nullptr);
  }
  platform::test::clearReadOnlyFolders();
  EXPECT_EQ(0, run.result);
  EXPECT_LT(run.frames, kSampleFrameCap) << "the story never ended";
  const std::string file = surroundings.home.enginePath(kSaveFolder) + "\\slot1.sav";
  EXPECT_EQ(1, log.count("Fail to create file [" + file + "]: Read-only file system")) << texts(log);
  EXPECT_EQ(1, log.count("log():saved slot1: false")) << texts(log);
  // The list shows the slot's file for what it is.
  EXPECT_TRUE(log.contains("log():save [slot1]: An older harbour, an earlier save of ")) << texts(log);
  EXPECT_TRUE(log.contains(", not this game")) << texts(log);
  EXPECT_EQ(1, log.count("log():on the screen: The game could not be saved. (true)")) << texts(log);
  EXPECT_EQ(1, log.count("log():no restore: slot1 holds no save of this game")) << texts(log);
  EXPECT_FALSE(log.contains("LOAD GAME [slot1]")) << texts(log);
  EXPECT_FALSE(log.contains("log():restored slot1")) << texts(log);
  // The story goes on to its end without the restore.
  EXPECT_TRUE(inOrder(log, "log():no restore", "log():the effects end")) << texts(log);
  EXPECT_EQ(earlier, surroundings.home.readFile(std::string(kSaveFolder) + "/slot1.sav"));
  EXPECT_EQ("", surroundings.home.readFile(std::string(kSaveFolder) + "/slot1.sav.tmp"));
}

TEST(SampleSaveFailures, ADamagedSaveIsRefusedKeptListedAndANewGameStarts) {
  RunSurroundings surroundings;
  ASSERT_TRUE(copySampleRuntime(surroundings.program))
      << "the sample run-time root is made by the target sample_runtime";
  const std::string host = surroundings.home.hostPath(std::string(kSaveFolder) + "/slot1.sav");
  // Right after the save, a byte inside its compressed data changes.
  std::string damaged;
  const int listener = addLogListener([&](const LogMessage& m) {
    if (m.text != "log():saved slot1: true" || !damaged.empty()) return;
    std::string bytes = readHostFile(host);
    uint32_t shot = 0, stored = 0;
    if (bytes.size() < 128) return;
    std::memcpy(&shot, &bytes[bytes.size() - 8], 4);
    const size_t block = size_t(shot) + 12;
    if (block + 9 >= bytes.size() || bytes[block] != 1) return;
    std::memcpy(&stored, &bytes[block + 1], 4);
    if (stored < 16 || block + 9 + stored > bytes.size()) return;
    const size_t at = block + 9 + stored / 2;
    bytes[at] = char(bytes[at] ^ 0x24);
    if (writeHostFile(host, bytes)) damaged = bytes;
  });
  LogCapture log;
  SampleRun run;
  bool listedAfter = false;
  {
    Application app;
    run = runSampleOnFakeClock(app, nullptr);
    SaveFileList list;
    list.rebuild();
    listedAfter = list.find("slot1") != nullptr;
  }
  removeLogListener(listener);
  ASSERT_FALSE(damaged.empty()) << "the sample never saved: " << texts(log);
  EXPECT_EQ(0, run.result);
  EXPECT_LT(run.frames, kSampleFrameCap) << "the story never ended";
  const std::string file = surroundings.home.enginePath(kSaveFolder) + "\\slot1.sav";
  EXPECT_EQ(1, log.count("Can't read save data of [" + file +
                         "]: damaged: its data does not unpack"))
      << texts(log);
  EXPECT_EQ(1, log.count("log():the saved game slot1 did not load (state 0): a new game starts"))
      << texts(log);
  EXPECT_TRUE(inOrder(log, "a new game starts", "Finalize current game")) << texts(log);
  EXPECT_TRUE(inOrder(log, "Finalize current game", "Success load scene [game]")) << texts(log);
  EXPECT_TRUE(inOrder(log, "Success load scene [game]",
                      "log():on the screen: The saved game could not be loaded: a new game has "
                      "started. (true)"))
      << texts(log);
  // Nothing goes on as if the save had come back.
  for (const char* wrong : {"SUCCESS LOADED GAME", "log():restored slot1", "already exist",
                            "log():door after the restore"}) {
    EXPECT_FALSE(log.contains(wrong)) << wrong << " in " << texts(log);
  }
  EXPECT_TRUE(inOrder(log, "a new game starts", "log():the effects end")) << texts(log);
  // The player is told once, over the new game's menu, and the story is
  // told again one screen at a time: the menu until its Start, the
  // greeting and the farewell, the interface with the name box, the play,
  // the effects scene and the closing card, without a save or a restore.
  const int refused = findFrom(log, "a new game starts", 0);
  ASSERT_GE(refused, 0) << texts(log);
  EXPECT_EQ(1, log.count("log():on the screen: The saved game could not be loaded: a new game has "
                         "started. (true)"))
      << texts(log);
  int at = refused;
  for (const char* step :
       {"Success load scene [game]", "log():on the screen: The saved game could not be loaded",
        "log():menu: Start begins the story", "log():subtitle shown: Hello there!",
        "log():subtitle shown: Goodbye, then.", "log():quest command open_door",
        "log():waypoint objects: ", "log():player name edit: true", "log():the interface takes the mouse",
        "log():the player's move keys drive crate_far", "log():the play ends",
        "Success load scene [effects]", "log():closing card: ", "Called exit from script"}) {
    const int next = findFrom(log, step, at + 1);
    EXPECT_GT(next, at) << step << " after the refusal, in order, in " << texts(log);
    if (next > at) at = next;
  }
  for (const char* once : {"log():menu: Start begins the story", "log():the interface takes the mouse",
                           "log():player name edit: ", "log():closing card: "}) {
    const int first = findFrom(log, once, refused);
    EXPECT_LT(findFrom(log, once, first + 1), 0) << once << " twice in " << texts(log);
  }
  EXPECT_LT(findFrom(log, "Save game [slot1]", refused), 0) << texts(log);
  // The waypoints' objects are reported once a game.
  EXPECT_EQ(2, log.count("log():waypoint objects: crate_2 true, visitor_1 true")) << texts(log);
  // Nothing after the refusal logs an error that the story did not
  // announce and that the first game did not log as well (the software
  // device's refusal to trace the rain map): nothing follows from the
  // refusal.
  const std::vector<std::string> before = unannouncedErrors(log, 0, refused);
  const int exited = findFrom(log, "Called exit from script", refused);
  std::string followOn;
  for (const std::string& error : unannouncedErrors(log, refused + 1, exited)) {
    if (std::find(before.begin(), before.end(), error) == before.end()) followOn += error + "\n";
  }
  EXPECT_EQ("", followOn) << texts(log);
  // The file stays as the damage left it. The list reads trailers only: it
  // shows the slot with its title, right after the save and after the run,
  // and says nothing of the damage that the restore found.
  EXPECT_EQ(damaged, readHostFile(host));
  EXPECT_TRUE(listedAfter);
  EXPECT_TRUE(inOrder(log, "log():saved slot1: true", "log():save [slot1]: ")) << texts(log);
  EXPECT_FALSE(log.contains("Ignore broken save file")) << texts(log);
}
