// Boolean calls by name: what a function answers, told apart from errors,
// other types and names that hold no script function.
#include "script/script_bool_call.h"

#include "script/script_context.h"
#include "tests/script/script_host.h"

namespace {

// Pushes the one argument of the call and returns how many values it pushed. The context is the
// text pointer given to callScriptBoolFunction, handed through untouched.
int boolCallTestPush(lua_State* state, const void* context) {
  lua_pushstring(state, static_cast<const char*>(context));
  return 1;
}

TEST(ScriptBoolCall, TheAnswerTheTypeOrTheErrorComesBack) {
  ScriptHost host;
  ASSERT_TRUE(host.open());
  // The run returns the error text of the chunk, so an empty string means that all the definitions
  // took effect.
  ASSERT_EQ("", host.run("function yes(a) seen = a return true end "
                         "function no() return false end "
                         "function none() end "
                         "function number() return 1 end "
                         "function fails() error('boom') end "
                         "notFunction = 5"));
  struct Case {
    const char* name;
    ScriptBoolOutcome::Status status;
    bool value;
    // Null asks for some error text without fixing its words, a filled string must occur within
    // the error, and an empty string leaves the error unchecked.
    const char* error;
  } cases[] = {
      {"yes", ScriptBoolOutcome::kReturned, true, ""},
      {"no", ScriptBoolOutcome::kReturned, false, ""},
      {"none", ScriptBoolOutcome::kNotBoolean, false, nullptr},
      {"number", ScriptBoolOutcome::kNotBoolean, false, nullptr},
      {"fails", ScriptBoolOutcome::kFailed, false, "boom"},
      {"missing", ScriptBoolOutcome::kUndefined, false, ""},
      {"notFunction", ScriptBoolOutcome::kUndefined, false, ""},
      {"print", ScriptBoolOutcome::kUndefined, false, ""},  // a host function
  };
  ScriptContext& context = host.engine().context();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    // The stack height is noted before each call and compared afterwards, so results and error
    // values must be removed on every path, including the failing one.
    const int top = lua_gettop(host.state());
    const ScriptBoolOutcome outcome =
        callScriptBoolFunction(context, c.name, &boolCallTestPush, "arg");
    EXPECT_EQ(c.status, outcome.status);
    EXPECT_EQ(c.value, outcome.value);
    if (c.error && *c.error) {
      EXPECT_NE(std::string::npos, outcome.error.find(c.error)) << outcome.error;
    } else if (!c.error) {
      EXPECT_FALSE(outcome.error.empty());
    }
    EXPECT_EQ(top, lua_gettop(host.state()));
    // Nothing is logged here: the callers word their own messages.
    EXPECT_TRUE(log.messages().empty()) << ::testing::PrintToString(log.texts());
  }
  // Only yes stores its parameter, so this shows that the pushed argument reached the function.
  EXPECT_EQ("arg", host.global("seen"));
}

}  // namespace
