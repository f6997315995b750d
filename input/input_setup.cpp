/*
 * Ties the game's mouse sensitivity to the Windows pointer speed and supplies the default button
 * bindings. The constructor saves the Windows speed, setMouseSensitivity changes it and
 * restoreMouseSpeed puts it back; a saved speed of 0 switches all writing to Windows off. The
 * bindings start as the compiled-in table, and readDefaultButtonBindings lays the configuration
 * over it.
 */
#include "input/input_setup.h"

#include <cstdint>

#include "core/config_store.h"
#include "core/log.h"
#include "input/input_virtual_buttons.h"
#include "platform/system_parameters.h"

namespace {

struct DefaultBinding {
  uint32_t button;
  const char* btn0;
  const char* btn1;
};

// The code defaults; buttons not listed have none.
const DefaultBinding kCodeDefaults[] = {
    {BTN_SPECIAL0, "MBTN0", "JOY0"},
    {BTN_SPECIAL1, "MBTN1", "JOY1"},
    {BTN_FORWARD, "KEY_W", "UpArrow"},
    {BTN_BACK, "KEY_S", "DownArrow"},
    {BTN_LEFT, "KEY_A", "LeftArrow"},
    {BTN_RIGHT, "KEY_D", "RightArrow"},
    {BTN_HINT, "SPACE", ""},
    {BTN_SWITCHMOVE, "LSHIFT", "JOY6"},
    {BTN_SWITCHSTANCE, "LCONTROL", "MBTN2"},
    {BTN_SWITCHCAMERA, "KEY_R", "JOY7"},
    {BTN_ALWAYSRUN, "CAPSLOCK", ""},
    {BTN_AUTOMOVE, "RCONTROL", ""},
    {BTN_NEXTITEM, "KEY_RBracket", ""},
    {BTN_PREVITEM, "KEY_LBracket", ""},
    {BTN_SCROLLUP, "PGUP", ""},
    {BTN_SCROLLDOWN, "PGDN", ""},
    {BTN_MAINMENU, "Esc", ""},
    {BTN_GAMEMENU, "JOY1", ""},
    {BTN_GAMEMENUINVENTORY, "KEY_I", "JOY5"},
    {BTN_GAMEMENUDIALOG, "KEY_E", ""},
    {BTN_GAMEMENUREPORTS, "KEY_N", ""},
    {BTN_GAMEMENUDOCUMENTS, "KEY_T", ""},
    {BTN_GAMEMENUMAPS, "KEY_C", ""},
};

struct DefaultBindings {
  std::string texts[kVirtualButtonCount][2];

  // Buttons missing from the table keep empty texts. The loops fill slot 0 only and need
  // consecutive ids: i = 0 gives "KEY_1", "Gray0" and "F1".
  DefaultBindings() {
    for (const DefaultBinding& d : kCodeDefaults) {
      texts[d.button][0] = d.btn0;
      texts[d.button][1] = d.btn1;
    }
    for (uint32_t i = 0; i < 9; ++i) texts[BTN_HOT1 + i][0] = "KEY_" + std::to_string(i + 1);
    for (uint32_t i = 0; i < 10; ++i) texts[BTN_DBG0 + i][0] = "Gray" + std::to_string(i);
    for (uint32_t i = 0; i < 12; ++i) texts[BTN_F1 + i][0] = "F" + std::to_string(i + 1);
  }
};

// Kept apart from the current table and never modified, so a repeated read falls back to the
// compiled-in texts and not to values from an earlier read.
const DefaultBindings& codeDefaults() {
  static const DefaultBindings defaults;
  return defaults;
}

// The constructor fills this table with the code defaults, so lookups give usable bindings even
// before the configuration is read.
DefaultBindings& currentDefaults() {
  static DefaultBindings current;
  return current;
}

bool readWindowsMouseSpeed(int* speed) {
  return platform::SystemParametersInfoA(platform::SPI_GETMOUSESPEED, 0, speed, 0);
}

void writeWindowsMouseSpeed(int speed) {
  // Windows expects the speed itself in the pointer argument here, whereas the read above takes
  // the address of an int. The final 0 keeps the change out of the user's stored profile.
  platform::SystemParametersInfoA(platform::SPI_SETMOUSESPEED, 0,
                                  reinterpret_cast<void*>(intptr_t(speed)), 0);
}

}  // namespace

InputSetup::InputSetup() {
  int speed = savedMouseSpeed;
  if (readWindowsMouseSpeed(&speed)) {
    savedMouseSpeed = speed;
    logSystem("Save current windows mouse speed: %i", savedMouseSpeed);
  } else {
    savedMouseSpeed = 0;
    logSystemError("Fail to get current cursor speed. Disable cursor speed feature");
  }
}

void InputSetup::setMouseSensitivity(float setting) {
  // Settings 0, 50 and 100 give factors of about 0.1, 0.8 and 1.5. The Windows speed below becomes
  // 1, 10 (10.5 cut off) and 20, which spans the 1 to 20 range Windows accepts.
  const float sensitivity = 0.1f + 0.0139999995f * setting;
  cursorSensitivityX = sensitivity;
  cursorSensitivityY = sensitivity;
  if (savedMouseSpeed != 0) writeWindowsMouseSpeed(int(1.0f + 0.19f * setting));
}

float InputSetup::mouseSensitivitySetting() const {
  int speed = 0;
  // Inverts the Windows formula, whole steps included: a setting of 50 was stored as speed 10 and
  // reads back as about 47.4. The cursor factor is used only if Windows gives no answer.
  if (readWindowsMouseSpeed(&speed)) return float(speed - 1) * 5.263158f;
  return (cursorSensitivityX - 0.1f) * 71.42857f;
}

void InputSetup::restoreMouseSpeed() {
  if (savedMouseSpeed == 0) return;
  logSystem("Restore windows mouse speed: %i", savedMouseSpeed);
  writeWindowsMouseSpeed(savedMouseSpeed);
  // Makes a second call do nothing, and also stops later setMouseSensitivity calls from changing
  // the Windows speed again.
  savedMouseSpeed = 0;
}

void readDefaultButtonBindings() {
  // Without a configuration the current table is left as it is.
  if (!g_config) return;
  DefaultBindings& current = currentDefaults();
  for (uint32_t b = 0; b < uint32_t(kVirtualButtonCount); ++b) {
    for (int slot = 0; slot < 2; ++slot) {
      const std::string key =
          std::string("def_") + virtualButtonName(b) + (slot ? "_btn1" : "_btn0");
      current.texts[b][slot] =
          g_config->readString("setup-defaults", key.c_str(), codeDefaults().texts[b][slot]);
    }
  }
}

// The result refers to the live table, so a later readDefaultButtonBindings can change its text;
// copy it to keep it. A bad button or slot gives a shared empty string.
const std::string& defaultButtonBinding(uint32_t button, int slot) {
  static const std::string none;
  if (button >= uint32_t(kVirtualButtonCount) || slot < 0 || slot > 1) return none;
  return currentDefaults().texts[button][slot];
}
