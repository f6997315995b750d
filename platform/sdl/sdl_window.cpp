// The host window of the SDL backend: an SDL window that shows what the
// headless window says (title, client size, window or full screen on the
// desktop, shown, hidden, minimised), made with OpenGL so that the OpenGL
// device can present into it. A driver without OpenGL (SDL's dummy one)
// still gets a window; the device then keeps presenting offscreen. The
// registry of host windows by SDL id serves the event translation
// (sdl_window_events.cpp).
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

#include "platform/platform_backend.h"
#include "platform/sdl_library/sdl_library.h"
#include "platform/sdl/sdl_windows.h"
#include "platform/text.h"
#include "platform/sdl/sdl_host.h"

namespace platform {
namespace sdl {

namespace {

struct Registry {
  std::mutex lock;
  std::map<HWND, SDL_Window*> natives;
  std::vector<HWND> order;  // in creation order
  bool videoStarted = false;
};

Registry& registry() {
  // Never destroyed: windows may be released from static destructors.
  static Registry* r = new Registry();
  return *r;
}

std::atomic<int> g_windows{0};

}  // namespace

bool startVideo(std::string* why) {
  std::lock_guard<std::mutex> g(registry().lock);
  if (registry().videoStarted) return true;
  if (!load(why)) return false;
  // The process keeps its own answer to SIGINT and SIGTERM.
  sdl::api().SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // A click that activates the window is also a click in it, as on the
  // desktop the engine was made for.
  sdl::api().SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  // Losing the focus in full screen does not minimise the window.
  sdl::api().SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  if (sdl::api().InitSubSystem(SDL_INIT_VIDEO) != 0) {
    if (why) *why = std::string("SDL video: ") + sdl::api().GetError();
    return false;
  }
  // Video and the driver's OpenGL library stay for the life of the process
  // (as the OpenGL context does): unloading a driver's libraries under
  // their own exit handlers is what breaks, and windows come and go.
  sdl::api().GL_LoadLibrary(nullptr);
  registry().videoStarted = true;
  return true;
}

bool videoRunning() {
  std::lock_guard<std::mutex> g(registry().lock);
  return registry().videoStarted;
}

void registerWindow(HWND window, SDL_Window* native) {
  std::lock_guard<std::mutex> g(registry().lock);
  registry().natives[window] = native;
  registry().order.push_back(window);
  g_windows.store(int(registry().natives.size()));
}

void unregisterWindow(HWND window) {
  std::lock_guard<std::mutex> g(registry().lock);
  registry().natives.erase(window);
  auto& order = registry().order;
  order.erase(std::remove(order.begin(), order.end(), window), order.end());
  g_windows.store(int(registry().natives.size()));
}

HWND windowOfId(uint32_t id) {
  std::lock_guard<std::mutex> g(registry().lock);
  if (registry().order.empty()) return nullptr;
  if (id == 0) return registry().order.front();
  for (HWND w : registry().order) {
    SDL_Window* native = registry().natives[w];
    if (native && sdl::api().GetWindowID(native) == id) return w;
  }
  return nullptr;
}

SDL_Window* nativeOf(HWND window) {
  std::lock_guard<std::mutex> g(registry().lock);
  auto it = registry().natives.find(window);
  return it == registry().natives.end() ? nullptr : it->second;
}

std::vector<HWND> hostedWindows() {
  std::lock_guard<std::mutex> g(registry().lock);
  return registry().order;
}

}  // namespace sdl

namespace {

class SdlWindowHost : public WindowHost {
 public:
  ~SdlWindowHost() override {
    if (!m_native) return;
    sdl::unregisterWindow(m_window);
    sdl::api().DestroyWindow(m_native);
  }

  bool create(HWND window, const HostWindowSpec& spec, std::string* why) override {
    if (!sdl::startVideo(why)) return false;
    uint32_t flags = spec.visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
    if (spec.fullScreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    const std::string title = ansiToUtf8(spec.title);
    m_native = sdl::api().CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED,
                                       SDL_WINDOWPOS_CENTERED, spec.clientWidth,
                                       spec.clientHeight, flags | SDL_WINDOW_OPENGL);
    if (!m_native) {
      const std::string glWhy = sdl::api().GetError();
      m_native = sdl::api().CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED,
                                         SDL_WINDOWPOS_CENTERED, spec.clientWidth,
                                         spec.clientHeight, flags);
      if (m_native) {
        platformReportOnce("sdl window gl", "The SDL window has no OpenGL (" + glWhy +
                                                "): frames are kept, not shown");
      }
    }
    if (!m_native) {
      if (why) *why = std::string("SDL window: ") + sdl::api().GetError();
      return false;
    }
    m_window = window;
    m_fullScreen = spec.fullScreen;
    sdl::registerWindow(window, m_native);
    return true;
  }

  void setTitle(const std::string& title) override {
    sdl::api().SetWindowTitle(m_native, ansiToUtf8(title).c_str());
  }

  void place(const HostWindowSpec& spec) override {
    if (spec.fullScreen != m_fullScreen) {
      sdl::api().SetWindowFullscreen(m_native, spec.fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
      m_fullScreen = spec.fullScreen;
    }
    if (m_fullScreen) return;
    int w = 0, h = 0;
    sdl::api().GetWindowSize(m_native, &w, &h);
    if (w != spec.clientWidth || h != spec.clientHeight) {
      sdl::api().SetWindowSize(m_native, spec.clientWidth, spec.clientHeight);
      sdl::api().SetWindowPosition(m_native, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }
  }

  void show(int command) override {
    switch (command) {
      case SW_HIDE:
        sdl::api().HideWindow(m_native);
        break;
      case SW_MINIMIZE:
      case SW_SHOWMINIMIZED:
        sdl::api().MinimizeWindow(m_native);
        break;
      case SW_SHOWMAXIMIZED:
        sdl::api().ShowWindow(m_native);
        sdl::api().MaximizeWindow(m_native);
        break;
      case SW_RESTORE:
        sdl::api().ShowWindow(m_native);
        sdl::api().RestoreWindow(m_native);
        break;
      default:
        sdl::api().ShowWindow(m_native);
        break;
    }
  }

  void raise() override { sdl::api().RaiseWindow(m_native); }

  void clipCursor(const RECT* r) override {
    if (!r) {
      sdl::api().SetWindowMouseRect(m_native, nullptr);
      return;
    }
    const SDL_Rect clip{r->left, r->top, std::max(0, r->right - r->left),
                        std::max(0, r->bottom - r->top)};
    sdl::api().SetWindowMouseRect(m_native, &clip);
  }

  void* nativeWindow() const override { return m_native; }

 private:
  HWND m_window = nullptr;
  SDL_Window* m_native = nullptr;
  bool m_fullScreen = false;
};

}  // namespace

std::unique_ptr<WindowHost> makeSdlWindowHost() { return std::make_unique<SdlWindowHost>(); }

bool sdlWindowsExist() { return sdl::g_windows.load(std::memory_order_relaxed) > 0; }

bool sdlVideoRunning() { return sdl::videoRunning(); }

}  // namespace platform
