// What both Direct3D 9 devices check of a Clear and the parts of the
// render target it writes.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/d3d9/d3d9_states.h"
#include "platform/d3d9/d3d9_types.h"

namespace platform {
namespace d3d9 {

// The stencil bits of a depth format, 0 for one without stencil.
inline int stencilBitsOf(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_D15S1: return 1;
    case D3DFMT_D24S8:
    case D3DFMT_D24FS8: return 8;
    case D3DFMT_D24X4S4: return 4;
    default: return 0;
  }
}

// D3DERR_INVALIDCALL for a clear Direct3D refuses: of nothing or of a
// surface it does not name, of depth or stencil without a depth surface,
// of stencil without stencil bits, or to a depth outside 0..1.
inline HRESULT checkClear(uint32_t flags, float z, bool hasDepth, int stencilBits) {
  const uint32_t known = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL;
  if (flags == 0 || (flags & ~known)) return D3DERR_INVALIDCALL;
  if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !hasDepth) return D3DERR_INVALIDCALL;
  if ((flags & D3DCLEAR_STENCIL) && stencilBits == 0) return D3DERR_INVALIDCALL;
  if (!(z >= 0.0f && z <= 1.0f)) return D3DERR_INVALIDCALL;
  return D3D_OK;
}

// Calls `write(const D3DRECT&)` for each non-empty part a clear writes:
// the viewport when there is no rectangle array, whatever the count; each
// of `count` rectangles cut to the viewport otherwise (none for a count of
// 0); every part cut to the scissor rectangle while the scissor test is on.
template <typename Write>
void forEachClearArea(uint32_t count, const D3DRECT* rects, const D3DVIEWPORT9& viewport,
                      const uint32_t* renderStates, const RECT& scissor, Write&& write) {
  const D3DRECT whole{int32_t(viewport.X), int32_t(viewport.Y),
                      int32_t(viewport.X + viewport.Width), int32_t(viewport.Y + viewport.Height)};
  const uint32_t n = rects ? count : 1;
  for (uint32_t i = 0; i < n; ++i) {
    D3DRECT c = rects ? rects[i] : whole;
    c.x1 = std::max(c.x1, whole.x1);
    c.y1 = std::max(c.y1, whole.y1);
    c.x2 = std::min(c.x2, whole.x2);
    c.y2 = std::min(c.y2, whole.y2);
    if (renderStates[D3DRS_SCISSORTESTENABLE]) {
      c.x1 = std::max(c.x1, scissor.left);
      c.y1 = std::max(c.y1, scissor.top);
      c.x2 = std::min(c.x2, scissor.right);
      c.y2 = std::min(c.y2, scissor.bottom);
    }
    if (c.x1 < c.x2 && c.y1 < c.y2) write(c);
  }
}

}  // namespace d3d9
}  // namespace platform
