// Script class "Light". A script keeps a light by its handle, resolved at
// every call, so a light deleted while a script holds it is a logged miss
// instead of freed memory.
#include "objects/light_script.h"

#include "objects/light.h"
#include "script/lua_binding.h"

namespace {

struct LightScriptObject {
  ObjectHandle handle;

  Light* light() const { return dynamic_cast<Light*>(handle.get()); }
};

const char* lightClassOf(const LightScriptObject&) { return "Light"; }

// The number the scripts pass is not used.
void lightHide(LightScriptObject& object, float) {
  if (Light* light = object.light()) light->setActive(false);
}

void lightShow(LightScriptObject& object, float) {
  if (Light* light = object.light()) light->setActive(true);
}

}  // namespace

void registerLightScript(lua_State* state) {
  using namespace luabind;
  module(state)[class_<LightScriptObject>("Light")
                    .def("classof", &lightClassOf)
                    .def("hide", &lightHide)
                    .def("show", &lightShow)];
}

void pushLightScriptObject(lua_State* state, Light* light) {
  if (!light) {
    lua_pushnil(state);
    return;
  }
  LightScriptObject object;
  object.handle = ObjectHandle(light);
  luabind::object(state, object).push(state);
}
