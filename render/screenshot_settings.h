// The game settings the screenshot targets read (section game): whether a
// saved game carries a screenshot, its size, and whether the game is 2D.
#pragma once

#include <cstdint>

struct ScreenshotSettings {
  // Every setting at its code default (the rows of the reader).
  ScreenshotSettings();

  bool useScreenshot;
  int32_t width;
  int32_t height;
  bool is2d = false;
};

ScreenshotSettings& screenshotSettings();
// use_screenshot (0), screenshot_width (320), screenshot_height (240).
void readGameIniKeys();
// is2d (0).
void readScreenshotIs2d();
