// The content writer: DDS headers and levels by the public file layout, the
// DXT1 block encoder, and the JPEG/PNG pair the engine's image reader takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <vector>

#include "core/field_io.h"
#include "core/memory_stream.h"
#include "files/image_buffer.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"
#include "tools/contentgen/contentgen.h"
#include "tools/contentgen/dxt1_block.h"

namespace {

std::string headerOf(const DdsLayout& layout) {
  MemoryStream stream;
  EXPECT_EQ(128, writeDdsHeader(stream, layout));
  return streamBytes(stream);
}

// The eleven reserved u32 after the mip count.
const std::string kReserved11 = std::string(44, '\0');

}  // namespace

TEST(DdsHeader, GoldenBytesFromTheFileLayout) {
  struct Case {
    const char* what;
    DdsLayout layout;
    std::string expected;
  } cases[] = {
      {"DXT1 8x4 with its full chain of 4 levels",
       {DdsFormat::Dxt1, 8, 4, 4, false},
       hex("44 44 53 20") +             // "DDS "
           hex("7c 00 00 00") +         // header size 124
           hex("07 10 0a 00") +         // caps, height, width, pixel format, mip count, linear size
           hex("04 00 00 00") +         // height
           hex("08 00 00 00") +         // width
           hex("10 00 00 00") +         // linear size: 2 x 1 blocks of 8 bytes
           hex("00 00 00 00") +         // depth
           hex("04 00 00 00") +         // mip count
           kReserved11 +                //
           hex("20 00 00 00") +         // pixel format size 32
           hex("04 00 00 00") +         // four-character code
           "DXT1" +                     //
           hex("00 00 00 00") +         // bit count
           std::string(16, '\0') +      // masks
           hex("08 10 40 00") +         // caps: complex, texture, mipmap
           std::string(16, '\0')},      // caps2, caps3, caps4, reserved
      {"A8R8G8B8 4x2 without mips",
       {DdsFormat::A8R8G8B8, 4, 2, 1, false},
       hex("44 44 53 20 7c 00 00 00") +
           hex("0f 10 00 00") +         // caps, height, width, pitch, pixel format
           hex("02 00 00 00 04 00 00 00") +
           hex("10 00 00 00") +         // pitch: 4 pixels of 4 bytes
           hex("00 00 00 00 00 00 00 00") + kReserved11 +
           hex("20 00 00 00") +
           hex("41 00 00 00") +         // RGB with alpha
           hex("00 00 00 00") +         // no four-character code
           hex("20 00 00 00") +         // 32 bits
           hex("00 00 ff 00") +         // red mask
           hex("00 ff 00 00") +         // green mask
           hex("ff 00 00 00") +         // blue mask
           hex("00 00 00 ff") +         // alpha mask
           hex("00 10 00 00") +         // caps: texture
           std::string(16, '\0')},
      {"A8R8G8B8 2x2 cube map with 2 levels",
       {DdsFormat::A8R8G8B8, 2, 2, 2, true},
       hex("44 44 53 20 7c 00 00 00") +
           hex("0f 10 02 00") +         // ... and mip count
           hex("02 00 00 00 02 00 00 00") +
           hex("08 00 00 00") +         // pitch
           hex("00 00 00 00") +
           hex("02 00 00 00") +         // mip count
           kReserved11 +
           hex("20 00 00 00 41 00 00 00 00 00 00 00 20 00 00 00") +
           hex("00 00 ff 00 00 ff 00 00 ff 00 00 00 00 00 00 ff") +
           hex("08 10 40 00") +         // caps: complex, texture, mipmap
           hex("00 fe 00 00") +         // caps2: cube map with all six faces
           std::string(12, '\0')},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(128u, c.expected.size()) << c.what;
    EXPECT_EQ(hexOf(c.expected), hexOf(headerOf(c.layout))) << c.what;
  }
}

TEST(DdsHeader, RefusesLayoutsItDoesNotMake) {
  const DdsLayout bad[] = {
      {DdsFormat::Dxt1, 0, 4, 1, false},        // no width
      {DdsFormat::Dxt1, 4, 0, 1, false},        // no height
      {DdsFormat::Dxt1, 4, 4, 0, false},        // no level
      {DdsFormat::Dxt1, 8, 4, 5, false},        // past the full chain of 4
      {DdsFormat::A8R8G8B8, 4, 2, 1, true},     // a cube with unequal sides
  };
  for (const DdsLayout& layout : bad) {
    MemoryStream stream;
    EXPECT_LT(writeDdsHeader(stream, layout), 0) << layout.width << "x" << layout.height;
    EXPECT_EQ(0, stream.size());
  }
}

