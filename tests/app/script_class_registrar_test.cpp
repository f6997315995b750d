// The registrar runs its 25 steps in their fixed order, the S_EVENT globals
// before any other registration, and every bound class answers "classof"
// with its script name.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/script_class_registrar.h"
#include "script/lua_binding.h"
#include "tests/script/script_host.h"

#include <luabind/detail/class_registry.hpp>
#include <luabind/detail/class_rep.hpp>

// Checks the script class registrar from two sides: the step list it returns, and the effects its
// run leaves in a live Lua state. The list is compared without any script host. The other tests
// open a ScriptHost, which runs the registration, and then look at the trace, the luabind registry
// or the answers of small scripts.
TEST(ScriptClassRegistrar, ListsTheStepsAfterTheBindingLayerInOrder) {
  const char* expected[] = {"World",    "ScreenActions", "DialogDataManager", "Dialog",
                            "Particle", "StillFrame",    "Timer",             "Input",
                            "Game",     "GameSetup",     "Quest",             "Variable",
                            "Object",   "Sprite",        "Light",             "Controller",
                            "Color",    "Sound",         "Blender",           "SFModule",
                            "Trigger",  "Animations",    "Morph",             "IntersectionHelper"};
  const std::vector<ScriptClassRegistration> steps = scriptClassRegistrations();
  ASSERT_EQ(std::size(expected), steps.size());
  for (size_t i = 0; i < steps.size(); ++i) {
    // Index 0 holds "World" as step 2 and index 23 holds "IntersectionHelper" as step 25; step 1
    // is not in this list.
    EXPECT_EQ(int(i) + 2, steps[i].step);
    EXPECT_STREQ(expected[i], steps[i].name);
    EXPECT_NE(nullptr, steps[i].registerClasses) << steps[i].name;
  }
}

TEST(ScriptClassRegistrar, TraceShowsEveryStepWithTheEventGlobalsFirst) {
  ScriptHost host;
  // Each step as it starts, and whether an S_EVENT global existed then.
  std::vector<std::pair<int, bool>> seen;
  // The trace must be set before open(), because the steps run inside that call.
  host.engine().bindings().setStepTrace([&](int step, const char*) {
    lua_State* L = g_scriptEngine->state();
    lua_getglobal(L, "onAction");
    // A global not yet set is pushed as nil, which is no number, so the pair records false.
    seen.push_back({step, lua_isnumber(L, -1) != 0});
    // The callback runs in the middle of registration, so it must leave the Lua stack as it found
    // it.
    lua_pop(L, 1);
  });
  ASSERT_TRUE(host.open({{"main", compileLua("x = onScrollYLimitLeave")}}));
  ASSERT_EQ(25u, seen.size());
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(int(i) + 1, seen[i].first);
    // Steps 1 and 2 run before the globals exist; every later one sees them.
    EXPECT_EQ(i >= 2, seen[i].second) << "step " << seen[i].first;
  }
  // This 25 is the value of onScrollYLimitLeave copied by the main script, not the number of
  // steps.
  EXPECT_EQ("25", host.global("x"));
}

TEST(ScriptClassRegistrar, EveryBoundClassHasClassof) {
  ScriptHost host;
  ASSERT_TRUE(host.open());
  lua_State* L = host.state();
  int classes = 0;
  for (const auto& entry : luabind::detail::class_registry::get_registry(L)->get_classes()) {
    const luabind::detail::class_rep* crep = entry.second;
    if (!crep || !crep->name() || !*crep->name()) continue;  // the binding layer's own
    ++classes;
    crep->get_table(L);
    lua_getfield(L, -1, "classof");
    EXPECT_TRUE(lua_isfunction(L, -1)) << crep->name() << " has no classof";
    // Takes off both the field and the class table below it, so the stack does not grow with each
    // class.
    lua_pop(L, 2);
  }
  // Without this lower bound an empty registry would pass, since the loop would check nothing.
  EXPECT_GE(classes, 8);
}

TEST(ScriptClassRegistrar, InstancesAnswerClassofWithTheirScriptNames) {
  ScriptHost host;
  ASSERT_TRUE(host.open());
  // An expression giving an instance, and what its "classof" answers.
  const std::pair<const char*, const char*> cases[] = {
      {"world", "World"},
      {"Time()", "Time"},
      {"timersAPI", "TimerCoreAPI"},
      {"timersAPI:getGlobal()", "TimerCore"},
      {"timersAPI:getGlobal():create('t', 1)", "Timer"},
      {"globals", "Variable"},
      {"input", "InputCore"},
      {"input.button", "InputButton"},
      {"input.cursor", "InputCursor"},
      {"input.setup", "InputSetup"},
      {"input.button:get(0)", "InputButtonSetup"},
      {"setup", "GameSetup"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    // One host serves all the cases. The expected names all differ, so an answer left over from
    // the case before cannot satisfy the next check.
    EXPECT_EQ("", host.run(std::string("answer = (") + c.first + "):classof()"));
    EXPECT_EQ(c.second, host.global("answer"));
  }
}
