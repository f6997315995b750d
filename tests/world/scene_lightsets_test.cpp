// The scene's light sets: the default slot per mode with the sky's mode as
// mode 5, light areas placed by trigger poses and cameras, the light set for
// a position, the defaults named after the scene by launch mode, and the
// light budget with the limits read at each push.
#include "world/scene_lightsets.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/config_store.h"
#include "core/config_variable.h"
#include "geometry/zelk_pose.h"
#include "objects/light.h"
#include "tests/world/scene_lightsets_fixture.h"
#include "world/scene.h"
#include "world/scene_screen_actions.h"
#include "world/scene_sky.h"

namespace {

using scene_world::at;

// A trigger pose of that name: a box of half sizes `half` at the point.
std::unique_ptr<ZelkPose_Trigger> trigger(const char* name, const Vector3& centre,
                                          const Vector3& half) {
  auto pose = std::make_unique<ZelkPose_Trigger>();
  pose->setName(name);
  pose->transform = at(centre.x, centre.y, centre.z);
  pose->size = half;
  return pose;
}

class SceneLightsetsTest : public SceneLightsetsWorldTest {};

TEST_F(SceneLightsetsTest, DefaultSlotsByModeWithTheSkysModeAsFive) {
  ASSERT_TRUE(databaseReady);
  scene_world::ScenePtr scene = scene_world::makeScene("game");
  ASSERT_NE(nullptr, scene);
  ASSERT_NE(nullptr, scene->sky());
  ASSERT_TRUE(scene->sky()->setLightMode(LightSetMode_Evening));
  const struct {
    const char* name;
    int32_t mode;
    bool result;
    int32_t slot;         // -1: no slot changes
    const char* message;  // null: no error
  } cases[] = {
      {"day_set", 1, true, 1, nullptr},
      {"night_set", 3, true, 3, nullptr},
      {"night_set", 5, true, 2, nullptr},
      {"missing_set", 0, false, 0, nullptr},
      {"day_set", 4, false, -1, "Can't set default lightset [day_set]: mode out of bounds"},
      {"day_set", -1, false, -1, "Can't set default lightset [day_set]: mode out of bounds"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.mode));
    scene->flags &= ~Scene::kDirtyBits;
    LogCapture log;
    EXPECT_EQ(c.result, scene->lightsets().setDefault(c.name, c.mode));
    if (c.message) {
      EXPECT_TRUE(log.has(c.message)) << ::testing::PrintToString(log.texts());
    }
    if (c.slot < 0) continue;
    const LightSetSlot& slot = scene->lightsets().defaults[c.slot];
    EXPECT_STREQ(c.name, slot.name);
    EXPECT_EQ(Scene::kDirtyBits, scene->flags & Scene::kDirtyBits);
    if (c.result) {
      ASSERT_NE(nullptr, slot.set);
      EXPECT_STREQ(c.name, slot.set->name);
      EXPECT_EQ(slot.set, scene->lightsets().defaultSet(c.slot));
    } else {
      EXPECT_EQ(nullptr, slot.set);
    }
  }
  // The evening slot holds the set given for mode 5.
  EXPECT_EQ(scene->lightsets().defaultSet(2), scene->lightsets().defaultSet(5));
  LogCapture log;
  EXPECT_EQ(nullptr, scene->lightsets().defaultSet(4));
  EXPECT_TRUE(log.has("Can't get default lightset: mode out of bounds"));
}

