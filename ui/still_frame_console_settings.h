// The settings of the on-screen console (section console, and the debug
// switches con_enable and con_force_errors) and of the interface helper
// overlay (section tools), read at every configuration pass. They are kept
// for those displays; the interface itself draws neither.
#pragma once

#include <string>

struct ConsoleSettings {
  float fontSize = 0.85f;
  std::string font = "console";
  float scrollPixelsPerSec = 300.0f;
  float hidePixelsHeight = 500.0f;
  float hideDuration = 2.0f;
  // The line the console rests on; the virtual screen's height unless set.
  float bottomLine = 768.0f;
  int screenLogLinesLimit = 250;
  // Read once, at the program's first pass: later passes keep them.
  bool enabled = true;
  bool forceErrors = true;
  bool debugSwitchesRead = false;
};

ConsoleSettings& consoleSettings();
// Section console; at the first pass also the two debug switches. Runs
// after the virtual screen's size has been read.
void readConsoleSettings();

// Colours are texts of 8 hexadecimal digits.
struct SfHelperSettings {
  std::string bgColor2 = "FF8080FF";
  std::string textColor2 = "FFFFFF80";
  std::string bgColor = "808080A0";
  std::string textColor = "FFFFFFFF";
  int bgOffset = 0;
  float textSize = 1.0f;
  float borders = 4.0f;
  int defCount = 15;
};

SfHelperSettings& sfHelperSettings();
void readSfHelperSettings();
