// Deterministic mutation loops over the readers of image files (TGA, PNG,
// JPEG, and PNG as a separate alpha) and font glyph tables. Every mutated
// file must be handled without a crash, an out-of-bounds access or a hang;
// what loads must be a consistent image. Run under AddressSanitizer with
// -DENGINE_SANITIZE=ON.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <zlib.h>

#include "core/memory_stream.h"
#include "files/font_glyph_table.h"
#include "files/image_buffer.h"
#include "tests/files/image_test_util.h"
#include "tests/support/test_support.h"

using imagetest::Bytes;

namespace {

class Mutator {
 public:
  explicit Mutator(uint32_t seed) : m_random(seed) {}

  Bytes mutate(Bytes data) {
    int steps = 1 + int(next(4));
    for (int i = 0; i < steps; ++i) {
      size_t at = data.empty() ? 0 : next(uint32_t(data.size()));
      switch (next(8)) {
        case 0:  // a random byte
          if (!data.empty()) data[at] = uint8_t(next(256));
          break;
        case 1: {  // a value that matters to counts and sizes
          static const uint8_t special[] = {0, 1, 0x7F, 0x80, 0xFE, 0xFF};
          if (!data.empty()) data[at] = special[next(sizeof special)];
          break;
        }
        case 2:  // flip one bit
          if (!data.empty()) data[at] ^= uint8_t(1u << next(8));
          break;
        case 3:  // truncate
          data.resize(at);
          break;
        case 4:  // duplicate a chunk
          if (!data.empty()) {
            size_t from = next(uint32_t(data.size()));
            size_t n = std::min<size_t>(next(64), data.size() - from);
            Bytes chunk(data.begin() + long(from), data.begin() + long(from + n));
            data.insert(data.begin() + long(at), chunk.begin(), chunk.end());
          }
          break;
        case 5:  // erase a chunk
          if (!data.empty()) data.erase(data.begin() + long(at), data.begin() + long(std::min(data.size(), at + next(16))));
          break;
        case 6:  // a large 32-bit value
          if (data.size() >= 4) {
            size_t p = next(uint32_t(data.size() - 3));
            uint32_t v = next(2) ? 0xFFFFFFFFu : 0x7FFFFFF0u + next(16);
            for (int k = 0; k < 4; ++k) data[p + size_t(k)] = uint8_t(v >> (8 * k));
          }
          break;
        default:  // random bytes inserted
          for (uint32_t n = next(8); n > 0; --n) data.insert(data.begin() + long(at), uint8_t(next(256)));
          break;
      }
    }
    return data;
  }

  uint32_t next(uint32_t bound) { return bound ? m_random() % bound : 0; }

