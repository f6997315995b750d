// JPEG images: the encoder writes exactly what libjpeg produces for the
// engine's settings; decoding, with and without alpha, gives exactly what
// libjpeg decodes with them, for colour and grey files of any size; damaged
// and foreign data.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <string>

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
  // The error manager must be in place before jpeg_create_compress, which already reports through
  // it. It sits in this frame beside `info` because libjpeg keeps just the pointer.
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  // Starting from null and 0 makes jpeg_mem_dest allocate its own block and move it as the output
  // grows. Both variables hold their final values after jpeg_finish_compress, so the copy is taken
  // after that, and the block is released with free, not delete.
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = JDIMENSION(image.width());
  info.image_height = JDIMENSION(image.height());
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // The defaults depend on the input colour space, so that is set first. They also reset the
  // quality and the coding options, so those have to follow.
  jpeg_set_defaults(&info);
  // FALSE lets quantizer steps pass 255. At quality 1 the tables are scaled by 5000 percent, so a
  // base step of 16 becomes 800; TRUE would clamp it to 255 and the bytes would differ from the
  // engine's.
  jpeg_set_quality(&info, quality, FALSE);
  info.optimize_coding = TRUE;
  jpeg_start_compress(&info, TRUE);
  Bytes row(size_t(image.width()) * 3);
  // jpeg_write_scanlines advances next_scanline itself, so the loop has no counter of its own.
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
  // A failed save is recorded but does not stop the caller, which then gets whatever bytes were
  // written, possibly none.
  EXPECT_TRUE(image.save(out, ImageBuffer::SAVE_JPEG, quality));
  return Bytes(out.buffer(), out.buffer() + out.size());
}

// How a test file is coded.
struct Coding {
  int components;        // 3 colour, 1 grey
  int hSample, vSample;  // sampling factors of the first component (colour only)
  bool progressive;
};

