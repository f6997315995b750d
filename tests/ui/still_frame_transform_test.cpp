// An item's local placement: defaults, the multipliers and their anchors, the
// additive sizes, the pivot, the waves and the multipliers taken from the
// parents, the view test, and the stored block.
#include "ui/still_frame_transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "core/memory_stream.h"
#include "render/render_settings.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/le_bytes.h"
#include "tests/support/stream_mutator.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"
#include "ui/still_frame_script_data_item.h"

namespace {

// Where a point of the unit square lands under the local matrix.
Vector3 transformTestPoint(const StillFrameTransform& t, float px, float py, uint32_t mode = 0) {
  // The unit square is centred on the origin, so (-0.5, -0.5) is the item's top left corner and
  // (0.5, 0.5) its bottom right when it is not turned.
  Matrix34 m;
  t.matrix(mode, m);
  Vector3 p(px, py, 0.0f);
  m.transformPoint(p);
  return p;
}

// Besides returning the bytes, this checks the size that write() reports: the fixed block, wave
// count included, plus 16 bytes for each wave term of four 4-byte values.
std::string transformTestWrite(const StillFrameTransform& t) {
  MemoryStream stream;
  EXPECT_EQ(StillFrameTransform::kBlockBytes + 16 * int32_t(t.waves.size()), t.write(stream));
  return streamBytes(stream);
}

// The render settings are shared by the whole program, so the fixture keeps a copy, sets a 1024 x
// 768 virtual screen for the view tests and puts the copy back afterwards. The log capture lets
// the reading tests tell a reported failure from a silent one.
class StillFrameTransformTest : public ::testing::Test {
 protected:
  StillFrameTransformTest() : saved(renderSettings()) {
    renderSettings().sfVirtualWidth = 1024;
    renderSettings().sfVirtualHeight = 768;
  }
  ~StillFrameTransformTest() override { renderSettings() = saved; }

