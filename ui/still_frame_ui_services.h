// What the interface asks of the application built after it: scene objects
// by name, the window's cursor, the camera mode and script calls that run at
// once (a movie's game command). Connected by the
// application; without it no object is found, the cursor is left alone and
// the interface answers the mouse as in the mode "Stillframe".
#pragma once

#include <cstdint>

#include "core/camera_modes.h"
#include "platform/window.h"

class ScriptCall;

class StillFrameUiServices {
 public:
  virtual ~StillFrameUiServices() = default;
  // The handle of the current scene's object of that name (0 for none; the
  // application reports a miss).
  virtual uint32_t findObject(const char* name) = 0;
  // Hides the hardware cursor an item's image had become.
  virtual void resetCursor() = 0;
  // The window's cursor becomes `cursor` (none hides the hardware cursor).
  // Without an implementation the cursor is left alone.
  virtual void setCursor(platform::HCURSOR cursor) {}
  // The current activity's flag: items of the second pass draw only while
  // it is set.
  virtual bool activityFlag() = 0;
  // The application's effective camera mode (CAMERA_MODE_..., "Player"
  // while camera shots force it): it decides whether the interface answers
  // the mouse. Services that do not know one leave the interface the mouse.
  virtual int32_t cameraMode() { return CAMERA_MODE_STILLFRAME; }
  // Runs the call at once (not queued) under that label; false when it did
  // not run. Services without a script host run nothing.
  virtual bool callScriptNow(const ScriptCall& call, const char* label) { return false; }
};

StillFrameUiServices*& stillFrameUiServices();
