// "Trigger" as the scripts see it: the handler names and the lookups of the
// current scene's triggers by name, with and without a scene.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/memory_stream.h"
#include "objects/game_object_type.h"
#include "tests/objects/test_game_objects.h"
#include "tests/script/script_host.h"
#include "tests/support/le_bytes.h"
#include "world/scene.h"
#include "world/scene_triggers.h"

namespace {

// Runs Lua calls on the script's trigger object and compares their results, as text, with what the
// current scene's trigger set holds. ScriptHost supplies the Lua state, and setCurrentScene picks
// the scene in which names are looked up. ScriptedTrigger sits at the far end, recording the flags
// it receives and giving a fixed count. It enters the scene through a saved list of handles, and
// the current scene is cleared before that scene is released.
class ScriptedTrigger : public TestObject, public TriggerControl {
 public:
  ScriptedTrigger(const char* instance, ObjectHandle owner)
      : TestObject(GameObjectType_TRIGGER, "trigger", instance, owner) {}
  bool enable(bool flag) override {
    enabled.push_back(flag);
    return flag;
  }
  int32_t count() const override { return 7; }
  std::vector<bool> enabled;
};

}  // namespace

TEST(TriggerScript, HandlerNamesAndLookupsWithoutTriggers) {
  ScriptHost host;
  ASSERT_TRUE(host.open());
  lua_State* L = host.state();
  EXPECT_EQ("Trigger", luaEvalText(L, "trigger:classof()"));
  EXPECT_EQ("", host.run("trigger.onEnter = 'enter_fn'; trigger.onLeave = 'leave_fn'"));
  EXPECT_EQ("enter_fn leave_fn", luaEvalText(L, "trigger.onEnter .. ' ' .. trigger.onLeave"));
  // The name assigned in Lua is read back from the C++ bindings, so the assignment reached the
  // engine and did not stay in a script table.
  EXPECT_EQ("enter_fn", host.engine().bindings().triggers().onEnter);

  // No scene, then a scene without that trigger: the same answers.
  Scene scene("game");
  // The cast gives both list items the type Scene*; a bare nullptr beside &scene would leave the
  // loop's list without one common type.
  for (Scene* current : {static_cast<Scene*>(nullptr), &scene}) {
    setCurrentScene(current);
    // Asking whether a trigger exists is quiet, since a miss is a valid answer. Enabling or
    // counting a missing trigger reports it once and gives false or 0.
    const struct {
      const char* call;
      const char* result;
      bool reported;
    } cases[] = {
        {"trigger:test('door')", "false", false},
        {"trigger:enable('door', true)", "false", true},
        {"trigger:count('door')", "0", true},
    };
    for (const auto& c : cases) {
      LogCapture log;
      EXPECT_EQ(c.result, luaEvalText(L, c.call)) << c.call;
      EXPECT_EQ(c.reported ? 1 : 0, log.count(" Can't find trigger with name [door]")) << c.call;
    }
  }
  setCurrentScene(nullptr);
  scene.release();
}

TEST(TriggerScript, ReachesTheCurrentScenesTrigger) {
  ScriptHost host;
  ASSERT_TRUE(host.open());
  lua_State* L = host.state();
  Scene scene("game");
  auto* lever = new ScriptedTrigger("lever", ObjectHandle(&scene));
  // A saved list of one: a count of 1 and the trigger's handle, four bytes each, hence the 8 that
  // read returns.
  const std::string list = LeBytes().u32(1).u32(ObjectHandle(lever).value()).bytes;
  MemoryStream in(list.data(), int32_t(list.size()));
  ASSERT_EQ(8, scene.triggers().read(in));
  setCurrentScene(&scene);
  EXPECT_EQ("true", luaEvalText(L, "trigger:test('lever')"));
  EXPECT_EQ("false", luaEvalText(L, "trigger:test('Lever')"));
  EXPECT_EQ("true", luaEvalText(L, "trigger:enable('lever', true)"));
  // The script gets the trigger's own answer, and this trigger returns the flag it was given.
  // False here is thus not a failed lookup, which the recorded pair of flags below confirms.
  EXPECT_EQ("false", luaEvalText(L, "trigger:enable('lever', false)"));
  EXPECT_EQ((std::vector<bool>{true, false}), lever->enabled);
  EXPECT_EQ("7", luaEvalText(L, "trigger:count('lever')"));
  setCurrentScene(nullptr);
  scene.release();
}
