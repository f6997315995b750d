// The registry's items as the pointer's limit items: confinement to a mask
// set on an item, the dial turning the item and marking it, and items that
// scripts pass to the cursor.
#include "ui/still_frame_pointer_limits.h"

#include <gtest/gtest.h>

#include <vector>

#include "input/input_setup.h"
#include "input/input_virtual_pointer.h"
#include "script/lua_binding.h"
#include "tests/support/test_support.h"
#include "ui/still_frame_registry.h"

namespace {

class StillFramePointerLimitsTest : public ::testing::Test {
 protected:
  StillFramePointerLimitsTest() {
    placement.setRegistry(&limits);
    pointer.setServices(nullptr, &placement);
  }

  StillFrameRegistryItem& item(const char* name, float x, float y, float w, float h) {
    auto* made = dynamic_cast<StillFrameRegistryItem*>(registry.create(name, 0));
    EXPECT_NE(nullptr, made);
    made->setRect(x, y, w, h);
    return *made;
  }

  LogCapture log;
  StillFrameRegistry registry;
  StillFramePointerLimits limits{&registry};
  PointerLimitPlacement placement;
  InputSetup setup;
  InputVirtualPointer pointer{&setup};
};

TEST_F(StillFramePointerLimitsTest, AMaskConfinesThePointer) {
  // 50 x 50 texels of 2 units: opaque inside a clear frame one texel wide,
  // so the area is [102, 198) both ways.
  StillFrameRegistryItem& frame = item("Frame", 100, 100, 100, 100);
  std::vector<uint8_t> texels(50 * 50, 0);
  for (int v = 1; v < 49; ++v) {
    for (int u = 1; u < 49; ++u) texels[size_t(v * 50 + u)] = 255;
  }
  ASSERT_TRUE(frame.mask.assign(50, 50, texels, 127));
  EXPECT_EQ(&frame, limits.findByName("FRAME"));

  pointer.x = 190;
  pointer.y = 150;
  pointer.setLimitItem(&frame);
  pointer.setLimits(-5, -5, 5, 5);
  pointer.set(196, 160);  // the box's right edge would leave the area
  EXPECT_EQ(190.0f, pointer.x);
  EXPECT_EQ(160.0f, pointer.y);
  pointer.set(180, 120);
  EXPECT_EQ(180.0f, pointer.x);
  EXPECT_EQ(120.0f, pointer.y);

  registry.deleteByName("frame");
  pointer.set(170, 130);
  EXPECT_EQ(180.0f, pointer.x);
  EXPECT_TRUE(pointer.limitItem.empty());
  EXPECT_EQ(1, log.count("Can't find pointer limit SF [Frame], discard pointer limit"));
}

TEST_F(StillFramePointerLimitsTest, TheDialTurnsAndMarksTheItem) {
  StillFrameRegistryItem& dial = item("dial", 100, 100, 100, 100);
  dial.flags = StillFrameScriptDataItem::kFlagLayer;
  pointer.x = 200;
  pointer.y = 150;
  pointer.setRotationLimitItem(&dial);
  EXPECT_EQ(StillFrameScriptDataItem::kFlagLayer | StillFrameScriptDataItem::kFlagRotationLimit,
            dial.flags);
  pointer.set(20, 150);
  EXPECT_EQ(100.0f, pointer.x);
  EXPECT_NEAR(-179.997, dial.rotation, 3e-3);  // two of the dial's short quarter turns
  pointer.reset();
  EXPECT_EQ(StillFrameScriptDataItem::kFlagLayer, dial.flags);
}

TEST_F(StillFramePointerLimitsTest, ScriptValuesOfTheItemClassAreItems) {
  StillFrameRegistryItem& frame = item("frame", 0, 0, 10, 10);
  lua_State* state = luaL_newstate();
  ASSERT_NE(nullptr, state);
  {
    luabind::open(state);
    luabind::module(state)[luabind::class_<StillFrameScriptDataItem>("Item"),
                           luabind::class_<InputSetup>("Other")];
    luabind::object(state, static_cast<StillFrameScriptDataItem*>(&frame)).push(state);
    EXPECT_EQ(&frame, limits.itemFromScript(state, -1));
    StillFrameScriptDataItem plain;  // an item without the limit view
    luabind::object(state, &plain).push(state);
    EXPECT_EQ(nullptr, limits.itemFromScript(state, -1));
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
