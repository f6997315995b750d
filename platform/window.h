// Headless windows and the message queue. A window object keeps the state the
// engine sets (class, title, size, style, cursor, visibility, activation,
// clip rectangle); messages are queued per thread of the process in one queue
// and dispatched to the window procedure with PeekMessage/DispatchMessage
// semantics. Nothing is shown: tests read the state and post messages.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

struct WindowObject;
using HWND = WindowObject*;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using WNDPROC = LRESULT (*)(HWND, uint32_t, WPARAM, LPARAM);
struct CursorObject;  // platform/cursor.h
using HCURSOR = const CursorObject*;

struct POINT {
  int32_t x = 0;
  int32_t y = 0;
};
struct RECT {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};
struct MSG {
  HWND hwnd = nullptr;
  uint32_t message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  uint32_t time = 0;
  POINT pt;
  // The window service's own: names the characters a host backend's key
  // message carries (0: none).
  uint32_t lPrivate = 0;
};
struct WNDCLASSA {
  uint32_t style = 0;
  WNDPROC lpfnWndProc = nullptr;
  HCURSOR hCursor = nullptr;
  const char* lpszClassName = nullptr;
};

// Messages.
constexpr uint32_t WM_NULL = 0x0000;
constexpr uint32_t WM_CREATE = 0x0001;
constexpr uint32_t WM_DESTROY = 0x0002;
constexpr uint32_t WM_MOVE = 0x0003;
constexpr uint32_t WM_SIZE = 0x0005;
constexpr uint32_t WM_ENABLE = 0x000A;
constexpr uint32_t WM_ENDSESSION = 0x0016;
constexpr uint32_t WM_NCHITTEST = 0x0084;
constexpr uint32_t WM_NCACTIVATE = 0x0086;
constexpr uint32_t WM_ENTERMENULOOP = 0x0211;
constexpr uint32_t WM_EXITMENULOOP = 0x0212;
constexpr uint32_t WM_ENTERSIZEMOVE = 0x0231;
constexpr uint32_t WM_EXITSIZEMOVE = 0x0232;
constexpr LRESULT HTCLIENT = 1;
constexpr uint32_t WM_ACTIVATE = 0x0006;
constexpr uint32_t WM_SETFOCUS = 0x0007;
constexpr uint32_t WM_KILLFOCUS = 0x0008;
constexpr uint32_t WM_PAINT = 0x000F;
constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_QUERYENDSESSION = 0x0011;
constexpr uint32_t WM_QUIT = 0x0012;
constexpr uint32_t WM_ERASEBKGND = 0x0014;
constexpr uint32_t WM_ACTIVATEAPP = 0x001C;
constexpr uint32_t WM_SETCURSOR = 0x0020;
constexpr uint32_t WM_KEYDOWN = 0x0100;
constexpr uint32_t WM_KEYUP = 0x0101;
constexpr uint32_t WM_CHAR = 0x0102;
constexpr uint32_t WM_SYSKEYDOWN = 0x0104;
constexpr uint32_t WM_SYSKEYUP = 0x0105;
constexpr uint32_t WM_SYSCHAR = 0x0106;
constexpr uint32_t WM_SYSCOMMAND = 0x0112;
constexpr uint32_t WM_MOUSEMOVE = 0x0200;
constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
constexpr uint32_t WM_LBUTTONUP = 0x0202;
constexpr uint32_t WM_LBUTTONDBLCLK = 0x0203;
constexpr uint32_t WM_RBUTTONDOWN = 0x0204;
constexpr uint32_t WM_RBUTTONUP = 0x0205;
constexpr uint32_t WM_RBUTTONDBLCLK = 0x0206;
constexpr uint32_t WM_MBUTTONDOWN = 0x0207;
constexpr uint32_t WM_MBUTTONUP = 0x0208;
constexpr uint32_t WM_MBUTTONDBLCLK = 0x0209;
constexpr uint32_t WM_MOUSEWHEEL = 0x020A;
constexpr uint32_t WM_USER = 0x0400;

