// The tween field table: names at their places, what each computed field
// reads and writes, and the module fields with and without a module.
#include "ui/still_frame_tween_fields.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ui/still_frame_item_module.h"
#include "ui/still_frame_script_data_item.h"
#include "ui/still_frame_transform.h"

namespace {

// The rows pin chosen indices in both directions, while the loop at the end checks only that name
// and index agree. A field inserted in the middle passes that loop but shifts the later rows.
TEST(StillFrameTweenFieldsTest, NamesSitAtTheirPlaces) {
  const struct {
    const char* name;
    int index;
  } cases[] = {
      {"add_x", 0},        {"add_angle", 4},     {"add_cwidth", 5},        {"add_inv_height", 10},
      {"mul_cwidth", 11},  {"mul_inv_height", 16}, {"width", 17},         {"cheight", 20},
      {"x", 21},           {"sry", 24},          {"cy", 26},               {"angle", 29},
      {"short_angle", 30}, {"angular", 31},      {"render_alpha_mult", 33}, {"red", 34},
      {"alpha", 37},       {"brightness", 38},   {"order", 39},            {"ppower", 40},
      {"text_end", 42},    {"image_scroll_mult", 43}, {"cloth_wave_offset", 47},
      {"symbol_wave_offset", 49}, {"shadow_dh", 53}, {"shadow_alpha", 57}, {"texture_dy", 61},
      {"module_cx", 62},   {"module_ch", 65},    {"cut_y", 67},            {"clip_x", 68},
      {"clip_h", 71},      {"module_alpha", 72},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.index, tweenFieldIndex(c.name)) << c.name;
    EXPECT_STREQ(c.name, tweenFieldName(c.index));
  }
  // The lookup takes the whole name and its case: "alpha" is a field, "Alpha" and "alpha " are
  // not, and beginnings such as "add_" match nothing.
  for (const char* unknown : {"", "X", "Alpha", "alpha ", "module", "zzz", "add_"}) {
    EXPECT_EQ(kUnknownTweenField, tweenFieldIndex(unknown)) << '"' << unknown << '"';
  }
  EXPECT_EQ(kUnknownTweenField, tweenFieldIndex(nullptr));
  EXPECT_EQ(nullptr, tweenFieldName(kTweenFieldCount));
  // Every name is found at its own index.
  std::set<std::string> names;
  for (int i = 0; i < kTweenFieldCount; ++i) {
    // An ASSERT, because a null name would go on into the std::string set below, which cannot take
    // a null pointer.
    ASSERT_NE(nullptr, tweenFieldName(i)) << i;
    EXPECT_EQ(i, tweenFieldIndex(tweenFieldName(i))) << tweenFieldName(i);
    names.insert(tweenFieldName(i));
  }
  EXPECT_EQ(size_t(kTweenFieldCount), names.size());
}

// An item at x 100, y 50, 40 x 20, pivot offset (4, 6).
struct FieldItem : StillFrameScriptDataItem {
  // The centre works out at (120, 60) and the pivot at (124, 66). The axes differ in each number,
  // so a field that used the wrong axis would fail.
  FieldItem() : StillFrameScriptDataItem("fields") {
    transform.x = 100.0f;
    transform.y = 50.0f;
    transform.width = 40.0f;
    transform.height = 20.0f;
    transform.rx = 4.0f;
    transform.ry = 6.0f;
  }
};

TEST(StillFrameTweenFieldsTest, ComputedFieldsReadAndWriteThroughThePlacement) {
  // Writing cwidth 60 keeps the centre, so x becomes 120 - 30 = 90; writing cx 200 keeps the
  // width, so x becomes 200 - 20 = 180. srx 130 changes the pivot offset alone: 130 - 120 = 10.
  // Plain height 8 keeps y instead, and the centre moves from 60 to 54.
  const struct {
    const char* field;
    float read;     // before the write
    float write;
    float x, y, width, height, rx, ry;  // after it
  } cases[] = {
      {"cwidth", 40, 60, 90, 50, 60, 20, 4, 6},   // the centre stays at 120
      {"cheight", 20, 10, 100, 55, 40, 10, 4, 6},
      {"srx", 124, 130, 100, 50, 40, 20, 10, 6},  // x + width/2 + rx
      {"sry", 66, 60, 100, 50, 40, 20, 4, 0},
      {"cx", 120, 200, 180, 50, 40, 20, 4, 6},
      {"cy", 60, 10, 100, 0, 40, 20, 4, 6},
      {"x", 100, 7, 7, 50, 40, 20, 4, 6},
      {"height", 20, 8, 100, 50, 40, 8, 4, 6},
  };
  for (const auto& c : cases) {
    // The expected values assume the starting placement, so each row needs a fresh item. All six
    // members are compared to catch side effects.
    FieldItem item;
    const int index = tweenFieldIndex(c.field);
    EXPECT_FLOAT_EQ(c.read, tweenFieldGetter(index, item)) << c.field;
    tweenFieldSetter(index, item, c.write);
    const StillFrameTransform& t = item.transform;
    EXPECT_FLOAT_EQ(c.x, t.x) << c.field;
    EXPECT_FLOAT_EQ(c.y, t.y) << c.field;
    EXPECT_FLOAT_EQ(c.width, t.width) << c.field;
    EXPECT_FLOAT_EQ(c.height, t.height) << c.field;
    EXPECT_FLOAT_EQ(c.rx, t.rx) << c.field;
    EXPECT_FLOAT_EQ(c.ry, t.ry) << c.field;
  }
}

