// Scripts place models in the scene that is current from the start of the
// game loop ("scene_seam"), and the World's object lists find them; the
// scene and its models are gone again after the release.
#include <gtest/gtest.h>

#include <string>

#include "app/application.h"
#include "app/main_loop.h"
#include "objects/model.h"
#include "platform/clock.h"
#include "tests/script/script_host.h"
#include "tests/support/shader_runtime.h"
#include "tests/support/test_support.h"
#include "tests/world/scene_world_fixture.h"
#include "world/scene.h"

namespace {

// Runs the whole application on a package built here, with one crate model and the shaders, and
// checks what Lua scripts can do with the current scene. The constructor writes the package; each
// test then compiles a script, hands it to the engine and starts the loop. A step trace is the
// tests' way into the loop: it counts frames, looks at the scene while it exists and asks for the
// exit. The scripts' answers come back as logged text, checked after the run.
class SceneSeamScriptTest : public ::testing::Test {
 protected:
  SceneSeamScriptTest() {
    std::unique_ptr<ZelkModelDefault> crate = scene_world::makeModel({"box"});
    std::vector<FixtureSection> sections = scene_world::modelSections({{"crate", crate.get()}});
    // The sections are made from the living model, so the release waits until they exist; the
    // package is written from the sections alone.
    crate->release();
    sections.push_back(shaderPackageSection());
    surroundings.program.writeFile("bin/game.dat", makePackage(sections));
  }

  // Runs the start script; the run ends itself after a few frames.
  int run(const std::string& source) {
    scripts.add("main", compileLua(source, "main"));
    app.scriptEngine->setResourceReader(&scripts);
    int frames = 0;
    // The trace captures the local counter by reference, which holds because app.run returns
    // before this method does. The step "config" serves as the marker of a new frame; the other
    // steps are passed over.
    app.mainLoop->setStepTrace([&](const char* step) {
      if (std::string(step) != "config") return;
      platform::test::advanceFakeClock(0.02);
      // Five frames of 0.02 s make 0.1 s of fake time. The 0 given here is the code the callers
      // expect back from run().
      if (++frames == 5) app.exit(0);
      // The scene is there for every frame of the loop.
      if (!currentScene()) sceneMissing = true;
    });
    return app.run(nullptr, nullptr, "", 1);
  }

