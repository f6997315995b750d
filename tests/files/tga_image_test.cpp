// TGA images: row order, pixel sizes and alpha, refused headers, run-length
// packets, data cut short, and saving the block as a file.
#include <gtest/gtest.h>

#include "core/memory_stream.h"
#include "files/image_buffer.h"
#include "tests/files/image_test_util.h"
#include "tests/support/test_support.h"

using imagetest::Bytes;
using imagetest::concat;
using imagetest::pixel;
using imagetest::tgaHeader;

namespace {

// Checks the TGA reader and writer of ImageBuffer by building small files in memory, loading them
// and comparing raw pixel bytes. A file is an 18-byte header from tgaHeader (type, width, height,
// bits, descriptor) joined to its body; the image is then read back through pixel or pixelBytes. A
// load has three outcomes: loaded, refused without a message so that another format can be tried,
// or failed with a message. The save tests inspect the written header, then load the stream again.
// The twelve byte values below are distinct, so swapped rows, columns or channels show up.
const Bytes kA = {1, 2, 3}, kB = {4, 5, 6}, kC = {7, 8, 9}, kD = {10, 11, 12};

// Calls the TGA reader directly, because its result tells a refusal from a failure; loadFromMemory
// gives a plain bool and goes on to other formats.
ImageBuffer::TgaResult load(ImageBuffer& image, const Bytes& file) {
  return image.loadTga(file.data(), int32_t(file.size()));
}

}  // namespace

TEST(TgaImage, BottomUpRowsAreReversed) {
  // Stored bottom row first: A B is the bottom row, C D the top one.
  Bytes file = concat(tgaHeader(2, 2, 2, 24, 0), concat(concat(kA, kB), concat(kC, kD)));
  ImageBuffer image;
  ASSERT_EQ(ImageBuffer::TGA_LOADED, load(image, file));
  EXPECT_EQ(kC, pixel(image, 0, 0));
  EXPECT_EQ(kD, pixel(image, 1, 0));
  EXPECT_EQ(kA, pixel(image, 0, 1));
  EXPECT_EQ(kB, pixel(image, 1, 1));
  EXPECT_FALSE(image.hasAlpha());
  // Rows are packed without padding: 2 pixels of 3 bytes give 6, not a multiple of 4.
  EXPECT_EQ(6, image.pitch());
}

// Descriptor bit 0x20 says the top row is stored first, so the same body as in the test above must
// come out unreversed.
TEST(TgaImage, TopDownRowsStayInOrder) {
  Bytes file = concat(tgaHeader(2, 2, 2, 24, 0x20), concat(concat(kA, kB), concat(kC, kD)));
  ImageBuffer image;
  ASSERT_EQ(ImageBuffer::TGA_LOADED, load(image, file));
  EXPECT_EQ(kA, pixel(image, 0, 0));
  EXPECT_EQ(kD, pixel(image, 1, 1));
}

TEST(TgaImage, PixelSizeAndAlphaFromBitsAndDescriptor) {
  // The low four bits of the descriptor count alpha bits. A count of 8 gives alpha at any of these
  // sizes, a count of 1 (0x21) does not, and 32-bit pixels have alpha even when the count is 0.
  struct Case {
    int bits, descriptor, bytesPerPixel;
    bool alpha;
  } cases[] = {
      {32, 0x20, 4, true}, {32, 0x28, 4, true}, {24, 0x20, 3, false},
      {24, 0x28, 3, true}, {8, 0x20, 1, false}, {8, 0x28, 1, true},
      {16, 0x20, 2, false}, {16, 0x21, 2, false}, {16, 0x28, 2, true},
  };
  for (const Case& c : cases) {
    int bpp = c.bits / 8;
    // Three pixels in one row, so the body is 3 * bpp bytes: 12 for 32 bits, 3 for 8 bits.
    Bytes file = concat(tgaHeader(2, 3, 1, c.bits, c.descriptor), Bytes(size_t(3 * bpp), 0x55));
    ImageBuffer image;
    ASSERT_EQ(ImageBuffer::TGA_LOADED, load(image, file)) << c.bits;
    EXPECT_EQ(c.bytesPerPixel, image.bytesPerPixel()) << c.bits << " " << c.descriptor;
    EXPECT_EQ(c.alpha, image.hasAlpha()) << c.bits << " " << c.descriptor;
  }
}

