// The sample's waypoints in a whole run: the packaged "game.wp" (compiled,
// as the sample's build does, from the sample's own source file) is read
// when the scene
// "game", loaded by the start script with the crate "crate_1" its data file
// places, is initialised (before game:load returns and before
// game.onInitialize runs): the crate "crate_2", the NPC "visitor_1"
// chosen from the built-in table of the crowd by day, the light "lamp_2"
// and the sparks on crate_1's hinge are made, and the point "spot_1" is
// found by the application's waypoint lookups; without a scene those
// lookups find nothing.
#include <gtest/gtest.h>

#include <string>

#include "app/application.h"
#include "app/main_loop.h"
#include "core/memory_stream.h"
#include "geometry/zelk_light.h"
#include "geometry/zelk_pose.h"
#include "objects/light.h"
#include "objects/model.h"
#include "objects/particle.h"
#include "objects/world_effects.h"
#include "platform/clock.h"
#include "tests/app/script_run.h"
#include "tests/script/script_host.h"
#include "tests/support/shader_runtime.h"
#include "tests/support/test_support.h"
#include "tests/world/scene_particles_fixture.h"
#include "world/scene.h"
#include "world/scene_waypoints.h"
#include "world/waypoint_list.h"

namespace {

class SampleWaypointsTest : public ::testing::Test {
 protected:
  // The ".wp" of the text, written by the engine's waypoint writer.
  static std::string compiled(const std::string& text) {
    MemoryStream source(text.data(), int32_t(text.size()));
    WaypointList list;
    EXPECT_GT(list.readText(source, "game.txt"), 0);
    MemoryStream bytes;
    EXPECT_GT(list.write(bytes), 0);
    return std::string(reinterpret_cast<const char*>(bytes.buffer()), size_t(bytes.size()));
  }

  SampleWaypointsTest() {
    std::unique_ptr<ZelkModelDefault> crate =
        scene_world::makeModel({"box", "lid_hide"}, {"root", "hinge"});
    crate->lights.emplace_back(createZelkLight(0));
    crate->lights.back()->name = "lamp";
    crate->lights.back()->setRadius(4.0f);
    std::vector<FixtureSection> sections = scene_world::modelSections({{"crate", crate.get()}});
    crate->release();
    for (FixtureSection& section :
         scene_world::loadableSceneSections("game", {{"crate_1", "crate", {0, 0, -4}}})) {
      sections.push_back(section);
    }
    sections.push_back(shaderPackageSection());
    const char* source = testSourceDir();
    waypoints = readHostFile(std::string(source ? source : ".") +
                             "/sample/source/.waypoints/game.txt");
    sections.push_back(FixtureSection(".wp", {FixtureFile("game", compiled(waypoints))}));
    surroundings.program.writeFile("bin/game.dat", makePackage(sections));
  }

