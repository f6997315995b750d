// The scene's payload in a saved game: the field table's bytes for a bare
// scene, a full round trip of the scene's own state into a fresh scene,
// the light-set check, the controller records and mutated payloads.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include "animation/scene_controller_record.h"
#include "camera/scene_camera.h"
#include "core/memory_stream.h"
#include "geometry/zelk_pose.h"
#include "objects/model.h"
#include "script/timer_core.h"
#include "tests/support/test_streams.h"
#include "tests/world/scene_lightsets_fixture.h"
#include "world/scene.h"
#include "world/scene_lightsets.h"
#include "world/scene_services.h"

namespace {

using scene_world::at;

// A u16 text as the payload stores it.
void text16(LeBytes& b, const std::string& text) {
  b.u8(uint8_t(text.size() & 0xFF)).u8(uint8_t(text.size() >> 8)).raw(text);
}

std::string saveScene(Scene& scene) {
  MemoryStream out;
  const int32_t written = scene.save(out);
  EXPECT_EQ(out.size(), written);
  return streamBytes(out);
}

int32_t loadScene(Scene& scene, const std::string& bytes) {
  MemoryStream in(bytes.data(), int32_t(bytes.size()));
  return scene.load(in);
}

class SceneSavedFormTest : public SceneLightsetsWorldTest {
 protected:
  SceneSavedFormTest() {
    setSceneCameraFactory(&createSceneCameraFor);
    setSceneControllerRecordFactory(&createSceneControllerRecordObject);
  }
  ~SceneSavedFormTest() override { setSceneControllerRecordFactory(nullptr); }

  // A record of the object with one entry per name.
  static std::unique_ptr<SceneControllerRecordItem> record(uint32_t object,
                                                           std::initializer_list<const char*> names) {
    auto made = std::make_unique<SceneControllerRecord>();
    made->object = ObjectHandle(object);
    int32_t value = 10;
    for (const char* name : names) {
      SceneControllerEntry entry;
      entry.value = value++;
      entry.name = name;
      entry.envelope.setHigh(0.5f);
      made->entries.push_back(entry);
    }
    return made;
  }

