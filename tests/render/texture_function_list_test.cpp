// Texture-function prefixes: parsing, the canonical text, refused prefixes
// with their messages, and the image steps on images built here.
#include "render/texture_function_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "files/image_buffer.h"
#include "tests/support/test_support.h"

namespace {

struct ParseCase {
  const char* text;
  uint32_t flags;
  const char* name;
  const char* formatted;
};

TEST(TextureFunctionListTest, ParsesAndWritesCanonicalText) {
  const ParseCase cases[] = {
      {">clamp;mono;>icon", 0x19, "icon", ">mono;clamp;>icon"},
      {"plain_name", 0, "plain_name", "plain_name"},
      {">>x", 0, "x", "x"},
      {">mono>x", 0x9, "x", ">mono;>x"},
      {">border=2,1,0,0;>logo", 0x5, "logo", ">border=2,1,0,0;>logo"},
      // The last width may end at the closing ">".
      {">border=1.9,2,3,4>x", 0x5, "x", ">border=1,2,3,4;>x"},
      {">atlas=0,0,0.5,0.5,1;>sheet", 0x3, "sheet",
       ">atlas=0.000000,0.000000,0.500000,0.500000,1;>sheet"},
      // Fractions are clamped into [0, 1] and each pair put in order; any
      // rotate word but "1" means no rotation.
      {">atlas=0.75,1.5,0.25,-1,yes>s", 0x3, "s",
       ">atlas=0.250000,0.000000,0.750000,1.000000,0;>s"},
      {">blurx=5;blury=3.7;>img", 0x61, "img", ">blurx=5;blury=3;>img"},
      // A value no ";" follows ends at the closing ">".
      {">blury=4>img", 0x41, "img", ">blury=4;>img"},
      {">alphadilation=mask;>t", 0x81, "t", ">alphadilation=mask;>t"},
      {">blury=2;blurx=3;alphadilation=m;atlas=0,0,1,1,0;clamp;mono;border=1,1,1,1;>all", 0xFF,
       "all",
       ">border=1,1,1,1;mono;clamp;atlas=0.000000,0.000000,1.000000,1.000000,0;"
       "alphadilation=m;blurx=3;blury=2;>all"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TextureFunctionList list;
    ASSERT_TRUE(list.parse(c.text));
    EXPECT_EQ(list.flags(), c.flags);
    EXPECT_EQ(list.name(), c.name);
    EXPECT_EQ(list.format(), c.formatted);
  }
}

TEST(TextureFunctionListTest, KeepsFieldLimits) {
  const std::string longName(200, 'n');
  TextureFunctionList constructed(longName);
  EXPECT_EQ(constructed.name(), longName.substr(0, 127));
  EXPECT_EQ(constructed.flags(), 0u);
  EXPECT_EQ(constructed.blurX().isX, 1);
  EXPECT_EQ(constructed.blurY().isX, 0);

  TextureFunctionList list;
  const std::string mask(150, 'm');
  ASSERT_TRUE(list.parse(">alphadilation=" + mask + ";>" + longName));
  EXPECT_EQ(list.maskName(), mask.substr(0, 127));
  EXPECT_EQ(list.name(), longName.substr(0, 127));
  const std::string text = list.format();
  EXPECT_EQ(text.size(), 255u);
  EXPECT_EQ(text, (">alphadilation=" + mask.substr(0, 127) + ";>" + longName).substr(0, 255));

  ASSERT_TRUE(list.parse(">blurx=99999999999;blury=-7;>b"));
  EXPECT_EQ(list.blurX().radius, TextureFunctionList::kBlurRadiusMax);
  EXPECT_EQ(list.blurY().radius, -7);
}

// Lists that code builds: an interface item's dilated hit mask (mono and
// dilation or-ed in, the slot's atlas copied) and a particle mask (atlas
// and dilation) come out as the canonical text of the same words parsed.
TEST(TextureFunctionListTest, SettersAddTheirFunctionsInCanonicalOrder) {
  struct Case {
    const char* start;   // parsed first
    uint32_t functions;  // or-ed in
    const char* mask;    // null: no dilation set
    bool atlas;          // the rectangle below, rotated
    uint32_t flags;
    const char* formatted;
  };
  const Case cases[] = {
      {"ring", 0x89, "$hit_area_dilation", false, 0x89,
       ">mono;alphadilation=$hit_area_dilation;>ring"},
      {">clamp;>ring", 0x89, "halo", false, 0x99, ">mono;clamp;alphadilation=halo;>ring"},
      // Corners in either order, clamped into [0, 1], as a parsed atlas.
      {"sheet", 0, nullptr, true, 0x3, ">atlas=0.250000,0.000000,0.500000,1.000000,1;>sheet"},
      {">atlas=0,0,1,1,0;blurx=3;>sheet", 0x89, "k", true, 0xAB,
       ">mono;atlas=0.250000,0.000000,0.500000,1.000000,1;alphadilation=k;blurx=3;>sheet"},
      {"spark", 0, "k3", true, 0x83,
       ">atlas=0.250000,0.000000,0.500000,1.000000,1;alphadilation=k3;>spark"},
      // Nothing added leaves the plain name.
      {"plain", 0, nullptr, false, 0x0, "plain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    TextureFunctionList list;
    ASSERT_TRUE(list.parse(c.start));
    list.addFunctions(c.functions);
    if (c.mask) list.setDilationMask(c.mask);
    if (c.atlas) list.setAtlas(0.5f, 1.5f, 0.25f, -1.0f, true);
    EXPECT_EQ(list.flags(), c.flags);
    const std::string text = list.format();
    EXPECT_EQ(text, c.formatted);
    // The text stands for the same list.
    TextureFunctionList parsed;
    ASSERT_TRUE(parsed.parse(text));
    EXPECT_EQ(parsed.flags(), list.flags());
    EXPECT_EQ(parsed.maskName(), list.maskName());
    EXPECT_EQ(parsed.atlasFlags(), list.atlasFlags());
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(parsed.atlas()[i], list.atlas()[i]) << i;
    EXPECT_EQ(parsed.format(), text);
  }
  // An atlas without rotation clears the rotation a parsed one had; a long
  // kernel name keeps the field's 127 characters.
  TextureFunctionList list;
  ASSERT_TRUE(list.parse(">atlas=0,0,1,1,1;>s"));
  list.setAtlas(0.0f, 0.0f, 0.5f, std::nanf(""), false);
  EXPECT_EQ(list.atlasFlags(), 0u);
  EXPECT_EQ(list.format(), ">atlas=0.000000,0.000000,0.500000,0.000000,0;>s");
  list.setDilationMask(std::string(200, 'k'));
  EXPECT_EQ(list.maskName(), std::string(127, 'k'));
}

// The mono and dilation steps that a hit mask adds turn a four-byte image
// into a one-byte mask grown by the kernel.
TEST(TextureFunctionListTest, ASetterBuiltHitMaskRunsMonoThenTheDilation) {
  struct OneKernel : TextureFunctionImageSource {
    OneKernel() { TextureFunctionList::setImageSource(this); }
    ~OneKernel() override { TextureFunctionList::setImageSource(nullptr); }
    const ImageBuffer* dilationMask(const std::string& name) override {
      return name == "k3" ? &kernel : nullptr;
    }
    ImageBuffer kernel;
  } source;
  ASSERT_TRUE(source.kernel.allocate(3, 3, 1, 90));
  ImageBuffer image;
  ASSERT_TRUE(image.allocate(2, 2, 4, 0));
  image.pixelAt(0, 0)[3] = 200;
  TextureFunctionList list("dot");
  list.addFunctions(TextureFunctionList::kAny | TextureFunctionList::kMono |
                    TextureFunctionList::kAlphaDilation);
  list.setDilationMask("k3");
  ImageBuffer out;
  ASSERT_EQ(list.apply(image, out), &out);
  ASSERT_EQ(out.bytesPerPixel(), 1);
  ASSERT_EQ(out.width(), 5);
  ASSERT_EQ(out.height(), 5);
  // The opaque texel sits at (1, 1); its 3 x 3 neighbourhood takes the
  // kernel's value, the rest stays clear.
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 5; ++x) {
      const uint8_t expected = (x == 1 && y == 1) ? 255 : (x <= 2 && y <= 2 ? 90 : 0);
      EXPECT_EQ(out.pixelAt(x, y)[0], expected) << x << "," << y;
    }
  }
}

TEST(TextureFunctionListTest, RefusesBrokenPrefixes) {
  const std::string border = "Invalid texture function BORDER syntax: border=outer,center,innner;";
  const std::string atlas =
      "Invalid texture function MAP2ATLAS syntax: atlas=u,v,u1,v1,rotate; \n rotate = 1 or 0";
  struct Case {
    const char* text;
    std::string extra;  // the word's own message, when it has one
  };
  const Case cases[] = {
      {">foo;>x", ""},
      {">Mono;>x", ""},
      {">mono;icon", ""},  // the prefix never closes
      {">", ""},
      {">mono;;>x", ""},
      {">alphadilation=abc", ""},
      {">blurx=3", ""},
      {">border=1,2>x", border},
      {">border=1,2,3,4", border},
      {">atlas=0,0,1,1;>x", atlas},
      {">atlas=0,0,1>x", atlas},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    LogCapture log;
    TextureFunctionList list("before");
    EXPECT_FALSE(list.parse(c.text));
    EXPECT_TRUE(list.name().empty());
    EXPECT_EQ(list.flags(), 0u);
    const std::string expected =
        std::string("Fail parse texture function [") + c.text + "]: Words sequence is broken";
    EXPECT_TRUE(log.has(expected)) << testing::PrintToString(log.texts());
    if (!c.extra.empty()) {
      EXPECT_TRUE(log.has(c.extra));
    }
  }
}

// Pixel (x, y) of a four-byte image: B = x, G = y, R = 7, A = 255.
void fillCoordinates(ImageBuffer& image, int w, int h) {
  ASSERT_TRUE(image.allocate(w, h, 4, 0));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* p = image.pixelAt(x, y);
      p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = 7, p[3] = 255;
    }
  }
}

