// The walk over an interface item's mask that finds where its opaque area
// ends.
#include "ui/item_mask.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

TEST(ItemMask, WalksToTheFirstTexelThatIsNotOpaque) {
  // An item at (100, 50), 40 x 20 units, with 4 x 2 texels of 10 units.
  ItemMask mask;
  ASSERT_TRUE(mask.assign(4, 2,
                          {0, 200, 200, 0,  //
                           0, 200, 200, 200},
                          100));
  struct Case {
    int axis, step;
    float along, other;
    bool found;
    float edge;  // `other` afterwards
  };
  const Case cases[] = {
      {0, +1, 125, 55, true, 130},  // right along row 0: texel 3 is clear
      {0, -1, 125, 55, true, 100},  // left along row 0: texel 0 is clear
      {0, +1, 125, 65, false, 65},  // row 1 stays opaque to the item's end
      {0, +1, 105, 55, true, 100},  // a clear start is its own edge
      {0, +1, 139.9f, 65, false, 65}, {0, +1, 95, 55, false, 55},  // left of the item
      {0, +1, 125, 70, false, 70},                                 // below it
      {1, +1, 55, 135, true, 50},    // down column 3 from a clear start
      {1, -1, 65, 135, true, 50},    // up column 3: row 0 is clear
      {1, +1, 55, 115, false, 115},  // column 1 is opaque throughout
      {1, -1, 65, 125, false, 125},   {0, 0, 125, 55, false, 55},  // no direction
      {0, +1, NAN, 55, false, 55},    {1, +1, 1e30f, 115, false, 115},
  };
  for (const Case& c : cases) {
    float other = c.other;
    EXPECT_EQ(c.found, findMaskEdge(mask, 100, 50, 40, 20, c.axis, c.step, c.along, other))
        << c.axis << " " << c.step << " " << c.along << " " << c.other;
    EXPECT_EQ(c.edge, other) << c.axis << " " << c.step << " " << c.along << " " << c.other;
  }
}

TEST(ItemMask, NoSizeNoEdges) {
  ItemMask mask;
  ASSERT_TRUE(mask.assign(2, 1, {0, 0}, 0));
  float other = 5;
  EXPECT_FALSE(findMaskEdge(mask, 0, 0, 0, 10, 0, 1, 1, other));
  EXPECT_FALSE(findMaskEdge(mask, 0, 0, 10, -1, 0, 1, 1, other));
  EXPECT_TRUE(findMaskEdge(mask, 0, 0, 10, 10, 0, 1, 1, other));

  // Texels that do not fill the size leave no mask at all.
  EXPECT_FALSE(mask.assign(3, 3, {1, 2, 3}, 0));
  EXPECT_TRUE(mask.empty());
  other = 5;
  EXPECT_FALSE(findMaskEdge(mask, 0, 0, 10, 10, 0, 1, 1, other));
  EXPECT_FALSE(ItemMask().assign(-2, -3, {}, 0));
}

TEST(ItemMask, AnyWalkEndsOnAClearTexelOfTheItem) {
  std::mt19937 random(20);
  auto uniform = [&](float lo, float hi) {
    return std::uniform_real_distribution<float>(lo, hi)(random);
  };
  int found = 0;
  for (int i = 0; i < 3000; ++i) {
    const int32_t w = int32_t(random() % 9), h = int32_t(random() % 9);
    std::vector<uint8_t> texels(size_t(w * h));
    for (uint8_t& t : texels) t = uint8_t(random() % 3 * 100);
    ItemMask mask;
    mask.assign(w, h, texels, 100);
    const float x = uniform(-50, 50), y = uniform(-50, 50);
    const float iw = uniform(-5, 80), ih = uniform(-5, 80);
    const int axis = int(random() % 2);
    const int step = random() % 2 ? 1 : -1;
    // Mostly on the item, sometimes just off it.
    const float px = x + iw * uniform(-0.2f, 1.2f), py = y + ih * uniform(-0.2f, 1.2f);
    const float along = axis == 0 ? px : py, across = axis == 0 ? py : px;
    float other = across;
    if (!findMaskEdge(mask, x, y, iw, ih, axis, step, along, other)) {
      EXPECT_EQ(across, other);
      continue;
    }
    ++found;
    // The edge is a texel's start on the item, on the walk's line.
    const float start = axis == 0 ? x : y;
    const float size = axis == 0 ? iw : ih;
    const int32_t count = axis == 0 ? w : h;
    const double index = (double(other) - start) / (size / count);
    ASSERT_NEAR(std::round(index), index, 1e-3) << i;
    ASSERT_GE(std::lround(index), 0) << i;
    ASSERT_LT(std::lround(index), count) << i;
    const int32_t edge = int32_t(std::lround(index));
    const int32_t u = axis == 0 ? edge : int32_t(std::floor((across - x) / (iw / w)));
    const int32_t v = axis == 1 ? edge : int32_t(std::floor((across - y) / (ih / h)));
    EXPECT_LE(mask.at(u, v), 100) << i;
  }
  EXPECT_GT(found, 500);  // the loop does exercise the walk
}

}  // namespace
