// The render-to-surface object and the texture filler of D3DX9 over any
// Direct3D 9 device.
#include "platform/d3dx9/d3dx9_render_target.h"

#include <algorithm>
#include <cmath>

#include "platform/d3d9/shared_state.h"
#include "platform/d3dx9/pixel_formats.h"

namespace platform {

namespace {

class RenderToSurface : public ID3DXRenderToSurface {
 public:
  RenderToSurface(IDirect3DDevice9* device, const D3DXRTS_DESC& desc, IDirect3DSurface9* depth)
      : m_device(device), m_desc(desc), m_depth(depth) {
    m_device->AddRef();
  }

  uint32_t AddRef() override { return ++m_references; }
  uint32_t Release() override {
    const uint32_t left = --m_references;
    if (left == 0) delete this;
    return left;
  }

  HRESULT GetDevice(IDirect3DDevice9** device) override {
    if (!device) return D3DERR_INVALIDCALL;
    m_device->AddRef();
    *device = m_device;
    return D3D_OK;
  }

  HRESULT GetDesc(D3DXRTS_DESC* desc) override {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = m_desc;
    return D3D_OK;
  }

  HRESULT BeginScene(IDirect3DSurface9* surface, const D3DVIEWPORT9* viewport) override {
    if (m_drawing || !surface) return D3DERR_INVALIDCALL;
    D3DSURFACE_DESC sd;
    if (surface->GetDesc(&sd) != D3D_OK || sd.Width != m_desc.Width ||
        sd.Height != m_desc.Height || sd.Format != m_desc.Format) {
      return D3DERR_INVALIDCALL;
    }
    HRESULT r = d3d9::scriptedFailure("RenderToSurface::BeginScene");
    if (r != D3D_OK) return r;
    m_device->GetRenderTarget(0, &m_savedTarget);
    // None is a valid answer: the device then draws without depth.
    if (m_device->GetDepthStencilSurface(&m_savedDepth) != D3D_OK) m_savedDepth = nullptr;
    m_device->GetViewport(&m_savedViewport);
    r = m_device->SetRenderTarget(0, surface);
    if (r == D3D_OK) r = m_device->SetDepthStencilSurface(m_depth);
    if (r == D3D_OK && viewport) r = m_device->SetViewport(viewport);
    // A scene the device already has open is joined, not nested.
    m_ownScene = !m_device->sceneOpen();
    if (r == D3D_OK && m_ownScene) r = m_device->BeginScene();
    if (r != D3D_OK) {
      restore();
      return r;
    }
    m_drawing = true;
    return D3D_OK;
  }

  HRESULT EndScene(uint32_t mipFilter) override {
    if (!m_drawing) return D3DERR_INVALIDCALL;
    m_drawing = false;
    const HRESULT r = m_ownScene ? m_device->EndScene() : D3D_OK;
    restore();
    return r;
  }

 private:
  ~RenderToSurface() {
    // Dropped while drawing: the scene it opened ends here.
    if (m_drawing && m_ownScene) m_device->EndScene();
    restore();
    if (m_depth) m_depth->Release();
    m_device->Release();
  }

  // Puts back the target, depth surface and viewport saved by BeginScene.
  void restore() {
    if (m_savedTarget) {
      m_device->SetRenderTarget(0, m_savedTarget);
      m_device->SetDepthStencilSurface(m_savedDepth);
      m_device->SetViewport(&m_savedViewport);
      m_savedTarget->Release();
    }
    if (m_savedDepth) m_savedDepth->Release();
    m_savedTarget = nullptr;
    m_savedDepth = nullptr;
  }

  IDirect3DDevice9* m_device;
  D3DXRTS_DESC m_desc;
  IDirect3DSurface9* m_depth;
  uint32_t m_references = 1;
  bool m_drawing = false;
  bool m_ownScene = false;
  IDirect3DSurface9* m_savedTarget = nullptr;
  IDirect3DSurface9* m_savedDepth = nullptr;
  D3DVIEWPORT9 m_savedViewport;
};

uint32_t channel(float value) {
  if (!(value > 0.0f)) return 0;
  if (value >= 1.0f) return 255;
  return uint32_t(std::lround(value * 255.0f));
}

}  // namespace

HRESULT D3DXCreateRenderToSurface(IDirect3DDevice9* device, uint32_t width, uint32_t height,
                                  D3DFORMAT format, bool depthStencil,
                                  D3DFORMAT depthStencilFormat, ID3DXRenderToSurface** out) {
  if (out) *out = nullptr;
  if (!device || !out || width == 0 || height == 0) return D3DERR_INVALIDCALL;
  HRESULT r = d3d9::scriptedFailure("D3DXCreateRenderToSurface");
  if (r != D3D_OK) return r;
  IDirect3DSurface9* depth = nullptr;
  if (depthStencil) {
    r = device->CreateDepthStencilSurface(width, height, depthStencilFormat, D3DMULTISAMPLE_NONE,
                                          0, true, &depth, nullptr);
    if (r != D3D_OK) return r;
  }
  D3DXRTS_DESC desc;
  desc.Width = width;
  desc.Height = height;
  desc.Format = format;
  desc.DepthStencil = depthStencil;
  desc.DepthStencilFormat = depthStencil ? depthStencilFormat : D3DFMT_UNKNOWN;
  *out = new RenderToSurface(device, desc, depth);
  return D3D_OK;
}

HRESULT D3DXFillTexture(IDirect3DTexture9* texture, LPD3DXFILL2D function, void* data) {
  if (!texture || !function) return D3DERR_INVALIDCALL;
  const uint32_t levels = texture->GetLevelCount();
  for (uint32_t level = 0; level < levels; ++level) {
    D3DSURFACE_DESC desc;
    HRESULT r = texture->GetLevelDesc(level, &desc);
    if (r != D3D_OK) return r;
    if (!d3dx::convertibleFormat(desc.Format)) return D3DERR_INVALIDCALL;
    d3dx::Pixels pixels;
    pixels.width = desc.Width;
    pixels.height = desc.Height;
    pixels.argb.resize(size_t(desc.Width) * desc.Height);
    const D3DXVECTOR2 size{1.0f / float(desc.Width), 1.0f / float(desc.Height)};
    for (uint32_t y = 0; y < desc.Height; ++y) {
      for (uint32_t x = 0; x < desc.Width; ++x) {
        const D3DXVECTOR2 at{(float(x) + 0.5f) * size.x, (float(y) + 0.5f) * size.y};
        D3DXVECTOR4 colour{0.0f, 0.0f, 0.0f, 0.0f};
        function(&colour, &at, &size, data);
        pixels.argb[size_t(y) * desc.Width + x] = (channel(colour.w) << 24) |
                                                  (channel(colour.x) << 16) |
                                                  (channel(colour.y) << 8) | channel(colour.z);
      }
    }
    D3DLOCKED_RECT locked;
    r = texture->LockRect(level, &locked, nullptr, 0);
    if (r != D3D_OK) return r;
    d3dx::encodeLevel(desc.Format, pixels, static_cast<uint8_t*>(locked.pBits),
                      size_t(locked.Pitch));
    texture->UnlockRect(level);
  }
  return D3D_OK;
}

}  // namespace platform
