// PNG images: saving and loading back, loading as the alpha channel of an
// image in memory, the refusals with their messages, and damaged files;
// files libpng writes in every colour type, bit depth and interlacing the
// reader takes, and files that fail part way through their rows.
#include "files/png_image.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cmath>
#include <csetjmp>
#include <functional>
#include <string>
#include <vector>

#include "core/memory_stream.h"
#include "files/image_buffer.h"
#include "tests/files/image_test_util.h"
#include "tests/support/test_support.h"

using imagetest::Bytes;
using imagetest::fill;
using imagetest::pattern;
using imagetest::pixel;

namespace {

// The bytes are copied out because the buffer belongs to the local stream. A failed save is only
// recorded by EXPECT, so whatever was written still comes back, and a caller that indexes into the
// result should check its size first.
Bytes savePng(ImageBuffer& image) {
  MemoryStream out;
  EXPECT_TRUE(image.save(out, ImageBuffer::SAVE_PNG, 0));
  return Bytes(out.buffer(), out.buffer() + out.size());
}

// A PNG whose decoded form is built in the test.
Bytes pngOf(uint32_t w, uint32_t h, int colorType, uint8_t (*value)(int x, int y, int c)) {
  PngImage png;
  // After `allocate`, `channels()` gives the samples per pixel for this colour type, so `value` is
  // asked for just the channels the type has: c runs 0..3 for RGBA but is only 0 for grey.
  png.allocate(w, h, colorType);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      // Samples are interleaved: channel c of pixel x sits at x * channels + c. For RGBA, the
      // alpha of pixel 2 is byte 2 * 4 + 3 = 11 of its row.
      for (int c = 0; c < png.channels(); ++c) png.rows[y][x * png.channels() + c] = value(x, y, c);
    }
  }
  MemoryStream out;
  EXPECT_TRUE(writePngStream(out, png));
  return Bytes(out.buffer(), out.buffer() + out.size());
}

// Channels 0 and 3 carry the same value, so one function serves both grey files, whose level is
// channel 0, and RGBA files, whose alpha is channel 3. Pixel (2, 1) gets 100 + 2 + 10 = 112, and
// each pixel of the small test images has its own value.
uint8_t alphaValue(int x, int y, int c) { return uint8_t(c == 3 || c == 0 ? 100 + x + 10 * y : 7); }

// The stream reads straight from `file`, which must therefore stay alive for the whole call. With
// `oneChannel` the image ends up holding the alpha alone, otherwise the alpha joins its colours.
bool loadAlpha(ImageBuffer& image, const Bytes& file, bool oneChannel) {
  MemoryStream stream(file.data(), int32_t(file.size()));
  return image.loadPngAlpha(stream, oneChannel);
}

// PNG stores its integers with the most significant byte first: 0x01020304 is appended as 1, 2, 3,
// 4. Shifting gives that order whatever the byte order of the machine.
void putBig32(Bytes& out, uint32_t v) {
  for (int k = 0; k < 4; ++k) out.push_back(uint8_t(v >> (24 - 8 * k)));
}

// One chunk: length, type, data and the CRC over type and data.
Bytes chunk(const char* type, const Bytes& data) {
  Bytes out;
  // The length counts the data only, not the type or the CRC. An empty chunk such as IEND
  // therefore has length 0 but still takes 12 bytes.
  putBig32(out, uint32_t(data.size()));
  // Type and data are joined in one buffer first, since the CRC runs over both without a break,
  // and the length must stay out of it.
  Bytes body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  putBig32(out, uint32_t(crc32(0L, body.data(), uInt(body.size()))));
  return out;
}

const Bytes kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The data is 13 bytes: width, height, depth, colour type, then compression method, filter method
// and interlacing, all 0, so files built from this header are not interlaced. The whole chunk
// takes 4 + 4 + 13 + 4 = 25 bytes, which the offsets and sizes in the tests below rely on.
Bytes ihdr(uint32_t w, uint32_t h, int depth, int colorType) {
  Bytes data;
  putBig32(data, w);
  putBig32(data, h);
  for (int v : {depth, colorType, 0, 0, 0}) data.push_back(uint8_t(v));
  return chunk("IHDR", data);
}

Bytes zlibOf(const Bytes& raw) {
  // `compressBound` gives the worst-case size for the buffer. `compress` then overwrites `size`
  // with the length it really used, and the resize drops the unused tail, which would otherwise
  // become part of the chunk.
  uLongf size = compressBound(uLong(raw.size()));
  Bytes out(size);
  EXPECT_EQ(Z_OK, compress(out.data(), &size, raw.data(), uLong(raw.size())));
  out.resize(size);
  return out;
}

// A whole file built byte by byte: `rows` are the packed samples of each row
// (filter type `filters[y]` is put before each, 0 when not given), `extra`
// the chunks between IHDR and IDAT.
Bytes pngFile(uint32_t w, int depth, int colorType, const std::vector<Bytes>& rows,
              const Bytes& extra = {}, const Bytes& filters = {}) {
  // PNG compresses all rows as one stream, each led by its filter type. A row {10, 20} without a
  // given filter becomes 0, 10, 20.
  Bytes raw;
  for (size_t y = 0; y < rows.size(); ++y) {
    // The filter byte is only written, never applied: the row bytes go in unchanged. That is what
    // lets a test name a filter type that does not exist.
    raw.push_back(y < filters.size() ? filters[y] : 0);
    raw.insert(raw.end(), rows[y].begin(), rows[y].end());
  }
  // The height comes from the number of rows, but nothing ties `w` to their length. Each row must
  // bring the samples of w pixels, packed and rounded up to whole bytes.
  Bytes file = imagetest::concat(kSignature, ihdr(w, uint32_t(rows.size()), depth, colorType));
  file = imagetest::concat(file, extra);
  file = imagetest::concat(file, chunk("IDAT", zlibOf(raw)));
  return imagetest::concat(file, chunk("IEND", {}));
}

