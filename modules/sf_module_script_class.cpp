// The "SFModule" class as scripts see it; for now only its class name.
#include "modules/sf_module_script_class.h"

#include "modules/sf_module_script.h"
#include "modules/zelk_sf_layer.h"
#include "script/lua_binding.h"

namespace {

const char* sfModuleClassOf(const SFModuleScript&) { return "SFModule"; }

}  // namespace

void registerSfModuleScriptClass(lua_State* state) {
  using namespace luabind;
  module(state)[class_<SFModuleScript>("SFModule").def("classof", &sfModuleClassOf)];
  registerSfLayerScriptClass(state);
}

int pushSfModuleScript(lua_State* state, SFModuleScript* module) {
  if (!module) {
    lua_pushnil(state);
    return 1;
  }
  luabind::object(state, module).push(state);
  return 1;
}
