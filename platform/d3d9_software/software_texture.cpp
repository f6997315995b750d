// The software device's textures: the plain texture's level surfaces and
// locks, cube textures and the surfaces of single levels.
#include "platform/d3d9_software/software_texture.h"

#include <algorithm>
#include <mutex>

#include "platform/d3d9_software/software_device.h"
#include "platform/d3d9/shared_state.h"
#include "platform/d3d9_software/software_texture_chain.h"

namespace platform {

namespace {

// No single texture of the software device takes more memory than this.
constexpr uint64_t kLargestTexture = uint64_t(256) << 20;

uint64_t chainBytes(uint32_t width, uint32_t height, uint32_t count, D3DFORMAT format) {
  const TextureFormatLayout layout = textureFormatLayout(format);
  uint64_t bytes = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t w = std::max(1u, width >> i), h = std::max(1u, height >> i);
    bytes += layout.blocks ? ((w + 3) / 4) * ((h + 3) / 4) * layout.bytes : w * h * layout.bytes;
  }
  return bytes;
}

std::vector<double> areaArgs(std::vector<double> head, const RECT& area, uint32_t flags) {
  head.insert(head.end(), {double(area.left), double(area.top), double(area.right),
                           double(area.bottom), double(flags)});
  return head;
}

}  // namespace

// The plain texture's level as a surface, and its locks.

HRESULT SoftwareTexture9::GetSurfaceLevel(uint32_t level, IDirect3DSurface9** surface) {
  HRESULT r = (surface && level < levels.size()) ? D3D_OK : D3DERR_INVALIDCALL;
  if (surface) *surface = nullptr;
  if (r == D3D_OK) r = d3d9::scriptedFailure("Texture::GetSurfaceLevel");
  int made = 0;
  if (r == D3D_OK) {
    auto* ours = new SoftwareLevelSurface9(deviceSerial(), this, &levels[level], format, usage, pool);
    made = ours->serial();
    *surface = ours;
  }
  d3d9::recordObject(deviceSerial(), serial(), "Texture::GetSurfaceLevel", r,
                     {double(level), double(made)});
  return r;
}

HRESULT SoftwareTexture9::LockRect(uint32_t levelIndex, D3DLOCKED_RECT* locked, const RECT* rect,
                                   uint32_t flags) {
  RECT area{0, 0, 0, 0};
  HRESULT r = D3DERR_INVALIDCALL;
  if (levelIndex < levels.size()) {
    r = lockTextureLevel(levels[levelIndex], format, usage, pool, rect, flags, "Texture::LockRect",
                         locked, &area);
  } else if (locked) {
    *locked = D3DLOCKED_RECT();
  }
  if (d3d9::recording()) {
    d3d9::recordObject(deviceSerial(), serial(), "Texture::LockRect", r,
                       areaArgs({double(levelIndex)}, area, flags));
  }
  return r;
}

// Cube textures.

SoftwareCubeTexture9::SoftwareCubeTexture9(int deviceSerial, uint32_t edgeLength,
                                           uint32_t levelCount, uint32_t usage, D3DFORMAT format,
                                           D3DPOOL pool)
    : SoftwareResource(deviceSerial), usage(usage), format(format), pool(pool) {
  for (auto& face : faces) face = makeTextureLevels(edgeLength, edgeLength, levelCount, format);
}

TextureLevel* SoftwareCubeTexture9::level(uint32_t face, uint32_t index) {
  if (face >= 6 || index >= faces[face].size()) return nullptr;
  return &faces[face][index];
}

HRESULT SoftwareCubeTexture9::GetLevelDesc(uint32_t index, D3DSURFACE_DESC* desc) {
  if (index >= faces[0].size() || !desc) return D3DERR_INVALIDCALL;
  describeTextureLevel(faces[0][index], format, usage, pool, desc);
  return D3D_OK;
}

HRESULT SoftwareCubeTexture9::LockRect(D3DCUBEMAP_FACES face, uint32_t index,
                                       D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags) {
  RECT area{0, 0, 0, 0};
  HRESULT r = D3DERR_INVALIDCALL;
  if (TextureLevel* at = level(face, index)) {
    r = lockTextureLevel(*at, format, usage, pool, rect, flags, "CubeTexture::LockRect", locked,
                         &area);
  } else if (locked) {
    *locked = D3DLOCKED_RECT();
  }
  if (d3d9::recording()) {
    d3d9::recordObject(deviceSerial(), serial(), "CubeTexture::LockRect", r,
                       areaArgs({double(face), double(index)}, area, flags));
  }
  return r;
}

HRESULT SoftwareCubeTexture9::UnlockRect(D3DCUBEMAP_FACES face, uint32_t index) {
  TextureLevel* at = level(face, index);
  const HRESULT r = at ? unlockTextureLevel(*at) : D3DERR_INVALIDCALL;
  d3d9::recordObject(deviceSerial(), serial(), "CubeTexture::UnlockRect", r,
                     {double(face), double(index)});
  return r;
}

