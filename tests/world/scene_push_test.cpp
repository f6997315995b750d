// The scene's push and pop: refusals, the content lists' reports, the
// tolerated failures (lights; screen actions in launch mode 4), the
// sounds and dialogs with the scene, the order of the release and the
// destructor's misuse report.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/memory_stream.h"
#include "geometry/light_resource.h"
#include "objects/light.h"
#include "objects/model.h"
#include "render/render_core.h"
#include "render/resource_services.h"
#include "script/timer_core.h"
#include "tests/support/le_bytes.h"
#include "tests/support/test_streams.h"
#include "tests/world/scene_object_fakes.h"
#include "tests/world/scene_world_fixture.h"
#include "world/scene.h"
#include "world/scene_screen_actions.h"
#include "world/scene_services.h"

namespace {

using scene_fakes::calls;
using scene_fakes::FakeDialog;
using scene_fakes::FakeSound;
using scene_fakes::FakeTrigger;
using scene_world::at;
using Lines = std::vector<std::string>;

// The Error and SysError lines of the capture that concern scenes and
// their content (the render targets a push sets up have no device here).
std::vector<std::string> errorsOf(const LogCapture& log) {
  std::vector<std::string> errors;
  for (const LogMessage& message : log.messages()) {
    if (message.level > LOG_ERROR) continue;
    if (message.text.find("texture [proc") != std::string::npos) continue;
    if (message.text.rfind("Fail initialize ", 0) == 0) continue;
    errors.push_back(message.text);
  }
  return errors;
}

// The System error lines of the capture, in order.
std::vector<std::string> systemErrorsOf(const LogCapture& log) {
  std::vector<std::string> errors;
  for (const LogMessage& message : log.messages()) {
    if (message.level == LOG_SYSERROR) errors.push_back(message.text);
  }
  return errors;
}

// Whether the handle still names a live object, asked without a report.
bool alive(ObjectHandle handle) {
  LogCapture quiet;
  return handle.get() != nullptr;
}

// Records the loading-progress steps the game core is asked for.
class ProgressStepRecorder : public ResourceGameCoreService {
 public:
  ProgressStepRecorder() : m_previous(resourceServices().gameCore) {
    resourceServices().gameCore = this;
  }
  ~ProgressStepRecorder() override { resourceServices().gameCore = m_previous; }
  platform::CriticalSection& loaderSection() override { return m_section; }
  void progressStep(int stage, float fraction) override { steps.push_back({stage, fraction}); }

  std::vector<std::pair<int, float>> steps;

