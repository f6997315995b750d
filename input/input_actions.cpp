/*
 * Maps device data offsets to input ids, and ids to the names that bindings are written with.
 * Three constant tables hold one record per input with its id, offset and name. A record read from
 * a device goes through inputIdFromDeviceOffset, which searches the table of the device's kind,
 * and the name array is filled from the same tables on first use. One table row therefore serves
 * both directions, and its id must stay below INPUT_NONE.
 */
#include "input/input_actions.h"

namespace {

using platform::DIACTIONA;

constexpr DIACTIONA key(uint32_t id, uint32_t offset, const char* name) {
  // Action flags 0x10 on every record, as the tables were made for an
  // action map; only the id, the offset and the name are read.
  return DIACTIONA{id, offset, 0x10, name, platform::GUID{}, 0, 0};
}

// The offsets are those of c_dfDIMouse, the format setUp gives a mouse. Button ids count up from
// 6, so MBTN4 has id 10.
const DIACTIONA kMouse[] = {
    key(INPUT_MOUSE_X, platform::DIMOFS_X, "--Mouse X-axis"),
    key(INPUT_MOUSE_Y, platform::DIMOFS_Y, "--Mouse Y-axis"),
    key(INPUT_SCROLL, platform::DIMOFS_Z, "--Mouse Scroll-axis"),
    key(INPUT_MBTN0 + 0, platform::DIMOFS_BUTTON0 + 0, "MBTN0"),
    key(INPUT_MBTN0 + 1, platform::DIMOFS_BUTTON0 + 1, "MBTN1"),
    key(INPUT_MBTN0 + 2, platform::DIMOFS_BUTTON0 + 2, "MBTN2"),
    key(INPUT_MBTN0 + 3, platform::DIMOFS_BUTTON0 + 3, "MBTN3"),
    key(INPUT_MBTN0 + 4, platform::DIMOFS_BUTTON0 + 4, "MBTN4"),
};

// Needs a literal number, because #n also makes the name: JOY(7) becomes id 19, the offset of
// button 7 and the name "JOY7".
#define JOY(n) key(INPUT_JOY0 + (n), platform::DIJOFS_BUTTON0 + (n), "JOY" #n)
// The first slider shares INPUT_SCROLL with the mouse wheel, so both take the same branch in
// InputDevice::take.
const DIACTIONA kJoystick[] = {
    key(INPUT_JOY_X, platform::DIJOFS_X, "--Joystick X-axis"),
    key(INPUT_JOY_Y, platform::DIJOFS_Y, "--Joystick Y-axis"),
    key(INPUT_SCROLL, platform::DIJOFS_SLIDER0, "--Mouse Scroll-axis"),
    JOY(0),  JOY(1),  JOY(2),  JOY(3),  JOY(4),  JOY(5),  JOY(6),  JOY(7),
    JOY(8),  JOY(9),  JOY(10), JOY(11), JOY(12), JOY(13), JOY(14), JOY(15),
    JOY(16), JOY(17), JOY(18), JOY(19), JOY(20), JOY(21), JOY(22), JOY(23),
    JOY(24), JOY(25), JOY(26), JOY(27), JOY(28), JOY(29), JOY(30), JOY(31),
};
#undef JOY

using namespace platform;
// With c_dfDIKeyboard the offset of a key is its DIK code. The codes run on from the 1 key to the
// 9 key and from F1 to F10, hence the sums; the 0 key, F11 and F12 need their own constants. The
// ids are plain numbers that must agree with INPUT_ACTIONS. Bindings are stored by name, so a
// changed string no longer matches options saved with the old one. Row order is free, as the
// lookup searches by offset.
const DIACTIONA kKeyboard[] = {
    key(46, DIK_0, "KEY_0"),
    key(47, DIK_1 + 0, "KEY_1"),
    key(48, DIK_1 + 1, "KEY_2"),
    key(49, DIK_1 + 2, "KEY_3"),
    key(50, DIK_1 + 3, "KEY_4"),
    key(51, DIK_1 + 4, "KEY_5"),
    key(52, DIK_1 + 5, "KEY_6"),
    key(53, DIK_1 + 6, "KEY_7"),
    key(54, DIK_1 + 7, "KEY_8"),
    key(55, DIK_1 + 8, "KEY_9"),
    key(57, DIK_A, "KEY_A"),
    key(58, DIK_B, "KEY_B"),
    key(59, DIK_C, "KEY_C"),
    key(60, DIK_D, "KEY_D"),
    key(61, DIK_E, "KEY_E"),
    key(62, DIK_F, "KEY_F"),
    key(63, DIK_G, "KEY_G"),
    key(64, DIK_H, "KEY_H"),
    key(65, DIK_I, "KEY_I"),
    key(66, DIK_J, "KEY_J"),
    key(67, DIK_K, "KEY_K"),
    key(68, DIK_L, "KEY_L"),
    key(69, DIK_M, "KEY_M"),
    key(70, DIK_N, "KEY_N"),
    key(71, DIK_O, "KEY_O"),
    key(72, DIK_P, "KEY_P"),
    key(73, DIK_Q, "KEY_Q"),
    key(74, DIK_R, "KEY_R"),
    key(75, DIK_S, "KEY_S"),
    key(76, DIK_T, "KEY_T"),
    key(77, DIK_U, "KEY_U"),
    key(78, DIK_V, "KEY_V"),
    key(79, DIK_W, "KEY_W"),
    key(80, DIK_X, "KEY_X"),
    key(81, DIK_Y, "KEY_Y"),
    key(82, DIK_Z, "KEY_Z"),
    key(84, DIK_NUMLOCK, "NumLock"),
    key(85, DIK_DIVIDE, "GrayDivide"),
    key(86, DIK_MULTIPLY, "GrayMult"),
    key(87, DIK_SUBTRACT, "GrayMinus"),
    key(88, DIK_ADD, "GrayPlus"),
    key(89, DIK_NUMPADENTER, "GrayEnter"),
    key(90, DIK_DECIMAL, "GrayDot"),
    key(91, DIK_NUMPAD0, "Gray0"),
    key(92, DIK_NUMPAD1, "Gray1"),
    key(93, DIK_NUMPAD2, "Gray2"),
    key(94, DIK_NUMPAD3, "Gray3"),
    key(95, DIK_NUMPAD4, "Gray4"),
    key(96, DIK_NUMPAD5, "Gray5"),
    key(97, DIK_NUMPAD6, "Gray6"),
    key(98, DIK_NUMPAD7, "Gray7"),
    key(99, DIK_NUMPAD8, "Gray8"),
    key(100, DIK_NUMPAD9, "Gray9"),
    key(102, DIK_ESCAPE, "Esc"),
    key(103, DIK_F1, "F1"),
    key(104, DIK_F1 + 1, "F2"),
    key(105, DIK_F1 + 2, "F3"),
    key(106, DIK_F1 + 3, "F4"),
    key(107, DIK_F1 + 4, "F5"),
    key(108, DIK_F1 + 5, "F6"),
    key(109, DIK_F1 + 6, "F7"),
    key(110, DIK_F1 + 7, "F8"),
    key(111, DIK_F1 + 8, "F9"),
    key(112, DIK_F1 + 9, "F10"),
    key(113, DIK_F11, "F11"),
    key(114, DIK_F12, "F12"),
    key(115, DIK_SCROLL, "ScrollLock"),
    key(116, DIK_PAUSE, "Pause"),
    key(121, DIK_RIGHT, "RightArrow"),
    key(120, DIK_LEFT, "LeftArrow"),
    key(118, DIK_UP, "UpArrow"),
    key(119, DIK_DOWN, "DownArrow"),
    key(123, DIK_INSERT, "INSERT"),
    key(124, DIK_DELETE, "DELETE"),
    key(125, DIK_HOME, "HOME"),
    key(126, DIK_END, "END"),
    key(127, DIK_PRIOR, "PGUP"),
    key(128, DIK_NEXT, "PGDN"),
    key(129, DIK_GRAVE, "GRAVE"),
    key(130, DIK_TAB, "TAB"),
    key(131, DIK_CAPITAL, "CAPSLOCK"),
    key(132, DIK_SPACE, "SPACE"),
    key(133, DIK_RETURN, "RETURN"),
    key(134, DIK_BACK, "BACKSPACE"),
    key(135, DIK_LCONTROL, "LCONTROL"),
    key(136, DIK_LMENU, "LALT"),
    key(137, DIK_LSHIFT, "LSHIFT"),
    key(138, DIK_LWIN, "LWIN"),
    key(139, DIK_RCONTROL, "RCONTROL"),
    key(140, DIK_RMENU, "RALT"),
    key(141, DIK_RSHIFT, "RSHIFT"),
    key(142, DIK_RWIN, "RWIN"),
    key(144, DIK_MINUS, "MINUS"),
    key(145, DIK_EQUALS, "EQUALS"),
    key(146, DIK_LBRACKET, "KEY_LBracket"),
    key(147, DIK_RBRACKET, "KEY_RBracket"),
    key(148, DIK_SEMICOLON, "KEY_Semicolon"),
    key(149, DIK_APOSTROPHE, "KEY_Apostrophe"),
    key(150, DIK_BACKSLASH, "KEY_BackSlash"),
    key(151, DIK_COMMA, "KEY_Comma"),
    key(152, DIK_PERIOD, "KEY_Period"),
    key(153, DIK_SLASH, "KEY_Slash"),
};

// Indexed by InputDeviceKind: mouse 0, keyboard 1, joystick 2. The accessors and
// inputIdFromDeviceOffset rely on this order.
const DeviceInputTable kTables[] = {
    {kMouse, int(sizeof kMouse / sizeof kMouse[0])},
    {kKeyboard, int(sizeof kKeyboard / sizeof kKeyboard[0])},
    {kJoystick, int(sizeof kJoystick / sizeof kJoystick[0])},
};

// Sets all 156 entries: the loop covers 0 to 153, gaps such as 56 and 83 keep the undefined text,
// and the last two are set by hand. A row with an id of 156 or more would write past the array.
struct NameTable {
  const char* names[kInputNameCount];
  NameTable() {
    for (uint32_t i = 0; i < INPUT_NONE; ++i) names[i] = "-- Undefined --";
    // Mouse, then joystick, then keyboard: a later table names an id that
    // an earlier one named too.
    for (const DeviceInputTable* t : {&kTables[0], &kTables[2], &kTables[1]}) {
      for (int i = 0; i < t->count; ++i) names[t->records[i].uAppData] = t->records[i].lptszActionName;
    }
    names[INPUT_NONE] = "NONE";
    names[INPUT_UNDEFINED] = "UNDEFINED";
  }
};

}  // namespace

const DeviceInputTable& mouseInputTable() { return kTables[0]; }
const DeviceInputTable& keyboardInputTable() { return kTables[1]; }
const DeviceInputTable& joystickInputTable() { return kTables[2]; }

// Kinds above 2, the gamepads and driving devices, have no entry in kTables, so the first test
// also keeps the index in range. Keyboard offset DIK_W gives 79; an offset in no row gives
// INPUT_NONE, on which take drops the record.
uint32_t inputIdFromDeviceOffset(uint32_t kind, uint32_t offset) {
  if (kind > INPUT_DEVICE_JOYSTICK) return INPUT_NONE;
  const DeviceInputTable& t = kTables[kind];
  for (int i = 0; i < t.count; ++i) {
    if (t.records[i].dwSemantic == offset) return uint32_t(t.records[i].uAppData);
  }
  return INPUT_NONE;
}

const char* const* inputNames() {
  static const NameTable table;
  return table.names;
}

const char* inputNameOf(uint32_t id) {
  // The test keeps large ids out of the array and also hides its last two names: 154 gives
  // "undefined", 56 gives "-- Undefined --" and 79 gives "KEY_W".
  return id > INPUT_KEY_SLASH ? "undefined" : inputNames()[id];
}
