// PNG and JPEG files made by other programs (netpbm's pnmtopng and pamtopng,
// libjpeg-turbo's cjpeg, both installed by setup.sh) in the colour types,
// bit depths and codings they produce, interlaced and progressive ones
// among them, load with the pixels they were made from; palette and
// grey-with-alpha PNGs are refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "core/memory_stream.h"
#include "files/image_buffer.h"
#include "tests/files/image_test_util.h"
#include "tests/support/test_support.h"

using imagetest::Bytes;

namespace {

constexpr int kW = 13;  // odd sizes exercise every interlace pass's edges
constexpr int kH = 7;

// The source colour of pixel (x, y), channel 0 red, 1 green, 2 blue; and
// an alpha and a grey value.
uint8_t red(int x, int y) { return uint8_t(x * 19 + y * 5); }
// The lowest value is 255 - 132 - 78 = 45 at (12, 6), so green never wraps. Red does: 228 + 30 =
// 258 there is stored as 2.
uint8_t green(int x, int y) { return uint8_t(255 - x * 11 - y * 13); }
uint8_t blue(int x, int y) { return uint8_t((x * y * 7) & 0xFF); }
// Because y stays below 20, no two pixels share a value, and the largest is 240 + 6 = 246. A
// swapped row or column therefore shows up in the comparison.
uint8_t alpha(int x, int y) { return uint8_t(x * 20 + y); }
uint8_t grey(int x, int y) { return uint8_t(x * 17 + y * 3); }
// A smooth image for the lossy files.
Bytes smoothBgr(int x, int y) {
  // The order is blue, green, red. The largest values are 172, 120 and 136, so no channel wraps; a
  // jump from 255 to 0 would be a sharp edge that lossy coding blurs.
  return {uint8_t(100 + 4 * x + 4 * y), uint8_t(60 + 10 * y), uint8_t(40 + 8 * x)};
}

// Channel values of a pixel as the image stores them: B, G, R[, A].
using Expect = std::function<Bytes(int x, int y)>;

// Writes the source pictures before each test. A test then passes a converter command to make(),
// loads the bytes it returns and compares the pixels with the same formulas that filled the
// sources.
class RealImageFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string ppm = "P6\n" + std::to_string(kW) + " " + std::to_string(kH) + "\n255\n";
    std::string smooth = "P6\n" + std::to_string(kW) + " " + std::to_string(kH) + "\n255\n";
    // A maximum above 255 makes each sample two bytes in this format, which is why the loop below
    // appends every value twice.
    std::string ppm16 = "P6\n" + std::to_string(kW) + " " + std::to_string(kH) + "\n65535\n";
    std::string mask = "P5\n" + std::to_string(kW) + " " + std::to_string(kH) + "\n255\n";
    std::string grey4 = "P5\n" + std::to_string(kW) + " " + std::to_string(kH) + "\n15\n";
    std::string gam = "P7\nWIDTH " + std::to_string(kW) + "\nHEIGHT " + std::to_string(kH) +
                      "\nDEPTH 2\nMAXVAL 65535\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n";
    std::string twoColours = "P6\n" + std::to_string(kW) + " " + std::to_string(kH) + "\n255\n";
    std::string bits = "P4\n" + std::to_string(kW) + " " + std::to_string(kH) + "\n";
    for (int y = 0; y < kH; ++y) {
      // One packed line of the bitmap: 13 pixels need two bytes, and the last three bits stay 0 as
      // padding. The array has to grow if kW exceeds 16. It is declared inside the row loop so
      // that each row starts cleared.
      uint8_t row[2] = {0, 0};
      for (int x = 0; x < kW; ++x) {
        ppm += char(red(x, y));
        ppm += char(green(x, y));
        ppm += char(blue(x, y));
        // Doubling the byte gives 0x1313 for 0x13, so keeping the high byte of a 16-bit sample
        // returns the original value and the 16-bit case can expect plain bgr.
        for (uint8_t v : {red(x, y), green(x, y), blue(x, y)}) {
          ppm16 += char(v);  // v * 257, big-endian
          ppm16 += char(v);
        }
        Bytes s = smoothBgr(x, y);
        // smoothBgr returns blue first while the file wants red first, hence the reversed indices.
        smooth += std::string{char(s[2]), char(s[1]), char(s[0])};
        mask += char(alpha(x, y));
        // Keeps the top four bits to fit the maximum of 15. At (12, 6) grey is 222, stored as 13,
        // and a reader that widens it to eight bits should give 13 * 17 = 221.
        grey4 += char(grey(x, y) >> 4);
        for (uint8_t v : {grey(x, y), alpha(x, y)}) {
          gam += char(v);
          gam += char(v);
        }
        // The explicit length of 3 is needed because the second colour contains a zero byte, which
        // would otherwise end the string after "\xF0". The first colour is the one the palette
        // test names as transparent, 10/20/30 in hex.
        twoColours += (x + y) % 2 ? std::string("\x10\x20\x30", 3) : std::string("\xF0\x00\x80", 3);
        // The leftmost pixel is the highest bit. For x = 9, y = 0 this sets 0x80 >> 1 = 0x40 in
        // row[1].
        if ((x + y) % 3 == 0) row[x / 8] |= uint8_t(0x80 >> (x % 8));  // 1 is black
      }
      bits += char(row[0]);
      bits += char(row[1]);
    }
    dir.writeFile("colour.ppm", ppm);
    dir.writeFile("colour16.ppm", ppm16);
    dir.writeFile("smooth.ppm", smooth);
    dir.writeFile("mask.pgm", mask);
    dir.writeFile("grey4.pgm", grey4);
    dir.writeFile("greyalpha16.pam", gam);
    dir.writeFile("two.ppm", twoColours);
    dir.writeFile("bits.pbm", bits);
  }

  // Runs a shell command in the folder; the file it writes, or empty.
  std::string make(const std::string& command, const std::string& output) {
    // Changing into the folder lets commands name the sources without a path. The redirection
    // creates or empties the output file before the program runs, so a failed command cannot leave
    // an earlier case's picture to be read again.
    std::string line = "cd '" + dir.host() + "' && " + command + " > '" + output + "' 2>/dev/null";
    int status = std::system(line.c_str());
    // EXPECT rather than ASSERT, since ASSERT can't be used in a function that returns a value.
    // Callers that need a picture check for an empty result themselves.
    EXPECT_EQ(0, status) << command << " failed: setup.sh installs netpbm and libjpeg-turbo-progs";
    return dir.readFile(output);
  }

  TempDir dir;
};

