// The registrar: opens the binding layer on a new Lua state and runs the
// registration of every subsystem's script classes, in a fixed order.
#include "script/lua_binding.h"
#include "script/script_bindings.h"
#include "script/script_variables.h"
#include "script/script_world.h"
#include "script/timer_core.h"

void registerTimerScriptClasses(lua_State* state);

ScriptBindings::ScriptBindings() : m_world(std::make_unique<ScriptWorld>()) {}

ScriptBindings::~ScriptBindings() = default;

void ScriptBindings::registerAll(lua_State* state) {
  luabind::open(state);
  // The S_EVENT globals come first: every later registration may use them.
  registerWorldScriptClasses(state, *m_world);
  // Screen actions, dialogs, particles and the 2D interface register here.
  registerTimerScriptClasses(state);
  // Input, the game core, the options and quests register here.
  if (g_scriptVariables) g_scriptVariables->registerScript(state);
  // Models, sprites, lights, controllers, colours, sound, fade envelopes,
  // interface modules, triggers, animations, morphs and intersection volumes
  // follow.
}

void ScriptBindings::installErrorHandler(int (*handler)(lua_State*)) {
  luabind::set_pcall_callback(handler);
}
