/*
 * Builds script calls as a list of strings, the function name first, and runs them on a script
 * context. The init functions reset a call and then append entries, while readEventArgs only
 * appends, so the order of appending decides which entry becomes the name. Running a call looks
 * the function up, pushes the remaining entries as strings and makes a protected call, so a script
 * error ends as a log line and a false result.
 */
#include "script/script_call.h"

#include "core/debug_switches.h"
#include "core/log.h"
#include "script/script_context.h"

extern "C" {
#include <lua.h>
}

namespace {

// Null becomes an empty string, so an entry keeps its position; a text of 130 characters keeps its
// first 127.
std::string bounded(const char* text) {
  std::string s = text ? text : "";
  if (s.size() > ScriptCall::kTextMax) s.resize(ScriptCall::kTextMax);
  return s;
}

}  // namespace

void ScriptCall::initNoArgs(const char* name, float delaySeconds) {
  delay = delaySeconds;
  label.clear();
  args.clear();
  addArgument(name);
}

void ScriptCall::initTwoArgs(const char* name, const char* first, const char* second,
                             float delaySeconds) {
  initNoArgs(name, delaySeconds);
  addArgument(first);
  addArgument(second);
}

void ScriptCall::initWithFourArgs(const char* name, const char* first, const char* second,
                                  const char* third, const char* fourth, float delaySeconds) {
  initTwoArgs(name, first, second, delaySeconds);
  addArgument(third);
  addArgument(fourth);
}

void ScriptCall::setLabel(const char* text) { label = bounded(text); }

void ScriptCall::addArgument(const char* text) { args.push_back(bounded(text)); }

std::string ScriptCall::text() const {
  if (args.empty()) return "NULL";
  std::string s = args[0] + "(";
  for (size_t i = 1; i < args.size(); ++i) {
    if (i > 1) s += ", ";
    s += "'" + args[i] + "'";
  }
  return s + ");";
}

bool ScriptCall::invoke(ScriptContext& context) const {
  // The call text only appears in log lines, so it is built when one of them
  // is written and at most once per call.
  std::string callText;
  const auto textForLog = [this, &callText]() {
    if (callText.empty()) callText = text();
    return callText.c_str();
  };
  const bool callLog = debugSwitch(DEBUG_SCRIPT_CALL_LOG);
  // On success the function stays on the stack for the call below.
  if (!context.pushFunction(name())) {
    if (callLog) logScript("IGNORE INVALID Call %s [%s]", label.c_str(), textForLog());
    return false;
  }
  lua_State* state = context.state();
  // The function is already pushed, so one is subtracted; resetting to this height removes it too.
  const int top = lua_gettop(state) - 1;  // as found, below the function
  if (callLog) logScript("Call %s [%s]", label.c_str(), textForLog());
  const size_t further = args.size() - 1;
  // The name is not counted here: five further entries pass, six are turned away. The function is
  // dropped by hand because no call will consume it.
  if (further >= kMaxEntries) {
    lua_settop(state, top);
    return logError("Invalid %s [%s]: Args count is to big", label.c_str(), textForLog());
  }
  try {
    context.clearError();
    int status;
    // Only a call without arguments goes through the error handler; one with arguments reports
    // just the error text.
    if (further == 0) {
      status = context.protectedCall(0, 0, true);
    } else {
      for (size_t i = 1; i < args.size(); ++i) {
        lua_pushlstring(state, args[i].data(), args[i].size());
      }
      status = context.protectedCall(int(further), 0, false);
    }
    if (status != 0) {
      // Pops the error value, which brings the stack back to top, and keeps its text for the log
      // line below.
      context.takeError();
      logScriptError("Exception %s(%s): %s", label.c_str(), textForLog(),
                     context.errorText().c_str());
      return false;
    }
  } catch (...) {
    lua_settop(state, top);
    logScriptError("Exception %s(%s)", label.c_str(), textForLog());
    return false;
  }
  return true;
}

bool readEventArgs(ScriptCall& call, lua_State* state) {
  // Taken before anything is pushed, so the loop covers the caller's arguments only and tostring
  // sits just above them at n + 1.
  const int n = lua_gettop(state);
  lua_getglobal(state, "tostring");
  const int tostring = lua_gettop(state);
  for (int i = 1; i <= n; ++i) {
    // Only a real number in first place is a delay: 1500 gives 1.5 seconds. A string such as
    // "1500" there becomes an entry, and without a leading number the delay keeps its value.
    if (i == 1 && lua_type(state, 1) == LUA_TNUMBER) {
      call.delay = lua_tonumber(state, 1) * 0.001;
      continue;
    }
    lua_pushvalue(state, tostring);
    lua_pushvalue(state, i);
    lua_call(state, 1, 1);
    const char* text = lua_tostring(state, -1);
    if (!text) {
      lua_settop(state, n);
      return logScriptError(" `tostring' must return a string to `getEventArgs'");
    }
    // The text is copied into the call before the pop releases the Lua string.
    call.addArgument(text);
    lua_pop(state, 1);
  }
  lua_settop(state, n);
  return true;
}
