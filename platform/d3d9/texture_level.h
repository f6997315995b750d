// The memory of one texture level as both devices keep it: how each format
// lays out its texels, chains of levels, their descriptions, the platform's
// lock rules for one level (shared by textures, cube faces and surfaces) and
// the checks of texture creation against the scripted adapters.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3d9/d3d9.h"

namespace platform {

// How a format lays out its texels: bytes per texel, or bytes per 4 x 4
// block for the block-compressed formats; 0 bytes for a format the device
// cannot keep in a texture.
struct TextureFormatLayout {
  uint32_t bytes = 0;
  bool blocks = false;
};
TextureFormatLayout textureFormatLayout(D3DFORMAT format);

// Depth bits of a depth-stencil format (0 for others).
int depthBitsOf(D3DFORMAT format);

struct TextureLevel {
  uint32_t width = 0;
  uint32_t height = 0;
  // Bytes from one row (of blocks) to the next, and the number of rows.
  uint32_t pitch = 0;
  uint32_t rows = 0;
  std::vector<uint8_t> bytes;
  bool locked = false;
};

// A chain of `count` levels from width x height down (each side halved, at
// least 1), every level zero-filled in the layout of `format`.
std::vector<TextureLevel> makeTextureLevels(uint32_t width, uint32_t height,
                                                    uint32_t count, D3DFORMAT format);

// The description of a surface of that format, usage, pool and size.
void describeSurface(D3DFORMAT format, uint32_t usage, D3DPOOL pool, uint32_t width,
                     uint32_t height, D3DSURFACE_DESC* desc);
void describeTextureLevel(const TextureLevel& level, D3DFORMAT format, uint32_t usage,
                          D3DPOOL pool, D3DSURFACE_DESC* desc);

// Locks a level as the platform does: render targets, depth surfaces and
// static video-memory levels are out of reach, a discard needs a dynamic
// texture, locks do not nest, a rectangle must lie inside the level (in
// whole blocks for the compressed formats). Then the failure scripted for
// `method` applies. `area` receives the rectangle asked for (the whole level
// without one), for the record.
HRESULT lockTextureLevel(TextureLevel& level, D3DFORMAT format, uint32_t usage,
                         D3DPOOL pool, const RECT* rect, uint32_t flags, const char* method,
                         D3DLOCKED_RECT* locked, RECT* area);
HRESULT unlockTextureLevel(TextureLevel& level);

// D3D_OK, or why a texture of this kind cannot be made on the adapter of
// `adapterOrdinal`: a format outside the adapter's texture formats is an
// invalid call; otherwise the failure scripted for `method`, filtered by
// pool, format and size.
HRESULT textureCreationRefusal(uint32_t adapterOrdinal, const char* method, D3DPOOL pool,
                               D3DFORMAT format, uint32_t width, uint32_t height);

}  // namespace platform
