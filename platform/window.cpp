#include "platform/window.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/host_backend.h"
#include "platform/platform_backend.h"
#include "platform/window_host.h"

namespace platform {

struct WindowObject {
  std::string className;
  WNDPROC proc = nullptr;
  std::string title;
  uint32_t style = 0;
  uint32_t exStyle = 0;
  RECT rect;
  bool visible = false;
  bool destroyed = false;
  int showCommand = -1;
  HCURSOR classCursor = nullptr;
  // The real window behind it (SDL backend); null when headless.
  std::unique_ptr<WindowHost> host;
  // A host is asked for once, when the window is first visible: a window
  // never shown (a message window) has none.
  bool hostAsked = false;
  bool minimized = false;
};

namespace {

struct WindowSystem {
  std::recursive_mutex lock;
  std::map<std::string, WNDCLASSA> classes;
  std::map<std::string, std::string> classNames;  // keeps the class name text alive
  std::set<HWND> windows;
  // Destroyed windows stay allocated so that stale handles read as destroyed;
  // the system owns every window object until the process ends.
  std::vector<std::unique_ptr<WindowObject>> owned;
  std::deque<MSG> queue;
  // The characters of host key messages, by their lPrivate: kept until the
  // message is dispatched (or, for one taken and never dispatched, until
  // kMostNotes newer ones pushed it out).
  std::map<uint32_t, std::u16string> notes;
  uint32_t nextNote = 0;
  uint32_t lastKeyNote = 0;
  // Set once a PeekMessageA found nothing and read the host's events; the
  // next that finds nothing answers false without reading again.
  bool hostRead = false;
  std::atomic<bool> hostsFail{false};
  // Changed under the lock, read without it: input devices ask for it on
  // every call. Only a live window is ever the foreground one.
  std::atomic<HWND> foreground{nullptr};
  HWND focus = nullptr;
  HCURSOR cursor = nullptr;
  int cursorCount = 0;
  // x in the low half, y in the high half: the input reads it every frame
  // without the lock; it is set under it.
  std::atomic<uint64_t> cursorPos{0};
  bool clipped = false;
  RECT clip;
  int screenWidth = 1920;
  int screenHeight = 1080;
  RECT workArea{0, 0, 1920, 1040};
};

// The pump's observers: registered at start-up (possibly from static
// initialisers, hence storage that needs no construction), read on every
// dispatch without a lock.
constexpr int kMaxWindowObservers = 4;
WindowObserver g_observers[kMaxWindowObservers];
std::atomic<int> g_observerCount{0};
std::mutex g_observerLock;

void notifyMessage(const MSG& msg) {
  const int n = g_observerCount.load(std::memory_order_acquire);
  for (int i = 0; i < n; ++i) {
    if (g_observers[i].message) g_observers[i].message(msg);
  }
}

void notifyForeground() {
  const int n = g_observerCount.load(std::memory_order_acquire);
  for (int i = 0; i < n; ++i) {
    if (g_observers[i].foreground) g_observers[i].foreground();
  }
}

// The characters of the host key message being dispatched on this thread.
thread_local const std::u16string* t_dispatchedKeyText = nullptr;

// Sets the dispatched characters for a scope, giving back the outer ones
// (a dispatch inside a dispatch) at its end.
class DispatchedKeyText {
 public:
  explicit DispatchedKeyText(const std::u16string* typed) : m_outer(t_dispatchedKeyText) {
    t_dispatchedKeyText = typed;
  }
  ~DispatchedKeyText() { t_dispatchedKeyText = m_outer; }
  DispatchedKeyText(const DispatchedKeyText&) = delete;
  DispatchedKeyText& operator=(const DispatchedKeyText&) = delete;