TEST(TgaImage, HeadersOfOtherKindsAreRefusedSilently) {
  // Twelve bytes are exactly the 2 x 2 pixels of 3 bytes that the header asks for, so a refusal
  // can't come from missing data.
  const Bytes body(12, 0);
  struct Case {
    const char* what;
    int offset, value;
  } cases[] = {
      {"ID length", 0, 1},           {"colour map", 1, 1},
      {"colour-mapped type", 2, 1},  {"grey type", 2, 3},
      {"RLE colour-mapped", 2, 9},   {"map first entry low", 3, 1},
      {"map first entry high", 4, 1}, {"map length", 5, 2},
  };
  for (const Case& c : cases) {
    Bytes file = concat(tgaHeader(2, 2, 2, 24, 0), body);
    // One byte of an otherwise loadable header is changed, so that byte alone causes the refusal.
    file[size_t(c.offset)] = uint8_t(c.value);
    LogCapture log;
    ImageBuffer image;
    EXPECT_EQ(ImageBuffer::TGA_REFUSED, load(image, file)) << c.what;
    // The refusal must stay silent, since the file may be a good image of another format.
    EXPECT_TRUE(log.messages().empty()) << c.what;
    EXPECT_EQ(0, image.width());
  }
  ImageBuffer image;
  // One byte less than a TGA header. The type is set to 2, an accepted one, so the length is what
  // gets it refused.
  Bytes shortHeader(17, 0);
  shortHeader[2] = 2;
  EXPECT_EQ(ImageBuffer::TGA_REFUSED, load(image, shortHeader));
}

TEST(TgaImage, RefusedHeadersAreThenTriedAsJpeg) {
  // Type 1 is not a JPEG either: the load fails and says so.
  Bytes file = concat(tgaHeader(1, 2, 2, 24, 0), Bytes(12, 0));
  LogCapture log;
  ImageBuffer image;
  EXPECT_FALSE(image.loadFromMemory(file.data(), int32_t(file.size()), false));
  EXPECT_TRUE(log.contains("Can't load image: unknown format"));
  // A JPEG's first byte is a non-zero ID length to the TGA reader.
  ImageBuffer source;
  imagetest::fill(source, 8, 8, 3, imagetest::pattern);
  MemoryStream jpeg;
  ASSERT_TRUE(source.save(jpeg, ImageBuffer::SAVE_JPEG, 90));
  // JPEG data starts with 0xFF, which sits where a TGA header keeps its ID length. The direct call
  // shows the refusal; loadFromMemory below gets past it and decodes the same bytes.
  EXPECT_EQ(ImageBuffer::TGA_REFUSED, image.loadTga(jpeg.buffer(), jpeg.size()));
  ASSERT_TRUE(image.loadFromMemory(jpeg.buffer(), jpeg.size(), false));
  EXPECT_EQ(8, image.width());
}

TEST(TgaImage, RunPacketRepeatsItsPixel) {
  // 0x83: one pixel repeated four times; stored bottom row first, so the
  // image is expanded at once.
  Bytes file = concat(tgaHeader(10, 2, 2, 24, 0), concat({0x83}, kA));
  ImageBuffer image;
  ASSERT_EQ(ImageBuffer::TGA_LOADED, load(image, file));
  EXPECT_FALSE(image.isRle());
  // The run crosses the row boundary: its four pixels fill two rows of two, and one packet serves
  // both.
  EXPECT_EQ(concat(concat(kA, kA), concat(kA, kA)), imagetest::pixelBytes(image));
}