TEST(TextureFunctionListTest, NoFunctionsAnswerTheSource) {
  TextureFunctionList list;
  ASSERT_TRUE(list.parse("plain"));
  ImageBuffer source, destination;
  fillCoordinates(source, 2, 2);
  EXPECT_EQ(list.apply(source, destination), &source);
  EXPECT_EQ(destination.width(), 0);
}

TEST(TextureFunctionListTest, AtlasCropsAndTransposes) {
  ImageBuffer sheet;
  fillCoordinates(sheet, 256, 128);
  TextureFunctionList list;
  ASSERT_TRUE(list.parse(">atlas=0,0,0.5,0.5,1;>sheet"));
  ImageBuffer out;
  ASSERT_EQ(list.apply(sheet, out), &out);
  ASSERT_EQ(out.width(), 64);
  ASSERT_EQ(out.height(), 128);
  ASSERT_EQ(out.bytesPerPixel(), 4);
  for (int y = 0; y < 128; ++y) {
    for (int x = 0; x < 64; ++x) {
      const uint8_t* p = out.pixelAt(x, y);
      ASSERT_EQ(p[0], y) << x << "," << y;
      ASSERT_EQ(p[1], x) << x << "," << y;
    }
  }

  ASSERT_TRUE(list.parse(">atlas=0.25,0.5,0.75,1,0;>s"));
  ImageBuffer small;
  fillCoordinates(small, 8, 4);
  // In place: the step reads a copy of what it overwrites.
  ASSERT_EQ(list.apply(small, small), &small);
  ASSERT_EQ(small.width(), 4);
  ASSERT_EQ(small.height(), 2);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(small.pixelAt(x, y)[0], 2 + x);
      EXPECT_EQ(small.pixelAt(x, y)[1], 2 + y);
    }
  }
}

