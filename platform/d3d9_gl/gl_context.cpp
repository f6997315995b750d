// The shared OpenGL context through SDL2 and libepoxy; this backend reports
// through the platform's reporter.
#include "platform/d3d9_gl/gl_context.h"

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include <mutex>

#include "platform/platform_backend.h"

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
  // Without a display SDL draws offscreen through EGL; a display, when one
  // is named, stays SDL's choice.
  const char* display = SDL_getenv("DISPLAY");
  const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
  if ((!display || !*display) && (!wayland || !*wayland)) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  }
  // The process keeps its own answer to SIGINT and SIGTERM (SDL would turn
  // them into a quit event that nothing here waits for).
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    if (why) *why = std::string("SDL video: ") + SDL_GetError();
    return nullptr;
  }
  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_Window* window =
      SDL_CreateWindow("d3d9", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!window) {
    if (why) *why = std::string("SDL window: ") + SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (!context) {
    if (why) *why = std::string("OpenGL 3.3 core context: ") + SDL_GetError();
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  if (epoxy_gl_version() < 33) {
    if (why) *why = "OpenGL 3.3 is not offered";
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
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
  SDL_GL_MakeCurrent(static_cast<SDL_Window*>(m_window), nullptr);
  SDL_GL_DeleteContext(static_cast<SDL_GLContext>(m_context));
  SDL_DestroyWindow(static_cast<SDL_Window*>(m_window));
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void Context::makeCurrent() {
  if (SDL_GL_GetCurrentContext() != m_context) {
    SDL_GL_MakeCurrent(static_cast<SDL_Window*>(m_window), static_cast<SDL_GLContext>(m_context));
  }
}

bool Context::hasExtension(const char* name) const { return epoxy_has_gl_extension(name); }

bool Context::presentInto(void* window, uint32_t width, uint32_t height, int interval) {
  SDL_Window* target = static_cast<SDL_Window*>(window);
  if (!target || !(SDL_GetWindowFlags(target) & SDL_WINDOW_OPENGL)) return false;
  if (SDL_GL_MakeCurrent(target, static_cast<SDL_GLContext>(m_context)) != 0) {
    reportOnce("present window", std::string("OpenGL device: the window cannot show frames: ") +
                                     SDL_GetError());
    makeCurrent();
    return false;
  }
  if (target != m_intervalWindow || interval != m_interval) {
    // A driver without the longer intervals waits one blank.
    if (SDL_GL_SetSwapInterval(interval) != 0 && interval > 1) SDL_GL_SetSwapInterval(1);
    m_intervalWindow = target;
    m_interval = interval;
  }
  int drawableWidth = 0, drawableHeight = 0;
  SDL_GL_GetDrawableSize(target, &drawableWidth, &drawableHeight);
  // The caller's next draw sets the scissor test and its framebuffer
  // again as it needs them (the shadow knows what this leaves).
  m_state.enable(StateShadow::kScissorTest, false);
  m_state.bindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  // The image's first row is the window's top row.
  const bool same = int(width) == drawableWidth && int(height) == drawableHeight;
  glBlitFramebuffer(0, 0, GLint(width), GLint(height), 0, drawableHeight, drawableWidth, 0,
                    GL_COLOR_BUFFER_BIT, same ? GL_NEAREST : GL_LINEAR);
  checkError("presentInto");
  SDL_GL_SwapWindow(target);
  return true;
}

}  // namespace gl
}  // namespace platform
