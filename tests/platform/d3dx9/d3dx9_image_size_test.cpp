// Image files whose declared size their data cannot hold: refused before
// the declared size is allocated, whatever their kind; and the PNG layouts
// (interlaced, 16-bit, grey, palette with transparency) decoded row by row
// to the texels their definition gives.
#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "platform/d3dx9/d3dx9_results.h"
#include "platform/d3dx9/image_file.h"
#include "tests/platform/d3dx9/d3dx9_image_fixture.h"

extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*malloc_hook)(const volatile void*, size_t), void (*free_hook)(const volatile void*))
    __attribute__((weak));

namespace {

using platform::d3dx::ImageFile;
using platform::d3dx::readImageFile;
using Bytes = std::vector<uint8_t>;

// The largest single allocation while `watching`, through the sanitizer's
// allocation hooks (absent from a plain build, where it stays 0).
std::atomic<bool> watching{false};
std::atomic<size_t> largest{0};
void onMalloc(const volatile void*, size_t size) {
  if (watching.load(std::memory_order_relaxed) && size > largest.load(std::memory_order_relaxed)) {
    largest.store(size, std::memory_order_relaxed);
  }
}
void onFree(const volatile void*) {}

bool allocationsWatched() {
  static const bool installed = __sanitizer_install_malloc_and_free_hooks &&
                                __sanitizer_install_malloc_and_free_hooks(&onMalloc, &onFree) != 0;
  return installed;
}

void be32(Bytes& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

void chunk(Bytes& out, const char* type, const Bytes& body) {
  be32(out, uint32_t(body.size()));
  const size_t typeAt = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), body.begin(), body.end());
  be32(out, uint32_t(crc32(0, out.data() + typeAt, uInt(out.size() - typeAt))));
}

// A PNG of 8-bit RGBA whose compressed data holds only `rows` of its rows
// (all zero): as large as it declares to a reader of its header alone.
Bytes pngHoldingRows(uint32_t width, uint32_t height, uint32_t rows) {
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes header;
  be32(header, width);
  be32(header, height);
  header.insert(header.end(), {8, 6, 0, 0, 0});  // depth 8, RGBA, no interlace
  chunk(out, "IHDR", header);
  const Bytes raw(size_t(rows) * (1 + size_t(width) * 4), 0);
  uLongf packed = compressBound(uLong(raw.size()));
  Bytes data(packed);
  EXPECT_EQ(Z_OK, compress2(data.data(), &packed, raw.data(), uLong(raw.size()), 9));
  data.resize(packed);
  chunk(out, "IDAT", data);
  chunk(out, "IEND", {});
  return out;
}

// A run-length TGA of 32-bit texels declaring width x height whose repeat
// packets cover `covered` of its texels.
Bytes tgaRunsCovering(uint32_t width, uint32_t height, uint64_t covered) {
  Bytes out(18, 0);
  out[2] = 10;
  out[12] = uint8_t(width);
  out[13] = uint8_t(width >> 8);
  out[14] = uint8_t(height);
  out[15] = uint8_t(height >> 8);
  out[16] = 32;
  for (uint64_t n = 0; n < covered; n += 128) out.insert(out.end(), {0xFF, 1, 2, 3, 4});
  return out;
}

struct Refusal {
  const char* what;
  Bytes file;
  size_t proven;  // the bytes of texels its data holds
};

TEST(D3DXImageSize, FilesThatCannotHoldTheirDeclaredSizeAreRefusedBeforeItIsAllocated) {
  const Refusal cases[] = {
      {"PNG of 16384 x 4096 holding no row", pngHoldingRows(16384, 4096, 0), 0},
      {"PNG of 8192 x 8192 holding 64 rows", pngHoldingRows(8192, 8192, 64), 64 * 8192 * 4},
      {"run-length TGA of 8192 x 8192 one packet short",
       tgaRunsCovering(8192, 8192, 8192u * 8192 - 128), 0},
  };
  const bool watched = allocationsWatched();
  for (const Refusal& c : cases) {
    ImageFile info;
    // Its header alone is well formed.
    ASSERT_EQ(D3D_OK, readImageFile(c.file.data(), c.file.size(), false, &info)) << c.what;
    largest = 0;
    watching = true;
    ImageFile file;
    const HRESULT result = readImageFile(c.file.data(), c.file.size(), true, &file);
    watching = false;
    EXPECT_EQ(platform::D3DXERR_INVALIDDATA, result) << c.what;
    EXPECT_TRUE(file.levels.empty()) << c.what;
    // What it allocated is what its rows proved (twice that as the level
    // grows, and the decoder's own buffers), never the declared 256 MB.
    if (watched) {
      EXPECT_LE(largest.load(), 2 * c.proven + (size_t(256) << 10)) << c.what;
    }
  }
}

