// A saved game as a player meets it: one lifetime of the application plays,
// saves and ends; the next one starts on the same root and loads that save
// before anything else. What the second lifetime finds right after the load
// (scenes, their models and particles, the interface modules, the quest
// stack, the scene timers, every object's kind and handle) is what the first
// one held as it wrote the save. The first run of a lifetime differs from a
// reload in the same run: no resource has its header yet, so the particle
// effects open their frames' module while the objects come back.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/main_loop.h"
#include "tests/app/sample_restart_fixture.h"
#include "tests/app/sample_runtime_copy.h"
#include "tests/files/package_fixture.h"
#include "tests/support/test_support.h"
#include "tests/world/scene_world_fixture.h"

namespace {

// The first lifetime: the world as it is written into the first save.
struct FirstLifetime {
  int result = -1;
  std::vector<std::string> saved;
};

FirstLifetime playAndSave(ScriptResourceReader* scripts) {
  FirstLifetime first;
  Application app;
  if (scripts) app.scriptEngine->setResourceReader(scripts);
  SavedGameBody::setStateTrace([&](const std::string& step) {
    if (step == "write game objects" && first.saved.empty()) first.saved = worldLines(app);
  });
  first.result = runSampleOnFakeClock(app, nullptr).result;
  SavedGameBody::setStateTrace(nullptr);
  return first;
}

// The second lifetime: its start loads `save` by a delayed call, then lets
// the world run (the load leaves the Stillframe camera, which holds the
// scene timers). The world right after the load, and the log.
struct SecondLifetime {
  int result = -1;
  std::vector<std::string> loaded;
  std::vector<std::string> texts;
};

constexpr int kFramesAfterTheLoad = 40;

SecondLifetime startAndLoad(const std::string& save) {
  SecondLifetime second;
  std::string start = "function game_start()\n  sendEvent('restart_restore')\nend\n";
  start += "function restart_restore()\n  game:restore('" + save + "')\n";
  start += "  log('first restore: state ', game:state(), ', scene ', game.scene)\n";
  start += "  world.camera = World.Game\nend\n";
  SampleScriptsAndOneMore scripts(start);
  EXPECT_TRUE(scripts.compiled());
  LogCapture log;
  Application app;
  app.scriptEngine->setResourceReader(&scripts);
  bool loadDone = false;
  int framesLeft = kFramesAfterTheLoad;
  SavedGameBody::setStateTrace([&](const std::string& step) {
    if (step == "reset input and restore") loadDone = true;
  });
  second.result = runSampleOnFakeClock(app, [&](int) {
                    if (loadDone && second.loaded.empty()) second.loaded = worldLines(app);
                    if (!second.loaded.empty() && --framesLeft == 0) app.exit(0);
                  }).result;
  SavedGameBody::setStateTrace(nullptr);
  second.texts = log.texts();
  return second;
}

// The host path of the first file of that name under `folder`, or "".
std::string findHostFile(const std::string& folder, const std::string& name) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(folder, ec)) {
    if (entry.path().filename() == name) return entry.path().string();
  }
  return std::string();
}

// How the second lifetime finds the save's trailer: as written, with its
// title tag zeroed, or cut down to the marker, the screenshot size and the
// marker (title, length and tag gone); the trailer check finds all three
// valid.
enum class Trailer { kAsWritten, kTagZeroed, kMarkersOnly };

