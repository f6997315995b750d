// Scaling of ARGB images by the D3DX filter kinds, used for the top level
// of a texture and for the mip levels a file does not carry.
// Internal to platform/d3dx9.
#pragma once

#include <cstdint>

#include "platform/d3dx9/pixel_formats.h"

namespace platform {
namespace d3dx {

// True for D3DX_FILTER_NONE .. D3DX_FILTER_BOX in the low byte.
bool knownFilter(uint32_t filter);

// Scales `source` to width x height. None copies the overlapping corner
// (the rest transparent black), point takes the nearest texel, linear
// interpolates between the four nearest, triangle and box average the
// texels each target texel covers (and interpolate when enlarging).
Pixels resizePixels(const Pixels& source, uint32_t width, uint32_t height, uint32_t filter);

}  // namespace d3dx
}  // namespace platform
