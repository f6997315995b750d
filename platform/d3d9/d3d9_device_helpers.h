// Small pieces both Direct3D 9 devices (the software one and the one over
// OpenGL) share: counting the references held to an object, letting go of
// a bound slot, handing the targets back to the swap chain's own surfaces
// at a reset, and checking a rectangle against a surface.
#pragma once

#include <cstdint>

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

}  // namespace d3d9
}  // namespace platform