 private:
  const std::u16string* m_outer;
};

uint64_t packPoint(int32_t x, int32_t y) { return uint64_t(uint32_t(y)) << 32 | uint32_t(x); }
POINT unpackPoint(uint64_t packed) {
  return POINT{int32_t(uint32_t(packed)), int32_t(uint32_t(packed >> 32))};
}

WindowSystem& ws() {
  // Never destroyed: the application object, destroyed at process exit,
  // still calls this layer from its destructor.
  static WindowSystem* s = new WindowSystem();
  return *s;
}

bool alive(HWND w) {
  return w && ws().windows.count(w) && !w->destroyed;
}

// More than one read of the host's events can post, so no key of a flood
// loses its characters before it is dispatched.
constexpr size_t kMostNotes = 4 * size_t(kMaxHostEventsPerPump);

// What a host window is to show, from the window's state (under the lock).
HostWindowSpec hostSpec(const WindowObject& w);

// Makes the host window of a window on the SDL backend when it is first
// visible; a host that cannot be made leaves the window headless, with one
// report.
void attachHost(HWND w) {
  HostWindowSpec spec;
  {
    std::lock_guard<std::recursive_mutex> g(ws().lock);
    if (!alive(w) || w->hostAsked || !w->visible) return;
    w->hostAsked = true;
    spec = hostSpec(*w);
  }
  if (platformBackend() != PlatformBackend::kSdl) return;
  std::unique_ptr<WindowHost> host = makeHostWindow();
  std::string why = host ? "the desktop refused it" : "no host backend";
  if (ws().hostsFail || !host || !host->create(w, spec, &why)) {
    platformReportOnce("sdl window", "No SDL window (" + why + "): the window stays headless");
    return;
  }
  std::lock_guard<std::recursive_mutex> g(ws().lock);
  w->host = std::move(host);
}

WindowHost* hostOf(HWND w) {
  std::lock_guard<std::recursive_mutex> g(ws().lock);
  return alive(w) ? w->host.get() : nullptr;
}

}  // namespace

void* nativeHostWindow(HWND w) {
  WindowHost* host = hostOf(w);
  return host ? host->nativeWindow() : nullptr;
}

namespace {

// The SDL desktop's size and work area, when the SDL backend has one.
bool chosenHostDesktop(HostDesktop* d) {
  return platformBackend() == PlatformBackend::kSdl && platform::hostDesktop(d);
}

}  // namespace

bool RegisterClassA(const WNDCLASSA* wc) {
  if (!wc || !wc->lpszClassName || !wc->lpfnWndProc) return false;
  std::lock_guard<std::recursive_mutex> g(ws().lock);
  std::string name = wc->lpszClassName;
  if (ws().classes.count(name)) return false;
  ws().classNames[name] = name;
  WNDCLASSA copy = *wc;
  copy.lpszClassName = ws().classNames[name].c_str();
  ws().classes[name] = copy;
  return true;
}

bool UnregisterClassA(const char* className) {
  std::lock_guard<std::recursive_mutex> g(ws().lock);
  if (!className || ws().classes.erase(className) == 0) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return false;
  }
  return true;
}

HWND CreateWindowExA(uint32_t exStyle, const char* className, const char* title, uint32_t style,
                     int x, int y, int width, int height) {
  WNDPROC proc;
  HWND w;
  {
    std::lock_guard<std::recursive_mutex> g(ws().lock);
    if (!className || !ws().classes.count(className)) return nullptr;
    ws().owned.push_back(std::make_unique<WindowObject>());
    w = ws().owned.back().get();
    w->className = className;
    w->proc = ws().classes[className].lpfnWndProc;
    w->title = title ? title : "";
    w->style = style;
    w->exStyle = exStyle;
    w->rect = RECT{x, y, x + width, y + height};
    w->visible = (style & WS_VISIBLE) != 0;
    w->classCursor = ws().classes[className].hCursor;
    ws().windows.insert(w);
    proc = w->proc;
  }
  if (proc(w, WM_CREATE, 0, 0) < 0) {
    DestroyWindow(w);
    return nullptr;
  }
  attachHost(w);
  return w;
}

