// The DDS and TGA readers and the dispatch on a file's first bytes.
#include "platform/d3dx9/image_file.h"

#include <algorithm>
#include <cstring>

#include "platform/d3dx9/pixel_formats.h"

namespace platform {
namespace d3dx {

namespace {

uint32_t u32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint32_t u16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }

bool sizeAllowed(uint32_t width, uint32_t height) {
  return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
         uint64_t(width) * height <= kMaxImageTexels;
}

// The public DDS layout: "DDS ", a 124-byte header with a 32-byte pixel
// format at offset 76 (from the file's start), the data at 128.
constexpr size_t kDdsHeaderEnd = 128;
constexpr uint32_t kDdsMipCount = 0x20000;
constexpr uint32_t kPfAlphaPixels = 0x1;
constexpr uint32_t kPfAlpha = 0x2;
constexpr uint32_t kPfFourCC = 0x4;
constexpr uint32_t kPfRgb = 0x40;
constexpr uint32_t kPfLuminance = 0x20000;
constexpr uint32_t kCaps2Cube = 0x200;
constexpr uint32_t kCaps2AllFaces = 0xFC00;
constexpr uint32_t kCaps2Volume = 0x200000;

D3DFORMAT ddsFormat(const uint8_t* pf) {
  const uint32_t flags = u32(pf + 4), fourCC = u32(pf + 8), bits = u32(pf + 12);
  const uint32_t r = u32(pf + 16), g = u32(pf + 20), b = u32(pf + 24);
  const uint32_t a = (flags & (kPfAlphaPixels | kPfAlpha)) ? u32(pf + 28) : 0;
  if (flags & kPfFourCC) {
    const D3DFORMAT f = D3DFORMAT(fourCC);
    return blockFormat(f) ? f : D3DFMT_UNKNOWN;
  }
  if (flags & kPfRgb) {
    if (bits == 32 && r == 0xFF0000 && g == 0xFF00 && b == 0xFF)
      return a == 0xFF000000u ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    if (bits == 32 && r == 0xFF && g == 0xFF00 && b == 0xFF0000)
      return a == 0xFF000000u ? D3DFMT_A8B8G8R8 : D3DFMT_X8B8G8R8;
    if (bits == 24 && r == 0xFF0000 && g == 0xFF00 && b == 0xFF) return D3DFMT_R8G8B8;
    if (bits == 16 && r == 0xF800 && g == 0x7E0 && b == 0x1F) return D3DFMT_R5G6B5;
    if (bits == 16 && r == 0x7C00 && g == 0x3E0 && b == 0x1F)
      return a == 0x8000 ? D3DFMT_A1R5G5B5 : D3DFMT_X1R5G5B5;
    if (bits == 16 && r == 0xF00 && g == 0xF0 && b == 0xF)
      return a == 0xF000 ? D3DFMT_A4R4G4B4 : D3DFMT_X4R4G4B4;
    return D3DFMT_UNKNOWN;
  }
  if (flags & kPfLuminance) {
    if (bits == 8 && r == 0xFF) return D3DFMT_L8;
    if (bits == 16 && r == 0xFF && a == 0xFF00) return D3DFMT_A8L8;
    return D3DFMT_UNKNOWN;
  }
  if ((flags & kPfAlpha) && bits == 8 && a == 0xFF) return D3DFMT_A8;
  return D3DFMT_UNKNOWN;
}

}  // namespace

uint32_t fullChainLength(uint32_t width, uint32_t height) {
  uint32_t count = 1;
  while (width > 1 || height > 1) {
    width = std::max(1u, width / 2);
    height = std::max(1u, height / 2);
    ++count;
  }
  return count;
}

HRESULT readDds(const uint8_t* data, size_t size, bool withPixels, ImageFile* out) {
  if (size < kDdsHeaderEnd || std::memcmp(data, "DDS ", 4) != 0 || u32(data + 4) != 124 ||
      u32(data + 76) != 32) {
    return D3DXERR_INVALIDDATA;
  }
  const uint32_t flags = u32(data + 8), height = u32(data + 12), width = u32(data + 16);
  const uint32_t caps2 = u32(data + 112);
  const D3DFORMAT format = ddsFormat(data + 76);
  if (format == D3DFMT_UNKNOWN || !sizeAllowed(width, height)) return D3DXERR_INVALIDDATA;
  uint32_t levels = (flags & kDdsMipCount) ? u32(data + 28) : 1;
  if (levels == 0) levels = 1;
  if (levels > fullChainLength(width, height)) return D3DXERR_INVALIDDATA;

  ImageFile file;
  file.info.Width = width;
  file.info.Height = height;
  file.info.Depth = 1;
  file.info.MipLevels = levels;
  file.info.Format = format;
  file.info.ResourceType = D3DRTYPE_TEXTURE;
  file.info.ImageFileFormat = D3DXIFF_DDS;
  file.dataFormat = format;
  uint32_t slices = 1;
  if (caps2 & kCaps2Cube) {
    // Only whole cubes: the engine's cube maps carry all six faces.
    if ((caps2 & kCaps2AllFaces) != kCaps2AllFaces || width != height) return D3DXERR_INVALIDDATA;
    file.faces = 6;
    file.info.ResourceType = D3DRTYPE_CUBETEXTURE;
  } else if (caps2 & kCaps2Volume) {
    slices = std::max(1u, u32(data + 24));
    if (slices > kMaxImageSide) return D3DXERR_INVALIDDATA;
    file.info.Depth = slices;
    file.info.ResourceType = D3DRTYPE_VOLUMETEXTURE;
  }

  // Every byte the header promises must be there, pixels wanted or not.
  uint64_t need = 0;
  for (uint32_t f = 0; f < file.faces; ++f) {
    for (uint32_t l = 0; l < levels; ++l) {
      need += uint64_t(levelBytes(format, levelSide(width, l), levelSide(height, l))) *
              levelSide(slices, l);
    }
  }
  if (need > size - kDdsHeaderEnd) return D3DXERR_INVALIDDATA;
  if (withPixels) {
    if (file.info.ResourceType == D3DRTYPE_VOLUMETEXTURE) return D3DXERR_INVALIDDATA;
    const uint8_t* at = data + kDdsHeaderEnd;
    for (uint32_t f = 0; f < file.faces; ++f) {
      for (uint32_t l = 0; l < levels; ++l) {
        const size_t n = levelBytes(format, levelSide(width, l), levelSide(height, l));
        file.levels.emplace_back(at, at + n);
        at += n;
      }
    }
  }
  *out = std::move(file);
  return D3D_OK;
}

namespace {

// Whether the run-length packets from `at` hold exactly `texels` texels of
// `bytes` each within the data: a walk over the packet headers alone.
bool rlePacketsCover(const uint8_t* at, const uint8_t* end, uint64_t texels, size_t bytes) {
  uint64_t filled = 0;
  while (filled < texels) {
    if (at >= end) return false;
    const uint8_t header = *at++;
    const uint64_t count = uint64_t(header & 0x7F) + 1;
    const size_t payload = (header & 0x80) ? bytes : size_t(count) * bytes;
    if (filled + count > texels || size_t(end - at) < payload) return false;
    at += payload;
    filled += count;
  }
  return true;
}

}  // namespace

HRESULT readTga(const uint8_t* data, size_t size, bool withPixels, ImageFile* out) {
  if (size < 18) return D3DXERR_INVALIDDATA;
  const uint32_t idLength = data[0], mapType = data[1], type = data[2];
  const uint32_t mapLength = u16(data + 5), mapEntryBits = data[7];
  const uint32_t width = u16(data + 12), height = u16(data + 14), bits = data[16];
  const uint32_t descriptor = data[17];
  const bool rle = type == 10 || type == 11;
  const bool grey = type == 3 || type == 11;
  if (!(type == 2 || type == 3 || rle) || mapType > 1 || !sizeAllowed(width, height)) {
    return D3DXERR_INVALIDDATA;
  }
  if (grey ? bits != 8 : (bits != 16 && bits != 24 && bits != 32)) return D3DXERR_INVALIDDATA;
  const size_t bytes = bits / 8;
  // Colour-mapped files are not read, but a map before true-colour data is
  // skipped as the layout allows.
  const size_t start = 18 + idLength + (mapType ? size_t(mapLength) * ((mapEntryBits + 7) / 8) : 0);
  const uint64_t texels = uint64_t(width) * height;
  if (start > size) return D3DXERR_INVALIDDATA;
  const size_t body = size - start;
  // A packet covers at most 128 texels, so short data cannot ask for a
  // large image; and the packets must cover every texel before the image's
  // size is allocated.
  if (rle ? uint64_t(body) * 128 < texels : uint64_t(body) < texels * bytes) {
    return D3DXERR_INVALIDDATA;
  }
  if (rle && withPixels && !rlePacketsCover(data + start, data + size, texels, bytes)) {
    return D3DXERR_INVALIDDATA;
  }
  const bool alphaBits = (descriptor & 0xF) != 0;

  ImageFile file;
  file.info.Width = width;
  file.info.Height = height;
  file.info.Depth = 1;
  file.info.MipLevels = 1;
  file.info.ResourceType = D3DRTYPE_TEXTURE;
  file.info.ImageFileFormat = D3DXIFF_TGA;
  file.info.Format = grey         ? D3DFMT_L8
                     : bits == 32 ? D3DFMT_A8R8G8B8
                     : bits == 24 ? D3DFMT_R8G8B8
                     : alphaBits  ? D3DFMT_A1R5G5B5
                                  : D3DFMT_X1R5G5B5;
  file.dataFormat = D3DFMT_A8R8G8B8;
  if (withPixels) {
    const D3DFORMAT texelFormat =
        grey ? D3DFMT_L8 : bits == 32 ? D3DFMT_A8R8G8B8 : bits == 24 ? D3DFMT_R8G8B8
                                                                      : file.info.Format;
    // Unpack to the file's texel layout first, bottom row first unless the
    // descriptor says otherwise.
    std::vector<uint8_t> raw(size_t(texels) * bytes);
    const uint8_t* at = data + start;
    const uint8_t* end = data + size;
    if (!rle) {
      std::memcpy(raw.data(), at, raw.size());
    } else {
      size_t filled = 0;
      while (filled < raw.size()) {
        if (at >= end) return D3DXERR_INVALIDDATA;
        const uint8_t header = *at++;
        const size_t count = size_t(header & 0x7F) + 1;
        if (filled + count * bytes > raw.size()) return D3DXERR_INVALIDDATA;
        if (header & 0x80) {
          if (size_t(end - at) < bytes) return D3DXERR_INVALIDDATA;
          for (size_t i = 0; i < count; ++i) std::memcpy(&raw[filled + i * bytes], at, bytes);
          at += bytes;
        } else {
          if (size_t(end - at) < count * bytes) return D3DXERR_INVALIDDATA;
          std::memcpy(&raw[filled], at, count * bytes);
          at += count * bytes;
        }
        filled += count * bytes;
      }
    }
    Pixels pixels = decodeLevel(texelFormat, raw.data(), width, height);
    const bool topFirst = (descriptor & 0x20) != 0, rightFirst = (descriptor & 0x10) != 0;
    Pixels ordered = pixels;
    for (uint32_t y = 0; y < height; ++y) {
      const uint32_t sy = topFirst ? y : height - 1 - y;
      for (uint32_t x = 0; x < width; ++x) {
        const uint32_t sx = rightFirst ? width - 1 - x : x;
        ordered.argb[size_t(y) * width + x] = pixels.argb[size_t(sy) * width + sx];
      }
    }
    std::vector<uint8_t> level(levelBytes(D3DFMT_A8R8G8B8, width, height));
    encodeLevel(D3DFMT_A8R8G8B8, ordered, level.data(), rowBytes(D3DFMT_A8R8G8B8, width));
    file.levels.push_back(std::move(level));
  }
  *out = std::move(file);
  return D3D_OK;
}

HRESULT readImageFile(const uint8_t* data, size_t size, bool withPixels, ImageFile* out) {
  if (!data || !out) return D3DERR_INVALIDCALL;
  static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (size >= 4 && std::memcmp(data, "DDS ", 4) == 0) return readDds(data, size, withPixels, out);
  if (size >= 8 && std::memcmp(data, kPng, 8) == 0) return readPng(data, size, withPixels, out);
  if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) {
    return readJpeg(data, size, withPixels, out);
  }
  // TGA has no signature: it is whatever else passes its header checks.
  return readTga(data, size, withPixels, out);
}

}  // namespace d3dx
}  // namespace platform
