// How each Direct3D format the engine uses lies in OpenGL: the internal
// format, the upload format and type for the bytes as Direct3D lays them
// out, the swizzle that gives the channels Direct3D's fixed-function stages
// see (luminance replicated, a missing alpha as 1, alpha-only as black), and
// for the block formats the compressed format.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9_types.h"

namespace platform {
namespace gl {

struct FormatInfo {
  bool known = false;
  bool compressed = false;
  bool depth = false;
  uint32_t internalFormat = 0;
  uint32_t format = 0;
  uint32_t type = 0;
  // GL_RED .. GL_ALPHA, GL_ZERO or GL_ONE for each of r, g, b, a.
  int swizzle[4] = {0, 0, 0, 0};
  // Whether the level can be read back into its own layout.
  bool readable = false;
};

FormatInfo formatInfo(D3DFORMAT format);

}  // namespace gl
}  // namespace platform