// Covers the colour types `libpngFile` is called with: grey (0), RGB (2) and RGBA (6).
int channelsOf(int colorType) { return colorType == 6 ? 4 : colorType == 2 ? 3 : 1; }

// A sample of `depth` bits for pixel (x, y), channel c: different from row
// to row and column to column, with both bytes of 16-bit samples differing.
uint32_t sampleAt(int x, int y, int c, int depth) {
  // The arithmetic is unsigned, so large products wrap around in a defined way and a sample
  // depends on nothing but its arguments. The writer and the expectations can both call this
  // instead of sharing a table.
  uint32_t v = uint32_t(x) * 4099u + uint32_t(y) * 13001u + uint32_t(c) * 7919u +
               uint32_t(x * y) * 31u;
  // Only the low `depth` bits survive the mask, so higher bits are folded into them first;
  // otherwise 1-bit samples would follow the parity of the sum alone. For x = 1, y = 0, c = 0 at 8
  // bits: 4099 ^ 32 = 0x1023, masked to 0x23.
  v ^= v >> 7;
  return v & ((1u << depth) - 1u);
}

// What a sample becomes in the image: 16 bits scaled to 8 with rounding,
// fewer bits spread over 0..255.
uint8_t eightBits(uint32_t sample, int depth) {
  // Rounds to nearest rather than dropping the low byte: 65535 / 255 is 257, so sample 128 gives 0
  // but 129 already gives 1.
  if (depth == 16) return uint8_t(std::lround(sample * 255.0 / 65535.0));
  // The division leaves no remainder at depths 1, 2, 4 and 8, as 255 is a multiple of 1, 3, 15 and
  // 255. Level 1 of 2 bits gives 255 / 3 = 85, and 8-bit samples stay as they are.
  return uint8_t(sample * 255u / ((1u << depth) - 1u));
}

struct LibpngOut {
  Bytes bytes;
};

// libpng calls this for each piece of output, in file order. The sink is the pointer handed to
// `png_set_write_fn`, so the two types must agree.
void appendLibpng(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<LibpngOut*>(png_get_io_ptr(png));
  out->bytes.insert(out->bytes.end(), data, data + length);
}

// The setjmp frame of `libpngFile`; it holds no object with a destructor.
bool writeWithLibpng(png_structp png, png_infop info, LibpngOut* out, uint32_t w, uint32_t h,
                     int depth, int colorType, bool interlaced, png_bytepp rows) {
  // `setjmp` returns 0 on the direct call; a libpng error jumps back here with a nonzero value and
  // the function reports false. The jump runs no destructors, which is why the vectors live in the
  // caller and arrive here as plain pointers.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, out, appendLibpng, nullptr);
  // Image data in many small chunks, so that a cut file ends among its rows.
  png_set_compression_buffer_size(png, 256);
  png_set_IHDR(png, info, w, h, depth, colorType,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Takes the complete image even when interlaced: libpng goes over the rows once for each pass
  // and picks the pixels itself. No transformations are set, so the rows must already be packed,
  // with 16-bit samples high byte first.
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  return true;
}

// A file written by libpng itself, every sample `sampleAt`; libpng chooses
// the row filters and, when interlaced, splits the rows into its passes.
// Its image data comes in IDAT chunks of 256 bytes.
Bytes libpngFile(uint32_t w, uint32_t h, int depth, int colorType, bool interlaced) {
  const int channels = channelsOf(colorType);
  // Rounded up to whole bytes, as every PNG row starts on a byte boundary: 13 one-bit pixels need
  // (13 + 7) / 8 = 2 bytes.
  const size_t rowBytes = (size_t(w) * channels * depth + 7) / 8;
  // The zero fill matters, because samples below 16 bits are OR-ed into their bytes and the unused
  // bits at a row's end are written too.
  std::vector<Bytes> packed(h, Bytes(rowBytes, 0));
  std::vector<png_bytep> rows(h);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      for (int c = 0; c < channels; ++c) {
        const uint32_t v = sampleAt(int(x), int(y), c, depth);
        // Position of the sample counted in bits from the start of the row. The byte index is this
        // divided by 8, the place within the byte its remainder.
        const size_t bit = (size_t(x) * channels + size_t(c)) * size_t(depth);
        if (depth == 16) {
          packed[y][bit / 8] = uint8_t(v >> 8);
          packed[y][bit / 8 + 1] = uint8_t(v);
        } else {
          // The leftmost pixel takes the highest bits. At depth 2, pixel 1 starts at bit 2 and is
          // shifted left by 8 - 2 - 2 = 4. At depth 8 the shift is 0.
          packed[y][bit / 8] |= uint8_t(v << (8 - depth - bit % 8));
        }
      }
    }
    // `packed` has its full size from the start and is not resized, so these pointers stay valid
    // until the file is written.
    rows[y] = packed[y].data();
  }
  LibpngOut out;
  // With no error callback given, libpng's default handler makes the jump that `writeWithLibpng`
  // catches.
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  const bool ok = writeWithLibpng(png, info, &out, w, h, depth, colorType, interlaced, rows.data());
  // Reached on success and on failure alike, since the error jump ends inside `writeWithLibpng`.
  // The check comes after it, so the structs are released either way.
  png_destroy_write_struct(&png, &info);
  EXPECT_TRUE(ok) << "libpng could not write the test file";
  return out.bytes;
}

