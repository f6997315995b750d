// The registry's items as the pointer's limit items: confinement to the
// opaque area of an item's image (alpha-tested, turned or not), the edge
// search it rests on, the dial turning the item and marking it, and items
// that scripts pass to the cursor.
#include "ui/still_frame_pointer_limits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/memory_stream.h"
#include "files/image_buffer.h"
#include "input/input_setup.h"
#include "input/input_virtual_pointer.h"
#include "render/dx_texture_handler.h"
#include "render/render_core.h"
#include "script/lua_binding.h"
#include "tests/files/database_fixture.h"
#include "tests/support/test_support.h"
#include "ui/still_frame_data.h"
#include "ui/still_frame_item_script.h"
#include "ui/still_frame_script_data_item.h"
#include "ui/still_frame_settings.h"

namespace {

// The 50 x 50 image "rim" (texel = column u, row v): an opaque interior of
// columns 2..47 and rows 10..47, clear texels around it (columns 1 and 48,
// rows 1..9 and 48) and an opaque rim of the outermost texels.
bool limitsRimOpaque(int u, int v) {
  if (u == 0 || u == 49 || v == 0 || v == 49) return true;
  return u >= 2 && u <= 47 && v >= 10 && v <= 47;
}

std::string limitsRimPng() {
  ImageBuffer image;
  EXPECT_TRUE(image.allocateFormat(50, 50, true, false));
  for (int v = 0; v < 50; ++v) {
    for (int u = 0; u < 50; ++u) {
      uint8_t* p = image.pixelAt(u, v);
      p[0] = p[1] = p[2] = 200;
      p[3] = limitsRimOpaque(u, v) ? 255 : 0;
    }
  }
  MemoryStream out;
  EXPECT_TRUE(image.savePng(out));
  return bytesOf(out);
}

class StillFramePointerLimitsTest : public DatabaseTest {
 protected:
  StillFramePointerLimitsTest() {
    placement.setRegistry(&limits);
    pointer.setServices(nullptr, &placement);
  }

  void SetUp() override {
    DatabaseTest::SetUp();
    savedCore = g_renderCore;
    g_renderCore = &core;
    savedAlphaRef = stillFrameSettings().alphaRef;
    stillFrameSettings().alphaRef = 5.0f;
    writePackage("game.dat", {{".png", {{"rim", limitsRimPng()}}}});
    ASSERT_TRUE(db.init(false));
    g_fileDatabase = &db;
    // What the surroundings logged as they were made is not the tests'.
    log.clear();
  }
  void TearDown() override {
    registry.clear();
    stillFrameSettings().alphaRef = savedAlphaRef;
    g_renderCore = savedCore;
    // The core's owner lets its smoother go before the core is destroyed.
    core.debugCore.smoother.release();
    DatabaseTest::TearDown();
  }

  StillFrameScriptDataItem& item(const char* name, float x, float y, float w, float h) {
    StillFrameScriptDataItem* made = registry.create(name);
    EXPECT_NE(nullptr, made);
    made->setItemRect(x, y, w, h);
    return *made;
  }

  // An alpha-tested item of 100 x 100 at (100, 100) showing "rim" on a
  // texture of its 50 x 50 texels, turned by `angle` degrees about its
  // centre.
  StillFrameScriptDataItem& rimItem(const char* name, float angle) {
    StillFrameScriptDataItem& made = item(name, 100, 100, 100, 100);
    made.flags |= StillFrameScriptDataItem::kAlphaTest;
    made.transform.angle = angle;
    made.image().source.setSource(made, "rim", 0, nullptr);
    handlers.emplace_back(new DXTextureHandler());
    handlers.back()->width = 50;
    handlers.back()->height = 50;
    EXPECT_TRUE(handlers.back()->attach(0, made.image().source.texture, 0));
    return made;
  }

  RenderCore core;
  FileDatabase db;
  // Before the registry: its items let go of the handlers as they go.
  std::vector<std::unique_ptr<DXTextureHandler>> handlers;
  LogCapture log;
  StillFrameData registry;
  StillFramePointerLimits limits{&registry};
  PointerLimitPlacement placement;
  InputSetup setup;
  InputVirtualPointer pointer{&setup};

