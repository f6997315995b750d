// "Trigger": the scripts' view of the current scene's trigger set. The
// handler names live in the script bindings' object, which the script
// engine saves with its state.
#include "world/scene_trigger_script.h"

#include <string>

#include "core/log.h"
#include "script/lua_binding.h"
#include "script/script_bindings.h"
#include "world/scene.h"
#include "world/scene_triggers.h"

namespace {

// The trigger control of the current scene's trigger of that name, or null.
TriggerControl* sceneTriggerControl(const char* name) {
  Scene* scene = currentScene();
  GameObject* object = scene && name ? scene->triggers().findObject(name) : nullptr;
  return dynamic_cast<TriggerControl*>(object);
}

const char* sceneTriggerClassOf(const TriggersScriptObject&) { return "Trigger"; }

bool sceneTriggerEnable(TriggersScriptObject&, const char* name, bool flag) {
  TriggerControl* trigger = sceneTriggerControl(name);
  if (!trigger) return logScriptError(" Can't find trigger with name [%s]", name ? name : "");
  return trigger->enable(flag);
}

bool sceneTriggerTest(TriggersScriptObject&, const char* name) {
  return sceneTriggerControl(name) != nullptr;
}

int sceneTriggerCount(TriggersScriptObject&, const char* name) {
  TriggerControl* trigger = sceneTriggerControl(name);
  if (!trigger) {
    logScriptError(" Can't find trigger with name [%s]", name ? name : "");
    return 0;
  }
  return trigger->count();
}

}  // namespace

void registerTriggerScriptClass(lua_State* state, TriggersScriptObject& triggers) {
  using namespace luabind;
  module(state)[class_<TriggersScriptObject>("Trigger")
                    .def("classof", &sceneTriggerClassOf)
                    .def_readwrite("onEnter", &TriggersScriptObject::onEnter)
                    .def_readwrite("onLeave", &TriggersScriptObject::onLeave)
                    .def("enable", &sceneTriggerEnable)
                    .def("test", &sceneTriggerTest)
                    .def("count", &sceneTriggerCount)];
  globals(state)["trigger"] = &triggers;
}