// Channel values the image must hold for pixel (x, y) of a `libpngFile`:
// B, G, R[, A] for colour, the grey level three times for grey.
Bytes expectedPixel(int x, int y, int depth, int colorType) {
  // A grey file has one sample per pixel, always channel 0, and loads as three equal bytes with no
  // alpha.
  if (colorType == PngImage::kGrey) return Bytes(3, eightBits(sampleAt(x, y, 0, depth), depth));
  // The channel numbers run 2, 1, 0 because `sampleAt` counts in the file's R, G, B order while
  // the image stores B first. Alpha is last in both.
  Bytes p = {eightBits(sampleAt(x, y, 2, depth), depth), eightBits(sampleAt(x, y, 1, depth), depth),
             eightBits(sampleAt(x, y, 0, depth), depth)};
  if (colorType == PngImage::kRgba) p.push_back(eightBits(sampleAt(x, y, 3, depth), depth));
  return p;
}

// Everything a load failure must leave as it was.
struct Snapshot {
  // Holds copies, so it stays valid while the image is loaded into. One is taken before the load
  // and compared with another taken after it.
  explicit Snapshot(const ImageBuffer& image)
      : width(image.width()),
        height(image.height()),
        bytesPerPixel(image.bytesPerPixel()),
        flags(image.flags()),
        pixels(imagetest::pixelBytes(image)) {}
  // Format and flags are compared along with the pixels, so an image that kept its bytes but
  // changed its shape or flags still counts as changed.
  bool operator==(const Snapshot& o) const {
    return width == o.width && height == o.height && bytesPerPixel == o.bytesPerPixel &&
           flags == o.flags && pixels == o.pixels;
  }
  int width, height, bytesPerPixel;
  uint32_t flags;
  Bytes pixels;
};

}  // namespace

TEST(PngImage, SavedImagesLoadBackIdentical) {
  // Three bytes per pixel go out as RGB and four as RGBA; both must return with the same format,
  // flags and pixel bytes.
  for (int bpp : {3, 4}) {
    ImageBuffer image;
    fill(image, 5, 3, bpp, pattern);
    Bytes file = savePng(image);
    ASSERT_GT(file.size(), 8u);
    ImageBuffer back;
    ASSERT_TRUE(back.loadFromMemory(file.data(), int32_t(file.size()), false));
    EXPECT_EQ(bpp, back.bytesPerPixel());
    EXPECT_EQ(image.flags(), back.flags());
    EXPECT_EQ(imagetest::pixelBytes(image), imagetest::pixelBytes(back)) << bpp;
  }
}

TEST(PngImage, ChannelOrderIsSwappedBothWays) {
  ImageBuffer image;
  fill(image, 1, 1, 3, [](int, int, int c) { return uint8_t(10 + c); });  // B 10, G 11, R 12
  PngImage png;
  // Looks at the rows as they are handed to the writer, before any file exists, so a swap on
  // saving cannot be hidden by an opposite swap on loading.
  ASSERT_TRUE(image.preparePngRows(png, false));
  EXPECT_EQ(PngImage::kRgb, png.colorType);
  EXPECT_EQ((Bytes{12, 11, 10}), Bytes(png.rows[0], png.rows[0] + 3));
}

TEST(PngImage, OneByteImagesAndAlphaOnlyOutputAreGrey) {
  ImageBuffer four, three;
  fill(four, 2, 1, 4, pattern);
  fill(three, 2, 1, 3, pattern);
  PngImage png;
  // The second argument asks for the alpha channel alone: byte 3 of each pixel becomes a
  // one-channel grey row.
  ASSERT_TRUE(four.preparePngRows(png, true));
  EXPECT_EQ(PngImage::kGrey, png.colorType);
  EXPECT_EQ((Bytes{pixel(four, 0, 0)[3], pixel(four, 1, 0)[3]}), Bytes(png.rows[0], png.rows[0] + 2));
  LogCapture log;
  // Three bytes per pixel hold no alpha to take out, so the call is refused instead of producing a
  // file.
  EXPECT_FALSE(three.preparePngRows(png, true));
  EXPECT_TRUE(log.has("PNG READER: Trying to read empty alpha channel"));
}

TEST(PngImage, AlphaFromRgbaAndGreyIntoAnImageOfTheSameSize) {
  const Bytes rgba = pngOf(3, 2, PngImage::kRgba, alphaValue);
  const Bytes grey = pngOf(3, 2, PngImage::kGrey, alphaValue);
  // Both files hold the same alpha values, one as RGBA's fourth channel and one as plain grey
  // levels, so a single expectation serves them.
  for (const Bytes* file : {&rgba, &grey}) {
    ImageBuffer image;
    fill(image, 3, 2, 3, pattern);
    ImageBuffer colours;
    // The load changes `image` in place, from three to four bytes per pixel, so the original
    // colours are kept aside for comparison.
    colours.copyFrom(image);
    ASSERT_TRUE(loadAlpha(image, *file, false));
    EXPECT_EQ(4, image.bytesPerPixel());
    EXPECT_TRUE(image.hasAlpha());
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 3; ++x) {
        Bytes want = pixel(colours, x, y);
        want.push_back(uint8_t(100 + x + 10 * y));
        EXPECT_EQ(want, pixel(image, x, y));
      }
    }
  }
}

TEST(PngImage, AlphaAsOneChannelAndIntoAnEmptyImage) {
  const Bytes grey = pngOf(3, 2, PngImage::kGrey, alphaValue);
  ImageBuffer image;
  fill(image, 3, 2, 4, pattern);
  // With one channel asked for, the four-byte image is cut down to its alpha: pixel (2, 1) is the
  // single byte 100 + 2 + 10 = 112.
  ASSERT_TRUE(loadAlpha(image, grey, true));
  EXPECT_EQ(1, image.bytesPerPixel());
  EXPECT_EQ(112, pixel(image, 2, 1)[0]);
  ImageBuffer empty;
  // An image without a size has nothing to disagree with the file, so it takes the file's width
  // and gets four bytes per pixel.
  ASSERT_TRUE(loadAlpha(empty, grey, false));
  EXPECT_EQ(3, empty.width());
  EXPECT_EQ(4, empty.bytesPerPixel());
  EXPECT_EQ(111, pixel(empty, 1, 1)[3]);
}

