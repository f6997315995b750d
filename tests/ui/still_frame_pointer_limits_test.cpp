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
#include "ui/still_frame_data.h"
#include "ui/still_frame_item_script.h"
#include "ui/still_frame_script_data_item.h"

namespace {

class StillFramePointerLimitsTest : public ::testing::Test {
 protected:
  StillFramePointerLimitsTest() {
    placement.setRegistry(&limits);
    pointer.setServices(nullptr, &placement);
  }

  StillFrameScriptDataItem& item(const char* name, float x, float y, float w, float h) {
    StillFrameScriptDataItem* made = registry.create(name);
    EXPECT_NE(nullptr, made);
    made->setItemRect(x, y, w, h);
    return *made;
  }

  LogCapture log;
  StillFrameData registry;
  StillFramePointerLimits limits{&registry};
  PointerLimitPlacement placement;
  InputSetup setup;
  InputVirtualPointer pointer{&setup};
};

TEST_F(StillFramePointerLimitsTest, AMaskConfinesThePointer) {
  // 50 x 50 texels of 2 units: opaque inside a clear frame one texel wide,
  // so the area is [102, 198) both ways.
  StillFrameScriptDataItem& frame = item("Frame", 100, 100, 100, 100);
  std::vector<uint8_t> texels(50 * 50, 0);
  for (int v = 1; v < 49; ++v) {
    for (int u = 1; u < 49; ++u) texels[size_t(v * 50 + u)] = 255;
  }
  ASSERT_TRUE(frame.hitMask.assign(50, 50, texels, 127));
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