TEST(TextureFunctionListTest, EmptyAtlasRectangleFails) {
  ImageBuffer image;
  fillCoordinates(image, 4, 4);
  for (const char* text : {">atlas=0.5,0,0.5,1,0;>s", ">atlas=0.1,0,0.2,1,0;>s"}) {
    SCOPED_TRACE(text);
    LogCapture log;
    TextureFunctionList list;
    ASSERT_TRUE(list.parse(text));
    ImageBuffer out;
    EXPECT_EQ(list.apply(image, out), nullptr);
    EXPECT_TRUE(log.has("Can't apply map2atlas texture function: cast failed"));
  }
}

TEST(TextureFunctionListTest, MonoKeepsTheAlpha) {
  struct Case {
    int bytes;
    uint8_t first;  // the first byte of the pixel
    uint8_t expected;
  };
  for (const Case& c : {Case{1, 40, 40}, Case{3, 40, 255}, Case{4, 40, 99}}) {
    SCOPED_TRACE(c.bytes);
    ImageBuffer image;
    ASSERT_TRUE(image.allocate(3, 2, c.bytes, 0));
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 3; ++x) {
        uint8_t* p = image.pixelAt(x, y);
        p[0] = c.first;
        if (c.bytes == 4) p[3] = 99;
      }
    }
    TextureFunctionList list;
    ASSERT_TRUE(list.parse(">mono;>m"));
    ImageBuffer out;
    ASSERT_EQ(list.apply(image, out), &out);
    ASSERT_EQ(out.bytesPerPixel(), 1);
    ASSERT_EQ(out.width(), 3);
    ASSERT_EQ(out.height(), 2);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(out.pixels()[i], c.expected);
  }
}