bool rewriteTrailer(const std::string& path, Trailer trailer) {
  std::string bytes = readHostFile(path);
  if (bytes.size() < 128) return false;
  const uint32_t tag = 0x1AE08570u;
  if (std::memcmp(bytes.data() + bytes.size() - 16, &tag, 4) != 0) return false;
  if (trailer == Trailer::kTagZeroed) {
    std::memset(&bytes[bytes.size() - 16], 0, 4);
  } else {
    uint32_t units = 0;
    std::memcpy(&units, bytes.data() + bytes.size() - 20, 4);
    const size_t cut = 2 * size_t(units) + 8;
    if (cut + 12 > bytes.size()) return false;
    bytes.erase(bytes.size() - 12 - cut, cut);
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

void expectACleanLoad(const SecondLifetime& second, const std::string& save) {
  const std::string all = joined(second.texts);
  const int load = findText(second.texts, "LOAD GAME [" + save + "]");
  ASSERT_GE(load, 0) << all;
  EXPECT_GE(findText(second.texts, "SUCCESS LOADED GAME [" + save + "]", load), 0) << all;
  EXPECT_GE(findText(second.texts, "log():first restore: state 1, scene ", load), 0) << all;
  for (const char* wrong : {"Saved sfmodule handle", "has NULL ptr", "Fail to push loaded scene",
                            "Fail to load game", "release unreferenced game object"}) {
    EXPECT_LT(findText(second.texts, wrong, load), 0) << wrong << " in " << all;
  }
}

struct SampleSave {
  const char* name;
  Trailer trailer;
};

class SampleRestart : public ::testing::TestWithParam<SampleSave> {};

TEST_P(SampleRestart, TheSampleSavedInOneLifetimeLoadsFirstThingInTheNext) {
  RunSurroundings surroundings;
  ASSERT_TRUE(copySampleRuntime(surroundings.program))
      << "the sample run-time root is made by the target sample_runtime";
  const FirstLifetime first = playAndSave(nullptr);
  ASSERT_EQ(0, first.result);
  ASSERT_FALSE(first.saved.empty()) << "the sample never saved";
  // What the sample's scene holds when it saves: without these the
  // comparison below would prove little.
  const std::string saved = joined(first.saved);
  EXPECT_TRUE(anyLine(first.saved, "scene game particle ")) << saved;
  EXPECT_TRUE(anyLine(first.saved, "scene game model crate_1 (crate)")) << saved;
  EXPECT_TRUE(anyLine(first.saved, "module particles ")) << saved;
  EXPECT_TRUE(anyLine(first.saved, "module menu ")) << saved;
  EXPECT_TRUE(anyLine(first.saved, "scene game timer sample_scene_tick ")) << saved;

  if (GetParam().trailer != Trailer::kAsWritten) {
    const std::string file = findHostFile(surroundings.home.host(), "slot1.sav");
    ASSERT_FALSE(file.empty());
    ASSERT_TRUE(rewriteTrailer(file, GetParam().trailer));
  }
  const SecondLifetime second = startAndLoad("slot1");
  EXPECT_EQ(0, second.result);
  expectACleanLoad(second, "slot1");
  EXPECT_EQ(first.saved, second.loaded);
  // The restored scene timer fires into the handler it was saved with.
  EXPECT_GE(findText(second.texts, "log():scene timer [sample_scene_tick] fired"), 0)
      << joined(second.texts);
}

INSTANTIATE_TEST_SUITE_P(Saves, SampleRestart,
                         ::testing::Values(SampleSave{"AsWritten", Trailer::kAsWritten},
                                           SampleSave{"TitleTagZeroed", Trailer::kTagZeroed},
                                           SampleSave{"TrailerOnlyMarkers", Trailer::kMarkersOnly}),
                         [](const ::testing::TestParamInfo<SampleSave>& info) {
                           return std::string(info.param.name);
                         });

// The first lifetime loads the sample's scene, opens the menu, goes on to a
// second scene "harbour" (a crate with its sparks) and saves there, with a
// scene timer and quest commands held back by a zero budget.
const char* const kSaveInTheSecondScene =
    "function game_start()\n"
    "  sendEvent('load_first_scene')\n"
    "end\n"
    "function load_first_scene()\n"
    "  log('game loaded: ', tostring(game:load('game')))\n"
    "  local menu = sfmanager:open('menu')\n"
    "  if menu then menu:push() end\n"
    "  sendEvent('load_second_scene')\n"
    "end\n"
    "function load_second_scene()\n"
    "  log('harbour loaded: ', tostring(game:load('harbour')))\n"
    "  local timer = timersAPI:get():create('harbour_tick', 2)\n"
    "  timer.loop = true\n"
    "  quest:begin('main')\n"
    "  quest.request = 0\n"
    "  quest:push('say', 'one', '', '')\n"
    "  quest:push('say', 'two', '', '')\n"
    "  sendEvent('save_in_second_scene')\n"
    "end\n"
    "function save_in_second_scene()\n"
    "  log('saved harbour: ', tostring(game:save('harbour_slot')))\n"
    "  world:quitGame()\n"
    "end\n";

TEST(SampleRestartInASecondScene, ASaveMadeInTheSecondSceneLoadsFirstThingInTheNextLifetime) {
  RunSurroundings surroundings;
  ASSERT_TRUE(copySampleRuntime(surroundings.program))
      << "the sample run-time root is made by the target sample_runtime";
  // The second scene comes in a set package beside the sample's packages.
  surroundings.program.writeFile(
      "bin/game.dat1",
      makePackageFile("game.dat1", scene_world::loadableSceneSections(
                                       "harbour", {{"crate_harbour", "crate", {1, 0, 4}}})));
  SampleScriptsAndOneMore scripts(kSaveInTheSecondScene);
  ASSERT_TRUE(scripts.compiled());
  const FirstLifetime first = playAndSave(&scripts);
  ASSERT_EQ(0, first.result);
  const std::string saved = joined(first.saved);
  ASSERT_FALSE(first.saved.empty()) << "the second scene was never saved";
  EXPECT_EQ("current scene 1", first.saved[0]) << saved;
  EXPECT_TRUE(anyLine(first.saved, "scene harbour model crate_harbour (crate)")) << saved;
  EXPECT_TRUE(anyLine(first.saved, "scene harbour particle ")) << saved;
  EXPECT_TRUE(anyLine(first.saved, "scene game particle ")) << saved;
  EXPECT_TRUE(anyLine(first.saved, "scene harbour timer harbour_tick ")) << saved;
  EXPECT_TRUE(anyLine(first.saved, "module particles ")) << saved;
  EXPECT_TRUE(anyLine(first.saved, "module menu ")) << saved;
  EXPECT_TRUE(anyLine(first.saved, "quest main request 0")) << saved;
  EXPECT_TRUE(anyLine(first.saved, "quest stack 0[say(one")) << saved;
  EXPECT_TRUE(anyLine(first.saved, "]->1[say(two")) << saved;

  const SecondLifetime second = startAndLoad("harbour_slot");
  EXPECT_EQ(0, second.result);
  expectACleanLoad(second, "harbour_slot");
  EXPECT_EQ(first.saved, second.loaded);
}

}  // namespace