 private:
  std::mt19937 m_random;
};

Bytes savedSeed(ImageBuffer& image, int kind) {
  MemoryStream out;
  EXPECT_TRUE(image.save(out, kind, 85));
  return Bytes(out.buffer(), out.buffer() + out.size());
}

// Recomputes the CRC of every whole chunk, so that mutations reach past
// libpng's CRC checks into the chunk readers.
void fixPngCrcs(Bytes& data) {
  size_t at = 8;
  while (at + 12 <= data.size()) {
    uint32_t length = uint32_t(data[at]) << 24 | uint32_t(data[at + 1]) << 16 |
                      uint32_t(data[at + 2]) << 8 | data[at + 3];
    if (length > data.size() - at - 12) return;
    uLong crc = crc32(0L, data.data() + at + 4, uInt(length + 4));
    size_t c = at + 8 + length;
    for (int k = 0; k < 4; ++k) data[c + size_t(k)] = uint8_t(crc >> (24 - 8 * k));
    at = c + 4;
  }
}

Bytes fromString(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A loaded image must describe its block consistently; exercising it after
// the load catches sizes that do not match the bytes.
void checkLoaded(ImageBuffer& image, Mutator& m) {
  ASSERT_TRUE(image.decodeRle());
  ASSERT_GT(image.width(), 0);
  ASSERT_GT(image.height(), 0);
  ASSERT_EQ(int64_t(image.width()) * image.height() * image.bytesPerPixel(), image.size());
  if (int64_t(image.width()) * image.height() > 64 * 64) return;  // keep the loop quick
  if (image.bytesPerPixel() == 2) {
    // 16-bit TGA pixels are kept as stored; a TGA file takes them back.
    MemoryStream out;
    EXPECT_TRUE(image.save(out, ImageBuffer::SAVE_TGA, 0));
    ImageBuffer back;
    ASSERT_TRUE(back.loadFromMemory(out.buffer(), out.size(), false));
    EXPECT_EQ(imagetest::pixelBytes(image), imagetest::pixelBytes(back));
    return;
  }
  std::vector<uint8_t> bgra(size_t(image.width()) * image.height() * 4);
  EXPECT_TRUE(image.toBgra32(bgra.data()));
  MemoryStream out;
  int kind = int(m.next(3));
  if (kind != ImageBuffer::SAVE_PNG || image.bytesPerPixel() != 1 || image.hasAlpha()) {
    EXPECT_TRUE(image.save(out, kind, 50));
  }
}

class ImageFuzz : public ::testing::Test {
 protected:
  void SetUp() override {
    ImageBuffer colour, alpha, grey;
    imagetest::fill(colour, 12, 9, 3, imagetest::pattern);
    imagetest::fill(alpha, 9, 12, 4, imagetest::pattern);
    imagetest::fill(grey, 12, 9, 1, imagetest::pattern);
    tga.push_back(savedSeed(alpha, ImageBuffer::SAVE_TGA));
    tga.push_back(savedSeed(grey, ImageBuffer::SAVE_TGA));
    // Run-length files, top row first and bottom row first.
    Bytes packets = {0x85, 1, 2, 3, 0x02, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0xFF, 9, 9, 9};
    for (int descriptor : {0x20, 0x00}) {
      Bytes rle = imagetest::tgaHeader(10, 6, 4, 24, descriptor);
      for (int i = 0; i < 3; ++i) rle.insert(rle.end(), packets.begin(), packets.end());
      tga.push_back(rle);
    }
    // 16-bit pixels, run-length coded bottom row first and plain.
    Bytes packets16 = {0x85, 1, 2, 0x02, 3, 4, 5, 6, 7, 8, 0xFF, 9, 9};
    Bytes rle16 = imagetest::tgaHeader(10, 6, 4, 16, 0x01);
    for (int i = 0; i < 3; ++i) rle16.insert(rle16.end(), packets16.begin(), packets16.end());
    tga.push_back(rle16);
    Bytes plain16 = imagetest::tgaHeader(2, 5, 3, 16, 0x20);
    for (int i = 0; i < 5 * 3 * 2; ++i) plain16.push_back(uint8_t(i * 11));
    tga.push_back(plain16);
    png.push_back(savedSeed(colour, ImageBuffer::SAVE_PNG));
    png.push_back(savedSeed(alpha, ImageBuffer::SAVE_PNG));
    jpeg.push_back(savedSeed(colour, ImageBuffer::SAVE_JPEG));
    // Files of the other programs: palette, interlaced, 16-bit, progressive.
    std::string ppm = "P6\n7 5\n255\n";
    for (int i = 0; i < 7 * 5 * 3; ++i) ppm += char(i * 37);
    dir.writeFile("a.ppm", ppm);
    const char* commands[] = {"pnmtopng -interlace a.ppm > a.png",
                              "pnmtopng -force -interlace a.ppm > b.png",
                              "cjpeg -progressive a.ppm > a.jpg", "cjpeg -grayscale a.ppm > b.jpg"};
    for (const char* c : commands) {
      std::string line = "cd '" + dir.host() + "' && " + c + " 2>/dev/null";
      ASSERT_EQ(0, std::system(line.c_str())) << c << ": setup.sh installs the tools";
    }
    png.push_back(fromString(dir.readFile("a.png")));
    png.push_back(fromString(dir.readFile("b.png")));
    jpeg.push_back(fromString(dir.readFile("a.jpg")));
    jpeg.push_back(fromString(dir.readFile("b.jpg")));
  }

  void fuzzImages(const std::vector<Bytes>& seeds, uint32_t seed, int rounds,
                  bool pngChunks = false) {
    LogCapture quiet;
    Mutator m(seed);
    int loaded = 0;
    for (int round = 0; round < rounds; ++round) {
      Bytes data = m.mutate(seeds[size_t(round) % seeds.size()]);
      if (pngChunks && m.next(4) != 0) fixPngCrcs(data);
      ImageBuffer image;
      if (image.loadFromMemory(data.data(), int32_t(data.size()), m.next(2) != 0)) {
        ++loaded;
        checkLoaded(image, m);
      }
      // The same bytes as the separate alpha of an image in memory.
      ImageBuffer target;
      target.allocate(9, 12, 3, -1);
      MemoryStream stream(data.data(), int32_t(data.size()));
      if (target.loadPngAlpha(stream, m.next(2) != 0)) checkLoaded(target, m);
      if (HasFatalFailure()) return;
      quiet.clear();
    }
    // Enough mutations must still reach past the header checks.
    EXPECT_GT(loaded, rounds / 50);
  }

  TempDir dir;
  std::vector<Bytes> tga, png, jpeg;
};

}  // namespace

TEST_F(ImageFuzz, Tga) { fuzzImages(tga, 9001, 10000); }

TEST_F(ImageFuzz, Png) { fuzzImages(png, 9002, 10000, true); }

TEST_F(ImageFuzz, Jpeg) { fuzzImages(jpeg, 9003, 10000); }

TEST(FontFuzz, GlyphTables) {
  MemoryStream base;
  base.writeValue(FontGlyphTable::kMagic);
  for (int i = 0; i < 4; ++i) base.writeValue(uint32_t(i));
  base.writeValue(uint32_t(3));
  for (int i = 0; i < 3 * 13; ++i) base.writeValue(float(i));
  base.writeValue(uint32_t(2));
  for (uint32_t v : {32u, 126u, 1u, 0u, 1040u, 1103u, 2u, 0u}) base.writeValue(v);
  const Bytes seed(base.buffer(), base.buffer() + base.size());

  LogCapture quiet;
  Mutator m(9004);
  for (int round = 0; round < 5000; ++round) {
    Bytes data = m.mutate(seed);
    MemoryStream stream(data.data(), int32_t(data.size()));
    std::unique_ptr<FontGlyphTable> table;
    int32_t result = FontGlyphTable::create(stream, table);
    ASSERT_EQ(result >= 0, table != nullptr);
    ASSERT_LE(stream.tell(), stream.size());
    if (!table) continue;
    ASSERT_LE(result, int32_t(data.size()));
    for (char16_t code : {u' ', u'A', u'~', u'\u0410', u'\u044F', u'\uFFFF', char16_t(m.next(65536))}) {
      uint32_t g = table->glyphOfCode(code);
      ASSERT_TRUE(table->glyphs().empty() ? g == 0 : g < uint32_t(table->glyphs().count()));
      const FontGlyph* record = table->glyph(g);
      if (record) {
        ASSERT_EQ(&table->glyphs()[g], record);
      }
    }
    table->allGlyphsPresent(u"Text \u0411");
    quiet.clear();
  }
}