TEST_F(SceneLightsetsTest, OneAreaPerTriggerNameAndTheFirstAddedWins) {
  ASSERT_TRUE(databaseReady);
  Scene scene("game");
  const auto hall = trigger("hall", Vector3(0, 0, 0), Vector3(5, 5, 5));
  const auto porch = trigger("porch", Vector3(4, 0, 0), Vector3(2, 2, 2));
  EXPECT_TRUE(scene.lightsets().setArea(*hall, "day_set", 1));
  EXPECT_TRUE(scene.lightsets().setArea(*hall, "night_set", 3));
  EXPECT_EQ(1, scene.lightsets().areaCount());
  EXPECT_TRUE(scene.lightsets().setArea(*porch, "night_set", 1));
  ASSERT_EQ(2, scene.lightsets().areaCount());
  EXPECT_EQ(0, scene.lightsets().indexOfArea("hall"));
  EXPECT_EQ(1, scene.lightsets().indexOfArea("porch"));
  EXPECT_EQ(-1, scene.lightsets().indexOfArea("Hall"));
  ASSERT_TRUE(scene.lightsets().setDefault("game_default", 1));

  LightSet* day = g_lightSets->request("day_set");
  LightSet* night = g_lightSets->request("night_set");
  const struct {
    Vector3 position;
    LightSet* expected;
  } cases[] = {
      {Vector3(0, 0, 0), day},         // in the hall only
      {Vector3(4.5f, 0, 0), day},      // in both: the hall came first
      {Vector3(5.5f, 0, 0), night},    // in the porch only
      {Vector3(20, 0, 0), scene.lightsets().defaultSet(1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.position.x);
    EXPECT_EQ(c.expected, scene.lightsets().setAt(c.position, 1));
  }
  EXPECT_STREQ("day_set", scene.lightAreaSet(Vector3(4.5f, 0, 0), 1.0f, 1));
  EXPECT_STREQ("game_default", scene.lightAreaSet(Vector3(20, 0, 0), 1.0f, 1));
  EXPECT_EQ(nullptr, scene.lightAreaSet(Vector3(20, 0, 0), 1.0f, 0));
  EXPECT_EQ(night, scene.lightsets().areaSet(scene.lightsets().findArea("hall"), 3));
}

TEST_F(SceneLightsetsTest, AnOutOfRangeModeStillPlacesTheArea) {
  ASSERT_TRUE(databaseReady);
  Scene scene("game");
  LogCapture log;
  EXPECT_FALSE(scene.lightsets().setArea(*trigger("cellar", Vector3(0, -10, 0), Vector3(1, 1, 1)),
                                     "day_set", 4));
  EXPECT_TRUE(log.has("Can't set lightset [day_set] on trigger [cellar]: mode out of bounds"));
  LightArea* area = scene.lightsets().findArea("cellar");
  ASSERT_NE(nullptr, area);
  EXPECT_TRUE(area->contains(Vector3(0, -10, 0)));
  EXPECT_FALSE(area->contains(Vector3(0, 0, 0)));
  for (const LightSetSlot& slot : area->slots) EXPECT_STREQ("", slot.name);

  log.clear();
  EXPECT_EQ(nullptr, scene.lightsets().areaSet(area, 7));
  EXPECT_TRUE(log.has("Can't get lightset from trigger [cellar]: mode out of bounds"));
  EXPECT_FALSE(scene.lightsets().setCamera("cam_1", "day_set", 4));
  EXPECT_TRUE(log.has("Can't set lightset [day_set] on camera [cam_1]: mode out of bounds"));
}

TEST_F(SceneLightsetsTest, CameraAreasServeTheScreensOf2dPlayOnly) {
  ASSERT_TRUE(databaseReady);
  scene_world::ScenePtr scene = scene_world::makeScene("game");
  ASSERT_NE(nullptr, scene);
  ASSERT_NE(nullptr, scene->screenActions());
  ASSERT_TRUE(scene->lightsets().setDefault("game_default", 1));
  // The screen actions carry the scene's name.
  ASSERT_TRUE(scene->lightsets().setCamera(scene->screenActions()->name(), "night_set", 1));
  LightSet* night = g_lightSets->request("night_set");
  const Vector3 origin(0, 0, 0);
  // Outside 2D play no position reaches a camera area.
  EXPECT_EQ(scene->lightsets().defaultSet(1), scene->lightsets().setAt(origin, 1));
  EXPECT_FALSE(scene->lightsets().areaAt(origin));
  application.mode = 9;
  EXPECT_EQ(night, scene->lightsets().setAt(origin, 1));
  application.player = true;
  EXPECT_EQ(scene->lightsets().defaultSet(1), scene->lightsets().setAt(origin, 1));
}

TEST_F(SceneLightsetsTest, DefaultsNamedAfterTheSceneByLaunchMode) {
  ASSERT_TRUE(databaseReady);
  const struct {
    const char* scene;
    int32_t launch;
    bool result;
    const char* name;
    bool critical;
  } cases[] = {
      {"game", 11, true, "game_default", false},
      {"x", 11, false, "x_default", true},
      {"x", 2, true, "default", false},     // below 6: "default", a built-in
      {"x", 7, true, "x_default", false},   // tolerated
      {"x", 17, true, "x_default", false},  // tolerated
      {"x", 8, false, "x_default", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.scene) + " " + std::to_string(c.launch));
    setSceneLaunchMode(c.launch);
    Scene scene(c.scene);
    LogCapture log;
    EXPECT_EQ(c.result, scene.lightsets().defaultsFromScene());
    for (const LightSetSlot& slot : scene.lightsets().defaults) EXPECT_STREQ(c.name, slot.name);
    EXPECT_EQ(c.critical, log.has("--------------------- CRITICAL -----------------"));
    EXPECT_EQ(c.critical, log.has("Required default lightset [" + std::string(c.name) + "]"));
  }
}

