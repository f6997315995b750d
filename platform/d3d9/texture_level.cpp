// Texture levels as both devices keep them in memory: how each format lays
// out its texels, level chains, their descriptions, the lock rules of one
// level, and the checks and scripted refusals of texture creation.
#include "platform/d3d9/texture_level.h"

#include <algorithm>
#include <mutex>

#include "platform/d3d9/shared_state.h"

namespace platform {

TextureFormatLayout textureFormatLayout(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_A8R8G8B8: case D3DFMT_X8R8G8B8: case D3DFMT_A8B8G8R8: case D3DFMT_X8B8G8R8:
    case D3DFMT_A2R10G10B10: case D3DFMT_A2B10G10R10: case D3DFMT_G16R16: case D3DFMT_Q8W8V8U8:
    case D3DFMT_G16R16F: case D3DFMT_R32F:
      return {4, false};
    case D3DFMT_R8G8B8:
      return {3, false};
    case D3DFMT_R5G6B5: case D3DFMT_X1R5G5B5: case D3DFMT_A1R5G5B5: case D3DFMT_A4R4G4B4:
    case D3DFMT_A8R3G3B2: case D3DFMT_X4R4G4B4: case D3DFMT_A8L8: case D3DFMT_V8U8:
    case D3DFMT_L16: case D3DFMT_R16F:
      return {2, false};
    case D3DFMT_R3G3B2: case D3DFMT_A8: case D3DFMT_L8: case D3DFMT_A4L4: case D3DFMT_P8:
      return {1, false};
    case D3DFMT_A8P8: case D3DFMT_L6V5U5: case D3DFMT_CxV8U8:
      return {2, false};
    case D3DFMT_X8L8V8U8: case D3DFMT_V16U16: case D3DFMT_A2W10V10U10:
      return {4, false};
    case D3DFMT_Q16W16V16U16:
      return {8, false};
    case D3DFMT_A16B16G16R16: case D3DFMT_A16B16G16R16F: case D3DFMT_G32R32F:
      return {8, false};
    case D3DFMT_A32B32G32R32F:
      return {16, false};
    case D3DFMT_DXT1:
      return {8, true};
    case D3DFMT_DXT2: case D3DFMT_DXT3: case D3DFMT_DXT4: case D3DFMT_DXT5:
      return {16, true};
    default:
      return {};
  }
}

int depthBitsOf(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_D32: return 32;
    case D3DFMT_D15S1: return 15;
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4: return 24;
    case D3DFMT_D16:
    case D3DFMT_D16_LOCKABLE: return 16;
    default: return 0;
  }
}

std::vector<TextureLevel> makeTextureLevels(uint32_t width, uint32_t height,
                                                    uint32_t count, D3DFORMAT format) {
  const TextureFormatLayout layout = textureFormatLayout(format);
  std::vector<TextureLevel> levels(count);
  for (uint32_t i = 0; i < count; ++i) {
    TextureLevel& level = levels[i];
    level.width = std::max(1u, width >> i);
    level.height = std::max(1u, height >> i);
    if (layout.blocks) {
      level.pitch = std::max(1u, (level.width + 3) / 4) * layout.bytes;
      level.rows = std::max(1u, (level.height + 3) / 4);
    } else {
      level.pitch = level.width * layout.bytes;
      level.rows = level.height;
    }
    level.bytes.assign(size_t(level.pitch) * level.rows, 0);
  }
  return levels;
}

void describeSurface(D3DFORMAT format, uint32_t usage, D3DPOOL pool, uint32_t width,
                     uint32_t height, D3DSURFACE_DESC* desc) {
  desc->Format = format;
  desc->Type = D3DRTYPE_SURFACE;
  desc->Usage = usage;
  desc->Pool = pool;
  desc->MultiSampleType = D3DMULTISAMPLE_NONE;
  desc->MultiSampleQuality = 0;
  desc->Width = width;
  desc->Height = height;
}

