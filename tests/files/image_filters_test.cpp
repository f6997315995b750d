// The image filters: the Gaussian kernel, the blur passes, outline marking,
// the alpha ramp and the alpha dilation.
#include <gtest/gtest.h>

#include <numeric>

#include "files/image_buffer.h"
#include "tests/files/image_test_util.h"

using imagetest::Bytes;
using imagetest::fill;

namespace {

// An 8 x 8 four-byte image whose alpha is 255 on the square from (1, 1) to
// (side, side) and 0 elsewhere.
void square(ImageBuffer& image, int side) {
  fill(image, 8, 8, 4, [side](int x, int y, int c) {
    bool in = x >= 1 && y >= 1 && x <= side && y <= side;
    return uint8_t(c == 3 ? (in ? 255 : 0) : 17);
  });
}

// Distance of (x, y) from the edge of the square from (1, 1) to (6, 6): 0 for
// the outer ring, 1 for the next, ...; -1 outside.
int ring(int x, int y) {
  if (x < 1 || y < 1 || x > 6 || y > 6) return -1;
  return std::min(std::min(x - 1, 6 - x), std::min(y - 1, 6 - y));
}

}  // namespace

TEST(GaussianKernel, TapsAndNormalisation) {
  EXPECT_EQ(std::vector<double>{1.0}, GaussianKernel::build(1));
  EXPECT_TRUE(GaussianKernel::build(0).empty());
  auto three = GaussianKernel::build(3);
  ASSERT_EQ(3u, three.size());
  EXPECT_NEAR(0.010868, three[0], 1e-6);
  EXPECT_NEAR(0.978265, three[1], 1e-6);
  EXPECT_NEAR(0.010868, three[2], 1e-6);
  auto seven = GaussianKernel::build(7);
  ASSERT_EQ(7u, seven.size());
  EXPECT_NEAR(1.0, std::accumulate(seven.begin(), seven.end(), 0.0), 1e-12);
  for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(seven[i], seven[6 - i]);
  // An even count reaches as far as the odd one above it.
  EXPECT_EQ(GaussianKernel::build(5), GaussianKernel::build(4));
}

TEST(ImageBlur, OneTapCopies) {
  ImageBuffer image, out;
  fill(image, 5, 3, 4, imagetest::pattern);
  out.allocate(5, 3, 4);
  ASSERT_TRUE(image.blurX(out, 1));
  EXPECT_EQ(imagetest::pixelBytes(image), imagetest::pixelBytes(out));
  ASSERT_TRUE(image.blurY(out, 1));
  EXPECT_EQ(imagetest::pixelBytes(image), imagetest::pixelBytes(out));
}

TEST(ImageBlur, ThreeTapsAlongEachAxisClampAtTheEdges) {
  // One bright value at position 0 and one at position 3 of a line of 5.
  const Bytes line = {255, 0, 0, 255, 0};
  const Bytes expected = {252, 2, 2, 249, 2};  // truncated sums
  for (bool vertical : {false, true}) {
    ImageBuffer image, out;
    int w = vertical ? 1 : 5, h = vertical ? 5 : 1;
    fill(image, w, h, 1, [&](int x, int y, int) { return line[vertical ? y : x]; });
    out.allocate(w, h, 1);
    ASSERT_TRUE(vertical ? image.blurY(out, 3) : image.blurX(out, 3));
    EXPECT_EQ(expected, imagetest::pixelBytes(out)) << vertical;
  }
}

TEST(ImageBlur, RefusesAnOutputOfAnotherFormatOrNoTaps) {
  ImageBuffer image, other;
  image.allocate(4, 4, 4, 0);
  other.allocate(4, 4, 3);
  EXPECT_FALSE(image.blurX(other, 3));
  other.allocate(4, 4, 4);
  EXPECT_FALSE(image.blurY(other, 0));
}

