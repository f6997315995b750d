/*
 * Fixed tables of the virtual buttons, looked up by id: the name of each button and its default
 * behaviour flags. Both lookups accept any id and answer null or 0 for one out of range.
 */
#include "input/input_virtual_buttons.h"

namespace {

// The position is the button id, so the order must follow INPUT_VIRTUAL_BUTTONS.
const char* const kNames[kVirtualButtonCount] = {
    "special0",     "special1",  "action",    "forward",           "back",
    "left",         "right",     "jump",      "hint",              "switchmove",
    "switchstance", "switchcamera", "alwaysrun", "automove",       "nextitem",
    "previtem",     "scrollup",  "scrolldown", "mainmenu",         "gamemenu",
    "gamemenuinventory", "gamemenudialog", "gamemenureports", "gamemenudocuments",
    "gamemenumaps", "qsave",     "qload",     "pause",             "hot1",
    "hot2",         "hot3",      "hot4",      "hot5",              "hot6",
    "hot7",         "hot8",      "hot9",      "dbg0",              "dbg1",
    "dbg2",         "dbg3",      "dbg4",      "dbg5",              "dbg6",
    "dbg7",         "dbg8",      "dbg9",      "f1",                "f2",
    "f3",           "f4",        "f5",        "f6",                "f7",
    "f8",           "f9",        "f10",       "f11",               "f12",
    "quit",
};

}  // namespace

const char* virtualButtonName(uint32_t button) {
  return button < uint32_t(kVirtualButtonCount) ? kNames[button] : nullptr;
}

uint16_t virtualButtonFlags(uint32_t button) {
  switch (button) {
    case BTN_SPECIAL0:
      // Short-press fire, double click and hold: 0x20 + 0x40 + 0x80.
      return 0xE0;
    case BTN_SPECIAL1:
      return 0x01;
    case BTN_ACTION:
      return 0x102;
    case BTN_FORWARD:
      // Down and up codes plus double click: 0x08 + 0x10 + 0x40.
      return 0x58;
    case BTN_BACK:
    case BTN_LEFT:
    case BTN_RIGHT:
    case BTN_SWITCHMOVE:
      return 0x18;
    case BTN_JUMP:
    case BTN_HINT:
      return 0x101;
    case BTN_SWITCHSTANCE:
    case BTN_SWITCHCAMERA:
    case BTN_ALWAYSRUN:
    case BTN_AUTOMOVE:
      return 0x102;
    case BTN_NEXTITEM:
    case BTN_PREVITEM:
    case BTN_SCROLLUP:
    case BTN_SCROLLDOWN:
      // Fires on press and repeats while held: 0x01 + 0x04, with the stored-only 0x100.
      return 0x105;
    case BTN_QUIT:
      // With no flags, neither onKey nor update dispatches a code for this button.
      return 0x00;
    default:
      // Ids 18 to 58 fire on release; anything past the last button gets 0.
      return button >= BTN_MAINMENU && button < BTN_QUIT ? 0x102 : 0;
  }
}
