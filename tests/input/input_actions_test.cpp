// The device-input tables, the input-name table and the button flags.
#include "input/input_actions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "input/input_virtual_buttons.h"

namespace {

// Checks the lookups that turn device offsets into input ids, ids into names, and virtual buttons
// into names and flags. Tables of literal cases cover chosen entries, and loops sweep the name
// table for repeats and the keyboard table for records that disagree with the lookups. There is no
// fixture and no call order to keep.
struct OffsetCase {
  uint32_t kind;
  uint32_t offset;
  uint32_t id;
};

TEST(InputActions, DeviceOffsetsGiveTheirIds) {
  // Keyboard offsets are scan codes, with 0x80 added for extended keys: 0x1C is the main Return,
  // 0x9C the pad's Enter. Mouse offsets are byte positions in the state structure: three 4-byte
  // axes at 0, 4 and 8, then a byte per button, so 16 is 12 + 4, MBTN4, and 17 is past the end.
  // Joystick buttons start at 48, so 79 is JOY31.
  const OffsetCase cases[] = {
      {INPUT_DEVICE_KEYBOARD, 0x1C, 133},  // main RETURN
      {INPUT_DEVICE_KEYBOARD, 0x9C, 89},   // the numeric pad's enter
      {INPUT_DEVICE_KEYBOARD, 0x11, INPUT_KEY_W},
      {INPUT_DEVICE_KEYBOARD, 0x0B, INPUT_KEY_0},
      {INPUT_DEVICE_KEYBOARD, 0x02, INPUT_KEY_0 + 1},
      {INPUT_DEVICE_KEYBOARD, 0x3E, INPUT_F4},
      {INPUT_DEVICE_KEYBOARD, 0x58, INPUT_F1 + 11},
      {INPUT_DEVICE_KEYBOARD, 0x35, INPUT_KEY_SLASH},
      {INPUT_DEVICE_KEYBOARD, 0xB8, INPUT_RALT},
      {INPUT_DEVICE_KEYBOARD, 0x52, INPUT_GRAY0},
      {INPUT_DEVICE_KEYBOARD, 0x00, INPUT_NONE},  // no key has code 0
      {INPUT_DEVICE_KEYBOARD, 0x54, INPUT_NONE},  // a code the table lacks
      {INPUT_DEVICE_MOUSE, 0, INPUT_MOUSE_X},
      {INPUT_DEVICE_MOUSE, 4, INPUT_MOUSE_Y},
      {INPUT_DEVICE_MOUSE, 8, INPUT_SCROLL},
      {INPUT_DEVICE_MOUSE, 12, INPUT_MBTN0},
      {INPUT_DEVICE_MOUSE, 16, INPUT_MBTN0 + 4},
      {INPUT_DEVICE_MOUSE, 17, INPUT_NONE},
      {INPUT_DEVICE_JOYSTICK, 0, INPUT_JOY_X},
      {INPUT_DEVICE_JOYSTICK, 4, INPUT_JOY_Y},
      {INPUT_DEVICE_JOYSTICK, 24, INPUT_SCROLL},  // the first slider, like the wheel
      {INPUT_DEVICE_JOYSTICK, 48, INPUT_JOY0},
      {INPUT_DEVICE_JOYSTICK, 79, INPUT_JOY0 + 31},
      {INPUT_DEVICE_JOYSTICK, 8, INPUT_NONE},
      {INPUT_DEVICE_GAMEPAD, 0, INPUT_NONE},  // kinds without a table
      {INPUT_DEVICE_DRIVING, 48, INPUT_NONE},
      {77, 0, INPUT_NONE},
  };
  for (const OffsetCase& c : cases) {
    EXPECT_EQ(inputIdFromDeviceOffset(c.kind, c.offset), c.id)
        << "kind " << c.kind << " offset " << c.offset;
  }
}

TEST(InputActions, NamesOfIds) {
  EXPECT_STREQ(inputNameOf(56), "-- Undefined --");
  EXPECT_STREQ(inputNameOf(154), "undefined");
  EXPECT_STREQ(inputNameOf(155), "undefined");
  EXPECT_STREQ(inputNameOf(153), "KEY_Slash");
  EXPECT_STREQ(inputNameOf(4), "--Mouse Scroll-axis");
  EXPECT_STREQ(inputNameOf(133), "RETURN");
  EXPECT_STREQ(inputNameOf(89), "GrayEnter");
  EXPECT_STREQ(inputNameOf(43), "JOY31");
  EXPECT_STREQ(inputNameOf(10), "MBTN4");
  // The raw table tells 154 and 155 apart, while inputNameOf gives "undefined" for both. Text that
  // must be turned back into an id needs the table's spelling.
  EXPECT_STREQ(inputNames()[154], "NONE");
  EXPECT_STREQ(inputNames()[155], "UNDEFINED");
  // These ten ids share one placeholder, so a lookup by that name cannot tell them apart.
  const uint32_t undefined[] = {5, 11, 44, 45, 56, 83, 101, 117, 122, 143};
  for (uint32_t id : undefined) EXPECT_STREQ(inputNames()[id], "-- Undefined --") << id;
  // Every other id below 154 has a name of its own.
  std::set<std::string> seen;
  for (uint32_t id = 0; id < 154; ++id) {
    if (std::strcmp(inputNames()[id], "-- Undefined --") == 0) continue;
    EXPECT_TRUE(seen.insert(inputNames()[id]).second) << "name twice: " << inputNames()[id];
  }
  // 154 ids less the ten placeholders leave 144 names; a gap added or filled changes the count.
  EXPECT_EQ(seen.size(), 154u - 10u);
}

TEST(InputActions, TablesHoldTheirRecords) {
  // Three axes and five buttons for the mouse; X, Y, a slider and 32 buttons for the joystick.
  EXPECT_EQ(mouseInputTable().count, 8);
  EXPECT_EQ(joystickInputTable().count, 35);
  EXPECT_EQ(keyboardInputTable().count, 102);
  // Every keyboard record names the id it maps to and carries the action flags.
  for (int i = 0; i < keyboardInputTable().count; ++i) {
    const auto& r = keyboardInputTable().records[i];
    EXPECT_STREQ(inputNames()[r.uAppData], r.lptszActionName);
    EXPECT_EQ(r.dwFlags, 0x10u);
    // The round trip also catches a scan code listed twice with different ids, since the lookup
    // can return only one of them.
    EXPECT_EQ(inputIdFromDeviceOffset(INPUT_DEVICE_KEYBOARD, r.dwSemantic), r.uAppData);
  }
}

TEST(InputActions, ButtonNamesAndFlags) {
  struct FlagCase {
    uint32_t button;
    const char* name;
    uint16_t flags;
  };
  // Numbered buttons are consecutive and their names count from one, so BTN_HOT1 + 8 is hot9 and
  // BTN_F1 + 11 is f12.
  const FlagCase cases[] = {
      {BTN_SPECIAL0, "special0", 0xE0},  {BTN_SPECIAL1, "special1", 0x01},
      {BTN_ACTION, "action", 0x102},     {BTN_FORWARD, "forward", 0x58},
      {BTN_BACK, "back", 0x18},          {BTN_SWITCHMOVE, "switchmove", 0x18},
      {BTN_JUMP, "jump", 0x101},         {BTN_HINT, "hint", 0x101},
      {BTN_AUTOMOVE, "automove", 0x102}, {BTN_NEXTITEM, "nextitem", 0x105},
      {BTN_SCROLLDOWN, "scrolldown", 0x105}, {BTN_MAINMENU, "mainmenu", 0x102},
      {BTN_GAMEMENUMAPS, "gamemenumaps", 0x102}, {BTN_HOT1 + 8, "hot9", 0x102},
      {BTN_DBG0, "dbg0", 0x102},         {BTN_F1 + 11, "f12", 0x102},
      {BTN_QUIT, "quit", 0x00},
  };
  for (const FlagCase& c : cases) {
    EXPECT_STREQ(virtualButtonName(c.button), c.name);
    EXPECT_EQ(virtualButtonFlags(c.button), c.flags) << c.name;
  }
  // An index that is no button gives a null name, which a caller must check before using it as
  // text.
  EXPECT_EQ(virtualButtonName(60), nullptr);
  EXPECT_EQ(virtualButtonFlags(60), 0);
}

}  // namespace