TEST(TextureFunctionListTest, MonoRunsBeforeClampWhateverTheTextOrder) {
  ImageBuffer image;
  ASSERT_TRUE(image.allocate(2, 2, 4, 0));
  const uint8_t alphas[4] = {10, 20, 30, 40};
  for (int i = 0; i < 4; ++i) {
    uint8_t* p = image.pixelAt(i % 2, i / 2);
    p[0] = p[1] = p[2] = 200;
    p[3] = alphas[i];
  }
  TextureFunctionList list;
  ASSERT_TRUE(list.parse(">clamp;mono;>icon"));
  ASSERT_EQ(list.apply(image, image), &image);
  ASSERT_EQ(image.bytesPerPixel(), 1);
  ASSERT_EQ(image.width(), 4);
  ASSERT_EQ(image.height(), 4);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      bool inside = x >= 1 && x <= 2 && y >= 1 && y <= 2;
      uint8_t expected = inside ? alphas[(y - 1) * 2 + (x - 1)] : 0;
      EXPECT_EQ(*image.pixelAt(x, y), expected) << x << "," << y;
    }
  }
}

// A 12 x 12 image with an opaque 10 x 10 square at (1, 1) on a transparent
// ground; the answer is the square's ring index of (x, y), -1 outside.
int squareRing(int x, int y) {
  int d = std::min(std::min(x - 1, 10 - x), std::min(y - 1, 10 - y));
  return d < 0 ? -1 : d;
}

void fillSquare(ImageBuffer& image) {
  ASSERT_TRUE(image.allocate(12, 12, 4, 0));
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 12; ++x) {
      uint8_t* p = image.pixelAt(x, y);
      p[0] = 50, p[1] = 60, p[2] = 70;
      p[3] = squareRing(x, y) >= 0 ? 255 : 0;
    }
  }
}

