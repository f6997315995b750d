// The settings of the on-screen console (section console, and the debug
// switches con_enable and con_force_errors) and of the interface helper
// overlay (section tools), read at every configuration pass. They are kept
// for those displays; the interface itself draws neither.
#pragma once

#include <string>

struct ConsoleSettings {
  // Every setting at its code default (the rows of the reader).
  ConsoleSettings();

  float fontSize;
  std::string font;
  float scrollPixelsPerSec;
  float hidePixelsHeight;
  float hideDuration;
  // The line the console rests on; the virtual screen's height unless set.
  float bottomLine;
  int screenLogLinesLimit;
  // Read once, at the program's first pass: later passes keep them.
  bool enabled;
  bool forceErrors;
  bool debugSwitchesRead = false;
};

ConsoleSettings& consoleSettings();
// Section console; at the first pass also the two debug switches. Runs
// after the virtual screen's size has been read.
void readConsoleSettings();

// Colours are texts of 8 hexadecimal digits.
struct SfHelperSettings {
  // Every setting at its code default (the rows of the reader).
  SfHelperSettings();

  std::string bgColor2;
  std::string textColor2;
  std::string bgColor;
  std::string textColor;
  int bgOffset;
  float textSize;
  float borders;
  int defCount;
};

SfHelperSettings& sfHelperSettings();
void readSfHelperSettings();