TEST(ImageOutline, MarksTheInsidePixelsNextToTheOutside) {
  ImageBuffer shape, mask;
  square(shape, 6);
  shape.thresholdAlpha();
  ASSERT_TRUE(shape.extractAlpha(mask));
  ASSERT_TRUE(mask.markOutline(shape, 9, 0));
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      int r = ring(x, y);
      EXPECT_EQ(r < 0 ? 0 : (r == 0 ? 9 : 1), mask.pixelAt(x, y)[0]) << x << "," << y;
    }
  }
  // With another background, a shape that fills the image is outlined at the
  // image's border only.
  ImageBuffer full, fullMask;
  fill(full, 4, 4, 1, [](int, int, int) { return uint8_t(1); });
  fullMask.allocate(4, 4, 1, 0);
  ASSERT_TRUE(fullMask.markOutline(full, 7, 5));
  EXPECT_EQ(0, fullMask.pixelAt(1, 1)[0]);
  EXPECT_EQ(7, fullMask.pixelAt(0, 2)[0]);
  EXPECT_EQ(7, fullMask.pixelAt(3, 3)[0]);
}

TEST(ImageAlphaRamp, RingsTakeTheLevelsOfTheirSteps) {
  struct Case {
    float a, b, c, d;
    std::vector<int> byRing;  // alpha of rings 0, 1, 2 (the centre)
  } cases[] = {
      {0, 2, 0, 0, {28, 113, 255}},  // rise over two rings, the rest solid
      {0, 1, 1, 0, {63, 255, 0}},    // rise, hold, then the rest cleared
      {1, 1, 0, 0, {0, 63, 255}},    // one ring of offset first
      {0, 0, 0, 2, {113, 28, 0}},    // falling: (1 - 1/3)^2 and (1 - 2/3)^2
  };
  for (const Case& c : cases) {
    ImageBuffer image, out;
    square(image, 6);
    ASSERT_TRUE(image.alphaRamp(c.a, c.b, c.c, c.d, out));
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        int r = ring(x, y);
        int want = r < 0 ? 0 : c.byRing[size_t(r)];
        EXPECT_EQ(want, out.pixelAt(x, y)[3]) << c.a << " " << c.b << " " << c.c << " " << c.d
                                              << " at " << x << "," << y;
        EXPECT_EQ(17, out.pixelAt(x, y)[0]);
      }
    }
  }
}

TEST(ImageAlphaRamp, HugeParametersEndWhenNoInsideIsLeft) {
  ImageBuffer image, out;
  square(image, 6);
  ASSERT_TRUE(image.alphaRamp(1e9f, 0, 0, 0, out));
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) EXPECT_EQ(0, out.pixelAt(x, y)[3]);
  }
  ASSERT_TRUE(image.alphaRamp(0, 1e9f, 0, 0, out));
  // The first ring takes trunc((1 / 1e9)^2 * 255) = 0; from then on the
  // background is 5 and no further ring is found: the inside stays solid.
  EXPECT_EQ(0, out.pixelAt(1, 1)[3]);
  EXPECT_EQ(255, out.pixelAt(2, 2)[3]);
}

TEST(ImageDilate, SpreadsKernelValuesAroundOpaquePixels) {
  ImageBuffer image, kernel, out;
  fill(image, 3, 3, 4, [](int x, int y, int c) {
    return uint8_t(c == 3 ? (x == 1 && y == 1 ? 255 : 0) : 50);
  });
  // A cross of 200 in a 3 x 3 kernel.
  fill(kernel, 3, 3, 1, [](int x, int y, int) { return uint8_t(x == 1 || y == 1 ? 200 : 0); });
  ASSERT_TRUE(image.dilateAlpha(kernel, out));
  ASSERT_EQ(6, out.width());
  ASSERT_EQ(6, out.height());
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 6; ++x) {
      int want = 0;
      if (x == 2 && y == 2) {
        want = 255;
      } else if ((x == 2 && y >= 1 && y <= 3) || (y == 2 && x >= 1 && x <= 3)) {
        want = 200;
      }
      EXPECT_EQ(want, out.pixelAt(x, y)[3]) << x << "," << y;
    }
  }
  EXPECT_EQ(50, out.pixelAt(2, 2)[0]);
  ImageBuffer three;
  three.allocate(2, 2, 3, 0);
  EXPECT_FALSE(three.dilateAlpha(kernel, out));
}