TEST(PngImage, AlphaIntoCodedImageExpandsItFirst) {
  // A run-length coded 3 x 2 image in a single packet: the high bit of 0x85 marks a run and the
  // low bits give 5 + 1 = 6 pixels, all of them 1, 2, 3.
  Bytes tga = imagetest::concat(imagetest::tgaHeader(10, 3, 2, 24, 0x20), {0x85, 1, 2, 3});
  ImageBuffer image;
  ASSERT_EQ(ImageBuffer::TGA_LOADED, image.loadTga(tga.data(), int32_t(tga.size())));
  // Makes sure the image is still coded at this point; if `loadTga` had expanded it, the alpha
  // load would have nothing to expand.
  ASSERT_TRUE(image.isRle());
  ASSERT_TRUE(loadAlpha(image, pngOf(3, 2, PngImage::kGrey, alphaValue), false));
  EXPECT_FALSE(image.isRle());
  EXPECT_EQ((Bytes{1, 2, 3, 112}), pixel(image, 2, 1));
}

TEST(PngImage, AlphaOfAnotherSizeIsRefusedAndChangesNothing) {
  ImageBuffer image;
  fill(image, 4, 4, 4, pattern);
  Bytes before = imagetest::pixelBytes(image);
  LogCapture log;
  // The file has a usable alpha channel, so the size alone is the reason for the refusal.
  EXPECT_FALSE(loadAlpha(image, pngOf(3, 2, PngImage::kRgba, alphaValue), false));
  EXPECT_TRUE(log.has(
      "PNG READER: Can't load alpha. Image size is different: expected [4x4] but found [3x2]"));
  EXPECT_EQ(4, image.width());
  EXPECT_EQ(before, imagetest::pixelBytes(image));
}

TEST(PngImage, RefusalsAndTheirMessages) {
  struct Case {
    int colorType;
    // `alphaMode` loads the PNG as alpha, `oneChannel` asks for a single byte per pixel. Both are
    // passed to `loadPngImage` in this order.
    bool alphaMode, oneChannel;
    const char* message;
  } cases[] = {
      {PngImage::kRgb, true, false, "PNG READER: Can't load alpha from PNG"},
      {PngImage::kRgb, false, true, "Can't load PNG mono to rgb"},
      {PngImage::kRgba, false, true, "Can't load PNG mono to rgb"},
      {PngImage::kGrey, false, true, "Can't load PNG gray mono to rgb"},
      {4, false, false, "PNG READER: wrong PNG color scheme"},
  };
  for (const Case& c : cases) {
    PngImage png;
    // The samples are left unset: the refusals depend on the colour type and the two modes. Colour
    // type 4 is PNG's grey with alpha.
    png.allocate(2, 2, c.colorType);
    ImageBuffer image;
    fill(image, 2, 2, 4, pattern);
    LogCapture log;
    EXPECT_FALSE(image.loadPngImage(png, c.alphaMode, c.oneChannel)) << c.message;
    EXPECT_TRUE(log.has(c.message)) << c.message;
    EXPECT_EQ(4, image.bytesPerPixel());
  }
}

TEST(PngImage, GreyLoadsAsColour) {
  ImageBuffer image;
  Bytes file = pngOf(2, 1, PngImage::kGrey, [](int x, int, int) { return uint8_t(50 + x); });
  ASSERT_TRUE(image.loadFromMemory(file.data(), int32_t(file.size()), false));
  EXPECT_EQ(3, image.bytesPerPixel());
  EXPECT_EQ((Bytes{51, 51, 51}), pixel(image, 1, 0));
}

TEST(PngImage, DamagedFilesFailWithTheReadersMessages) {
  ImageBuffer source;
  fill(source, 16, 16, 4, pattern);
  const Bytes file = savePng(source);
  Bytes badCrc = file;
  // Byte 30 lies in the CRC, which follows the signature (8), length and type (8) and header data
  // (13) at offset 29. The header's values stay intact but no longer match their checksum.
  badCrc[30] ^= 0x40;  // inside the IHDR chunk
  // The cuts aim at different stages. Eight bytes end before the header, 20 end within it, and
  // losing the last 40 takes the 12-byte IEND and the end of the image data. Five bytes are not
  // even a whole signature, which has a message of its own.
  struct Case {
    const char* what;
    Bytes bytes;
    const char* message;
  } cases[] = {
      {"signature only", Bytes(file.begin(), file.begin() + 8), "PNG READER: Error during init_io"},
      {"header cut", Bytes(file.begin(), file.begin() + 20), "PNG READER: Error during init_io"},
      {"rows cut", Bytes(file.begin(), file.end() - 40), "PNG READER: Error during read_image"},
      {"header damaged", badCrc, "PNG READER: Error during init_io"},
      {"too short", Bytes(file.begin(), file.begin() + 5), "PNG READER: File could not be read"},
  };
  for (const Case& c : cases) {
    ImageBuffer image;
    image.allocate(1, 1, 3, 0);
    LogCapture log;
    EXPECT_FALSE(image.loadFromMemory(c.bytes.data(), int32_t(c.bytes.size()), false)) << c.what;
    EXPECT_TRUE(log.has(c.message)) << c.what;
    // The 1 x 1 image set up beforehand must survive; a load that went through would have made it
    // 16 wide.
    EXPECT_EQ(1, image.width()) << c.what;
  }
  LogCapture log;
  // Starting one byte late gives a stream that is long enough but has the wrong signature, which
  // separates this refusal from the one for short files.
  MemoryStream notPng(file.data() + 1, int32_t(file.size() - 1));
  ImageBuffer image;
  EXPECT_FALSE(image.loadPngAlpha(notPng, false));
  EXPECT_TRUE(log.has("PNG READER: File is not recognized as a PNG file"));
}

