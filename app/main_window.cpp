#include "app/main_window.h"

#include "app/game_time.h"

AppMainWindow* g_mainWindow = nullptr;

namespace {
const char* const kClassName = "GameMainWindow";
}

AppMainWindow::~AppMainWindow() { destroy(); }

bool AppMainWindow::create(const char* title) {
  if (m_window) return true;
  platform::WNDCLASSA wc;
  wc.lpfnWndProc = &AppMainWindow::windowProc;
  wc.lpszClassName = kClassName;
  wc.hCursor = platform::LoadCursorA(platform::IDC_ARROW);
  platform::RegisterClassA(&wc);  // already registered by an earlier window is fine
  m_window = platform::CreateWindowExA(0, kClassName, title, platform::WS_OVERLAPPEDWINDOW, 0, 0,
                                       1024, 768);
  if (!m_window) return false;
  platform::ShowWindow(m_window, platform::SW_SHOW);
  platform::SetForegroundWindow(m_window);
  m_active = platform::GetForegroundWindow() == m_window;
  return true;
}

void AppMainWindow::destroy() {
  if (m_window && platform::IsWindow(m_window)) platform::DestroyWindow(m_window);
  m_window = nullptr;
}

bool AppMainWindow::isActive() const {
  if (m_startupMode) return true;
  return m_window && platform::GetForegroundWindow() == m_window;
}

void AppMainWindow::setStartupMode(bool on) {
  m_startupMode = on;
  setClockStartupMode(on);
}

platform::LRESULT AppMainWindow::windowProc(platform::HWND window, uint32_t message,
                                            platform::WPARAM wParam, platform::LPARAM lParam) {
  return platform::DefWindowProcA(window, message, wParam, lParam);
}