TEST(DdsFile, PlainLevelsHoldBgraRowsAndHalvedMeans) {
  RgbaImage top(2, 1);
  top.at(0, 0) = Rgba{10, 20, 30, 40};
  top.at(1, 0) = Rgba{50, 60, 70, 80};
  MemoryStream stream;
  const DdsLayout layout{DdsFormat::A8R8G8B8, 2, 1, 2, false};
  ASSERT_EQ(128 + 12, writeDdsFile(stream, layout, {top}));
  EXPECT_EQ(hexOf(hex("1e 14 0a 28 46 3c 32 50") +  // level 0: B, G, R, A per pixel
                  hex("32 28 1e 3c")),              // level 1: the rounded mean
            hexOf(streamBytes(stream).substr(128)));
}

TEST(DdsFile, SizesOfDxt1ChainsAndCubes) {
  struct Case {
    DdsLayout layout;
    uint64_t bytes;  // worked out by hand from the block counts
  } cases[] = {
      {{DdsFormat::Dxt1, 8, 8, 4, false}, 128 + 8 * (4 + 1 + 1 + 1)},  // 2x2 blocks, then one each
      {{DdsFormat::Dxt1, 64, 64, 7, false}, 128 + 8 * (256 + 64 + 16 + 4 + 1 + 1 + 1)},
      {{DdsFormat::Dxt1, 6, 3, 1, false}, 128 + 8 * 2},                // partial blocks count whole
      {{DdsFormat::A8R8G8B8, 4, 4, 3, true}, 128 + 6 * 4 * (16 + 4 + 1)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.bytes, ddsFileBytes(c.layout));
    std::vector<RgbaImage> faces(c.layout.cube ? 6 : 1, makePattern({}, c.layout.width, c.layout.height));
    MemoryStream stream;
    EXPECT_EQ(int32_t(c.bytes), writeDdsFile(stream, c.layout, faces));
    EXPECT_EQ(int32_t(c.bytes), stream.size());
  }
  // Pictures that do not fit the layout are refused before anything is written.
  MemoryStream stream;
  EXPECT_LT(writeDdsFile(stream, {DdsFormat::Dxt1, 8, 8, 1, false}, {RgbaImage(4, 4)}), 0);
  EXPECT_LT(writeDdsFile(stream, {DdsFormat::Dxt1, 8, 8, 1, true}, {RgbaImage(8, 8)}), 0);
  EXPECT_EQ(0, stream.size());
}

TEST(DdsFile, CubeFacesFollowInFileOrder) {
  const DdsLayout layout{DdsFormat::Dxt1, 4, 4, 1, true};
  std::vector<RgbaImage> faces;
  for (int f = 0; f < 6; ++f) faces.push_back(makePattern({PatternKind::Checker, 2}, 4, 4, f));
  MemoryStream stream;
  ASSERT_EQ(128 + 6 * 8, writeDdsFile(stream, layout, faces));
  const std::string data = streamBytes(stream).substr(128);
  for (int f = 0; f < 6; ++f) {
    Rgba decoded[16];
    decodeDxt1Block(reinterpret_cast<const uint8_t*>(data.data()) + 8 * f, decoded);
    const Rgba want = faces[size_t(f)].at(0, 0);
    // The face colours lie on the 5:6:5 grid only roughly.
    EXPECT_NEAR(want.r, decoded[0].r, 4) << "face " << f;
    EXPECT_NEAR(want.g, decoded[0].g, 4) << "face " << f;
    EXPECT_NEAR(want.b, decoded[0].b, 4) << "face " << f;
    if (f > 0) {
      EXPECT_NE(data.substr(8 * f, 8), data.substr(8 * (f - 1), 8)) << "face " << f;
    }
  }
}

