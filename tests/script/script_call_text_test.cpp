// The guarded call of a global function with an object and a text: what
// the function receives, and how a missing function, a failing one, a host
// exception and the disabled engine end the call.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "script/script_call_table.h"
#include "script/script_engine.h"
#include "tests/script/script_host.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace {

// noteArgs stores both arguments through tostring, so a nil argument shows up as the text "nil"
// instead of raising. notAFunction gives the lookup a global that exists but holds a number.
constexpr const char* kCallTextSource = R"(
function noteArgs(o, t) seen = tostring(o) .. " " .. tostring(t) end
function fails(o, t) error("no") end
notAFunction = 3
)";

// Each row runs against a bare Lua state made here. A push of nullptr stands for no object and a
// text of nullptr for no text; the function then receives nil in that place, as in "7 nil" and
// "nil hi".
TEST(ScriptCallText, TheFunctionGetsTheObjectAndTheTextOrNil) {
  lua_State* state = luaL_newstate();
  luaL_openlibs(state);
  ASSERT_EQ("", runLuaText(state, kCallTextSource));
  const ScriptPushObject pushSeven = [](lua_State* L) { lua_pushnumber(L, 7); };
  // Throws a C++ exception while the arguments are still being built. The call must turn it into
  // kFailed and still restore the stack.
  const ScriptPushObject pushThrows = [](lua_State*) { throw std::runtime_error("host"); };
  const struct {
    const char* name;
    ScriptPushObject push;
    const char* text;
    ScriptCallOutcome outcome;
    const char* seen;
  } cases[] = {
      {"noteArgs", pushSeven, "hi", ScriptCallOutcome::kRan, "7 hi"},
      {"noteArgs", pushSeven, nullptr, ScriptCallOutcome::kRan, "7 nil"},
      {"noteArgs", nullptr, "hi", ScriptCallOutcome::kRan, "nil hi"},
      {"missing", pushSeven, "hi", ScriptCallOutcome::kMissing, "nil"},
      {"notAFunction", pushSeven, "hi", ScriptCallOutcome::kMissing, "nil"},
      {nullptr, pushSeven, "hi", ScriptCallOutcome::kMissing, "nil"},
      {"fails", pushSeven, "hi", ScriptCallOutcome::kFailed, "nil"},
      {"noteArgs", pushThrows, "hi", ScriptCallOutcome::kFailed, "nil"},
  };
  for (const auto& c : cases) {
    // Resetting the global makes "nil" proof that the function did not run; otherwise the "7 hi"
    // of an earlier row would remain.
    ASSERT_EQ("", runLuaText(state, "seen = nil"));
    const int top = lua_gettop(state);
    EXPECT_EQ(c.outcome, callScriptFunctionWithText(state, c.name, c.push, c.text))
        << (c.name ? c.name : "null");
    EXPECT_EQ(top, lua_gettop(state)) << "the stack is left as it was";
    EXPECT_EQ(c.seen, luaGlobalText(state, "seen")) << (c.name ? c.name : "null");
  }
  // A null state counts as a missing function, not as a failed one.
  EXPECT_EQ(ScriptCallOutcome::kMissing,
            callScriptFunctionWithText(nullptr, "noteArgs", pushSeven, "hi"));
  lua_close(state);
}

TEST(ScriptCallText, TheDisabledEngineCallsNothingOnItsState) {
  MemoryScripts scripts;
  scripts.add("calls", kCallTextSource);
  ScriptEngine engine;
  // The engine is a local object, so the former global pointer is kept and put back before the
  // test returns.
  ScriptEngine* previous = g_scriptEngine;
  g_scriptEngine = &engine;
  engine.setResourceReader(&scripts);
  ASSERT_TRUE(engine.open());
  engine.setDisabled(true);
  // The state is open and noteArgs exists, so kBlocked can come only from the disabled flag. The
  // same call runs once the flag is cleared.
  EXPECT_EQ(ScriptCallOutcome::kBlocked,
            callScriptFunctionWithText(engine.state(), "noteArgs", nullptr, "hi"));
  EXPECT_EQ("nil", luaGlobalText(engine.state(), "seen"));
  engine.setDisabled(false);
  EXPECT_EQ(ScriptCallOutcome::kRan,
            callScriptFunctionWithText(engine.state(), "noteArgs", nullptr, "hi"));
  EXPECT_EQ("nil hi", luaGlobalText(engine.state(), "seen"));
  {
    LogCapture log;
    EXPECT_EQ(ScriptCallOutcome::kFailed,
              callScriptFunctionWithText(engine.state(), "fails", nullptr, nullptr));
    EXPECT_FALSE(log.contains("Exception")) << "the caller names the failure";
  }
  engine.close();
  engine.setResourceReader(nullptr);
  g_scriptEngine = previous;
}

}  // namespace
