// Script class "World": the S_EVENT globals, the class with its members
// bound so far, and the global "world".
#include "script/lua_binding.h"
#include "script/script_world.h"

namespace {

const char* worldClassOf(const ScriptWorld&) { return "World"; }

}  // namespace

void registerWorldScriptClasses(lua_State* state, ScriptWorld& world) {
  luabind::object globals = luabind::globals(state);
  for (int event = 0; event < S_EVENT_COUNT; ++event) globals[scriptEventName(event)] = event;
  luabind::module(state)[luabind::class_<ScriptWorld>("World")
                             .def("classof", &worldClassOf)
                             .def("quitGame", &ScriptWorld::quitGame)];
  globals["world"] = &world;
}

void pushScriptWorld(lua_State* state, void* world) {
  luabind::object(state, static_cast<ScriptWorld*>(world)).push(state);
}
