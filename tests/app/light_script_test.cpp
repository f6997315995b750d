// Script class "Light" in the running engine: a model of the loaded scene
// brings its lamp, a script finds it and switches it with "hide" and
// "show", and the lights of the scene's data file are there by their
// scene-qualified names. The World has no light lookup of its own, so the
// test hands the script one ("scene_light") and a way to place a light of a
// registered light resource ("create_light"); the refusals are logged.
#include <gtest/gtest.h>

#include <string>

#include "app/application.h"
#include "objects/light.h"
#include "tests/app/script_run.h"
#include "tests/script/script_host.h"
#include "tests/support/shader_runtime.h"
#include "tests/support/test_support.h"
#include "tests/world/scene_world_fixture.h"
#include "world/scene.h"
#include "world/scene_script_objects.h"

namespace {

// scene_light(name): the current scene's light of that name as a script
// "Light"; nil, logged, when there is none.
int sceneLight(lua_State* state) {
  const char* name = luaL_checkstring(state, 1);
  Scene* scene = currentScene();
  if (!scene || !pushSceneLight(state, *scene, name)) lua_pushnil(state);
  return 1;
}

// create_light(resource, name, x, y, z): whether the current scene placed a
// light of the light resource there under that name.
int createLight(lua_State* state) {
  const char* resource = luaL_checkstring(state, 1);
  const char* name = luaL_checkstring(state, 2);
  const float x = float(luaL_checknumber(state, 3));
  const float y = float(luaL_checknumber(state, 4));
  const float z = float(luaL_checknumber(state, 5));
  Scene* scene = currentScene();
  lua_pushboolean(state,
                  scene && scene->createLight(resource, name, scene_world::at(x, y, z)) != nullptr);
  return 1;
}

class LightScriptTest : public ::testing::Test {
 protected:
  // "crate" carries the point light "lamp"; the scene "game" places the
  // crate "crate_1" and its own point light "porch".
  LightScriptTest() {
    std::unique_ptr<ZelkModelDefault> crate = scene_world::makeModel({"box"});
    crate->lights.emplace_back(createZelkLight(0));
    crate->lights.back()->name = "lamp";
    crate->lights.back()->setRadius(4.0f);
    std::vector<FixtureSection> sections = scene_world::modelSections({{"crate", crate.get()}});
    crate->release();
    for (FixtureSection& section : scene_world::loadableSceneSections(
             "game", {{"crate_1", "crate", {0, 0, -4}}}, {}, {{"porch", {0, 2.5f, -4}, 6.0f}})) {
      sections.push_back(section);
    }
    sections.push_back(shaderPackageSection());
    surroundings.program.writeFile("bin/game.dat", makePackage(sections));
  }

  // Runs `body` in the loaded scene; at the third frame `inspect` sees it.
  int run(const std::string& body, const std::function<void(Scene&)>& inspect) {
    return runStartScript(app, scripts, inLoadedGameScene(body), 3, 0.05, inspect,
                          [](lua_State* state) {
                            lua_register(state, "scene_light", sceneLight);
                            lua_register(state, "create_light", createLight);
                          });
  }

  RunSurroundings surroundings;
  MemoryScripts scripts;
  Application app;
};

TEST_F(LightScriptTest, ScriptsSwitchTheLampOfAModel) {
  LogCapture log;
  uint32_t lampFlags = 0, extraFlags = 0;
  bool extraPushed = false;
  float porchHeight = 0.0f;
  bool inspected = false;
  const int code = run(
      "  local lamp = scene_light('crate_1.lamp')\n"
      "  msg('class ', lamp:classof())\n"
      "  lamp:hide(0)\n"
      "  msg('missing ', tostring(scene_light('crate_1.LAMP')))\n"
      "  msg('made ', tostring(create_light('crate.lamp', 'extra', 1, 2, 3)))\n"
      "  msg('again ', tostring(create_light('crate.lamp', 'extra', 0, 0, 0)))\n"
      "  local extra = scene_light('extra')\n"
      "  extra:hide(1)\n"
      "  extra:show(7)\n"
      "  msg('porch ', scene_light('game.porch'):classof())\n",
      [&](Scene& scene) {
        inspected = true;
        if (auto* lamp = dynamic_cast<Light*>(scene.findLight("crate_1.lamp"))) {
          lampFlags = lamp->flags();
        }
        if (auto* extra = dynamic_cast<Light*>(scene.findLight("extra"))) {
          extraFlags = extra->flags();
          extraPushed = extra->pushed();
        }
        if (auto* porch = dynamic_cast<Light*>(scene.findLight("game.porch"))) {
          porchHeight = porch->worldMatrix().t.y;
        }
      });
  EXPECT_EQ(0, code);
  EXPECT_TRUE(inspected);
  const std::string texts = ::testing::PrintToString(log.texts());
  EXPECT_TRUE(log.has("Success load scene [game]")) << texts;
  EXPECT_TRUE(log.has("msg(): class Light")) << texts;
  EXPECT_TRUE(log.has("msg(): missing nil")) << texts;
  EXPECT_TRUE(log.has("Can't find game light with name [crate_1.LAMP]")) << texts;
  EXPECT_TRUE(log.has("msg(): made true")) << texts;
  EXPECT_TRUE(log.has("msg(): again false")) << texts;
  EXPECT_TRUE(log.has("Can't add light [extra] to scene [game]: Name already used")) << texts;
  EXPECT_TRUE(log.has("msg(): porch Light")) << texts;
  // The lamp is shown with its model but switched off; the extra light is
  // on again, pushed and relit by the frames since.
  EXPECT_EQ(Light::kShown, lampFlags & (Light::kShown | Light::kActive));
  EXPECT_EQ(Light::kShown | Light::kActive, extraFlags & (Light::kShown | Light::kActive));
  EXPECT_TRUE(extraPushed);
  EXPECT_FALSE(extraFlags & Light::kRelightDue);
  EXPECT_TRUE(extraFlags & Light::kOptionsComputed);
  // The data file's light stands where the file placed it.
  EXPECT_FLOAT_EQ(2.5f, porchHeight);
  EXPECT_FALSE(log.contains("before destructor call")) << texts;
}

}  // namespace
