// The script-side singleton objects and the registrar that binds every
// script class to a new Lua state, in a fixed order, before any source runs.
// The registrations themselves live in the *_script.cpp units.
#pragma once

#include <memory>
#include <string>

class ScriptWorld;
struct lua_State;

// The handler names of scene triggers (script class "Trigger").
struct TriggersScriptObject {
  std::string onEnter;
  std::string onLeave;
};

class ScriptBindings {
 public:
  ScriptBindings();
  ~ScriptBindings();
  ScriptBindings(const ScriptBindings&) = delete;
  ScriptBindings& operator=(const ScriptBindings&) = delete;

  // Opens the binding layer on the state and runs every registration.
  void registerAll(lua_State* state);
  // Makes `handler` the error handler of the binding layer's protected calls.
  static void installErrorHandler(int (*handler)(lua_State*));

  TriggersScriptObject& triggers() { return m_triggers; }
  const TriggersScriptObject& triggers() const { return m_triggers; }
  ScriptWorld& world() { return *m_world; }
  const ScriptWorld& world() const { return *m_world; }

 private:
  TriggersScriptObject m_triggers;
  std::unique_ptr<ScriptWorld> m_world;
};
