// Desktop composition: the compositor's library is loaded at start when it
// exists, and composition and the window's glass effects are switched off
// for the game window each time the render device is created.
#pragma once

#include "platform/library.h"

class Dwm {
 public:
  static void check();
  static void apply(bool fullscreen);
  static void release();

  static bool loaded();
  static bool canEnableComposition();
  static bool canSetWindowAttribute();
  static bool canEnableBlur();
};
