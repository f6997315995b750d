// What the input asks of the main window and of the 2D interface's virtual
// screen, both of which live in later layers. The application hands an
// implementation to the input system; without one the input behaves as if
// no window existed and the virtual screen had its default size.
#pragma once

#include "platform/window.h"

class InputWindowService {
 public:
  virtual ~InputWindowService() = default;

  // Null while no window exists.
  virtual platform::HWND handle() const = 0;
  virtual bool isFullscreen() const = 0;
  virtual bool isClosing() const = 0;
  virtual void markClosing() = 0;
  // A screen point as fractions of the client area (0..1 inside; in full
  // screen the mapping clamps to 0..1).
  virtual void screenToNormalized(float x, float y, float* outX, float* outY) const = 0;
  // Whether the window shows and hides the system cursor for the pointer,
  // and the request to do so.
  virtual bool managesSystemCursor() const = 0;
  virtual void showSystemCursor(bool show) = 0;
  // Tells the window whether its handle exists, as the pointer sees it.
  virtual void setWindowPresent(bool present) = 0;
  // A named system cursor for the pointer (the window matches the name
  // lower-cased against its table), or the game's own cursor again for null
  // or an empty name. The window's answer; false without a window.
  virtual bool setSystemCursor(const char* name) { return false; }

  // The interface's virtual screen, in which the pointer moves.
  virtual float virtualWidth() const { return 1024.0f; }
  virtual float virtualHeight() const { return 768.0f; }
};
