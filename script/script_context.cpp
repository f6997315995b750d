#include "script/script_context.h"

#include <cstring>

#include "core/debug_switches.h"
#include "core/log.h"
#include "script/script_bindings.h"
#include "script/script_engine.h"
#include "script/script_errors.h"
#include "script/script_globals.h"
#include "script/script_services.h"
#include "script/script_sources.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace {

constexpr size_t kErrorMax = 1023;
// A drain pass looks past at most this many waiting calls.
constexpr int kMaxPassedCalls = 50;

static_assert(LUA_NOREF == -2, "the handler reference starts as LUA_NOREF");

// Cuts a text as a queued call holds it: at its first zero byte and to at
// most 127 characters.
void cutQueuedText(std::string& text) {
  const size_t length = std::strlen(text.c_str());
  if (length > ScriptCall::kTextMax || length < text.size()) {
    text.resize(length < ScriptCall::kTextMax ? length : ScriptCall::kTextMax);
  }
}

void openLibrary(lua_State* state, lua_CFunction open, const char* name) {
  lua_pushcfunction(state, open);
  lua_pushstring(state, name);
  lua_call(state, 1, 0);
}

}  // namespace

ScriptContext::ScriptContext() : m_sources(std::make_unique<ScriptSources>()) {}

ScriptContext::~ScriptContext() { close(); }

bool ScriptContext::open(ScriptBindings& bindings, ScriptResourceReader& reader) {
  close();
  const ScriptApplicationService* application = scriptServices().application;
  if (application && application->isPackageBuild()) return true;
  m_state = m_memory.newState();
  if (!m_state) return logError("Cannot open LUA context. Script engine can't initialized.");
  // Neither io nor os. The base and package libraries still give scripts
  // dofile, loadfile and package.loadlib; scripts are the game's own content.
  openLibrary(m_state, luaopen_base, "");
  openLibrary(m_state, luaopen_package, LUA_LOADLIBNAME);
  openLibrary(m_state, luaopen_table, LUA_TABLIBNAME);
  openLibrary(m_state, luaopen_string, LUA_STRLIBNAME);
  openLibrary(m_state, luaopen_math, LUA_MATHLIBNAME);
  openLibrary(m_state, luaopen_debug, LUA_DBLIBNAME);
  registerScriptGlobals(m_state);
  bindings.registerAll(m_state);
  m_sources->collect(reader);
  if (!m_sources->loadAll(m_state, reader, false)) return logError("Cannot find script sources");
  ScriptBindings::installErrorHandler(luaErrorHandler);
  m_handlerInstalled = true;
  if (debugSwitch(DEBUG_SCRIPT_CALL_LOG)) logScript("Script resources initialized.");
  return true;
}

void ScriptContext::close() {
  m_pending.clear();
  m_sources->clear();
  if (m_state) lua_close(m_state);
  m_state = nullptr;
  m_handlerInstalled = false;
  m_handlerRef = LUA_NOREF;
}

int ScriptContext::protectedCall(int nargs, int nresults, bool withHandler) {
  if (!withHandler || !m_handlerInstalled) return lua_pcall(m_state, nargs, nresults, 0);
  const int base = lua_gettop(m_state) - nargs;
  // One handler closure per state, kept in the registry, rather than a new
  // one for every call.
  if (m_handlerRef == LUA_NOREF) {
    lua_pushcfunction(m_state, luaErrorHandler);
    m_handlerRef = luaL_ref(m_state, LUA_REGISTRYINDEX);
  }
  lua_rawgeti(m_state, LUA_REGISTRYINDEX, m_handlerRef);
  lua_insert(m_state, base);
  const int status = lua_pcall(m_state, nargs, nresults, base);
  lua_remove(m_state, base);
  return status;
}

void ScriptContext::takeError() {
  const char* message = lua_tostring(m_state, -1);
  m_error = message ? message : "";
  if (m_error.size() > kErrorMax) m_error.resize(kErrorMax);
  lua_pop(m_state, 1);
}

bool ScriptContext::functionExists(const char* name) {
  if (!pushFunction(name)) return false;
  lua_pop(m_state, 1);
  return true;
}

bool ScriptContext::pushFunction(const char* name) {
  if (!name) return logError("Can't call NULL Lua function");
  if (!m_state) return false;
  lua_getglobal(m_state, name);
  // A function written in Lua, as opposed to a host function (whose
  // definition line the debug interface reports as -1).
  if (lua_isfunction(m_state, -1) && !lua_iscfunction(m_state, -1)) return true;
  lua_pop(m_state, 1);
  return logError("Can't call undefined script function [%s]", name);
}