TEST(TextureFunctionListTest, BorderRingsFollowTheWidths) {
  struct Case {
    const char* text;
    uint8_t byRing[4];  // alpha of rings 0, 1, 2 and of everything further in
  };
  const Case cases[] = {
      // Two transparent rings, one at l = 0.5, an opaque interior.
      {">border=2,1,0,0;>logo", {0, 0, 63, 255}},
      // A two-pixel opaque outline around a transparent interior.
      {">border=0,0,2,0;>logo", {255, 255, 0, 0}},
      // Fading in over two rings: (1/3)^2 and (2/3)^2 of 255.
      {">border=0,2,0,0;>logo", {28, 113, 255, 255}},
      // Solid then fading out: 1, then (1 - 1/2)^2.
      {">border=0,0,1,1;>logo", {255, 63, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ImageBuffer image;
    fillSquare(image);
    TextureFunctionList list;
    ASSERT_TRUE(list.parse(c.text));
    ImageBuffer out;
    ASSERT_EQ(list.apply(image, out), &out);
    ASSERT_EQ(out.width(), 12);
    ASSERT_EQ(out.bytesPerPixel(), 4);
    for (int y = 0; y < 12; ++y) {
      for (int x = 0; x < 12; ++x) {
        const int ring = squareRing(x, y);
        const uint8_t expected = ring < 0 ? 0 : c.byRing[std::min(ring, 3)];
        const uint8_t* p = out.pixelAt(x, y);
        ASSERT_EQ(p[3], expected) << x << "," << y;
        ASSERT_EQ(p[0], 50);
        ASSERT_EQ(p[2], 70);
      }
    }
  }
}

TEST(TextureFunctionListTest, BorderOnImageWithoutAlphaFails) {
  ImageBuffer image;
  ASSERT_TRUE(image.allocate(4, 4, 3, 0));
  LogCapture log;
  TextureFunctionList list;
  ASSERT_TRUE(list.parse(">border=1,1,1,1;>x"));
  ImageBuffer out;
  EXPECT_EQ(list.apply(image, out), nullptr);
  EXPECT_TRUE(log.has("Can't apply border texture function: cast failed"));
}

// The weights of a blur of `radius`: 2m + 1 taps with m = radius / 2, tap j
// weighing exp(-0.5 (3j / m)^2), normalised.
std::vector<double> blurWeights(int radius) {
  const int m = radius / 2;
  std::vector<double> w;
  double sum = 0.0;
  for (int j = -m; j <= m; ++j) {
    double v = std::exp(-0.5 * std::pow(3.0 * j / m, 2.0));
    w.push_back(v);
    sum += v;
  }
  for (double& v : w) v /= sum;
  return w;
}

TEST(TextureFunctionListTest, BlurXUsesTheAlgorithmKernel) {
  // A one-channel row with one bright pixel: the row shows the kernel.
  ImageBuffer image;
  ASSERT_TRUE(image.allocate(9, 2, 1, 0));
  *image.pixelAt(4, 0) = 200;
  *image.pixelAt(4, 1) = 100;
  TextureFunctionList list;
  ASSERT_TRUE(list.parse(">blurx=5;>img"));
  ImageBuffer out;
  ASSERT_EQ(list.apply(image, out), &out);
  const std::vector<double> w = blurWeights(5);
  ASSERT_EQ(w.size(), 5u);
  // exp(-4.5) at the outer taps: one grey level survives there, where a
  // kernel of exp(-18) would leave nothing.
  EXPECT_NEAR(w[0] / w[2], std::exp(-4.5), 1e-12);
  EXPECT_NEAR(w[1] / w[2], std::exp(-1.125), 1e-12);
  for (int row = 0; row < 2; ++row) {
    const double peak = row == 0 ? 200.0 : 100.0;
    for (int x = 0; x < 9; ++x) {
      const int offset = x - 4;
      const int expected = std::abs(offset) <= 2 ? int(peak * w[size_t(offset + 2)]) : 0;
      EXPECT_EQ(*out.pixelAt(x, row), expected) << x << "," << row;
    }
  }
  EXPECT_EQ(*out.pixelAt(2, 0), 1);
}

TEST(TextureFunctionListTest, BlurYClampsAtTheEdgesOnEveryChannel) {
  ImageBuffer image;
  ASSERT_TRUE(image.allocate(1, 6, 4, 0));
  uint8_t* top = image.pixelAt(0, 0);
  top[0] = 100, top[1] = 150, top[2] = 200, top[3] = 250;
  TextureFunctionList list;
  ASSERT_TRUE(list.parse(">blury=4;>img"));
  ASSERT_EQ(list.apply(image, image), &image);
  const std::vector<double> w = blurWeights(4);
  // Row 0 reads the top pixel through its own tap and the two clamped taps
  // above it; row 2 reaches it only through its outermost tap.
  const double reach[6] = {w[0] + w[1] + w[2], w[0] + w[1], w[0], 0, 0, 0};
  for (int y = 0; y < 6; ++y) {
    for (int ch = 0; ch < 4; ++ch) {
      const double value = double(100 + 50 * ch) * reach[y];
      EXPECT_EQ(image.pixelAt(0, y)[ch], int(value)) << y << "," << ch;
    }
  }
}

TEST(TextureFunctionListTest, BlurBelowTwoCopies) {
  ImageBuffer image;
  fillCoordinates(image, 5, 3);
  TextureFunctionList list;
  ASSERT_TRUE(list.parse(">blurx=1;blury=-4;>img"));
  ImageBuffer out;
  ASSERT_EQ(list.apply(image, out), &out);
  ASSERT_EQ(out.size(), image.size());
  EXPECT_EQ(std::vector<uint8_t>(out.pixels(), out.pixels() + out.size()),
            std::vector<uint8_t>(image.pixels(), image.pixels() + image.size()));
}

class MaskImages : public TextureFunctionImageSource {
 public:
  MaskImages() { TextureFunctionList::setImageSource(this); }
  ~MaskImages() override { TextureFunctionList::setImageSource(nullptr); }
  const ImageBuffer* dilationMask(const std::string& name) override {
    asked.push_back(name);
    auto it = masks.find(name);
    return it == masks.end() ? nullptr : &it->second;
  }
  std::map<std::string, ImageBuffer> masks;
  std::vector<std::string> asked;
};

TEST(TextureFunctionListTest, AlphaDilationGrowsByTheMask) {
  MaskImages images;
  ImageBuffer& mask = images.masks["halo"];
  ASSERT_TRUE(mask.allocate(3, 1, 1, 0));
  mask.pixels()[0] = 10, mask.pixels()[1] = 0, mask.pixels()[2] = 30;
  ImageBuffer image;
  ASSERT_TRUE(image.allocate(3, 1, 4, 0));
  uint8_t* middle = image.pixelAt(1, 0);
  middle[0] = 1, middle[1] = 2, middle[2] = 3, middle[3] = 200;

  TextureFunctionList list;
  ASSERT_TRUE(list.parse(">alphadilation=halo;>spot"));
  ImageBuffer out;
  ASSERT_EQ(list.apply(image, out), &out);
  EXPECT_EQ(images.asked, std::vector<std::string>{"halo"});
  ASSERT_EQ(out.width(), 6);
  ASSERT_EQ(out.height(), 2);
  // The input sits at (1, 0); its alpha above 5 became 255. A transparent
  // pixel takes the mask value of the last window tap that sees alpha.
  const uint8_t expected[2][6] = {{0, 30, 255, 10, 0, 0}, {0, 30, 0, 10, 0, 0}};
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 6; ++x) EXPECT_EQ(out.pixelAt(x, y)[3], expected[y][x]) << x << "," << y;
  }
  EXPECT_EQ(out.pixelAt(2, 0)[0], 1);
  EXPECT_EQ(out.pixelAt(2, 0)[2], 3);
  EXPECT_EQ(out.pixelAt(1, 0)[0], 0);
}