TEST_F(SceneLightsetsTest, ResolvingAgainAndReleasingKeepTheNames) {
  ASSERT_TRUE(databaseReady);
  Scene scene("game");
  ASSERT_TRUE(
      scene.lightsets().setArea(*trigger("hall", Vector3(), Vector3(1, 1, 1)), "day_set", 0));
  for (int32_t mode = 0; mode < 4; ++mode) {
    ASSERT_TRUE(scene.lightsets().setDefault("game_default", mode));
  }
  EXPECT_TRUE(scene.lightsets().resolveAll());
  scene.flags &= ~Scene::kDirtyBits;
  scene.lightsets().reinit();
  // Marked dirty and refreshed at once: only the unread bit 0x100000 stays.
  EXPECT_EQ(0x100000u, scene.flags & Scene::kDirtyBits);
  EXPECT_NE(nullptr, scene.lightsets().findArea("hall")->slots[0].set);

  ASSERT_FALSE(scene.lightsets().setDefault("missing_set", 2));
  EXPECT_FALSE(scene.lightsets().resolveAll());

  EXPECT_TRUE(scene.release());
  EXPECT_EQ(0, scene.lightsets().areaCount());
  EXPECT_STREQ("game_default", scene.lightsets().defaults[0].name);
  EXPECT_EQ(nullptr, scene.lightsets().defaults[0].set);
}

TEST_F(SceneLightsetsTest, TheBudgetTakesPushedLightsOfTheKeyUpToTwiceTheLimitPlusOne) {
  ASSERT_TRUE(databaseReady);
  Scene scene("game");
  for (int i = 0; i < 9; ++i) {
    ASSERT_NE(nullptr, scene.createModel("crate", ("crate_" + std::to_string(i)).c_str(),
                                         at(0.1f * float(i), 0, 0), 0));
  }
  ASSERT_TRUE(scene.push());
  // The lights take their volumes at the motion step.
  TimeFrame frame;
  ASSERT_TRUE(scene.updateStep(frame, 0));
  // The limits come from the settings at the push: 3 by default.
  EXPECT_EQ(3u, scene.lightPassLimit(0));
  ASSERT_EQ(9u, scene.lights().list.size());
  for (size_t i = 0; i < scene.lights().list.size(); ++i) {
    Light* light = dynamic_cast<Light*>(scene.lights().list[i].get());
    ASSERT_NE(nullptr, light);
    ASSERT_TRUE(light->pushed());
    light->key = i == 0 ? 0u : 5u;  // the first light has no key
  }
  const Vector3 inside(0, 1, 0);
  std::vector<ObjectHandle> out{ObjectHandle(&scene)};
  EXPECT_FALSE(scene.collectLightsInRange(out, inside, 0));
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(scene.collectLightsInRange(out, inside, 9));
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(scene.collectLightsInRange(out, Vector3(0, 100, 0), 5));
  EXPECT_TRUE(out.empty());

  EXPECT_TRUE(scene.collectLightsInRange(out, inside, 5));
  ASSERT_EQ(7u, out.size());
  for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(scene.lights().list[i + 1], out[i]);

  // A smaller budget from the settings at the next push.
  ASSERT_TRUE(scene.pop(false));
  ConfigVariable& limit = g_config->category("render").variable("lodLightsLimits[0]", 1);
  limit.setLock(0);
  limit.writeInt(1);
  limit.setLock(1);
  ASSERT_TRUE(scene.push());
  EXPECT_EQ(1u, scene.lightPassLimit(0));
  EXPECT_EQ(3u, scene.lightPassLimit(1));
  EXPECT_TRUE(scene.collectLightsInRange(out, inside, 5));
  EXPECT_EQ(3u, out.size());
  // A light not pushed is left out.
  ASSERT_TRUE(scene.pop(false));
  EXPECT_FALSE(scene.collectLightsInRange(out, inside, 5));
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(scene.release());
}

}  // namespace

// The game-world facade's light-set entry on the current scene: a missing
// set answers false and adds the facade's own line beside what the scene and
// the library log; a known set, or a mode out of range, adds no such line.
TEST_F(SceneLightsetsTest, TheFacadeReportsAMissingLightSet) {
  ASSERT_TRUE(databaseReady);
  scene_world::ScenePtr scene = scene_world::makeScene("game");
  ASSERT_NE(nullptr, scene);
  setCurrentScene(scene.get());
  const struct {
    const char* name;
    int32_t mode;
    const char* target;
    bool result;
    const char* message;  // null: none of the facade's lines
  } cases[] = {
      {"day_set", 1, nullptr, true, nullptr},
      {"missing_set", 1, nullptr, false,
       "Can't set default scene lightset to [missing_set]: LightSet not found"},
      {"day_set", 4, nullptr, false, nullptr},
      {"night_set", 2, "screen_1", true, nullptr},
      {"missing_set", 2, "screen_1", false,
       "Can't set camera [screen_1] scene lightset to [missing_set]: LightSet not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.mode));
    LogCapture log;
    EXPECT_EQ(c.result, app.cameras.setSceneLightset(c.name, c.mode, c.target));
    if (c.message) {
      EXPECT_EQ(1, log.count(c.message)) << ::testing::PrintToString(log.texts());
    } else {
      EXPECT_FALSE(log.contains("LightSet not found")) << ::testing::PrintToString(log.texts());
    }
  }
  setCurrentScene(nullptr);
}
