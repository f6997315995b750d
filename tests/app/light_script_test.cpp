// Script class "Light" in the running engine: a model placed by a script
// brings its lamp, the script finds it through the World's light lookup
// (scene_seam:light) and switches it with "hide" and "show"; scripts also
// place lights of a registered light resource, and the refusals are logged.
#include <gtest/gtest.h>

#include <string>

#include "app/application.h"
#include "app/main_loop.h"
#include "geometry/zelk_light.h"
#include "objects/light.h"
#include "platform/clock.h"
#include "tests/script/script_host.h"
#include "tests/support/shader_runtime.h"
#include "tests/support/test_support.h"
#include "tests/world/scene_world_fixture.h"
#include "world/scene.h"

namespace {

class LightScriptTest : public ::testing::Test {
 protected:
  // "crate" carries the point light "lamp".
  LightScriptTest() {
    std::unique_ptr<ZelkModelDefault> crate = scene_world::makeModel({"box"});
    crate->lights.emplace_back(createZelkLight(0));
    crate->lights.back()->name = "lamp";
    crate->lights.back()->setRadius(4.0f);
    std::vector<FixtureSection> sections = scene_world::modelSections({{"crate", crate.get()}});
    crate->release();
    sections.push_back(shaderPackageSection());
    surroundings.program.writeFile("bin/game.dat", makePackage(sections));
  }

  // Runs the start script; at the third frame `inspect` sees the scene.
  int run(const std::string& source, std::function<void(Scene&)> inspect) {
    scripts.add("main", compileLua(source, "main"));
    app.scriptEngine->setResourceReader(&scripts);
    int frames = 0;
    app.mainLoop->setStepTrace([&](const char* step) {
      if (std::string(step) != "config") return;
      platform::test::advanceFakeClock(0.05);
      if (++frames == 3 && currentScene()) inspect(*currentScene());
      if (frames == 4) app.exit(0);
    });
    return app.run(nullptr, nullptr, "", 1);
  }

  RunSurroundings surroundings;
  MemoryScripts scripts;
  Application app;
};

TEST_F(LightScriptTest, ScriptsSwitchTheLampOfAModel) {
  LogCapture log;
  uint32_t lampFlags = 0, extraFlags = 0;
  bool extraPushed = false;
  const int code = run(
      "function game_start()\n"
      "  scene_seam:create_model('crate', 'crate_1', 0, 0, -4)\n"
      "  local lamp = scene_seam:light('crate_1.lamp')\n"
      "  msg('class ', lamp:classof())\n"
      "  lamp:hide(0)\n"
      "  msg('missing ', tostring(scene_seam:light('crate_1.LAMP')))\n"
      "  msg('made ', tostring(scene_seam:create_light('crate.lamp', 'extra', 1, 2, 3)))\n"
      "  msg('again ', tostring(scene_seam:create_light('crate.lamp', 'extra', 0, 0, 0)))\n"
      "  local extra = scene_seam:light('extra')\n"
      "  extra:hide(1)\n"
      "  extra:show(7)\n"
      "end\n",
      [&](Scene& scene) {
        if (auto* lamp = dynamic_cast<Light*>(scene.findLight("crate_1.lamp"))) {
          lampFlags = lamp->flags();
        }
        if (auto* extra = dynamic_cast<Light*>(scene.findLight("extra"))) {
          extraFlags = extra->flags();
          extraPushed = extra->pushed();
        }
      });
  EXPECT_EQ(0, code);
  const std::string texts = ::testing::PrintToString(log.texts());
  EXPECT_TRUE(log.has("msg(): class Light")) << texts;
  EXPECT_TRUE(log.has("msg(): missing nil")) << texts;
  EXPECT_TRUE(log.has("Can't find game light with name [crate_1.LAMP]")) << texts;
  EXPECT_TRUE(log.has("msg(): made true")) << texts;
  EXPECT_TRUE(log.has("msg(): again false")) << texts;
  EXPECT_TRUE(log.has("Can't add light [extra] to scene [game]: Name already used")) << texts;
  // The lamp is shown with its model but switched off; the extra light is
  // on again, pushed and relit by the frames since.
  EXPECT_EQ(Light::kShown, lampFlags & (Light::kShown | Light::kActive));
  EXPECT_EQ(Light::kShown | Light::kActive, extraFlags & (Light::kShown | Light::kActive));
  EXPECT_TRUE(extraPushed);
  EXPECT_FALSE(extraFlags & Light::kRelightDue);
  EXPECT_TRUE(extraFlags & Light::kOptionsComputed);
  EXPECT_FALSE(log.contains("before destructor call")) << texts;
}

}  // namespace
