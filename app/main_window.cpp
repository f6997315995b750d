/*
 * Creates and destroys the game's window, keeps its title and cursor, and turns window messages
 * into activity flags and script events. Messages arrive at the static appWindowProc(), which
 * finds the object through g_mainWindow, handles activation, closing and keys itself and passes
 * much of the rest to the default procedure. The activity flags feed isActive(), which the main
 * loop reads to decide whether frames run. setVideoMode() has to come before create(), which takes
 * the size and the fullscreen choice from it. A request to close does not destroy the window here:
 * it sets m_closing and leaves the rest to the scripts.
 */
#include "app/main_window.h"

#include <cstring>

#include "app/application.h"
#include "core/config_store.h"
#include "core/game_time.h"
#include "core/log.h"
#include "platform/files.h"
#include "platform/keyboard_input.h"
#include "script/script_variable.h"
#include "script/script_variables.h"

AppMainWindow* g_mainWindow = nullptr;

namespace {

const char* const kClassName = "GameDirect3D";

struct SystemCursorName {
  const char* name;
  uint32_t id;
};

// The named system cursors the scripts may choose.
const SystemCursorName kSystemCursors[] = {
    {"arrow", 32512},       {"hand", 32649},          {"appstarting", 32650},
    {"wait", 32514},        {"cross", 32515},         {"help", 32651},
    {"ibeam", 32513},       {"no", 32648},            {"sizeall", 32646},
    {"uparrow", 32516},     {"application", 32512},   {"i_asterisk", 32516},
    {"i_exclamation", 32515}, {"i_hand", 32513},      {"i_question", 32514},
    {"i_winlogo", 32517},   {"warning", 32515},       {"error", 32513},
    {"information", 32516},
};

// The system's error of the step that just failed, as the log shows it.
void logWindowSystemError() {
  // Read before anything else, since a later system call may replace the error code.
  const uint32_t code = platform::GetLastError();
  char text[512];
  if (platform::FormatMessageA(code, text, sizeof text) > 0) {
    logSystemError("System Error %u: %s", code, text);
  } else {
    logSystemError("Unknown System Error %u", code);
  }
}

}  // namespace

AppMainWindow::AppMainWindow() {
  // Load the system cursors once, as the window is built.
  for (const auto& c : kSystemCursors) platform::LoadSystemCursor(c.id);
}

AppMainWindow::~AppMainWindow() { destroyWindow(); }

platform::LRESULT AppMainWindow::windowProcedure(platform::HWND window, uint32_t message,
                                                 platform::WPARAM wParam,
                                                 platform::LPARAM lParam) {
  return platform::DefWindowProcA(window, message, wParam, lParam);
}

// Leaving the application also releases the cursor's confinement, so that the mouse can move
// freely over other programs.
platform::LRESULT ThisMainWindow::windowProcedure(platform::HWND window, uint32_t message,
                                                  platform::WPARAM wParam,
                                                  platform::LPARAM lParam) {
  if (message == platform::WM_ACTIVATEAPP) {
    m_applicationActive = wParam != 0;
    if (!m_applicationActive) platform::ClipCursor(nullptr);
  }
  return AppMainWindow::windowProcedure(window, message, wParam, lParam);
}

// Each side falls back on its own: 800 by 0 becomes 800 by 768. Both stay positive, which create()
// and screenToNormalized() need for their divisions.
void AppMainWindow::setVideoMode(int width, int height, bool fullscreen) {
  m_modeWidth = width > 0 ? width : 1024;
  m_modeHeight = height > 0 ? height : 768;
  m_fullscreen = fullscreen;
}