  RunSurroundings surroundings;
  MemoryScripts scripts;
  Application app;
  std::string waypoints;
};

TEST_F(SampleWaypointsTest, TheSceneMakesTheObjectsOfItsWaypoints) {
  ASSERT_FALSE(waypoints.empty());
  ASSERT_NE(nullptr, seam_particles::addEffect("sparks", 1, ""));
  scripts.add("main", compileLua(inLoadedGameScene(""), "main"));
  app.scriptEngine->setResourceReader(&scripts);
  LogCapture log;
  int frames = 0;
  int framesInScene = 0;
  bool checked = false;
  app.mainLoop->setStepTrace([&](const char* step) {
    if (std::string(step) != "config") return;
    platform::test::advanceFakeClock(0.02);
    // The cap only keeps a broken run finite.
    if (++frames >= 300) app.exit(0);
    // The scene's first whole frame made the waypoints' objects.
    if (!currentScene() || ++framesInScene < 2 || checked) return;
    checked = true;
    // What follows ends the run whether or not its checks hold.
    struct Exit {
      Application& app;
      ~Exit() { app.exit(0); }
    } exit{app};
    Scene* scene = currentScene();
    ASSERT_NE(nullptr, scene);
    Model* crate2 = scene->findModel("crate_2");
    ASSERT_NE(nullptr, crate2);
    EXPECT_FLOAT_EQ(3.0f, crate2->worldTransform().t.x);
    EXPECT_FLOAT_EQ(-6.0f, crate2->worldTransform().t.z);
    Model* visitor = scene->findModel("visitor_1");
    ASSERT_NE(nullptr, visitor);
    EXPECT_STREQ("crate", visitor->resourceName());
    EXPECT_TRUE(visitor->flags & Model::kUpdateInViewOnly);
    auto* lamp = dynamic_cast<Light*>(scene->findLight("lamp_2"));
    ASSERT_NE(nullptr, lamp);
    EXPECT_FLOAT_EQ(2.5f, lamp->worldMatrix().t.y);
    auto* sparks = dynamic_cast<Particle*>(scene->findParticle("sparks"));
    ASSERT_NE(nullptr, sparks);
    EXPECT_EQ(ObjectHandle(scene->findModel("crate_1")), sparks->link().target());
    EXPECT_STREQ("hinge", sparks->link().boneName());

    ZelkPose* spot = app.world.findWaypoint(PoseType_POINT, "spot_1", false);
    ASSERT_NE(nullptr, spot);
    EXPECT_FLOAT_EQ(-2.0f, spot->transform.t.z);
    // The kind asked for does not filter: the model pose answers.
    EXPECT_EQ(app.world.findWaypointPose("crate_2", false),
              app.world.findWaypoint(PoseType_POINT, "crate_2", false));
    ASSERT_NE(nullptr, app.world.findWaypoint(PoseType_CAMERA, "crate_2", false));
    EXPECT_EQ(PoseType_MODEL, app.world.findWaypoint(PoseType_CAMERA, "crate_2", false)->poseType());
    ASSERT_NE(nullptr, app.world.currentWaypoints());
    EXPECT_EQ(spot, app.world.currentWaypoints()->findNearest("spot", Vector3(0, 0, 0)));
    EXPECT_EQ(app.world.findWaypointPose("crate_2", false),
              worldEffects().findWaypointPose("crate_2", false));
    Matrix34 where;
    EXPECT_TRUE(worldEffects().findPointWaypoint("spot_1", where));
    EXPECT_TRUE(app.world.findModelTrigger("door").isNull());
    EXPECT_STREQ("^door", app.world.triggerKey("door"));
  });
  EXPECT_EQ(0, app.run(nullptr, nullptr, "", 1));
  EXPECT_TRUE(checked);
  EXPECT_TRUE(log.has("Success load scene [game]")) << ::testing::PrintToString(log.texts());
  EXPECT_FALSE(log.contains("Can't load WP [game] data")) << ::testing::PrintToString(log.texts());
  EXPECT_TRUE(log.has("Waypoint [visitor_1]: NPC [crate] of group [crowd] chosen"));
  EXPECT_TRUE(log.has("Waypoint [sparks--crate_1.hinge]: particle linked to [crate_1] bone [hinge]"));
  EXPECT_FALSE(log.contains("Can't initialize waypoint"));
  // Gone with the scene: no lookup without one.
  EXPECT_EQ(nullptr, app.world.findWaypointPose("crate_2", false));
  EXPECT_TRUE(log.has("Can't search waypoints: Create scene first"));
}

// The waypoints' objects are made while the scene is initialised: the
// scripts' game.onInitialize, which the load runs, and the code right after
// game:load both find them, before the scene has run a frame.
TEST_F(SampleWaypointsTest, TheWaypointObjectsExistWhenTheLoadInitialises) {
  ASSERT_FALSE(waypoints.empty());
  LogCapture log;
  // The effect, held only in memory, is added right before the load, once
  // the game has let go of the resource data nothing used.
  const std::string source =
      "function report_waypoints(where)\n"
      "  msg(where, ': crate_2 ', tostring(world:object('crate_2') ~= nil),\n"
      "      ', visitor_1 ', tostring(world:object('visitor_1') ~= nil))\n"
      "end\n"
      "function on_initialize() report_waypoints('initialize') end\n"
      "game.onInitialize = 'on_initialize'\n"
      "function game_start() sendEvent('load_game_scene') end\n"
      "function load_game_scene()\n"
      "  add_sparks()\n"
      "  msg('loaded: ', tostring(game:load('game')))\n"
      "  report_waypoints('after load')\n"
      "end\n";
  EXPECT_EQ(0, runStartScript(app, scripts, source, 30, 0.02, {}, [](lua_State* state) {
              lua_register(state, "add_sparks", [](lua_State*) -> int {
                seam_particles::addEffect("sparks", 1, "");
                return 0;
              });
            }));
  const std::string texts = ::testing::PrintToString(log.texts());
  EXPECT_EQ(1, log.count("msg(): loaded: true")) << texts;
  EXPECT_EQ(1, log.count("msg(): initialize: crate_2 true, visitor_1 true")) << texts;
  EXPECT_EQ(1, log.count("msg(): after load: crate_2 true, visitor_1 true")) << texts;
  EXPECT_FALSE(log.contains("Can't load WP [game] data")) << texts;
  EXPECT_FALSE(log.contains("Can't initialize waypoint")) << texts;
}

// Without a scene there is no waypoint and no trigger, and no trigger set
// to make or delete one.
TEST(SceneWaypointLookups, WithoutASceneFindNothing) {
  Application app;
  ASSERT_EQ(nullptr, currentScene());
  LogCapture log;
  EXPECT_EQ(nullptr, app.world.findWaypoint(PoseType_POINT, "spot_1", true));
  EXPECT_EQ(nullptr, app.world.findWaypointPose("spot_1", true));
  EXPECT_TRUE(log.has("Can't search waypoints: Create scene first"));
  EXPECT_TRUE(app.world.findModelTrigger("door").isNull());
  EXPECT_STREQ("", app.world.triggerKey("door"));
  ZelkPose_Model door;
  door.setName("door_1");
  EXPECT_EQ(nullptr, app.world.objectForModelPose(door));
  ZelkPose_Trigger gate;
  EXPECT_EQ(nullptr, app.world.objectForTriggerPose(gate));
  EXPECT_FALSE(app.recreation.deleteTrigger(nullptr));
  EXPECT_TRUE(log.has("Can't find trigger to delete"));
  Matrix34 where;
  EXPECT_FALSE(worldEffects().findPointWaypoint("spot_1", where));
}

}  // namespace