TEST(PngImage, SizesBeyondWhatTheDataCanHoldAreRefusedBeforeAllocating) {
  ImageBuffer source;
  fill(source, 16, 16, 4, pattern);
  Bytes file = savePng(source);
  // IHDR: width and height at 16 and 20, its CRC over type and data at 29.
  for (size_t at : {16u, 20u}) {
    // Big-endian 0x00001F40: 31 * 256 + 64 = 8000.
    file[at] = 0;
    file[at + 1] = 0;
    file[at + 2] = 0x1F;
    file[at + 3] = 0x40;  // 8000
  }
  // Starts at the chunk type at 12 and covers 4 bytes of type and 13 of data. Without a matching
  // CRC the file would fail as a damaged header and never reach the size check. Deflate shrinks
  // data about 1032 to 1 at best, so 8000 x 8000 RGBA, 256,000,000 bytes, needs some 248 kB, far
  // more than a 16 x 16 image leaves here.
  uLong crc = crc32(0L, file.data() + 12, 17);
  for (int k = 0; k < 4; ++k) file[29 + size_t(k)] = uint8_t(crc >> (24 - 8 * k));
  ImageBuffer image;
  LogCapture log;
  EXPECT_FALSE(image.loadFromMemory(file.data(), int32_t(file.size()), false));
  EXPECT_TRUE(log.has("PNG READER: Image [8000x8000] is larger than its data can hold"));
}

TEST(PngImage, WriteFailuresAreReported) {
  ImageBuffer image;
  fill(image, 8, 8, 3, pattern);
  // The signature, IHDR and IEND alone take 8 + 25 + 12 = 45 bytes, so no PNG fits in 40 and the
  // write must fail.
  uint8_t small[40];
  MemoryStream full(small, int32_t(sizeof small));  // borrowed memory never grows
  LogCapture log;
  EXPECT_FALSE(image.save(full, ImageBuffer::SAVE_PNG, 0));
  EXPECT_TRUE(log.contains("PNG READER: Error during writing"));
}

TEST(PngImage, ChunksLongerThanTheFileAreRefusedBeforeTheyAreRead) {
  // Signature, IHDR of a 1 x 1 RGB image, then a chunk header claiming about
  // 1 GiB and a few bytes of it: 57 bytes in all.
  for (const char* type : {"tEXt", "zTXt", "iCCP"}) {
    Bytes file = imagetest::concat(kSignature, ihdr(1, 1, 8, PngImage::kRgb));
    putBig32(file, 0x3FFFFFF0u);
    file.insert(file.end(), type, type + 4);
    // The length 16 is given because the text holds a zero byte after the keyword; a plain C
    // string would stop there and the file would be 8 bytes shorter.
    for (char c : std::string("Comment\0abcdefgh", 16)) file.push_back(uint8_t(c));
    // 8 for the signature, 25 for IHDR, 4 + 4 for the length and type of the open chunk and 16 of
    // its data. The refusal message quotes this size, so it must be exact.
    ASSERT_EQ(57u, file.size()) << type;
    const std::string refusal = std::string("PNG READER: Chunk [") + type +
                                "] of [1073741808] bytes is larger than the whole file of [57] bytes";
    {
      // The block ends this log before the alpha load starts its own, so each way of loading has
      // to report the refusal itself.
      ImageBuffer image;
      image.allocate(1, 1, 3, 0);
      LogCapture log;
      EXPECT_FALSE(image.loadFromMemory(file.data(), int32_t(file.size()), false)) << type;
      EXPECT_TRUE(log.has("PNG READER: Error during init_io")) << type;
      EXPECT_TRUE(log.has(refusal)) << type;
      EXPECT_EQ(1, image.width()) << type;
    }
    ImageBuffer target;
    target.allocate(1, 1, 3, 0);
    LogCapture log;
    EXPECT_FALSE(loadAlpha(target, file, false)) << type;
    EXPECT_TRUE(log.has(refusal)) << type;
    // A successful alpha load would have raised this to 4.
    EXPECT_EQ(3, target.bytesPerPixel()) << type;
  }
}

TEST(PngImage, MetadataChunksWithinTheFileDoNotStopTheLoad) {
  // Text, a compressed text that inflates to 4 MiB and a colour profile that
  // is not one: none of them is used, the image loads all the same.
  Bytes keyword = imagetest::toBytes(std::string("Comment\0", 8));
  // The zero after the keyword and its terminator is the compression method; the zlib stream
  // follows it. iCCP below has the same layout.
  Bytes zText = imagetest::concat(keyword, {0});
  zText = imagetest::concat(zText, zlibOf(Bytes(4u << 20, 'x')));
  Bytes profile = imagetest::concat(imagetest::toBytes(std::string("icc\0", 4)), {0});
  profile = imagetest::concat(profile, zlibOf(Bytes(300, 7)));
  const Bytes extra = imagetest::concat(
      imagetest::concat(chunk("tEXt", imagetest::concat(keyword, {'h', 'i'})), chunk("zTXt", zText)),
      chunk("iCCP", profile));
  const Bytes file = pngFile(2, 8, PngImage::kRgb, {{10, 20, 30, 40, 50, 60}}, extra);
  ImageBuffer image;
  LogCapture log;
  ASSERT_TRUE(image.loadFromMemory(file.data(), int32_t(file.size()), false));
  // The load must also be silent: even a warning about the unusable profile would fail here.
  EXPECT_TRUE(log.messages().empty());
  EXPECT_EQ((Bytes{30, 20, 10}), pixel(image, 0, 0));
  EXPECT_EQ((Bytes{60, 50, 40}), pixel(image, 1, 0));
}