 private:
  RenderCore* savedCore = nullptr;
  float savedAlphaRef = 0.0f;
};

TEST_F(StillFramePointerLimitsTest, TheEightProbesFindTheEdgesOfATurnedImage) {
  // From (150, 150), as the pointer probes: along the lines y = 145 and 155
  // and the columns x = 145 and 155. Turned by 90 degrees the image's top
  // is on the right: texel (u, v) covers x in (198 - 2v, 200 - 2v] and y in
  // [100 + 2u, 102 + 2u), so the interior spans x (104, 180], y [104, 196).
  // Each edge is the first point of the walk (a texel apart) that is clear.
  struct Probe {
    float angle;
    int axis, step;
    float lo, hi;  // where the edge lies
  };
  const Probe probes[] = {
      {90.0f, 0, +1, 180.0f, 182.0f},
      {90.0f, 0, -1, 102.0f, 104.0f},
      {90.0f, 1, -1, 102.0f, 104.0f},
      {90.0f, 1, +1, 196.0f, 198.0f},
      // Not turned: the interior spans x [104, 196), y [120, 196).
      {0.0f, 0, +1, 196.0f, 198.0f},
      {0.0f, 0, -1, 102.0f, 104.0f},
      {0.0f, 1, -1, 118.0f, 120.0f},
      {0.0f, 1, +1, 196.0f, 198.0f},
  };
  for (float angle : {0.0f, 90.0f}) {
    StillFrameScriptDataItem& frame = rimItem(angle == 0.0f ? "flat" : "turned", angle);
    for (const Probe& p : probes) {
      if (p.angle != angle) continue;
      for (float across : {145.0f, 155.0f}) {
        float edge = across;
        ASSERT_TRUE(frame.findMaskEdge(p.axis, p.step, 150.0f, edge))
            << angle << " axis " << p.axis << " step " << p.step << " at " << across;
        EXPECT_GE(edge, p.lo - 1e-3f) << angle << " axis " << p.axis << " step " << p.step;
        EXPECT_LE(edge, p.hi + 1e-3f) << angle << " axis " << p.axis << " step " << p.step;
      }
    }
  }
  EXPECT_TRUE(log.messages().empty());
}

TEST_F(StillFramePointerLimitsTest, TheEdgeSearchStartsOnTheItemAndNeedsATexture) {
  StillFrameScriptDataItem& frame = rimItem("frame", 0.0f);
  struct Case {
    int axis, step;
    float start, across;
    bool found;
    float lo, hi;  // `across` afterwards
  };
  const float nan = std::nanf("");
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      // A clear start is its own edge: column 1 at x 103.
      {0, +1, 103.0f, 150.0f, true, 103.0f, 103.0f},
      // The rim is opaque to the item's end: the walk leaves it.
      {0, +1, 150.0f, 101.0f, false, 101.0f, 101.0f},
      {1, -1, 150.0f, 199.5f, false, 199.5f, 199.5f},
      // A start off the item is brought onto its edge, the rim here.
      {0, -1, 250.0f, 150.0f, true, 196.0f, 198.0f},
      {1, +1, -50.0f, 150.0f, true, 102.0f, 104.0f},
      {0, 0, 150.0f, 150.0f, false, 150.0f, 150.0f},  // no direction
      {2, 1, 150.0f, 150.0f, false, 150.0f, 150.0f},  // no such axis
      {0, 1, nan, 150.0f, false, 150.0f, 150.0f},
      {1, 1, 150.0f, inf, false, inf, inf},
  };
  for (const Case& c : cases) {
    float across = c.across;
    EXPECT_EQ(c.found, frame.edgeSearch(c.axis, c.step, c.start, across))
        << c.axis << " " << c.step << " " << c.start << " " << c.across;
    EXPECT_GE(across, c.lo - 1e-3f) << c.axis << " " << c.step << " " << c.start;
    EXPECT_LE(across, c.hi + 1e-3f) << c.axis << " " << c.step << " " << c.start;
  }
  // Without a texture of some size there is no edge.
  handlers.back()->width = 0;
  float across = 150.0f;
  EXPECT_FALSE(frame.edgeSearch(0, 1, 103.0f, across));
  StillFrameScriptDataItem& bare = item("bare", 100, 100, 100, 100);
  bare.flags |= StillFrameScriptDataItem::kAlphaTest;
  EXPECT_FALSE(bare.edgeSearch(0, 1, 103.0f, across));
  // Nor on an item without extent.
  handlers.back()->width = 50;
  frame.transform.width = 0.0f;
  EXPECT_FALSE(frame.edgeSearch(0, 1, 103.0f, across));
  EXPECT_EQ(150.0f, across);
}