 private:
  ResourceGameCoreService* m_previous;
  platform::CriticalSection m_section;
};

class ScenePushTest : public SeamWorldTest {
 protected:
  ~ScenePushTest() override { setSceneLaunchMode(0); }
};

TEST_F(ScenePushTest, SecondPushAndPopWithoutPushAreRefused) {
  ASSERT_TRUE(databaseReady);
  Scene scene("game");
  Model* model = scene.createModel("crate", "crate_1", at(0, 0, 0), 0);
  ASSERT_NE(nullptr, model);
  const struct {
    const char* step;
    bool expected;
    const char* message;  // null: none expected
    bool pushedAfter;
  } steps[] = {
      {"pop", false, "Can't pop scene [game]: push first", false},
      {"push", true, nullptr, true},
      {"push", false, "Can't push scene [game]: Already on stack", true},
      {"pop", true, nullptr, false},
      {"pop", false, "Can't pop scene [game]: push first", false},
  };
  for (const auto& step : steps) {
    LogCapture log;
    const bool push = std::string(step.step) == "push";
    EXPECT_EQ(step.expected, push ? scene.push() : scene.pop(false)) << step.step;
    if (step.message) {
      EXPECT_TRUE(log.has(step.message)) << step.step;
    } else {
      EXPECT_TRUE(errorsOf(log).empty())
          << step.step << ": " << ::testing::PrintToString(log.texts());
    }
    EXPECT_EQ(step.pushedAfter, scene.pushed()) << step.step;
    EXPECT_EQ(step.pushedAfter, model->pushed()) << step.step;
    EXPECT_EQ(step.pushedAfter, (scene.flags & Scene::kPushed) != 0) << step.step;
  }
  // A pop leaves the refresh bits set.
  EXPECT_EQ(Scene::kDirtyBits, scene.flags & Scene::kDirtyBits);
  EXPECT_TRUE(scene.release());
}

TEST_F(ScenePushTest, ThePushPumpsTheLoadingFrameBetweenItsSteps) {
  ASSERT_TRUE(databaseReady);
  using Step = std::pair<int, float>;
  const Step pump{16, 0.0f};
  const struct {
    int32_t mode;
    std::vector<Step> expected;
  } cases[] = {
      // Registration; cameras; screen actions; waypoints (twice); triggers;
      // the model list (stage 1 at 0.5 + 0.25 x 0 / 2, then 0.625); the sky;
      // the shadows.
      {0, {pump, pump, pump, pump, pump, pump, {1, 0.5f}, {1, 0.625f}, pump, pump}},
      // Launch mode 4 leaves the waypoints out, with their two steps.
      {4, {pump, pump, pump, pump, {1, 0.5f}, {1, 0.625f}, pump, pump}},
  };
  for (const auto& c : cases) {
    setSceneLaunchMode(c.mode);
    Scene scene("game");
    ASSERT_NE(nullptr, scene.createModel("crate", "crate_1", at(0, 0, 0), 0));
    ASSERT_NE(nullptr, scene.createModel("crate", "crate_2", at(1, 0, 0), 0));
    ProgressStepRecorder progress;
    ASSERT_TRUE(scene.push());
    EXPECT_EQ(c.expected, progress.steps) << c.mode;
    // The pop pumps once after each popped model.
    progress.steps.clear();
    ASSERT_TRUE(scene.pop(false));
    EXPECT_EQ(std::vector<Step>({pump, pump}), progress.steps) << c.mode;
    EXPECT_TRUE(scene.release());
  }
}

TEST_F(ScenePushTest, ANullModelIsReportedAndTheOthersArePushed) {
  ASSERT_TRUE(databaseReady);
  Scene scene("game");
  Model* gone = scene.createModel("crate", "crate_1", at(0, 0, 0), 0);
  Model* kept = scene.createModel("crate", "crate_2", at(1, 0, 0), 0);
  ASSERT_NE(nullptr, gone);
  ASSERT_NE(nullptr, kept);
  // The first entry's handle no longer resolves.
  gone->release();
  delete gone;

  LogCapture log;
  EXPECT_FALSE(scene.push());
  EXPECT_TRUE(log.has(" Model 0 in scene [game] has NULL ptr"));
  EXPECT_TRUE(log.has("Can't push scene models"));
  EXPECT_TRUE(kept->pushed());
  EXPECT_TRUE(scene.pushed());

  EXPECT_FALSE(scene.pop(false));
  EXPECT_TRUE(log.has("POP: Model [0] in scene [game] has NULL ptr"));
  EXPECT_FALSE(kept->pushed());
  EXPECT_TRUE(scene.release());
}

TEST_F(ScenePushTest, AFailedLightPushIsLoggedAndTheResultStaysTrue) {
  ASSERT_TRUE(databaseReady);
  Scene scene("game");
  GameObject* lamp = scene.createLight("lamp", "lamp_1", at(0, 2, 0));
  ASSERT_NE(nullptr, lamp);
  Light* light = dynamic_cast<Light*>(lamp);
  ASSERT_NE(nullptr, light);
  // The light's resource has no file: its push is refused.
  LogCapture log;
  EXPECT_TRUE(scene.push());
  EXPECT_FALSE(light->pushed());
  EXPECT_TRUE(log.has("Can't push light [lamp_1] to scene [game]"));
  EXPECT_TRUE(log.has("Can't right push scene lights"));
  EXPECT_TRUE(scene.pop(false));
  EXPECT_TRUE(scene.release());
}

TEST_F(ScenePushTest, ScreenActionFailuresAreToleratedOnlyInLaunchMode4) {
  ASSERT_TRUE(databaseReady);
  const struct {
    int32_t mode;
    bool pushResult;
  } cases[] = {{0, false}, {11, false}, {4, true}};
  for (const auto& c : cases) {
    setSceneLaunchMode(c.mode);
    Scene scene("game");
    ASSERT_NE(nullptr, scene.screenActions());
    // The set is pushed already, so the scene's push of it fails.
    ASSERT_TRUE(scene.screenActions()->push());
    LogCapture log;
    EXPECT_EQ(c.pushResult, scene.push()) << c.mode;
    EXPECT_TRUE(log.has("Can't push scene [game] actions data")) << c.mode;
    EXPECT_TRUE(scene.pushed()) << c.mode;
    // In launch mode 4 the pop leaves the screen actions alone.
    EXPECT_TRUE(scene.pop(false)) << c.mode;
    EXPECT_EQ(c.mode == 4, scene.screenActions()->pushed()) << c.mode;
    EXPECT_TRUE(scene.release());
  }
}

TEST_F(ScenePushTest, ReleasingAPushedSceneFirstPopsIt) {
  ASSERT_TRUE(databaseReady);
  Scene scene("game");
  Model* model = scene.createModel("crate", "crate_1", at(0, 0, 0), 0);
  ASSERT_NE(nullptr, model);
  ASSERT_TRUE(scene.push());
  ASSERT_TRUE(scene.screenActions()->pushed());
  const ObjectHandle handle(model);
  LogCapture log;
  EXPECT_TRUE(scene.release());
  EXPECT_FALSE(scene.pushed());
  EXPECT_FALSE(scene.screenActions()->pushed());
  EXPECT_FALSE(alive(handle));
  EXPECT_TRUE(scene.models().empty());
  EXPECT_TRUE(errorsOf(log).empty()) << ::testing::PrintToString(log.texts());
}

TEST_F(ScenePushTest, DeletingASceneThatHoldsContentReportsIt) {
  ASSERT_TRUE(databaseReady);
  ObjectHandle handle;
  LogCapture log;
  {
    Scene scene("game");
    Model* model = scene.createModel("crate", "crate_1", at(0, 0, 0), 0);
    ASSERT_NE(nullptr, model);
    handle = ObjectHandle(model);
    ASSERT_TRUE(scene.push());
  }
  EXPECT_TRUE(log.has(" Scene [game] required call release() before destructor (models)"));
  EXPECT_FALSE(log.has(" Scene [game] required call release() before destructor (lights)"));
  // The content is released all the same.
  EXPECT_FALSE(alive(handle));

  LogCapture quiet;
  { Scene empty("empty"); }
  EXPECT_FALSE(quiet.has(" Scene [empty] required call release() before destructor (models)"));
}


// The push test with stand-ins for the sounds and dialogs the scene makes.
class SceneListsPushTest : public ScenePushTest {
 protected:
  SceneListsPushTest() {
    calls().clear();
    setSceneSoundMaker(&soundMaker);
    setSceneDialogMaker(&dialogMaker);
  }
  ~SceneListsPushTest() override {
    setSceneSoundMaker(nullptr);
    setSceneDialogMaker(nullptr);
  }