TEST(TextureFunctionListTest, AlphaDilationWithoutMaskKeepsTheImage) {
  MaskImages images;
  ImageBuffer image;
  fillCoordinates(image, 3, 2);
  LogCapture log;
  TextureFunctionList list;
  ASSERT_TRUE(list.parse(">alphadilation=missing;>spot"));
  ImageBuffer out;
  ASSERT_EQ(list.apply(image, out), &out);
  EXPECT_TRUE(log.has("Required dilation mask image missing"));
  ASSERT_EQ(out.width(), 3);
  EXPECT_EQ(std::vector<uint8_t>(out.pixels(), out.pixels() + out.size()),
            std::vector<uint8_t>(image.pixels(), image.pixels() + image.size()));
}

TEST(TextureFunctionListTest, FailedStepStopsTheChain) {
  // The atlas is empty, so nothing after it runs and the answer is none.
  ImageBuffer image;
  fillCoordinates(image, 4, 4);
  LogCapture log;
  TextureFunctionList list;
  ASSERT_TRUE(list.parse(">atlas=1,1,1,1,0;blurx=3;>s"));
  ImageBuffer out;
  EXPECT_EQ(list.apply(image, out), nullptr);
  EXPECT_EQ(log.count("Can't apply map2atlas texture function: cast failed"), 1);
  EXPECT_FALSE(log.contains("blurX"));
}

TEST(TextureFunctionListTest, FiltersTooCostlyToRunAreRefused) {
  // Content may ask for a radius or a mask that would keep the loader busy
  // for minutes; such a step fails at once instead.
  ImageBuffer large;
  ASSERT_TRUE(large.allocate(2048, 2048, 4, 0));
  {
    LogCapture log;
    TextureFunctionList list;
    ASSERT_TRUE(list.parse(">blury=1024;>big"));
    ImageBuffer out;
    EXPECT_EQ(list.apply(large, out), nullptr);
    EXPECT_TRUE(log.has("Can't apply blurY texture function: cast failed"));
  }
  MaskImages images;
  ASSERT_TRUE(images.masks["wide"].allocate(300, 300, 1, 1));
  ImageBuffer image;
  ASSERT_TRUE(image.allocate(200, 200, 4, 0));
  LogCapture log;
  TextureFunctionList list;
  ASSERT_TRUE(list.parse(">alphadilation=wide;>spot"));
  ImageBuffer out;
  EXPECT_EQ(list.apply(image, out), nullptr);
  EXPECT_TRUE(log.has("Can't apply alphaDilation texture function: cast failed"));
}

}  // namespace
