// The rectangles of the intersection helper: their set-up from an interface
// item with margins, and the box test of two rectangles, whose boxes take the
// full width and height as half sizes.
#include <gtest/gtest.h>

#include <ostream>

#include "objects/intersection_helper.h"
#include "render/still_frame_services.h"
#include "tests/support/test_support.h"

namespace {

// An interface item as the helper reads it: its rectangle and angle.
class PlacedItem : public StillFrameItemView {
 public:
  const char* itemName() const override { return "placed"; }
  void itemRect(float& x, float& y, float& w, float& h) const override {
    x = left, y = top, w = width, h = height;
  }
  void setItemRect(float x, float y, float w, float h) override {
    left = x, top = y, width = w, height = h;
  }
  float itemAngle() const override { return angle; }
  void setItemColour(float, float, float, float) override {}
  void setItemOrder(int32_t) override {}
  bool setItemImage(const char*) override { return false; }
  uint32_t itemSourceFlags() const override { return 0; }
  void setItemSourceFlags(uint32_t) override {}

  float left = 0.0f, top = 0.0f, width = 0.0f, height = 0.0f, angle = 0.0f;
};

IntersectionHelperData2D rect(float x, float y, float w, float h, float angle = 0.0f) {
  IntersectionHelperData2D r;
  r.x = x, r.y = y, r.width = w, r.height = h, r.angle = angle;
  return r;
}

struct RectPairCase {
  const char* name;
  IntersectionHelperData2D box1;
  IntersectionHelperData2D box2;
  bool overlap;
};

void PrintTo(const RectPairCase& c, std::ostream* out) { *out << c.name; }

class IntersectionHelperPairs : public ::testing::TestWithParam<RectPairCase> {};

TEST_P(IntersectionHelperPairs, TestBox2BoxAnswersTheBoxTest) {
  const RectPairCase& c = GetParam();
  IntersectionHelper helper;
  helper.box1 = c.box1;
  helper.box2 = c.box2;
  EXPECT_EQ(c.overlap, helper.testBox2Box());
  // The test is the same whichever rectangle is asked.
  std::swap(helper.box1, helper.box2);
  EXPECT_EQ(c.overlap, helper.testBox2Box());
}

INSTANTIATE_TEST_SUITE_P(
    Rectangles, IntersectionHelperPairs,
    ::testing::Values(
        // Centres 25 apart, half widths 10 each.
        RectPairCase{"apart_along_x", rect(0, 0, 10, 10), rect(25, 0, 10, 10), false},
        // 10 <= 20: the boxes overlap although the rectangles do not touch.
        RectPairCase{"boxes_overlap_along_x", rect(0, 0, 10, 10), rect(15, 0, 10, 10), true},
        RectPairCase{"touching_boxes", rect(0, 0, 10, 10), rect(20, 0, 10, 10), true},
        RectPairCase{"just_apart", rect(0, 0, 10, 10), rect(20.01f, 0, 10, 10), false},
        RectPairCase{"apart_along_y", rect(0, 0, 10, 10), rect(0, 25, 10, 10), false},
        RectPairCase{"overlap_along_y", rect(0, 0, 10, 10), rect(0, -15, 10, 10), true},
        RectPairCase{"apart_on_the_diagonal", rect(0, 0, 10, 10), rect(21, 21, 10, 10), false},
        // The centre of the first rectangle is its middle, not its corner:
        // (0, 0, 30, 2) centres its box at 15, reaching from -15 to 45 along x.
        RectPairCase{"wide_reaches_right", rect(0, 0, 30, 2), rect(44, 0, 2, 2), true},
        RectPairCase{"wide_not_left", rect(0, 0, 30, 2), rect(-30, 0, 2, 2), false},
        // Turned by 45 degrees a square's box reaches 10·√2 along x: centres
        // 23 apart overlap (23 < 10 + 14.14), unturned they do not (23 > 20).
        RectPairCase{"turned_45_reaches_further", rect(0, 0, 10, 10), rect(23, 0, 10, 10, 45),
                     true},
        RectPairCase{"unturned_same_place", rect(0, 0, 10, 10), rect(23, 0, 10, 10), false},
        RectPairCase{"turned_45_still_apart", rect(0, 0, 10, 10), rect(25, 0, 10, 10, 45), false},
        // Two flat bars 10 apart: side by side they miss, one upright they cross.
        RectPairCase{"flat_bars_apart", rect(0, 0, 20, 2), rect(0, 10, 20, 2), false},
        RectPairCase{"upright_bar_crosses", rect(0, 0, 20, 2), rect(0, 10, 20, 2, 90), true},
        RectPairCase{"upright_the_other_way", rect(0, 0, 20, 2), rect(0, 10, 20, 2, -90), true},
        // Rectangles without size are points in the plane; the depth of 1
        // never separates them.
        RectPairCase{"same_point", rect(5, 5, 0, 0), rect(5, 5, 0, 0), true},
        RectPairCase{"distinct_points", rect(0, 0, 0, 0), rect(1, 0, 0, 0), false}),
    [](const ::testing::TestParamInfo<RectPairCase>& info) {
      return std::string(info.param.name);
    });

TEST(IntersectionHelper, StartsZeroed) {
  IntersectionHelper helper{};
  for (const IntersectionHelperData2D* r : {&helper.box1, &helper.box2}) {
    EXPECT_EQ(0.0f, r->x);
    EXPECT_EQ(0.0f, r->y);
    EXPECT_EQ(0.0f, r->width);
    EXPECT_EQ(0.0f, r->height);
    EXPECT_EQ(0.0f, r->angle);
  }
}

struct SetupCase {
  const char* name;
  float a, b;
  IntersectionHelperData2D expected;
};

void PrintTo(const SetupCase& c, std::ostream* out) { *out << c.name; }

class IntersectionHelperSetup : public ::testing::TestWithParam<SetupCase> {};

// The item at (100, 50), size (20, 10), turned by 30 degrees.
TEST_P(IntersectionHelperSetup, TakesTheItemsPlacementWithMargins) {
  const SetupCase& c = GetParam();
  PlacedItem item;
  item.setItemRect(100, 50, 20, 10);
  item.angle = 30;
  IntersectionHelperData2D r = rect(1, 2, 3, 4, 5);
  LogCapture log;
  EXPECT_TRUE(r.setup(&item, c.a, c.b));
  EXPECT_FLOAT_EQ(c.expected.x, r.x);
  EXPECT_FLOAT_EQ(c.expected.y, r.y);
  EXPECT_FLOAT_EQ(c.expected.width, r.width);
  EXPECT_FLOAT_EQ(c.expected.height, r.height);
  EXPECT_FLOAT_EQ(c.expected.angle, r.angle);
  EXPECT_TRUE(log.messages().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Margins, IntersectionHelperSetup,
    ::testing::Values(SetupCase{"widened", 5, 2, rect(95, 48, 30, 14, 30)},
                      SetupCase{"as_is", 0, 0, rect(100, 50, 20, 10, 30)},
                      SetupCase{"narrowed", -5, -2, rect(105, 52, 10, 6, 30)},
                      SetupCase{"only_across", 3, 0, rect(97, 50, 26, 10, 30)}),
    [](const ::testing::TestParamInfo<SetupCase>& info) { return std::string(info.param.name); });

TEST(IntersectionHelper, SetupWithoutAnItemIsRefusedAndChangesNothing) {
  IntersectionHelperData2D r = rect(1, 2, 3, 4, 5);
  LogCapture log;
  EXPECT_FALSE(r.setup(nullptr, 5, 2));
  EXPECT_EQ(1, log.count("Can't setup intersection helper: object pointer nul or invalid"));
  ASSERT_EQ(1u, log.messages().size());
  EXPECT_EQ(LOG_ERROR, log.messages()[0].level);
  EXPECT_EQ(1.0f, r.x);
  EXPECT_EQ(2.0f, r.y);
  EXPECT_EQ(3.0f, r.width);
  EXPECT_EQ(4.0f, r.height);
  EXPECT_EQ(5.0f, r.angle);
}

// A rectangle taken from an item with a margin reaches items the bare one
// misses: centres 24 apart, the bare boxes reach 10 + 10; a margin of 3
// makes the item 6 wider and its box reach 16.
TEST(IntersectionHelper, AMarginWidensTheTest) {
  PlacedItem dragged;
  dragged.setItemRect(0, 0, 10, 10);
  IntersectionHelper helper;
  helper.box2 = rect(24, 0, 10, 10);
  ASSERT_TRUE(helper.box1.setup(&dragged, 0, 0));
  EXPECT_FALSE(helper.testBox2Box());
  ASSERT_TRUE(helper.box1.setup(&dragged, 3, 0));
  EXPECT_TRUE(helper.testBox2Box());
}

}  // namespace
