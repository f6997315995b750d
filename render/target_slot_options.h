// The slot options of the render procedures' target textures.
#pragma once

#include <cstdint>

// Render target, uncompressed, no mip maps.
constexpr uint32_t kTargetSlotOptions = 0x100300;