bool DestroyWindow(HWND w) {
  WNDPROC proc;
  {
    std::lock_guard<std::recursive_mutex> g(ws().lock);
    if (!alive(w)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return false;
    }
    proc = w->proc;
  }
  proc(w, WM_DESTROY, 0, 0);
  {
    std::lock_guard<std::recursive_mutex> g(ws().lock);
    w->host.reset();
    w->destroyed = true;
    w->visible = false;
    if (ws().foreground == w) ws().foreground = nullptr;
    if (ws().focus == w) ws().focus = nullptr;
  }
  notifyForeground();
  // The object stays allocated so that stale handles read as destroyed.
  return true;
}

bool IsWindow(HWND w) {
  std::lock_guard<std::recursive_mutex> g(ws().lock);
  return alive(w);
}

bool ShowWindow(HWND w, int command) {
  bool was;
  {
    std::lock_guard<std::recursive_mutex> g(ws().lock);
    if (!alive(w)) return false;
    was = w->visible;
    w->visible = command != SW_HIDE && command != SW_MINIMIZE && command != SW_SHOWMINIMIZED;
    w->showCommand = command;
    w->minimized = command == SW_MINIMIZE || command == SW_SHOWMINIMIZED;
    if (w->host) {
      w->host->show(command);
      return was;
    }
  }
  attachHost(w);
  return was;
}

bool UpdateWindow(HWND w) { return IsWindow(w); }

bool SetWindowTextA(HWND w, const char* text) {
  std::lock_guard<std::recursive_mutex> g(ws().lock);
  if (!alive(w)) return false;
  w->title = text ? text : "";
  if (w->host) w->host->setTitle(w->title);
  return true;
}

std::string GetWindowTextA(HWND w) {
  std::lock_guard<std::recursive_mutex> g(ws().lock);
  return alive(w) ? w->title : std::string();
}

bool SetWindowPos(HWND w, int x, int y, int width, int height) {
  {
    std::lock_guard<std::recursive_mutex> g(ws().lock);
    if (!alive(w)) return false;
    w->rect = RECT{x, y, x + width, y + height};
    if (w->host) w->host->place(hostSpec(*w));
  }
  SendMessageA(w, WM_SIZE, 0, LPARAM((uint32_t(height) << 16) | (uint32_t(width) & 0xFFFF)));
  return true;
}

namespace {
// The frame around the client area of a window of this style.
RECT frameOf(uint32_t style) {
  RECT r{0, 0, 0, 0};
  AdjustWindowRect(&r, style);
  return r;  // left and top negative, right and bottom positive
}
}  // namespace

namespace {
HostWindowSpec hostSpec(const WindowObject& w) {
  const RECT f = frameOf(w.style);
  HostWindowSpec spec;
  spec.title = w.title;
  spec.clientWidth = std::max(1, w.rect.right - w.rect.left - (f.right - f.left));
  spec.clientHeight = std::max(1, w.rect.bottom - w.rect.top - (f.bottom - f.top));
  // The engine's full screen is a captionless popup over the whole screen.
  spec.fullScreen = (w.style & WS_POPUP) && !(w.style & WS_CAPTION);
  spec.visible = w.visible;
  return spec;
}
}  // namespace

bool GetClientRect(HWND w, RECT* r) {
  std::lock_guard<std::recursive_mutex> g(ws().lock);
  if (!alive(w) || !r) return false;
  RECT f = frameOf(w->style);
  *r = RECT{0, 0, w->rect.right - w->rect.left - (f.right - f.left),
            w->rect.bottom - w->rect.top - (f.bottom - f.top)};
  return true;
}

bool GetWindowRect(HWND w, RECT* r) {
  std::lock_guard<std::recursive_mutex> g(ws().lock);
  if (!alive(w) || !r) return false;
  *r = w->rect;
  return true;
}