// A packet's top bit marks a run and its low seven bits hold the pixel count less one: 0x01 is two
// raw pixels, 0x81 a run of two. Rows are put in order after expansion, so the C row, stored last,
// ends up on top.
TEST(TgaImage, RawAndRunPacketsBottomUp) {
  // Bottom row: raw A B; top row: C repeated twice.
  Bytes packets = concat(concat({0x01}, concat(kA, kB)), concat({0x81}, kC));
  ImageBuffer image;
  ASSERT_EQ(ImageBuffer::TGA_LOADED, load(image, concat(tgaHeader(10, 2, 2, 24, 0), packets)));
  EXPECT_EQ(concat(concat(kC, kC), concat(kA, kB)), imagetest::pixelBytes(image));
}

TEST(TgaImage, TopDownRunLengthDataStaysCodedUntilDecoded) {
  // The last packet reaches past the image and is cut there.
  Bytes packets = concat(concat({0x00}, kA), concat({0x85}, kB));
  ImageBuffer image;
  ASSERT_EQ(ImageBuffer::TGA_LOADED, load(image, concat(tgaHeader(10, 2, 2, 24, 0x20), packets)));
  EXPECT_TRUE(image.isRle());
  // While the image is coded there is no fixed row size, and pitch gives the length of the packet
  // data instead: two packets of 1 + 3 bytes make 8.
  EXPECT_EQ(int32_t(packets.size()), image.pitch());
  EXPECT_EQ(packets, imagetest::pixelBytes(image));
  ASSERT_TRUE(image.decodeRle());
  EXPECT_FALSE(image.isRle());
  EXPECT_EQ(6, image.pitch());
  // 0x85 stands for six pixels, but one of the four places is already taken by A, so three copies
  // of B are kept.
  EXPECT_EQ(concat(concat(kA, kB), concat(kB, kB)), imagetest::pixelBytes(image));
}

TEST(TgaImage, DataCutShortFailsWithAMessage) {
  // The bodies fall short by different amounts: 11 of 12 plain bytes, 2 of 3 bytes for a run's
  // pixel, 3 of the 12 bytes that 0x03 promises, and packets covering two of four pixels.
  // Descriptor 0x20 in two of the run-length cases shows that packets are checked at load even
  // when they stay coded. A size of 7 bits comes to no whole byte.
  struct Case {
    const char* what;
    Bytes file;
    const char* message;
  } cases[] = {
      {"plain rows", concat(tgaHeader(2, 2, 2, 24, 0), Bytes(11, 0)), "pixel data is cut short"},
      {"run without pixel", concat(tgaHeader(10, 2, 2, 24, 0), {0x83, 1, 2}), "run-length data ends"},
      {"raw packet short", concat(tgaHeader(10, 2, 2, 24, 0x20), {0x03, 1, 2, 3}), "run-length data ends"},
      {"too few packets", concat(tgaHeader(10, 2, 2, 24, 0x20), concat({0x81}, kA)), "run-length data ends"},
      {"5-byte pixels", concat(tgaHeader(2, 2, 2, 40, 0), Bytes(20, 0)), "unsupported pixel size"},
      {"under a byte", concat(tgaHeader(2, 2, 2, 7, 0), Bytes(8, 0)), "unsupported pixel size"},
      {"no width", concat(tgaHeader(2, 0, 2, 24, 0), Bytes(8, 0)), "unsupported image size"},
  };
  for (const Case& c : cases) {
    ImageBuffer image;
    // Gives the image known contents first, so that a load which clears or resizes it before
    // checking the data is noticed.
    image.allocate(1, 1, 4, 0x01020304);
    LogCapture log;
    EXPECT_EQ(ImageBuffer::TGA_FAILED, load(image, c.file)) << c.what;
    EXPECT_TRUE(log.contains(c.message)) << c.what;
    // A failed load leaves the image as it was.
    EXPECT_EQ(1, image.width()) << c.what;
    // The fill value 0x01020304 lies in memory lowest byte first, hence 4, 3, 2, 1.
    EXPECT_EQ((Bytes{4, 3, 2, 1}), pixel(image, 0, 0)) << c.what;
  }
}