HRESULT SoftwareCubeTexture9::GetCubeMapSurface(D3DCUBEMAP_FACES face, uint32_t index,
                                                IDirect3DSurface9** surface) {
  TextureLevel* at = level(face, index);
  HRESULT r = (surface && at) ? D3D_OK : D3DERR_INVALIDCALL;
  if (surface) *surface = nullptr;
  if (r == D3D_OK) r = d3d9::scriptedFailure("CubeTexture::GetCubeMapSurface");
  int made = 0;
  if (r == D3D_OK) {
    auto* ours = new SoftwareLevelSurface9(deviceSerial(), this, at, format, usage, pool);
    made = ours->serial();
    *surface = ours;
  }
  d3d9::recordObject(deviceSerial(), serial(), "CubeTexture::GetCubeMapSurface", r,
                     {double(face), double(index), double(made)});
  return r;
}

// Surfaces of levels.

SoftwareLevelSurface9::SoftwareLevelSurface9(int deviceSerial, IDirect3DBaseTexture9* container,
                                             TextureLevel* level, D3DFORMAT format,
                                             uint32_t usage, D3DPOOL pool)
    : SoftwareSurfaceBase9(deviceSerial, format, usage, pool),
      container(container),
      level(level) {
  container->AddRef();
  if (auto* plain = dynamic_cast<SoftwareTexture9*>(container)) {
    m_containerSerial = plain->serial();
  } else if (auto* cube = dynamic_cast<SoftwareCubeTexture9*>(container)) {
    m_containerSerial = cube->serial();
  }
}

SoftwareLevelSurface9::~SoftwareLevelSurface9() { container->Release(); }

HRESULT SoftwareLevelSurface9::GetDesc(D3DSURFACE_DESC* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  describeTextureLevel(*level, format, usage, pool, desc);
  return D3D_OK;
}

HRESULT SoftwareLevelSurface9::LockRect(D3DLOCKED_RECT* locked, const RECT* rect,
                                        uint32_t flags) {
  RECT area{0, 0, 0, 0};
  const HRESULT r =
      lockTextureLevel(*level, format, usage, pool, rect, flags, "Surface::LockRect", locked,
                       &area);
  if (d3d9::recording()) {
    d3d9::recordObject(deviceSerial(), serial(), "Surface::LockRect", r, areaArgs({}, area, flags));
  }
  return r;
}

HRESULT SoftwareLevelSurface9::UnlockRect() {
  const HRESULT r = unlockTextureLevel(*level);
  d3d9::recordObject(deviceSerial(), serial(), "Surface::UnlockRect", r, {});
  return r;
}

// The device's cube texture creation, checked as its plain textures are.

HRESULT SoftwareDevice9::CreateVolumeTexture(uint32_t width, uint32_t height, uint32_t depth,
                                             uint32_t levels, uint32_t usage, D3DFORMAT format,
                                             D3DPOOL pool, IDirect3DVolumeTexture9** texture,
                                             void** sharedHandle) {
  // The adapters' caps have no volume maps.
  if (texture) *texture = nullptr;
  record("CreateVolumeTexture", D3DERR_INVALIDCALL,
         {double(width), double(height), double(depth), double(levels), double(usage),
          double(format), double(pool)});
  return D3DERR_INVALIDCALL;
}

HRESULT SoftwareDevice9::CreateCubeTexture(uint32_t edgeLength, uint32_t levels, uint32_t usage,
                                           D3DFORMAT format, D3DPOOL pool,
                                           IDirect3DCubeTexture9** texture,
                                           void** sharedHandle) {
  HRESULT r = D3D_OK;
  if (texture) *texture = nullptr;
  const TextureFormatLayout layout = textureFormatLayout(format);
  if (!texture || sharedHandle || edgeLength == 0 || edgeLength > m_caps.MaxTextureWidth ||
      edgeLength > m_caps.MaxTextureHeight || (usage & ~d3d9::kTextureUsage) ||
      pool > D3DPOOL_SCRATCH || layout.bytes == 0) {
    r = D3DERR_INVALIDCALL;
  }
  if ((usage & D3DUSAGE_RENDERTARGET) && pool != D3DPOOL_DEFAULT) r = D3DERR_INVALIDCALL;
  if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) r = D3DERR_INVALIDCALL;
  const uint32_t chain = d3d9::fullChain(edgeLength, edgeLength);
  uint32_t count = levels == 0 ? chain : levels;
  if (count > chain) r = D3DERR_INVALIDCALL;
  if (usage & D3DUSAGE_AUTOGENMIPMAP) {
    if (levels > 1) r = D3DERR_INVALIDCALL;
    count = 1;
  }
  if (r == D3D_OK && chainBytes(edgeLength, edgeLength, count, format) * 6 > kLargestTexture) {
    r = D3DERR_OUTOFVIDEOMEMORY;
  }
  if (r == D3D_OK) {
    r = textureCreationRefusal(m_adapter, "CreateCubeTexture", pool, format, edgeLength,
                               edgeLength);
  }
  int serial = 0;
  if (r == D3D_OK) {
    auto* made = new SoftwareCubeTexture9(m_serial, edgeLength, count, usage, format, pool);
    if (pool == D3DPOOL_DEFAULT) made->countInDefaultPool();
    serial = made->serial();
    *texture = made;
  }
  record("CreateCubeTexture", r,
         {double(edgeLength), double(levels), double(usage), double(format), double(pool),
          double(serial)});
  return r;
}

SoftwareCubeTexture9* SoftwareDevice9::boundCubeTexture(uint32_t sampler) const {
  const int slot = DeviceState::samplerSlot(sampler);
  return slot >= 0 ? m_cubeTextures[slot] : nullptr;
}

}  // namespace platform
