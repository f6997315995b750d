// The script-side singleton objects and the registrar that binds every
// script class to a new Lua state before any source runs. The application
// gives the ordered list of registrations (each subsystem exposes its own);
// the registrations themselves live in the *_script.cpp units.
#pragma once

#include <memory>
#include <string>
#include <vector>

class ScriptWorld;
struct lua_State;

// The handler names of scene triggers (script class "Trigger").
struct TriggersScriptObject {
  std::string onEnter;
  std::string onLeave;
};

class ScriptBindings;

// One step of the registrar: a subsystem's script classes.
struct ScriptClassRegistration {
  const char* name;
  void (*registerClasses)(lua_State* state, ScriptBindings& bindings);
};

class ScriptBindings {
 public:
  ScriptBindings();
  ~ScriptBindings();
  ScriptBindings(const ScriptBindings&) = delete;
  ScriptBindings& operator=(const ScriptBindings&) = delete;

  // The registrations that every new state receives, in order.
  void setRegistrations(std::vector<ScriptClassRegistration> steps) { m_steps = std::move(steps); }
  // Opens the binding layer on the state and runs every registration.
  void registerAll(lua_State* state);
  // Makes `handler` the error handler of the binding layer's protected calls.
  static void installErrorHandler(int (*handler)(lua_State*));

  TriggersScriptObject& triggers() { return m_triggers; }
  const TriggersScriptObject& triggers() const { return m_triggers; }
  ScriptWorld& world() { return *m_world; }
  const ScriptWorld& world() const { return *m_world; }

 private:
  std::vector<ScriptClassRegistration> m_steps;
  TriggersScriptObject m_triggers;
  std::unique_ptr<ScriptWorld> m_world;
};
