// The input's script classes "InputButtonValue", "InputCore" (with the
// global "input"), "InputSetup" and "InputCursor"; "InputButton" is in
// input_script_button.cpp. Every object handed out lives in the input
// system, which outlives the Lua state.
#include "input/input_script.h"

#include <cmath>

#include "input/input_actions.h"
#include "input/input_system.h"
#include "input/input_window_service.h"
#include "input/pointer_limit_items.h"
#include "script/lua_binding.h"
#include "script/script_errors.h"
#include "script/script_number.h"

namespace {

// InputCore: lock and unlock act on the one input system whatever object
// they are called on.
const char* coreClassOf(const InputVirtualDevices&) { return "InputCore"; }
// Hands out a pointer to the member itself, so a script that writes through `input.setup` changes
// the live setup and not a copy. The button and cursor getters below work the same way.
InputSetup* coreSetup(InputVirtualDevices& devices) { return &devices.setup; }
InputVirtualButton* coreButton(InputVirtualDevices& devices) { return &devices.buttons; }
InputVirtualPointer* coreCursor(InputVirtualDevices& devices) { return &devices.pointer; }
// The object passed in is ignored and the global system is used, so the call does nothing while no
// input system exists. Unlocking follows the same rule.
void coreLock(InputVirtualDevices&) {
  if (g_input) g_input->setLocked(true);
}
void coreUnlock(InputVirtualDevices&) {
  if (g_input) g_input->setLocked(false);
}

// InputButtonValue: the scripts have always known an entry by this name.
const char* valueClassOf(const InputVirtualButtonValue&) { return "InputButtonSetup"; }
uint32_t valueAction0(const InputVirtualButtonValue& value) { return value.action0; }
uint32_t valueAction1(const InputVirtualButtonValue& value) { return value.action1; }
// The bindings are written to the options as names indexed by the id, so
// an id outside the name table is refused and the binding kept.
void setValueAction0(InputVirtualButtonValue& value, double id) {
  // The check has to come before the cast: converting a negative, non-finite or too large double
  // to uint32_t is undefined in C++. A refused id leaves the old binding in place.
  if (checkScriptInputAction(id, "action0")) value.action0 = uint32_t(id);
}
void setValueAction1(InputVirtualButtonValue& value, double id) {
  if (checkScriptInputAction(id, "action1")) value.action1 = uint32_t(id);
}
// Registered without a setter, so scripts can read the pressed state but cannot assign it.
bool valueDown(const InputVirtualButtonValue& value) { return value.down != 0; }

// InputSetup
const char* setupClassOf(const InputSetup&) { return "InputSetup"; }
float setupHoldLimit(const InputSetup& setup) { return setup.buttonHoldLimit; }
float setupRepeatPeriod(const InputSetup& setup) { return setup.buttonRepeatPeriod; }
// Numbers arrive from Lua as doubles and pass through scriptFloat before they reach the float
// fields, here and in the other setters of this section.
void setSetupHoldLimit(InputSetup& setup, double seconds) {
  setup.buttonHoldLimit = scriptFloat(seconds);
}
void setSetupRepeatPeriod(InputSetup& setup, double seconds) {
  setup.buttonRepeatPeriod = scriptFloat(seconds);
}

// InputCursor
const char* cursorClassOf(const InputVirtualPointer&) { return "InputCursor"; }
void cursorSet(InputVirtualPointer& pointer, double x, double y) {
  pointer.set(scriptFloat(x), scriptFloat(y));
}
void cursorResetLimit(InputVirtualPointer& pointer) { pointer.reset(); }
void cursorSetLimits(InputVirtualPointer& pointer, double minX, double minY, double maxX,
                     double maxY) {
  pointer.setLimits(scriptFloat(minX), scriptFloat(minY), scriptFloat(maxX), scriptFloat(maxY));
}

// The interface item a script passed, through the interface's registry.
// Nil gives null with `ok` set; anything that is not an item is refused.
PointerLimitItem* scriptItem(const luabind::object& value, const char* call, bool& ok) {
  // Set first so that the early return for nil reports success together with its null pointer;
  // only the failure branch below clears it.
  ok = true;
  // Validity is tested before the type, because an object that holds no Lua value has no type to
  // ask for.
  if (!value.is_valid() || luabind::type(value) == LUA_TNIL) return nullptr;
  // Without an input system or a registry no item can be looked up, so `item` stays null and a
  // value other than nil ends in the refusal below.
  PointerLimitItemRegistry* registry = g_input ? g_input->itemRegistry() : nullptr;
  PointerLimitItem* item = nullptr;
  if (registry) {
    lua_State* state = value.interpreter();
    // The registry reads the item from a stack slot, so the value is pushed, addressed by its
    // absolute index (slot 4 if three values were there before) and popped again. The pop keeps
    // the Lua stack balanced for the caller.
    value.push(state);
    item = registry->itemFromScript(state, lua_gettop(state));
    lua_pop(state, 1);
  }
  if (!item) {
    ok = false;
    reportScriptError("%s: expected an interface item or nil", call);
  }
  return item;
}

// `ok` tells two null results apart: nil passes null on to setLimitItem, while a refused value
// skips the call and leaves the current limit item alone. The rotation limit below does the same.
void cursorSetLimitItem(InputVirtualPointer& pointer, const luabind::object& value) {
  bool ok = false;
  PointerLimitItem* item = scriptItem(value, "setLimit", ok);
  if (ok) pointer.setLimitItem(item);
}
void cursorSetRotationLimitItem(InputVirtualPointer& pointer, const luabind::object& value) {
  bool ok = false;
  PointerLimitItem* item = scriptItem(value, "setRotationLimit", ok);
  if (ok) pointer.setRotationLimitItem(item);
}

// Returns the window service's own answer, or false when there is no window. The argument type is
// checked before the window, so a wrong type is reported even in a program without one.
bool cursorSetSystemCursor(InputVirtualPointer&, const luabind::object& name) {
  InputWindowService* window = g_input ? g_input->window() : nullptr;
  // An object without a value counts as nil, which is also what keeps luabind::type from being
  // called on it.
  const int kind = name.is_valid() ? luabind::type(name) : LUA_TNIL;
  if (kind != LUA_TNIL && kind != LUA_TSTRING) {
    return reportScriptError("setSystemCursor: expected a cursor name or nil");
  }
  if (!window) return false;
  const char* text = kind == LUA_TSTRING ? luabind::object_cast<const char*>(name) : nullptr;
  // Nil and an empty string both reach the window as null. The text pointer belongs to the Lua
  // string, which `name` keeps alive until the call returns.
  return window->setSystemCursor(text && *text ? text : nullptr);
}

float cursorX(const InputVirtualPointer& p) { return p.x; }
float cursorY(const InputVirtualPointer& p) { return p.y; }
float cursorMinX(const InputVirtualPointer& p) { return p.minX; }
float cursorMinY(const InputVirtualPointer& p) { return p.minY; }
float cursorMaxX(const InputVirtualPointer& p) { return p.maxX; }
float cursorMaxY(const InputVirtualPointer& p) { return p.maxY; }
// The four bound setters write a single field directly and do not go through setLimits, so x and y
// are not touched here when a bound changes.
void setCursorMinX(InputVirtualPointer& p, double v) { p.minX = scriptFloat(v); }
void setCursorMinY(InputVirtualPointer& p, double v) { p.minY = scriptFloat(v); }
void setCursorMaxX(InputVirtualPointer& p, double v) { p.maxX = scriptFloat(v); }
void setCursorMaxY(InputVirtualPointer& p, double v) { p.maxY = scriptFloat(v); }

}  // namespace

