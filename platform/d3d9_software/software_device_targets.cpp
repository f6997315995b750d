// The software device's render targets: the back buffer as a surface,
// depth-stencil and plain surfaces, the choice of render target and depth
// surface, the stretching copy between surfaces and the read-back of a
// render target into system memory.
#include <algorithm>

#include "platform/d3d9_software/software_device.h"
#include "platform/d3d9/shared_state.h"

namespace platform {

namespace {

// No surface of the software device is larger than this on a side.
constexpr uint32_t kLargestSurfaceSide = 16384;

// The rectangle, or the whole surface for none; false when it is empty or
// leaves the surface.
bool surfaceArea(const RECT* rect, uint32_t width, uint32_t height, RECT* area) {
  *area = rect ? *rect : RECT{0, 0, int32_t(width), int32_t(height)};
  return area->left >= 0 && area->top >= 0 && area->left < area->right &&
         area->top < area->bottom && area->right <= int32_t(width) &&
         area->bottom <= int32_t(height);
}

std::vector<double> rectArgs(std::vector<double> head, const RECT& r) {
  head.insert(head.end(), {double(r.left), double(r.top), double(r.right), double(r.bottom)});
  return head;
}

}  // namespace

SoftwareSurfaceBase9* SoftwareDevice9::ownSurface(IDirect3DSurface9* surface) const {
  auto* ours = dynamic_cast<SoftwareSurfaceBase9*>(surface);
  return owns(ours) ? ours : nullptr;
}

void SoftwareDevice9::noteTargets() {
  DeviceState& state = changeState();
  state.renderTarget = m_renderTarget ? m_renderTarget->serial() : 0;
  state.renderTargetTexture = m_renderTarget ? m_renderTarget->containerSerial() : 0;
  state.depthStencil = m_depthSurface ? m_depthSurface->serial() : 0;
}

HRESULT SoftwareDevice9::GetBackBuffer(uint32_t swapChain, uint32_t index,
                                       D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) {
  HRESULT r = D3D_OK;
  if (surface) *surface = nullptr;
  // One swap chain; its back buffers share the one buffer kept here.
  const uint32_t buffers = std::max(1u, m_parameters.BackBufferCount);
  if (!surface || swapChain != 0 || index >= buffers || type != D3DBACKBUFFER_TYPE_MONO) {
    r = D3DERR_INVALIDCALL;
  }
  if (r == D3D_OK) r = d3d9::scriptedFailure("GetBackBuffer");
  if (r == D3D_OK) {
    m_backBufferSurface->AddRef();
    *surface = m_backBufferSurface;
  }
  record("GetBackBuffer", r,
         {double(swapChain), double(index), double(r == D3D_OK ? m_backBufferSurface->serial() : 0)});
  return r;
}

HRESULT SoftwareDevice9::CreateDepthStencilSurface(uint32_t width, uint32_t height,
                                                   D3DFORMAT format,
                                                   D3DMULTISAMPLE_TYPE multiSample,
                                                   uint32_t quality, bool discard,
                                                   IDirect3DSurface9** surface,
                                                   void** sharedHandle) {
  HRESULT r = D3D_OK;
  if (surface) *surface = nullptr;
  if (!surface || sharedHandle || width == 0 || height == 0 || width > kLargestSurfaceSide ||
      height > kLargestSurfaceSide || depthBitsOf(format) == 0) {
    r = D3DERR_INVALIDCALL;
  }
  if (r == D3D_OK) r = d3d9::scriptedFailure("CreateDepthStencilSurface", D3DPOOL_DEFAULT);
  int serial = 0;
  if (r == D3D_OK) {
    auto* made = new SoftwareDepthSurface9(m_serial, width, height, format);
    made->countInDefaultPool();
    serial = made->serial();
    *surface = made;
  }
  record("CreateDepthStencilSurface", r,
         {double(width), double(height), double(format), double(multiSample), double(serial)});
  return r;
}

HRESULT SoftwareDevice9::CreateOffscreenPlainSurface(uint32_t width, uint32_t height,
                                                     D3DFORMAT format, D3DPOOL pool,
                                                     IDirect3DSurface9** surface,
                                                     void** sharedHandle) {
  HRESULT r = D3D_OK;
  if (surface) *surface = nullptr;
  const TextureFormatLayout layout = textureFormatLayout(format);
  if (!surface || sharedHandle || width == 0 || height == 0 || width > kLargestSurfaceSide ||
      height > kLargestSurfaceSide || layout.bytes == 0 || pool == D3DPOOL_MANAGED ||
      pool > D3DPOOL_SCRATCH) {
    r = D3DERR_INVALIDCALL;
  }
  if (r == D3D_OK) r = d3d9::scriptedFailure("CreateOffscreenPlainSurface", pool);
  int serial = 0;
  if (r == D3D_OK) {
    auto* made = new SoftwarePlainSurface9(m_serial, width, height, format, pool);
    if (pool == D3DPOOL_DEFAULT) made->countInDefaultPool();
    serial = made->serial();
    *surface = made;
  }
  record("CreateOffscreenPlainSurface", r,
         {double(width), double(height), double(format), double(pool), double(serial)});
  return r;
}

HRESULT SoftwareDevice9::SetRenderTarget(uint32_t index, IDirect3DSurface9* surface) {
  HRESULT r = D3D_OK;
  SoftwareSurfaceBase9* ours = ownSurface(surface);
  const uint32_t targets = std::max(1u, m_caps.NumSimultaneousRTs);
  SoftwareColourPlane plane;
  if (index >= targets || (index == 0 && !surface)) r = D3DERR_INVALIDCALL;
  // Only render-target surfaces whose pixels the device can write.
  if (surface && (!ours || !(ours->usage & D3DUSAGE_RENDERTARGET) || !ours->colourPlane(&plane))) {
    r = D3DERR_INVALIDCALL;
  }
  // Further targets are not kept: only index 0 draws.
  if (r == D3D_OK && index == 0) r = d3d9::scriptedFailure("SetRenderTarget");
  if (r == D3D_OK && index == 0) {
    ours->AddRef();
    m_renderTarget->Release();
    m_renderTarget = ours;
    D3DVIEWPORT9 whole;
    whole.Width = ours->width();
    whole.Height = ours->height();
    changeState().viewport = whole;
    m_state.scissorRect = RECT{0, 0, int32_t(whole.Width), int32_t(whole.Height)};
    noteTargets();
  }
  record("SetRenderTarget", r, {double(index), double(ours ? ours->serial() : 0)});
  return r;
}

HRESULT SoftwareDevice9::GetRenderTarget(uint32_t index, IDirect3DSurface9** surface) {
  if (!surface) return D3DERR_INVALIDCALL;
  *surface = nullptr;
  if (index != 0) return D3DERR_NOTFOUND;
  m_renderTarget->AddRef();
  *surface = m_renderTarget;
  return D3D_OK;
}

HRESULT SoftwareDevice9::SetDepthStencilSurface(IDirect3DSurface9* surface) {
  HRESULT r = D3D_OK;
  SoftwareSurfaceBase9* ours = ownSurface(surface);
  if (surface && (!ours || !ours->depthStore())) r = D3DERR_INVALIDCALL;
  if (r == D3D_OK) r = d3d9::scriptedFailure("SetDepthStencilSurface");
  if (r == D3D_OK) {
    if (ours) ours->AddRef();
    if (m_depthSurface) m_depthSurface->Release();
    m_depthSurface = ours;
    noteTargets();
  }
  record("SetDepthStencilSurface", r, {double(ours ? ours->serial() : 0)});
  return r;
}

HRESULT SoftwareDevice9::GetDepthStencilSurface(IDirect3DSurface9** surface) {
  if (!surface) return D3DERR_INVALIDCALL;
  *surface = m_depthSurface;
  if (!m_depthSurface) return D3DERR_NOTFOUND;
  m_depthSurface->AddRef();
  return D3D_OK;
}

HRESULT SoftwareDevice9::StretchRect(IDirect3DSurface9* source, const RECT* sourceRect,
                                     IDirect3DSurface9* destination, const RECT* destinationRect,
                                     D3DTEXTUREFILTERTYPE filter) {
  HRESULT r = D3D_OK;
  SoftwareSurfaceBase9* from = ownSurface(source);
  SoftwareSurfaceBase9* to = ownSurface(destination);
  SoftwareColourPlane in, out;
  RECT a{0, 0, 0, 0}, b{0, 0, 0, 0};
  if (!from || !to || from == to || !from->colourPlane(&in) || !to->colourPlane(&out) ||
      filter > D3DTEXF_LINEAR) {
    r = D3DERR_INVALIDCALL;
  }
  // Both in video memory; the destination a render target or a plain
  // surface.
  if (r == D3D_OK && (from->pool != D3DPOOL_DEFAULT || to->pool != D3DPOOL_DEFAULT ||
                      (!(to->usage & D3DUSAGE_RENDERTARGET) && to->containerSerial() != 0))) {
    r = D3DERR_INVALIDCALL;
  }
  if (r == D3D_OK && (!surfaceArea(sourceRect, in.width, in.height, &a) ||
                      !surfaceArea(destinationRect, out.width, out.height, &b))) {
    r = D3DERR_INVALIDCALL;
  }
  if (r == D3D_OK) r = d3d9::scriptedFailure("StretchRect");
  if (r == D3D_OK) {
    // Each destination pixel takes the source pixel under its centre: no
    // blending between pixels, whatever the filter.
    const int64_t sw = a.right - a.left, sh = a.bottom - a.top;
    const int64_t dw = b.right - b.left, dh = b.bottom - b.top;
    for (int64_t y = 0; y < dh; ++y) {
      const uint32_t sy = uint32_t(a.top + (2 * y + 1) * sh / (2 * dh));
      for (int64_t x = 0; x < dw; ++x) {
        const uint32_t sx = uint32_t(a.left + (2 * x + 1) * sw / (2 * dw));
        out.write(uint32_t(b.left + x), uint32_t(b.top + y), in.read(sx, sy));
      }
    }
  }
  record("StretchRect", r,
         rectArgs(rectArgs({double(from ? from->serial() : 0), double(to ? to->serial() : 0),
                            double(from ? from->containerSerial() : 0),
                            double(to ? to->containerSerial() : 0), double(filter)},
                           a),
                  b));
  return r;
}

HRESULT SoftwareDevice9::GetRenderTargetData(IDirect3DSurface9* renderTarget,
                                             IDirect3DSurface9* destination) {
  HRESULT r = D3D_OK;
  SoftwareSurfaceBase9* from = ownSurface(renderTarget);
  SoftwareSurfaceBase9* to = ownSurface(destination);
  SoftwareColourPlane in, out;
  if (!from || !to || !(from->usage & D3DUSAGE_RENDERTARGET) || to->pool != D3DPOOL_SYSTEMMEM ||
      !from->colourPlane(&in) || !to->colourPlane(&out) || from->width() != to->width() ||
      from->height() != to->height() || from->format != to->format) {
    r = D3DERR_INVALIDCALL;
  }
  if (r == D3D_OK) r = d3d9::scriptedFailure("GetRenderTargetData");
  if (r == D3D_OK) {
    for (uint32_t y = 0; y < in.height; ++y) {
      for (uint32_t x = 0; x < in.width; ++x) out.write(x, y, in.read(x, y));
    }
  }
  record("GetRenderTargetData", r,
         {double(from ? from->serial() : 0), double(to ? to->serial() : 0)});
  return r;
}

}  // namespace platform