TEST(PngImage, PaletteAndGreyWithAlphaFilesAreRefused) {
  // Two entries, red and green, enough for the pixel indices 0 and 1 used below. In the 1-bit
  // file, 0x40 is binary 01 followed by padding, the same two pixels.
  const Bytes palette = chunk("PLTE", {255, 0, 0, 0, 255, 0});
  struct Case {
    const char* what;
    Bytes file;
  } cases[] = {
      {"8-bit palette", pngFile(2, 8, 3, {{0, 1}}, palette)},
      {"1-bit palette", pngFile(2, 1, 3, {{0x40}}, palette)},
      {"palette with transparency",
       pngFile(2, 8, 3, {{0, 1}}, imagetest::concat(palette, chunk("tRNS", {0, 255})))},
      {"8-bit grey and alpha", pngFile(2, 8, 4, {{10, 20, 30, 40}})},
      {"16-bit grey and alpha", pngFile(1, 16, 4, {{1, 2, 3, 4}})},
  };
  for (const Case& c : cases) {
    ImageBuffer image;
    image.allocate(2, 1, 3, 0);
    LogCapture log;
    EXPECT_FALSE(image.loadFromMemory(c.file.data(), int32_t(c.file.size()), false)) << c.what;
    EXPECT_TRUE(log.has("PNG READER: wrong PNG color scheme")) << c.what;
    EXPECT_EQ(3, image.bytesPerPixel()) << c.what;
    // Both loads give the same message, so the log is emptied to make sure the second one wrote
    // its own.
    log.clear();
    EXPECT_FALSE(loadAlpha(image, c.file, false)) << c.what;
    EXPECT_TRUE(log.has("PNG READER: wrong PNG color scheme")) << c.what;
    EXPECT_EQ(3, image.bytesPerPixel()) << c.what;
  }
}

TEST(PngImage, SamplesBecomeEightBitsAndTransparencyIsNotAlpha) {
  // For grey, tRNS names one level as a 16-bit value, here 20; for RGB it names one colour, here
  // 1, 2, 3. Each matches the first pixel of its file, so a reader that turned the key into alpha
  // would show it by adding a fourth byte.
  const Bytes greyKey = chunk("tRNS", {0, 20});
  const Bytes rgbKey = chunk("tRNS", {0, 1, 0, 2, 0, 3});
  struct Case {
    const char* what;
    Bytes file;
    // One entry for each pixel of a single row, so its length is also the expected width. In the
    // 1-bit case 0xA0 starts with bits 1, 0, 1 and gives 255, 0, 255.
    std::vector<Bytes> pixels;  // as stored: B, G, R
  } cases[] = {
      {"8-bit grey with transparency", pngFile(2, 8, 0, {{20, 200}}, greyKey),
       {{20, 20, 20}, {200, 200, 200}}},
      {"8-bit RGB with transparency", pngFile(2, 8, 2, {{1, 2, 3, 9, 8, 7}}, rgbKey),
       {{3, 2, 1}, {7, 8, 9}}},
      // 2-bit levels 0..3 spread to 0, 85, 170, 255.
      {"2-bit grey", pngFile(4, 2, 0, {{0x1B}}), {{0, 0, 0}, {85, 85, 85}, {170, 170, 170}, {255, 255, 255}}},
      {"1-bit grey with transparency", pngFile(3, 1, 0, {{0xA0}}, chunk("tRNS", {0, 1})),
       {{255, 255, 255}, {0, 0, 0}, {255, 255, 255}}},
      // v * 257 in 16 bits is v in 8.
      {"16-bit grey with transparency",
       pngFile(2, 16, 0, {{0x05, 0x05, 0xF0, 0xF0}}, chunk("tRNS", {0x05, 0x05})),
       {{5, 5, 5}, {240, 240, 240}}},
      {"16-bit RGB", pngFile(1, 16, 2, {{0x10, 0x10, 0x20, 0x20, 0x30, 0x30}}), {{0x30, 0x20, 0x10}}},
  };
  for (const Case& c : cases) {
    ImageBuffer image;
    LogCapture log;
    ASSERT_TRUE(image.loadFromMemory(c.file.data(), int32_t(c.file.size()), false)) << c.what;
    EXPECT_TRUE(log.messages().empty()) << c.what;
    ASSERT_EQ(3, image.bytesPerPixel()) << c.what;
    EXPECT_FALSE(image.hasAlpha()) << c.what;
    ASSERT_EQ(int(c.pixels.size()), image.width()) << c.what;
    for (size_t x = 0; x < c.pixels.size(); ++x) {
      EXPECT_EQ(c.pixels[x], pixel(image, int(x), 0)) << c.what << " at " << x;
    }
  }
}

TEST(PngImage, GreyWithTransparencyAsAlphaGivesItsGreyLevels) {
  // Level 20 is marked transparent, yet the alpha must come out as 20 and not 0: the levels
  // themselves are the alpha and the key has no say.
  const Bytes file = pngFile(3, 8, 0, {{0, 20, 250}}, chunk("tRNS", {0, 20}));
  for (bool oneChannel : {false, true}) {
    ImageBuffer image;
    fill(image, 3, 1, 3, pattern);
    ImageBuffer colours;
    colours.copyFrom(image);
    ASSERT_TRUE(loadAlpha(image, file, oneChannel)) << oneChannel;
    ASSERT_EQ(oneChannel ? 1 : 4, image.bytesPerPixel());
    const uint8_t levels[] = {0, 20, 250};
    for (int x = 0; x < 3; ++x) {
      // With one channel the pixel is the level alone; otherwise the level follows the three
      // colour bytes the image had before.
      Bytes want = oneChannel ? Bytes{} : pixel(colours, x, 0);
      want.push_back(levels[x]);
      EXPECT_EQ(want, pixel(image, x, 0)) << oneChannel << " at " << x;
    }
  }
}