Bytes bgr(int x, int y) { return {blue(x, y), green(x, y), red(x, y)}; }
Bytes bgra(int x, int y) { return {blue(x, y), green(x, y), red(x, y), alpha(x, y)}; }

}  // namespace

TEST_F(RealImageFiles, PngColourTypesAndBitDepths) {
  struct Case {
    const char* command;
    const char* kind;  // what the program writes, per its documentation
    int bytesPerPixel;
    Expect expect;
  } cases[] = {
      {"pnmtopng -force colour.ppm", "8-bit RGB", 3, bgr},
      {"pnmtopng -force -interlace colour.ppm", "8-bit RGB, interlaced", 3, bgr},
      {"pamtopng -interlace colour.ppm", "8-bit RGB, interlaced", 3, bgr},
      {"pnmtopng -force -alpha=mask.pgm colour.ppm", "8-bit RGBA", 4, bgra},
      {"pnmtopng -force -interlace -alpha=mask.pgm colour.ppm", "8-bit RGBA, interlaced", 4, bgra},
      {"pnmtopng colour16.ppm", "16-bit RGB", 3, bgr},
      {"pnmtopng -force -transparent=rgb:10/20/30 colour.ppm", "8-bit RGB with transparency", 3,
       bgr},
      {"pnmtopng bits.pbm", "1-bit grey", 3,
       [](int x, int y) { return Bytes(3, (x + y) % 3 == 0 ? 0 : 255); }},
      {"pnmtopng grey4.pgm", "4-bit grey", 3,
       [](int x, int y) { return Bytes(3, uint8_t((grey(x, y) >> 4) * 17)); }},
      {"pnmtopng -transparent=rgb:11/11/11 mask.pgm", "8-bit grey with transparency", 3,
       [](int x, int y) { return Bytes(3, alpha(x, y)); }},
      {"pnmtopng -interlace -transparent=rgb:11/11/11 grey4.pgm",
       "4-bit grey with transparency, interlaced", 3,
       [](int x, int y) { return Bytes(3, uint8_t((grey(x, y) >> 4) * 17)); }},
  };
  // Each case is converted, loaded without requesting alpha, then compared pixel by pixel. PNG is
  // lossless, so the comparison is exact.
  for (const Case& c : cases) {
    std::string file = make(c.command, "made.png");
    ASSERT_FALSE(file.empty()) << c.command;
    ImageBuffer image;
    // Has to exist before the load so that messages written during it are captured; a successful
    // load must write none.
    LogCapture log;
    ASSERT_TRUE(image.loadFromMemory(file.data(), int32_t(file.size()), false)) << c.command;
    EXPECT_TRUE(log.messages().empty()) << c.command;
    ASSERT_EQ(kW, image.width()) << c.command;
    ASSERT_EQ(kH, image.height()) << c.command;
    // A transparent colour in the file must not add a channel: the cases using -transparent still
    // expect 3 bytes, and only those with a real alpha channel expect 4.
    ASSERT_EQ(c.bytesPerPixel, image.bytesPerPixel()) << c.command << " (" << c.kind << ")";
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        ASSERT_EQ(c.expect(x, y), imagetest::pixel(image, x, y))
            << c.command << " (" << c.kind << ") at " << x << "," << y;
      }
    }
  }
}