  RenderSettings saved;
  LogCapture log;
};

TEST_F(StillFrameTransformTest, AFreshItemIsA64SquareAtTheOrigin) {
  StillFrameScriptDataItem item("fresh");
  const Vector3 topLeft = transformTestPoint(item.transform, -0.5f, -0.5f);
  const Vector3 bottomRight = transformTestPoint(item.transform, 0.5f, 0.5f);
  EXPECT_FLOAT_EQ(0.0f, topLeft.x);
  EXPECT_FLOAT_EQ(0.0f, topLeft.y);
  EXPECT_FLOAT_EQ(64.0f, bottomRight.x);
  EXPECT_FLOAT_EQ(64.0f, bottomRight.y);
}

TEST_F(StillFrameTransformTest, ResetRestoresEveryDefaultAndDropsTheWaves) {
  StillFrameTransform t;
  // The groups get values that differ from their defaults, so a field among them that reset()
  // forgets shows up in the comparison of the two blocks.
  t.x = t.y = t.rx = t.ry = t.angle = t.angular = 3.0f;
  t.width = t.height = 9.0f;
  t.addWidth = t.addCY = t.addAngle = t.waveOffset = t.reserved = t.partWaveOffset = 2.0f;
  t.mulWidth = t.mulCHeight = t.waveMult = t.clothWaveMult = t.symbolWaveMult = 5.0f;
  t.cutX = t.cutY = t.waveX = t.waveY = t.waveAngle = 4.0f;
  t.waves.push_back({1.0f, 0, 1.0f, 1.0f});
  t.reset();
  // The stored block lists every field: a fresh block is the defaults.
  StillFrameTransform fresh;
  EXPECT_EQ(hexOf(transformTestWrite(fresh)), hexOf(transformTestWrite(t)));
  EXPECT_TRUE(t.waves.empty());
  EXPECT_EQ(64.0f, t.width);
  EXPECT_EQ(1.0f, t.mulInvWidth);
  EXPECT_EQ(1.0f, t.symbolWaveMult);
}

// The item spans 10..110 on both axes and one multiplier at a time is 2, for a size of 200. The
// plain multiplier holds the left or top edge (10..210), the inverse one holds the right or bottom
// edge (110 - 200 = -90), and the centred one holds the middle (60 - 100 = -40 to 60 + 100 = 160).
TEST_F(StillFrameTransformTest, MultipliersGrowFromTheirAnchors) {
  const struct {
    float StillFrameTransform::*field;
    bool horizontal;
    float from, to;
  } cases[] = {
      {&StillFrameTransform::mulWidth, true, 10.0f, 210.0f},
      {&StillFrameTransform::mulInvWidth, true, -90.0f, 110.0f},
      {&StillFrameTransform::mulCWidth, true, -40.0f, 160.0f},
      {&StillFrameTransform::mulHeight, false, 10.0f, 210.0f},
      {&StillFrameTransform::mulInvHeight, false, -90.0f, 110.0f},
      {&StillFrameTransform::mulCHeight, false, -40.0f, 160.0f},
  };
  for (const auto& c : cases) {
    StillFrameTransform t;
    t.x = t.y = 10.0f;
    t.width = t.height = 100.0f;
    t.*c.field = 2.0f;
    const Vector3 a = transformTestPoint(t, -0.5f, -0.5f);
    const Vector3 b = transformTestPoint(t, 0.5f, 0.5f);
    EXPECT_FLOAT_EQ(c.from, c.horizontal ? a.x : a.y);
    EXPECT_FLOAT_EQ(c.to, c.horizontal ? b.x : b.y);
    // The other axis keeps its 10..110.
    EXPECT_FLOAT_EQ(10.0f, c.horizontal ? a.y : a.x);
    EXPECT_FLOAT_EQ(110.0f, c.horizontal ? b.y : b.x);
    // Mode bit 1 leaves the multipliers out.
    const Vector3 plain =
        transformTestPoint(t, 0.5f, 0.5f, StillFrameTransform::kModeNoMultipliers);
    EXPECT_FLOAT_EQ(110.0f, c.horizontal ? plain.x : plain.y);
  }
}

// Each field adds 20 to an item spanning 10..110. A width moves the right edge, an inverse width
// the left edge, and a centred width both edges by 10; the two offsets shift the item whole and
// leave its width at 100.
TEST_F(StillFrameTransformTest, AdditiveSizesAndOffsetsMoveTheEdges) {
  const struct {
    float StillFrameTransform::*field;
    float from, to;  // horizontal extent of a 100-wide item at x 10
  } cases[] = {
      {&StillFrameTransform::addWidth, 10.0f, 130.0f},
      {&StillFrameTransform::addInvWidth, -10.0f, 110.0f},
      {&StillFrameTransform::addCWidth, 0.0f, 120.0f},
      {&StillFrameTransform::addX, 30.0f, 130.0f},
      {&StillFrameTransform::addCX, 30.0f, 130.0f},
  };
  for (const auto& c : cases) {
    StillFrameTransform t;
    t.x = 10.0f;
    t.width = 100.0f;
    t.*c.field = 20.0f;
    EXPECT_FLOAT_EQ(c.from, transformTestPoint(t, -0.5f, 0.0f).x);
    EXPECT_FLOAT_EQ(c.to, transformTestPoint(t, 0.5f, 0.0f).x);
  }
  // The vertical ones, and the offsets of one computation.
  StillFrameTransform t;
  t.y = 10.0f;
  t.height = 100.0f;
  t.addInvHeight = 20.0f;
  t.addY = 5.0f;
  Matrix34 m;
  // The four extra arguments are an x offset, a y offset, an added width and an added height, and
  // they apply to this one matrix.
  t.matrix(0, m, 3.0f, 7.0f, 10.0f, 4.0f);
  Vector3 top(0.0f, -0.5f, 0.0f), bottom(0.0f, 0.5f, 0.0f), left(-0.5f, 0.0f, 0.0f);
  m.transformPoint(top);
  m.transformPoint(bottom);
  m.transformPoint(left);
  // The top starts at 10 + 5 = 15 and the inverse height lifts it by 20 to -5, while the bottom
  // stays at 115. The extra height of 4 then lowers the bottom alone, and the y offset of 7 moves
  // both.
  EXPECT_FLOAT_EQ(-5.0f + 7.0f, top.y);
  EXPECT_FLOAT_EQ(115.0f + 4.0f + 7.0f, bottom.y);
  EXPECT_FLOAT_EQ(3.0f, left.x);
  // The item is not turned, so the first axis holds its full width: the default 64 plus the 10
  // passed in.
  EXPECT_FLOAT_EQ(74.0f, m.axes.row[0].x);
}

// The pivot is kept as an offset from the item's centre, so "r" on a 100-wide item gives rx = 50
// and ry = 0. With the top left at the origin, the fixed point is (100, 25), and it must stay
// there whatever the angle.
TEST_F(StillFrameTransformTest, TheRightPivotTurnsAboutTheRightEdgeMidpoint) {
  StillFrameTransform t;
  t.width = 100.0f;
  t.height = 50.0f;
  t.setPivotLetters("r");
  EXPECT_EQ(50.0f, t.rx);
  EXPECT_EQ(0.0f, t.ry);
  for (float angle : {0.0f, 90.0f, 37.0f, -120.0f}) {
    t.angle = angle;
    const Vector3 pivot = transformTestPoint(t, 0.5f, 0.0f);
    EXPECT_NEAR(100.0f, pivot.x, 1e-4f) << angle;
    EXPECT_NEAR(25.0f, pivot.y, 1e-4f) << angle;
  }
  t.angle = 90.0f;
  const Vector3 centre = transformTestPoint(t, 0.0f, 0.0f);
  EXPECT_NEAR(100.0f, centre.x, 1e-4f);
  // After a quarter turn the centre lies 50 straight above or below the pivot. The absolute value
  // leaves the direction open; the comparison with addAngle below then requires both angles to
  // turn the same way.
  EXPECT_NEAR(50.0f, std::fabs(centre.y - 25.0f), 1e-4f);
  // add_angle turns the same way.
  t.angle = 45.0f;
  t.addAngle = 45.0f;
  const Vector3 added = transformTestPoint(t, 0.0f, 0.0f);
  EXPECT_NEAR(centre.x, added.x, 1e-4f);
  EXPECT_NEAR(centre.y, added.y, 1e-4f);
}

// Letters choose half the size on either side of the centre: 20 across for a width of 40 and 5
// down for a height of 10. In "rl" the later letter wins, and letters other than the four are
// skipped.
TEST_F(StillFrameTransformTest, PivotLettersSetEachAxisByTheLastLetter) {
  const struct {
    const char* letters;
    float rx, ry;
  } cases[] = {
      {"l", -20.0f, 0.0f}, {"r", 20.0f, 0.0f},    {"t", 0.0f, -5.0f}, {"b", 0.0f, 5.0f},
      {"lb", -20.0f, 5.0f}, {"rl", -20.0f, 0.0f}, {"tbx", 0.0f, 5.0f}, {"xyz", 0.0f, 0.0f},
      {"", 0.0f, 0.0f},     {nullptr, 0.0f, 0.0f},
  };
  for (const auto& c : cases) {
    StillFrameTransform t;
    t.width = 40.0f;
    t.height = 10.0f;
    // Starting from 3 shows that both axes are cleared first: an axis without a letter ends at 0,
    // also for an empty or null string.
    t.rx = t.ry = 3.0f;
    t.setPivotLetters(c.letters);
    EXPECT_EQ(c.rx, t.rx) << (c.letters ? c.letters : "null");
    EXPECT_EQ(c.ry, t.ry) << (c.letters ? c.letters : "null");
  }
}

// The axes stay at length 1, yet the translation is still the centre of the sized item: 10 + 100 /
// 2 = 60 and 20 + 50 / 2 = 45.
TEST_F(StillFrameTransformTest, TheUnsizedModeKeepsThePlacementWithoutTheSize) {
  StillFrameTransform t;
  t.x = 10.0f;
  t.y = 20.0f;
  t.width = 100.0f;
  t.height = 50.0f;
  Matrix34 m;
  t.matrix(StillFrameTransform::kModeUnsizedPlacement, m);
  EXPECT_FLOAT_EQ(1.0f, m.axes.row[0].x);
  EXPECT_FLOAT_EQ(1.0f, m.axes.row[1].y);
  EXPECT_FLOAT_EQ(60.0f, m.t.x);
  EXPECT_FLOAT_EQ(45.0f, m.t.y);
}

TEST_F(StillFrameTransformTest, ASineWaveSwaysByItsAmplitudeOnceASecond) {
  StillFrameScriptDataItem item("swaying");
  // A term holds a spatial frequency, a kind, a number of cycles per second and an amplitude, in
  // that order. Here one cycle per second with amplitude 5 peaks at 0.25 s, is at -5 at 0.75 s and
  // is back at 5 at 1.25 s.
  item.transform.waves.push_back({0.0f, StillFrameTransform::kWaveX, 1.0f, 5.0f});
  const struct {
    double time;
    float waveX;
  } cases[] = {{0.0, 0.0f}, {0.25, 5.0f}, {0.5, 0.0f}, {0.75, -5.0f}, {1.25, 5.0f}};
  for (const auto& c : cases) {
    // updateWave() stores the sway in the transform and matrix() adds it later, so the update must
    // come before the point is measured.
    item.transform.updateWave(item, c.time);
    EXPECT_NEAR(c.waveX, item.transform.waveX, 1e-4f) << c.time;
    EXPECT_EQ(0.0f, item.transform.waveY);
    EXPECT_NEAR(c.waveX, transformTestPoint(item.transform, -0.5f, -0.5f).x, 1e-4f);
    // Mode bit 0 leaves the waves out.
    EXPECT_EQ(0.0f, transformTestPoint(item.transform, -0.5f, -0.5f,
                                       StillFrameTransform::kModeNoWaves).x);
  }
}

// At phase 0 the y and angle kinds already stand at their full amplitude, while the x kind starts
// from 0, as the sway test shows. Kind 5 matches none of the three and moves nothing. A wave
// offset counts in whole turns, so 0.75 takes the x wave to its low point, -2.
TEST_F(StillFrameTransformTest, WaveKindsPhaseAndOffset) {
  const struct {
    StillFrameWaveTerm term;
    float waveOffset;
    float x, y, angle;
  } cases[] = {
      {{0.0f, StillFrameTransform::kWaveY, 1.0f, 3.0f}, 0.0f, 0.0f, 3.0f, 0.0f},
      {{0.0f, StillFrameTransform::kWaveAngle, 1.0f, 7.0f}, 0.0f, 0.0f, 0.0f, 7.0f},
      {{0.0f, 5, 1.0f, 7.0f}, 0.0f, 0.0f, 0.0f, 0.0f},
      // The phase base of a 64 x 64 item at the origin is 64: a spatial
      // frequency of 1/256 is a quarter turn.
      {{1.0f / 256.0f, StillFrameTransform::kWaveX, 0.0f, 2.0f}, 0.0f, 2.0f, 0.0f, 0.0f},
      {{0.0f, StillFrameTransform::kWaveX, 0.0f, 2.0f}, 0.75f, -2.0f, 0.0f, 0.0f},
  };
  for (const auto& c : cases) {
    StillFrameScriptDataItem item("kinds");
    item.transform.waves.push_back(c.term);
    // This second x term has no amplitude. It would leave the x rows at 0 if a later term replaced
    // an earlier one instead of adding to it.
    item.transform.waves.push_back({0.0f, StillFrameTransform::kWaveX, 1.0f, 0.0f});
    item.transform.waveOffset = c.waveOffset;
    item.transform.updateWave(item, 0.0);
    EXPECT_NEAR(c.x, item.transform.waveX, 1e-4f);
    EXPECT_NEAR(c.y, item.transform.waveY, 1e-4f);
    EXPECT_NEAR(c.angle, item.transform.waveAngle, 1e-4f);
  }
}

// The parent's multiplier of 0 reaches the item once the item carries the parent flag; before that
// the wave keeps its full amplitude at the quarter second.
TEST_F(StillFrameTransformTest, UnderAStillParentTheWaveStandsStill) {
  StillFrameScriptDataItem parent("still");
  StillFrameScriptDataItem item("swaying");
  parent.transform.waveMult = 0.0f;
  ASSERT_TRUE(item.link.attach(&parent));
  item.transform.waves.push_back({0.0f, StillFrameTransform::kWaveX, 1.0f, 5.0f});
  item.transform.updateWave(item, 0.25);
  EXPECT_NEAR(5.0f, item.transform.waveX, 1e-4f);  // without "parent_wave_mult"
  item.flags |= StillFrameScriptDataItem::kParentWaveMult;
  item.transform.updateWave(item, 0.25);
  EXPECT_EQ(0.0f, item.transform.waveX);
}

// The multiplier is a product along the parent chain, and each item's own flag decides whether the
// walk goes on above it. With the item flagged it is 3 * 2 = 6; once the parent is flagged too, it
// is 3 * 2 * 0.5 = 3. A null item gives the transform's own value.
TEST_F(StillFrameTransformTest, EffectiveMultipliersFollowTheChainWhileFlagged) {
  StillFrameScriptDataItem grand("grand"), parent("parent"), item("item");
  grand.transform.waveMult = 0.5f;
  parent.transform.waveMult = 2.0f;
  item.transform.waveMult = 3.0f;
  grand.transform.clothWaveMult = 5.0f;
  item.transform.symbolWaveMult = 7.0f;
  grand.transform.symbolWaveMult = 0.25f;
  ASSERT_TRUE(parent.link.attach(&grand));
  ASSERT_TRUE(item.link.attach(&parent));
  EXPECT_EQ(3.0f, item.transform.effectiveWaveMult(&item));  // not flagged
  EXPECT_EQ(3.0f, item.transform.effectiveWaveMult(nullptr));
  item.flags |= StillFrameScriptDataItem::kParentWaveMult;
  EXPECT_EQ(6.0f, item.transform.effectiveWaveMult(&item));  // the parent is not flagged
  parent.flags |= StillFrameScriptDataItem::kParentWaveMult;
  EXPECT_EQ(3.0f, item.transform.effectiveWaveMult(&item));
  // The cloth and symbol multipliers follow the same chain and flag. Links left at the default 1
  // change nothing, so cloth gives 1 * 1 * 5 = 5 and symbol gives 7 * 1 * 0.25 = 1.75.
  EXPECT_EQ(5.0f, item.transform.effectiveClothWaveMult(&item));
  EXPECT_EQ(1.75f, item.transform.effectiveSymbolWaveMult(&item));
  EXPECT_EQ(7.0f, item.transform.effectiveSymbolWaveMult(nullptr));
  // A parent loop does not hang the chain.
  grand.flags |= StillFrameScriptDataItem::kParentWaveMult;
  // This closes the ring from item to parent to grand and back to item, and attach() accepts it.
  // The result has no fixed value here; the call just has to return a finite number.
  ASSERT_TRUE(grand.link.attach(&item));
  EXPECT_TRUE(std::isfinite(item.transform.effectiveWaveMult(&item)));
}

// Testing the corners alone is not enough: an item from x = -100 to 1200 has all four outside and
// still crosses the 1024-wide screen. The turned item has its centre at (1040, 350) and a half
// diagonal of about 70.7, so its leftmost corner lands near x = 969.
TEST_F(StillFrameTransformTest, TheViewTestAgainstTheVirtualScreen) {
  const struct {
    const char* what;
    float x, y, w, h, angle;
    bool onScreen;
  } cases[] = {
      {"inside", 100, 100, 50, 50, 0, true},
      {"beyond the right edge", 1100, 100, 50, 50, 0, false},
      {"left of the screen", -200, 100, 100, 100, 0, false},
      {"above the screen", 100, -300, 100, 100, 0, false},
      {"below the screen", 100, 800, 50, 50, 0, false},
      {"spanning left to right, corners outside", -100, 300, 1300, 50, 0, true},
      {"spanning top to bottom, corners outside", 500, -100, 50, 1000, 0, true},
      {"one corner in", 1000, 700, 100, 100, 0, true},
      {"turned, one corner in", 990, 300, 100, 100, 45, true},
  };
  for (const auto& c : cases) {
    StillFrameScriptDataItem item("seen");
    item.transform.x = c.x;
    item.transform.y = c.y;
    item.transform.width = c.w;
    item.transform.height = c.h;
    item.transform.angle = c.angle;
    EXPECT_EQ(c.onScreen, item.transform.isOnScreen(item)) << c.what;
  }
  // The screen is the virtual interface size.
  renderSettings().sfVirtualWidth = 2048;
  StillFrameScriptDataItem wide("wide");
  wide.transform.x = 1100;
  wide.transform.y = 100;
  EXPECT_TRUE(wide.transform.isOnScreen(wide));
}

// The item's own x stays at 100 throughout. With the parent at 2000 it lands near 2100, past the
// 1024-wide screen, so a test of the local placement alone would miss the move.
TEST_F(StillFrameTransformTest, TheViewTestUsesTheWorldPlacement) {
  StillFrameScriptDataItem parent("parent"), item("item");
  item.transform.x = 100;
  item.transform.y = 100;
  ASSERT_TRUE(item.link.attach(&parent));
  EXPECT_TRUE(item.transform.isOnScreen(item));
  parent.transform.x = 2000;  // carries the child off the screen
  EXPECT_FALSE(item.transform.isOnScreen(item));
}

// The loops count fields by row number. Rows 32 to 36 are stored ahead of the multipliers in rows
// 23 to 31, which are the ones that default to 1. The 36 floats take 144 bytes, and the wave count
// makes it 148.
TEST_F(StillFrameTransformTest, TheBlockOfAFreshTransform) {
  LeBytes expected;
  const float fields18[] = {0, 0, 0, 0, 64, 64, 0, 0};
  for (float f : fields18) expected.f32(f);
  for (int i = 9; i <= 22; ++i) expected.f32(0.0f);
  for (int i = 32; i <= 36; ++i) expected.f32(0.0f);
  for (int i = 23; i <= 31; ++i) expected.f32(1.0f);
  expected.u32(0);
  ASSERT_EQ(148u, expected.bytes.size());
  EXPECT_EQ(hexOf(expected.bytes), hexOf(transformTestWrite(StillFrameTransform())));
}

// Every field a value of its own (row n holds n + 0.5), two wave terms.
StillFrameTransform transformTestNumbered() {
  StillFrameTransform t;
  // The order of this list defines the row numbers used by the block tests, so a field that moves
  // here moves in their expected bytes too.
  float* const rows[] = {&t.x,           &t.y,           &t.rx,          &t.ry,
                         &t.width,       &t.height,      &t.angle,       &t.angular,
                         &t.addWidth,    &t.addHeight,   &t.addInvWidth, &t.addInvHeight,
                         &t.addCWidth,   &t.addCHeight,  &t.addX,        &t.addY,
                         &t.addCX,       &t.addCY,       &t.addAngle,    &t.waveOffset,
                         &t.reserved,    &t.partWaveOffset, &t.mulWidth, &t.mulHeight,
                         &t.mulInvWidth, &t.mulInvHeight, &t.mulCWidth,  &t.mulCHeight,
                         &t.waveMult,    &t.clothWaveMult, &t.symbolWaveMult, &t.cutX,
                         &t.cutY,        &t.waveX,       &t.waveY,       &t.waveAngle};
  // Values from 1.5 to 36.5 are all different and exact as floats, so two swapped fields cannot
  // cancel out in a comparison.
  for (int i = 0; i < 36; ++i) *rows[i] = float(i + 1) + 0.5f;
  t.waves.push_back({0.125f, 1, 2.5f, -3.0f});
  t.waves.push_back({-1.0f, 7, 0.0f, 1e6f});
  return t;
}

// The expected bytes are put together by hand rather than by the writer, which pins the stored
// order: rows 1 to 22, then 32 to 36, then 23 to 31, then the count and the terms.
TEST_F(StillFrameTransformTest, TheBlockListsItsFieldsInStoredOrder) {
  LeBytes expected;
  for (int row = 1; row <= 22; ++row) expected.f32(float(row) + 0.5f);
  for (int row = 32; row <= 36; ++row) expected.f32(float(row) + 0.5f);
  for (int row = 23; row <= 31; ++row) expected.f32(float(row) + 0.5f);
  expected.u32(2);
  expected.f32(0.125f).i32(1).f32(2.5f).f32(-3.0f);
  expected.f32(-1.0f).i32(7).f32(0.0f).f32(1e6f);
  ASSERT_EQ(148u + 32u, expected.bytes.size());
  EXPECT_EQ(hexOf(expected.bytes), hexOf(transformTestWrite(transformTestNumbered())));
}

TEST_F(StillFrameTransformTest, ABlockReadsBackAsWritten) {
  const StillFrameTransform source = transformTestNumbered();
  const std::string bytes = transformTestWrite(source);
  MemoryStream stream;
  fillStream(stream, bytes);
  StillFrameTransform target;
  target.waves.push_back({9.0f, 9, 9.0f, 9.0f});  // replaced
  // A successful read returns the number of bytes it used, here the whole block. Writing the
  // target out again then compares every stored field at once.
  EXPECT_EQ(int32_t(bytes.size()), target.read(stream));
  EXPECT_EQ(hexOf(bytes), hexOf(transformTestWrite(target)));
  ASSERT_EQ(2u, target.waves.size());
  EXPECT_EQ(7, target.waves[1].kind);
  EXPECT_EQ(1e6f, target.waves[1].amplitude);
  EXPECT_TRUE(log.messages().empty());
}

// Each shorter length is tried, from no bytes up to one byte less than the whole. The target must
// be left without waves even if a complete first term was there, as with a cut at 164 bytes.
TEST_F(StillFrameTransformTest, EveryTruncatedBlockFailsWithAMessage) {
  const std::string bytes = transformTestWrite(transformTestNumbered());
  for (size_t n = 0; n < bytes.size(); ++n) {
    MemoryStream stream;
    fillStream(stream, bytes.substr(0, n));
    StillFrameTransform target;
    // The capture lasts for the whole test, so messages from the previous length must go or they
    // would satisfy the check below.
    log.clear();
    EXPECT_LT(target.read(stream), 0) << n << " bytes";
    EXPECT_FALSE(log.messages().empty()) << n << " bytes";
    EXPECT_TRUE(target.waves.empty()) << n << " bytes";
  }
}

TEST_F(StillFrameTransformTest, AWaveCountBeyondTheBytesLeftFailsBeforeAllocating) {
  std::string bytes = transformTestWrite(transformTestNumbered());
  // The block has two terms, 32 bytes, after its count. A count of 3 asks for 48, just past the
  // end. The large counts would wrap in 32-bit arithmetic: 0x10000000 * 16 becomes 0, so a size
  // check done that way would let the count through.
  for (uint32_t count : {3u, 0x10000000u, 0xFFFFFFFFu}) {
    std::string bad = bytes;
    // The wave count sits after the 36 floats, at byte 36 * 4 = 144.
    std::memcpy(&bad[144], &count, 4);
    MemoryStream stream;
    fillStream(stream, bad);
    StillFrameTransform target;
    log.clear();
    EXPECT_LT(target.read(stream), 0) << count;
    EXPECT_FALSE(log.messages().empty());
  }
}

TEST_F(StillFrameTransformTest, MutatedBlocksNeverReadPastTheirBytes) {
  const std::string bytes = transformTestWrite(transformTestNumbered());
  StreamMutator mutator(0x7a11);
  for (int i = 0; i < 3000; ++i) {
    const std::string mutated = mutator.mutate(bytes, 144);
    MemoryStream stream;
    fillStream(stream, mutated);
    StillFrameTransform target;
    const int32_t result = target.read(stream);
    // A read may fail or succeed on changed bytes. When it succeeds, the size it returns must fit
    // the stream and agree with the number of waves it kept.
    if (result >= 0) {
      EXPECT_LE(result, int32_t(mutated.size()));
      EXPECT_EQ(148 + 16 * int32_t(target.waves.size()), result);
    }
    // Whatever was read builds a matrix without trouble.
    Matrix34 m;
    // This also runs after a failed read, so a target that was filled in part must still be usable
    // by matrix().
    target.matrix(0, m);
  }
}

}  // namespace