// WM_SIZE kinds and the WM_MOUSEMOVE/button key flags.
constexpr uint32_t SIZE_RESTORED = 0;
constexpr uint32_t SIZE_MINIMIZED = 1;
constexpr uint32_t SIZE_MAXIMIZED = 2;
constexpr uint32_t MK_LBUTTON = 0x0001;
constexpr uint32_t MK_RBUTTON = 0x0002;
constexpr uint32_t MK_SHIFT = 0x0004;
constexpr uint32_t MK_CONTROL = 0x0008;
constexpr uint32_t MK_MBUTTON = 0x0010;
constexpr int WHEEL_DELTA = 120;

constexpr uint32_t SC_SIZE = 0xF000;
constexpr uint32_t SC_MOVE = 0xF010;
constexpr uint32_t SC_MINIMIZE = 0xF020;
constexpr uint32_t SC_MAXIMIZE = 0xF030;
constexpr uint32_t SC_CLOSE = 0xF060;
constexpr uint32_t SC_MOUSEMENU = 0xF090;
constexpr uint32_t SC_KEYMENU = 0xF100;
constexpr uint32_t SC_SCREENSAVE = 0xF140;
constexpr uint32_t SC_MONITORPOWER = 0xF170;
constexpr uint32_t WA_INACTIVE = 0;
constexpr uint32_t WA_ACTIVE = 1;
constexpr uint32_t WA_CLICKACTIVE = 2;

// Virtual keys used by the engine.
constexpr uint32_t VK_BACK = 0x08;
constexpr uint32_t VK_TAB = 0x09;
constexpr uint32_t VK_RETURN = 0x0D;
constexpr uint32_t VK_SHIFT = 0x10;
constexpr uint32_t VK_CONTROL = 0x11;
constexpr uint32_t VK_MENU = 0x12;
constexpr uint32_t VK_ESCAPE = 0x1B;
constexpr uint32_t VK_SPACE = 0x20;
constexpr uint32_t VK_F4 = 0x73;
constexpr uint32_t VK_F10 = 0x79;
// A key message that carries typed characters and no key of its own.
constexpr uint32_t VK_PACKET = 0xE7;

// PeekMessage options.
constexpr uint32_t PM_NOREMOVE = 0x0;
constexpr uint32_t PM_REMOVE = 0x1;

// Window styles and ShowWindow commands.
constexpr uint32_t CS_DBLCLKS = 0x0008;
constexpr uint32_t WS_EX_TOPMOST = 0x00000008u;
constexpr uint32_t WS_OVERLAPPED = 0x00000000u;
constexpr uint32_t WS_POPUP = 0x80000000u;
constexpr uint32_t WS_VISIBLE = 0x10000000u;
constexpr uint32_t WS_DISABLED = 0x08000000u;
constexpr uint32_t WS_CAPTION = 0x00C00000u;
constexpr uint32_t WS_SYSMENU = 0x00080000u;
constexpr uint32_t WS_THICKFRAME = 0x00040000u;
constexpr uint32_t WS_MINIMIZEBOX = 0x00020000u;
constexpr uint32_t WS_MAXIMIZEBOX = 0x00010000u;
constexpr uint32_t WS_OVERLAPPEDWINDOW = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU |
                                         WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_RESTORE = 9;

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;

bool RegisterClassA(const WNDCLASSA* wc);
bool UnregisterClassA(const char* className);
HWND CreateWindowExA(uint32_t exStyle, const char* className, const char* title, uint32_t style,
                     int x, int y, int width, int height);
bool DestroyWindow(HWND window);
bool IsWindow(HWND window);
bool ShowWindow(HWND window, int command);
bool UpdateWindow(HWND window);
bool SetWindowTextA(HWND window, const char* text);
std::string GetWindowTextA(HWND window);
bool SetWindowPos(HWND window, int x, int y, int width, int height);
bool GetClientRect(HWND window, RECT* rect);
bool GetWindowRect(HWND window, RECT* rect);
uint32_t GetWindowStyle(HWND window);
void SetWindowStyle(HWND window, uint32_t style);
HWND SetForegroundWindow(HWND window);
HWND GetForegroundWindow();
HWND SetFocus(HWND window);
// The outer rectangle of a window whose client area is `rect`, for a style.
bool AdjustWindowRect(RECT* rect, uint32_t style);
// The desktop's work area (the screen less the task bar).
bool GetWorkArea(RECT* rect);
// The style of the window's class (CS_DBLCLKS ...); 0 for no window.
uint32_t GetClassStyle(HWND window);
// The cursor shown while the pointer is over the window's class (0: none).
HCURSOR SetClassCursor(HWND window, HCURSOR cursor);
HCURSOR GetClassCursor(HWND window);
bool ScreenToClient(HWND window, POINT* point);
bool ClientToScreen(HWND window, POINT* point);