TEST(TgaImage, SavedBlocksLoadBackTheSame) {
  struct Case {
    int bpp;
    uint8_t bits, descriptor;
  } cases[] = {{4, 32, 0x28}, {3, 24, 0x20}, {1, 8, 0x28}};
  for (const Case& c : cases) {
    ImageBuffer image;
    imagetest::fill(image, 3, 2, c.bpp, imagetest::pattern);
    MemoryStream file;
    ASSERT_TRUE(image.save(file, ImageBuffer::SAVE_TGA, 0));
    // Header plus packed pixels and nothing after them: 42 bytes for 4-byte pixels, 36 for 3-byte
    // and 24 for 1-byte ones.
    ASSERT_EQ(18 + 3 * 2 * c.bpp, file.size());
    const uint8_t* h = file.buffer();
    EXPECT_EQ(2, h[2]);
    // Width and height are 16-bit fields with the low byte first, at offsets 12 and 14; values
    // this small fit the low byte.
    EXPECT_EQ(3, h[12]);
    EXPECT_EQ(2, h[14]);
    EXPECT_EQ(c.bits, h[16]);
    EXPECT_EQ(c.descriptor, h[17]);
    ImageBuffer back;
    ASSERT_TRUE(back.loadFromMemory(file.buffer(), file.size(), false));
    // The flags must survive as well as the bytes, which depends on the alpha bits written to the
    // descriptor.
    EXPECT_EQ(image.flags(), back.flags());
    EXPECT_EQ(imagetest::pixelBytes(image), imagetest::pixelBytes(back)) << c.bpp;
  }
}

TEST(TgaImage, CodedImagesSaveAsRunLengthFiles) {
  Bytes packets = concat({0x83}, kD);
  ImageBuffer image;
  // The top-down descriptor matters here: a bottom-up file would be expanded while loading and
  // there would be no packets left to save.
  ASSERT_EQ(ImageBuffer::TGA_LOADED, load(image, concat(tgaHeader(10, 2, 2, 24, 0x20), packets)));
  MemoryStream file;
  ASSERT_TRUE(image.save(file, ImageBuffer::SAVE_TGA, 0));
  EXPECT_EQ(10, file.buffer()[2]);
  // The packets are written out unchanged, so the body is the same 4 bytes: 0x83 and one pixel.
  EXPECT_EQ(packets, Bytes(file.buffer() + 18, file.buffer() + file.size()));
  ImageBuffer back;
  ASSERT_TRUE(back.loadFromMemory(file.buffer(), file.size(), false));
  // The saved file loads as coded again, so it has to be decoded before its pixels can be
  // compared.
  ASSERT_TRUE(back.decodeRle());
  EXPECT_EQ(concat(concat(kD, kD), concat(kD, kD)), imagetest::pixelBytes(back));
}