  // The scene "game" holding its own state only (no content objects): two
  // default light sets and a light area, two cameras, a timer, a dynamic
  // waypoint, a controller record, a main character handle and shown rain
  // when asked.
  scene_world::ScenePtr fullScene(bool rain) {
    scene_world::ScenePtr scene = scene_world::makeScene("game");
    if (!scene) return scene;
    EXPECT_TRUE(scene->lightsets().setDefault("game_default", 0));
    EXPECT_TRUE(scene->lightsets().setDefault("day_set", 1));
    EXPECT_TRUE(scene->lightsets().setCamera("top", "night_set", 3));
    SceneCameraObject* top = scene->cameras().add("top");
    SceneCamera* camera = top ? sceneCameraOf(top->camera()) : nullptr;
    EXPECT_NE(nullptr, camera);
    if (camera) {
      camera->applyPose(at(1, 2, 3), TimeFrame());
      // A shot on the camera's stack travels with the camera's record.
      CameraShotList shots;
      EXPECT_TRUE(shots.parse("b0.5:2[3 !.current p10,-20 t90]"));
      EXPECT_TRUE(camera->blender().pushShots(shots, TimeFrame()));
      EXPECT_EQ(1u, camera->blender().itemCount());
    }
    scene->timers().core()->create("tick", 2.5f);
    // The waypoint faces a model that is gone again before the save.
    Model* table = scene->createModel("crate", "table", at(3, 0, 0), 0);
    EXPECT_TRUE(scene->dynamicWaypoints().createDynamicWaypoint("beacon", "table", nullptr));
    if (table) scene->removeModel(table);
    scene->controllerRecords().add(record(0x70007, {"wave", "nod"}));
    if (rain) {
      EXPECT_TRUE(scene->rain().show(true));
    }
    return scene;
  }
};

TEST_F(SceneSavedFormTest, ABareSceneWritesTheFieldTable) {
  Scene scene("bare");
  scene.flags = 0x10;
  MemoryStream timers, pvs;
  ASSERT_GE(TimerCoreAPI().write(timers), 0);
  ASSERT_GE(PvsAreas().writeState(pvs), 0);

  LeBytes b;
  b.u32(0x10);
  for (int i = 0; i < 4; ++i) text16(b, "");
  b.u32(0);                           // light areas
  b.u32(0).u32(0);                    // physics, reserved
  b.matrix(1, 1, 1, 0, 0, 0);         // pose
  b.i32(-1).u32(0);                   // camera, main character
  b.u32(0);                           // cameras
  b.u32(0).u32(0);                    // soft shadows
  b.raw(streamBytes(timers)).u32(0);  // timers, triggers
  b.raw(streamBytes(pvs));
  b.i32(0).f32(10.0f).f32(2.0f);            // companion trail
  b.f32(0).f32(0).u32(0).i32(0).i32(0);     // no sky
  b.u32(0);                                 // dynamic waypoints
  text16(b, "");                            // screen actions: no screen,
  b.u32(0).i32(0).i32(-1).i32(-1);          // flags, cursor, reserved
  text16(b, "");                            // reserved name
  for (int list = 0; list < 5 + 5; ++list) b.u32(0);  // grids ... sounds
  b.u32(0).u32(0);                          // main dialog, dialogs
  EXPECT_EQ(b.str(), saveScene(scene));
}

TEST_F(SceneSavedFormTest, TheSceneStateComesBackInAFreshScene) {
  ASSERT_TRUE(databaseReady);
  for (bool rain : {false, true}) {
    SCOPED_TRACE(rain ? "rain shown" : "no rain");
    scene_world::ScenePtr scene = fullScene(rain);
    ASSERT_TRUE(scene);
    // Saved while marked pushed.
    scene->flags |= Scene::kPushed;
    const std::string bytes = saveScene(*scene);
    scene->flags &= ~Scene::kPushed;
    EXPECT_EQ(rain, (scene->flags & Scene::kRainShownSaved) != 0);
    EXPECT_NE(0u, scene->flags & Scene::kHasControllerRecords);

    scene_world::ScenePtr back = scene_world::makeScene("game");
    ASSERT_TRUE(back);
    ASSERT_EQ(int32_t(bytes.size()), loadScene(*back, bytes));
    // Left popped, marked for the full update and the grid reload.
    EXPECT_FALSE(back->pushed());
    EXPECT_NE(0u, back->flags & Scene::kFullUpdate);
    EXPECT_NE(0u, back->flags & SceneGrids::kReloadGrid);
    EXPECT_EQ(rain, back->rain().shown());
    // Light sets resolved again.
    EXPECT_STREQ("game_default", back->lightsets().defaults[0].name);
    EXPECT_NE(nullptr, back->lightsets().defaultSet(1));
    ASSERT_EQ(1, back->lightsets().areaCount());
    LightArea& area = back->lightsets().areaAtIndex(0);
    EXPECT_STREQ("top", area.name());
    EXPECT_NE(nullptr, area.slots[3].set);
    // Cameras by name and placement; the first stays current.
    ASSERT_EQ(scene->cameras().count(), back->cameras().count());
    ASSERT_LE(2, back->cameras().count());
    const int32_t top = back->cameras().count() - 1;
    EXPECT_STREQ("default", back->cameras().at(0)->name());
    EXPECT_STREQ("top", back->cameras().at(top)->name());
    EXPECT_FLOAT_EQ(2.0f, back->cameras().at(top)->camera()->transform().t.y);
    SceneCamera* topCamera = sceneCameraOf(back->cameras().at(top)->camera());
    ASSERT_NE(nullptr, topCamera);
    ASSERT_EQ(1u, topCamera->blender().itemCount());
    EXPECT_FLOAT_EQ(3.0f, topCamera->blender().item(0).shot.delay);
    EXPECT_EQ(scene->cameras().currentIndex(), back->cameras().currentIndex());
    ASSERT_EQ(1, back->timers().count());
    ASSERT_NE(nullptr, back->dynamicWaypoints().findDynamicWaypoint("beacon"));
    EXPECT_EQ(scene->dynamicWaypoints().findDynamicWaypoint("beacon")->transform.t.x,
              back->dynamicWaypoints().findDynamicWaypoint("beacon")->transform.t.x);
    ASSERT_EQ(1, back->controllerRecords().count());
    auto* loaded = dynamic_cast<SceneControllerRecord*>(back->controllerRecords().at(0));
    ASSERT_NE(nullptr, loaded);
    EXPECT_EQ(0x70007u, loaded->object.value());
    ASSERT_EQ(2u, loaded->entries.size());
    EXPECT_EQ("nod", loaded->entries[1].name);
    EXPECT_EQ(11, loaded->entries[1].value);
    EXPECT_FLOAT_EQ(0.5f, loaded->entries[1].envelope.high);
    // Saved again, everything after the flags is the same payload.
    const std::string again = saveScene(*back);
    EXPECT_EQ(bytes.substr(4), again.substr(4));
  }
}

TEST_F(SceneSavedFormTest, WithoutControllerRecordsTheirFieldIsLeftOut) {
  ASSERT_TRUE(databaseReady);
  scene_world::ScenePtr scene = fullScene(false);
  ASSERT_TRUE(scene);
  const std::string with = saveScene(*scene);
  scene->controllerRecords().clear();
  const std::string without = saveScene(*scene);
  EXPECT_EQ(0u, scene->flags & Scene::kHasControllerRecords);
  // The count and the record (flags, handle, count, two entries) are gone.
  MemoryStream recordBytes;
  ASSERT_GT(record(0x70007, {"wave", "nod"})->save(recordBytes), 0);
  EXPECT_EQ(with.size(), without.size() + 4 + size_t(recordBytes.size()));

  scene_world::ScenePtr back = scene_world::makeScene("game");
  ASSERT_TRUE(back);
  back->controllerRecords().add(record(5, {}));
  ASSERT_EQ(int32_t(without.size()), loadScene(*back, without));
  // Records already there are kept: only a payload with records replaces them.
  EXPECT_EQ(1, back->controllerRecords().count());
}

TEST_F(SceneSavedFormTest, AVanishedLightSetFailsTheLoad) {
  ASSERT_TRUE(databaseReady);
  scene_world::ScenePtr scene = fullScene(false);
  ASSERT_TRUE(scene);
  scene->lightsets().areaAtIndex(0).slots[2].setName("gone_set");
  const std::string bytes = saveScene(*scene);
  scene_world::ScenePtr back = scene_world::makeScene("game");
  ASSERT_TRUE(back);
  LogCapture log;
  EXPECT_EQ(-1, loadScene(*back, bytes));
  EXPECT_TRUE(log.has("Fail to restore lightset links for light areas"));
}

TEST_F(SceneSavedFormTest, CountsBeyondThePayloadFailBeforeAnythingIsMade) {
  ASSERT_TRUE(databaseReady);
  scene_world::ScenePtr scene = scene_world::makeScene("game");
  ASSERT_TRUE(scene);
  const std::string bytes = saveScene(*scene);
  // The light area count follows the flags and the four empty names.
  const size_t areaCount = 4 + 4 * 2;
  std::string huge = bytes;
  huge[areaCount + 3] = char(0x7F);
  scene_world::ScenePtr back = scene_world::makeScene("game");
  ASSERT_TRUE(back);
  EXPECT_LT(loadScene(*back, huge), 0);
  EXPECT_EQ(0, back->lightsets().areaCount());
  // Cut anywhere, the payload fails.
  for (size_t cut : {size_t(0), size_t(3), areaCount + 2, bytes.size() / 2, bytes.size() - 1}) {
    scene_world::ScenePtr partial = scene_world::makeScene("game");
    ASSERT_TRUE(partial);
    EXPECT_LT(loadScene(*partial, bytes.substr(0, cut)), 0) << cut;
  }
}

TEST_F(SceneSavedFormTest, LongNamesAreCutAndTheRestSkipped) {
  ASSERT_TRUE(databaseReady);
  scene_world::ScenePtr scene = scene_world::makeScene("game");
  ASSERT_TRUE(scene);
  const std::string bytes = saveScene(*scene);
  // The reserved name's field lies behind the screen actions; rebuild the
  // payload with a 200-byte reserved name and check that the handle lists
  // after it still line up.
  const size_t tail = 4 * 10 + 8;  // ten empty lists, main dialog, dialogs

  const size_t reserved = bytes.size() - tail - 2;
  LeBytes b;
  b.raw(bytes.substr(0, reserved));
  text16(b, std::string(200, 'r'));
  b.u32(1).u32(0x7654);  // grids
  b.raw(bytes.substr(reserved + 2 + 4));
  scene_world::ScenePtr back = scene_world::makeScene("game");
  ASSERT_TRUE(back);
  ASSERT_EQ(int32_t(b.str().size()), loadScene(*back, b.str()));
  ASSERT_EQ(1u, back->grids().list.size());
  EXPECT_EQ(0x7654u, back->grids().list[0].value());
}

TEST_F(SceneSavedFormTest, MutatedPayloadsFailOrLoadCleanly) {
  ASSERT_TRUE(databaseReady);
  std::string bytes;
  {
    scene_world::ScenePtr scene = fullScene(false);
    ASSERT_TRUE(scene);
    bytes = saveScene(*scene);
  }
  LogCapture log;
  std::mt19937 random(41);
  for (int round = 0; round < 300; ++round) {
    std::string mutated = bytes;
    const int changes = 1 + int(random() % 4);
    for (int i = 0; i < changes; ++i) {
      const size_t at = size_t(random() % mutated.size());
      mutated[at] = char(random() & 0xFF);
    }
    if (round % 7 == 0) mutated.resize(size_t(random() % mutated.size()));
    scene_world::ScenePtr back = scene_world::makeScene("game");
    ASSERT_TRUE(back);
    const int32_t result = loadScene(*back, mutated);
    EXPECT_LE(result, int32_t(mutated.size())) << round;
    // What a load takes for handles names no object here.
    back->controllerRecords().clear();
  }
}

}  // namespace