  RunSurroundings surroundings;  // before the application, gone after it
  // Declared before the application because the script engine is given its address: members are
  // destroyed in reverse order, so the scripts outlive the engine.
  MemoryScripts scripts;
  Application app;
  // Set by the trace and not cleared again, so one frame without a scene is enough to fail the
  // test.
  bool sceneMissing = false;
};

TEST_F(SceneSeamScriptTest, AModelCreatedByScriptIsEnumeratedByTheWorld) {
  LogCapture log;
  const int code = run(
      "function game_start()\n"
      "  local made = scene_seam:create_model('crate', 'crate_1', 1, 0, -3)\n"
      "  local missing = scene_seam:create_model('barrel', 'barrel_1', 0, 0, 0)\n"
      "  local n = world:enum_obj(World.OBJ_OBJECT)\n"
      "  msg('made ', made:classof(), ' ', made:object_name(), ' missing ', tostring(missing),\n"
      "      ' count ', n)\n"
      "  msg('first [', world:enum_obj_name(World.OBJ_OBJECT, 1), ']')\n"
      "  msg('second [', world:enum_obj_name(World.OBJ_OBJECT, 2), ']')\n"
      "  msg('found at ', world:enum_obj_find(World.OBJ_OBJECT, 'CRATE_1'))\n"
      "  msg('class ', scene_seam:classof())\n"
      "end\n");
  EXPECT_EQ(0, code);
  const std::string texts = ::testing::PrintToString(log.texts());
  // The package has no barrel, so its creation answers nil and adds no object: the count stays 1.
  EXPECT_TRUE(log.has("msg(): made Object crate_1 missing nil count 1")) << texts;
  EXPECT_TRUE(log.has("msg(): first [crate_1]")) << texts;
  EXPECT_TRUE(log.has("msg(): second [INVALID]")) << texts;
  EXPECT_TRUE(log.has("Can't enum  obj name for index [2]: INDEX IS INVALID"));
  // enum_obj_find lower-cases the name it is given.
  EXPECT_TRUE(log.has("msg(): found at 1")) << texts;
  EXPECT_TRUE(log.has("msg(): class SceneSeam")) << texts;
  EXPECT_TRUE(log.has("Resource for model [barrel] is invalid")) << texts;
  EXPECT_FALSE(sceneMissing);
  // Released with the game loop: nothing is left for the repository.
  EXPECT_EQ(nullptr, currentScene());
  EXPECT_FALSE(log.contains("Object repository release unreferenced game object")) << texts;
}

TEST_F(SceneSeamScriptTest, TheSceneIsNamedAfterTheScenePathAndHasTheCamera) {
  LogCapture log;
  std::string name;
  bool camera = false;
  scripts.add("main", compileLua("function game_start() scene_seam:create_model('crate', 'c', 0, 0, 0) end",
                                 "main"));
  app.scriptEngine->setResourceReader(&scripts);
  int frames = 0;
  // This test sets its own trace instead of calling run(), since the name, cameras and objects
  // have to be read while the loop runs; afterwards the scene name is empty.
  app.mainLoop->setStepTrace([&](const char* step) {
    if (std::string(step) != "config") return;
    if (++frames == 2) {
      name = app.currentSceneName();
      camera = app.sceneCamera(nullptr) != nullptr && app.sceneCamera("default") != nullptr &&
               app.sceneCamera("other") == nullptr;
      EXPECT_FALSE(app.findObject("c", false).isNull());
      EXPECT_TRUE(app.findObject("d", false).isNull());
      app.exit(0);
    }
  });
  EXPECT_EQ(0, app.run(nullptr, nullptr, "", 1));
  EXPECT_EQ("game", name);
  EXPECT_TRUE(camera);
  EXPECT_EQ(std::string(""), app.currentSceneName());
}

TEST_F(SceneSeamScriptTest, AnimationEventsReachTheModelAndItsScene) {
  LogCapture log;
  const int code = run(
      "function callback_animation_enter(name, argument)\n"
      "  msg('animation callback ', name, ' ', argument)\n"
      "end\n"
      "function game_start()\n"
      "  scene_seam:create_model('crate', 'crate_1', 1, 0, -3)\n"
      "  msg('sound ', tostring(scene_seam:animation_event('crate_1', 'sound=bell', false)))\n"
      "  msg('action ', tostring(scene_seam:animation_event('crate_1', 'action=open', false)))\n"
      "  msg('bad ', tostring(scene_seam:animation_event('crate_1', '=x', false)))\n"
      "  msg('nobody ', tostring(scene_seam:animation_event('barrel', 'sound=bell', false)))\n"
      "end\n");
  EXPECT_EQ(0, code);
  const std::string texts = ::testing::PrintToString(log.texts());
  EXPECT_TRUE(log.has("msg(): sound true")) << texts;
  EXPECT_TRUE(log.has("Scene [game]: 3d sound [bell] at (1, 0, -3)")) << texts;
  EXPECT_TRUE(log.has("msg(): action true")) << texts;
  EXPECT_TRUE(log.has("msg(): animation callback crate_1 open")) << texts;
  EXPECT_TRUE(log.has("msg(): bad false")) << texts;
  // Nothing stands before the equals sign, so there is no event code to act on and the call
  // answers false.
  EXPECT_TRUE(log.has("Invalid animation event code [=x] with arg []")) << texts;
  EXPECT_TRUE(log.has("msg(): nobody false")) << texts;
}

}  // namespace
