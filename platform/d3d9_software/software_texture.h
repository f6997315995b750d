// The software device's textures beyond the plain texture
// (software_resources.h): cube textures and the surfaces that stand for
// single levels. Surfaces keep their texture alive and lock its own bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3d9_software/software_resources.h"
#include "platform/d3d9_software/software_surface.h"

namespace platform {

class SoftwareCubeTexture9 : public SoftwareResource<IDirect3DCubeTexture9>,
                             public TextureLevelMemory {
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
  TextureLevel* level(uint32_t face, uint32_t level);
  TextureLevel* levelMemory(uint32_t face, uint32_t index) override { return level(face, index); }
  void levelWritten(uint32_t, uint32_t) override {}

  // Faces in D3DCUBEMAP_FACES order, each with the whole chain.
  std::vector<TextureLevel> faces[6];
  uint32_t usage;
  D3DFORMAT format;
  D3DPOOL pool;
};

// One level of a texture or of a cube face. It holds a reference to its
// texture, so the level's bytes outlive every surface handed out for them.
class SoftwareLevelSurface9 : public SoftwareSurfaceBase9 {
 public:
  SoftwareLevelSurface9(int deviceSerial, IDirect3DBaseTexture9* container,
                        TextureLevel* level, D3DFORMAT format, uint32_t usage,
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
  TextureLevel* level;

 private:
  int m_containerSerial = 0;
};

}  // namespace platform
