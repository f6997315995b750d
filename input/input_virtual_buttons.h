// The 60 virtual buttons of the game: their ids and names, the behaviour
// flags each button gets with the default bindings, and one button's entry
// (its two bindings, flags and timing state).
#pragma once

#include <cstdint>

enum INPUT_VIRTUAL_BUTTONS : uint32_t {
  BTN_SPECIAL0 = 0,
  BTN_SPECIAL1 = 1,
  BTN_ACTION = 2,
  BTN_FORWARD = 3,
  BTN_BACK = 4,
  BTN_LEFT = 5,
  BTN_RIGHT = 6,
  BTN_JUMP = 7,
  BTN_HINT = 8,
  BTN_SWITCHMOVE = 9,
  BTN_SWITCHSTANCE = 10,
  BTN_SWITCHCAMERA = 11,
  BTN_ALWAYSRUN = 12,
  BTN_AUTOMOVE = 13,
  BTN_NEXTITEM = 14,
  BTN_PREVITEM = 15,
  BTN_SCROLLUP = 16,
  BTN_SCROLLDOWN = 17,
  BTN_MAINMENU = 18,
  BTN_GAMEMENU = 19,
  BTN_GAMEMENUINVENTORY = 20,
  BTN_GAMEMENUDIALOG = 21,
  BTN_GAMEMENUREPORTS = 22,
  BTN_GAMEMENUDOCUMENTS = 23,
  BTN_GAMEMENUMAPS = 24,
  BTN_QSAVE = 25,
  BTN_QLOAD = 26,
  BTN_PAUSE = 27,
  BTN_HOT1 = 28,  // .. BTN_HOT1 + 8
  BTN_DBG0 = 37,  // .. BTN_DBG0 + 9
  BTN_F1 = 47,    // .. BTN_F1 + 11
  BTN_QUIT = 59,
};
constexpr int kVirtualButtonCount = 60;

// Behaviour flags of a button entry.
enum ButtonFlags : uint16_t {
  BUTTON_FIRE_ON_PRESS = 0x01,
  BUTTON_FIRE_ON_RELEASE = 0x02,
  BUTTON_REPEAT = 0x04,
  BUTTON_DOWN_CODE = 0x08,
  BUTTON_UP_CODE = 0x10,
  BUTTON_FIRE_ON_SHORT = 0x20,
  BUTTON_DOUBLE_CLICK = 0x40,
  BUTTON_HOLD = 0x80,
  BUTTON_STORED_ONLY = 0x100,  // kept in the entry, read by nothing
};

// "special0" .. "quit"; null outside 0..59.
const char* virtualButtonName(uint32_t button);
// The flags the default bindings give the button; 0 outside 0..59.
uint16_t virtualButtonFlags(uint32_t button);

// One button's entry. A new entry is unbound (both bindings 154).
struct InputVirtualButtonValue {
  uint32_t action0 = 154;
  uint32_t action1 = 154;
  uint16_t flags = 0;
  uint8_t holdFired = 0;
  uint8_t down = 0;
  double lastClickTime = 0.0;  // seconds of the unscaled real-time clock; 0 none
  double pressTime = 0.0;

  bool isBound() const { return action0 != 154 || action1 != 154; }
  bool boundTo(uint32_t id) const { return action0 == id || action1 == id; }
  // The down and hold-fired bytes and both times.
  void clearTransient() {
    holdFired = 0;
    down = 0;
    lastClickTime = 0.0;
    pressTime = 0.0;
  }
};