TEST(PngImage, LibpngFilesOfEveryDepthAndInterlacingLoadTopRowFirst) {
  struct Case {
    uint32_t w, h;
    int depth, colorType;
    bool interlaced;
  } cases[] = {
      // Odd sizes reach the edges of every interlace pass; 1 x 1 and 2 x 9
      // leave some passes empty.
      {13, 7, 8, PngImage::kRgb, false},   {13, 7, 8, PngImage::kRgb, true},
      {1, 1, 8, PngImage::kRgb, true},     {2, 9, 8, PngImage::kRgb, true},
      {40, 33, 8, PngImage::kRgb, true},   {13, 7, 8, PngImage::kRgba, false},
      {13, 7, 8, PngImage::kRgba, true},   {13, 7, 8, PngImage::kGrey, true},
      {13, 7, 16, PngImage::kRgb, false},  {13, 7, 16, PngImage::kRgb, true},
      {9, 5, 16, PngImage::kRgba, true},   {7, 3, 16, PngImage::kGrey, false},
      {7, 3, 16, PngImage::kGrey, true},   {13, 7, 1, PngImage::kGrey, false},
      {13, 7, 1, PngImage::kGrey, true},   {3, 1, 1, PngImage::kGrey, false},
      {13, 7, 2, PngImage::kGrey, true},   {5, 2, 2, PngImage::kGrey, false},
      {13, 7, 4, PngImage::kGrey, true},   {3, 5, 4, PngImage::kGrey, false},
  };
  for (const Case& c : cases) {
    const std::string what = std::to_string(c.w) + "x" + std::to_string(c.h) + " type " +
                             std::to_string(c.colorType) + ", " + std::to_string(c.depth) +
                             " bits" + (c.interlaced ? ", interlaced" : "");
    const Bytes file = libpngFile(c.w, c.h, c.depth, c.colorType, c.interlaced);
    ImageBuffer image;
    // Size and format differ from the cases, so anything left of the old image would show in the
    // checks below.
    fill(image, 4, 4, 4, pattern);  // an image already there is replaced
    LogCapture log;
    ASSERT_TRUE(image.loadFromMemory(file.data(), int32_t(file.size()), false)) << what;
    EXPECT_TRUE(log.messages().empty()) << what;
    const int bpp = c.colorType == PngImage::kRgba ? 4 : 3;
    ASSERT_EQ(int(c.w), image.width()) << what;
    ASSERT_EQ(int(c.h), image.height()) << what;
    ASSERT_EQ(bpp, image.bytesPerPixel()) << what;
    EXPECT_EQ(bpp == 4 ? ImageBuffer::kFlagAlpha : 0u, image.flags()) << what;
    // Rows follow each other without padding, even where their length is no multiple of four: 13
    // RGB pixels give a pitch of 39, and 7 such rows a size of 273.
    EXPECT_EQ(int(c.w) * bpp, image.pitch()) << what;
    EXPECT_EQ(int(c.w * c.h) * bpp, image.size()) << what;
    for (int y = 0; y < int(c.h); ++y) {
      for (int x = 0; x < int(c.w); ++x) {
        ASSERT_EQ(expectedPixel(x, y, c.depth, c.colorType), pixel(image, x, y))
            << what << " at " << x << "," << y;
      }
    }
    // RGB files have neither alpha nor a grey level to use as one, so the alpha half applies only
    // to the other types.
    if (c.colorType == PngImage::kRgb) continue;
    // The same file as the alpha of an image of its size: its alpha or grey
    // samples, the colours kept.
    ImageBuffer target;
    fill(target, int(c.w), int(c.h), 3, pattern);
    ASSERT_TRUE(loadAlpha(target, file, false)) << what;
    ASSERT_EQ(4, target.bytesPerPixel()) << what;
    // Index of the file's channel that becomes the alpha: the fourth of RGBA, the only one of
    // grey.
    const int alphaChannel = c.colorType == PngImage::kRgba ? 3 : 0;
    for (int y = 0; y < int(c.h); ++y) {
      for (int x = 0; x < int(c.w); ++x) {
        Bytes want = {pattern(x, y, 0), pattern(x, y, 1), pattern(x, y, 2),
                      eightBits(sampleAt(x, y, alphaChannel, c.depth), c.depth)};
        ASSERT_EQ(want, pixel(target, x, y)) << what << " as alpha at " << x << "," << y;
      }
    }
  }
}

TEST(PngImage, RowsKeepTheirOrderFromTheFile) {
  // One column, every row its own grey level, the first row of the file the
  // darkest: the image's first row is the file's first row.
  for (bool interlaced : {false, true}) {
    std::vector<Bytes> rows;
    for (uint8_t level : {10, 60, 110, 160, 210, 250}) rows.push_back({level});
    const Bytes file = pngFile(1, 8, PngImage::kGrey, rows);
    // Only this file follows `interlaced`; the hand-built one is the same in both rounds. With a
    // single column most interlace passes hold no pixels, so the rows come from the few that do.
    const Bytes fromLibpng = libpngFile(1, 6, 8, PngImage::kGrey, interlaced);
    ImageBuffer image;
    ASSERT_TRUE(image.loadFromMemory(file.data(), int32_t(file.size()), false));
    for (int y = 0; y < 6; ++y) EXPECT_EQ(Bytes(3, rows[size_t(y)][0]), pixel(image, 0, y)) << y;
    ASSERT_TRUE(image.loadFromMemory(fromLibpng.data(), int32_t(fromLibpng.size()), false));
    for (int y = 0; y < 6; ++y) {
      // At 8 bits a sample is stored unscaled, so it can be compared without `eightBits`.
      EXPECT_EQ(Bytes(3, uint8_t(sampleAt(0, y, 0, 8))), pixel(image, 0, y)) << interlaced << y;
    }
  }
}

