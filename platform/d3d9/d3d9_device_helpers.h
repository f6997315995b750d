// Small pieces both Direct3D 9 devices (the software one and the one over
// OpenGL) share: counting the references held to an object, letting go of
// a bound slot, handing the targets back to the swap chain's own surfaces
// at a reset, and checking a rectangle against a surface.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/d3d9/texture_level.h"
#include "platform/window.h"

namespace platform {
namespace d3d9 {

// The references held to `object` now.
template <typename T>
uint32_t referencesOf(T* object) {
  const uint32_t count = object->AddRef() - 1;
  object->Release();
  return count;
}

// Releases what `slot` holds and empties it.
template <typename T>
void unbind(T*& slot) {
  if (slot) slot->Release();
  slot = nullptr;
}

// Binds the back buffer and the automatic depth surface (null without one)
// again in place of the render target and depth surface in use, moving one
// reference each.
template <typename Target, typename BackBuffer, typename AutoDepth>
void bindSwapChainTargets(Target*& renderTarget, BackBuffer* backBuffer, Target*& depthSurface,
                          AutoDepth* autoDepth) {
  backBuffer->AddRef();
  renderTarget->Release();
  renderTarget = backBuffer;
  if (autoDepth) autoDepth->AddRef();
  if (depthSurface) depthSurface->Release();
  depthSurface = autoDepth;
}

// True when `r` is a non-empty rectangle inside a width by height surface.
inline bool insideSurface(const RECT& r, uint32_t width, uint32_t height) {
  return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
         r.right <= int32_t(width) && r.bottom <= int32_t(height);
}

// True when the source rectangle `a` and the destination point `at` fall on
// whole units of `unit` pixels (4 for block formats, else 1), an edge of a
// width by height source counting as whole.
inline bool unitAligned(const RECT& a, const POINT& at, uint32_t unit, uint32_t width,
                        uint32_t height) {
  auto aligned = [unit](int32_t v, uint32_t edge) {
    return v % int32_t(unit) == 0 || v == int32_t(edge);
  };
  return aligned(a.left, 0) && aligned(a.top, 0) && aligned(a.right, width) &&
         aligned(a.bottom, height) && aligned(at.x, 0) && aligned(at.y, 0);
}

// Copies the rectangle `a` of `in` to `at` in `out`, in units of `unit`
// pixels of `unitBytes` bytes each; both rectangles have been checked.
inline void copyLevelRect(const TextureLevel& in, TextureLevel& out, const RECT& a,
                          const POINT& at, uint32_t unit, uint32_t unitBytes) {
  const uint32_t rows = (uint32_t(a.bottom - a.top) + unit - 1) / unit;
  const uint32_t bytes = (uint32_t(a.right - a.left) + unit - 1) / unit * unitBytes;
  for (uint32_t row = 0; row < rows; ++row) {
    const uint8_t* src = in.bytes.data() + size_t(uint32_t(a.top) / unit + row) * in.pitch +
                         size_t(uint32_t(a.left) / unit) * unitBytes;
    uint8_t* dst = out.bytes.data() + size_t(uint32_t(at.y) / unit + row) * out.pitch +
                   size_t(uint32_t(at.x) / unit) * unitBytes;
    std::memcpy(dst, src, bytes);
  }
}

}  // namespace d3d9
}  // namespace platform