TEST(Dxt1Block, EncodesAndDecodesFourByFourTiles) {
  const Rgba red{255, 0, 0, 255}, blue{0, 0, 255, 255}, white{255, 255, 255, 255};
  const Rgba black{0, 0, 0, 255}, dark{85, 85, 85, 255}, light{170, 170, 170, 255};
  struct Case {
    const char* what;
    Rgba row0[4];
    Rgba row1[4];
    const char* block;
  } cases[] = {
      // Red 0xF800 is the greater end; red pixels take index 0, blue 1.
      {"red and blue checker", {red, blue, red, blue}, {blue, red, blue, red}, "00 f8 1f 00 44 11 44 11"},
      // One colour: both ends equal, every index 0.
      {"solid red", {red, red, red, red}, {red, red, red, red}, "00 f8 00 f8 00 00 00 00"},
      // Black 1, a third 3, two thirds 2, white 0: 01 11 10 00 from the low bits.
      {"grey ramp", {black, dark, light, white}, {black, dark, light, white}, "ff ff 00 00 2d 2d 2d 2d"},
  };
  for (const Case& c : cases) {
    Rgba tile[16];
    for (int i = 0; i < 16; ++i) tile[i] = (i / 4) % 2 == 0 ? c.row0[i % 4] : c.row1[i % 4];
    uint8_t block[kDxt1BlockBytes];
    encodeDxt1Block(tile, block);
    EXPECT_EQ(c.block, hexOf(std::string(reinterpret_cast<char*>(block), sizeof block))) << c.what;
    Rgba decoded[16];
    decodeDxt1Block(block, decoded);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(tile[i], decoded[i]) << c.what << " pixel " << i;
  }
}

TEST(Dxt1Block, DecodesTheThreeColourFormWithTransparentBlack) {
  // First end not greater: ends, midpoint, transparent black.
  const std::string block = hex("1f 00 00 f8 e4 e4 e4 e4");  // indices 0 1 2 3 per row
  Rgba decoded[16];
  decodeDxt1Block(reinterpret_cast<const uint8_t*>(block.data()), decoded);
  EXPECT_EQ((Rgba{0, 0, 255, 255}), decoded[0]);
  EXPECT_EQ((Rgba{255, 0, 0, 255}), decoded[1]);
  EXPECT_EQ((Rgba{127, 0, 127, 255}), decoded[2]);
  EXPECT_EQ((Rgba{0, 0, 0, 0}), decoded[3]);
}

TEST(Dxt1Block, Rgb565KeepsTheGridAndRounds) {
  EXPECT_EQ(0xFFFF, toRgb565({255, 255, 255, 255}));
  EXPECT_EQ(0x0000, toRgb565({3, 1, 3, 255}));   // below half a step
  EXPECT_EQ(0x0821, toRgb565({5, 3, 5, 255}));   // past half a step
  EXPECT_EQ((Rgba{255, 0, 255, 255}), fromRgb565(0xF81F));
  EXPECT_EQ((Rgba{132, 130, 132, 255}), fromRgb565(0x8410));  // top bits repeated below
}

TEST(Patterns, CheckerGradientAndAlpha) {
  const RgbaImage checker = makePattern({PatternKind::Checker, 2, {1, 2, 3, 4}, {5, 6, 7, 8}}, 4, 4);
  EXPECT_EQ((Rgba{1, 2, 3, 4}), checker.at(1, 1));
  EXPECT_EQ((Rgba{5, 6, 7, 8}), checker.at(2, 1));
  EXPECT_EQ((Rgba{1, 2, 3, 4}), checker.at(3, 3));
  const RgbaImage ramp = makePattern({PatternKind::Gradient, 1, {0, 0, 0, 255}, {255, 90, 30, 255}}, 4, 1);
  EXPECT_EQ((Rgba{0, 0, 0, 255}), ramp.at(0, 0));
  EXPECT_EQ((Rgba{85, 30, 10, 255}), ramp.at(1, 0));
  EXPECT_EQ((Rgba{255, 90, 30, 255}), ramp.at(3, 0));
  const RgbaImage alpha = makeRadialAlpha(3, 3);
  EXPECT_EQ(255, alpha.at(1, 1).r);
  EXPECT_EQ(0, alpha.at(0, 0).r);
  EXPECT_EQ(127, alpha.at(1, 0).r);  // half the squared corner distance: 255 - 128
  // A pattern faded by it keeps its colour and takes that alpha, scaled by
  // its own.
  RgbaImage spot = makePattern({PatternKind::Checker, 8, {10, 20, 30, 255}, {0, 0, 0, 255}}, 3, 3);
  spot.at(1, 0).a = 128;
  fadeAlphaRadially(spot);
  EXPECT_EQ((Rgba{10, 20, 30, 255}), spot.at(1, 1));
  EXPECT_EQ(0, spot.at(2, 2).a);
  EXPECT_EQ(64, spot.at(1, 0).a);  // 128 x 127 / 255, rounded
  const RgbaImage halved = halveImage(checker);
  EXPECT_EQ(2u, halved.width);
  EXPECT_EQ((Rgba{1, 2, 3, 4}), halved.at(0, 0));  // one checker square each
}

