// Scripts drive a model's controller through the script class "Controller":
// the object "control" answers for a model given a position controller
// answers every method, the operations a position controller does not
// support log their lines and answer false or an empty text, and an object
// whose controller is gone refuses every call. A character's controller
// drives the model's animation-control rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/application.h"
#include "tests/app/script_run.h"
#include "tests/script/script_host.h"
#include "tests/support/shader_runtime.h"
#include "tests/support/test_support.h"
#include "tests/world/scene_world_fixture.h"

namespace {

// The scene "game" places the crate "crate_far" at (0, 0, -4).
std::string controllerRunPackage() {
  std::unique_ptr<ZelkModelDefault> crate = scene_world::makeModel({"box"}, {"root"});
  std::vector<FixtureSection> sections = scene_world::modelSections({{"crate", crate.get()}});
  crate->release();
  for (FixtureSection& section :
       scene_world::loadableSceneSections("game", {{"crate_far", "crate", {0, 0, -4}}}, {})) {
    sections.push_back(section);
  }
  sections.push_back(shaderPackageSection());
  return makePackage(sections);
}

const ScriptCase kControllerCases[] = {
    {"answers",
     "  msg('none ', tostring(o:control()))\n"
     "  msg('add ', tostring(o:add_control('position')))\n"
     "  local c = o:control()\n"
     "  msg('class ', c:classof())\n"
     "  msg('flags ', tostring(c:isItem()), ' ', tostring(c:isCrouch()), ' ',\n"
     "      tostring(c:isRun()))\n"
     "  msg('state [', c:getState('walk'), ']')\n"
     "  msg('speed ', tostring(c:setCharacterSpeed(0, 2.5)))\n"
     "  msg('trajectory ', tostring(c:go2trajectory('crate_far')))\n"
     "  msg('waypoint ', tostring(c:go2waypoint('{door}')))\n"
     "  msg('follow ', tostring(c:follow2model('crate_far', 1, 5)))\n"
     "  msg('stay ', tostring(c:stay()))\n"
     "  msg('event ', tostring(c:setEvent('on_stop', 'handler')))\n"
     "  c:setLimits(1, 0, 1)\n"
     "  c:setCrouch(true)\n"
     "  c:flipCrouch()\n"
     "  c:setItem(true)\n"
     "  c:flipItem()\n"
     "  c:setRun(true)\n"
     "  c:flipRun()\n"
     "  msg('after ', tostring(c:isCrouch()), ' ', tostring(c:isItem()), ' ',\n"
     "      tostring(c:isRun()))\n",
     {{"msg(): none nil", 1},
      {"msg(): add true", 1},
      {"msg(): class Controller", 1},
      {"msg(): flags false false false", 1},
      {"Controller NOT support getCUrrentState()", 1},
      {"msg(): state []", 1},
      {"Invalid controller type", 1},
      {"msg(): speed false", 1},
      {"Controller NOT support TRAJECTORY target type", 1},
      {"msg(): trajectory false", 1},
      {"Controller NOT support WAYPOINT target type", 1},
      {"msg(): waypoint false", 1},
      {"Controller NOT support FOLLOW target type", 1},
      {"msg(): follow false", 1},
      {"Controller NOT support NONE target type", 1},
      {"msg(): stay false", 1},
      {"Controller not support optional EVENTS", 1},
      {"msg(): event false", 1},
      {"msg(): after false false false", 1}}},
    // A character's controller drives its animation-control rules: the
    // stance follows crouch and item, the run bit and toggle decide the
    // run, and the rules' values read back by name.
    {"character",
     "  msg('add ', tostring(o:add_control('Character')))\n"
     "  local c = o:control()\n"
     "  msg('rules ', c:getState('stance'), ' ', c:getState('movement'), ' ',\n"
     "      c:getState('direction'), ' ', c:getState('action'), ' ', c:getState('LOOK'))\n"
     "  c:flipCrouch()\n"
     "  msg('crouched ', c:getState('stance'), ' ', tostring(c:isCrouch()))\n"
     "  c:setItem(true)\n"
     "  msg('item ', c:getState('stance'), ' ', tostring(c:isItem()))\n"
     "  c:setItem(false)\n"
     "  c:setCrouch(false)\n"
     "  msg('standing ', c:getState('stance'))\n"
     "  c:setRun(true)\n"
     "  msg('run ', tostring(c:isRun()), ' ', c:getState('movement'))\n"
     "  c:flipRun()\n"
     "  msg('toggled ', tostring(c:isRun()))\n"
     "  msg('unknown [', c:getState('walk'), '] [', c:getState(''), ']')\n"
     "  msg('events ', tostring(c:setEvent('OnMoveDone', 'Arrived')), ' ',\n"
     "      tostring(c:setEvent('on_stop', 'handler')))\n"
     "  msg('speeds ', tostring(c:setCharacterSpeed(8, 1.5)), ' ',\n"
     "      tostring(c:setCharacterSpeed(9, 1)))\n",
     {{"msg(): add true", 1},
      {"msg(): rules stand idle none none middle", 1},
      {"msg(): crouched crouch true", 1},
      {"msg(): item stand_item true", 1},
      {"msg(): standing stand", 1},
      {"msg(): run true idle", 1},
      {"msg(): toggled false", 1},
      {"Invalid CONTROLLER_ATTRIBUTES map name [walk]", 1},
      {"Unsupported character controller state value. Possible values is: [action, stance, "
       "movement, direction and look]",
       2},
      {"msg(): unknown [] []", 1},
      {"Controller not support event with name [on_stop]", 1},
      {"msg(): events true false", 1},
      {"Set character [crate_far] speed [8] to [1.500000]", 1},
      {"Invalid controller speed target type 9", 1},
      {"msg(): speeds true false", 1}}},
    // The object holds the model: once the controller is removed every call
    // is refused, and a new controller answers to the same object.
    {"removed",
     "  o:add_control('position')\n"
     "  local c = o:control()\n"
     "  o:add_control('none')\n"
     "  msg('gone ', tostring(o:control()), ' ', tostring(c:isRun()), ' [',\n"
     "      c:getState('x'), '] ', tostring(c:stay()))\n"
     "  c:setRun(true)\n"
     "  o:add_control('position')\n"
     "  msg('back ', c:classof(), ' ', tostring(c:setCharacterSpeed(1, 1)))\n",
     {{"msg(): gone nil false [] false", 1},
      {"Controller script call [isRun]: Controller deleted", 1},
      {"Controller script call [getState]: Controller deleted", 1},
      {"Controller script call [stay]: Controller deleted", 1},
      {"Controller script call [setRun]: Controller deleted", 1},
      {"Controller NOT support NONE target type", 0},
      {"msg(): back Controller false", 1},
      {"Invalid controller type", 1}}},
};

class ControllerScriptTest : public ::testing::TestWithParam<ScriptCase> {
 protected:
  ControllerScriptTest() { surroundings.program.writeFile("bin/game.dat", controllerRunPackage()); }

  RunSurroundings surroundings;  // before the application, gone after it
  MemoryScripts scripts;
  Application app;
};

TEST_P(ControllerScriptTest, TheScriptHearsWhatTheControllerAnswers) {
  const ScriptCase& c = GetParam();
  LogCapture log;
  const std::string source = inLoadedGameScene("  o = world:object('crate_far')\n" + c.body);
  EXPECT_EQ(0, runStartScript(app, scripts, source, 3, 0.02));
  expectScriptCaseLines(c, log);
  const std::string texts = ::testing::PrintToString(log.texts());
  EXPECT_FALSE(log.contains("scene game not loaded")) << texts;
  EXPECT_FALSE(log.contains("lost references")) << texts;
}

INSTANTIATE_TEST_SUITE_P(Controller, ControllerScriptTest, ::testing::ValuesIn(kControllerCases),
                         scriptCaseName);

}  // namespace