bool AppMainWindow::create() {
  if (m_window) return true;
  platform::WNDCLASSA wc;
  wc.style = platform::CS_DBLCLKS;
  wc.lpfnWndProc = &AppMainWindow::appWindowProc;
  wc.hCursor = platform::LoadSystemCursor(32512);
  wc.lpszClassName = kClassName;
  if (!platform::RegisterClassA(&wc)) {
    logSystemError("Failed to register the window class");
    return false;
  }
  int x = 0, y = 0, width, height;
  if (m_fullscreen) {
    m_exStyle = platform::WS_EX_TOPMOST;
    m_style = platform::WS_POPUP | platform::WS_VISIBLE;
    // As large as the monitor the window opens on (at 0, 0).
    m_monitor = platform::MonitorFromPoint(platform::POINT{0, 0}, platform::MONITOR_DEFAULTTONULL);
    platform::MONITORINFO monitor;
    // If the monitor cannot be read, the mode's size is used, and the cleared m_monitor makes
    // workArea() report that size too.
    if (m_monitor && platform::GetMonitorInfoA(m_monitor, &monitor)) {
      width = monitor.rcMonitor.right - monitor.rcMonitor.left;
      height = monitor.rcMonitor.bottom - monitor.rcMonitor.top;
    } else {
      m_monitor = nullptr;
      width = m_modeWidth;
      height = m_modeHeight;
    }
  } else {
    m_exStyle = 0;
    m_style = platform::WS_VISIBLE | platform::WS_CAPTION | platform::WS_SYSMENU;
    // The mode gives the size of the drawing area, so the frame is added around it. With a frame
    // of 16 by 39 in all, 1024 by 768 becomes an outer size of 1040 by 807.
    platform::RECT r{0, 0, m_modeWidth, m_modeHeight};
    platform::AdjustWindowRect(&r, m_style);
    width = r.right - r.left;
    height = r.bottom - r.top;
    platform::RECT work;
    platform::GetWorkArea(&work);
    const int workWidth = work.right - work.left;
    const int workHeight = work.bottom - work.top;
    // A window larger than the work area shrinks with the mode's proportions. In a work area of
    // 1000 by 700, 1040 by 807 first becomes 1000 by 750 (aspect 4:3), then the height is cut to
    // 700 and the width to 933. The height is tested second because the new height may still be
    // too large; that step can only narrow the window further.
    const double aspect = double(m_modeWidth) / double(m_modeHeight);
    if (width > workWidth) {
      width = workWidth;
      height = int(width / aspect);
    }
    if (height > workHeight) {
      height = workHeight;
      width = int(height * aspect);
    }
    x = (workWidth - width) / 2;
    y = (workHeight - height) / 2;
  }
  m_window = platform::CreateWindowExA(m_exStyle, kClassName, "Loading...", m_style, x, y, width,
                                       height);
  // A fullscreen window gets a second attempt without the topmost style before creation counts as
  // failed.
  if (!m_window && m_fullscreen) {
    logSystemError("CreateWindowEx failed: try standard CreateWindow");
    m_window = platform::CreateWindowExA(0, kClassName, "Loading...", m_style, x, y, width, height);
  }
  if (!m_window) {
    destroyWindow();
    logSystemError("Window Creation Error.");
    return false;
  }
  m_dc = platform::GetDC(m_window);
  if (!m_dc) {
    destroyWindow();
    logSystemError("Can't Create A Device Context.");
    return false;
  }
  m_rect = platform::RECT{x, y, x + width, y + height};
  platform::RECT client;
  platform::GetClientRect(m_window, &client);
  // Right and bottom hold the whole frame thickness across and down, not edges: outer size minus
  // client size. screenToNormalized() relies on this meaning.
  m_borders = platform::RECT{0, 0, width - client.right, height - client.bottom};
  platform::ShowCursor(true);
  return true;
}

bool AppMainWindow::setup(void* instance) {
  m_instance = instance;
  m_exitText = platform::ansiToWide("Exit");
  updateTitle();
  return true;
}

// Reads the title from the configuration again on each call and copies it to the script variable
// as well, so both show the same name. An absent variable is skipped.
void AppMainWindow::updateTitle() {
  std::string name = g_config ? g_config->readString("game", "app_name", "") : std::string();
  platform::WideString title = platform::ansiToWide(name);
  // Once the variables are loaded the scripts read the title there too.
  if (g_scriptVariables && g_scriptVariables->root(VAR_LOCALES)) {
    if (ScriptVariable* cell =
            g_scriptVariables->find(VAR_LOCALES, -1, "system.ApplicationName", false)) {
      cell->setWString(title.c_str());
    }
  }
  setTitle(title);
}

// Before the window exists the title is only remembered. create() opens with "Loading..." and does
// not apply it, so the title has to be set again afterwards.
void AppMainWindow::setTitle(const platform::WideString& title) {
  m_title = title;
  if (m_window) platform::SetWindowTextA(m_window, platform::wideToAnsi(title).c_str());
}

