// The main window: one top-level window of the class "GameDirect3D" over the
// platform's headless window. It keeps the window's activity (active,
// focused, closing), the window or full-screen mode and the mouse cursor
// state, and turns closing, log-off and ALT+F4 into script events: the
// scripts decide whether the program ends.
#pragma once

#include <string>

#include "platform/cursor.h"
#include "platform/display.h"
#include "platform/text.h"
#include "platform/window.h"

class AppMainWindow {
 public:
  AppMainWindow();
  virtual ~AppMainWindow();
  AppMainWindow(const AppMainWindow&) = delete;
  AppMainWindow& operator=(const AppMainWindow&) = delete;

  // The window procedure of the object (the class procedure does not call it).
  virtual platform::LRESULT windowProcedure(platform::HWND window, uint32_t message,
                                            platform::WPARAM wParam, platform::LPARAM lParam);

  // The size the render device asks for (the client size when windowed).
  void setVideoMode(int width, int height, bool fullscreen);
  // Makes the window (a full-screen one as large as its monitor) and takes
  // its device context; a failure is logged, leaves no window and is false.
  bool create();
  bool setup(void* instance);
  void updateTitle();
  void setTitle(const platform::WideString& title);
  void show();
  // Restores the display mode in full screen, gives the device context back,
  // destroys the window and unregisters its class; a step that fails is
  // logged with the system's error and the rest goes on. Always true.
  bool destroyWindow();

  platform::HWND handle() const { return m_window; }
  platform::HDC deviceContext() const { return m_dc; }
  // Closing, or in start-up mode, or both active and focused.
  bool isActive() const;
  bool isStartupMode() const { return m_startupMode; }
  // Ends (or restarts) the start-up mode: frames stop while inactive, and
  // the real-time clocks are capped.
  void setStartupMode(bool on);
  // Ends the start-up mode and shows the window (the scripts' "startGameMode").
  void startGameMode();

  void refreshCursor(bool windowsCursor, bool force);
  void refreshCursorNow() { refreshCursor(m_windowsCursor, true); }
  void setKeepSystemCursor(bool on);
  void setCursor(platform::HCURSOR cursor);
  bool setSystemCursor(bool on, const char* name);
  // A screen point as fractions of the client area.
  void screenToNormalized(float x, float y, float* outX, float* outY) const;
  // As origin and size: in full screen the monitor's rectangle (without a
  // monitor 0, 0 and the video mode's size), else the desktop's work area.
  platform::RECT workArea() const;

  void markClosing() { m_closing = true; }
  bool isClosing() const { return m_closing; }
  bool isFullscreen() const { return m_fullscreen; }
  bool isFocused() const { return m_focused; }
  const platform::WideString& title() const { return m_title; }
  platform::HCURSOR customCursor() const { return m_customCursor; }
  bool systemCursorMode() const { return m_systemCursorMode; }
  // Whether a refresh hands the chosen cursor to the window; the input's
  // pointer shows and hides the system cursor only while it is set.
  bool cursorUpdateOnRefresh() const { return m_cursorUpdateOnRefresh; }

  // Hands the characters of a key press to the interface's text input.
  bool keyToUnicode(uint32_t virtualKey, platform::LPARAM keyData);

  static platform::LRESULT appWindowProc(platform::HWND window, uint32_t message,
                                         platform::WPARAM wParam, platform::LPARAM lParam);

 private:
  platform::LRESULT activate(platform::HWND window, uint32_t message, platform::WPARAM wParam,
                             platform::LPARAM lParam);
  platform::LRESULT deactivate(platform::HWND window, uint32_t message, platform::WPARAM wParam,
                               platform::LPARAM lParam);
  platform::LRESULT askToClose();

  void* m_instance = nullptr;
  platform::HWND m_window = nullptr;
  bool m_windowsCursor = true;
  bool m_keepWindowsCursor = false;
  bool m_systemCursorMode = false;
  platform::HCURSOR m_systemCursor = nullptr;
  platform::HCURSOR m_customCursor = nullptr;
  bool m_startupMode = true;
  bool m_active = true;
  bool m_focused = true;
  bool m_cursorUpdateOnRefresh = true;
  bool m_closing = false;
  bool m_fullscreen = false;
  platform::RECT m_rect;
  platform::RECT m_borders;  // outer minus client, measured at creation
  uint32_t m_exStyle = 0;
  uint32_t m_style = 0;
  platform::HDC m_dc = nullptr;
  platform::HMONITOR m_monitor = nullptr;
  int m_modeWidth = 1024;
  int m_modeHeight = 768;
  platform::WideString m_title;
  platform::WideString m_exitText;
};

// The program's window: it also follows the application's activity.
class ThisMainWindow : public AppMainWindow {
 public:
  platform::LRESULT windowProcedure(platform::HWND window, uint32_t message,
                                    platform::WPARAM wParam, platform::LPARAM lParam) override;
  bool applicationActive() const { return m_applicationActive; }

 private:
  bool m_applicationActive = true;
};

extern AppMainWindow* g_mainWindow;