TEST_F(StillFramePointerLimitsTest, TheImageConfinesThePointerOneAxisAtATime) {
  // Turned by 90 degrees: the interior spans x (104, 180], y [104, 196);
  // to its left a clear column x (102, 104] and the opaque rim (100, 102].
  StillFrameScriptDataItem& frame = rimItem("Frame", 90.0f);
  EXPECT_EQ(&frame, limits.findByName("FRAME"));

  pointer.x = 110;
  pointer.y = 150;
  pointer.setLimitItem(&frame);
  pointer.setLimits(-5, -5, 5, 5);
  // The box's left side would cross the clear column: x stays, y moves on
  // (its left column lies on the rim, which walks off the item).
  pointer.set(106, 160);
  EXPECT_EQ(110.0f, pointer.x);
  EXPECT_EQ(160.0f, pointer.y);
  pointer.set(170, 120);
  EXPECT_EQ(170.0f, pointer.x);
  EXPECT_EQ(120.0f, pointer.y);
  // Past the right edge of the interior: the box's right column lies on
  // clear texels there, which stops both axes.
  pointer.set(178, 125);
  EXPECT_EQ(170.0f, pointer.x);
  EXPECT_EQ(120.0f, pointer.y);
  // Past the top, where the clear column below the rim stops the box.
  pointer.set(170, 101);
  EXPECT_EQ(170.0f, pointer.x);
  EXPECT_EQ(120.0f, pointer.y);

  registry.deleteByName("frame");
  pointer.set(160, 130);
  EXPECT_EQ(170.0f, pointer.x);
  EXPECT_TRUE(pointer.limitItem.empty());
  EXPECT_EQ(1, log.count("Can't find pointer limit SF [frame], discard pointer limit"));
}

TEST_F(StillFramePointerLimitsTest, TheDialTurnsAndMarksTheItem) {
  StillFrameScriptDataItem& dial = item("dial", 100, 100, 100, 100);
  dial.flags = StillFrameScriptDataItem::kUi;
  pointer.x = 200;
  pointer.y = 150;
  pointer.setRotationLimitItem(&dial);
  EXPECT_EQ(StillFrameScriptDataItem::kUi | PointerLimitItem::kRotationLimitMark,
            dial.flags);
  pointer.set(20, 150);
  EXPECT_EQ(100.0f, pointer.x);
  EXPECT_NEAR(-179.997, dial.transform.angle, 3e-3);  // two of the dial's short quarter turns
  pointer.reset();
  EXPECT_EQ(StillFrameScriptDataItem::kUi, dial.flags);
}

TEST_F(StillFramePointerLimitsTest, ScriptValuesOfTheItemClassAreItems) {
  StillFrameScriptDataItem& frame = item("frame", 0, 0, 10, 10);
  lua_State* state = luaL_newstate();
  ASSERT_NE(nullptr, state);
  {
    luabind::open(state);
    registerImageClass(state);
    luabind::module(state)[luabind::class_<InputSetup>("Other")];
    luabind::object(state, &frame).push(state);
    EXPECT_EQ(&frame, limits.itemFromScript(state, -1));
    luabind::object(state, &setup).push(state);  // an object of another class
    EXPECT_EQ(nullptr, limits.itemFromScript(state, -1));
    lua_pushstring(state, "frame");
    lua_newtable(state);
    lua_pushnil(state);
    for (int index = -1; index >= -3; --index)
      EXPECT_EQ(nullptr, limits.itemFromScript(state, index));
  }
  lua_close(state);
}

TEST_F(StillFramePointerLimitsTest, WithoutARegistryNothingIsFound) {
  StillFramePointerLimits none;
  EXPECT_EQ(nullptr, none.findByName("frame"));
  EXPECT_EQ(nullptr, none.itemFromScript(nullptr, 1));
}

}  // namespace
