// The saved-game body of the application: its own section by the field
// table, the ten parts in order on writing and reading, the loader's steps,
// the round trip, the camera mask's bounds, a body cut short, and a
// mutation loop over whole bodies (run under AddressSanitizer in CI).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "app/application.h"
#include "logic/quest_logic.h"
#include "world/save_game.h"
#include "core/game_time.h"
#include "core/memory_stream.h"
#include "input/input_system.h"
#include "render/render_settings.h"
#include "script/script_engine.h"
#include "script/script_variables.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/stream_mutator.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"

namespace {

class ApplicationStateTest : public ::testing::Test {
 protected:
  ApplicationStateTest() {
    app.scriptVariables->loadDefaults();
    // Something in each section that a reader must put back.
    app.flags = APP_FLAG_PAUSE | APP_FLAG_2D_CAMERA;
    app.cameras.cameraMask = "dialog";
    app.scriptEngine->bindings().triggers().onEnter = "trigger_enter";
    app.scriptEngine->bindings().triggers().onLeave = "trigger_leave";
    app.gameTime->total = 125.5;
    app.gameTime->fixed.total = 3.25;
    app.gameTime->real1.total = 77.0;
  }
  ~ApplicationStateTest() override { SavedGameBody::setStateTrace(nullptr); }

  std::string save() {
    MemoryStream stream;
    const int32_t n = app.savedBody.saveState(stream);
    EXPECT_EQ(stream.size(), n);
    return streamBytes(stream);
  }

  int32_t load(const std::string& body) {
    MemoryStream stream(body.data(), int32_t(body.size()));
    return app.savedBody.loadState(stream);
  }

  // One section written on its own.
  template <typename F>
  static std::string section(F write) {
    MemoryStream stream;
    EXPECT_GE(write(stream), 0);
    return streamBytes(stream);
  }

  RunSurroundings surroundings;
  Application app;
};

}  // namespace

TEST_F(ApplicationStateTest, TheTenPartsAreWrittenAndReadInOrder) {
  std::vector<std::string> steps;
  SavedGameBody::setStateTrace([&](const std::string& step) { steps.push_back(step); });
  const std::string body = save();
  EXPECT_EQ((std::vector<std::string>{"write flags", "write camera mask", "write game core",
                                      "write quest runtime", "write script engine",
                                      "write input", "write clocks", "write script variables",
                                      "write game objects", "write interface modules"}),
            steps);
  steps.clear();
  EXPECT_EQ(int32_t(body.size()), load(body));
  EXPECT_EQ((std::vector<std::string>{
                "release scenes", "reset globals", "read flags", "read camera mask",
                "read game core", "read quest runtime", "read script engine", "read input",
                "read clocks", "read script variables", "start progress", "restore modules 1",
                "read game objects", "read interface modules", "restore modules 0",
                "reset input and restore"}),
            steps);
}

TEST_F(ApplicationStateTest, TheBodyFollowsTheFieldTable) {
  const std::string body = save();
  const std::string engine = section([&](DataStream& s) { return app.scriptEngine->saveState(s); });
  const std::string input = section([&](DataStream& s) { return app.input->write(s); });
  const std::string clocks = section([&](DataStream& s) { return app.gameTime->write(s); });
  const std::string variables =
      section([&](DataStream& s) { return app.scriptVariables->save(s); });
  EXPECT_EQ(95u, clocks.size());
  // Flags 0x44 (pause and the 2D camera bits), the mask as a u16 length and
  // its bytes, then the sections. The game core's: stored time 0.0, no
  // current scene (-1), the last requested scene's name as a u32 length
  // and its bytes, no loaded scenes. The quest runtime's of a fresh
  // runtime: flags 0, no quest name (u8 0), insert position -1, request,
  // held and stack flags 0, no commands, no waiting commands, no backups,
  // an empty current command (position 0, five u16 0 of its call, two u8
  // 0 of its names) and no state tables. The object section of an empty
  // repository is a table of 0 slots and the end marker 16; the module
  // section after it is the module manager's: no handles, an empty scene
  // name, flags 0, no queued signals and no variables.
  const std::string gameCore = hex("00 00 00 00 00 00 00 00  ff ff ff ff  08 00 00 00") +
                               "mainmenu" + hex("00 00 00 00");
  const std::string quests = hex("00 00 00 00  00  ff ff ff ff  00 00 00 00  00 00 00 00") +
                             hex("00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00") +
                             hex("00 00 00 00  00 00 00 00 00 00 00 00 00 00  00 00") +
                             hex("00 00 00 00");
  EXPECT_EQ(53u, quests.size());
  const std::string expected = hex("44 00 00 00  06 00") + "dialog" + gameCore + quests + engine +
                               input + clocks + variables + hex("00 00 00 00  10 00 00 00") +
                               hex("00 00 00 00  00 00  00 00 00 00  00 00 00 00  00 00 00 00");
  EXPECT_EQ(hexOf(expected), hexOf(body));
}

