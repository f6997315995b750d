// What the interface asks of the application built after it: scene objects
// by name and the window's cursor. Connected by the application; without it
// no object is found and the cursor is left alone.
#pragma once

#include <cstdint>

class StillFrameUiServices {
 public:
  virtual ~StillFrameUiServices() = default;
  // The handle of the current scene's object of that name (0 for none; the
  // application reports a miss).
  virtual uint32_t findObject(const char* name) = 0;
  // Hides the hardware cursor an item's image had become.
  virtual void resetCursor() = 0;
  // The current activity's flag: items of the second pass draw only while
  // it is set.
  virtual bool activityFlag() = 0;
};

StillFrameUiServices*& stillFrameUiServices();
