// The shared OpenGL context through SDL2 and libepoxy; this backend reports
// through the platform's reporter.
#include "platform/d3d9_gl/gl_context.h"
#include "platform/d3d9_gl/gl_timeline.h"

#include <epoxy/gl.h>

#include <atomic>
#include <mutex>

#include "platform/platform_backend.h"
#include "platform/process.h"
#include "platform/sdl_library/sdl_library.h"

namespace platform {
namespace gl {

namespace {

std::mutex g_lock;
// Made once and kept for the life of the process: the driver's libraries
// stay loaded, and a device made after another finds the same context.
// (never destroyed, so no exit handler unloads the driver under others).
std::shared_ptr<Context>& g_context = *new std::shared_ptr<Context>();

}  // namespace

void report(const std::string& line) { platformReport(line); }

void reportOnce(const std::string& kind, const std::string& line) {
  platformReportOnce("opengl " + kind, line);
}

#ifndef NDEBUG
void checkError(const char* call) {
  const GLenum error = glGetError();
  if (error == GL_NO_ERROR) return;
  char text[32];
  std::snprintf(text, sizeof text, "0x%04X", unsigned(error));
  reportOnce(std::string("gl error ") + call + text,
             std::string("OpenGL error ") + text + " after " + call);
  while (glGetError() != GL_NO_ERROR) {
  }
}
#endif

std::shared_ptr<Context> Context::acquire(std::string* why) {
  std::lock_guard<std::mutex> g(g_lock);
  if (g_context) return g_context;
  if (!sdl::load(why)) return nullptr;
  // Without a display SDL draws offscreen through EGL; a display, when one
  // is named, stays SDL's choice.
  if (getEnvironment("DISPLAY").empty() && getEnvironment("WAYLAND_DISPLAY").empty()) {
    sdl::api().SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  }
  // The process keeps its own answer to SIGINT and SIGTERM (SDL would turn
  // them into a quit event that nothing here waits for).
  sdl::api().SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (sdl::api().InitSubSystem(SDL_INIT_VIDEO) != 0) {
    if (why) *why = std::string("SDL video: ") + sdl::api().GetError();
    return nullptr;
  }
  sdl::api().GL_ResetAttributes();
  sdl::api().GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  sdl::api().GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  sdl::api().GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_Window* window =
      sdl::api().CreateWindow("d3d9", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!window) {
    if (why) *why = std::string("SDL window: ") + sdl::api().GetError();
    sdl::api().QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  SDL_GLContext context = sdl::api().GL_CreateContext(window);
  if (!context) {
    if (why) *why = std::string("OpenGL 3.3 core context: ") + sdl::api().GetError();
    sdl::api().DestroyWindow(window);
    sdl::api().QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  if (epoxy_gl_version() < 33) {
    if (why) *why = "OpenGL 3.3 is not offered";
    sdl::api().GL_DeleteContext(context);
    sdl::api().DestroyWindow(window);
    sdl::api().QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  std::shared_ptr<Context> made(new Context());
  made->m_window = window;
  made->m_context = context;
  const GLubyte* renderer = glGetString(GL_RENDERER);
  const GLubyte* version = glGetString(GL_VERSION);
  made->m_renderer = renderer ? reinterpret_cast<const char*>(renderer) : "OpenGL";
  made->m_version = version ? reinterpret_cast<const char*>(version) : "";
  g_context = made;
  return made;
}

Context::~Context() {
  sdl::api().GL_MakeCurrent(static_cast<SDL_Window*>(m_window), nullptr);
  sdl::api().GL_DeleteContext(static_cast<SDL_GLContext>(m_context));
  sdl::api().DestroyWindow(static_cast<SDL_Window*>(m_window));
  sdl::api().QuitSubSystem(SDL_INIT_VIDEO);
}

void Context::makeCurrent() {
  if (sdl::api().GL_GetCurrentContext() != m_context) {
    sdl::api().GL_MakeCurrent(static_cast<SDL_Window*>(m_window),
                              static_cast<SDL_GLContext>(m_context));
  }
}

bool Context::hasExtension(const char* name) const { return epoxy_has_gl_extension(name); }

namespace {
std::atomic<bool> g_trustAnisotropy{false};
}  // namespace

namespace test {
void trustAnisotropy(bool on) { g_trustAnisotropy.store(on); }
}  // namespace test

bool Context::anisotropyBounded() const {
  if (g_trustAnisotropy.load()) return true;
  // Mesa's software rasterisers.
  return m_renderer.rfind("llvmpipe", 0) != 0 && m_renderer.rfind("softpipe", 0) != 0;
}

bool Context::presentInto(void* window, uint32_t width, uint32_t height, int interval) {
  SDL_Window* target = static_cast<SDL_Window*>(window);
  if (!target || !(sdl::api().GetWindowFlags(target) & SDL_WINDOW_OPENGL)) return false;
  if (sdl::api().GL_MakeCurrent(target, static_cast<SDL_GLContext>(m_context)) != 0) {
    reportOnce("present window", std::string("OpenGL device: the window cannot show frames: ") +
                                     sdl::api().GetError());
    makeCurrent();
    return false;
  }
  if (target != m_intervalWindow || interval != m_interval) {
    // A driver without the longer intervals waits one blank.
    if (sdl::api().GL_SetSwapInterval(interval) != 0 && interval > 1) {
      sdl::api().GL_SetSwapInterval(1);
    }
    m_intervalWindow = target;
    m_interval = interval;
  }
  int drawableWidth = 0, drawableHeight = 0;
  sdl::api().GL_GetDrawableSize(target, &drawableWidth, &drawableHeight);
  // The caller's next draw sets the scissor test and its framebuffer
  // again as it needs them (the shadow knows what this leaves).
  m_state.enable(StateShadow::kScissorTest, false);
  m_state.bindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  // The image's first row is the window's top row.
  const bool same = int(width) == drawableWidth && int(height) == drawableHeight;
  glBlitFramebuffer(0, 0, GLint(width), GLint(height), 0, drawableHeight, drawableWidth, 0,
                    GL_COLOR_BUFFER_BIT, same ? GL_NEAREST : GL_LINEAR);
  checkError("presentInto");
  // A swap waits in the driver, without bound, for the GPU to free a
  // buffer of the window, so for an earlier frame: the frame before this
  // one is waited for here first, within the GPU's wait bound, and this
  // one may still be drawn while the next is made.
  if (!gpuTimeline().reach(m_presentedGroup, "the frame before the one a window's present shows")) {
    return false;
  }
  sdl::api().GL_SwapWindow(target);
  m_presentedGroup = gpuTimeline().current();
  gpuTimeline().mark();
  return true;
}

}  // namespace gl
}  // namespace platform
