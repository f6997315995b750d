// The software device's textures beyond the level store of the plain texture
// (software_resources.h): the lock rules of one level shared by textures,
// cube faces and surfaces, cube textures, and the surfaces that stand for
// single levels. Surfaces keep their texture alive and lock its own bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3d9/software_resources.h"
#include "platform/d3d9/software_surface.h"

namespace platform {

// A chain of `count` levels from width x height down (each side halved, at
// least 1), every level zero-filled in the layout of `format`.
std::vector<SoftwareTextureLevel> makeTextureLevels(uint32_t width, uint32_t height,
                                                    uint32_t count, D3DFORMAT format);

// The description of a surface of that format, usage, pool and size.
void describeSurface(D3DFORMAT format, uint32_t usage, D3DPOOL pool, uint32_t width,
                     uint32_t height, D3DSURFACE_DESC* desc);
void describeTextureLevel(const SoftwareTextureLevel& level, D3DFORMAT format, uint32_t usage,
                          D3DPOOL pool, D3DSURFACE_DESC* desc);

// Locks a level as the platform does: render targets, depth surfaces and
// static video-memory levels are out of reach, a discard needs a dynamic
// texture, locks do not nest, a rectangle must lie inside the level (in
// whole blocks for the compressed formats). Then the failure scripted for
// `method` applies. `area` receives the rectangle asked for (the whole level
// without one), for the record.
HRESULT lockTextureLevel(SoftwareTextureLevel& level, D3DFORMAT format, uint32_t usage,
                         D3DPOOL pool, const RECT* rect, uint32_t flags, const char* method,
                         D3DLOCKED_RECT* locked, RECT* area);
HRESULT unlockTextureLevel(SoftwareTextureLevel& level);

// D3D_OK, or why a texture of this kind cannot be made on the adapter of
// `adapterOrdinal`: a format outside the adapter's texture formats is an
// invalid call; otherwise the failure scripted for `method`, filtered by
// pool, format and size.
HRESULT textureCreationRefusal(uint32_t adapterOrdinal, const char* method, D3DPOOL pool,
                               D3DFORMAT format, uint32_t width, uint32_t height);

class SoftwareCubeTexture9 : public SoftwareResource<IDirect3DCubeTexture9> {
 public:
  SoftwareCubeTexture9(int deviceSerial, uint32_t edgeLength, uint32_t levels, uint32_t usage,
                       D3DFORMAT format, D3DPOOL pool);
  uint32_t GetLevelCount() override { return uint32_t(faces[0].size()); }
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_CUBETEXTURE; }
  HRESULT GetLevelDesc(uint32_t level, D3DSURFACE_DESC* desc) override;
  HRESULT LockRect(D3DCUBEMAP_FACES face, uint32_t level, D3DLOCKED_RECT* locked,
                   const RECT* rect, uint32_t flags) override;
  HRESULT UnlockRect(D3DCUBEMAP_FACES face, uint32_t level) override;
  HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, uint32_t level,
                            IDirect3DSurface9** surface) override;

  // The level, or null for a face or level out of range.
  SoftwareTextureLevel* level(uint32_t face, uint32_t level);

  // Faces in D3DCUBEMAP_FACES order, each with the whole chain.
  std::vector<SoftwareTextureLevel> faces[6];
  uint32_t usage;
  D3DFORMAT format;
  D3DPOOL pool;
};

// One level of a texture or of a cube face. It holds a reference to its
// texture, so the level's bytes outlive every surface handed out for them.
class SoftwareLevelSurface9 : public SoftwareSurfaceBase9 {
 public:
  SoftwareLevelSurface9(int deviceSerial, IDirect3DBaseTexture9* container,
                        SoftwareTextureLevel* level, D3DFORMAT format, uint32_t usage,
                        D3DPOOL pool);
  ~SoftwareLevelSurface9() override;
  HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
  HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags) override;
  HRESULT UnlockRect() override;
  uint32_t width() const override { return level->width; }
  uint32_t height() const override { return level->height; }
  bool colourPlane(SoftwareColourPlane* plane) override {
    return levelColourPlane(*level, format, plane);
  }
  int containerSerial() const override { return m_containerSerial; }

  IDirect3DBaseTexture9* container;
  SoftwareTextureLevel* level;

 private:
  int m_containerSerial = 0;
};

}  // namespace platform