void AppMainWindow::show() {
  if (!m_window) return;
  platform::ShowWindow(m_window, platform::SW_SHOWNORMAL);
  platform::UpdateWindow(m_window);
  platform::SetFocus(m_window);
  platform::SetForegroundWindow(m_window);
}

// May be called repeatedly; with no window it does nothing. The device context goes before its
// window, and the class last, because a class cannot be unregistered while a window uses it.
// Failures are logged but the handles are cleared and the result is still true.
bool AppMainWindow::destroyWindow() {
  if (!m_window) return true;
  platform::SetWindowTextA(m_window, "");
  if (m_fullscreen) platform::ChangeDisplaySettingsA(nullptr, 0);
  if (m_dc && !platform::ReleaseDC(m_window, m_dc)) {
    logWindowSystemError();
    logSystemError("Release Device Context Failed.");
  }
  m_dc = nullptr;
  if (!platform::DestroyWindow(m_window)) {
    logWindowSystemError();
    logSystemError("Could Not Release hWnd.");
  }
  m_window = nullptr;
  if (!platform::UnregisterClassA(kClassName)) logWindowSystemError();
  return true;
}

// Closing and startup count as active whatever the focus, so that the main loop goes on running
// frames and the scripts can react to the close event. Otherwise both flags are needed: activate()
// sets them, and clearing m_active alone is enough to stop the frames.
bool AppMainWindow::isActive() const {
  return m_closing || m_startupMode || (m_active && m_focused);
}

void AppMainWindow::setStartupMode(bool on) {
  m_startupMode = on;
  setClockStartupMode(on);
}

void AppMainWindow::startGameMode() {
  setStartupMode(false);
  show();
  logSystem("Start game mode and enable CPU resources optimization for window");
}

// Without force, a call that repeats the current state does nothing. With no cursor chosen, the
// pointer is hidden unless the Windows cursor is asked for or kept. The class cursor is changed
// together with the current one, since Windows brings the class cursor back when the mouse moves
// over the window.
void AppMainWindow::refreshCursor(bool windowsCursor, bool force) {
  if (!force && windowsCursor == m_windowsCursor) return;
  if (m_systemCursorMode) platform::ShowCursor(true);
  platform::HCURSOR chosen = m_systemCursorMode ? m_systemCursor : m_customCursor;
  if (!chosen) {
    if (!windowsCursor && !m_keepWindowsCursor) {
      if (m_window) platform::SetClassCursor(m_window, nullptr);
      platform::SetCursor(nullptr);
    }
  } else if (m_cursorUpdateOnRefresh || force) {
    if (m_window) platform::SetClassCursor(m_window, chosen);
    platform::SetCursor(chosen);
  }
  m_windowsCursor = windowsCursor;
}

void AppMainWindow::setKeepSystemCursor(bool on) {
  m_keepWindowsCursor = on;
  // Forced, because the changed flag is not part of the state that refreshCursor() compares.
  refreshCursor(m_windowsCursor, true);
}

// While a system cursor is in use, the new cursor is only stored; it appears when
// setSystemCursor(false) refreshes.
void AppMainWindow::setCursor(platform::HCURSOR cursor) {
  if (m_customCursor && !m_systemCursorMode && m_window) {
    platform::SetClassCursor(m_window, nullptr);
  }
  m_customCursor = cursor;
  if (cursor && !m_systemCursorMode) {
    platform::ShowCursor(true);
    if (m_window) platform::SetClassCursor(m_window, cursor);
    platform::SetCursor(cursor);
  }
}

// Names match without regard to case: "Hand" finds "hand" and loads 32649. An unknown name is
// logged and leaves the present cursor and mode as they were. Switching off refreshes only if the
// mode was on.
bool AppMainWindow::setSystemCursor(bool on, const char* name) {
  if (!on) {
    bool was = m_systemCursorMode;
    m_systemCursorMode = false;
    if (was) refreshCursor(m_windowsCursor, true);
    return true;
  }
  std::string lower = platform::lowerAnsi(name ? std::string(name).substr(0, 127) : std::string());
  for (const auto& c : kSystemCursors) {
    if (lower == c.name) {
      m_systemCursorMode = true;
      m_systemCursor = platform::LoadSystemCursor(c.id);
      refreshCursor(m_windowsCursor, true);
      return true;
    }
  }
  // "Wrong name of the system cursor type %s", in the program's code page.
  return logError("\xcd\xe5\xef\xf0\xe0\xe2\xe8\xeb\xfc\xed\xee\xe5 \xed\xe0\xe7\xe2\xe0\xed\xe8\xe5 "
                  "\xf1\xe8\xf1\xf2\xe5\xec\xed\xee\xe3\xee_\xf2\xe8\xef\xe0 \xea\xf3\xf0\xf1\xee"
                  "\xf0\xe0 %s",
                  name ? name : "");
}

