// The registrar: opens the binding layer on a new Lua state and runs the
// registration of every subsystem's script classes, in a fixed order.
#include "script/lua_binding.h"
#include "script/script_bindings.h"
#include "script/script_world.h"

ScriptBindings::ScriptBindings() : m_world(std::make_unique<ScriptWorld>()) {}

ScriptBindings::~ScriptBindings() = default;

void ScriptBindings::registerAll(lua_State* state) {
  if (m_trace) m_trace(1, "binding layer");
  luabind::open(state);
  for (const ScriptClassRegistration& step : m_steps) {
    if (m_trace) m_trace(step.step, step.name);
    step.registerClasses(state, *this);
    installObjectWatch(state);
    if (m_check) m_check(step.step, step.name, state);
  }
}

void ScriptBindings::installErrorHandler(int (*handler)(lua_State*)) {
  luabind::set_pcall_callback(handler);
}
