// The OpenGL device's Present and its front image. Present leaves the
// frame where it was drawn: until the back buffer is written again, the
// back buffer itself is the front image. The first write after a Present
// (a clear, a draw, a copy or fill into it) first puts the frame into the
// front buffer, by trading the two buffers' stores when the write replaces
// every pixel (the frame's usual opening clear: no copy at all) and by a
// copy on the GPU otherwise. Nothing comes back into memory until the front
// image is asked for (tests, and the frames the capture keeps).
#include <epoxy/gl.h>

#include "platform/capture/capture.h"
#include "platform/d3d9_gl/gl_device.h"
#include "platform/window_host.h"

namespace platform {
namespace gl {

HRESULT Device9::Present(const RECT*, const RECT*, HWND overrideWindow, const void* dirtyRegion) {
  if (overrideWindow || dirtyRegion) return D3DERR_INVALIDCALL;
  if (isLost()) return D3DERR_DEVICELOST;
  m_context->makeCurrent();
  // The back buffer holds the frame until it is written again.
  m_frontInBack = true;
  m_frontRead = false;
  ++m_presents;
  // A window with a host shows the frame.
  if (void* shown = nativeHostWindow(m_window)) {
    claim();
    // The presentation turns the scissor test off and binds the window.
    m_dirty |= kDirtyScissor;
    bindRead(m_backBuffer);
    m_context->presentInto(shown, m_frontWidth, m_frontHeight,
                           refreshesPerFrame(m_parameters.PresentationInterval));
  }
  if (capture::enabled()) {
    const int64_t kept = capture::countFrame();
    if (kept >= 0) {
      readFront();
      capture::writeFrame(uint64_t(kept), reinterpret_cast<const uint8_t*>(m_front.data()),
                          m_frontWidth, m_frontHeight, m_frontWidth * 4);
    }
  }
  checkError("Present");
  // Offscreen, or where the host's swap does not wait for its blank.
  m_pacer.presented(m_parameters);
  return D3D_OK;
}

const std::vector<uint32_t>& Device9::frontImage() const {
  readFront();
  return m_front;
}

void Device9::readFront() const {
  // Nothing presented yet: the image is black and clear.
  if (m_front.empty()) m_front.assign(size_t(m_frontWidth) * m_frontHeight, 0);
  if (m_frontRead) return;
  m_context->makeCurrent();
  const Surface9* shown = m_frontInBack ? m_backBuffer : m_frontBuffer;
  // A GPU that stalled before the frame was done leaves the image as it was.
  if (!shown->store()->use.idle("the frame a read-back of the front image waits for")) return;
  bindRead(shown);
  m_context->state().pixelStore(GL_PACK_ALIGNMENT, 4);
  m_context->state().pixelStore(GL_PACK_ROW_LENGTH, 0);
  glReadPixels(0, 0, GLsizei(m_frontWidth), GLsizei(m_frontHeight), GL_BGRA,
               GL_UNSIGNED_INT_8_8_8_8_REV, m_front.data());
  checkError("glReadPixels");
  m_frontRead = true;
  ++m_frontReadBacks;
  // Without alpha in the back buffer's format, the image is opaque: GL
  // reads a format it stores without alpha (X8R8G8B8) so, and only one
  // whose padding it stores needs the pass.
  if (formatInfo(m_backBuffer->format()).swizzle[3] != GL_ONE) return;
  // In blocks of eight, which the compiler turns into vector operations: a
  // whole frame of single pixels cost more than its read.
  uint32_t* pixels = m_front.data();
  const size_t count = m_front.size();
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    for (size_t k = 0; k < 8; ++k) pixels[i + k] |= 0xFF000000u;
  }
  for (; i < count; ++i) pixels[i] |= 0xFF000000u;
}

void Device9::keepFront(bool whole) {
  if (!m_frontInBack) return;
  m_frontInBack = false;
  if (!m_frontBuffer) {
    m_frontBuffer = new Surface9(m_context, Surface9::kBackBuffer, m_frontWidth, m_frontHeight,
                                 m_backBuffer->format(), D3DPOOL_DEFAULT);
  }
  if (whole && m_backBuffer->exchangeStore(*m_frontBuffer)) {
    // The draw framebuffer still has the back buffer's old store (the read
    // framebuffer's attachment is known by store, so it needs nothing).
    m_targetsDirty = true;
    return;
  }
  // The copy is whole and unmasked: the scissor test and the colour mask
  // are the draws' again at the next draw.
  StateShadow& gl = claim();
  m_dirty |= kDirtyScissor | kDirtyRaster;
  bindRead(m_backBuffer);
  GLuint into = 0;
  glGenFramebuffers(1, &into);
  gl.bindFramebuffer(GL_DRAW_FRAMEBUFFER, into);
  m_frontBuffer->attach(GL_DRAW_FRAMEBUFFER);
  gl.enable(StateShadow::kScissorTest, false);
  gl.colorMask(0xF);
  const GLint w = GLint(m_frontWidth), h = GLint(m_frontHeight);
  glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  gl.bindFramebuffer(GL_DRAW_FRAMEBUFFER, m_drawFramebuffer);
  gl.deleteFramebuffer(into);
  checkError("keepFront");
}

}  // namespace gl
}  // namespace platform
