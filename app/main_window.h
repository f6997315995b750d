// The main window over the platform's headless window: it tracks activation
// and the start-up mode (during which frames always run).
#pragma once

#include "platform/window.h"

class AppMainWindow {
 public:
  AppMainWindow() = default;
  ~AppMainWindow();

  bool create(const char* title);
  void destroy();
  platform::HWND handle() const { return m_window; }

  // Frames run while the window is active or in its start-up mode.
  bool isActive() const;
  bool isStartupMode() const { return m_startupMode; }
  void setStartupMode(bool on);
  void setKeepCursorVisible(bool on) { m_keepCursorVisible = on; }
  void markClosing() { m_closing = true; }
  bool isClosing() const { return m_closing; }
  void updateTitle() {}

 private:
  static platform::LRESULT windowProc(platform::HWND window, uint32_t message,
                                      platform::WPARAM wParam, platform::LPARAM lParam);

  platform::HWND m_window = nullptr;
  bool m_active = false;
  bool m_startupMode = true;
  bool m_keepCursorVisible = false;
  bool m_closing = false;
};

extern AppMainWindow* g_mainWindow;