// A w x h file compressed by libjpeg from a picture with edges and
// gradients, so every row and column decodes to its own values.
Bytes libjpegFile(int w, int h, const Coding& coding) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = JDIMENSION(w);
  info.image_height = JDIMENSION(h);
  info.input_components = coding.components;
  info.in_color_space = coding.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 85, FALSE);
  if (coding.components == 3) {
    // The defaults give colour files 2x2 here, so the factors are overwritten after them. The two
    // chroma components stay at 1x1, which makes these factors the chroma reduction: 2x1 halves
    // the chroma width and keeps its height.
    info.comp_info[0].h_samp_factor = coding.hSample;
    info.comp_info[0].v_samp_factor = coding.vSample;
  }
  // The scan script is built from the component count and colour space chosen above, and
  // jpeg_set_defaults would clear it again if it ran later.
  if (coding.progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  Bytes row(size_t(w) * size_t(coding.components));
  while (info.next_scanline < info.image_height) {
    const int y = int(info.next_scanline);
    for (int x = 0; x < w; ++x) {
      for (int c = 0; c < coding.components; ++c) {
        // A gradient plus a checkerboard of cells 4 wide and 3 high, wrapped to a byte. For x = 4,
        // y = 0, c = 1 it gives 36 + 0 + 70 + 60 = 166.
        row[size_t(x * coding.components + c)] =
            uint8_t((x * 9 + y * 5 + c * 70 + ((x / 4 + y / 3) % 2) * 60) & 0xFF);
      }
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  Bytes result(out, out + size);
  std::free(out);
  return result;
}

// `manager` has to stay the first member: libjpeg hands back a pointer to it, and the error
// handler casts that to the whole struct to reach `jump`.
struct ReferenceErrors {
  jpeg_error_mgr manager;
  jmp_buf jump;
};

// libjpeg requires error_exit not to return, and its standard handler ends the process. Jumping
// back to the setjmp turns a bad file into a failed expectation instead.
void referenceFailed(j_common_ptr info) {
  std::longjmp(reinterpret_cast<ReferenceErrors*>(info->err)->jump, 1);
}

// The setjmp frame of `referenceDecode`; it holds no object with a
// destructor.
bool referenceSteps(jpeg_decompress_struct* info, ReferenceErrors* errors, const Bytes* file,
                    Bytes* rgb, int* w, int* h) {
  // Armed before the first libjpeg call, so an error in any step below lands here and returns
  // false. The pixel vector belongs to the caller, so the jump skips no destructor.
  if (setjmp(errors->jump)) return false;
  jpeg_create_decompress(info);
  jpeg_mem_src(info, file->data(), static_cast<unsigned long>(file->size()));
  jpeg_read_header(info, TRUE);
  // jpeg_read_header fills in default output settings and jpeg_start_decompress fixes them, so
  // overrides work just between the two. Asking for RGB also makes libjpeg expand grey files to
  // three equal channels.
  info->dct_method = JDCT_IFAST;
  info->out_color_space = JCS_RGB;
  jpeg_start_decompress(info);
  *w = int(info->output_width);
  *h = int(info->output_height);
  rgb->assign(size_t(*w) * size_t(*h) * 3, 0);
  while (info->output_scanline < info->output_height) {
    // Rows are packed without padding, top row first. The position comes from output_scanline,
    // which the read below advances.
    JSAMPROW row = rgb->data() + size_t(info->output_scanline) * size_t(*w) * 3;
    // A read that yields no row would leave output_scanline unchanged and the loop would never
    // end, so it counts as a failure.
    if (jpeg_read_scanlines(info, &row, 1) != 1) return false;
  }
  jpeg_finish_decompress(info);
  return true;
}

// What libjpeg itself decodes with the engine's settings (fast integer
// IDCT, R, G, B output), one row at a time.
Bytes referenceDecode(const Bytes& file, int* w, int* h) {
  jpeg_decompress_struct info;
  ReferenceErrors errors;
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = referenceFailed;
  Bytes rgb;
  const bool ok = referenceSteps(&info, &errors, &file, &rgb, w, h);
  // Runs after success and after a jump alike, since `info` owns libjpeg's memory in both cases.
  // After a failure before the header is read, `w` and `h` keep the caller's values.
  jpeg_destroy_decompress(&info);
  EXPECT_TRUE(ok) << "libjpeg could not decode the test file";
  return rgb;
}

}  // namespace

// The cases mix three, four and one byte per pixel, sizes that do not fill whole 8 x 8 blocks, and
// both ends of the quality range. The comparison is byte for byte, so a different table or marker
// order fails too.
TEST(JpegImage, SavingWritesExactlyWhatLibjpegProduced) {
  struct Case {
    int w, h, bpp, quality;
  } cases[] = {{16, 16, 3, 78}, {23, 9, 4, 78}, {4, 4, 3, 100}, {40, 30, 1, 50}, {1, 1, 3, 1}};
  for (const Case& c : cases) {
    ImageBuffer image;
    fill(image, c.w, c.h, c.bpp, imagetest::pattern);
    Bytes saved = encode(image, c.quality);
    EXPECT_EQ(referenceJpeg(image, c.quality), saved) << c.w << "x" << c.h << " q" << c.quality;
    // Stops before back() is called on an empty result. The last byte checked is the second half
    // of the end-of-image marker FF D9.
    ASSERT_GE(saved.size(), 4u);
    EXPECT_EQ(0xD9, saved.back());
  }
}

TEST(JpegImage, NoiseAtFullQualityOutgrowsTheFirstBlock) {
  // 8 x 8 pixels start with a 1024-byte block; noise at quality 100 needs more.
  ImageBuffer image;
  uint32_t seed = 12345;
  // A linear congruential generator with unsigned wrap-around, so the noise is the same on each
  // run. The top byte is used because the low bits of such a generator repeat after short periods.
  fill(image, 24, 24, 3, [&seed](int, int, int) {
    seed = seed * 1103515245u + 12345u;
    return uint8_t(seed >> 24);
  });
  Bytes saved = encode(image, 100);
  // 24 * 24 * 4 / 2 is 1152, above the 1024 bytes named above. Without this check, noise that
  // happened to compress well would leave the growth untested.
  EXPECT_GT(saved.size(), size_t(24 * 24 * 4) / 2);
  EXPECT_EQ(referenceJpeg(image, 100), saved);
}

TEST(JpegImage, DecodesWithAndWithoutAlpha) {
  ImageBuffer image;
  // At 16 x 8 the largest value is 40 + 90 + 21 + 100 = 251, so no channel wraps. A wrap would put
  // a hard edge in the picture and break the tolerance of 6 below.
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
          // Alpha is not part of the JPEG data; the decoder fills it in, so it must be exact while
          // the colours may drift.
          EXPECT_EQ(255, pixel(back, x, y)[3]);
        }
      }
    }
  }
}

