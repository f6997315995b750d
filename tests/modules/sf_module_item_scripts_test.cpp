// The modules' side of the item class: an item's "module" is its module's
// "SFModule" object, and a layer value gives the main image's placement.
#include "modules/sf_module_item_scripts.h"

#include <gtest/gtest.h>

#include <string>

#include "modules/sf_module_script_class.h"
#include "modules/zelk_sf_layer.h"
#include "script/lua_binding.h"
#include "tests/modules/sf_module_fixture.h"
#include "ui/still_frame_item_script.h"
#include "ui/still_frame_module_scripts.h"

namespace {

class SFModuleItemScriptsTest : public SFModuleTest {
 protected:
  // `saved` takes the current hook pointer before connectSfModuleItemScripts replaces it.
  // luabind::open has to come before the class registrations, which need its tables in the state.
  SFModuleItemScriptsTest() : state(luaL_newstate()), saved(stillFrameModuleScripts()) {
    luaL_openlibs(state);
    luabind::open(state);
    registerImageClass(state);
    registerSfModuleScriptClass(state);
    connectSfModuleItemScripts();
  }
  // Disconnects first and then puts the earlier pointer back, so tests that follow find the hooks
  // as they were.
  ~SFModuleItemScriptsTest() override {
    disconnectSfModuleItemScripts();
    stillFrameModuleScripts() = saved;
    lua_close(state);
  }
  std::string eval(const std::string& expression) { return luaEvalText(state, expression); }

  lua_State* state;
  StillFrameModuleScripts* saved;
};

TEST_F(SFModuleItemScriptsTest, AnItemsModuleIsItsModuleObject) {
  SFModuleScript& module = open("inventory");
  StillFrameScriptDataItem* item = registry.create("slot");
  ASSERT_NE(nullptr, item);
  luabind::globals(state)["item"] = item;
  EXPECT_EQ("nil", eval("item.module"));
  item->module = &module;
  EXPECT_EQ("SFModule", eval("item.module:classof()"));
  // The registry's item is still there when the fixture's destructor deletes the modules, so it
  // must not keep pointing at one.
  item->module = nullptr;
}

TEST_F(SFModuleItemScriptsTest, ALayerGivesItsMainImagesPlacement) {
  // The fixture registers only the image and module classes; without this one the state could not
  // hold a layer pointer.
  luabind::module(state)[luabind::class_<ZelkSFLayer>("SFLayer")];
  ZelkSFLayer layer;
  layer.mainImage.x = 10;
  layer.mainImage.y = 20;
  layer.mainImage.w = 101;
  layer.mainImage.h = 41;
  layer.mainImage.rx = -3;
  layer.mainImage.ry = 4;
  layer.mainImage.angle = 12.5f;
  luabind::globals(state)["layer"] = &layer;
  StillFrameModuleScripts* scripts = stillFrameModuleScripts();
  ASSERT_NE(nullptr, scripts);

  lua_getglobal(state, "layer");
  StillFrameLayerPlacement placement;
  ASSERT_TRUE(scripts->layerPlacement(state, lua_gettop(state), placement));
  lua_pop(state, 1);
  // Centres in whole numbers: 10 + 101/2 and 20 + 41/2.
  EXPECT_EQ(60.0f, placement.cx);
  EXPECT_EQ(40.0f, placement.cy);
  EXPECT_EQ(101.0f, placement.width);
  EXPECT_EQ(41.0f, placement.height);
  EXPECT_EQ(-3.0f, placement.rx);
  EXPECT_EQ(4.0f, placement.ry);
  EXPECT_EQ(12.5f, placement.angle);

  // Values of other Lua types are refused with false, not with a Lua error.
  for (const char* other : {"nil", "5", "'layer'", "{}"}) {
    ASSERT_EQ(0, luaL_dostring(state, (std::string("return ") + other).c_str()));
    EXPECT_FALSE(scripts->layerPlacement(state, lua_gettop(state), placement)) << other;
    // Takes off the value the chunk returned, so the stack is level for the next round.
    lua_pop(state, 1);
  }
}

}  // namespace