uint32_t GetWindowStyle(HWND w) {
  std::lock_guard<std::recursive_mutex> g(ws().lock);
  return alive(w) ? w->style : 0;
}

void SetWindowStyle(HWND w, uint32_t style) {
  std::lock_guard<std::recursive_mutex> g(ws().lock);
  if (!alive(w)) return;
  w->style = style;
  if (w->host) w->host->place(hostSpec(*w));
}

HWND SetForegroundWindow(HWND w) {
  HWND old;
  {
    std::lock_guard<std::recursive_mutex> g(ws().lock);
    if (!alive(w)) return nullptr;
    old = ws().foreground;
  }
  if (old != w) test::activate(w, true);
  if (WindowHost* host = hostOf(w)) host->raise();
  return old;
}

HWND GetForegroundWindow() { return ws().foreground.load(std::memory_order_acquire); }

HWND SetFocus(HWND w) {
  std::lock_guard<std::recursive_mutex> g(ws().lock);
  HWND old = ws().focus;
  ws().focus = alive(w) ? w : nullptr;
  return old;
}

bool AdjustWindowRect(RECT* r, uint32_t style) {
  if (!r) return false;
  // A caption of 23 pixels and borders of 3 for captioned windows; a popup
  // has no frame.
  if (style & WS_CAPTION) {
    r->left -= 3;
    r->right += 3;
    r->top -= 26;
    r->bottom += 3;
  }
  return true;
}

bool GetWorkArea(RECT* r) {
  if (!r) return false;
  HostDesktop desktop;
  if (chosenHostDesktop(&desktop)) {
    *r = desktop.workArea;
    return true;
  }
  std::lock_guard<std::recursive_mutex> g(ws().lock);
  *r = ws().workArea;
  return true;
}

uint32_t GetClassStyle(HWND w) {
  std::lock_guard<std::recursive_mutex> g(ws().lock);
  if (!alive(w)) return 0;
  auto it = ws().classes.find(w->className);
  return it == ws().classes.end() ? 0 : it->second.style;
}

HCURSOR SetClassCursor(HWND w, HCURSOR cursor) {
  std::lock_guard<std::recursive_mutex> g(ws().lock);
  if (!alive(w)) return nullptr;
  HCURSOR old = w->classCursor;
  w->classCursor = cursor;
  return old;
}

HCURSOR GetClassCursor(HWND w) {
  std::lock_guard<std::recursive_mutex> g(ws().lock);
  return alive(w) ? w->classCursor : nullptr;
}

bool ScreenToClient(HWND w, POINT* p) {
  std::lock_guard<std::recursive_mutex> g(ws().lock);
  if (!alive(w) || !p) return false;
  RECT f = frameOf(w->style);
  p->x -= w->rect.left - f.left;
  p->y -= w->rect.top - f.top;
  return true;
}

bool ClientToScreen(HWND w, POINT* p) {
  std::lock_guard<std::recursive_mutex> g(ws().lock);
  if (!alive(w) || !p) return false;
  RECT f = frameOf(w->style);
  p->x += w->rect.left - f.left;
  p->y += w->rect.top - f.top;
  return true;
}

bool PostMessageA(HWND w, uint32_t message, WPARAM wParam, LPARAM lParam) {
  std::lock_guard<std::recursive_mutex> g(ws().lock);
  if (w && !alive(w)) return false;
  MSG m;
  m.hwnd = w;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = GetTickCount();
  m.pt = unpackPoint(ws().cursorPos.load(std::memory_order_relaxed));
  ws().queue.push_back(m);
  return true;
}

LRESULT SendMessageA(HWND w, uint32_t message, WPARAM wParam, LPARAM lParam) {
  WNDPROC proc;
  {
    std::lock_guard<std::recursive_mutex> g(ws().lock);
    if (!alive(w)) return 0;
    proc = w->proc;
  }
  return proc(w, message, wParam, lParam);
}