TEST_F(RealImageFiles, PaletteAndGreyWithAlphaPngsAreRefused) {
  const char* commands[] = {
      "pnmtopng two.ppm",                                // 1-bit palette
      "pnmtopng -transparent=rgb:10/20/30 two.ppm",      // palette with transparency
      "pnmtopng -force -alpha=mask.pgm mask.pgm",        // 8-bit grey and alpha
      "pamtopng greyalpha16.pam",                        // 16-bit grey and alpha
  };
  for (const char* command : commands) {
    std::string file = make(command, "made.png");
    // An empty file could make the load fail as well, so the converter has to have produced
    // something before the refusal means anything.
    ASSERT_FALSE(file.empty()) << command;
    ImageBuffer image;
    LogCapture log;
    EXPECT_FALSE(image.loadFromMemory(file.data(), int32_t(file.size()), false)) << command;
    // Ties the failure to the colour type; a load that failed for another reason would not satisfy
    // the test.
    EXPECT_TRUE(log.has("PNG READER: wrong PNG color scheme")) << command;
    // A refused file must leave the image without a size, not half set up.
    EXPECT_EQ(0, image.width()) << command;
  }
}

TEST_F(RealImageFiles, GreyPngAsTheAlphaOfAnImage) {
  // The transparency chunk of the second file changes nothing: the alpha is
  // the grey levels.
  for (const char* command :
       {"pnmtopng -force mask.pgm", "pnmtopng -force -transparent=rgb:11/11/11 mask.pgm"}) {
    std::string file = make(command, "alpha.png");
    ImageBuffer image;
    // Starts from a 3-byte image holding the colours, so the load below has to widen each pixel to
    // 4 bytes, keep blue, green and red, and add the alpha.
    imagetest::fill(image, kW, kH, 3, [](int x, int y, int c) { return bgr(x, y)[size_t(c)]; });
    MemoryStream stream(file.data(), int32_t(file.size()));
    ASSERT_TRUE(image.loadPngAlpha(stream, false)) << command;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) ASSERT_EQ(bgra(x, y), imagetest::pixel(image, x, y)) << command;
    }
  }
}

TEST_F(RealImageFiles, JpegCodingsAndColourSpaces) {
  struct Case {
    const char* command;
    bool greyscale;
  } cases[] = {
      {"cjpeg -quality 95 smooth.ppm", false},
      {"cjpeg -quality 95 -progressive smooth.ppm", false},
      {"cjpeg -quality 95 -arithmetic smooth.ppm", false},
      {"cjpeg -quality 95 -restart 1 -sample 1x1 smooth.ppm", false},
      {"cjpeg -quality 95 -progressive -sample 2x1 smooth.ppm", false},
      {"pnmtojpeg --quality=95 --progressive smooth.ppm", false},
      {"cjpeg -quality 95 -grayscale smooth.ppm", true},
      {"cjpeg -quality 95 -progressive mask.pgm", true},
  };
  for (const Case& c : cases) {
    std::string file = make(c.command, "made.jpg");
    ASSERT_FALSE(file.empty()) << c.command;
    // Each file is loaded both ways from the same bytes, so the requested alpha must change the
    // pixel size but not the colours.
    for (bool withAlpha : {false, true}) {
      ImageBuffer image;
      ASSERT_TRUE(image.loadFromMemory(file.data(), int32_t(file.size()), withAlpha)) << c.command;
      ASSERT_EQ(kW, image.width());
      ASSERT_EQ(kH, image.height());
      ASSERT_EQ(withAlpha ? 4 : 3, image.bytesPerPixel());
      // Lossy: every pixel near its source, and grey files grey.
      int worst = 0;
      for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
          Bytes p = imagetest::pixel(image, x, y);
          if (c.greyscale) {
            EXPECT_EQ(p[0], p[1]);
            EXPECT_EQ(p[1], p[2]);
            // Only mask.pgm has known grey levels to compare with. For the greyscale version of
            // smooth.ppm the check is just that the three channels agree, and worst stays 0.
            if (std::string(c.command).find("mask") != std::string::npos) {
              worst = std::max(worst, std::abs(int(p[0]) - alpha(x, y)));
            }
          } else {
            Bytes want = smoothBgr(x, y);
            // Keeps the largest error of any channel over the whole picture, so a bad file gives
            // one failure below instead of one per pixel.
            for (int ch = 0; ch < 3; ++ch) worst = std::max(worst, std::abs(int(p[size_t(ch)]) - want[size_t(ch)]));
          }
          if (withAlpha) {
            // JPEG carries no alpha here, so a requested alpha channel must come out fully opaque.
            EXPECT_EQ(255, p[3]);
          }
        }
      }
      // Allows 16 of 255 levels for compression loss; swapped red and blue would exceed it, as
      // pixel (0, 0) has blue 100 and red 40.
      EXPECT_LE(worst, 16) << c.command;
    }
  }
}
