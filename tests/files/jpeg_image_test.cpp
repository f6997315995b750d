// JPEG images: the encoder writes exactly what libjpeg produces for the
// engine's settings; decoding, with and without alpha; damaged and foreign
// data.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include "core/memory_stream.h"
#include "files/image_buffer.h"
#include "tests/files/image_test_util.h"
#include "tests/support/test_support.h"

using imagetest::Bytes;
using imagetest::fill;
using imagetest::pixel;

namespace {

// The same image compressed by libjpeg directly, with the settings the
// engine documents: RGB input, defaults, the quality without forcing
// baseline tables, optimized coding.
Bytes referenceJpeg(const ImageBuffer& image, int quality) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = JDIMENSION(image.width());
  info.image_height = JDIMENSION(image.height());
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, FALSE);
  info.optimize_coding = TRUE;
  jpeg_start_compress(&info, TRUE);
  Bytes row(size_t(image.width()) * 3);
  while (info.next_scanline < info.image_height) {
    image.getRowRgb(int(info.next_scanline), row.data());
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  Bytes result(out, out + size);
  std::free(out);
  return result;
}

// Smooth colours that survive compression closely.
uint8_t smooth(int x, int y, int c) { return uint8_t(40 + 6 * x + 3 * y + 50 * c); }

Bytes encode(ImageBuffer& image, int quality) {
  MemoryStream out;
  EXPECT_TRUE(image.save(out, ImageBuffer::SAVE_JPEG, quality));
  return Bytes(out.buffer(), out.buffer() + out.size());
}

}  // namespace

TEST(JpegImage, SavingWritesExactlyWhatLibjpegProduced) {
  struct Case {
    int w, h, bpp, quality;
  } cases[] = {{16, 16, 3, 78}, {23, 9, 4, 78}, {4, 4, 3, 100}, {40, 30, 1, 50}, {1, 1, 3, 1}};
  for (const Case& c : cases) {
    ImageBuffer image;
    fill(image, c.w, c.h, c.bpp, imagetest::pattern);
    Bytes saved = encode(image, c.quality);
    EXPECT_EQ(referenceJpeg(image, c.quality), saved) << c.w << "x" << c.h << " q" << c.quality;
    ASSERT_GE(saved.size(), 4u);
    EXPECT_EQ(0xD9, saved.back());
  }
}

TEST(JpegImage, NoiseAtFullQualityOutgrowsTheFirstBlock) {
  // 8 x 8 pixels start with a 1024-byte block; noise at quality 100 needs more.
  ImageBuffer image;
  uint32_t seed = 12345;
  fill(image, 24, 24, 3, [&seed](int, int, int) {
    seed = seed * 1103515245u + 12345u;
    return uint8_t(seed >> 24);
  });
  Bytes saved = encode(image, 100);
  EXPECT_GT(saved.size(), size_t(24 * 24 * 4) / 2);
  EXPECT_EQ(referenceJpeg(image, 100), saved);
}

TEST(JpegImage, DecodesWithAndWithoutAlpha) {
  ImageBuffer image;
  fill(image, 16, 8, 3, smooth);
  Bytes file = encode(image, 95);
  for (bool withAlpha : {false, true}) {
    ImageBuffer back;
    ASSERT_TRUE(back.loadFromMemory(file.data(), int32_t(file.size()), withAlpha));
    EXPECT_EQ(16, back.width());
    EXPECT_EQ(8, back.height());
    EXPECT_EQ(withAlpha ? 4 : 3, back.bytesPerPixel());
    EXPECT_EQ(withAlpha, back.hasAlpha());
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 16; ++x) {
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(smooth(x, y, c), pixel(back, x, y)[c], 6);
        if (withAlpha) {
          EXPECT_EQ(255, pixel(back, x, y)[3]);
        }
      }
    }
  }
}

TEST(JpegImage, ForeignBytesAreNotJpeg) {
  const Bytes cases[] = {{}, {0xFF}, {0xFF, 0xD9, 0, 0}, {0x89, 'P', 'N', 'G'}};
  for (const Bytes& bytes : cases) {
    LogCapture log;
    ImageBuffer image;
    EXPECT_FALSE(image.decodeJpeg(bytes.data(), int32_t(bytes.size()), false));
    EXPECT_TRUE(log.messages().empty());
  }
}

TEST(JpegImage, DamagedHeadersFailWithLibjpegsMessage) {
  ImageBuffer image;
  fill(image, 16, 16, 3, smooth);
  Bytes file = encode(image, 80);
  struct Case {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"marker only", {0xFF, 0xD8}},
      {"header cut", Bytes(file.begin(), file.begin() + 100)},
      {"bad marker", {0xFF, 0xD8, 0xFF, 0x01, 0x00, 0x02}},
  };
  for (const Case& c : cases) {
    ImageBuffer target;
    target.allocate(2, 2, 4, 0x01020304);
    LogCapture log;
    EXPECT_FALSE(target.decodeJpeg(c.bytes.data(), int32_t(c.bytes.size()), false)) << c.what;
    EXPECT_TRUE(log.contains("JPEG: Can't decode image: ")) << c.what;
    EXPECT_EQ(2, target.width()) << c.what;
    EXPECT_EQ((Bytes{4, 3, 2, 1}), pixel(target, 1, 1)) << c.what;
  }
}

TEST(JpegImage, CutScanDataEndsTheImageWithAWarning) {
  ImageBuffer image;
  fill(image, 32, 32, 3, imagetest::pattern);
  Bytes file = encode(image, 90);
  file.resize(file.size() * 2 / 3);
  LogCapture log;
  ImageBuffer back;
  ASSERT_TRUE(back.loadFromMemory(file.data(), int32_t(file.size()), false));
  EXPECT_EQ(32, back.width());
  EXPECT_TRUE(log.contains("JPEG: Premature end of JPEG file"));
}

TEST(JpegImage, AnEmptyImageIsNotEncoded) {
  ImageBuffer image;
  MemoryStream out;
  LogCapture log;
  EXPECT_FALSE(image.save(out, ImageBuffer::SAVE_JPEG, 78));
  EXPECT_EQ(0, out.size());
  ImageBuffer wide;
  wide.allocate(70000, 1, 3, 0);
  EXPECT_FALSE(wide.save(out, ImageBuffer::SAVE_JPEG, 78));
  EXPECT_TRUE(log.contains("JPEG: Can't encode image: "));
  EXPECT_EQ(0, out.size());
}