// A wave runs first colour, second colour at the middle, first colour, as
// half a cosine each way: its copies side by side meet without a step (the
// last column leads back to the first as any two neighbours do), and it
// reads the same both ways from the middle.
TEST(Patterns, AWaveWrapsWithoutASeam) {
  for (const uint32_t width : {4u, 7u, 64u}) {
    SCOPED_TRACE(width);
    const RgbaImage wave = makePattern({PatternKind::Wave, 1, {20, 200, 0, 255}, {220, 0, 100, 55}},
                                       width, 2);
    EXPECT_EQ((Rgba{20, 200, 0, 255}), wave.at(0, 0));
    EXPECT_EQ(wave.at(0, 0), wave.at(0, 1));
    int largestStep = 0;
    for (uint32_t x = 0; x < width; ++x) {
      const Rgba& a = wave.at(x, 0);
      const Rgba& b = wave.at((x + 1) % width, 0);
      largestStep = std::max(largestStep, std::abs(int(a.r) - int(b.r)));
      if (x > 0) {
        EXPECT_EQ(a, wave.at(width - x, 0)) << x;
      }
    }
    // 200 levels over half the width: a step of at most pi / 2 x 200 / (w / 2).
    EXPECT_LE(largestStep, int(std::ceil(3.1416 * 200.0 / width)) + 1);
  }
  const RgbaImage even = makePattern({PatternKind::Wave, 1, {0, 0, 0, 255}, {200, 100, 50, 255}}, 4, 1);
  EXPECT_EQ((Rgba{200, 100, 50, 255}), even.at(2, 0));  // the middle holds the second colour
  EXPECT_EQ((Rgba{100, 50, 25, 255}), even.at(1, 0));   // a quarter of the way: half of it
}

// Streaks: in each frame of `cell` columns one thin streak, strongest on
// the frame's middle columns, clear at the frame's edges and tapering to
// nothing at the top and the bottom; a ring: clear at the centre, at the
// edges' middles and in the corners, strongest at 0.65 of the half size.
TEST(Patterns, StreakAndRingAlphaShapes) {
  RgbaImage streaks = makePattern({PatternKind::Checker, 64, {255, 255, 255, 200}, {}}, 16, 16);
  shapeAlphaAsStreaks(streaks, 4);
  for (uint32_t frame = 0; frame < 4; ++frame) {
    SCOPED_TRACE(frame);
    const uint32_t x0 = frame * 4;
    // Pixel centres 0.5 and 1.5 of 4 from the frame's edge: (0.25)^2 and
    // (0.75)^2 of the full alpha, times the half sine of the row.
    EXPECT_EQ(streaks.at(x0 + 1, 8).a, streaks.at(x0 + 2, 8).a);
    EXPECT_EQ(streaks.at(x0, 8).a, streaks.at(x0 + 3, 8).a);
    EXPECT_NEAR(200 * 0.5625 * std::sin(3.14159265 * 8.5 / 16), streaks.at(x0 + 1, 8).a, 1.0);
    EXPECT_NEAR(200 * 0.0625 * std::sin(3.14159265 * 8.5 / 16), streaks.at(x0, 8).a, 1.0);
    EXPECT_LT(streaks.at(x0 + 1, 0).a, streaks.at(x0 + 1, 4).a);
    EXPECT_LT(streaks.at(x0 + 1, 15).a, streaks.at(x0 + 1, 11).a);
    EXPECT_EQ(255, streaks.at(x0 + 1, 8).r);  // the colour stays
  }
  RgbaImage ring = makePattern({PatternKind::Checker, 64, {255, 255, 255, 255}, {}}, 20, 20);
  shapeAlphaAsRing(ring);
  EXPECT_EQ(0, ring.at(9, 9).a);    // the centre
  EXPECT_EQ(0, ring.at(0, 0).a);    // a corner
  EXPECT_EQ(0, ring.at(0, 9).a);    // an edge's middle: the quad's square stays clear
  EXPECT_EQ(0, ring.at(19, 10).a);
  // Pixel centre (6.5, 0.5) from the middle of 10: 0.652 of the half size,
  // all but full.
  EXPECT_GE(ring.at(16, 10).a, 250);
  EXPECT_EQ(ring.at(16, 10).a, ring.at(3, 9).a);
}

