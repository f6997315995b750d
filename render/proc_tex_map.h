// Procedural textures: handlers whose pixels are made by the engine instead
// of read from a file. `ProcTexMap` is their common base (levels, format and
// pool of the texture to make); `Proc2DTexMap` fills a small texture texel by
// texel from `fillTexel`; `ProcWhiteMap` is the grey map "procwhitemap".
#pragma once

#include <cstdint>
#include <string>

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/d3dx9_render_target.h"
#include "render/dx_texture_handler.h"

class ProcTexMap : public DXTextureHandler {
 public:
  // Format A8R8G8B8, the full mip chain, pool managed when the video
  // profile's details setting is minimum, else default.
  ProcTexMap();

  bool isInterfaceImage() const override { return true; }
  int32_t kind() const override { return 4; }
  bool allocate() override = 0;
  uint32_t textureFormat() const override { return format; }
  // Replaces `text` with the description of every procedural texture.
  virtual void describe(std::string& text) const;

  // Creates a texture by procedure for this handler's name (the request
  // rounded to the device, then the retry ladder); all but the texture are
  // in-out. Null (logged) on failure.
  platform::IDirect3DTexture9* createTexture(uint32_t& width, uint32_t& height, uint32_t& levels,
                                             uint32_t usage, platform::D3DFORMAT& format,
                                             platform::D3DPOOL& pool);

  void setSize(int32_t w, int32_t h) {
    width = w;
    height = h;
  }
  void setLevels(uint32_t value) { levels = value; }
  void setFormat(uint32_t value) { format = value; }
  void setPool(uint32_t value) { pool = value; }
  void setUsage(uint32_t value) { usage = value; }

  static constexpr const char* kDescription = "*** Procedural texture ***";

  // Mip levels to create; 0 the full chain.
  uint32_t levels = 0;
  uint32_t format = platform::D3DFMT_A8R8G8B8;
  uint32_t pool = platform::D3DPOOL_DEFAULT;
};

class Proc2DTexMap : public ProcTexMap {
 public:
  Proc2DTexMap();

  bool allocate() override { return allocateSized(true); }
  // Creates the texture at the requested size (rounded up to a power of two
  // and halved at details minimum when `sizedByQuality`) and, when sized by
  // quality, fills every level through `fillTexel`.
  bool allocateSized(bool sizedByQuality);
  // The smallest power of two not below `side` (1 for 0 or 1), halved at
  // details minimum, at least 1.
  static uint32_t sizeForQuality(uint32_t side);
  // The colour of the texel at `position` (its centre, 0..1) of a level
  // whose texels are `texelSize` wide and high.
  virtual platform::D3DXVECTOR4 fillTexel(const platform::D3DXVECTOR2& position,
                                          const platform::D3DXVECTOR2& texelSize) const = 0;

  uint32_t requestedWidth = 1;
  uint32_t requestedHeight = 1;
};

// The 1 x 1 grey map every material can fall back on.
class ProcWhiteMap : public Proc2DTexMap {
 public:
  static constexpr const char* kName = "procwhitemap";

  ProcWhiteMap();
  // (0.5, 0.5, 0.5, 1.0) everywhere.
  platform::D3DXVECTOR4 fillTexel(const platform::D3DXVECTOR2& position,
                                  const platform::D3DXVECTOR2& texelSize) const override;
};

// True when the current video profile's details setting is minimum.
bool procDetailsMinimum();
