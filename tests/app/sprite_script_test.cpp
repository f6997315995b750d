// Scripts drive sprites of the scene through the script class "Sprite":
// a sprite the loaded scene's data file places is found by the World,
// shown, its elements shown and looked up, models listed as hidden behind
// it, a second sprite of its name refused, and every refusal logged with
// its own line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/application.h"
#include "tests/app/script_run.h"
#include "tests/script/script_host.h"
#include "tests/support/shader_runtime.h"
#include "tests/support/test_support.h"
#include "tests/world/scene_world_fixture.h"
#include "world/scene.h"

namespace {

// create_sprite(resource, name): whether the current scene made a sprite of
// the sprite data under that name.
int createSprite(lua_State* state) {
  const char* resource = luaL_checkstring(state, 1);
  const char* name = luaL_checkstring(state, 2);
  Scene* scene = currentScene();
  lua_pushboolean(state, scene && scene->createSprite(resource, name, Matrix34(1.0f)) != nullptr);
  return 1;
}

class SpriteScriptTest : public ::testing::Test {
 protected:
  SpriteScriptTest() {
    std::unique_ptr<ZelkModelDefault> crate = scene_world::makeModel({"box"});
    std::vector<FixtureSection> sections = scene_world::modelSections({{"crate", crate.get()}});
    crate->release();
    sections.push_back(scene_world::spriteSection("screen", {"background", "bg-sky", "door"}));
    for (FixtureSection& section : scene_world::loadableSceneSections(
             "game", {{"crate_1", "crate", {0, 0, -4}}}, {{"screen_1", "screen"}})) {
      sections.push_back(section);
    }
    sections.push_back(shaderPackageSection());
    surroundings.program.writeFile("bin/game.dat", makePackage(sections));
  }

  // Runs `body` in the loaded scene "game"; the run ends itself after a
  // few frames.
  int run(const std::string& body) {
    return runStartScript(
        app, scripts, inLoadedGameScene(body), 3, 0.02,
        [&](Scene& scene) { spritesAtTheEnd = scene.countObjectsOfType(GameObjectType_SPRITE); },
        [](lua_State* state) { lua_register(state, "create_sprite", createSprite); });
  }