TEST(StillFrameTweenFieldsTest, ColoursOrderTextAndSharedOffsets) {
  FieldItem item;
  // The two channels differ to show which one is read: 0.2 is the first, not the larger 0.3.
  // Writing then makes the first three equal.
  item.colour[0] = 0.2f;
  item.colour[1] = 0.3f;
  EXPECT_FLOAT_EQ(0.2f, tweenFieldGetter(tweenFieldIndex("brightness"), item));
  tweenFieldSetter(tweenFieldIndex("brightness"), item, 0.5f);
  EXPECT_FLOAT_EQ(0.5f, item.colour[0]);
  EXPECT_FLOAT_EQ(0.5f, item.colour[1]);
  EXPECT_FLOAT_EQ(0.5f, item.colour[2]);
  EXPECT_FLOAT_EQ(1.0f, item.colour[3]);  // alpha is not brightness

  const int order = tweenFieldIndex("order");
  // The order is cut towards zero, not rounded or floored: 2.9 gives 2 and -1.7 gives -1. Reading
  // back returns the whole number.
  for (const auto& c : {std::pair<float, int>{2.9f, 2}, {-1.7f, -1}, {0.99f, 0}, {3.0f, 3}}) {
    tweenFieldSetter(order, item, c.first);
    EXPECT_EQ(c.second, item.link.order) << c.first;
    EXPECT_FLOAT_EQ(float(c.second), tweenFieldGetter(order, item));
  }

  for (const auto& c : {std::pair<float, float>{1.5f, 1.0f}, {-0.5f, 0.0f}, {0.25f, 0.25f}}) {
    tweenFieldSetter(tweenFieldIndex("text_start"), item, c.first);
    tweenFieldSetter(tweenFieldIndex("text_end"), item, c.first);
    EXPECT_FLOAT_EQ(c.second, item.text.textStart) << c.first;
    EXPECT_FLOAT_EQ(c.second, item.text.textEnd) << c.first;
  }

  // "cloth_wave_offset" and "symbol_wave_offset" drive the same field.
  tweenFieldSetter(tweenFieldIndex("symbol_wave_offset"), item, 3.0f);
  EXPECT_FLOAT_EQ(3.0f, item.transform.partWaveOffset);
  EXPECT_FLOAT_EQ(3.0f, tweenFieldGetter(tweenFieldIndex("cloth_wave_offset"), item));

  // The remaining fields store the value as given. The members are read directly, because a getter
  // and setter sharing one wrong member would still agree.
  tweenFieldSetter(tweenFieldIndex("ppower"), item, 0.7f);
  EXPECT_FLOAT_EQ(0.7f, item.effect.power);
  tweenFieldSetter(tweenFieldIndex("shadow_green"), item, 0.4f);
  EXPECT_FLOAT_EQ(0.4f, item.shadowColour[1]);
  tweenFieldSetter(tweenFieldIndex("texture_dx"), item, 0.125f);
  EXPECT_FLOAT_EQ(0.125f, item.imageSlot.dx);
  tweenFieldSetter(tweenFieldIndex("image_scroll_mult"), item, 2.0f);
  EXPECT_FLOAT_EQ(2.0f, item.imageSlot.scrollMult);
  tweenFieldSetter(tweenFieldIndex("mul_inv_width"), item, 1.5f);
  EXPECT_FLOAT_EQ(1.5f, item.transform.mulInvWidth);
  tweenFieldSetter(tweenFieldIndex("max_alpha"), item, 0.25f);
  EXPECT_FLOAT_EQ(0.25f, item.maxAlpha);
}