// Data that does not open with FF D8 is turned down without a log message. Once those two bytes
// are present, a failure is logged, as the next test shows. The empty case may pass a null pointer
// with size 0.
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
    // Gives the target known contents. Stored little-endian, 0x01020304 reads back as the bytes 4,
    // 3, 2, 1, so the checks below show that a failed decode leaves the old image in place.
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
  // The cut falls in the coded pixels, not in the header. libjpeg treats that as a warning and
  // fills in the rest, so the load succeeds at full size.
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
  // 70000 pixels are more than a JPEG can describe, as its width field has 16 bits. Unlike the
  // empty image, this one fails inside libjpeg. `out` is shared, so the last size check covers
  // both attempts.
  wide.allocate(70000, 1, 3, 0);
  EXPECT_FALSE(wide.save(out, ImageBuffer::SAVE_JPEG, 78));
  EXPECT_TRUE(log.contains("JPEG: Can't encode image: "));
  EXPECT_EQ(0, out.size());
}

TEST(JpegImage, DecodingGivesWhatLibjpegDecodesForEverySizeAndCoding) {
  // Sizes around the 8- and 16-row groups of the codings and the rows the
  // decoder reads at a time; 1 x 1 and a single row among them.
  struct Case {
    int w, h;
    Coding coding;
  } cases[] = {
      {1, 1, {3, 2, 2, false}},    {17, 1, {3, 2, 2, false}},  {31, 15, {3, 2, 2, false}},
      {16, 16, {3, 2, 2, false}},  {50, 47, {3, 2, 2, false}}, {23, 33, {3, 1, 1, false}},
      {40, 17, {3, 2, 1, false}},  {33, 49, {3, 1, 2, false}}, {29, 35, {3, 2, 2, true}},
      {1, 1, {1, 1, 1, false}},    {19, 9, {1, 1, 1, false}},  {45, 34, {1, 1, 1, false}},
      {26, 18, {1, 1, 1, true}},
  };
  for (const Case& c : cases) {
    const std::string what = std::to_string(c.w) + "x" + std::to_string(c.h) + ", " +
                             (c.coding.components == 1 ? "grey" : "colour") + " " +
                             std::to_string(c.coding.hSample) + "x" +
                             std::to_string(c.coding.vSample) +
                             (c.coding.progressive ? ", progressive" : "");
    const Bytes file = libjpegFile(c.w, c.h, c.coding);
    int w = 0, h = 0;
    // Sizes start at 0, so a failed reference decode shows up in the two size assertions before
    // any pixel is compared.
    const Bytes rgb = referenceDecode(file, &w, &h);
    ASSERT_EQ(c.w, w) << what;
    ASSERT_EQ(c.h, h) << what;
    for (bool withAlpha : {false, true}) {
      ImageBuffer image;
      // Begins with the opposite pixel size, 3 bytes when 4 are expected and the reverse, so a
      // channel count left over from the old image cannot pass.
      fill(image, 3, 3, withAlpha ? 3 : 4, imagetest::pattern);  // replaced by the load
      LogCapture log;
      ASSERT_TRUE(image.loadFromMemory(file.data(), int32_t(file.size()), withAlpha)) << what;
      EXPECT_TRUE(log.messages().empty()) << what;
      const int bpp = withAlpha ? 4 : 3;
      ASSERT_EQ(c.w, image.width()) << what;
      ASSERT_EQ(c.h, image.height()) << what;
      ASSERT_EQ(bpp, image.bytesPerPixel()) << what;
      EXPECT_EQ(withAlpha ? ImageBuffer::kFlagAlpha : 0u, image.flags()) << what;
      EXPECT_EQ(c.w * c.h * bpp, image.size()) << what;
      for (int y = 0; y < c.h; ++y) {
        for (int x = 0; x < c.w; ++x) {
          // The reference is one packed block: in the 31 x 15 case, pixel (2, 3) starts at (3 * 31
          // + 2) * 3 = 285.
          const uint8_t* p = rgb.data() + (size_t(y) * size_t(c.w) + size_t(x)) * 3;
          // libjpeg delivers R, G, B while the image stores B, G, R, so the outer two are swapped.
          Bytes want = {p[2], p[1], p[0]};
          if (withAlpha) want.push_back(255);
          ASSERT_EQ(want, pixel(image, x, y)) << what << " alpha " << withAlpha << " at " << x
                                              << "," << y;
        }
      }
    }
  }
}