  RunSurroundings surroundings;  // before the application, gone after it
  MemoryScripts scripts;
  Application app;
  int spritesAtTheEnd = -1;
};

TEST_F(SpriteScriptTest, AScriptShowsASpriteAndItsElements) {
  LogCapture log;
  const int code = run(
      "  local s = world:sprite('screen_1')\n"
      "  local again = create_sprite('screen', 'screen_1')\n"
      "  msg('made ', tostring(s ~= nil), ' again ', tostring(again))\n"
      "  msg('class ', s:classof(), ' count ', s:element_count(), ' first ', s:element_name(0),\n"
      "      ' past ', s:element_name(3), ' before ', s:element_name(-1))\n"
      "  s:show(0)\n"
      "  msg('door ', tostring(s:element_show('door', 0)),\n"
      "      ' again ', tostring(s:element_show('DOOR')))\n"
      "  msg('window ', tostring(s:element_show('window', 0)),\n"
      "      ' ', tostring(s:element_hide('window')))\n"
      "  msg('visible ', tostring(s:element_visible('door')),\n"
      "      ' ', tostring(s:element_visible('nothing')))\n"
      "  msg('objects ', s:object_count(), ' [', s:object_name(0), ']')\n"
      "  msg('hide crate ', tostring(s:object_visible('crate_1', false)), ' ', s:object_count(),\n"
      "      ' [', s:object_name(0), ']')\n"
      "  msg('again ', tostring(s:object_visible('crate_1', false)), ' ', s:object_count())\n"
      "  msg('lamp ', tostring(s:object_visible('lamp', false)))\n"
      "  msg('smoke ', tostring(s:particle_visible('smoke', false)), ' ', s:particle_count(),\n"
      "      ' [', s:particle_name(0), ']')\n"
      "  msg('missing ', tostring(world:sprite('nothing')))\n"
      "  msg('listed ', world:enum_obj(World.OBJ_SPRITE), ' ',\n"
      "      world:enum_obj_name(World.OBJ_SPRITE, 1))\n"
      "  s:hide()\n");
  EXPECT_EQ(0, code);
  const std::string texts = ::testing::PrintToString(log.texts());
  EXPECT_TRUE(log.has("msg(): made true again false")) << texts;
  EXPECT_TRUE(log.has("Sprite with name [screen_1] already exist in scene [game]")) << texts;
  EXPECT_TRUE(log.has(
      "msg(): class Sprite count 3 first background past INVALID INDEX before INVALID INDEX"))
      << texts;
  EXPECT_TRUE(log.has("Show sprite screen_1")) << texts;
  // The package holds no textures: the background elements fail to register.
  EXPECT_TRUE(log.has("Fail push sprite [screen_1.background]")) << texts;
  EXPECT_TRUE(log.has("Script call: Show element [door] for sprite [screen_1]")) << texts;
  EXPECT_TRUE(log.has("Show sprite element [screen_1.door] (screen)")) << texts;
  EXPECT_TRUE(log.has("Script call: Show element [DOOR] for sprite [screen_1]")) << texts;
  EXPECT_TRUE(log.has("msg(): door true again false")) << texts;
  EXPECT_TRUE(log.has("ELEMENT_SHOW: Can't find element with name [window] in sprite [screen_1]"));
  EXPECT_TRUE(log.has("ELEMENT_HIDE: Can't find element with name [window] in sprite [screen_1]"));
  EXPECT_TRUE(log.has("msg(): window false false")) << texts;
  EXPECT_TRUE(
      log.has("ELEMENT_VISIBLE: Can't find element with name [nothing] in sprite [screen_1]"));
  EXPECT_TRUE(log.has("msg(): visible true false")) << texts;
  EXPECT_TRUE(log.has("Sprite [screen_1]: Invalid hide object list index")) << texts;
  EXPECT_TRUE(log.has("msg(): objects 0 [none]")) << texts;
  EXPECT_TRUE(log.has("msg(): hide crate true 1 [crate_1]")) << texts;
  EXPECT_TRUE(log.has("msg(): again true 1")) << texts;
  EXPECT_TRUE(log.has("Can't find game object with name [lamp]")) << texts;
  EXPECT_TRUE(log.has("Sprite [screen_1]: cant change object [lamp] visibility")) << texts;
  EXPECT_TRUE(log.has("msg(): lamp false")) << texts;
  EXPECT_TRUE(log.has("Can't find particle with name [smoke]")) << texts;
  EXPECT_TRUE(log.has("Sprite [screen_1]: cant change particle [smoke] visibility")) << texts;
  EXPECT_TRUE(log.has("Sprite [screen_1]: Invalid hide particle list index")) << texts;
  EXPECT_TRUE(log.has("msg(): smoke false 0 [none]")) << texts;
  EXPECT_TRUE(log.has("Can't find game sprite with name [nothing]")) << texts;
  EXPECT_TRUE(log.has("msg(): missing nil")) << texts;
  EXPECT_TRUE(log.has("msg(): listed 1 screen_1")) << texts;
  EXPECT_TRUE(log.has("Hide sprite screen_1")) << texts;
  EXPECT_EQ(1, spritesAtTheEnd);
  // Released with the scene: nothing is left for the repository.
  EXPECT_FALSE(log.contains("Object repository release unreferenced game object")) << texts;
  EXPECT_FALSE(log.contains("lost references")) << texts;
}

// "show", "hide", "element_show" and "element_hide" take a number they do
// not use: with it or without, each call does the same.
TEST_F(SpriteScriptTest, EveryShowAndHideActsWithOrWithoutItsNumber) {
  const struct {
    const char* call;
    const char* change;  // the sprite's own line, or none
    const char* result;  // of the call and the door's visibility after it
  } cases[] = {
      {"s:show()", "Show sprite screen_1", "nil false"},
      {"s:element_show('door')", nullptr, "true true"},
      {"s:element_hide('door', 2)", nullptr, "true false"},
      {"s:element_show('door', 1)", nullptr, "true true"},
      {"s:element_hide('door')", nullptr, "true false"},
      {"s:hide(0.5)", "Hide sprite screen_1", "nil false"},
      {"s:show(1.5)", "Show sprite screen_1", "nil false"},
      {"s:hide()", "Hide sprite screen_1", "nil false"},
  };
  std::string body = "  local s = world:sprite('screen_1')\n";
  std::vector<std::string> expected;
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    const std::string step = std::to_string(i);
    body += "  msg('step " + step + " ', tostring((" + cases[i].call +
            ")), ' ', tostring(s:element_visible('door')))\n";
    if (cases[i].change) expected.push_back(cases[i].change);
    expected.push_back("msg(): step " + step + " " + cases[i].result);
  }
  LogCapture log;
  EXPECT_EQ(0, run(body));
  std::vector<std::string> seen;
  for (const std::string& text : log.texts()) {
    if (text.rfind("msg(): step ", 0) == 0 || text == "Show sprite screen_1" ||
        text == "Hide sprite screen_1") {
      seen.push_back(text);
    }
  }
  EXPECT_EQ(expected, seen);
}

}  // namespace