TEST(PngImage, DecodedRowsAreInTheImagesChannelOrder) {
  const Bytes file = pngFile(2, 8, PngImage::kRgba, {{1, 2, 3, 4, 5, 6, 7, 8}});
  MemoryStream stream(file.data(), int32_t(file.size()));
  PngImage png;
  ASSERT_TRUE(readPngImage(stream, png));
  // `bgr` records that the reader has already swapped red and blue. Loading has to respect it, or
  // the channels would be swapped a second time. Alpha stays fourth: 1, 2, 3, 4 becomes 3, 2, 1,
  // 4.
  EXPECT_TRUE(png.bgr);
  EXPECT_EQ((Bytes{3, 2, 1, 4, 7, 6, 5, 8}), Bytes(png.rows[0], png.rows[0] + 8));
  // Rows filled by hand are R, G, B and are swapped on loading.
  PngImage byHand;
  ASSERT_TRUE(byHand.allocate(2, 1, PngImage::kRgb));
  EXPECT_FALSE(byHand.bgr);
  const Bytes rgb = {1, 2, 3, 4, 5, 6};
  std::copy(rgb.begin(), rgb.end(), byHand.rows[0]);
  ImageBuffer image;
  // The counterpart: with `bgr` false the same function does the swap itself, so 1, 2, 3 arrives
  // as 3, 2, 1.
  ASSERT_TRUE(image.loadPngImage(byHand, false, false));
  EXPECT_EQ((Bytes{3, 2, 1}), pixel(image, 0, 0));
  EXPECT_EQ((Bytes{6, 5, 4}), pixel(image, 1, 0));
}

TEST(PngImage, LoadedImagesSaveAsTgaAndPngLikeAnyOther) {
  // A loaded image's block has the header's room in front of the pixels.
  for (int colorType : {PngImage::kRgb, PngImage::kRgba}) {
    const Bytes file = libpngFile(6, 5, 8, colorType, false);
    ImageBuffer image;
    ASSERT_TRUE(image.loadFromMemory(file.data(), int32_t(file.size()), false));
    // Both kinds are saved from the same loaded image, so the first save must not disturb its
    // pixels for the second.
    for (int kind : {ImageBuffer::SAVE_TGA, ImageBuffer::SAVE_PNG}) {
      MemoryStream out;
      ASSERT_TRUE(image.save(out, kind, 0)) << colorType << " " << kind;
      ImageBuffer back;
      ASSERT_TRUE(back.loadFromMemory(out.buffer(), out.size(), false)) << colorType << " " << kind;
      EXPECT_EQ(image.bytesPerPixel(), back.bytesPerPixel());
      EXPECT_EQ(imagetest::pixelBytes(image), imagetest::pixelBytes(back)) << colorType << " " << kind;
    }
  }
}

TEST(PngImage, FilesFailingPartWayThroughTheirRowsChangeNothing) {
  const Bytes plain = libpngFile(64, 48, 8, PngImage::kRgb, false);
  const Bytes interlaced = libpngFile(64, 48, 8, PngImage::kRgba, true);
  const Bytes grey = libpngFile(64, 48, 8, PngImage::kGrey, true);
  // Eight rows of 12 bytes are four RGB pixels each, matching the 4 x 8 given for this case below.
  std::vector<Bytes> rows(8, Bytes(12, 77));
  Bytes filters(8, 0);
  // PNG defines filter types 0 to 4. Five rows decode before this one is reached, so the failure
  // comes when part of the image has already been read.
  filters[5] = 9;  // not a filter type: the sixth row fails
  struct Case {
    const char* what;
    // Size of the image in the file. The alpha load needs a target of exactly this size, or it
    // would be refused for its size and never get to the rows.
    int w, h;
    Bytes file;
    const char* reason;
  } cases[] = {
      {"rows cut", 64, 48, Bytes(plain.begin(), plain.begin() + long(plain.size() * 2 / 3)),
       "PNG READER: PNG data ends early"},
      {"interlaced, cut in a late pass", 64, 48,
       Bytes(interlaced.begin(), interlaced.begin() + long(interlaced.size() * 3 / 4)),
       "PNG READER: PNG data ends early"},
      {"grey, cut", 64, 48, Bytes(grey.begin(), grey.begin() + long(grey.size() / 2)),
       "PNG READER: PNG data ends early"},
      {"unknown row filter", 4, 8, pngFile(4, 8, PngImage::kRgb, rows, {}, filters),
       "PNG READER: bad adaptive filter value"},
  };
  for (const Case& c : cases) {
    for (bool asAlpha : {false, true}) {
      // A colour load replaces an image of any size; an alpha goes into one
      // of the file's size.
      ImageBuffer image;
      if (asAlpha) {
        fill(image, c.w, c.h, 3, pattern);
      } else {
        // Neither the size nor the format matches any of the files, so even a replacement that
        // stopped half way would differ from the snapshot.
        fill(image, 5, 4, 4, pattern);
      }
      const Snapshot before(image);
      LogCapture log;
      if (asAlpha) {
        EXPECT_FALSE(loadAlpha(image, c.file, false)) << c.what;
      } else {
        EXPECT_FALSE(image.loadFromMemory(c.file.data(), int32_t(c.file.size()), false)) << c.what;
      }
      EXPECT_TRUE(log.has("PNG READER: Error during read_image")) << c.what << " " << asAlpha;
      // Two messages are expected: the general one names the stage that failed, this one the
      // cause.
      EXPECT_TRUE(log.has(c.reason)) << c.what << " " << asAlpha;
      EXPECT_TRUE(before == Snapshot(image)) << c.what << " " << asAlpha;
    }
  }
}
