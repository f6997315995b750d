// Scripts reach the game-world facade through the World: the loaded scene's
// object lists, its objects by name, the main character, group visibility,
// rain, the sky's light mode and weather, and dynamic waypoints, each with
// the lines its refusals log.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/application.h"
#include "objects/model.h"
#include "tests/app/script_run.h"
#include "tests/script/script_host.h"
#include "tests/support/shader_runtime.h"
#include "tests/support/test_support.h"
#include "tests/world/scene_world_fixture.h"
#include "world/scene.h"

namespace {

// The crate model, the screen sprite, and the scene "game" that places
// "crate_1", "crate_2" and "npc2_visitor" (all crates) and the screen
// "screen_1"; with the shaders.
std::string facadePackage() {
  std::unique_ptr<ZelkModelDefault> crate = scene_world::makeModel({"box", "lid"}, {"root"});
  std::vector<FixtureSection> sections = scene_world::modelSections({{"crate", crate.get()}});
  crate->release();
  sections.push_back(scene_world::spriteSection("screen", {"background"}));
  for (FixtureSection& section : scene_world::loadableSceneSections(
           "game",
           {{"crate_1", "crate", {0, 0, -4}},
            {"crate_2", "crate", {3, 0, -4}},
            {"npc2_visitor", "crate", {0, 0, 4}}},
           {{"screen_1", "screen"}})) {
    sections.push_back(section);
  }
  sections.push_back(shaderPackageSection());
  return makePackage(sections);
}

class FacadeScriptTest : public ::testing::Test {
 protected:
  FacadeScriptTest() { surroundings.program.writeFile("bin/game.dat", facadePackage()); }

  int run(const std::string& body, const std::function<void(Scene&)>& atTheEnd = {}) {
    return runStartScript(app, scripts, inLoadedGameScene(body), 3, 0.02, atTheEnd);
  }

  RunSurroundings surroundings;  // before the application, gone after it
  MemoryScripts scripts;
  Application app;
};

const ScriptCase kFacadeCases[] = {
    // Entries count from 1 for the World; a bad index is named as given.
    {"lists",
     "  msg('models ', world:enum_obj(World.OBJ_OBJECT), ' [',\n"
     "      world:enum_obj_name(World.OBJ_OBJECT, 3), '] [',\n"
     "      world:enum_obj_name(World.OBJ_OBJECT, 4), '] ',\n"
     "      world:enum_obj_find(World.OBJ_OBJECT, 'CRATE_2'), ' ',\n"
     "      world:enum_obj_find(World.OBJ_LIGHT, 'Lamp'), ' ',\n"
     "      world:enum_obj_find(World.OBJ_WAYPOINT, 'nowhere'))\n",
     {{"msg(): models 3 [npc2_visitor] [INVALID] 2 0 0", 1},
      {"Can't enum  obj name for index [4]: INDEX IS INVALID", 1},
      {"Can't enum  obj find [lamp]: requested type is empty", 1}}},
    // An empty sprite name finds nothing and says nothing.
    {"lookups",
     "  msg('found ', tostring(world:sprite('') == nil), ' ',\n"
     "      tostring(world:particle('smoke') == nil), ' ',\n"
     "      tostring(world:object('crate_9') == nil), ' ', world:object('crate_2'):object_name())\n",
     {{"msg(): found true true true crate_2", 1},
      {"Can't find particle with name [smoke]", 1},
      {"Can't find game object with name [crate_9]", 1},
      {"Can't find game sprite with name []", 0}}},
    // The crate has no controller: the input cannot take it.
    {"main_character",
     "  msg('main ', world:setMainCharacter('npc2_visitor'), ' ',\n"
     "      world:setMainCharacter('nobody'))\n",
     {{"msg(): main 0 0", 1},
      {"Select main character [npc2_visitor]", 1},
      {"Main character without controller: Attach conroller first", 1},
      {"Can't find game object with name [nobody]", 1},
      {"Can't set main character to object [nobody]: Object NOT found", 1}}},
    {"sky",
     "  msg('sky ', world.light, ' ', world.weather)\n"
     "  world.weather = World.Rain\n"
     "  msg('now ', world.weather)\n",
     {{"msg(): sky 1 0", 1}, {"msg(): now 2", 1}}},
    // The scene has no rain set-up file.
    {"rain",
     "  msg('rain ', tostring(world:build_rain()))\n",
     {{"msg(): rain false", 1}, {"Fail to generate rain map", 1}}},
    // A dynamic waypoint made from the main character's place is found
    // like any waypoint.
    {"align_aim",
     "  world:setMainCharacter('npc2_visitor')\n"
     "  msg('aligned ', tostring(world:alignAim('near_crate', 'crate_1')), ' ',\n"
     "      world:enum_obj_find(World.OBJ_WAYPOINT, 'near_crate'), ' ',\n"
     "      world:enum_obj_find(World.OBJ_WAYPOINT, 'far_crate'))\n",
     {{"msg(): aligned true 1 0", 1}}},
};

class FacadeScriptCaseTest : public FacadeScriptTest,
                             public ::testing::WithParamInterface<ScriptCase> {};

TEST_P(FacadeScriptCaseTest, TheWorldReachesTheFacade) {
  const ScriptCase& c = GetParam();
  LogCapture log;
  EXPECT_EQ(0, run(c.body));
  EXPECT_FALSE(log.contains("scene game not loaded"));
  expectScriptCaseLines(c, log);
}

INSTANTIATE_TEST_SUITE_P(World, FacadeScriptCaseTest, ::testing::ValuesIn(kFacadeCases),
                         scriptCaseName);

TEST_F(FacadeScriptTest, GroupVisibilityHidesTheMatchingObjects) {
  LogCapture log;
  bool checked = false;
  EXPECT_EQ(0, run("  msg('group ', tostring(world:setGroupVisibility(World.OBJ_OBJECT, 'crate_',"
                   " false)), ' ', tostring(world:setGroupVisibility(World.OBJ_LIGHT, 'x',"
                   " false)))\n",
                   [&](Scene& scene) {
                     for (const char* name : {"crate_1", "crate_2", "npc2_visitor"}) {
                       Model* model = scene.findModel(name);
                       ASSERT_NE(nullptr, model) << name;
                       EXPECT_EQ(std::string(name) == "npc2_visitor", model->shownAndPresent())
                           << name;
                     }
                     checked = true;
                   }));
  EXPECT_TRUE(checked);
  EXPECT_TRUE(log.has("msg(): group true false")) << ::testing::PrintToString(log.texts());
}

}  // namespace
