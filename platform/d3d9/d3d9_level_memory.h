// The memory copy of a texture's levels, for the D3DX writers that fill a
// texture whatever its pool: a device whose textures keep their levels in
// memory (and send them on to where they are drawn from) offers it beside
// IDirect3DTexture9 or IDirect3DCubeTexture9.
#pragma once

#include <cstdint>

#include "platform/d3d9/texture_level.h"

namespace platform {

class TextureLevelMemory {
 public:
  // The level of a face (0 for a plain texture), or null out of range.
  virtual TextureLevel* levelMemory(uint32_t face, uint32_t level) = 0;
  // The level's bytes were written: the device takes them up.
  virtual void levelWritten(uint32_t face, uint32_t level) = 0;

 protected:
  ~TextureLevelMemory() = default;
};

}  // namespace platform
