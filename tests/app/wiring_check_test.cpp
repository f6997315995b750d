// The wiring check over the application's own connections: a whole run of
// the sample and an opened script host leave no slot unwired, and each kind
// of slot put back to its stand-in (or left out) is reported by its name.
#include "app/wiring_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/script_class_registrar.h"
#include "objects/world_effects.h"
#include "render/render_resource_kinds.h"
#include "render/render_settings.h"
#include "render/world_data_kinds.h"
#include "script/script_world_services.h"
#include "tests/app/sample_runtime_copy.h"
#include "tests/script/script_host.h"
#include "tests/support/test_support.h"
#include "world/scene_services.h"
#include "world/sky_system.h"

namespace {

std::vector<std::string> wiringNotWiredLines(const LogCapture& log) {
  std::vector<std::string> lines;
  for (const std::string& text : log.texts()) {
    if (text.find("Not wired") != std::string::npos) lines.push_back(text);
  }
  return lines;
}

// The slots of `after` that `before` does not have.
std::vector<std::string> wiringAddedSlots(const std::vector<std::string>& before,
                                          const std::vector<std::string>& after) {
  std::vector<std::string> added;
  for (const std::string& slot : after) {
    if (std::find(before.begin(), before.end(), slot) == before.end()) added.push_back(slot);
  }
  return added;
}

void wiringTestNoRegistration(lua_State*, ScriptBindings&) {}

}  // namespace

TEST(WiringCheck, TheSampleRunLogsNoUnwiredSlot) {
  RunSurroundings surroundings;
  ASSERT_TRUE(copySampleRuntime(surroundings.program))
      << "the sample run-time root is made by the target sample_runtime";
  LogCapture log;
  Application app;
  const SampleRun run = runSampleOnFakeClock(app, nullptr);
  EXPECT_EQ(0, run.result);
  // The check runs just before this line.
  EXPECT_TRUE(log.has("Engine initialization done"));
  EXPECT_EQ(std::vector<std::string>(), wiringNotWiredLines(log));
}

TEST(WiringCheck, TheApplicationsConnectionsLeaveNoSlotUnwired) {
  ScriptHost host;
  ASSERT_TRUE(host.open());
  LogCapture log;
  EXPECT_EQ(0, reportUnwiredSlots());
  EXPECT_EQ(std::vector<std::string>(), wiringNotWiredLines(log));
}

TEST(WiringCheck, ASlotPutBackToItsStandInIsReportedByName) {
  ScriptHost host;
  ASSERT_TRUE(host.open());

  WorldDataReader<SceneDataBase>* const sceneReader = WorldDataReader<SceneDataBase>::installed();
  const ZelkFontHandler::HeaderReader fontReader = ZelkFontHandler::headerReader();
  const SceneCameraFactory cameraFactory = sceneCameraFactory();
  SceneSoundMaker* const soundMaker = sceneSoundMaker();
  WorldEffects* const effects = &worldEffects();
  ScriptWorldFacade* const facade = scriptWorldServices().facade;
  struct Case {
    const char* slot;
    std::function<void()> putBack;
    std::function<void()> restore;
  };
  const Case cases[] = {
      {"readSkySettings", [] { connectRenderSettingsReader("readSkySettings", nullptr); },
       [] { connectRenderSettingsReader("readSkySettings", readSkySystemSettings); }},
      {"WorldDataReader<SceneDataBase>",
       [] { WorldDataReader<SceneDataBase>::installed() = nullptr; },
       [&] { WorldDataReader<SceneDataBase>::installed() = sceneReader; }},
      {"ZelkFontHandler::headerReader", [] { ZelkFontHandler::headerReader() = nullptr; },
       [&] { ZelkFontHandler::headerReader() = fontReader; }},
      {"SceneCameraFactory", [] { setSceneCameraFactory(nullptr); },
       [&] { setSceneCameraFactory(cameraFactory); }},
      {"SceneSoundMaker", [] { setSceneSoundMaker(nullptr); },
       [&] { setSceneSoundMaker(soundMaker); }},
      // A service whose header keeps defaults while none is connected.
      {"WorldEffects", [] { setWorldEffects(nullptr); }, [&] { setWorldEffects(effects); }},
      {"ScriptWorldServices::facade", [] { scriptWorldServices().facade = nullptr; },
       [&] { scriptWorldServices().facade = facade; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    const std::vector<std::string> before = unwiredSlots();
    ASSERT_EQ(before.end(), std::find(before.begin(), before.end(), c.slot));
    c.putBack();
    const std::vector<std::string> after = unwiredSlots();
    LogCapture log;
    const int reported = reportUnwiredSlots();
    c.restore();
    EXPECT_EQ(std::vector<std::string>{c.slot}, wiringAddedSlots(before, after));
    EXPECT_EQ(before.size() + 1, after.size());
    EXPECT_EQ(int(after.size()), reported);
    EXPECT_EQ(after.size(), wiringNotWiredLines(log).size());
    EXPECT_TRUE(log.has(std::string("Not wired: [") + c.slot + "]"));
    EXPECT_EQ(before, unwiredSlots());
  }
}

// Registrar steps that register nothing, or are left out of the list, with
// the line each gives.
TEST(WiringCheck, ARegistrarStepIsCheckedInTheStateAfterItRuns) {
  struct Case {
    const char* step;
    bool leaveOut;  // else the step runs and registers nothing
    const char* line;
  };
  const Case cases[] = {
      {"Sound", false, "Not wired: [Sound: SoundManager, Sound, soundManager]"},
      {"Morph", false, "Not wired: [Morph: Morph, morphs]"},
      {"Particle", false, "Not wired: [Particle: Particle]"},
      {"Blender", true, "Not wired: [Blender: not run]"},
      {"IntersectionHelper", true, "Not wired: [IntersectionHelper: not run]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    ScriptHost host;
    std::vector<ScriptClassRegistration> steps = scriptClassRegistrations();
    auto found = std::find_if(steps.begin(), steps.end(), [&](const ScriptClassRegistration& s) {
      return std::string(s.name) == c.step;
    });
    ASSERT_NE(steps.end(), found);
    if (c.leaveOut) {
      steps.erase(found);
    } else {
      found->registerClasses = &wiringTestNoRegistration;
    }
    host.engine().bindings().setRegistrations(std::move(steps));
    ASSERT_TRUE(host.open());
    LogCapture log;
    reportUnwiredSlots();
    EXPECT_EQ(1, log.count(c.line)) << ::testing::PrintToString(wiringNotWiredLines(log));
  }
}

// A step is judged by what the state holds right after it: a name that a
// later step brings does not count for the earlier one.
TEST(WiringCheck, ANameALaterStepBringsDoesNotCountForAnEarlierOne) {
  ScriptHost host;
  std::vector<ScriptClassRegistration> steps = scriptClassRegistrations();
  // Step 6 ("Particle") runs nothing; "Particle" is bound only at the end.
  for (ScriptClassRegistration& step : steps) {
    if (step.step == 6) step.registerClasses = &wiringTestNoRegistration;
  }
  steps.push_back({26, "late", [](lua_State* state, ScriptBindings&) {
                     lua_pushboolean(state, 1);
                     lua_setglobal(state, "Particle");
                   }});
  host.engine().bindings().setRegistrations(std::move(steps));
  ASSERT_TRUE(host.open());
  const std::vector<std::string> slots = unwiredSlots();
  EXPECT_NE(slots.end(), std::find(slots.begin(), slots.end(), "Particle: Particle"));
  // Asked of the finished state, the step finds its name.
  EXPECT_EQ(std::vector<std::string>(), missingRegistrarNames(6, host.state()));
}
