// The software device's reset, its scissor rectangle and the copies and
// fills that work on surfaces outside any draw: UpdateSurface from system
// memory and ColorFill.
#include <algorithm>

#include "platform/d3d9/d3d9_device_helpers.h"
#include "platform/d3d9_software/software_device.h"
#include "platform/d3d9/shared_state.h"

namespace platform {

namespace {

using d3d9::insideSurface;
using d3d9::referencesOf;
using d3d9::unbind;

// The level behind a texture-level or plain surface, else null.
TextureLevel* levelOf(SoftwareSurfaceBase9* surface) {
  if (auto* l = dynamic_cast<SoftwareLevelSurface9*>(surface)) return l->level;
  if (auto* p = dynamic_cast<SoftwarePlainSurface9*>(surface)) return &p->level;
  return nullptr;
}

}  // namespace

void SoftwareDevice9::unbindAll() {
  unbind(m_declaration);
  for (SoftwareVertexBuffer9*& stream : m_streams) unbind(stream);
  unbind(m_indices);
  for (SoftwareTexture9*& texture : m_textures) unbind(texture);
  for (SoftwareCubeTexture9*& texture : m_cubeTextures) unbind(texture);
  unbind(m_vertexShader);
  unbind(m_pixelShader);
  d3d9::bindSwapChainTargets(m_renderTarget, m_backBufferSurface, m_depthSurface,
                             m_autoDepthSurface);
}

HRESULT SoftwareDevice9::Reset(D3DPRESENT_PARAMETERS* parameters) {
  HRESULT r = parameters ? D3D_OK : D3DERR_INVALIDCALL;
  if (r == D3D_OK && m_lost) {
    std::lock_guard<std::recursive_mutex> g(d3d9::shared().lock);
    if (d3d9::shared().displayHeld != 0) r = D3DERR_DEVICELOST;
  }
  if (r == D3D_OK) r = d3d9::scriptedFailure("Reset");
  D3DPRESENT_PARAMETERS checked;
  if (r == D3D_OK) {
    checked = *parameters;
    HWND window = checked.hDeviceWindow ? checked.hDeviceWindow : m_window;
    r = static_cast<Direct3DAdapters*>(m_owner)->checkResetParameters(m_adapter, checked, window);
  }
  if (r == D3D_OK) {
    // The device lets go of everything bound; what is still held then is
    // the program's. The device's own surfaces count two references each
    // (the device and its binding).
    unbindAll();
    if (referencesOf(m_backBufferSurface) > 2 ||
        (m_autoDepthSurface && referencesOf(m_autoDepthSurface) > 2) ||
        d3d9::defaultPoolResources(m_serial) > 0) {
      r = D3DERR_INVALIDCALL;
    }
  }
  if (r != D3D_OK) {
    // A reset refused for what it was given or found waits for another.
    if (parameters && r != D3DERR_DEVICELOST) m_lost = true;
    record("Reset", r, {});
    return r;
  }
  m_parameters = checked;
  *parameters = checked;
  m_backBuffer.resize(checked.BackBufferWidth, checked.BackBufferHeight, checked.BackBufferFormat);
  m_front.resize(checked.BackBufferWidth, checked.BackBufferHeight, checked.BackBufferFormat);
  if (checked.EnableAutoDepthStencil) {
    m_depth.reset(checked.BackBufferWidth, checked.BackBufferHeight,
                  checked.AutoDepthStencilFormat);
    if (!m_autoDepthSurface) {
      m_autoDepthSurface = new SoftwareDepthSurface9(m_serial, &m_depth);
      d3d9::resourceUncounted();
      m_depthSurface = m_autoDepthSurface;
      m_depthSurface->AddRef();
    }
  } else {
    m_depth = SoftwareDepthBuffer();
    if (m_autoDepthSurface) {
      unbind(m_depthSurface);
      m_autoDepthSurface->cutLoose();
      d3d9::resourceRecounted();
      unbind(m_autoDepthSurface);
    }
  }
  m_state = DeviceState(checked, m_caps);
  m_snapshot.reset();
  noteTargets();
  m_inScene = false;
  m_lost = false;
  record("Reset", r, {double(checked.BackBufferWidth), double(checked.BackBufferHeight)});
  return r;
}

HRESULT SoftwareDevice9::SetScissorRect(const RECT* rect) {
  HRESULT r = rect ? D3D_OK : D3DERR_INVALIDCALL;
  if (r == D3D_OK) changeState().scissorRect = *rect;
  record("SetScissorRect", r, {}, rect);
  return r;
}

HRESULT SoftwareDevice9::GetScissorRect(RECT* rect) {
  if (!rect) return D3DERR_INVALIDCALL;
  *rect = m_state.scissorRect;
  return D3D_OK;
}

HRESULT SoftwareDevice9::UpdateSurface(IDirect3DSurface9* source, const RECT* sourceRect,
                                       IDirect3DSurface9* destination,
                                       const POINT* destinationPoint) {
  HRESULT r = D3D_OK;
  SoftwareSurfaceBase9* from = ownSurface(source);
  SoftwareSurfaceBase9* to = ownSurface(destination);
  if (!from || !to || from == to || from->depthStore() || to->depthStore() ||
      from->pool != D3DPOOL_SYSTEMMEM || to->pool != D3DPOOL_DEFAULT ||
      from->format != to->format) {
    r = D3DERR_INVALIDCALL;
  }
  RECT a{0, 0, 0, 0};
  POINT at;
  if (r == D3D_OK) {
    a = sourceRect ? *sourceRect
                   : RECT{0, 0, int32_t(from->width()), int32_t(from->height())};
    if (destinationPoint) at = *destinationPoint;
    const RECT b{at.x, at.y, at.x + (a.right - a.left), at.y + (a.bottom - a.top)};
    if (!insideSurface(a, from->width(), from->height()) ||
        !insideSurface(b, to->width(), to->height())) {
      r = D3DERR_INVALIDCALL;
    }
  }
  const TextureFormatLayout layout = textureFormatLayout(from ? from->format : D3DFMT_UNKNOWN);
  TextureLevel* in = from ? levelOf(from) : nullptr;
  TextureLevel* out = to ? levelOf(to) : nullptr;
  if (r == D3D_OK && ((in && in->locked) || (out && out->locked))) r = D3DERR_INVALIDCALL;
  if (r == D3D_OK && layout.blocks) {
    // Whole blocks only, except where a rectangle ends at the level's edge.
    if (!in || !out || !d3d9::unitAligned(a, at, 4, from->width(), from->height())) {
      r = D3DERR_INVALIDCALL;
    }
  }
  SoftwareColourPlane pin, pout;
  if (r == D3D_OK && !layout.blocks && (!from->colourPlane(&pin) || !to->colourPlane(&pout))) {
    r = D3DERR_INVALIDCALL;
  }
  if (r == D3D_OK) r = d3d9::scriptedFailure("UpdateSurface");
  if (r == D3D_OK && layout.blocks) {
    d3d9::copyLevelRect(*in, *out, a, at, 4, layout.bytes);
  } else if (r == D3D_OK) {
    for (int32_t y = 0; y < a.bottom - a.top; ++y) {
      for (int32_t x = 0; x < a.right - a.left; ++x) {
        pout.write(uint32_t(at.x + x), uint32_t(at.y + y),
                   pin.read(uint32_t(a.left + x), uint32_t(a.top + y)));
      }
    }
  }
  record("UpdateSurface", r,
         {double(from ? from->serial() : 0), double(to ? to->serial() : 0), double(at.x),
          double(at.y)},
         &a);
  return r;
}

HRESULT SoftwareDevice9::ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) {
  HRESULT r = D3D_OK;
  SoftwareSurfaceBase9* ours = ownSurface(surface);
  SoftwareColourPlane plane;
  // A default-pool render target or plain surface whose pixels the device
  // can write.
  if (!ours || ours->pool != D3DPOOL_DEFAULT || ours->depthStore() ||
      (ours->containerSerial() != 0 && !(ours->usage & D3DUSAGE_RENDERTARGET)) ||
      !ours->colourPlane(&plane)) {
    r = D3DERR_INVALIDCALL;
  }
  RECT area{0, 0, 0, 0};
  if (r == D3D_OK) {
    area = rect ? *rect : RECT{0, 0, int32_t(ours->width()), int32_t(ours->height())};
    if (!insideSurface(area, ours->width(), ours->height())) r = D3DERR_INVALIDCALL;
    // Not while the program holds the pixels locked.
    TextureLevel* level = levelOf(ours);
    if (level && level->locked) r = D3DERR_INVALIDCALL;
  }
  if (r == D3D_OK) r = d3d9::scriptedFailure("ColorFill");
  if (r == D3D_OK) {
    if (ours == m_backBufferSurface) {
      m_backBuffer.fill(area.left, area.top, area.right, area.bottom, color);
    } else {
      fillColourPlane(plane, area.left, area.top, area.right, area.bottom, color);
    }
  }
  record("ColorFill", r, {double(ours ? ours->serial() : 0), double(color)}, &area);
  return r;
}

}  // namespace platform