namespace {

TEST_F(SceneSavedFormTest, EveryCutOfThePayloadIsRefusedWithALineNamingTheField) {
  ASSERT_TRUE(databaseReady);
  std::string bytes;
  {
    scene_world::ScenePtr scene = fullScene(false);
    ASSERT_TRUE(scene);
    bytes = saveScene(*scene);
  }
  {
    scene_world::ScenePtr back = scene_world::makeScene("game");
    LogCapture log;
    EXPECT_LT(loadScene(*back, bytes.substr(0, 2)), 0);
    EXPECT_EQ(std::vector<std::string>{"Can't load scene [game] from saved game: its field "
                                       "[flags] runs past the end of the data"},
              log.texts());
  }
  for (size_t cut = 0; cut < bytes.size(); cut += 1 + cut / 64) {
    scene_world::ScenePtr back = scene_world::makeScene("game");
    ASSERT_TRUE(back);
    LogCapture log;
    EXPECT_LT(loadScene(*back, bytes.substr(0, cut)), 0) << cut;
    size_t errors = 0;
    for (const LogMessage& m : log.messages()) errors += m.level <= LOG_ERROR ? 1 : 0;
    EXPECT_EQ(1u, errors) << cut << ::testing::PrintToString(log.texts());
    back->controllerRecords().clear();
  }
}

}  // namespace
