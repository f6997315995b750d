// The vocabulary of physical inputs: `INPUT_ACTIONS`, the ids of every mouse,
// joystick and keyboard input the game understands, the three device-input
// tables that map a device's data offsets to them, and the input-name table
// whose names the bindings use.
#pragma once

#include <cstdint>

#include "platform/dinput.h"

enum INPUT_ACTIONS : uint32_t {
  INPUT_MOUSE_X = 0,
  INPUT_MOUSE_Y = 1,
  INPUT_JOY_X = 2,
  INPUT_JOY_Y = 3,
  INPUT_SCROLL = 4,  // the mouse wheel and the joystick's first slider
  INPUT_MBTN0 = 6,   // .. INPUT_MBTN0 + 4
  INPUT_JOY0 = 12,   // .. INPUT_JOY0 + 31
  INPUT_KEY_0 = 46,  // .. 55
  INPUT_KEY_A = 57,  // .. 82
  INPUT_KEY_D = 60,
  INPUT_KEY_S = 75,
  INPUT_KEY_W = 79,
  INPUT_NUMLOCK = 84,
  INPUT_GRAY_ENTER = 89,
  INPUT_GRAY0 = 91,  // .. 100
  INPUT_ESC = 102,
  INPUT_F1 = 103,  // .. 114
  INPUT_F4 = 106,
  INPUT_UP_ARROW = 118,
  INPUT_DOWN_ARROW = 119,
  INPUT_LEFT_ARROW = 120,
  INPUT_RIGHT_ARROW = 121,
  INPUT_PGUP = 127,
  INPUT_PGDN = 128,
  INPUT_SPACE = 132,
  INPUT_RETURN = 133,
  INPUT_LCONTROL = 135,
  INPUT_LALT = 136,
  INPUT_LSHIFT = 137,
  INPUT_RCONTROL = 139,
  INPUT_RALT = 140,
  INPUT_RSHIFT = 141,
  INPUT_KEY_LBRACKET = 146,
  INPUT_KEY_RBRACKET = 147,
  INPUT_KEY_SLASH = 153,
  INPUT_NONE = 154,       // the value of an unbound binding
  INPUT_UNDEFINED = 155,  // a name the options may hold; no device sends it
};

// Ids 0..4 are axes, the ids above are buttons and keys.
constexpr uint32_t kLastAxisInput = INPUT_SCROLL;
constexpr uint32_t kInputNameCount = 156;

// The device kinds of the device layer: the low byte of the device type,
// 0x12 .. 0x16, in that order.
enum InputDeviceKind : uint32_t {
  INPUT_DEVICE_MOUSE = 0,
  INPUT_DEVICE_KEYBOARD = 1,
  INPUT_DEVICE_JOYSTICK = 2,
  INPUT_DEVICE_GAMEPAD = 3,
  INPUT_DEVICE_DRIVING = 4,
};

// A device-input table: action records whose application data is the input
// id, whose semantic is the data offset and whose action name is the input's
// name.
struct DeviceInputTable {
  const platform::DIACTIONA* records;
  int count;
};
const DeviceInputTable& mouseInputTable();     // 8 records
const DeviceInputTable& joystickInputTable();  // 35 records
const DeviceInputTable& keyboardInputTable();  // 102 records

// The id of the first record of the kind's table at that offset; INPUT_NONE
// when none matches or the kind has no table.
uint32_t inputIdFromDeviceOffset(uint32_t kind, uint32_t offset);

// The 156 names indexed by id: "-- Undefined --" for ids without an input,
// "NONE" and "UNDEFINED" for the last two. Built on first use.
const char* const* inputNames();
// "undefined" above 153, else the name of the id.
const char* inputNameOf(uint32_t id);