TEST(TgaImage, SixteenBitPixelsLoadAsTwoBytesEach) {
  // Two rows of two 16-bit pixels (5-5-5 colour, kept as stored).
  const Bytes p0 = {0x1F, 0x00}, p1 = {0xE0, 0x03}, p2 = {0x00, 0x7C}, p3 = {0xFF, 0x7F};
  const Bytes firstRow = concat(p0, p1), secondRow = concat(p2, p3);
  struct Case {
    const char* what;
    Bytes file;
    Bytes top, bottom;  // the image's rows
  } cases[] = {
      {"plain, top row first", concat(tgaHeader(2, 2, 2, 16, 0x20), concat(firstRow, secondRow)),
       firstRow, secondRow},
      {"plain, bottom row first", concat(tgaHeader(2, 2, 2, 16, 0x00), concat(firstRow, secondRow)),
       secondRow, firstRow},
      {"run-length, bottom row first",
       concat(tgaHeader(10, 2, 2, 16, 0x00), concat(concat({0x81}, p0), concat({0x01}, secondRow))),
       secondRow, concat(p0, p0)},
      {"run-length, top row first",
       concat(tgaHeader(10, 2, 2, 16, 0x20), concat(concat({0x01}, firstRow), concat({0x81}, p3))),
       firstRow, concat(p3, p3)},
  };
  for (const Case& c : cases) {
    ImageBuffer image;
    LogCapture log;
    ASSERT_TRUE(image.loadFromMemory(c.file.data(), int32_t(c.file.size()), false)) << c.what;
    EXPECT_TRUE(log.messages().empty()) << c.what;
    // Succeeds for images that are not coded too: the plain cases and the bottom-up run-length
    // case, already expanded at load, pass through here unharmed.
    ASSERT_TRUE(image.decodeRle()) << c.what;
    EXPECT_EQ(2, image.bytesPerPixel()) << c.what;
    // Two pixels of two bytes; for the coded case this holds only after decodeRle.
    EXPECT_EQ(4, image.pitch()) << c.what;
    EXPECT_FALSE(image.hasAlpha()) << c.what;
    EXPECT_EQ(concat(c.top, c.bottom), imagetest::pixelBytes(image)) << c.what;
  }
}

TEST(TgaImage, SixteenBitImagesSaveAsSixteenBitFiles) {
  const Bytes pixels = {1, 2, 3, 4, 5, 6};
  ImageBuffer image;
  ASSERT_EQ(ImageBuffer::TGA_LOADED, load(image, concat(tgaHeader(2, 3, 1, 16, 0x20), pixels)));
  MemoryStream file;
  ASSERT_TRUE(image.save(file, ImageBuffer::SAVE_TGA, 0));
  ASSERT_EQ(18 + 6, file.size());
  EXPECT_EQ(16, file.buffer()[16]);
  // Top row first and no alpha bits, matching the descriptor the image was loaded with.
  EXPECT_EQ(0x20, file.buffer()[17]);
  EXPECT_EQ(pixels, Bytes(file.buffer() + 18, file.buffer() + file.size()));
  ImageBuffer back;
  ASSERT_TRUE(back.loadFromMemory(file.buffer(), file.size(), false));
  EXPECT_EQ(2, back.bytesPerPixel());
  EXPECT_EQ(pixels, imagetest::pixelBytes(back));
}

TEST(TgaImage, FourBytePixelsAreSavedWithTheirAlphaBits) {
  // 32-bit files whose descriptor states no alpha bits still load with
  // alpha; saved again, the descriptor states 8 alpha bits, and the alpha
  // survives another load.
  const Bytes pixels = {1, 2, 3, 200, 4, 5, 6, 0};
  // The image is a single row, so 0x00 (bottom row first) and 0x20 (top row first) must give the
  // same pixels, and the alpha handling is the one thing that varies.
  for (int descriptor : {0x00, 0x20, 0x28}) {
    ImageBuffer image;
    ASSERT_EQ(ImageBuffer::TGA_LOADED,
              load(image, concat(tgaHeader(2, 2, 1, 32, descriptor), pixels)));
    ASSERT_TRUE(image.hasAlpha()) << descriptor;
    MemoryStream file;
    ASSERT_TRUE(image.save(file, ImageBuffer::SAVE_TGA, 0));
    EXPECT_EQ(32, file.buffer()[16]) << descriptor;
    // 0x20 for top row first plus 8 alpha bits, whatever the source descriptor said.
    EXPECT_EQ(0x28, file.buffer()[17]) << descriptor;
    ImageBuffer back;
    ASSERT_TRUE(back.loadFromMemory(file.buffer(), file.size(), false));
    EXPECT_TRUE(back.hasAlpha()) << descriptor;
    EXPECT_EQ(4, back.bytesPerPixel()) << descriptor;
    EXPECT_EQ(pixels, imagetest::pixelBytes(back)) << descriptor;
  }
}