  static FakeSound* sound(Scene& scene, int32_t channel, const char* name) {
    return static_cast<FakeSound*>(scene.sounds().createSound(channel, name, name, 0));
  }
  static FakeDialog* dialog(Scene& scene, const char* name, bool main = false) {
    return static_cast<FakeDialog*>(scene.dialogs().createDialog(name, main));
  }
  // The scene's trigger set takes a trigger of the scene.
  static FakeTrigger* trigger(Scene& scene, const char* name) {
    auto* made = new FakeTrigger(name, scene.handle());
    LeBytes list;
    list.u32(1).u32(made->handle().value());
    MemoryStream in(list.bytes.data(), int32_t(list.bytes.size()));
    EXPECT_EQ(8, scene.triggers().read(in));
    return made;
  }

  scene_fakes::FakeSoundMaker soundMaker;
  scene_fakes::FakeDialogMaker dialogMaker;
};

TEST_F(SceneListsPushTest, AFailedSoundPushIsReportedAndTheRestIsPushed) {
  ASSERT_TRUE(databaseReady);
  Scene scene("game");
  FakeSound* refused = sound(scene, 2, "wind");
  FakeSound* kept = sound(scene, 4, "theme");
  Model* model = scene.createModel("crate", "crate_1", at(0, 0, 0), 0);
  ASSERT_NE(nullptr, refused);
  ASSERT_NE(nullptr, kept);
  ASSERT_NE(nullptr, model);
  refused->refusePush = true;
  LogCapture log;
  EXPECT_FALSE(scene.push());
  EXPECT_EQ((Lines{"Can't push [ambient] sound [wind] in scene [game] has NULL ptr",
                   "Can't push scene sounds"}),
            errorsOf(log));
  EXPECT_TRUE(scene.pushed());
  EXPECT_FALSE(refused->flags & SceneSound::kPushed);
  EXPECT_TRUE(kept->flags & SceneSound::kPushed);
  EXPECT_TRUE(model->pushed());
  EXPECT_TRUE(scene.pop(false));
  EXPECT_FALSE(kept->flags & SceneSound::kPushed);
  EXPECT_TRUE(scene.release());
}

TEST_F(SceneListsPushTest, SoundsOnTheStackOrPlayingThroughTheirVoiceAreLeftOut) {
  ASSERT_TRUE(databaseReady);
  const char* const kLeftOut = "already allocated and on stack. The sound cannot be pushed";
  const struct {
    const char* name;
    uint32_t flags;  // besides the allocated mark every scene sound is made with
    bool voice;
    bool leftOut;
  } cases[] = {
      {"stacked", SceneSound::kPushed, false, true},
      {"voiced", 0, true, true},
      // The allocated mark alone, or a voice without it, is no reason.
      {"marked", 0, false, false},
      {"unmarked", 0, true, false},
  };
  Scene scene("game");
  std::vector<FakeSound*> sounds;
  for (const auto& c : cases) {
    FakeSound* made = sound(scene, 0, c.name);
    ASSERT_NE(nullptr, made) << c.name;
    ASSERT_TRUE(made->flags & SceneSound::kVoiceAllocated) << c.name;
    made->flags |= c.flags;
    made->voice = c.voice;
    if (std::string(c.name) == "unmarked") made->flags &= ~SceneSound::kVoiceAllocated;
    sounds.push_back(made);
  }
  LogCapture log;
  EXPECT_TRUE(scene.push());
  for (size_t i = 0; i < sounds.size(); ++i) {
    const auto& c = cases[i];
    const std::string line = std::string("Sound [") + c.name + "] " + kLeftOut;
    EXPECT_EQ(c.leftOut ? 1 : 0, log.count(line)) << c.name;
    // A sound left out keeps the state it had.
    const bool pushed = (sounds[i]->flags & SceneSound::kPushed) != 0;
    EXPECT_EQ(!c.leftOut || (c.flags & SceneSound::kPushed), pushed) << c.name;
  }
  EXPECT_EQ((Lines{"Sound [stacked] " + std::string(kLeftOut),
                   "Sound [voiced] " + std::string(kLeftOut)}),
            systemErrorsOf(log));
  EXPECT_TRUE(scene.pop(false));
  sounds[1]->voice = false;
  EXPECT_TRUE(scene.release());
}

TEST_F(SceneListsPushTest, ASoundStillHoldingItsVoiceIsReportedAndDisconnectedAtTheRelease) {
  ASSERT_TRUE(databaseReady);
  Scene scene("game");
  FakeSound* early = sound(scene, 0, "early");
  FakeSound* stuck = sound(scene, 3, "stuck");
  ASSERT_NE(nullptr, early);
  ASSERT_NE(nullptr, stuck);
  ASSERT_TRUE(scene.push());
  // Played through its voice while pushed: the pop lets go of it.
  early->voice = true;
  // One that refuses its pop stays pushed with its voice.
  stuck->voice = true;
  stuck->refusePop = true;
  // Made and played while the scene was pushed: never pushed, the pop
  // leaves it with its voice.
  FakeSound* late = sound(scene, 1, "late");
  ASSERT_NE(nullptr, late);
  late->voice = true;
  calls().clear();
  LogCapture log;
  EXPECT_TRUE(scene.release());
  const std::string line = "not pop from stack at scene objects pop pass";
  EXPECT_EQ((Lines{"Scene [game] releasing: Sound [late] " + line,
                   "Scene [game] releasing: Sound [stuck] " + line}),
            systemErrorsOf(log));
  EXPECT_EQ((Lines{"release early", "delete early", "disconnect late", "release late",
                   "delete late", "disconnect stuck", "release stuck", "delete stuck"}),
            calls());
  EXPECT_TRUE(scene.sounds().soundList(1).empty());
  EXPECT_TRUE(scene.sounds().soundList(3).empty());
}

TEST_F(SceneListsPushTest, PoppingASceneWithDialogsPopsThePushedOnes) {
  ASSERT_TRUE(databaseReady);
  Scene scene("game");
  FakeDialog* guard = dialog(scene, "guard.hello", true);
  FakeDialog* trader = dialog(scene, "trader.offer");
  FakeDialog* smith = dialog(scene, "smith.greet");
  ASSERT_NE(nullptr, guard);
  ASSERT_NE(nullptr, trader);
  ASSERT_NE(nullptr, smith);
  ASSERT_TRUE(scene.push());
  for (FakeDialog* each : {guard, trader, smith}) {
    EXPECT_TRUE(each->flags & SceneDialog::kPushed) << each->instanceName();
  }
  // Made in the pushed scene, pushed by its creation.
  FakeDialog* late = dialog(scene, "late.bye");
  ASSERT_NE(nullptr, late);
  EXPECT_TRUE(late->flags & SceneDialog::kPushed);
  // One taken off by hand is not popped; one refuses.
  smith->flags &= ~SceneDialog::kPushed;
  trader->refusePop = true;
  calls().clear();
  LogCapture log;
  EXPECT_FALSE(scene.pop(false));
  EXPECT_EQ((Lines{"pop guard.hello", "pop trader.offer", "pop late.bye"}), calls());
  EXPECT_EQ((Lines{" Cannot pop dialog [trader.offer] to scene [game]"}), errorsOf(log));
  EXPECT_FALSE(scene.pushed());
  EXPECT_FALSE(guard->flags & SceneDialog::kPushed);
  EXPECT_FALSE(late->flags & SceneDialog::kPushed);
  EXPECT_TRUE(trader->flags & SceneDialog::kPushed);
  // A second push pushes them all again, the refused one left as it is.
  trader->refusePop = false;
  calls().clear();
  EXPECT_TRUE(scene.push());
  EXPECT_EQ((Lines{"push guard.hello", "push smith.greet", "push late.bye"}), calls());
  EXPECT_TRUE(scene.pop(false));
  EXPECT_TRUE(scene.release());
}

TEST_F(SceneListsPushTest, PushAndPopReportTheirListsInTheirOrder) {
  ASSERT_TRUE(databaseReady);
  Scene scene("game");
  Model* model = scene.createModel("crate", "crate_1", at(0, 0, 0), 0);
  FakeDialog* talk = dialog(scene, "guard.hello");
  FakeSound* bell = sound(scene, 0, "bell");
  ASSERT_NE(nullptr, model);
  ASSERT_NE(nullptr, talk);
  ASSERT_NE(nullptr, bell);
  ASSERT_TRUE(scene.push());
  // The three entries no longer resolve.
  model->pop(false);
  model->release();
  delete model;
  delete talk;
  delete bell;
  {
    LogCapture log;
    EXPECT_FALSE(scene.pop(false));
    EXPECT_EQ((Lines{"POP: Model [0] in scene [game] has NULL ptr",
                     " Dialog [0] in scene [game] has NULL ptr",
                     "The [effect] sound 0 in scene [game] has NULL ptr"}),
              errorsOf(log));
  }
  LogCapture log;
  EXPECT_FALSE(scene.push());
  EXPECT_EQ((Lines{"The [effect] sound 0 in scene [game] has NULL ptr", "Can't push scene sounds",
                   " Model 0 in scene [game] has NULL ptr", "Can't push scene models",
                   " Dialog [0] in scene [game] has NULL ptr", "Can't push scene dialogs"}),
            errorsOf(log));
  EXPECT_FALSE(scene.pop(false));
  EXPECT_TRUE(scene.release());
}

// A record that says when the release clears it.
class ProbeRecord : public SceneControllerRecordItem {
 public:
  int32_t save(DataStream&) const override { return 0; }
  int32_t load(DataStream&) override { return 0; }
  void clear() override { calls().push_back("clear record"); }
  bool finished() const override { return false; }
};

TEST_F(SceneListsPushTest, TheReleaseGoesThroughTheContentInItsOrder) {
  ASSERT_TRUE(databaseReady);
  Scene scene("game");
  ASSERT_NE(nullptr, scene.createModel("crate", "crate_1", at(0, 0, 0), 0));
  ASSERT_NE(nullptr, scene.createLight("lamp", "lamp_1", at(0, 2, 0)));
  FakeSound* wind = sound(scene, 2, "wind");
  FakeDialog* talk = dialog(scene, "guard.hello", true);
  ASSERT_NE(nullptr, wind);
  ASSERT_NE(nullptr, talk);
  trigger(scene, "lever");
  scene.controllerRecords().add(std::make_unique<ProbeRecord>());
  // What the scene still holds when the sound and the dialog go.
  auto holds = [&scene](const std::string& who) {
    calls().push_back(who + ": triggers " + std::to_string(scene.triggers().count()) +
                      ", models " + std::to_string(scene.models().size()) + ", lights " +
                      std::to_string(scene.lights().list.size()) + ", main dialog " +
                      (scene.dialogs().mainDialog() ? "yes" : "no"));
  };
  wind->onRelease = [&] { holds("wind"); };
  talk->onRelease = [&] { holds("guard.hello"); };
  ASSERT_TRUE(scene.push());
  calls().clear();
  LogCapture log;
  EXPECT_TRUE(scene.release());
  EXPECT_EQ((Lines{// The pop first.
                   "pop guard.hello",
                   // Controller records, (cameras,) triggers, sounds.
                   "clear record", "release lever", "delete lever",
                   "wind: triggers 0, models 1, lights 1, main dialog yes", "release wind",
                   "delete wind",
                   // Models (and particles and sprites) before the dialogs,
                   // the lights after them.
                   "guard.hello: triggers 0, models 0, lights 1, main dialog no",
                   "release guard.hello", "delete guard.hello"}),
            calls());
  EXPECT_TRUE(scene.lights().list.empty());
  EXPECT_EQ(0, scene.controllerRecords().count());
  EXPECT_TRUE(errorsOf(log).empty()) << ::testing::PrintToString(log.texts());
}

TEST_F(SceneListsPushTest, DeletingAnUnreleasedSceneReportsEachListInItsOrder) {
  ASSERT_TRUE(databaseReady);
  const std::string prefix = " Scene [game] required call release() before destructor ";
  auto scene = std::make_unique<Scene>("game");
  ASSERT_NE(nullptr, sound(*scene, 4, "theme"));
  ASSERT_NE(nullptr, sound(*scene, 0, "bell"));
  ASSERT_NE(nullptr, sound(*scene, 0, "gong"));
  ASSERT_NE(nullptr, scene->createLight("lamp", "lamp_1", at(0, 2, 0)));
  ASSERT_NE(nullptr, scene->createModel("crate", "crate_1", at(0, 0, 0), 0));
  ASSERT_NE(nullptr, scene->timers().core()->create("tick", 2.5f));
  ASSERT_TRUE(scene->push());
  LogCapture log;
  scene.reset();
  EXPECT_EQ((Lines{prefix + "(sound->effect)", prefix + "(sound->music)", prefix + "(models)",
                   prefix + "(lights)", prefix + "(timers)"}),
            systemErrorsOf(log));
  // Released all the same.
  for (const char* deleted : {"delete bell", "delete gong", "delete theme"}) {
    EXPECT_EQ(1, std::count(calls().begin(), calls().end(), std::string(deleted))) << deleted;
  }

  // A released scene has nothing to report.
  scene = std::make_unique<Scene>("game");
  ASSERT_NE(nullptr, sound(*scene, 1, "voice"));
  ASSERT_NE(nullptr, scene->timers().core()->create("tick", 2.5f));
  EXPECT_TRUE(scene->release());
  LogCapture quiet;
  scene.reset();
  EXPECT_TRUE(systemErrorsOf(quiet).empty()) << ::testing::PrintToString(quiet.texts());
}

TEST_F(ScenePushTest, APhysicsHandleALoadedGameBroughtIsKeptAndReported) {
  ASSERT_TRUE(databaseReady);
  // The handle follows the flags, four empty default light-set names and
  // the light-area count.
  constexpr size_t kPhysicsAt = 4 + 4 * 2 + 4;
  MemoryStream saved;
  Scene("game").save(saved);
  std::string bytes = streamBytes(saved);
  ASSERT_EQ(std::string(4, '\0'), bytes.substr(kPhysicsAt, 4));
  const std::string handle("\x07\x00\x01\x00", 4);
  bytes.replace(kPhysicsAt, 4, handle);
  LogCapture log;
  {
    Scene scene("game");
    MemoryStream in(bytes.data(), int32_t(bytes.size()));
    ASSERT_EQ(int32_t(bytes.size()), scene.load(in));
    // Saved again as it came.
    MemoryStream again;
    ASSERT_GT(scene.save(again), 0);
    EXPECT_EQ(handle, streamBytes(again).substr(kPhysicsAt, 4));
  }
  EXPECT_EQ((Lines{" Scene [game] required call release() before destructor (Physics)"}),
            systemErrorsOf(log));
}

}  // namespace