// Accepts whole numbers from 0 to kInputNameCount - 1: 155 passes, while 156, -1, 12.5, NaN and
// infinity are refused. Callers may cast to uint32_t only after a true result.
bool checkScriptInputAction(double value, const char* what) {
  if (std::isfinite(value) && value >= 0.0 && value < double(kInputNameCount) &&
      value == std::trunc(value)) {
    return true;
  }
  return reportScriptError("Can't set %s to input [%g]: valid range is 0..%u", what, value,
                           kInputNameCount - 1);
}

// Registers the classes in steps and sets the global between them. A property may return a type
// that is registered further down, because luabind looks the class up when a script reads the
// property, and by then the whole function has run.
bool InputSystem::registerScript(lua_State* state) {
  using namespace luabind;
  module(state)[class_<InputVirtualButtonValue>("InputButtonValue")
                    .def("classof", &valueClassOf)
                    .property("action0", &valueAction0, &setValueAction0)
                    .property("action1", &valueAction1, &setValueAction1)
                    .property("down", &valueDown),
                class_<InputVirtualDevices>("InputCore")
                    .def("classof", &coreClassOf)
                    .property("setup", &coreSetup)
                    .property("button", &coreButton)
                    .property("cursor", &coreCursor)
                    .def("lock", &coreLock)
                    .def("unlock", &coreUnlock)];
  // Must follow the registration of InputCore, since luabind cannot turn a pointer into a Lua
  // object before it knows the class. A raw pointer is stored, so Lua does not take ownership of
  // the devices.
  if (g_input) globals(state)["input"] = &g_input->virtualDevices();

  module(state)[class_<InputSetup>("InputSetup")
                    .def("classof", &setupClassOf)
                    .property("button_hold_limit", &setupHoldLimit, &setSetupHoldLimit)
                    .property("button_repeat_period", &setupRepeatPeriod, &setSetupRepeatPeriod)];

  // `setLimit` has two overloads told apart by argument count: one argument goes to the item
  // version, four numbers set the bounds. x and y have no setters, so scripts move the cursor
  // through `set`.
  module(state)[class_<InputVirtualPointer>("InputCursor")
                    .def("classof", &cursorClassOf)
                    .def("set", &cursorSet)
                    .def("resetLimit", &cursorResetLimit)
                    .def("setLimit", &cursorSetLimitItem)
                    .def("setLimit", &cursorSetLimits)
                    .def("setRotationLimit", &cursorSetRotationLimitItem)
                    .def("setSystemCursor", &cursorSetSystemCursor)
                    .property("x", &cursorX)
                    .property("y", &cursorY)
                    .property("minX", &cursorMinX, &setCursorMinX)
                    .property("minY", &cursorMinY, &setCursorMinY)
                    .property("maxX", &cursorMaxX, &setCursorMaxX)
                    .property("maxY", &cursorMaxY, &setCursorMaxY)];

  // The `button` property of InputCore hands out an InputVirtualButton, so this class too has to
  // be registered before a script reads `input.button`.
  registerInputButtonScript(state);
  return true;
}
