// Texture and cube texture creation from image files in memory: the file's
// levels are copied when they already fit, otherwise decoded to ARGB,
// scaled by the filter (top level) or mip filter (lower levels) and written
// in the texture's format.
#include <algorithm>
#include <cstring>

#include "platform/d3d9/d3d9_level_memory.h"
#include "platform/d3dx9/d3dx9_texture.h"
#include "platform/d3dx9/image_file.h"
#include "platform/d3dx9/image_resize.h"
#include "platform/d3dx9/pixel_formats.h"

namespace platform {

namespace {

using d3dx::ImageFile;
using d3dx::Pixels;

constexpr uint32_t kDefaultFilter = D3DX_FILTER_TRIANGLE | D3DX_FILTER_DITHER;
constexpr uint32_t kDefaultMipFilter = D3DX_FILTER_BOX;

// The side the caller asked for: D3DX_DEFAULT (or 0) rounds the file's
// side up to a power of two, the other defaults keep it.
uint32_t requestedSide(uint32_t asked, uint32_t fromFile) {
  if (asked == 0 || asked == D3DX_DEFAULT) {
    uint32_t side = 1;
    while (side < fromFile) side <<= 1;
    return side;
  }
  if (asked == D3DX_DEFAULT_NONPOW2 || asked == D3DX_FROM_FILE) return fromFile;
  return asked;
}

// Where the bytes of one level of a created texture live: written through
// the memory copy each device's textures offer, since a default-pool
// texture cannot be locked.
struct LevelTarget {
  uint8_t* bytes = nullptr;
  size_t pitch = 0;
  uint32_t rows = 0;
};

bool levelTarget(IDirect3DBaseTexture9* texture, uint32_t face, uint32_t level, LevelTarget* out) {
  TextureLevel* found = nullptr;
  if (auto* memory = dynamic_cast<TextureLevelMemory*>(texture)) {
    found = memory->levelMemory(face, level);
  }
  if (!found) return false;
  out->bytes = found->bytes.data();
  out->pitch = found->pitch;
  out->rows = found->rows;
  return found->bytes.size() >= size_t(found->pitch) * found->rows;
}

struct Request {
  uint32_t filter;
  uint32_t mipFilter;
  D3DCOLOR colorKey;
  D3DFORMAT format;
};

Pixels sourcePixels(const ImageFile& file, uint32_t face, uint32_t level, D3DCOLOR colorKey) {
  const auto& bytes = file.level(face, level);
  Pixels p = d3dx::decodeLevel(file.dataFormat, bytes.data(), d3dx::levelSide(file.info.Width, level),
                               d3dx::levelSide(file.info.Height, level));
  if (colorKey != 0) {
    for (uint32_t& texel : p.argb)
      if (texel == colorKey) texel = 0;
  }
  return p;
}

// Fills every level of one face of `texture` from face `face` of the file.
bool fillFace(IDirect3DBaseTexture9* texture, uint32_t levels, const ImageFile& file,
              uint32_t fileFace, uint32_t face, const Request& request) {
  Pixels previous;
  bool havePrevious = false;
  for (uint32_t level = 0; level < levels; ++level) {
    LevelTarget target;
    if (!levelTarget(texture, face, level, &target)) return false;
    D3DSURFACE_DESC desc;
    const HRESULT r = texture->GetType() == D3DRTYPE_CUBETEXTURE
                          ? static_cast<IDirect3DCubeTexture9*>(texture)->GetLevelDesc(level, &desc)
                          : static_cast<IDirect3DTexture9*>(texture)->GetLevelDesc(level, &desc);
    if (FAILED(r)) return false;
    const bool fileHasLevel = level < file.info.MipLevels &&
                              d3dx::levelSide(file.info.Width, level) == desc.Width &&
                              d3dx::levelSide(file.info.Height, level) == desc.Height;
    const size_t packedRow = d3dx::rowBytes(request.format, desc.Width);
    if (packedRow > target.pitch || d3dx::rowCount(request.format, desc.Height) > target.rows) {
      return false;
    }
    if (fileHasLevel && file.dataFormat == request.format && request.colorKey == 0) {
      const auto& bytes = file.level(fileFace, level);
      for (uint32_t row = 0; row < target.rows; ++row) {
        std::memcpy(target.bytes + row * target.pitch, bytes.data() + row * packedRow, packedRow);
      }
      previous = Pixels{desc.Width, desc.Height, {}};
      havePrevious = false;
      continue;
    }
    Pixels pixels;
    if (fileHasLevel) {
      pixels = sourcePixels(file, fileFace, level, request.colorKey);
    } else if (level == 0) {
      pixels = d3dx::resizePixels(sourcePixels(file, fileFace, 0, request.colorKey), desc.Width,
                                  desc.Height, request.filter);
    } else {
      if (!havePrevious) {
        // The level above was copied as it stood; read it back.
        LevelTarget above;
        if (!levelTarget(texture, face, level - 1, &above)) return false;
        std::vector<uint8_t> packed(d3dx::levelBytes(request.format, previous.width, previous.height));
        const size_t row = d3dx::rowBytes(request.format, previous.width);
        for (uint32_t y = 0; y < d3dx::rowCount(request.format, previous.height); ++y)
          std::memcpy(packed.data() + y * row, above.bytes + y * above.pitch, row);
        previous = d3dx::decodeLevel(request.format, packed.data(), previous.width, previous.height);
      }
      pixels = d3dx::resizePixels(previous, desc.Width, desc.Height, request.mipFilter);
    }
    d3dx::encodeLevel(request.format, pixels, target.bytes, target.pitch);
    previous = std::move(pixels);
    havePrevious = true;
  }
  // A device that draws from elsewhere takes the written levels up.
  if (auto* memory = dynamic_cast<TextureLevelMemory*>(texture)) {
    for (uint32_t level = 0; level < levels; ++level) memory->levelWritten(face, level);
  }
  return true;
}

// Reads the file and settles the filters; the shared start of both kinds.
HRESULT prepare(IDirect3DDevice9* device, const void* data, uint32_t size, uint32_t* filter,
                uint32_t* mipFilter, PALETTEENTRY* palette, void* texture, ImageFile* file) {
  if (!device || !data || size == 0 || !texture || palette) return D3DERR_INVALIDCALL;
  if (*filter == D3DX_DEFAULT || *filter == 0) *filter = kDefaultFilter;
  if (*mipFilter == D3DX_DEFAULT || *mipFilter == 0) *mipFilter = kDefaultMipFilter;
  if (!d3dx::knownFilter(*filter) || !d3dx::knownFilter(*mipFilter)) return D3DERR_INVALIDCALL;
  HRESULT r = d3dx::readImageFile(static_cast<const uint8_t*>(data), size, true, file);
  if (FAILED(r)) return r;
  if (file->info.ResourceType == D3DRTYPE_VOLUMETEXTURE) return D3DXERR_INVALIDDATA;
  return D3D_OK;
}

uint32_t requestedLevels(uint32_t levels, const ImageFile& file) {
  return levels == D3DX_FROM_FILE ? file.info.MipLevels : levels;
}

D3DFORMAT requestedFormat(D3DFORMAT format, const ImageFile& file) {
  return format == D3DFMT_UNKNOWN || format == D3DFMT_FROM_FILE ? file.info.Format : format;
}

}  // namespace

HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice9* device, const void* data,
                                            uint32_t size, uint32_t width, uint32_t height,
                                            uint32_t levels, uint32_t usage, D3DFORMAT format,
                                            D3DPOOL pool, uint32_t filter, uint32_t mipFilter,
                                            D3DCOLOR colorKey, D3DXIMAGE_INFO* info,
                                            PALETTEENTRY* palette, IDirect3DTexture9** texture) {
  ImageFile file;
  HRESULT r = prepare(device, data, size, &filter, &mipFilter, palette, texture, &file);
  if (FAILED(r)) return r;
  uint32_t w = requestedSide(width, file.info.Width);
  uint32_t h = requestedSide(height, file.info.Height);
  uint32_t count = requestedLevels(levels, file);
  D3DFORMAT chosen = requestedFormat(format, file);
  r = D3DXCheckTextureRequirements(device, &w, &h, &count, usage, &chosen, pool);
  if (FAILED(r)) return r;
  if (!d3dx::convertibleFormat(chosen)) return D3DERR_NOTAVAILABLE;
  IDirect3DTexture9* made = nullptr;
  r = device->CreateTexture(w, h, count, usage, chosen, pool, &made, nullptr);
  if (FAILED(r)) return r;
  // A cube file gives its first face to a plain texture.
  const Request request{filter, mipFilter, colorKey, chosen};
  if (!fillFace(made, made->GetLevelCount(), file, 0, 0, request)) {
    made->Release();
    return D3DERR_INVALIDCALL;
  }
  if (info) *info = file.info;
  *texture = made;
  return D3D_OK;
}

