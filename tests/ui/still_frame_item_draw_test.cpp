// What items hand to the draw queue in a walk: the key and the keys still to
// come, the texture-coordinate steps of their slots (scrolling, strips), the
// blend selector, the clip, and the shadow copy before the item.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/game_time.h"
#include "render/still_frame_draw_record.h"
#include "render/video_system.h"
#include "tests/render/render_core_fixture.h"
#include "tests/ui/test_item_module.h"
#include "ui/still_frame_data.h"
#include "ui/still_frame_item_module.h"
#include "ui/still_frame_script_data_item.h"
#include "ui/still_frame_settings.h"

namespace {

// The records queued, as they were queued.
class DrawCapture : public StillFrameDrawQueue {
 public:
  bool queueDrawOrFlush(const StillFrameDrawRecord& record) override {
    if (!(record.alpha > 0.001f)) return false;
    records.push_back(record);
    names.push_back(record.texture ? record.texture->setupName : "");
    return true;
  }
  void flushDrawQueue() override {}

  std::vector<StillFrameDrawRecord> records;
  std::vector<std::string> names;
};

class ItemDrawTest : public RenderCoreTest {
 protected:
  void SetUp() override {
    start();
    connectStillFrameDrawQueue(&capture);
  }
  void TearDown() override { connectStillFrameDrawQueue(items); }

  StillFrameData& data() { return items->data(); }
  // One walk of pass 0.
  void walk() {
    capture.records.clear();
    capture.names.clear();
    ASSERT_TRUE(data().render(0));
  }
  // A frame of the items' update with that delta.
  void step(double delta) {
    TimeFrame frame;
    for (TimeFrameClock& clock : frame.clocks) clock.delta = delta;
    ASSERT_TRUE(data().update(frame, false));
  }