void PostQuitMessage(int exitCode) {
  std::lock_guard<std::recursive_mutex> g(ws().lock);
  MSG m;
  m.message = WM_QUIT;
  m.wParam = WPARAM(exitCode);
  ws().queue.push_back(m);
}

namespace {

bool takeQueued(MSG* msg, HWND w, uint32_t filterMin, uint32_t filterMax, uint32_t remove) {
  std::lock_guard<std::recursive_mutex> g(ws().lock);
  auto& q = ws().queue;
  for (auto it = q.begin(); it != q.end(); ++it) {
    // WM_QUIT is not bound to a window and passes any window filter.
    if (w && it->hwnd != w && it->message != WM_QUIT) continue;
    if ((filterMin || filterMax) && (it->message < filterMin || it->message > filterMax)) {
      continue;
    }
    if (msg) *msg = *it;
    if (remove & PM_REMOVE) q.erase(it);
    return true;
  }
  return false;
}

}  // namespace

bool PeekMessageA(MSG* msg, HWND w, uint32_t filterMin, uint32_t filterMax, uint32_t remove) {
  if (takeQueued(msg, w, filterMin, filterMax, remove)) return true;
  if (!hostWindowsExist()) return false;
  {
    std::lock_guard<std::recursive_mutex> g(ws().lock);
    if (ws().hostRead) {
      ws().hostRead = false;
      return false;
    }
    ws().hostRead = true;
  }
  pumpHostWindowEvents();
  if (takeQueued(msg, w, filterMin, filterMax, remove)) return true;
  std::lock_guard<std::recursive_mutex> g(ws().lock);
  ws().hostRead = false;
  return false;
}

bool postKeyMessage(HWND w, uint32_t message, WPARAM wParam, LPARAM lParam,
                    const std::u16string& typed) {
  std::lock_guard<std::recursive_mutex> g(ws().lock);
  if (!PostMessageA(w, message, wParam, lParam)) return false;
  uint32_t id = ++ws().nextNote;
  if (id == 0) id = ++ws().nextNote;
  ws().queue.back().lPrivate = id;
  ws().notes[id] = typed;
  ws().lastKeyNote = id;
  while (ws().notes.size() > kMostNotes) ws().notes.erase(ws().notes.begin());
  return true;
}

bool appendTypedText(const std::u16string& more) {
  std::lock_guard<std::recursive_mutex> g(ws().lock);
  const uint32_t id = ws().lastKeyNote;
  if (id == 0 || !ws().notes.count(id)) return false;
  for (const MSG& m : ws().queue) {
    if (m.lPrivate != id) continue;
    ws().notes[id] += more;
    return true;
  }
  return false;
}

void setHostActivation(HWND w, bool active) {
  {
    std::lock_guard<std::recursive_mutex> g(ws().lock);
    if (!alive(w)) return;
    if (active) {
      ws().foreground = w;
      ws().focus = w;
    } else {
      if (ws().foreground == w) ws().foreground = nullptr;
      if (ws().focus == w) ws().focus = nullptr;
    }
  }
  notifyForeground();
}

void setHostMinimized(HWND w, bool minimized) {
  std::lock_guard<std::recursive_mutex> g(ws().lock);
  if (alive(w)) w->minimized = minimized;
}

bool TranslateMessage(const MSG* msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return false;
  const uint32_t charMessage = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
  if (msg->lPrivate) {
    // A host's key: the characters the host's layout gave for it.
    std::u16string typed;
    {
      std::lock_guard<std::recursive_mutex> g(ws().lock);
      auto it = ws().notes.find(msg->lPrivate);
      if (it == ws().notes.end()) return false;
      typed = it->second;
    }
    for (char16_t c : typed) PostMessageA(msg->hwnd, charMessage, c, msg->lParam);
    return !typed.empty();
  }
  uint32_t vk = uint32_t(msg->wParam);
  char16_t c = 0;
  if (vk >= 'A' && vk <= 'Z') c = char16_t(vk - 'A' + 'a');
  else if ((vk >= '0' && vk <= '9') || vk == VK_SPACE) c = char16_t(vk);
  else if (vk == VK_RETURN || vk == VK_BACK || vk == VK_TAB || vk == VK_ESCAPE) c = char16_t(vk);
  if (!c) return false;
  return PostMessageA(msg->hwnd, charMessage, c, msg->lParam);
}