// An image written by libpng's own writer in a given layout.
Bytes pngWritten(uint32_t width, uint32_t height, int colourType, int depth, bool interlaced,
                 const std::vector<Bytes>& rows, const std::vector<png_color>& palette = {},
                 const Bytes& transparency = {}) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t n) {
        auto* target = static_cast<Bytes*>(png_get_io_ptr(p));
        target->insert(target->end(), data, data + n);
      },
      nullptr);
  png_set_IHDR(png, info, width, height, depth, colourType,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), int(palette.size()));
  if (!transparency.empty()) {
    png_set_tRNS(png, info, transparency.data(), int(transparency.size()), nullptr);
  }
  std::vector<png_bytep> pointers;
  for (const Bytes& row : rows) pointers.push_back(const_cast<png_bytep>(row.data()));
  png_set_rows(png, info, pointers.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

struct Layout {
  const char* what;
  Bytes file;
  D3DFORMAT format;
  std::vector<uint32_t> texels;  // A8R8G8B8
};

TEST(D3DXImageSize, EachPngLayoutDecodesToItsTexels) {
  // 3 x 2 RGB, interlaced: every texel lands in its place whatever pass
  // carries it.
  const std::vector<Bytes> rgb = {{10, 20, 30, 40, 50, 60, 70, 80, 90},
                                  {1, 2, 3, 4, 5, 6, 7, 8, 9}};
  // Grey 16-bit: 0x1234 and 0xFFFF scale to 8 bits by value * 255 / 65535.
  const std::vector<Bytes> grey16 = {{0x12, 0x34, 0xFF, 0xFF}};
  // A palette of two with the second half transparent.
  const std::vector<Bytes> indexed = {{0x10}};  // 2 bits a texel, high bits first: 0, 1, 0, 0
  const std::vector<png_color> palette = {{10, 20, 30}, {200, 100, 50}};
  const Layout cases[] = {
      {"interlaced RGB",
       pngWritten(3, 2, PNG_COLOR_TYPE_RGB, 8, true, rgb),
       D3DFMT_R8G8B8,
       {0xFF0A141E, 0xFF28323C, 0xFF46505A, 0xFF010203, 0xFF040506, 0xFF070809}},
      {"grey 16-bit", pngWritten(2, 1, PNG_COLOR_TYPE_GRAY, 16, false, grey16), D3DFMT_L8,
       {0xFF121212, 0xFFFFFFFF}},
      {"palette with transparency",
       pngWritten(4, 1, PNG_COLOR_TYPE_PALETTE, 2, false, indexed, palette, {255, 128}),
       D3DFMT_A8R8G8B8,
       {0xFF0A141E, 0x80C86432, 0xFF0A141E, 0xFF0A141E}},
  };
  for (const Layout& c : cases) {
    ImageFile file;
    ASSERT_EQ(D3D_OK, readImageFile(c.file.data(), c.file.size(), true, &file)) << c.what;
    EXPECT_EQ(c.format, file.info.Format) << c.what;
    ASSERT_EQ(1u, file.levels.size()) << c.what;
    ASSERT_EQ(c.texels.size() * 4, file.levels[0].size()) << c.what;
    std::vector<uint32_t> texels(c.texels.size());
    std::memcpy(texels.data(), file.levels[0].data(), file.levels[0].size());
    EXPECT_EQ(c.texels, texels) << c.what;
  }
}

TEST(D3DXImageSize, AJpegCutShortIsRefusedRatherThanMadeUp) {
  // Its data ends inside the scan, before the rows it declares.
  const Bytes full = d3dx_test::jpeg(64, 64, 200, 100, 50);
  ImageFile whole;
  ASSERT_EQ(D3D_OK, readImageFile(full.data(), full.size(), true, &whole));
  const Bytes cut(full.begin(), full.end() - 16);
  ImageFile file;
  EXPECT_EQ(platform::D3DXERR_INVALIDDATA, readImageFile(cut.data(), cut.size(), true, &file));
  EXPECT_TRUE(file.levels.empty());
}

}  // namespace
