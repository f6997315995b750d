// The render-target helpers of D3DX9: an object that brackets drawing into
// a surface (it makes the surface the device's render target, with its own
// depth-stencil surface when asked, and puts the previous ones back), and
// the filler that sets every texel of every level of a texture from a
// function of the texel's position.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/d3dx9_shader.h"

namespace platform {

struct D3DXVECTOR2 {
  float x;
  float y;
};

// What a render-to-surface object was made for.
struct D3DXRTS_DESC {
  uint32_t Width = 0;
  uint32_t Height = 0;
  D3DFORMAT Format = D3DFMT_UNKNOWN;
  bool DepthStencil = false;
  D3DFORMAT DepthStencilFormat = D3DFMT_UNKNOWN;
};

class ID3DXRenderToSurface : public IDirect3DUnknown {
 public:
  // The device, with a reference added.
  virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
  virtual HRESULT GetDesc(D3DXRTS_DESC* desc) = 0;
  // Saves the device's render target, depth-stencil surface and viewport,
  // then draws into `surface` (of the object's size and format, a render
  // target) with the viewport (null: the whole surface) and begins the
  // device's scene (joining the device's scene when one is already open).
  // Nested calls are refused.
  virtual HRESULT BeginScene(IDirect3DSurface9* surface, const D3DVIEWPORT9* viewport) = 0;
  // Ends the scene and restores what BeginScene saved. `mipFilter` is taken
  // for the interface's sake: the lower levels of the surface's texture are
  // not made again.
  virtual HRESULT EndScene(uint32_t mipFilter) = 0;
};

// An object for surfaces of `width` x `height` in `format`; with
// `depthStencil` it owns a depth-stencil surface of that size in
// `depthStencilFormat`.
HRESULT D3DXCreateRenderToSurface(IDirect3DDevice9* device, uint32_t width, uint32_t height,
                                  D3DFORMAT format, bool depthStencil,
                                  D3DFORMAT depthStencilFormat, ID3DXRenderToSurface** out);

// Gives the colour of one texel: `texCoord` is the texel's centre in 0..1,
// `texelSize` the size of one texel of its level in those units.
using LPD3DXFILL2D = void (*)(D3DXVECTOR4* out, const D3DXVECTOR2* texCoord,
                              const D3DXVECTOR2* texelSize, void* data);

// Calls `function` once for every texel of every level and stores the
// colour (each channel clamped to 0..1) in the level's format. Levels whose
// format has no colour layout answer D3DERR_INVALIDCALL.
HRESULT D3DXFillTexture(IDirect3DTexture9* texture, LPD3DXFILL2D function, void* data);

}  // namespace platform