bool PostMessageA(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageA(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
// Removes (with PM_REMOVE) the first queued message of the window (or of any
// window when `window` is null); false when none is queued. Never waits.
// With host windows (platform/window_host.h), the first call that finds
// nothing reads the host's waiting events into the queue and looks again;
// the call after it answers false without reading, so a stream of events
// never keeps the caller from its frame.
bool PeekMessageA(MSG* msg, HWND window, uint32_t filterMin, uint32_t filterMax,
                  uint32_t remove);
// Posts WM_CHAR / WM_SYSCHAR for key-down messages of printable keys; for a
// host's key message, the characters it carries.
bool TranslateMessage(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);
// The default handling: WM_CLOSE destroys the window; SC_CLOSE sends
// WM_CLOSE; ALT+F4 sends SC_CLOSE; WM_QUERYENDSESSION answers true.
LRESULT DefWindowProcA(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);

// Cursors (made and loaded in platform/cursor.cpp).
constexpr const char* IDC_ARROW = "arrow";
constexpr const char* IDC_WAIT = "wait";
// The system cursor of that name (IDC_ARROW, IDC_WAIT: the resource numbers
// 32512 and 32514); null for other names.
HCURSOR LoadCursorA(const char* name);
// A system cursor by its resource number (32512 arrow, 32649 hand, ...).
HCURSOR LoadSystemCursor(uint32_t id);
// The resource number of a system cursor handle; 0 for other cursors.
uint32_t systemCursorId(HCURSOR cursor);
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
int ShowCursor(bool show);  // the display counter after the change
bool GetCursorPos(POINT* point);
bool SetCursorPos(int x, int y);
bool ClipCursor(const RECT* rect);  // null releases the clip
bool GetClipCursor(RECT* rect);

int GetSystemMetrics(int index);

// For host backends (platform/window_host.h): posts a key message that
// carries the characters `typed` (ToUnicodeEx answers them while the message
// is dispatched, TranslateMessage posts them as WM_CHAR).
bool postKeyMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                    const std::u16string& typed);
// Adds characters to the key message last posted with postKeyMessage while
// it is still queued; false once it was taken.
bool appendTypedText(const std::u16string& more);
// The host's window gains (true) or loses the activation: the foreground
// and focus change, nothing is sent (the host posts the messages).
void setHostActivation(HWND window, bool active);
// The host's window was minimised (true) or restored.
void setHostMinimized(HWND window, bool minimized);

// For the input devices (platform/dinput.h): observers of the pump. Each
// `message` sees every message DispatchMessageA hands to a window, before
// the window's procedure does; each `foreground` is called after every
// change of the foreground window. An observer registers once (a second
// registration of the same functions changes nothing); false when there is
// no room for another.
struct WindowObserver {
  void (*message)(const MSG& msg) = nullptr;
  void (*foreground)() = nullptr;
};
bool addWindowObserver(const WindowObserver& observer);
// The characters of the host key message that DispatchMessageA is handing
// to its window on this thread (platform/keyboard_input.h answers them from
// ToUnicodeEx), or null while no such message is being dispatched.
const std::u16string* dispatchedKeyText();

// Test interface: what a person would see and do.
namespace test {
struct WindowState {
  std::string className;
  std::string title;
  uint32_t style = 0;
  RECT rect;
  bool visible = false;
  bool active = false;
  bool destroyed = false;
  int showCommand = -1;
  bool hosted = false;     // backed by a host window (once first visible)
  bool minimized = false;  // by the person, through the host
};
WindowState windowState(HWND window);
// Makes the window the active one (or none) and sends WM_ACTIVATE/WM_ACTIVATEAPP.
void activate(HWND window, bool active);
void setScreenSize(int width, int height);
void setWorkArea(const RECT& area);
int queuedMessageCount();
void clearMessageQueue();
// While set, no host window can be made (as when the desktop refuses one).
void setHostWindowsFail(bool fail);
bool cursorClipped(RECT* rect);
int cursorShowCount();
}  // namespace test

}  // namespace platform
