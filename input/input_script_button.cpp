// Script class "InputButton": the button constants, the 65 handler names
// the scripts store, the key capture, the names of inputs, the button
// entries, and the crouch and held-item calls of the main character.
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "input/input_actions.h"
#include "input/input_script.h"
#include "input/input_services.h"
#include "input/input_virtual_button.h"
#include "script/lua_binding.h"
#include "script/script_errors.h"

namespace {

// A saved game refuses longer names, so longer ones are never stored.
constexpr size_t kHandlerNameMax = InputVirtualButton::kSavedNameMax;

const char* buttonClassOf(const InputVirtualButton&) { return "InputButton"; }

// The accessors luabind calls for a property receive no index, so the handler number is a template
// argument and each handler gets its own getter and setter.
template <int Handler>
std::string handlerGet(const InputVirtualButton& buttons) {
  return buttons.handlers[Handler];
}

// Nil clears the handler. A value of another type or a name that is too long is reported and the
// stored name stays as it was.
template <int Handler>
void handlerSet(InputVirtualButton& buttons, const luabind::object& value) {
  const int kind = value.is_valid() ? luabind::type(value) : LUA_TNIL;
  if (kind == LUA_TNIL) {
    buttons.handlers[Handler].clear();
    return;
  }
  // The test is on the actual Lua type, so a number is refused even though Lua itself would
  // convert it to a string.
  if (kind != LUA_TSTRING) {
    reportScriptError("Can't set button handler [%s]: expected a function name",
                      buttonHandlerName(Handler));
    return;
  }
  std::string name = luabind::object_cast<std::string>(value);
  // The limit is inclusive: a name of exactly kHandlerNameMax bytes is still stored.
  if (name.size() > kHandlerNameMax) {
    reportScriptError("Can't set button handler [%s]: name longer than %zu characters",
                      buttonHandlerName(Handler), kHandlerNameMax);
    return;
  }
  buttons.handlers[Handler] = std::move(name);
}

// Expands to one property call per index, in ascending order: index 0 registers
// buttonHandlerName(0) with handlerGet<0> and handlerSet<0>, and so on up to HANDLER_COUNT - 1.
template <int... Handlers>
void addHandlers(luabind::class_<InputVirtualButton>& cls,
                 std::integer_sequence<int, Handlers...>) {
  // Through void: luabind gives scopes a comma operator of its own.
  (static_cast<void>(
       cls.property(buttonHandlerName(Handlers), &handlerGet<Handlers>, &handlerSet<Handlers>)),
   ...);
}

uint32_t caughtInput(const InputVirtualButton& buttons) { return buttons.capturedInput; }
// Lets a script overwrite the caught input, under the same id check as the bindings; a refused id
// keeps the earlier value.
void setCaughtInput(InputVirtualButton& buttons, double id) {
  if (checkScriptInputAction(id, "catchedButton")) buttons.capturedInput = uint32_t(id);
}
// Only raises the capture flag and returns at once. The caught input is not reset here, so
// `catchedButton` still reads the earlier value right after this call.
void doCatch(InputVirtualButton& buttons) { buttons.capture = 1; }

const char* nameOfInput(const InputVirtualButton&, double id) {
  // Whatever is not an input id is no name either.
  if (!std::isfinite(id) || id < 0.0 || id >= double(INPUT_NONE)) return inputNameOf(INPUT_NONE);
  return inputNameOf(uint32_t(id));
}

// An id outside 0..kVirtualButtonCount - 1 is logged and answered with an empty object. Fractions
// are cut off, so 3.9 selects entry 3.
luabind::object buttonEntry(lua_State* state, InputVirtualButton& buttons, double id) {
  if (!std::isfinite(id) || id < 0.0 || id >= double(kVirtualButtonCount)) {
    reportScriptError("getButtonValue: Button Id out of index");
    return luabind::object();
  }
  // Wraps a pointer to the entry in the array, so a script that sets `action0` on the result
  // rebinds the button in place.
  return luabind::object(state, &buttons.entries[int(id)]);
}

// The four calls from here on ignore the button object and act on the main character's controller.
// It is asked for anew each time, because it can be null, in which case nothing happens.
void switchCrouch(InputVirtualButton&) {
  if (InputModelController* controller = inputMainController()) controller->flipCrouch();
}
void setCrouch(InputVirtualButton&, bool on) {
  if (InputModelController* controller = inputMainController()) controller->setCrouch(on);
}
void switchItem(InputVirtualButton&) {
  if (InputModelController* controller = inputMainController()) controller->flipItem();
}
void setItem(InputVirtualButton&, bool on) {
  if (InputModelController* controller = inputMainController()) controller->setItem(on);
}

// The constants name the buttons as the scripts know them; jump (7) has
// none.
const std::vector<std::pair<std::string, int>>& buttonConstants() {
  // Built once, on the first call, and kept for the life of the program, so the c_str pointers
  // given to luabind at registration stay valid.
  static const std::vector<std::pair<std::string, int>> constants = [] {
    std::vector<std::pair<std::string, int>> c = {
        {"btnSpecial0", BTN_SPECIAL0},
        {"btnSpecial1", BTN_SPECIAL1},
        {"btnAction", BTN_ACTION},
        {"btnMoveFw", BTN_FORWARD},
        {"btnMoveBk", BTN_BACK},
        {"btnMoveLf", BTN_LEFT},
        {"btnMoveRt", BTN_RIGHT},
        {"btnHint", BTN_HINT},
        {"btnSetMoveMode", BTN_SWITCHMOVE},
        {"btnCrouch", BTN_SWITCHSTANCE},
        {"btnCamera", BTN_SWITCHCAMERA},
        {"btnAlwaysRun", BTN_ALWAYSRUN},
        {"btnAutoMove", BTN_AUTOMOVE},
        {"btnNextItem", BTN_NEXTITEM},
        {"btnPrevItem", BTN_PREVITEM},
        {"btnScrollUp", BTN_SCROLLUP},
        {"btnScrollDown", BTN_SCROLLDOWN},
        {"btnMainMenu", BTN_MAINMENU},
        {"btnGameMenu", BTN_GAMEMENU},
        {"btnGameMenuInventory", BTN_GAMEMENUINVENTORY},
        {"btnGameMenuDialog", BTN_GAMEMENUDIALOG},
        {"btnGameMenuReports", BTN_GAMEMENUREPORTS},
        {"btnGameMenuDocuments", BTN_GAMEMENUDOCUMENTS},
        {"btnGameMenuMaps", BTN_GAMEMENUMAPS},
        {"btnQuickSave", BTN_QSAVE},
        {"btnQuickLoad", BTN_QLOAD},
        {"btnPause", BTN_PAUSE},
    };
    // These loops rely on each group's ids being consecutive. Hot keys and F keys are named from 1
    // and debug buttons from 0: i = 0 gives btnHotKey1, btnDebug0 and btnF1, each at the first id
    // of its group.
    for (int i = 0; i < 9; ++i) c.push_back({"btnHotKey" + std::to_string(i + 1), BTN_HOT1 + i});
    for (int i = 0; i < 10; ++i) c.push_back({"btnDebug" + std::to_string(i), BTN_DBG0 + i});
    for (int i = 0; i < 12; ++i) c.push_back({"btnF" + std::to_string(i + 1), BTN_F1 + i});
    c.push_back({"btnQuitGame", BTN_QUIT});
    return c;
  }();
  return constants;
}

}  // namespace

// The class is assembled in a local object because handlers and constants come from lists and
// cannot be written as one chained expression.
void registerInputButtonScript(lua_State* state) {
  using namespace luabind;
  class_<InputVirtualButton> cls("InputButton");
  cls.def("classof", &buttonClassOf);
  addHandlers(cls, std::make_integer_sequence<int, HANDLER_COUNT>());
  cls.property("catchedButton", &caughtInput, &setCaughtInput)
      .def("doCatch", &doCatch)
      .def("getName", &nameOfInput)
      .def("get", &buttonEntry)
      .def("switchCrouch", &switchCrouch)
      .def("setCrouch", &setCrouch)
      .def("switchItem", &switchItem)
      .def("setItem", &setItem);
  value_vector constants;
  for (const auto& c : buttonConstants()) constants.push_back(value(c.first.c_str(), c.second));
  // Scripts read these as fields of the class, such as `InputButton.btnAction`; luabind does not
  // use the enum's own name.
  cls.enum_("constants")[constants];
  // This is what puts the class into the Lua state, so members have to be added before it.
  module(state)[cls];
}