TEST_F(ApplicationStateTest, AnEmptyCameraMaskIsAZeroLength) {
  app.cameras.cameraMask.clear();
  const std::string body = save();
  ASSERT_GE(body.size(), 6u);
  EXPECT_EQ(hex("44 00 00 00 00 00"), body.substr(0, 6));
  app.cameras.cameraMask = "auto";
  EXPECT_EQ(int32_t(body.size()), load(body));
  EXPECT_EQ("", app.cameras.cameraMask);
}

TEST_F(ApplicationStateTest, ABodyRoundTripsByteForByte) {
  // Loading puts the camera rigs' smoothers into their reset state, so the
  // body that a loaded world writes is the one that must come back whole.
  // A loading frame drawn while the model data is allocated would move the
  // clocks on: none is due here.
  const float maxFps = renderSettings().progressMaxFps;
  renderSettings().progressMaxFps = 1e-6f;
  struct Restore {
    float fps;
    ~Restore() { renderSettings().progressMaxFps = fps; }
  } restore{maxFps};
  ASSERT_GT(load(save()), 0);
  const std::string body = save();
  // Disturb everything the body holds, then bring it back.
  app.flags = 0;
  app.cameras.cameraMask = "auto";
  app.scriptEngine->bindings().triggers().onEnter.clear();
  app.gameTime->total = 1.0;
  app.gameTime->fixed.total = 0.0;
  app.cameras.cameraMode = CAMERA_MODE_OBSERVER;
  EXPECT_EQ(int32_t(body.size()), load(body));
  EXPECT_EQ(APP_FLAG_PAUSE | APP_FLAG_2D_CAMERA, app.flags);
  EXPECT_EQ("dialog", app.cameras.cameraMask);
  EXPECT_EQ("trigger_enter", app.scriptEngine->bindings().triggers().onEnter);
  EXPECT_EQ(125.5, app.gameTime->total);
  // The loader leaves the interface's camera mode until the scripts set another.
  EXPECT_EQ(CAMERA_MODE_STILLFRAME, app.cameras.cameraMode);
  EXPECT_EQ(hexOf(body), hexOf(save()));
}

TEST_F(ApplicationStateTest, ABodyCutInsideTheClocksFails) {
  const std::string body = save();
  const size_t clocksAt =
      6 + std::string("dialog").size() +
      section([&](DataStream& s) { return app.saveGame->writeState(s); }).size() +
      section([&](DataStream& s) { return app.questLogic->write(s); }).size() +
      section([&](DataStream& s) { return app.scriptEngine->saveState(s); }).size() +
      section([&](DataStream& s) { return app.input->write(s); }).size();
  for (size_t inside : {size_t(1), size_t(40), size_t(94)}) {
    LogCapture log;
    app.gameTime->total = 9.0;
    EXPECT_LT(load(body.substr(0, clocksAt + inside)), 0) << inside;
    EXPECT_TRUE(log.has("Clocks section is truncated in saved data")) << inside;
    EXPECT_EQ(9.0, app.gameTime->total) << inside;
  }
}

