// Tiny image files built in the tests for the D3DX texture loader: DDS
// headers written field by field, TGA files, and PNG and JPEG files made
// with their libraries; plus a device fixture that reads texture levels back.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "platform/d3dx9/d3dx9_texture.h"
#include "tests/platform/d3d9/d3d9_fixture.h"

namespace d3dx_test {

using Bytes = std::vector<uint8_t>;

inline void put32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
inline void put16(Bytes& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}

// The pixel format part of a DDS header.
struct DdsFormat {
  uint32_t flags;
  uint32_t fourCC;
  uint32_t bits;
  uint32_t r, g, b, a;
};
constexpr DdsFormat kDdsArgb = {0x41, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u};
constexpr DdsFormat kDdsRgb24 = {0x40, 0, 24, 0xFF0000, 0xFF00, 0xFF, 0};
constexpr DdsFormat kDdsDxt1 = {0x4, 0x31545844, 0, 0, 0, 0, 0};
constexpr DdsFormat kDdsDxt5 = {0x4, 0x35545844, 0, 0, 0, 0, 0};
constexpr uint32_t kDdsCubeAllFaces = 0x200 | 0xFC00;

// A DDS file: "DDS ", the 124-byte header, then `payload`.
inline Bytes dds(uint32_t width, uint32_t height, uint32_t levels, const DdsFormat& f,
                 const Bytes& payload, uint32_t caps2 = 0) {
  Bytes out = {'D', 'D', 'S', ' '};
  put32(out, 124);
  put32(out, 0x1007 | (levels > 1 ? 0x20000 : 0));  // caps, height, width, format, mip count
  put32(out, height);
  put32(out, width);
  put32(out, 0);  // pitch or linear size
  put32(out, 0);  // depth
  put32(out, levels);
  for (int i = 0; i < 11; ++i) put32(out, 0);
  put32(out, 32);
  put32(out, f.flags);
  put32(out, f.fourCC);
  put32(out, f.bits);
  put32(out, f.r);
  put32(out, f.g);
  put32(out, f.b);
  put32(out, f.a);
  put32(out, 0x1000 | (levels > 1 ? 0x400008 : 0) | (caps2 ? 0x8 : 0));
  put32(out, caps2);
  for (int i = 0; i < 3; ++i) put32(out, 0);
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

// A8R8G8B8 texels as the bytes of a level (B, G, R, A each).
inline Bytes argbBytes(const std::vector<uint32_t>& texels) {
  Bytes out;
  for (uint32_t t : texels) put32(out, t);
  return out;
}

// An uncompressed true-colour TGA; `texels` are given top row first and
// written bottom row first unless `topFirst`.
inline Bytes tga(uint32_t width, uint32_t height, uint32_t bits,
                 const std::vector<uint32_t>& texels, bool topFirst) {
  Bytes out = {0, 0, 2};
  for (int i = 0; i < 5; ++i) out.push_back(0);  // no colour map
  put16(out, 0);
  put16(out, 0);
  put16(out, width);
  put16(out, height);
  out.push_back(uint8_t(bits));
  out.push_back(uint8_t((bits == 32 ? 8 : 0) | (topFirst ? 0x20 : 0)));
  for (uint32_t row = 0; row < height; ++row) {
    const uint32_t y = topFirst ? row : height - 1 - row;
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t t = texels[y * width + x];
      out.push_back(uint8_t(t));
      out.push_back(uint8_t(t >> 8));
      out.push_back(uint8_t(t >> 16));
      if (bits == 32) out.push_back(uint8_t(t >> 24));
    }
  }
  return out;
}

// A PNG of A8R8G8B8 texels (with alpha) made by libpng.
inline Bytes png(uint32_t width, uint32_t height, const std::vector<uint32_t>& texels) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_BGRA;
  Bytes pixels = argbBytes(texels);
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
  Bytes out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr)) {
    ADD_FAILURE() << "libpng could not write the test image";
  }
  out.resize(size);
  return out;
}

// A colour JPEG of one flat colour at top quality.
inline Bytes jpeg(uint32_t width, uint32_t height, uint8_t r, uint8_t g, uint8_t b) {
  jpeg_compress_struct info;
  jpeg_error_mgr error;
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* memory = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &memory, &size);
  info.image_width = width;
  info.image_height = height;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 100, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<unsigned char> row(width * 3);
  for (uint32_t x = 0; x < width; ++x) {
    row[x * 3] = r;
    row[x * 3 + 1] = g;
    row[x * 3 + 2] = b;
  }
  while (info.next_scanline < height) {
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&info, &p, 1);
  }
  jpeg_finish_compress(&info);
  Bytes out(memory, memory + size);
  jpeg_destroy_compress(&info);
  free(memory);
  return out;
}

class D3DXTextureTest : public D3D9Test {
 protected:
  void SetUp() override {
    D3D9Test::SetUp();
    device = createDevice(fullscreen(640, 480, 60));
    ASSERT_NE(nullptr, device);
  }
  void TearDown() override {
    if (device) device->Release();
    D3D9Test::TearDown();
  }

  // The texels of a level of an A8R8G8B8 texture, row after row.
  static std::vector<uint32_t> texels(platform::IDirect3DTexture9* texture, uint32_t level) {
    platform::D3DSURFACE_DESC desc;
    texture->GetLevelDesc(level, &desc);
    platform::D3DLOCKED_RECT locked;
    std::vector<uint32_t> out;
    if (platform::FAILED(texture->LockRect(level, &locked, nullptr, platform::D3DLOCK_READONLY))) return out;
    for (uint32_t y = 0; y < desc.Height; ++y) {
      const uint8_t* row = static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch;
      for (uint32_t x = 0; x < desc.Width; ++x) {
        uint32_t t;
        std::memcpy(&t, row + x * 4, 4);
        out.push_back(t);
      }
    }
    texture->UnlockRect(level);
    return out;
  }

  // The raw bytes of a level.
  static Bytes levelBytes(platform::IDirect3DTexture9* texture, uint32_t level, size_t count) {
    platform::D3DLOCKED_RECT locked;
    if (platform::FAILED(texture->LockRect(level, &locked, nullptr, platform::D3DLOCK_READONLY))) return {};
    const uint8_t* bits = static_cast<const uint8_t*>(locked.pBits);
    Bytes out(bits, bits + count);
    texture->UnlockRect(level);
    return out;
  }

  platform::IDirect3DTexture9* load(const Bytes& file, uint32_t width, uint32_t height,
                                    uint32_t levels, platform::D3DFORMAT format,
                                    uint32_t filter, platform::HRESULT* result = nullptr,
                                    platform::D3DPOOL pool = platform::D3DPOOL_MANAGED) {
    platform::IDirect3DTexture9* texture = nullptr;
    platform::HRESULT r = platform::D3DXCreateTextureFromFileInMemoryEx(
        device, file.data(), uint32_t(file.size()), width, height, levels, 0, format, pool,
        filter, platform::D3DX_DEFAULT, 0, nullptr, nullptr, &texture);
    if (result) *result = r;
    return texture;
  }

  platform::IDirect3DDevice9* device = nullptr;
};

}  // namespace d3dx_test
