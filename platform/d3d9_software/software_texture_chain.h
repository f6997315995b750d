// The texture usages the software device accepts and the length of a full
// level chain, shared by its texture and cube texture creation. Internal to
// platform/d3d9.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/d3d9/d3d9_resource_types.h"

namespace platform {
namespace d3d9 {

constexpr uint32_t kTextureUsage =
    D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC | D3DUSAGE_AUTOGENMIPMAP;

inline uint32_t fullChain(uint32_t width, uint32_t height) {
  uint32_t levels = 1;
  for (uint32_t size = std::max(width, height); size > 1; size >>= 1) ++levels;
  return levels;
}

}  // namespace d3d9
}  // namespace platform
