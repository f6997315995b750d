// The player's input tuning: cursor, camera and wheel sensitivities, the
// camera's vertical invert, the button hold limit and repeat period, and the
// Windows mouse speed found at start, which the mouse sensitivity changes and
// the exit puts back. Also the reader of the default bindings (section
// setup-defaults), which the buttons apply in `bindDefaults`.
#pragma once

#include <cstdint>
#include <string>

class InputSetup {
 public:
  // Saves the Windows mouse speed of this moment (0 turns the feature off
  // when it cannot be read).
  InputSetup();

  // `setting` is the options' 0..100 value.
  void setMouseSensitivity(float setting);
  // The options' value back: from the Windows speed when it can be read,
  // else from the cursor sensitivity.
  float mouseSensitivitySetting() const;
  // Puts back the saved Windows speed once; later calls do nothing.
  void restoreMouseSpeed();

  float cursorSensitivityX = 0.8f;
  float cursorSensitivityY = 0.8f;
  float cameraSensitivityX = 0.25f;
  float cameraSensitivityY = 0.25f;
  float wheelSensitivity = 0.25f;
  uint8_t invertCamera = 0;
  float buttonHoldLimit = 0.5f;     // seconds
  float buttonRepeatPeriod = 0.5f;  // seconds
  int32_t savedMouseSpeed = 20;     // 0: the feature is off
};

// The settings reader of the 120 default bindings "def_<button>_btn0" and
// "def_<button>_btn1" of section setup-defaults, with their code defaults.
void readDefaultButtonBindings();
// The default binding text of a button (slot 0 or 1) as last read; the
// code default before the first read.
const std::string& defaultButtonBinding(uint32_t button, int slot);