// A module with its own transform, clip and two alphas.
class FieldModule : public StillFrameItemModule {
 public:
  FieldModule() {
    transform.x = 10.0f;
    transform.y = 20.0f;
    transform.width = 200.0f;
    transform.height = 100.0f;
  }
  int32_t order() const override { return 0; }
  float alpha() const override { return ownAlpha; }
  // Fixed while alpha() can be set, so that module_alpha shows itself as the product of the two:
  // 0.8 * 0.5 = 0.4.
  float cameraAlpha() const override { return 0.5f; }
  uint32_t stateFlags() const override { return 0; }
  void worldMatrix(Matrix34& out) const override { out = Matrix34(1.0f); }
  void setCamera(const StillFrameTransform&, float) override {}
  void setClip(float, float, float, float) override {}
  void screenRect(float& x0, float& y0, float& x1, float& y1) const override {
    x0 = y0 = x1 = y1 = 0.0f;
  }
  int32_t writeItemLink(DataStream&, const StillFrameScriptDataItem*) override { return 0; }
  int32_t readItemLink(DataStream&, StillFrameScriptDataItem**) override { return 0; }
  // The field table changes the module's placement through this pointer and its clip through the
  // next, so both must point at the live members, not at copies.
  StillFrameTransform* tweenTransform() override { return &transform; }
  float* tweenClip() override { return clip; }
  void setTweenAlpha(float value) override { ownAlpha = value; }

  StillFrameTransform transform;
  float clip[4] = {1.0f, 2.0f, 3.0f, 4.0f};
  float ownAlpha = 0.8f;
};

TEST(StillFrameTweenFieldsTest, ModuleFieldsDriveTheModuleAndAreZeroWithoutOne) {
  const char* const moduleFields[] = {"module_cx", "module_cy", "module_cw", "module_ch",
                                      "clip_x",    "clip_y",    "clip_w",    "clip_h",
                                      "module_alpha"};
  FieldItem alone;
  for (const char* field : moduleFields) {
    EXPECT_EQ(0.0f, tweenFieldGetter(tweenFieldIndex(field), alone)) << field;
    tweenFieldSetter(tweenFieldIndex(field), alone, 5.0f);  // changes nothing
  }
  // module_cx was written with 5 above; an x still at 100 shows that the write did not fall
  // through to the item's own transform.
  EXPECT_FLOAT_EQ(100.0f, alone.transform.x);

  FieldModule module;
  FieldItem item;
  item.module = &module;
  // In the order of moduleFields. The centre is 10 + 200 / 2 = 110 and 20 + 100 / 2 = 70.
  const float expected[] = {110.0f, 70.0f, 200.0f, 100.0f, 1.0f, 2.0f, 3.0f, 4.0f, 0.4f};
  for (size_t i = 0; i < 9; ++i) {
    EXPECT_FLOAT_EQ(expected[i], tweenFieldGetter(tweenFieldIndex(moduleFields[i]), item))
        << moduleFields[i];
  }
  // These writes build on each other: x becomes 300 - 200 / 2 = 200, then 300 - 100 / 2 = 250 for
  // the new width, and the height 50 puts y at 70 - 25 = 45.
  tweenFieldSetter(tweenFieldIndex("module_cx"), item, 300.0f);
  EXPECT_FLOAT_EQ(200.0f, module.transform.x);
  tweenFieldSetter(tweenFieldIndex("module_cw"), item, 100.0f);  // the centre stays at 300
  EXPECT_FLOAT_EQ(250.0f, module.transform.x);
  EXPECT_FLOAT_EQ(100.0f, module.transform.width);
  tweenFieldSetter(tweenFieldIndex("module_ch"), item, 50.0f);
  EXPECT_FLOAT_EQ(45.0f, module.transform.y);
  tweenFieldSetter(tweenFieldIndex("clip_w"), item, 9.0f);
  EXPECT_FLOAT_EQ(9.0f, module.clip[2]);
  // Writing sets the module's own alpha, but reading multiplies it by the camera's, so the pair is
  // not symmetric: 0.6 goes in and 0.3 comes back.
  tweenFieldSetter(tweenFieldIndex("module_alpha"), item, 0.6f);
  EXPECT_FLOAT_EQ(0.6f, module.ownAlpha);
  EXPECT_FLOAT_EQ(0.3f, tweenFieldGetter(tweenFieldIndex("module_alpha"), item));
  item.module = nullptr;
}

}  // namespace
