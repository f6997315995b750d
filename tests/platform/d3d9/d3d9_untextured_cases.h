// The sequences of an untextured stage 0 that the tests of both devices
// run: a quad of alpha 0x80 under the alpha test with the reference alone
// set after each clear, and two halves blended by the source's and the
// destination's alpha over a target cleared to red of alpha 0x80. The
// pixels by Direct3D 9's rules, where an operation that reads the texture
// of a stage without one gives the diffuse colour of the vertex.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/d3d9/d3d9.h"

namespace untextured_cases {

constexpr uint32_t kRed = 0x00FF0000u, kGreen = 0x0000FF00u;

// The quad's colour and the references, in the order they are set.
constexpr uint32_t kAlphaQuad = 0x8000FF00u;
constexpr uint32_t kRefs[3] = {144, 128, 112};

struct AlphaCase {
  platform::D3DCMPFUNC func;
  uint32_t expected[3];  // the colour bytes of the centre, by reference
};

const AlphaCase kAlphaCases[] = {
    {platform::D3DCMP_GREATER, {kRed, kRed, kGreen}},
    {platform::D3DCMP_GREATEREQUAL, {kRed, kGreen, kGreen}},
    {platform::D3DCMP_LESS, {kGreen, kRed, kRed}},
};

// Stage 0 selects `arg` in colour and alpha.
inline void selectArg1(platform::IDirect3DDevice9* device, uint32_t arg) {
  device->SetTextureStageState(0, platform::D3DTSS_COLOROP, platform::D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, platform::D3DTSS_COLORARG1, arg);
  device->SetTextureStageState(0, platform::D3DTSS_ALPHAOP, platform::D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, platform::D3DTSS_ALPHAARG1, arg);
}

// A pre-transformed quad over [x1, x2) x [y1, y2) of one colour.
using DrawRect = std::function<void(float x1, float y1, float x2, float y2, uint32_t colour)>;

// The target of `size` pixels square cleared to 0x80FF0000, then in one
// scene the lower half green of alpha 0x40 by SRCALPHA and INVSRCALPHA
// (0xBF4000) and the upper half blue of alpha 0xC0 by DESTALPHA and
// INVDESTALPHA (0x7F0080 where the target keeps alpha, 0x0000FF where it
// reads as one). False when the clear or the scene was refused.
inline bool drawBlendedHalves(platform::IDirect3DDevice9* device, float size,
                              const DrawRect& drawRect) {
  using namespace platform;
  if (device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x80FF0000u, 1.0f, 0) != D3D_OK ||
      device->BeginScene() != D3D_OK) {
    return false;
  }
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  drawRect(0, size / 2, size, size, 0x4000FF00u);
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_DESTALPHA);
  device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVDESTALPHA);
  drawRect(0, 0, size, size / 2, 0xC00000FFu);
  return device->EndScene() == D3D_OK;
}

}  // namespace untextured_cases
