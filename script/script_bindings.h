// The script-side singleton objects and the registrar that binds every
// script class to a new Lua state before any source runs. The application
// gives the ordered list of registrations (each subsystem exposes its own);
// the registrations themselves live in the *_script.cpp units.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

class ScriptWorld;
struct lua_State;

// The handler names of scene triggers (script class "Trigger").
struct TriggersScriptObject {
  std::string onEnter;
  std::string onLeave;
};

class ScriptBindings;

// One step of the registrar: a subsystem's script classes. Step 1 (opening
// the binding layer) is the registrar's own; the list starts at step 2.
struct ScriptClassRegistration {
  int step;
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
  // Opens the binding layer on the state and runs every registration; each
  // class bound by a step gets the watch entry ("__towatch") on the
  // metatable of its instances.
  void registerAll(lua_State* state);
  // Makes `handler` the error handler of the binding layer's protected calls.
  static void installErrorHandler(int (*handler)(lua_State*));
  // Test hook: called with each step's number and name just before it runs.
  void setStepTrace(std::function<void(int step, const char* name)> trace) {
    m_trace = std::move(trace);
  }
  // Called with each step's number and name and the state just after the
  // step ran, so that what it left in the state can be checked.
  void setStepCheck(std::function<void(int step, const char* name, lua_State* state)> check) {
    m_check = std::move(check);
  }

  TriggersScriptObject& triggers() { return m_triggers; }
  const TriggersScriptObject& triggers() const { return m_triggers; }
  ScriptWorld& world() { return *m_world; }
  const ScriptWorld& world() const { return *m_world; }
  // A script-side object of a later subsystem, one per type, kept with the
  // bindings so that it lives as long as the script engine (and so across
  // every state the engine opens). Made value-initialised on first use.
  template <class T>
  T& member() {
    std::shared_ptr<void>& slot = m_members[std::type_index(typeid(T))];
    if (!slot) slot = std::make_shared<T>();
    return *static_cast<T*>(slot.get());
  }

 private:
  std::vector<ScriptClassRegistration> m_steps;
  std::function<void(int, const char*)> m_trace;
  std::function<void(int, const char*, lua_State*)> m_check;
  TriggersScriptObject m_triggers;
  std::unique_ptr<ScriptWorld> m_world;
  std::unordered_map<std::type_index, std::shared_ptr<void>> m_members;
};

// Adds "__towatch" to the instance metatable of every class bound to the
// state so far (classes that have it already are left alone).
void installObjectWatch(lua_State* state);
