// A main window for the input tests: a real window of the platform layer,
// active, with the flags the input reads and the cursor requests it makes.
#pragma once

#include <gtest/gtest.h>

#include "input/input_window_service.h"
#include "platform/window.h"

// Gives the input code a real popup window to work on: the constructor registers a window class,
// creates the window and activates it, and the destructor takes both down again. The public fields
// are the state between test and input code, some set by the test as answers, others written by
// the input's calls and read back.
class TestInputWindow : public InputWindowService {
 public:
  // A popup of 640 x 480 at (100, 50) on the screen, made the active window.
  TestInputWindow() {
    platform::WNDCLASSA wc;
    wc.lpfnWndProc = &TestInputWindow::proc;
    wc.lpszClassName = "InputTestWindow";
    platform::RegisterClassA(&wc);
    m_window = platform::CreateWindowExA(0, "InputTestWindow", "", platform::WS_POPUP, 100, 50,
                                         640, 480);
    EXPECT_NE(nullptr, m_window);
    platform::test::activate(m_window, true);
  }
  ~TestInputWindow() override {
    // The window goes before its class, because Win32 refuses to unregister a class that still has
    // a window.
    platform::DestroyWindow(m_window);
    platform::UnregisterClassA("InputTestWindow");
  }
  TestInputWindow(const TestInputWindow&) = delete;
  TestInputWindow& operator=(const TestInputWindow&) = delete;

  // Clearing `present` hides the handle from the input while the window itself lives on.
  platform::HWND handle() const override { return present ? m_window : nullptr; }
  bool isFullscreen() const override { return fullscreen; }
  bool isClosing() const override { return closing; }
  void markClosing() override { closing = true; }
  // Uses the constructor's origin and size, so (420, 290) gives (0.5, 0.5).
  void screenToNormalized(float x, float y, float* outX, float* outY) const override {
    *outX = (x - 100.0f) / 640.0f;
    *outY = (y - 50.0f) / 480.0f;
  }
  bool managesSystemCursor() const override { return managesCursor; }
  void showSystemCursor(bool show) override {
    ++cursorRequests;
    cursorShown = show;
  }
  void setWindowPresent(bool on) override { presentFlag = on ? 1 : 0; }
  float virtualWidth() const override { return width; }
  float virtualHeight() const override { return height; }

  bool present = true;
  bool fullscreen = false;
  bool closing = false;
  bool managesCursor = true;
  int cursorRequests = 0;
  bool cursorShown = false;
  // Stays -1 until setWindowPresent is called.
  int presentFlag = -1;
  float width = 1024.0f;
  float height = 768.0f;

 private:
  static platform::LRESULT proc(platform::HWND w, uint32_t m, platform::WPARAM wp,
                                platform::LPARAM lp) {
    return platform::DefWindowProcA(w, m, wp, lp);
  }
  platform::HWND m_window = nullptr;
};