void AppMainWindow::screenToNormalized(float x, float y, float* outX, float* outY) const {
  float nx, ny;
  if (m_fullscreen) {
    nx = x / float(m_modeWidth);
    ny = y / float(m_modeHeight);
    nx = nx < 0.0f ? 0.0f : (nx > 1.0f ? 1.0f : nx);
    ny = ny < 0.0f ? 0.0f : (ny > 1.0f ? 1.0f : ny);
  } else {
    // The frame's sides and bottom are taken as equally thick, the rest being the caption. With
    // borders of 16 and 39 and a 1040 by 807 window at (100, 50), the client area starts at (108,
    // 81) and measures 1024 by 768, so the point (620, 465) gives 0.5, 0.5. Unlike fullscreen, the
    // result is not clamped: a point outside the client area falls below 0 or above 1.
    platform::RECT r = m_rect;
    if (m_window) platform::GetWindowRect(m_window, &r);
    const float left = float(r.left + m_borders.right / 2);
    const float top = float(r.top + m_borders.bottom - m_borders.right / 2);
    const float width = float(r.right - r.left - m_borders.right);
    const float height = float(r.bottom - r.top - m_borders.bottom);
    nx = width > 0 ? (x - left) / width : 0.0f;
    ny = height > 0 ? (y - top) / height : 0.0f;
  }
  if (outX) *outX = nx;
  if (outY) *outY = ny;
}

// The result holds left, top, width and height, not four edges: a work area from (0, 40) to (1920,
// 1080) comes back as 0, 40, 1920, 1040.
platform::RECT AppMainWindow::workArea() const {
  if (m_fullscreen) {
    platform::MONITORINFO monitor;
    if (m_monitor && platform::GetMonitorInfoA(m_monitor, &monitor)) {
      const platform::RECT& r = monitor.rcMonitor;
      return platform::RECT{r.left, r.top, r.right - r.left, r.bottom - r.top};
    }
    return platform::RECT{0, 0, m_modeWidth, m_modeHeight};
  }
  platform::RECT work;
  platform::GetWorkArea(&work);
  return platform::RECT{work.left, work.top, work.right - work.left, work.bottom - work.top};
}

bool AppMainWindow::keyToUnicode(uint32_t virtualKey, platform::LPARAM keyData) {
  char16_t chars[32];
  // Bits 16 to 22 of the key data are the scan code: 0x001E0001 gives 0x1E. One key may yield
  // several characters, and each is offered even after one was taken; a count of zero or less
  // offers none.
  int n = platform::ToUnicodeEx(virtualKey, uint32_t((keyData >> 16) & 0x7F), chars, 32);
  bool taken = false;
  for (int i = 0; i < n; ++i) {
    if (g_app && g_app->stillFrameInputChar(chars[i])) taken = true;
  }
  return taken;
}

platform::LRESULT AppMainWindow::activate(platform::HWND window, uint32_t message,
                                          platform::WPARAM wParam, platform::LPARAM lParam) {
  m_active = true;
  m_focused = true;
  refreshCursor(false, false);
  return platform::DefWindowProcA(window, message, wParam, lParam);
}

platform::LRESULT AppMainWindow::deactivate(platform::HWND window, uint32_t message,
                                            platform::WPARAM wParam, platform::LPARAM lParam) {
  m_active = false;
  refreshCursor(true, false);
  return platform::DefWindowProcA(window, message, wParam, lParam);
}

// Returning 0 without the default procedure keeps the window alive until the scripts have answered
// the event.
platform::LRESULT AppMainWindow::askToClose() {
  m_closing = true;
  if (g_app) g_app->cameras.addScriptEvent("game_close_window", "Windows message close");
  return 0;
}

