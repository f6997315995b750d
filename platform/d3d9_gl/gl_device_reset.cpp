// The OpenGL device's swap chain and reset, its scissor rectangle, and the
// copies and fills outside any draw: UpdateSurface from system memory and
// ColorFill.
#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>

#include "platform/d3d9/d3d9_device_helpers.h"
#include "platform/d3d9/shared_state.h"
#include "platform/d3d9/texture_level.h"
#include "platform/d3d9_gl/gl_device.h"

namespace platform {
namespace gl {

using d3d9::insideSurface;
using d3d9::referencesOf;
using d3d9::unbind;

void Device9::makeSwapChain(const D3DPRESENT_PARAMETERS& parameters) {
  const uint32_t width = std::max(1u, parameters.BackBufferWidth);
  const uint32_t height = std::max(1u, parameters.BackBufferHeight);
  const D3DFORMAT format =
      parameters.BackBufferFormat == D3DFMT_UNKNOWN ? D3DFMT_X8R8G8B8 : parameters.BackBufferFormat;
  m_backBuffer = new Surface9(m_context, Surface9::kBackBuffer, width, height, format,
                              D3DPOOL_DEFAULT);
  m_renderTarget = m_backBuffer;
  m_renderTarget->AddRef();
  if (parameters.EnableAutoDepthStencil) {
    m_autoDepth = new Surface9(m_context, width, height, parameters.AutoDepthStencilFormat);
    m_depthSurface = m_autoDepth;
    m_depthSurface->AddRef();
  }
  // Nothing is presented yet: the front image is black and clear. Its
  // surface is made when a frame is first kept apart from the back buffer.
  m_frontInBack = false;
  // The image's memory is made when it is first read.
  std::vector<uint32_t>().swap(m_front);
  m_frontRead = true;
  m_frontWidth = width;
  m_frontHeight = height;
  m_targetsDirty = true;
  std::fill(m_readAttached, m_readAttached + 3, 0u);
  m_dirty = kDirtyAll;
}

void Device9::unbindAll() {
  unbind(m_declaration);
  for (Stream& s : m_streams) {
    unbind(s.buffer);
    s.offset = s.stride = 0;
  }
  unbind(m_indices);
  for (IDirect3DBaseTexture9*& t : m_textures) unbind(t);
  unbind(m_vertexShader);
  unbind(m_pixelShader);
  d3d9::bindSwapChainTargets(m_renderTarget, m_backBuffer, m_depthSurface, m_autoDepth);
  m_targetsDirty = true;
  m_dirty = kDirtyAll;
}

HRESULT Device9::Reset(D3DPRESENT_PARAMETERS* parameters) {
  if (!parameters) return D3DERR_INVALIDCALL;
  if (isLost()) {
    if (!gpuTimeline().cameBack()) return D3DERR_DEVICELOST;
    std::lock_guard<std::recursive_mutex> g(d3d9::shared().lock);
    if (d3d9::shared().displayHeld != 0) return D3DERR_DEVICELOST;
  }
  D3DPRESENT_PARAMETERS checked = *parameters;
  HRESULT r = static_cast<Direct3D9*>(m_owner)->checkResetParameters(
      m_adapter, checked, checked.hDeviceWindow ? checked.hDeviceWindow : m_window);
  m_context->makeCurrent();
  if (r == D3D_OK) {
    // What is still held once the device lets go of its bindings is the
    // program's; the device's own surfaces count two references each (the
    // device and its binding).
    unbindAll();
    if (referencesOf(m_backBuffer) > 2 || (m_autoDepth && referencesOf(m_autoDepth) > 2)) {
      reportOnce("reset with swap chain held",
                 "OpenGL device: Reset refused while the back buffer or the automatic depth "
                 "surface is still held");
      r = D3DERR_INVALIDCALL;
    } else if (m_defaultPool->load() > 0) {
      reportOnce("reset with default pool held",
                 "OpenGL device: Reset refused while default-pool resources are still held");
      r = D3DERR_INVALIDCALL;
    }
  }
  if (r != D3D_OK) {
    // A refused reset leaves the device waiting for another.
    m_lost = true;
    return r;
  }
  unbind(m_renderTarget);
  unbind(m_depthSurface);
  unbind(m_autoDepth);
  unbind(m_backBuffer);
  unbind(m_frontBuffer);
  m_parameters = checked;
  *parameters = checked;
  makeSwapChain(checked);
  m_state = DeviceState(checked, m_caps);
  m_dirty = kDirtyAll;
  m_constants.changedAll();
  m_inScene = false;
  m_lost = false;
  // A reset device starts again with a GPU it waits for.
  m_stallsSeen = gpuTimeline().stalls();
  checkError("Reset");
  return D3D_OK;
}

HRESULT Device9::SetScissorRect(const RECT* rect) {
  if (!rect) return D3DERR_INVALIDCALL;
  if (std::memcmp(&m_state.scissorRect, rect, sizeof *rect) == 0) return D3D_OK;
  m_state.scissorRect = *rect;
  // The next draw keeps to the new rectangle while the test is on.
  m_dirty |= kDirtyScissor;
  return D3D_OK;
}

HRESULT Device9::GetScissorRect(RECT* rect) {
  if (!rect) return D3DERR_INVALIDCALL;
  *rect = m_state.scissorRect;
  return D3D_OK;
}

HRESULT Device9::UpdateSurface(IDirect3DSurface9* source, const RECT* sourceRect,
                               IDirect3DSurface9* destination, const POINT* destinationPoint) {
  if (!source || !destination || source == destination) return D3DERR_INVALIDCALL;
  Surface9* from = ownSurface(source);
  Surface9* to = ownSurface(destination);
  if (from->kind() == Surface9::kDepth || to->kind() == Surface9::kDepth ||
      from->pool() != D3DPOOL_SYSTEMMEM || to->pool() != D3DPOOL_DEFAULT ||
      from->format() != to->format()) {
    return D3DERR_INVALIDCALL;
  }
  const RECT a = sourceRect ? *sourceRect
                            : RECT{0, 0, int32_t(from->width()), int32_t(from->height())};
  POINT at;
  if (destinationPoint) at = *destinationPoint;
  const int32_t w = a.right - a.left, h = a.bottom - a.top;
  if (!insideSurface(a, from->width(), from->height()) ||
      !insideSurface(RECT{at.x, at.y, at.x + w, at.y + h}, to->width(), to->height())) {
    return D3DERR_INVALIDCALL;
  }
  TextureLevel* in = from->memory();
  TextureLevel* out = to->memory();
  if (!in || !out || in->locked || out->locked) return D3DERR_INVALIDCALL;
  const FormatInfo info = formatInfo(to->format());
  const TextureFormatLayout layout = textureFormatLayout(to->format());
  if (layout.bytes == 0) return D3DERR_INVALIDCALL;
  // Block formats copy whole blocks, a rectangle ending at the level's
  // edge counting as whole.
  const uint32_t unit = layout.blocks ? 4 : 1;
  if (!d3d9::unitAligned(a, at, unit, from->width(), from->height())) return D3DERR_INVALIDCALL;
  m_context->makeCurrent();
  if (to == m_backBuffer) keepFront(false);
  TextureStore* store = to->store();
  const bool drawnInto = to->kind() == Surface9::kBackBuffer || (to->usage() & D3DUSAGE_RENDERTARGET);
  if (!drawnInto) {
    // The memory copy is the level's whole content.
    d3d9::copyLevelRect(*in, *out, a, at, unit, layout.bytes);
    store->upload(to->face(), to->level());
  } else {
    // A target keeps no memory copy: only the rectangle goes up, straight
    // from the source's memory; the rest of the level holds what was drawn.
    if (!store->use.idle("the draws before a surface's update")) return D3DERR_DEVICELOST;
    StateShadow& gl = m_context->state();
    store->bindForUpload();
    gl.pixelStore(GL_UNPACK_ALIGNMENT, 1);
    gl.pixelStore(GL_UNPACK_ROW_LENGTH, GLint(in->pitch / layout.bytes));
    const uint8_t* first = in->bytes.data() + size_t(a.top) * in->pitch +
                           size_t(a.left) * layout.bytes;
    glTexSubImage2D(store->target(to->face()), GLint(to->level()), at.x, at.y, w, h, info.format,
                    info.type, first);
  }
  checkError("UpdateSurface");
  return D3D_OK;
}

HRESULT Device9::ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) {
  if (!surface) return D3DERR_INVALIDCALL;
  Surface9* s = ownSurface(surface);
  const bool target = s->kind() == Surface9::kBackBuffer || s->kind() == Surface9::kPlain ||
                      (s->usage() & D3DUSAGE_RENDERTARGET);
  const FormatInfo info = formatInfo(s->format());
  if (s->kind() == Surface9::kDepth || s->pool() != D3DPOOL_DEFAULT || !target ||
      info.compressed || !info.known) {
    return D3DERR_INVALIDCALL;
  }
  const RECT area = rect ? *rect : RECT{0, 0, int32_t(s->width()), int32_t(s->height())};
  if (!insideSurface(area, s->width(), s->height())) return D3DERR_INVALIDCALL;
  // Not while the program holds the pixels locked.
  if (s->memory() && s->memory()->locked) return D3DERR_INVALIDCALL;
  m_context->makeCurrent();
  StateShadow& gl = claim();
  if (s == m_backBuffer) {
    keepFront(area.left == 0 && area.top == 0 && area.right == int32_t(s->width()) &&
              area.bottom == int32_t(s->height()));
  }
  // The fill goes through the draw framebuffer with the surface alone
  // attached; the next draw attaches its targets again.
  gl.bindFramebuffer(GL_DRAW_FRAMEBUFFER, m_drawFramebuffer);
  s->attach(GL_DRAW_FRAMEBUFFER);
  glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
  m_drawAttached[0] = s->store()->serial();
  m_drawAttached[1] = s->store()->target(s->face());
  m_drawAttached[2] = s->level();
  m_drawAttached[3] = 0;
  m_drawAttachedKnown = true;
  m_targetsDirty = true;
  m_dirty |= kDirtyRaster | kDirtyScissor;
  gl.colorMask(0xF);
  gl.clearColor(color);
  gl.enable(StateShadow::kScissorTest, true);
  gl.scissor(area.left, area.top, area.right - area.left, area.bottom - area.top);
  glClear(GL_COLOR_BUFFER_BIT);
  s->store()->use.used();
  // A plain surface keeps its memory copy in step.
  if (s->kind() == Surface9::kPlain && info.readable) readBack(s, s->memory());
  checkError("ColorFill");
  return D3D_OK;
}

}  // namespace gl
}  // namespace platform