Rgba scaledBy(const Rgba& c, uint32_t quarters) {
  return Rgba{uint8_t(c.r * quarters / 4), uint8_t(c.g * quarters / 4), uint8_t(c.b * quarters / 4),
              c.a};
}

TEST(Patterns, PlanksAreBoardsOfTheTwoColoursWithSeamsAndGrain) {
  const Rgba light{176, 122, 66, 255}, dark{138, 90, 48, 255};
  const PatternSpec spec{PatternKind::Planks, 8, light, dark};
  const RgbaImage planks = makePattern(spec, 32, 32);
  int grain = 0, plain = 0;
  for (uint32_t y = 0; y < 32; ++y) {
    // Boards alternate from the top, each ending in a seam at half its
    // colour; inside a board a pixel is its colour or its grain at three
    // quarters of it.
    const Rgba& board = (y / 8) % 2 == 0 ? light : dark;
    for (uint32_t x = 0; x < 32; ++x) {
      SCOPED_TRACE(testing::Message() << x << ", " << y);
      const Rgba p = planks.at(x, y);
      if (y % 8 == 7) {
        EXPECT_EQ(scaledBy(board, 2), p);
      } else if (p == board) {
        ++plain;
      } else {
        EXPECT_EQ(scaledBy(board, 3), p);
        ++grain;
      }
    }
  }
  // Grain runs along every board, over less than a third of it.
  EXPECT_GT(grain, 32);
  EXPECT_GT(plain, 2 * grain);
  // The same request gives the same pixels; another size keeps the rows.
  EXPECT_EQ(planks.pixels, makePattern(spec, 32, 32).pixels);
  const RgbaImage wide = makePattern(spec, 64, 16);
  for (uint32_t x = 0; x < 32; ++x) EXPECT_EQ(planks.at(x, 3), wide.at(x, 3));
}

TEST(Patterns, StoneIsPatchesOfMixedColoursWithDarkerJoints) {
  const Rgba sand{210, 188, 142, 255}, stone{140, 128, 112, 255};
  const PatternSpec spec{PatternKind::Stone, 8, sand, stone};
  const RgbaImage ground = makePattern(spec, 64, 64);
  double joints = 0, inside = 0;
  int jointCount = 0, insideCount = 0;
  std::vector<double> patchMeans;
  for (uint32_t py = 0; py < 8; ++py) {
    for (uint32_t px = 0; px < 8; ++px) {
      double sum = 0;
      for (uint32_t y = py * 8 + 1; y < py * 8 + 8; ++y) {
        for (uint32_t x = px * 8 + 1; x < px * 8 + 8; ++x) sum += ground.at(x, y).g;
      }
      patchMeans.push_back(sum / 49);
    }
  }
  for (uint32_t y = 0; y < 64; ++y) {
    for (uint32_t x = 0; x < 64; ++x) {
      const Rgba p = ground.at(x, y);
      const bool joint = x % 8 == 0 || y % 8 == 0;
      // Every pixel mixes the two colours (a joint at 7/8 of its mix).
      EXPECT_LE(p.g, sand.g);
      EXPECT_GE(p.g, joint ? stone.g * 7 / 8 : stone.g);
      (joint ? joints : inside) += p.g;
      ++(joint ? jointCount : insideCount);
    }
  }
  EXPECT_LT(joints / jointCount, inside / insideCount);
  // The patches differ from each other: they span most of the way between
  // the two colours.
  const auto [least, most] = std::minmax_element(patchMeans.begin(), patchMeans.end());
  EXPECT_GT(*most - *least, 0.5 * (sand.g - stone.g));
  EXPECT_EQ(ground.pixels, makePattern(spec, 64, 64).pixels);
}

class ContentgenCommand : public ::testing::Test {
 protected:
  int run(std::vector<std::string> args) {
    args.insert(args.begin(), "contentgen");
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    out.str("");
    err.str("");
    return contentgenMain(int(argv.size()), argv.data(), out, err);
  }
  TempDir dir;
  std::ostringstream out;
  std::ostringstream err;
};