  DrawCapture capture;
};

TEST_F(ItemDrawTest, KeysDecideWhatEachRoundDrawsAndEqualKeysDrawTogether) {
  StillFrameScriptDataItem* late = addItem("late", 3);
  StillFrameScriptDataItem* first = addItem("first", 1);
  StillFrameScriptDataItem* twin = addItem("twin", 1);
  StillFrameScriptDataItem* quiet = addItem("quiet", 2);
  ASSERT_TRUE(late && first && twin && quiet);
  quiet->colour[3] = 0.0f;
  walk();
  EXPECT_EQ(capture.names, (std::vector<std::string>{"first", "twin", "late"}));
  ASSERT_EQ(capture.records.size(), 3u);
  EXPECT_EQ(capture.records[0].key, 512);
  EXPECT_EQ(capture.records[2].key, 3 * 512);
  // The item without colour still reports its own key to the walk.
  int64_t key = 512;
  EXPECT_TRUE(quiet->renderPass(key, TimeFrame()));
  EXPECT_EQ(key, 1024);
}

TEST_F(ItemDrawTest, AModuleItemDrawsAtItsModuleKeyThroughTheModuleMatrix) {
  TestItemModule module;
  module.moduleOrder = 2;
  module.state = StillFrameItemModule::kStateLoaded;
  module.world.t.x = 100.0f;
  module.rect[0] = 5.0f;
  module.rect[1] = 6.0f;
  module.rect[2] = 55.0f;
  module.rect[3] = 66.0f;
  StillFrameScriptDataItem* item = addItem("moduled", 1);
  ASSERT_NE(item, nullptr);
  item->module = &module;
  item->link.localOrder = 3;
  walk();
  ASSERT_EQ(capture.records.size(), 1u);
  EXPECT_EQ(capture.records[0].key, 1539);
  // The item's centre (10 + 50, 10 + 25) moved by the module's 100.
  EXPECT_FLOAT_EQ(capture.records[0].transform.t.x, 160.0f);
  EXPECT_FLOAT_EQ(capture.records[0].transform.t.y, 35.0f);
  // "module_clip" clips to the module's screen rectangle.
  item->flags |= StillFrameScriptDataItem::kModuleClip;
  walk();
  ASSERT_EQ(capture.records.size(), 1u);
  EXPECT_FLOAT_EQ(capture.records[0].viewport[0], 5.0f);
  EXPECT_FLOAT_EQ(capture.records[0].viewport[3], 60.0f);
  // Without a module the flag sets no clip.
  item->module = nullptr;
  walk();
  ASSERT_EQ(capture.records.size(), 1u);
  StillFrameDrawRecord plain;
  StillFrameData::initRecord(plain);
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(capture.records[0].viewport[i], plain.viewport[i]);
}

TEST_F(ItemDrawTest, ScrollingMovesTheSlotAndWrapsOnce) {
  StillFrameScriptDataItem* item = addItem("scrolled", 1);
  ASSERT_NE(item, nullptr);
  walk();  // the first draw: the slot's clock starts at this draw
  item->image().x = 0.5f;
  item->image().sx = 0.5f;
  step(1.5);
  walk();
  EXPECT_FLOAT_EQ(item->image().x, 0.25f);
  EXPECT_DOUBLE_EQ(item->image().time, 0.0);
  ASSERT_EQ(capture.records.size(), 1u);
  EXPECT_FLOAT_EQ(capture.records[0].firstTextureMatrix.t.x, 0.25f);
}

TEST_F(ItemDrawTest, AStripDrawsOneCellAndKeepsItsRectangle) {
  StillFrameScriptDataItem* item = addItem("strip", 1);
  ASSERT_NE(item, nullptr);
  item->image().stripCount = 4;
  walk();
  ASSERT_EQ(capture.records.size(), 1u);
  EXPECT_FLOAT_EQ(capture.records[0].firstTextureMatrix.axes.row[0].x, 0.25f);
  EXPECT_FLOAT_EQ(item->image().dx, 1.0f);
}

TEST_F(ItemDrawTest, BlendAndShadowComeFromTheItem) {
  StillFrameScriptDataItem* item = addItem("shadowed", 1);
  ASSERT_NE(item, nullptr);
  walk();
  ASSERT_EQ(capture.records.size(), 1u);
  EXPECT_EQ(capture.records[0].state.blendMode, 2);
  item->image().source.flags |= StillFrameImageSource::kAdditive;
  item->shadowColour[3] = 0.5f;
  item->shadowDx = 4.0f;
  walk();
  ASSERT_EQ(capture.records.size(), 2u);
  for (const StillFrameDrawRecord& record : capture.records) EXPECT_EQ(record.state.blendMode, 7);
  // The shadow first, moved by its offset, at the shadow's alpha.
  EXPECT_FLOAT_EQ(capture.records[0].transform.t.x - capture.records[1].transform.t.x, 4.0f);
  EXPECT_FLOAT_EQ(capture.records[0].alpha, 0.5f);
  EXPECT_FLOAT_EQ(capture.records[1].alpha, 1.0f);
  // Colours are stored at half strength: 0.5 draws the texture unchanged.
  EXPECT_FLOAT_EQ(capture.records[1].colour[0], 1.0f);
}

TEST_F(ItemDrawTest, AChainFrameDrawsOnlyWhileItIsShown) {
  StillFrameScriptDataItem* owner = addItem("owner", 1);
  StillFrameScriptDataItem* frame = addItem("frame", 2);
  ASSERT_TRUE(owner && frame);
  frame->frames.flags |= StillFrameFrames::kChainFrame;
  walk();
  EXPECT_EQ(capture.names, (std::vector<std::string>{"owner"}));
  frame->frames.flags |= StillFrameFrames::kShown;
  walk();
  EXPECT_EQ(capture.names, (std::vector<std::string>{"owner", "frame"}));
}

TEST_F(ItemDrawTest, TheEffectGivesThePostEffectTesselationAndBlurRings) {
  StillFrameScriptDataItem* item = addItem("blurred", 1);
  ASSERT_NE(item, nullptr);
  ASSERT_TRUE(item->effect.setPostEffect("sepia"));
  item->effect.tesselationFlags = 5;
  item->effect.tesselationWidth = 3;
  item->effect.tesselationHeight = 2;
  walk();
  ASSERT_EQ(capture.records.size(), 1u);
  // Without power the post effect stays off.
  EXPECT_EQ(capture.records[0].state.shaderMode, 0);
  EXPECT_EQ(capture.records[0].fadeFlags, 5u);
  EXPECT_EQ(capture.records[0].gridColumns, 3);
  EXPECT_EQ(capture.records[0].gridRows, 2);

  readBlurOffsetMultiplier();  // 2.5 without the key
  item->effect.power = 0.5f;
  item->effect.blur = 1.0f;
  item->effect.blurPower = 2.0f;
  walk();
  ASSERT_EQ(capture.records.size(), 4u);
  const bool fixed = g_video && g_video->device.fixedFunction;
  EXPECT_EQ(capture.records[0].state.shaderMode, fixed ? 0 : 2);
  EXPECT_FLOAT_EQ(capture.records[0].state.shaderParameter, fixed ? 0.0f : 0.5f);
  // One ring five pixels out: up-left, left, up, each at a third.
  const float expected[3][2] = {{-5.0f * 0.7071f, -5.0f * 0.7071f}, {-5.0f, 0.0f}, {0.0f, -5.0f}};
  for (size_t i = 1; i < 4; ++i) {
    const StillFrameDrawRecord& r = capture.records[i];
    EXPECT_NEAR(r.transform.t.x - capture.records[0].transform.t.x, expected[i - 1][0], 1e-4f);
    EXPECT_NEAR(r.transform.t.y - capture.records[0].transform.t.y, expected[i - 1][1], 1e-4f);
    EXPECT_FLOAT_EQ(r.alpha, capture.records[0].alpha / 3.0f);
    EXPECT_EQ(r.key, capture.records[0].key);
  }
}

TEST_F(ItemDrawTest, ATextDrawsItsGlyphRecordsInTheVisibleRange) {
  StillFrameScriptDataItem* item = addItem("label", 1);
  ASSERT_NE(item, nullptr);
  walk();
  ASSERT_EQ(capture.records.size(), 1u);
  EXPECT_EQ(capture.records[0].quadCount, 0);
  // Ten glyph records, of which 0.25 to 0.75 are shown: glyphs 2 to 7.
  item->text.symbols.assign(10, ParticleQuad{});
  for (size_t i = 0; i < item->text.symbols.size(); ++i) item->text.symbols[i].left = float(i);
  item->text.textStart = 0.25f;
  item->text.textEnd = 0.75f;
  walk();
  ASSERT_EQ(capture.records.size(), 1u);
  const StillFrameDrawRecord& record = capture.records[0];
  EXPECT_EQ(record.quadCount, 10);
  EXPECT_EQ(record.reserved, 2);
  EXPECT_EQ(record.endElement, 7);
  ASSERT_NE(record.quads, nullptr);
  EXPECT_FLOAT_EQ(record.quads[9].left, 9.0f);
}

// Glyph rectangles span 0..1 of the item: the text copies are placed so that
// glyph (0, 0) lands on the item's top-left corner and (1, 1) on its
// bottom-right, the shadow copy moved by its offset, in a turned and
// scaled module as well; an item without text keeps its centred square.
TEST_F(ItemDrawTest, ATextLandsOnItsItemsRectangle) {
  TestItemModule module;
  module.state = StillFrameItemModule::kStateLoaded;
  StillFrameScriptDataItem* item = addItem("title", 1);
  ASSERT_NE(item, nullptr);
  item->module = &module;
  item->shadowColour[3] = 0.5f;
  item->shadowDx = 4.0f;
  item->shadowDy = 2.0f;
  // The item's rectangle is 10, 10, 100 x 50.
  const auto corner = [](const StillFrameDrawRecord& r, float u, float v) {
    const Vector3* axis = r.transform.axes.row;
    return Vector3(r.transform.t.x + u * axis[0].x + v * axis[1].x,
                   r.transform.t.y + u * axis[0].y + v * axis[1].y, 0.0f);
  };
  walk();
  ASSERT_EQ(capture.records.size(), 2u);
  EXPECT_FLOAT_EQ(corner(capture.records[1], 0.0f, 0.0f).x, 60.0f);  // the centred square
  item->text.symbols.assign(2, ParticleQuad{});
  item->text.textEnd = 1.0f;
  const struct {
    const char* what;
    Matrix34 module;
    float left, top, right, bottom;  // where glyph (0, 0) and (1, 1) land
  } cases[] = {
      {"no turn", Matrix34(1.0f), 10.0f, 10.0f, 110.0f, 60.0f},
      {"moved and doubled",
       [] {
         Matrix34 m(1.0f);
         m.axes.row[0].x = 2.0f;
         m.axes.row[1].y = 2.0f;
         m.t = Vector3(7.0f, -3.0f, 0.0f);
         return m;
       }(),
       27.0f, 17.0f, 227.0f, 117.0f},
      {"turned a quarter",
       [] {
         Matrix34 m(1.0f);
         m.axes.row[0] = Vector3(0.0f, 1.0f, 0.0f);
         m.axes.row[1] = Vector3(-1.0f, 0.0f, 0.0f);
         return m;
       }(),
       -10.0f, 10.0f, -60.0f, 110.0f},
  };
  for (const auto& c : cases) {
    module.world = c.module;
    walk();
    ASSERT_EQ(capture.records.size(), 2u) << c.what;
    const StillFrameDrawRecord& text = capture.records[1];
    EXPECT_NEAR(corner(text, 0.0f, 0.0f).x, c.left, 1e-4) << c.what;
    EXPECT_NEAR(corner(text, 0.0f, 0.0f).y, c.top, 1e-4) << c.what;
    EXPECT_NEAR(corner(text, 1.0f, 1.0f).x, c.right, 1e-4) << c.what;
    EXPECT_NEAR(corner(text, 1.0f, 1.0f).y, c.bottom, 1e-4) << c.what;
  }
  // The shadow: the same, moved by its offset (here without a module turn).
  module.world = Matrix34(1.0f);
  walk();
  ASSERT_EQ(capture.records.size(), 2u);
  EXPECT_FLOAT_EQ(corner(capture.records[0], 0.0f, 0.0f).x, 14.0f);
  EXPECT_FLOAT_EQ(corner(capture.records[0], 0.0f, 0.0f).y, 12.0f);
}

}  // namespace
