// The one check of a device's present parameters, made by CreateDevice and
// Reset of every device: the rules of the platform for the back buffers, the
// swap effect, multisampling, the depth buffer, full-screen modes and the
// presentation interval, and the values it fills in (a window's size and
// the display's format for a windowed chain, one back buffer for none).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/d3d9/d3d9_types.h"

namespace platform {

// The most back buffers a swap chain has.
constexpr uint32_t kMostBackBuffers = 3;

// What the check needs to know of the adapter, the device and the window.
struct PresentTarget {
  // The adapter's current display mode and its full-screen modes.
  D3DDISPLAYMODE displayMode;
  std::vector<D3DDISPLAYMODE> modes;
  std::vector<D3DFORMAT> backBufferFormats;
  std::vector<D3DFORMAT> depthStencilFormats;
  // The quality levels of each multisample type the device can make.
  std::vector<std::pair<D3DMULTISAMPLE_TYPE, uint32_t>> multiSamples;
  // D3DCAPS9::PresentationIntervals.
  uint32_t presentationIntervals = 0;
  // The client area of the device window (its size is what a windowed chain
  // takes for a zero width or height); false when there is no such window.
  bool hasWindow = false;
  RECT clientArea{};
  // The largest side of a back buffer the device makes.
  uint32_t largestSide = 16384;
};

// D3D_OK with `completed` holding `asked` filled in, or the platform's error
// (D3DERR_INVALIDCALL, or D3DERR_OUTOFVIDEOMEMORY for a buffer past the
// largest side). Asking for more back buffers than a chain has fails with
// their most in `completed`, so the same parameters succeed when asked again.
HRESULT completePresentParameters(const PresentTarget& target, const D3DPRESENT_PARAMETERS& asked,
                                  D3DPRESENT_PARAMETERS* completed);

}  // namespace platform