TEST_F(ContentgenCommand, WritesADxt1FileWithItsFullChain) {
  ASSERT_EQ(0, run({"dds", dir.hostPath("sub/wall.dds"), "--size", "64"})) << err.str();
  const std::string file = readHostFile(dir.hostPath("sub/wall.dds"));
  ASSERT_EQ(size_t(128 + 8 * (256 + 64 + 16 + 4 + 1 + 1 + 1)), file.size());
  MemoryStream stream(file.data(), int32_t(file.size()));
  uint32_t magic = 0, size = 0, flags = 0, height = 0, width = 0, linear = 0, depth = 0, mips = 0;
  FieldReader r(stream);
  r.u32(magic).u32(size).u32(flags).u32(height).u32(width).u32(linear).u32(depth).u32(mips);
  ASSERT_TRUE(r);
  EXPECT_EQ(0x20534444u, magic);
  EXPECT_EQ(64u, width);
  EXPECT_EQ(64u, height);
  EXPECT_EQ(2048u, linear);
  EXPECT_EQ(7u, mips);
  EXPECT_EQ("DXT1", file.substr(84, 4));
}

TEST_F(ContentgenCommand, WritesAJpegWhoseAlphaThePngHolds) {
  ASSERT_EQ(0, run({"jpg", dir.hostPath("glass.jpg"), "--size", "16x8", "--pattern", "gradient"}))
      << err.str();
  const std::string jpg = readHostFile(dir.hostPath("glass.jpg"));
  const std::string png = readHostFile(dir.hostPath("glass.png"));
  ImageBuffer image;
  ASSERT_TRUE(image.loadFromMemory(jpg.data(), int32_t(jpg.size()), true));
  EXPECT_EQ(16, image.width());
  EXPECT_EQ(8, image.height());
  MemoryStream alpha(png.data(), int32_t(png.size()));
  ASSERT_TRUE(image.loadPngAlpha(alpha, false));
  ASSERT_TRUE(image.hasAlpha());
  ASSERT_EQ(4, image.bytesPerPixel());
  EXPECT_EQ(0, image.pixelAt(0, 0)[3]);  // corners transparent
  EXPECT_GT(image.pixelAt(8, 4)[3], 250);  // the middle opaque
}

TEST_F(ContentgenCommand, BadCommandLinesAreUsageErrors) {
  const std::string file = dir.hostPath("x.dds");
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{}, "usage"},
      {{"png", file, "--size", "4"}, "usage"},
      {{"dds", file}, "--size is required"},
      {{"dds", file, "--size", "0"}, "bad value [0] for --size"},
      {{"dds", file, "--size", "9000"}, "bad value [9000]"},
      {{"dds", file, "--size", "4x"}, "bad value [4x]"},
      {{"dds", file, "--size", "4", "--format", "dxt5"}, "bad value [dxt5] for --format"},
      {{"dds", file, "--size", "4", "--levels", "4"}, "at most 3 levels"},
      {{"dds", file, "--size", "8x4", "--cube"}, "square faces"},
      {{"dds", file, "--size", "4", "--colors", "ff0000"}, "bad value [ff0000] for --colors"},
      {{"dds", file, "--size", "4", "--colors", "ff0000,12345"}, "bad value"},
      {{"dds", file, "--size", "4", "--cell"}, "needs a value"},
      {{"dds", file, "--size", "4", "--fast", "1"}, "unknown option [--fast]"},
      {{"dds", file, "--size", "4", "--pattern", "waves"}, "bad value [waves] for --pattern"},
      {{"dds", file, "--size", "4", "--alpha", "streak"}, "bad value [streak] for --alpha"},
      {{"jpg", dir.hostPath("x.png"), "--size", "4"}, "named *.jpg"},
      {{"jpg", dir.hostPath("x.jpg"), "--size", "4", "--cube"}, "unknown option [--cube] for jpg"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(2, run(c.args)) << c.message;
    EXPECT_NE(std::string::npos, err.str().find(c.message)) << c.message << ": " << err.str();
  }
  EXPECT_EQ("", readHostFile(file)) << "nothing written on a usage error";
}

TEST_F(ContentgenCommand, AnUnwritablePlaceFails) {
  dir.writeFile("blocker", "a file where a folder should be");
  EXPECT_EQ(1, run({"dds", dir.hostPath("blocker/x.dds"), "--size", "4"}));
  EXPECT_NE(std::string::npos, err.str().find("can't write"));
}
