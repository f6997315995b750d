// The OpenGL 3.3 core context the OpenGL Direct3D device draws with: made
// through SDL2 (its offscreen video driver when there is no display, so no
// X server is needed), with the GL entry points through libepoxy. One
// context serves the process; the device and every resource hold it, so GL
// objects can be deleted in any order. The reports of this backend (why a
// context could not be made, a GL error after a call) go to the platform's
// reporter.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/d3d9_gl/gl_state.h"

namespace platform {
namespace gl {

class Context {
 public:
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  // The process's context, made on first use; null when none can be made,
  // with the reason in `why`.
  static std::shared_ptr<Context> acquire(std::string* why);

  // Makes the context current on the calling thread.
  void makeCurrent();
  const std::string& renderer() const { return m_renderer; }
  const std::string& version() const { return m_version; }
  bool hasExtension(const char* name) const;
  // Whether the driver's anisotropic filter keeps its work within the
  // samples its anisotropy allows. A software rasteriser's walks the
  // whole footprint of a pixel in texels of the level it clamps to, so a
  // surface seen at a grazing angle (a ground plane under a low camera)
  // costs it thousands of texels a pixel and a frame minutes: the device
  // offers no anisotropic filtering there and filters such textures
  // linearly.
  bool anisotropyBounded() const;
  // What GL holds of the state this backend sets.
  StateShadow& state() { return m_state; }

  // Shows `width` x `height` pixels of the bound read framebuffer (rows
  // top first, as Direct3D's) in the SDL window `window`, stretched to its
  // drawable, with `interval` vertical blanks between frames (0: at once,
  // as D3DPRESENT_INTERVAL_IMMEDIATE). The context stays current on that
  // window, whose pixel format is the hidden window's; the scissor test is
  // left off and the window's framebuffer bound (through the shadow). False,
  // reported once, when the window cannot take the context.
  bool presentInto(void* window, uint32_t width, uint32_t height, int interval);

 private:
  Context() = default;
  void* m_window = nullptr;
  void* m_context = nullptr;
  // The GPU's group of the frame the window showed last.
  uint64_t m_presentedGroup = 0;
  // The window the swap interval was last set for, and the interval.
  void* m_intervalWindow = nullptr;
  int m_interval = -1;
  StateShadow m_state;
  std::string m_renderer;
  std::string m_version;
};

namespace test {
// While on, the driver's anisotropic filter is taken as bounded whatever
// the renderer (to make its cost happen on purpose).
void trustAnisotropy(bool on);
}  // namespace test

// This backend's reports, through the platform's reporter
// (platform/platform_backend.h).
void report(const std::string& line);
// Reports `line` the first time `kind` is reported, never again.
void reportOnce(const std::string& kind, const std::string& line);

// In debug builds, reports a GL error left by the call named `call`.
#ifndef NDEBUG
void checkError(const char* call);
#else
inline void checkError(const char*) {}
#endif

}  // namespace gl
}  // namespace platform
