// Clears of a 24 x 12 target under a viewport of x 4..17 and y 2..8, with
// and without rectangles and the scissor rectangle, and the pixels each
// one writes by Direct3D 9's rules, for the tests of both devices.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3d9/d3d9.h"

namespace clear_cases {

constexpr uint32_t kWidth = 24, kHeight = 12;
constexpr platform::D3DVIEWPORT9 kViewport{4, 2, 14, 7, 0.0f, 1.0f};
constexpr platform::RECT kScissor{6, 0, 22, 6};

struct Area {
  int32_t x1, y1, x2, y2;
};

struct Case {
  const char* name;
  uint32_t count;
  std::vector<platform::D3DRECT> rects;  // null when empty
  uint32_t flags;
  float z;
  bool scissor;
  platform::HRESULT result;
  std::vector<Area> written;
};

inline std::vector<Case> cases() {
  using namespace platform;
  const Area viewport{4, 2, 18, 9};
  return {
      {"whole viewport", 0, {}, D3DCLEAR_TARGET, 1.0f, false, D3D_OK, {viewport}},
      {"count without array", 1, {}, D3DCLEAR_TARGET, 1.0f, false, D3D_OK, {viewport}},
      {"counts without array", 3, {}, D3DCLEAR_TARGET, 1.0f, false, D3D_OK, {viewport}},
      {"array without count", 0, {{0, 0, 8, 5}}, D3DCLEAR_TARGET, 1.0f, false, D3D_OK, {}},
      {"rectangle cut to viewport", 1, {{0, 0, 8, 5}}, D3DCLEAR_TARGET, 1.0f, false, D3D_OK,
       {{4, 2, 8, 5}}},
      {"two rectangles", 2, {{0, 0, 8, 5}, {15, 7, 30, 30}}, D3DCLEAR_TARGET, 1.0f, false,
       D3D_OK, {{4, 2, 8, 5}, {15, 7, 18, 9}}},
      {"rectangle outside viewport", 1, {{19, 0, 24, 12}}, D3DCLEAR_TARGET, 1.0f, false, D3D_OK,
       {}},
      {"scissor", 0, {}, D3DCLEAR_TARGET, 1.0f, true, D3D_OK, {{6, 2, 18, 6}}},
      {"scissor and rectangle", 1, {{0, 3, 10, 12}}, D3DCLEAR_TARGET, 1.0f, true, D3D_OK,
       {{6, 3, 10, 6}}},
      {"no flags", 0, {}, 0, 1.0f, false, D3DERR_INVALIDCALL, {}},
      {"unknown flag", 0, {}, D3DCLEAR_TARGET | 0x8u, 1.0f, false, D3DERR_INVALIDCALL, {}},
      {"depth without depth surface", 0, {}, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 1.0f, false,
       D3DERR_INVALIDCALL, {}},
      {"stencil without depth surface", 0, {}, D3DCLEAR_TARGET | D3DCLEAR_STENCIL, 1.0f, false,
       D3DERR_INVALIDCALL, {}},
      {"depth above one", 0, {}, D3DCLEAR_TARGET, 1.5f, false, D3DERR_INVALIDCALL, {}},
      {"depth below zero", 0, {}, D3DCLEAR_TARGET, -0.25f, false, D3DERR_INVALIDCALL, {}},
  };
}

inline bool written(const Case& c, int32_t x, int32_t y) {
  for (const Area& a : c.written) {
    if (x >= a.x1 && x < a.x2 && y >= a.y1 && y < a.y2) return true;
  }
  return false;
}

// Runs `c` on `device`, whose render target is kWidth x kHeight without a
// depth surface and holds `base`: the viewport and scissor are set, the
// clear writes `mark`, and the whole target is the viewport again after.
inline platform::HRESULT run(platform::IDirect3DDevice9* device, const Case& c, uint32_t mark) {
  using namespace platform;
  device->SetViewport(&kViewport);
  device->SetScissorRect(&kScissor);
  device->SetRenderState(D3DRS_SCISSORTESTENABLE, c.scissor ? 1u : 0u);
  const HRESULT r =
      device->Clear(c.count, c.rects.empty() ? nullptr : c.rects.data(), c.flags, mark, c.z, 0);
  device->SetRenderState(D3DRS_SCISSORTESTENABLE, 0);
  const D3DVIEWPORT9 whole{0, 0, kWidth, kHeight, 0.0f, 1.0f};
  device->SetViewport(&whole);
  return r;
}

}  // namespace clear_cases
