#include "app/script_class_registrar.h"

#include "script/blender_script.h"
#include "script/color_script.h"
#include "script/script_variables.h"
#include "script/script_world.h"
#include "script/timer_core.h"

std::vector<ScriptClassRegistration> scriptClassRegistrations() {
  return {
      // The S_EVENT globals come first: every later registration may use them.
      {"World", [](lua_State* state, ScriptBindings& bindings) {
         registerWorldScriptClasses(state, bindings.world());
       }},
      // Screen actions, dialogs, particles and the 2D interface come here.
      {"Timer", [](lua_State* state, ScriptBindings&) { registerTimerScriptClasses(state); }},
      // Input, the game core, the options and quests come here.
      {"Variable", [](lua_State* state, ScriptBindings&) {
         if (g_scriptVariables) g_scriptVariables->registerScript(state);
       }},
      // Models, sprites, lights and controllers come here.
      {"Color", [](lua_State* state, ScriptBindings&) { registerColor(state); }},
      // Sound comes here.
      {"Blender", [](lua_State* state, ScriptBindings&) { registerBlender(state); }},
      // Interface modules, triggers, animations, morphs and intersection
      // volumes follow.
  };
}