bool ScriptContext::runFunction(const char* name, const char* argument) {
  m_lastCallFailed = false;
  if (m_disabled) return true;
  if (debugSwitch(DEBUG_SCRIPT_CALL_LOG)) {
    logScript("Run %s(%s)", name ? name : "", argument ? argument : "");
  }
  if (!pushFunction(name)) return false;
  const int top = lua_gettop(m_state) - 1;
  try {
    clearError();
    int status;
    if (argument) {
      lua_pushstring(m_state, argument);
      status = protectedCall(1, 0, false);
    } else {
      status = protectedCall(0, 0, true);
    }
    // Noted after the call returns, so calls made from inside it do not
    // decide this call's outcome.
    m_lastCallFailed = status != 0;
    if (status != 0) {
      takeError();
      // The function exists and ran: the error is logged and the run still
      // counts as done. Callers that care ask lastCallFailed().
      logScriptError("Lua [run %s()] Exception: %s", name, m_error.c_str());
    }
  } catch (...) {
    lua_settop(m_state, top);
    m_lastCallFailed = true;
    logScriptError("Lua [run %s()] Exception", name);
  }
  return true;
}

bool ScriptContext::testFunction(const char* name) {
  m_lastCallFailed = false;
  if (m_disabled) return true;
  if (!pushFunction(name)) return false;
  return callForTruth(name, nullptr, "Lua [test %s()]Exception: %s", "Exception: Lua [test %s()]");
}

bool ScriptContext::callEvent(const char* name, intptr_t value) {
  m_lastCallFailed = false;
  if (m_disabled) return true;
  if (debugSwitch(DEBUG_SCRIPT_CALL_LOG)) logScript("Event %s", name ? name : "");
  if (!pushFunction(name)) return false;
  return callForTruth(name, &value, "Lua [event %s()] Exception: %s", "Lua [event %s()] Exception");
}

bool ScriptContext::callForTruth(const char* name, const intptr_t* value, const char* errorFormat,
                                 const char* exceptionFormat) {
  const int top = lua_gettop(m_state) - 1;  // below the pushed function
  try {
    clearError();
    if (value) lua_pushlightuserdata(m_state, reinterpret_cast<void*>(*value));
    if (protectedCall(value ? 1 : 0, 1, false) != 0) {
      m_lastCallFailed = true;
      takeError();
      return logScriptError(errorFormat, name, m_error.c_str());
    }
    m_lastCallFailed = false;
    const bool result = lua_toboolean(m_state, -1) != 0;
    lua_pop(m_state, 1);
    return result;
  } catch (...) {
    lua_settop(m_state, top);
    m_lastCallFailed = true;
    return logScriptError(exceptionFormat, name);
  }
}

void ScriptContext::queueCall(const ScriptCall& call) {
  if (m_disabled) {
    logScriptError("SCRIPT: event [%s] blocked: disabled by engine at this time",
                   call.text().c_str());
    return;
  }
  appendPending(ScriptCall(call));
}

void ScriptContext::queueCall(ScriptCall&& call) {
  if (m_disabled) {
    logScriptError("SCRIPT: event [%s] blocked: disabled by engine at this time",
                   call.text().c_str());
    return;
  }
  appendPending(std::move(call));
}

void ScriptContext::appendPending(ScriptCall&& call) {
  cutQueuedText(call.label);
  for (std::string& arg : call.args) cutQueuedText(arg);
  m_pending.push_back(std::move(call));
}

void ScriptContext::advance(double seconds) {
  for (ScriptCall& call : m_pending) call.delay -= seconds;
}

bool ScriptContext::runDueCalls() {
  if (m_pending.empty()) return false;
  bool ran = false;
  size_t i = 0;
  int passed = 0;
  while (passed < kMaxPassedCalls && i < m_pending.size()) {
    if (m_pending[i].delay > 0.0) {
      ++i;
      ++passed;
      continue;
    }
    // i counts the calls passed over, so the erase moves at most that many.
    ScriptCall call = std::move(m_pending[i]);
    m_pending.erase(m_pending.begin() + std::ptrdiff_t(i));
    // The game core accepts loads and the end of the game only from a queued call.
    ScriptGameCoreService* gameCore = scriptServices().gameCore;
    const bool saved = gameCore && gameCore->setQueuedCallRunning(true);
    call.invoke(*this);
    if (gameCore) gameCore->setQueuedCallRunning(saved);
    ran = true;
  }
  return ran;
}

bool scriptFunctionExists(const char* name) {
  return g_scriptEngine ? g_scriptEngine->context().functionExists(name) : false;
}