LRESULT DispatchMessageA(const MSG* msg) {
  if (!msg || !msg->hwnd) return 0;
  // The input devices see what the pump dispatches, whatever the window does.
  notifyMessage(*msg);
  if (!msg->lPrivate) {
    // Inside a host key's dispatch, another message has no characters of it.
    DispatchedKeyText none(nullptr);
    return SendMessageA(msg->hwnd, msg->message, msg->wParam, msg->lParam);
  }
  // A host's key message: ToUnicodeEx answers its characters while the
  // window handles it.
  std::u16string typed;
  {
    std::lock_guard<std::recursive_mutex> g(ws().lock);
    auto it = ws().notes.find(msg->lPrivate);
    if (it != ws().notes.end()) {
      typed = std::move(it->second);
      ws().notes.erase(it);
    }
  }
  DispatchedKeyText dispatched(&typed);
  return SendMessageA(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

bool addWindowObserver(const WindowObserver& observer) {
  std::lock_guard<std::mutex> g(g_observerLock);
  const int n = g_observerCount.load(std::memory_order_relaxed);
  for (int i = 0; i < n; ++i) {
    if (g_observers[i].message == observer.message &&
        g_observers[i].foreground == observer.foreground) {
      return true;
    }
  }
  if (n == kMaxWindowObservers) return false;
  g_observers[n] = observer;
  g_observerCount.store(n + 1, std::memory_order_release);
  return true;
}

const std::u16string* dispatchedKeyText() { return t_dispatchedKeyText; }

LRESULT DefWindowProcA(HWND w, uint32_t message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      DestroyWindow(w);
      return 0;
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == SC_CLOSE) return SendMessageA(w, WM_CLOSE, 0, 0);
      return 0;
    case WM_SYSKEYDOWN:
      // Bit 29 of lParam: ALT held.
      if (wParam == VK_F4 && (lParam & (LPARAM(1) << 29))) {
        return SendMessageA(w, WM_SYSCOMMAND, SC_CLOSE, 0);
      }
      return 0;
    case WM_QUERYENDSESSION:
      return 1;
    default:
      return 0;
  }
}

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR old;
  int count;
  {
    std::lock_guard<std::recursive_mutex> g(ws().lock);
    old = ws().cursor;
    ws().cursor = cursor;
    count = ws().cursorCount;
  }
  if (hostWindowsExist()) applyHostCursor(count, cursor);
  return old;
}

HCURSOR GetCursor() {
  std::lock_guard<std::recursive_mutex> g(ws().lock);
  return ws().cursor;
}

int ShowCursor(bool show) {
  int count;
  HCURSOR cursor;
  {
    std::lock_guard<std::recursive_mutex> g(ws().lock);
    ws().cursorCount += show ? 1 : -1;
    count = ws().cursorCount;
    cursor = ws().cursor;
  }
  if (hostWindowsExist()) applyHostCursor(count, cursor);
  return count;
}

bool GetCursorPos(POINT* p) {
  if (!p) return false;
  *p = unpackPoint(ws().cursorPos.load(std::memory_order_relaxed));
  return true;
}

bool SetCursorPos(int x, int y) {
  std::lock_guard<std::recursive_mutex> g(ws().lock);
  if (ws().clipped) {
    const RECT& c = ws().clip;
    if (x < c.left) x = c.left;
    if (x >= c.right) x = c.right - 1;
    if (y < c.top) y = c.top;
    if (y >= c.bottom) y = c.bottom - 1;
  }
  ws().cursorPos.store(packPoint(x, y), std::memory_order_relaxed);
  return true;
}