TEST_F(ApplicationStateTest, ACameraMaskLongerThanItsFieldFailsTheLoad) {
  const struct {
    uint16_t length;
    bool accepted;
  } cases[] = {{127, true}, {128, false}, {0xFFFF, false}};
  for (const auto& c : cases) {
    LogCapture log;
    app.flags = APP_FLAG_PAUSE | APP_FLAG_2D_CAMERA;
    app.cameras.cameraMask = std::string(c.length <= 127 ? c.length : 0, 'm');
    std::string body = save();
    if (!c.accepted) {
      // A corrupt body: the stored length says more than the writer allows.
      body = body.substr(0, 4) + std::string(1, char(c.length & 0xFF)) +
             std::string(1, char(c.length >> 8)) + std::string(c.length, 'm') + body.substr(6);
    }
    app.cameras.cameraMask = "auto";
    const int32_t n = load(body);
    if (c.accepted) {
      EXPECT_EQ(int32_t(body.size()), n);
      EXPECT_EQ(std::string(127, 'm'), app.cameras.cameraMask);
    } else {
      EXPECT_LT(n, 0) << c.length;
      EXPECT_EQ("", app.cameras.cameraMask) << c.length;
      EXPECT_TRUE(log.has("Invalid camera mask length [" + std::to_string(c.length) +
                          "] in saved game"));
    }
  }
}

TEST_F(ApplicationStateTest, MutatedBodiesNeverCrashOrReadPastTheirEnd) {
  const std::string seed = save();
  StreamMutator mutator(20261216);
  for (int round = 0; round < 400; ++round) {
    const std::string input = mutator.mutate(seed, 4);
    LogCapture quiet;
    MemoryStream stream(input.data(), int32_t(input.size()));
    const int32_t n = app.savedBody.loadState(stream);
    EXPECT_LE(n, int32_t(input.size())) << round;
    // Every refusal says why.
    if (n < 0) {
      bool explained = false;
      for (const LogMessage& m : quiet.messages()) explained = explained || m.level <= LOG_ERROR;
      EXPECT_TRUE(explained) << round;
    }
    EXPECT_LE(stream.tell(), int32_t(input.size())) << round;
    EXPECT_LE(app.cameras.cameraMask.size(), 127u) << round;
    // A load that failed after its progress started ends it: the script
    // queue is open again.
    EXPECT_FALSE(app.saveGame->progressActive()) << round;
    EXPECT_FALSE(app.scriptEngine->disabled()) << round;
    // Whatever was read, the state can be written again.
    MemoryStream out;
    EXPECT_GE(app.savedBody.saveState(out), 0) << round;
  }
}

namespace {

std::vector<std::string> errorLines(const LogCapture& log) {
  std::vector<std::string> lines;
  for (const LogMessage& m : log.messages()) {
    if (m.level <= LOG_ERROR) lines.push_back(m.text);
  }
  return lines;
}

TEST_F(ApplicationStateTest, ABodyCutInItsOwnFieldsNamesTheField) {
  const std::string body = save();  // flags, then the mask "dialog" with its u16 length
  const struct {
    size_t cut;
    const char* line;
  } cases[] = {
      {0, "Can't load saved game section [application]: its field [flags] runs past the end of "
          "the data"},
      {3, "Can't load saved game section [application]: its field [flags] runs past the end of "
          "the data"},
      {5, "Can't load saved game section [application]: the length of its field [camera mask] "
          "runs past the end of the data"},
      {9, "Can't load saved game section [application]: its field [camera mask] of [6] bytes "
          "runs past the end of the data"},
  };
  for (const auto& c : cases) {
    LogCapture log;
    EXPECT_LT(load(body.substr(0, c.cut)), 0) << c.cut;
    EXPECT_EQ(std::vector<std::string>{c.line}, errorLines(log)) << c.cut;
  }
}

TEST_F(ApplicationStateTest, EveryCutOfABodyIsRefusedWithALineSayingWhy) {
  const std::string body = save();
  for (size_t cut = 0; cut < body.size(); ++cut) {
    LogCapture log;
    EXPECT_LT(load(body.substr(0, cut)), 0) << cut;
    EXPECT_FALSE(errorLines(log).empty()) << "cut at " << cut << " of " << body.size();
  }
}

}  // namespace
