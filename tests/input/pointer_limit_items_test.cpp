// The pointer's limit items: confinement to an item's mask, the dial of a
// rotation-limit item, and what setting, clearing, losing and resetting the
// items does.
#include "input/pointer_limit_items.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "input/input_setup.h"
#include "tests/input/test_limit_items.h"
#include "tests/support/test_support.h"

namespace {

// The dial's quarter turn in degrees: its truncated 1.57075 radians, a
// little short of 90.
const double kQuarterTurn = double(1.57075f) * 180.0 * 0.31830988618380013;

class PointerLimitTest : public ::testing::Test {
 protected:
  PointerLimitTest() {
    placement.setRegistry(&registry);
    pointer.setServices(nullptr, &placement);
    log.clear();  // what the setup said about the mouse speed
  }

  // The pointer at (px, py) with the box (-5, -5, 5, 5) around it, limited
  // by `item`.
  void limitBy(PointerLimitItem& item, float px, float py) {
    pointer.x = px;
    pointer.y = py;
    pointer.setLimitItem(&item);
    pointer.setLimits(-5.0f, -5.0f, 5.0f, 5.0f);
  }

  float distanceFrom(float cx, float cy) const {
    return std::hypot(pointer.x - cx, pointer.y - cy);
  }

  LogCapture log;
  TestLimitRegistry registry;
  PointerLimitPlacement placement;
  InputSetup setup;
  InputVirtualPointer pointer{&setup};
};

TEST_F(PointerLimitTest, TheBoxStaysInsideTheOpaqueArea) {
  // A 100-unit item whose mask is opaque on [102, 198) both ways.
  TestLimitItem& item = registry.add("Frame", 100, 100, 100, 100);
  item.areaLeft = item.areaTop = 102;
  item.areaRight = item.areaBottom = 198;
  struct Case {
    float fromX, fromY, toX, toY;
    float x, y;  // where the pointer ends
  };
  const Case cases[] = {
      {150, 150, 160, 170, 160, 170},  // well inside: both axes move
      {190, 150, 196, 160, 190, 160},  // the right edge would pass the area: only y moves
      {150, 190, 160, 196, 160, 190},  // the bottom edge would pass it: only x moves
      {150, 150, 104, 150, 150, 150},  // the left edge would reach the transparent frame
      {150, 150, 107, 107, 107, 107},  // the box just fits in the corner
      {150, 150, 500, 600, 500, 600},  // beyond the item no probe finds an edge
  };
  for (const Case& c : cases) {
    limitBy(item, c.fromX, c.fromY);
    pointer.set(c.toX, c.toY);
    EXPECT_EQ(c.x, pointer.x) << c.toX << "," << c.toY;
    EXPECT_EQ(c.y, pointer.y) << c.toX << "," << c.toY;
  }
  EXPECT_TRUE(log.messages().empty());
}

TEST_F(PointerLimitTest, EightProbesFromTheRequestedPoint) {
  TestLimitItem& item = registry.add("frame", 0, 0, 300, 300);
  limitBy(item, 100, 100);
  pointer.setLimits(-4.0f, -3.0f, 6.0f, 7.0f);
  pointer.set(120, 130);
  struct Expected {
    int axis, step;
    float along, other;
  };
  const Expected expected[] = {
      {PointerLimitItem::kHorizontal, -1, 120, 127}, {PointerLimitItem::kHorizontal, +1, 120, 127},
      {PointerLimitItem::kHorizontal, -1, 120, 137}, {PointerLimitItem::kHorizontal, +1, 120, 137},
      {PointerLimitItem::kVertical, -1, 130, 116},   {PointerLimitItem::kVertical, +1, 130, 116},
      {PointerLimitItem::kVertical, -1, 130, 126},   {PointerLimitItem::kVertical, +1, 130, 126},
  };
  ASSERT_EQ(std::size(expected), item.probes.size());
  for (size_t i = 0; i < item.probes.size(); ++i) {
    EXPECT_EQ(expected[i].axis, item.probes[i].axis) << i;
    EXPECT_EQ(expected[i].step, item.probes[i].step) << i;
    EXPECT_EQ(expected[i].along, item.probes[i].along) << i;
    EXPECT_EQ(expected[i].other, item.probes[i].other) << i;
  }
}

TEST_F(PointerLimitTest, WithoutEdgesThePointerIsBoundedTo0To2000) {
  // Opaque everywhere: every walk leaves the item, so no edge is found.
  TestLimitItem& item = registry.add("open", 0, 0, 3000, 3000);
  struct Case {
    float toX, toY;
    float x, y;
  };
  const Case cases[] = {
      {1995, 1995, 1995, 1995},  // the box reaches 2000 exactly
      {1996, 50, 1000, 50},      // past 2000 on x only
      {50, 4, 50, 1000},         // past 0 on y only
      {5, 5, 5, 5},
      {-100, 2500, 1000, 1000},  // past both
  };
  for (const Case& c : cases) {
    limitBy(item, 1000, 1000);
    pointer.set(c.toX, c.toY);
    EXPECT_EQ(c.x, pointer.x) << c.toX << "," << c.toY;
    EXPECT_EQ(c.y, pointer.y) << c.toX << "," << c.toY;
  }
}

TEST_F(PointerLimitTest, AVanishedLimitItemIsReportedOnceAndForgotten) {
  TestLimitItem& item = registry.add("gone", 0, 0, 300, 300);
  limitBy(item, 150, 150);
  registry.remove("gone");

  pointer.set(160, 170);
  EXPECT_EQ(150.0f, pointer.x);  // this request leaves the pointer where it was
  EXPECT_EQ(150.0f, pointer.y);
  EXPECT_TRUE(pointer.limitItem.empty());
  // The next request has no item: the extent now acts as plain bounds.
  pointer.set(300, -20);
  EXPECT_EQ(5.0f, pointer.x);
  EXPECT_EQ(-5.0f, pointer.y);
  EXPECT_EQ(1, log.count("Can't find pointer limit SF [gone], discard pointer limit"));
  EXPECT_EQ(1u, log.messages().size());
}

TEST_F(PointerLimitTest, ItemsAreFoundWithoutRegardToCase) {
  TestLimitItem& item = registry.add("Frame", 0, 0, 300, 300);
  limitBy(item, 150, 150);
  item.name = "FRAME";
  pointer.set(160, 170);
  EXPECT_EQ(160.0f, pointer.x);
  EXPECT_EQ("Frame", pointer.limitItem);
}

TEST_F(PointerLimitTest, LimitItemNamesAreCutTo127AndNilRemovesTheItem) {
  TestLimitItem& item = registry.add(std::string(200, 'n'), 0, 0, 300, 300);
  pointer.setLimitItem(&item);
  EXPECT_EQ(std::string(127, 'n'), pointer.limitItem);
  pointer.setLimitItem(nullptr);
  EXPECT_TRUE(pointer.limitItem.empty());
}

TEST_F(PointerLimitTest, ARotationLimitKeepsThePointerOnItsCircle) {
  // Centre (150, 150); the pointer starts 50 units to its right.
  TestLimitItem& dial = registry.add("dial", 100, 100, 100, 100);
  pointer.x = 200;
  pointer.y = 150;
  pointer.setRotationLimitItem(&dial);
  EXPECT_EQ(PointerLimitItem::kRotationLimitMark, dial.flags);
  EXPECT_EQ(200.0f, pointer.minX);  // the pivot
  EXPECT_EQ(150.0f, pointer.minY);
  EXPECT_EQ(0.0f, pointer.maxX);  // the item's angle at that moment

  const float requests[][2] = {{400, 150}, {150, 900}, {10, 20}, {151, 149}, {-300, 700}};
  for (const auto& r : requests) {
    pointer.set(r[0], r[1]);
    EXPECT_NEAR(50.0, distanceFrom(150, 150), 1e-3) << r[0] << "," << r[1];
    // The pointer lies in the direction of the request.
    const double cross =
        double(pointer.x - 150) * (r[1] - 150) - double(pointer.y - 150) * (r[0] - 150);
    EXPECT_NEAR(0.0, cross / std::hypot(r[0] - 150.0, r[1] - 150.0), 1e-2);
  }

  // From the far side the item turns by the dial's half turn.
  pointer.set(100, 150);
  EXPECT_EQ(100.0f, pointer.x);
  EXPECT_EQ(150.0f, pointer.y);
  EXPECT_NEAR(-2.0 * kQuarterTurn, dial.angle, 1e-4);
  EXPECT_NEAR(-179.997, dial.angle, 3e-3);
  // Straight above the centre is a quarter turn back (y grows downwards).
  pointer.set(150, 20);
  EXPECT_NEAR(-kQuarterTurn, dial.angle, 1e-4);
  // A request at the very centre goes back to the pivot's direction.
  pointer.set(150, 150);
  EXPECT_NEAR(200.0f, pointer.x, 1e-4);
  EXPECT_NEAR(150.0f, pointer.y, 1e-4);
  EXPECT_NEAR(0.0, dial.angle, 1e-4);
  EXPECT_TRUE(log.messages().empty());
}

TEST_F(PointerLimitTest, TheSweptAngleIsBroughtIntoHalfTurns) {
  // An item already turned by 100 degrees, the pivot straight above the
  // centre; a quarter turn to the right makes 190, stored as -170.
  TestLimitItem& dial = registry.add("dial", 100, 100, 100, 100);
  dial.angle = 100.0f;
  pointer.x = 150;
  pointer.y = 100;
  pointer.setRotationLimitItem(&dial);
  EXPECT_EQ(100.0f, pointer.maxX);
  pointer.set(300, 150);
  EXPECT_NEAR(100.0 + kQuarterTurn - 360.0, dial.angle, 1e-4);
  EXPECT_NEAR(-170.0, dial.angle, 3e-3);

  struct Case {
    double degrees;
    float stored;
  };
  const Case cases[] = {
      {190, -170}, {-190, 170}, {180, 180}, {540, 180}, {179.5, 179.5},
      {360, 0},    {725, 5},    {-725, -5}, {0, 0},     {-90, -90},
  };
  for (const Case& c : cases) EXPECT_NEAR(c.stored, pointerDialAngle(c.degrees), 1e-3) << c.degrees;
}

TEST_F(PointerLimitTest, AVanishedRotationItemIsReportedAndForgotten) {
  TestLimitItem& dial = registry.add("dial", 100, 100, 100, 100);
  pointer.x = 200;
  pointer.y = 150;
  pointer.setRotationLimitItem(&dial);
  registry.remove("dial");
  pointer.set(100, 150);
  EXPECT_EQ(200.0f, pointer.x);
  EXPECT_EQ(150.0f, pointer.y);
  EXPECT_TRUE(pointer.rotationLimitItem.empty());
  EXPECT_TRUE(
      log.has("Can't find pointer rotation limit SF [dial], discard pointer rotation limit"));
}

TEST_F(PointerLimitTest, ClearingOrResettingTheDialTakesItsMarkOff) {
  TestLimitItem& dial = registry.add("dial", 100, 100, 100, 100);
  TestLimitItem& frame = registry.add("frame", 0, 0, 400, 400);
  dial.flags = 0x5;

  pointer.setRotationLimitItem(&dial);
  EXPECT_EQ(0x5u | PointerLimitItem::kRotationLimitMark, dial.flags);
  pointer.setRotationLimitItem(nullptr);
  EXPECT_EQ(0x5u, dial.flags);
  EXPECT_TRUE(pointer.rotationLimitItem.empty());

  pointer.setRotationLimitItem(&dial);
  pointer.setLimitItem(&frame);
  pointer.reset();
  EXPECT_EQ(0x5u, dial.flags);
  EXPECT_TRUE(pointer.limitItem.empty());
  EXPECT_TRUE(pointer.rotationLimitItem.empty());
  // The limits were only stored while the names were still set.
  EXPECT_EQ(1024.0f, pointer.maxX);
  EXPECT_EQ(768.0f, pointer.maxY);
}

TEST_F(PointerLimitTest, RequestsThatAreNotNumbersLeaveThePointer) {
  TestLimitItem& frame = registry.add("frame", 0, 0, 400, 400);
  TestLimitItem& dial = registry.add("dial", 100, 100, 100, 100);
  limitBy(frame, 150, 150);
  pointer.set(NAN, 160);
  EXPECT_EQ(150.0f, pointer.x);
  EXPECT_EQ(150.0f, pointer.y);
  pointer.setLimitItem(nullptr);
  pointer.x = 200;
  pointer.y = 150;
  pointer.setRotationLimitItem(&dial);
  pointer.set(INFINITY, 0);
  EXPECT_EQ(200.0f, pointer.x);
  EXPECT_EQ(0.0f, dial.angle);
}

TEST_F(PointerLimitTest, WithoutARegistryItemsAreNeverFound) {
  placement.setRegistry(nullptr);
  TestLimitItem& item = registry.add("frame", 0, 0, 400, 400);
  limitBy(item, 150, 150);
  pointer.set(160, 160);
  EXPECT_EQ(150.0f, pointer.x);
  EXPECT_TRUE(pointer.limitItem.empty());
  EXPECT_TRUE(log.has("Can't find pointer limit SF [frame], discard pointer limit"));
}

}  // namespace
