// The scene's push and pop: refusals, the content lists' reports, the
// tolerated failures (lights; screen actions in launch mode 4), release
// of a pushed scene and the destructor's misuse report.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "geometry/light_resource.h"
#include "objects/light.h"
#include "objects/model.h"
#include "render/render_core.h"
#include "render/resource_services.h"
#include "tests/world/scene_world_fixture.h"
#include "world/scene.h"
#include "world/scene_screen_actions.h"
#include "world/scene_services.h"

namespace {

using scene_world::at;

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

}  // namespace
