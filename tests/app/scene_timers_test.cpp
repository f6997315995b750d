// The scripts' scene timers in a whole run: "timersAPI:get()" answers the
// current scene's core once a scene is loaded (nil and the script error
// without one); a repeating scene timer fires while the game camera runs,
// holds still in Stillframe mode, and comes back with the scene from a saved
// game, where it fires again once the game camera runs.
#include <gtest/gtest.h>

#include <string>

#include "app/application.h"
#include "script/timer_core.h"
#include "tests/app/script_run.h"
#include "tests/script/script_host.h"
#include "tests/support/shader_runtime.h"
#include "tests/support/test_support.h"
#include "tests/world/scene_world_fixture.h"
#include "world/scene.h"

namespace {

class SceneTimersTest : public ::testing::Test {
 protected:
  SceneTimersTest() {
    std::unique_ptr<ZelkModelDefault> crate = scene_world::makeModel({"box"});
    std::vector<FixtureSection> sections = scene_world::modelSections({{"crate", crate.get()}});
    crate->release();
    for (FixtureSection& section :
         scene_world::loadableSceneSections("game", {{"crate_1", "crate", {0, 0, -4}}})) {
      sections.push_back(section);
    }
    sections.push_back(shaderPackageSection());
    surroundings.program.writeFile("bin/game.dat", makePackage(sections));
  }

  RunSurroundings surroundings;
  MemoryScripts scripts;
  Application app;
};

// The timer "tick" (0.1 s, repeating) counts its firings. At its second one
// the game is saved and restored by a delayed call; the restored game is in
// Stillframe mode, where the timer's time stands, until the script turns the
// game camera on again three frames later.
const char kBefore[] =
    "msg('without a scene: ', tostring(timersAPI:get()))\n"
    "ticks = 0\n"
    "restored = false\n"
    "function on_tick(timer)\n"
    "  ticks = ticks + 1\n"
    "  if restored then\n"
    "    msg('tick after the restore, camera ', tostring(world.camera))\n"
    "    timer:stop()\n"
    "  elseif ticks == 2 then\n"
    "    sendEvent('save_and_restore')\n"
    "  end\n"
    "end\n"
    "function save_and_restore()\n"
    "  msg('saved: ', tostring(game:save('slot1')))\n"
    "  game:restore('slot1')\n"
    "  local tick = timersAPI:get():get('tick')\n"
    "  msg('restored: ', tostring(tick ~= nil), ', loop ', tostring(tick and tick.loop),\n"
    "      ', camera ', tostring(world.camera))\n"
    "  restored = true\n"
    "  held = tick.elapsed\n"
    "end\n";

const char kBody[] =
    "  world.camera = World.Game\n"
    "  local core = timersAPI:get()\n"
    "  msg('scene core: ', tostring(core ~= nil), ', count ', tostring(core and core:count()))\n"
    "  local tick = core:create('tick', 0.1)\n"
    "  tick.loop = true\n"
    "  tick:setEvent(onAction, 'on_tick')\n";

TEST_F(SceneTimersTest, AScriptsSceneTimerFiresHoldsInStillframeAndSurvivesARestore) {
  LogCapture log;
  int frames = 0;
  int stillFrames = 0;
  bool heldStill = true;
  double heldAt = -1.0;
  scripts.add("main", compileLua(inLoadedGameScene(kBody, kBefore), "main"));
  app.scriptEngine->setResourceReader(&scripts);
  app.mainLoop->setStepTrace([&](const char* step) {
    if (std::string(step) != "config") return;
    platform::test::advanceFakeClock(0.05);
    if (++frames >= 200 || log.has("msg(): tick after the restore, camera 1")) app.exit(0);
    Scene* scene = currentScene();
    TimerItem* tick =
        scene && scene->timers().core() ? scene->timers().core()->find("tick") : nullptr;
    if (!tick || !log.has("msg(): restored: true, loop true, camera 6")) return;
    // Restored, in Stillframe mode: the timer's time stands for three frames,
    // then the game camera runs it on.
    if (heldAt < 0.0) heldAt = tick->elapsed;
    if (heldAt != tick->elapsed && stillFrames < 3) heldStill = false;
    if (++stillFrames == 3) {
      EXPECT_EQ("", runLuaText(app.scriptEngine->state(), "world.camera = World.Game"));
    }
  });
  EXPECT_EQ(0, app.run(nullptr, nullptr, "", 1));
  const std::string texts = ::testing::PrintToString(log.texts());
  EXPECT_EQ(1, log.count("msg(): without a scene: nil")) << texts;
  EXPECT_EQ(1, log.count("Can't use scene timers: Create scene first")) << texts;
  EXPECT_EQ(1, log.count("msg(): scene core: true, count 0")) << texts;
  EXPECT_EQ(1, log.count("msg(): saved: true")) << texts;
  EXPECT_EQ(1, log.count("msg(): restored: true, loop true, camera 6")) << texts;
  EXPECT_EQ(1, log.count("msg(): tick after the restore, camera 1")) << texts;
  EXPECT_GE(stillFrames, 3);
  EXPECT_TRUE(heldStill);
}

}  // namespace