bool ClipCursor(const RECT* r) {
  std::lock_guard<std::recursive_mutex> g(ws().lock);
  ws().clipped = r != nullptr;
  if (r) ws().clip = *r;
  // Host windows confine the real pointer to their part of the rectangle.
  for (HWND w : ws().windows) {
    if (!alive(w) || !w->host) continue;
    if (!r) {
      w->host->clipCursor(nullptr);
      continue;
    }
    const RECT f = frameOf(w->style);
    const int32_t left = w->rect.left - f.left, top = w->rect.top - f.top;
    const RECT client{r->left - left, r->top - top, r->right - left, r->bottom - top};
    w->host->clipCursor(&client);
  }
  return true;
}

bool GetClipCursor(RECT* r) {
  std::lock_guard<std::recursive_mutex> g(ws().lock);
  if (!r) return false;
  *r = ws().clipped ? ws().clip : RECT{0, 0, ws().screenWidth, ws().screenHeight};
  return true;
}

int GetSystemMetrics(int index) {
  HostDesktop desktop;
  if ((index == SM_CXSCREEN || index == SM_CYSCREEN) && chosenHostDesktop(&desktop)) {
    return index == SM_CXSCREEN ? desktop.width : desktop.height;
  }
  std::lock_guard<std::recursive_mutex> g(ws().lock);
  if (index == SM_CXSCREEN) return ws().screenWidth;
  if (index == SM_CYSCREEN) return ws().screenHeight;
  return 0;
}

namespace test {

WindowState windowState(HWND w) {
  std::lock_guard<std::recursive_mutex> g(ws().lock);
  WindowState s;
  if (!w || !ws().windows.count(w)) {
    s.destroyed = true;
    return s;
  }
  s.className = w->className;
  s.title = w->title;
  s.style = w->style;
  s.rect = w->rect;
  s.visible = w->visible;
  s.active = ws().foreground == w;
  s.destroyed = w->destroyed;
  s.showCommand = w->showCommand;
  s.hosted = w->host != nullptr;
  s.minimized = w->minimized;
  return s;
}

void activate(HWND w, bool active) {
  HWND old;
  {
    std::lock_guard<std::recursive_mutex> g(ws().lock);
    if (!alive(w)) return;
    old = ws().foreground;
    ws().foreground = active ? w : (old == w ? nullptr : old);
  }
  notifyForeground();
  if (active && old && old != w) SendMessageA(old, WM_ACTIVATE, WA_INACTIVE, 0);
  SendMessageA(w, WM_ACTIVATEAPP, active ? 1 : 0, 0);
  SendMessageA(w, WM_ACTIVATE, active ? WA_ACTIVE : WA_INACTIVE, 0);
}

void setScreenSize(int width, int height) {
  std::lock_guard<std::recursive_mutex> g(ws().lock);
  ws().screenWidth = width;
  ws().screenHeight = height;
}

void setHostWindowsFail(bool fail) { ws().hostsFail = fail; }

void setWorkArea(const RECT& area) {
  std::lock_guard<std::recursive_mutex> g(ws().lock);
  ws().workArea = area;
}

int queuedMessageCount() {
  std::lock_guard<std::recursive_mutex> g(ws().lock);
  return int(ws().queue.size());
}

void clearMessageQueue() {
  std::lock_guard<std::recursive_mutex> g(ws().lock);
  ws().queue.clear();
  ws().notes.clear();
  ws().hostRead = false;
}

bool cursorClipped(RECT* r) {
  std::lock_guard<std::recursive_mutex> g(ws().lock);
  if (r && ws().clipped) *r = ws().clip;
  return ws().clipped;
}

int cursorShowCount() {
  std::lock_guard<std::recursive_mutex> g(ws().lock);
  return ws().cursorCount;
}

}  // namespace test
}  // namespace platform