TEST(JpegImage, GreyFilesDecodeToEqualChannels) {
  const Bytes file = libjpegFile(21, 13, {1, 1, 1, false});
  ImageBuffer image;
  ASSERT_TRUE(image.loadFromMemory(file.data(), int32_t(file.size()), true));
  int distinct = 0;
  for (int y = 0; y < 13; ++y) {
    for (int x = 0; x < 21; ++x) {
      const Bytes p = pixel(image, x, y);
      EXPECT_EQ(p[0], p[1]);
      EXPECT_EQ(p[1], p[2]);
      EXPECT_EQ(255, p[3]);
      // Compares 20 neighbour pairs in each of 13 rows, 260 in all.
      if (x > 0 && p != pixel(image, x - 1, y)) ++distinct;
    }
  }
  EXPECT_GT(distinct, 100);  // the picture's gradients, not one flat level
}

TEST(JpegImage, AFailureAfterTheRowsLeavesTheImageAsItWas) {
  // A single-scan file whose end-of-image marker is replaced by the start of
  // another scan: every row decodes, then libjpeg stops at the second scan.
  const Bytes file = libjpegFile(40, 37, {3, 2, 2, false});
  ASSERT_GE(file.size(), 4u);
  ASSERT_EQ(0xD9, file.back());
  size_t sos = 0;
  // Finds the first start-of-scan marker, FF DA, beginning after the two-byte start-of-image
  // marker.
  for (size_t i = 2; i + 1 < file.size(); ++i) {
    if (file[i] == 0xFF && file[i + 1] == 0xDA) {
      sos = i;
      break;
    }
  }
  ASSERT_GT(sos, 0u);
  // The length is big-endian and counts its own two bytes but not the marker. With three
  // components it is 12, so 2 + 12 = 14 bytes are copied below.
  const size_t sosLength = size_t(file[sos + 2]) << 8 | file[sos + 3];
  // Leaves off the two-byte end marker, so libjpeg reads on from the last row straight into the
  // second scan header.
  Bytes damaged(file.begin(), file.end() - 2);
  damaged.insert(damaged.end(), file.begin() + long(sos), file.begin() + long(sos + 2 + sosLength));
  damaged.insert(damaged.end(), {0x00, 0x00, 0xFF, 0xD9});
  for (bool withAlpha : {false, true}) {
    ImageBuffer image;
    fill(image, 6, 5, 4, imagetest::pattern);
    // The failure comes after all rows are decoded, so a decoder that wrote them straight into the
    // old block would be caught by comparing with this copy.
    const Bytes before = imagetest::pixelBytes(image);
    LogCapture log;
    EXPECT_FALSE(image.loadFromMemory(damaged.data(), int32_t(damaged.size()), withAlpha));
    EXPECT_TRUE(log.has("JPEG: Can't decode image: Didn't expect more than one scan")) << withAlpha;
    EXPECT_EQ(6, image.width());
    EXPECT_EQ(5, image.height());
    EXPECT_EQ(4, image.bytesPerPixel());
    EXPECT_EQ(ImageBuffer::kFlagAlpha, image.flags());
    EXPECT_EQ(before, imagetest::pixelBytes(image)) << withAlpha;
  }
}
