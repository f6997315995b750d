// Script class "Controller". A script object holds its model's handle and
// finds the controller at every call: a call after the model or its
// controller is gone logs an error and answers false or an empty value.
#include "characters/controller_script.h"

#include <string>

#include "characters/model_controller.h"
#include "core/log.h"
#include "core/vector3.h"
#include "objects/model.h"
#include "objects/model_script.h"
#include "script/lua_binding.h"

namespace {

// Offers walking controllers to Lua as class "Controller". registerControllerScript binds the free
// functions below as its methods and hands over pushControllerObject, which wraps a model in a
// script object. Each bound function except classof looks up the controller anew through
// controller(), which logs and gives null when there is none, and then forwards the call to the
// ModelController. No controller pointer is kept between calls, so a script may hold its object
// longer than the model lives.
struct ControllerScriptObject {
  ObjectHandle handle;

  // The controller, or null with the call's failure logged.
  ModelController* controller(const char* call) const {
    // The handle may be empty or lead to something that is no Model, and the model may have no
    // controller or one of another class. Each case ends as null here and gets the same message
    // below.
    Model* model = handle.isNull() ? nullptr : dynamic_cast<Model*>(handle.get());
    ModelController* controller =
        model ? dynamic_cast<ModelController*>(model->controller()) : nullptr;
    if (!controller) logError("Controller script call [%s]: Controller deleted", call);
    return controller;
  }
};

// Turns a null string into empty text, so the controller methods that take text do not receive
// null from this binding.
const char* textOf(const char* text) { return text ? text : ""; }

const char* classOf(const ControllerScriptObject&) { return "Controller"; }

bool setSpeed(const ControllerScriptObject& object, int index, float value) {
  ModelController* controller = object.controller("setCharacterSpeed");
  // The test before && keeps a null controller from being used and makes the answer false. The
  // other functions that return bool follow the same form.
  return controller && setCharacterSpeed(*controller, index, value);
}

bool isItem(const ControllerScriptObject& object) {
  ModelController* controller = object.controller("isItem");
  // False can mean either that the state is off or that the controller is gone; only the log tells
  // the two apart.
  return controller && controller->isItem();
}
bool isCrouch(const ControllerScriptObject& object) {
  ModelController* controller = object.controller("isCrouch");
  return controller && controller->isCrouch();
}
bool isRun(const ControllerScriptObject& object) {
  ModelController* controller = object.controller("isRun");
  return controller && controller->isRun();
}

void setLimits(const ControllerScriptObject& object, float x, float y, float z) {
  if (ModelController* controller = object.controller("setLimits")) {
    // The script passes three plain numbers, which are packed into a vector here. With no result
    // to return, a missing controller shows only in the log.
    controller->setLimits(Vector3(x, y, z));
  }
}

bool setEvent(const ControllerScriptObject& object, const char* event, const char* handler) {
  ModelController* controller = object.controller("setEvent");
  // A handler given as null arrives as empty text, so the controller cannot tell it from an empty
  // handler name.
  return controller && controller->setEvent(textOf(event), textOf(handler));
}

bool stay(const ControllerScriptObject& object) {
  ModelController* controller = object.controller("stay");
  return controller && controller->stay();
}

bool go2waypoint(const ControllerScriptObject& object, const char* waypoint) {
  ModelController* controller = object.controller("go2waypoint");
  // The second argument is fixed at false; scripts have no way to choose it. The same holds for
  // go2trajectory below.
  return controller && controller->go2waypoint(textOf(waypoint), false);
}

bool go2trajectory(const ControllerScriptObject& object, const char* waypoint) {
  ModelController* controller = object.controller("go2trajectory");
  return controller && controller->go2trajectory(textOf(waypoint), false);
}

bool follow2model(const ControllerScriptObject& object, const char* name, float nearDistance,
                  float farDistance) {
  ModelController* controller = object.controller("follow2model");
  // The distances are passed on as the script gave them, near before far, so a script must keep
  // that order.
  return controller && controller->follow2model(textOf(name), nearDistance, farDistance);
}

std::string getState(const ControllerScriptObject& object, const char* attribute) {
  ModelController* controller = object.controller("getState");
  // The text is returned by value, so it stays usable after the controller is gone. A missing
  // controller gives an empty one.
  return controller ? controller->getState(textOf(attribute)) : std::string();
}

void setCrouch(const ControllerScriptObject& object, bool on) {
  // The pointer is declared in the condition, so the setter runs only when the lookup succeeded;
  // the other setters and flips do the same.
  if (ModelController* controller = object.controller("setCrouch")) controller->setCrouch(on);
}
void flipCrouch(const ControllerScriptObject& object) {
  // The flip is left to the controller as one call, so the binding keeps no copy of the state and
  // needs no isCrouch lookup first.
  if (ModelController* controller = object.controller("flipCrouch")) controller->flipCrouch();
}
void setItem(const ControllerScriptObject& object, bool on) {
  if (ModelController* controller = object.controller("setItem")) controller->setItem(on);
}
void flipItem(const ControllerScriptObject& object) {
  if (ModelController* controller = object.controller("flipItem")) controller->flipItem();
}
void setRun(const ControllerScriptObject& object, bool on) {
  if (ModelController* controller = object.controller("setRun")) controller->setRun(on);
}
void flipRun(const ControllerScriptObject& object) {
  if (ModelController* controller = object.controller("flipRun")) controller->flipRun();
}

void pushControllerObject(lua_State* state, Model& model) {
  // Only a handle goes into the script object. Whether the model has a controller is not checked
  // here; a missing one is reported at the first call made on the object.
  luabind::object(state, ControllerScriptObject{ObjectHandle(&model)}).push(state);
}

}  // namespace

void registerControllerScript(lua_State* state) {
  using namespace luabind;
  // The quoted names are what scripts call, so changing one breaks the scripts that use it, while
  // the C++ functions can be renamed freely, as setSpeed shows. The same names are repeated in the
  // controller() lookups for the log and should be kept in step.
  module(state)[class_<ControllerScriptObject>("Controller")
                    .def("classof", &classOf)
                    .def("setCharacterSpeed", &setSpeed)
                    .def("isItem", &isItem)
                    .def("isCrouch", &isCrouch)
                    .def("isRun", &isRun)
                    .def("setLimits", &setLimits)
                    .def("setEvent", &setEvent)
                    .def("stay", &stay)
                    .def("go2waypoint", &go2waypoint)
                    .def("go2trajectory", &go2trajectory)
                    .def("follow2model", &follow2model)
                    .def("getState", &getState)
                    .def("setCrouch", &setCrouch)
                    .def("flipCrouch", &flipCrouch)
                    .def("setItem", &setItem)
                    .def("flipItem", &flipItem)
                    .def("setRun", &setRun)
                    .def("flipRun", &flipRun)];
  // Comes after the class is registered, because luabind can only push objects of a class it
  // already knows in that state.
  setControllerScriptPusher(&pushControllerObject);
}