platform::LRESULT AppMainWindow::appWindowProc(platform::HWND window, uint32_t message,
                                               platform::WPARAM wParam, platform::LPARAM lParam) {
  using namespace platform;
  AppMainWindow* self = g_mainWindow;
  // While the window is being created m_window is still null, so its first messages are accepted;
  // once it is set, other windows' messages go to the default procedure.
  if (!self || (self->m_window && self->m_window != window)) {
    return DefWindowProcA(window, message, wParam, lParam);
  }
  const bool full = self->m_fullscreen;
  switch (message) {
    case WM_MOVE:
    case WM_SIZE:
      return full ? 0 : DefWindowProcA(window, message, wParam, lParam);
    case WM_ACTIVATE: {
      // Only the low word is the activation state; the high word tells whether the window is
      // minimized.
      uint32_t state = uint32_t(wParam & 0xFFFF);
      if (state == WA_INACTIVE) {
        self->m_active = false;
        return DefWindowProcA(window, message, wParam, lParam);
      }
      if (state == WA_ACTIVE || state == WA_CLICKACTIVE) {
        return self->activate(window, message, wParam, lParam);
      }
      return DefWindowProcA(window, message, wParam, lParam);
    }
    case WM_ENABLE:
    case WM_NCACTIVATE:
      return wParam ? self->activate(window, message, wParam, lParam)
                    : self->deactivate(window, message, wParam, lParam);
    case WM_CLOSE:
    case WM_QUIT:
      return self->askToClose();
    case WM_QUERYENDSESSION:
    case WM_ENDSESSION:
      logInfo("Found Window ShutDown...");
      return self->askToClose();
    case WM_ACTIVATEAPP:
      // Called for its effect on the activation state; the result comes from activate() or
      // deactivate() below.
      self->windowProcedure(window, message, wParam, lParam);
      if (wParam == 1) {
        if (full) ClipCursor(nullptr);
        return self->activate(window, message, wParam, lParam);
      }
      if (wParam == 0) return self->deactivate(window, message, wParam, lParam);
      return self->activate(window, message, wParam, lParam);
    case WM_NCHITTEST:
      // In fullscreen every point counts as client area, so the mouse finds no caption or border
      // to drag.
      return full ? HTCLIENT : DefWindowProcA(window, message, wParam, lParam);
    case WM_KEYDOWN:
      // A character taken by the still frame's input ends the message here.
      if (self->keyToUnicode(uint32_t(wParam), lParam)) return 0;
      return DefWindowProcA(window, message, wParam, lParam);
    case WM_SYSKEYDOWN:
      if (wParam == VK_RETURN) {
        if (g_app) g_app->toggleFullscreen();
      } else if (wParam == VK_F4) {
        self->m_closing = true;
        if (g_app) g_app->runScriptFunction("system_event_exit_alt_f4", nullptr);
      }
      // System keys stop here, so Alt+F4 reaches the script function and is not turned into a
      // close command by the default procedure.
      return 0;
    case WM_SYSCOMMAND:
      // Windows uses the low four bits internally, so they are masked off before comparing: 0xF012
      // becomes 0xF010, which is SC_MOVE.
      switch (wParam & 0xFFF0) {
        case SC_CLOSE:
          logInfo("Game closed from Task manager...");
          return self->askToClose();
        case SC_SIZE:
        case SC_MOVE:
        case SC_MAXIMIZE:
        case SC_MOUSEMENU:
          return full ? 0 : DefWindowProcA(window, message, wParam, lParam);
        case SC_KEYMENU:
          // Swallowed so that pressing Alt does not open the window menu and halt the game.
          return 0;
        case SC_MONITORPOWER:
          return full ? 1 : DefWindowProcA(window, message, wParam, lParam);
        default:
          return DefWindowProcA(window, message, wParam, lParam);
      }
    // Menu and sizing loops hold the program inside the default procedure, so the window counts as
    // inactive until they end.
    case WM_ENTERMENULOOP:
      return self->deactivate(window, message, wParam, lParam);
    case WM_EXITMENULOOP:
      return self->activate(window, message, wParam, lParam);
    case WM_ENTERSIZEMOVE:
      return full ? 0 : self->deactivate(window, message, wParam, lParam);
    case WM_EXITSIZEMOVE:
      return full ? 0 : self->activate(window, message, wParam, lParam);
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}