HRESULT D3DXCreateTextureFromFileInMemory(IDirect3DDevice9* device, const void* data,
                                          uint32_t size, IDirect3DTexture9** texture) {
  return D3DXCreateTextureFromFileInMemoryEx(device, data, size, D3DX_DEFAULT, D3DX_DEFAULT,
                                             D3DX_DEFAULT, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                             D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr,
                                             texture);
}

HRESULT D3DXCreateCubeTextureFromFileInMemoryEx(IDirect3DDevice9* device, const void* data,
                                                uint32_t size, uint32_t edge, uint32_t levels,
                                                uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                                                uint32_t filter, uint32_t mipFilter,
                                                D3DCOLOR colorKey, D3DXIMAGE_INFO* info,
                                                PALETTEENTRY* palette,
                                                IDirect3DCubeTexture9** texture) {
  ImageFile file;
  HRESULT r = prepare(device, data, size, &filter, &mipFilter, palette, texture, &file);
  if (FAILED(r)) return r;
  uint32_t side = requestedSide(edge, std::max(file.info.Width, file.info.Height));
  uint32_t count = requestedLevels(levels, file);
  D3DFORMAT chosen = requestedFormat(format, file);
  r = D3DXCheckCubeTextureRequirements(device, &side, &count, usage, &chosen, pool);
  if (FAILED(r)) return r;
  if (!d3dx::convertibleFormat(chosen)) return D3DERR_NOTAVAILABLE;
  IDirect3DCubeTexture9* made = nullptr;
  r = device->CreateCubeTexture(side, count, usage, chosen, pool, &made, nullptr);
  if (FAILED(r)) return r;
  const Request request{filter, mipFilter, colorKey, chosen};
  for (uint32_t face = 0; face < 6; ++face) {
    // A plain image fills every face.
    const uint32_t fileFace = file.faces == 6 ? face : 0;
    if (!fillFace(made, made->GetLevelCount(), file, fileFace, face, request)) {
      made->Release();
      return D3DERR_INVALIDCALL;
    }
  }
  if (info) *info = file.info;
  *texture = made;
  return D3D_OK;
}

HRESULT D3DXCreateCubeTextureFromFileInMemory(IDirect3DDevice9* device, const void* data,
                                              uint32_t size, IDirect3DCubeTexture9** texture) {
  return D3DXCreateCubeTextureFromFileInMemoryEx(device, data, size, D3DX_DEFAULT, D3DX_DEFAULT,
                                                 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                                 D3DX_DEFAULT, 0, nullptr, nullptr, texture);
}

}  // namespace platform