void describeTextureLevel(const TextureLevel& level, D3DFORMAT format, uint32_t usage,
                          D3DPOOL pool, D3DSURFACE_DESC* desc) {
  describeSurface(format, usage, pool, level.width, level.height, desc);
}

HRESULT lockTextureLevel(TextureLevel& level, D3DFORMAT format, uint32_t usage,
                         D3DPOOL pool, const RECT* rect, uint32_t flags, const char* method,
                         D3DLOCKED_RECT* locked, RECT* area) {
  HRESULT r = D3D_OK;
  if (locked) *locked = D3DLOCKED_RECT();
  const TextureFormatLayout layout = textureFormatLayout(format);
  if (!locked) r = D3DERR_INVALIDCALL;
  // Render targets and textures of video memory that are not dynamic are
  // out of the program's reach.
  if (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) r = D3DERR_INVALIDCALL;
  if (pool == D3DPOOL_DEFAULT && !(usage & D3DUSAGE_DYNAMIC)) r = D3DERR_INVALIDCALL;
  if ((flags & D3DLOCK_DISCARD) && !(usage & D3DUSAGE_DYNAMIC)) r = D3DERR_INVALIDCALL;
  if (r == D3D_OK && level.locked) r = D3DERR_INVALIDCALL;
  *area = RECT{0, 0, int32_t(level.width), int32_t(level.height)};
  if (rect) {
    const bool inside = rect->left >= 0 && rect->top >= 0 && rect->left < rect->right &&
                        rect->top < rect->bottom && rect->right <= area->right &&
                        rect->bottom <= area->bottom;
    // A compressed level is locked in whole blocks.
    const bool aligned =
        !layout.blocks || (rect->left % 4 == 0 && rect->top % 4 == 0 &&
                           (rect->right % 4 == 0 || rect->right == area->right) &&
                           (rect->bottom % 4 == 0 || rect->bottom == area->bottom));
    if (!inside || !aligned) r = D3DERR_INVALIDCALL;
    *area = *rect;
  }
  if (r == D3D_OK) r = d3d9::scriptedFailure(method);
  if (r == D3D_OK) {
    const size_t at = layout.blocks ? size_t(area->top / 4) * level.pitch +
                                          size_t(area->left / 4) * layout.bytes
                                    : size_t(area->top) * level.pitch +
                                          size_t(area->left) * layout.bytes;
    level.locked = true;
    locked->Pitch = int32_t(level.pitch);
    locked->pBits = level.bytes.data() + at;
  }
  return r;
}

HRESULT unlockTextureLevel(TextureLevel& level) {
  if (!level.locked) return D3DERR_INVALIDCALL;
  level.locked = false;
  return D3D_OK;
}

HRESULT textureCreationRefusal(uint32_t adapterOrdinal, const char* method, D3DPOOL pool,
                               D3DFORMAT format, uint32_t width, uint32_t height) {
  {
    std::lock_guard<std::recursive_mutex> g(d3d9::shared().lock);
    const test::D3D9Script& script = d3d9::shared().script;
    if (adapterOrdinal < script.adapters.size()) {
      const auto& formats = script.adapters[adapterOrdinal].textureFormats;
      if (!formats.empty() && std::find(formats.begin(), formats.end(), format) == formats.end()) {
        return D3DERR_INVALIDCALL;
      }
    }
    auto it = script.failures.find(method);
    if (it == script.failures.end()) return D3D_OK;
    const test::D3D9Failure& failure = it->second;
    if (!failure.formats.empty() &&
        std::find(failure.formats.begin(), failure.formats.end(), format) ==
            failure.formats.end()) {
      return D3D_OK;
    }
    if (failure.minSide > 0 && std::max(width, height) < failure.minSide) return D3D_OK;
  }
  return d3d9::scriptedFailure(method, pool);
}

}  // namespace platform
