// Layers on items (names, images, hit areas, mask, overlay, the queued
// animation, the text support call), module paths and exclusive mode.
#include "modules/sf_module_data_group.h"
#include "modules/zelk_sf_layer.h"
#include "script/script_variable.h"
#include "tests/modules/sf_module_fixture.h"
#include "tests/script/script_host.h"

namespace {

using Item = StillFrameScriptDataItem;

SFLayerImage zslImage(const char* texture, int32_t x, int32_t y, int32_t w, int32_t h) {
  SFLayerImage image;
  image.texture = texture;
  image.x = x, image.y = y, image.w = w, image.h = h;
  image.alpha = 0.75f;
  image.order = 3;
  return image;
}

// The fixture builds the module's data in memory and moves it into the manager. layer() returns a
// reference into the opened module's data, so a test can edit a layer and the next call on it sees
// the change.
class ZelkSFLayerTest : public SFModuleTest {
 protected:
  // Module "menu" whose root holds group "house" with the layers btn_ok
  // (an overlay when asked) and door.
  SFModuleScript& menu(bool overlay = false) {
    SFModuleDataHeader data;
    data.codeName = "menu";
    data.className = "menu";
    auto house = std::make_unique<SFModuleDataGroup>();
    house->name = "house";
    for (const char* id : {"btn_ok", "door"}) {
      auto layer = std::make_unique<ZelkSFLayer>();
      layer->id = id;
      layer->mainImage = zslImage("btn", 10, 20, 100, 40);
      if (overlay) layer->overlayImage = zslImage("glow", 1, 2, 30, 40);
      house->layers.push_back(std::move(layer));
    }
    house->indexArray = {0, 1};
    data.root->children.push_back(std::move(house));
    SFModule* module = manager.openWithData("menu", std::move(data));
    EXPECT_NE(nullptr, module);
    return module->script();
  }
  ZelkSFLayer& layer(SFModuleScript& m, size_t i = 0) {
    return *m.module().dataEntry().header()->root->children[0]->layers[i];
  }
};

// The name is the module's, a colon, then prefix, id and suffix, as in menu: + x_ + btn_ok. A
// layer passed as the last argument lends its id in place of the creating layer's.
TEST_F(ZelkSFLayerTest, CreateNamesTheItemAfterTheModuleAndTheLayer) {
  struct Case {
    const char* prefix;
    const char* suffix;
    bool otherName;
    const char* name;
  } cases[] = {
      {"", "", false, "menu:btn_ok"},
      {"x_", "", false, "menu:x_btn_ok"},
      {"", "_2", false, "menu:btn_ok_2"},
      {"", "", true, "menu:door"},
  };
  for (const Case& c : cases) {
    SFModuleScript& m = menu();
    Item* item = layer(m).createItem(m, c.prefix, c.suffix, c.otherName ? &layer(m, 1) : nullptr);
    ASSERT_NE(nullptr, item) << c.name;
    EXPECT_EQ(c.name, item->name);
    EXPECT_EQ(1u, m.items().size());
    // Set up from the creating layer's main image.
    EXPECT_EQ(10.0f, item->transform.x);
    EXPECT_STREQ("btn", item->image().source.texture.name);
    manager.deleteAll();
  }
}

// Two layers with an overlay each give 2 * 2 = 4 items. createItem returns the main item, so the
// overlay is found by its parent link; its name is generated and only the beginning is checked.
TEST_F(ZelkSFLayerTest, AnOverlayIsASecondItemAttachedToTheFirst) {
  SFModuleScript& m = menu(true);
  Item* ok = layer(m, 0).createItem(m);
  Item* door = layer(m, 1).createItem(m);
  ASSERT_TRUE(ok && door);
  // Each item has its own overlay.
  ASSERT_EQ(4u, m.items().size());
  for (Item* first : {ok, door}) {
    Item* overlay = nullptr;
    for (Item* item : m.items()) {
      if (item->link.parent() == first) overlay = item;
    }
    ASSERT_NE(nullptr, overlay) << first->name;
    EXPECT_EQ(0u, overlay->name.find("menu:$auto")) << overlay->name;
    EXPECT_STREQ("glow", overlay->image().source.texture.name);
    EXPECT_EQ(30.0f, overlay->transform.width);
  }
}

// move copies position, size, angle, rx and ry. resize takes the layer's size but keeps the item's
// own centre, 10 + 100 / 2 = 60 and 20 + 40 / 2 = 40, so 50 by 10 starts at 60 - 25 = 35 and 40 -
// 5 = 35. The layer's x and y, still 10 and 20, play no part in it.
TEST_F(ZelkSFLayerTest, MoveAndResizeTakeTheMainRectangle) {
  SFModuleScript& m = menu();
  Item* item = m.createItem("plain");
  ZelkSFLayer& l = layer(m);
  l.mainImage.angle = 45.0f;
  l.mainImage.rx = 5;
  l.mainImage.ry = -5;
  EXPECT_FALSE(l.move(nullptr));
  EXPECT_FALSE(l.resize(nullptr));
  ASSERT_TRUE(l.move(item));
  const StillFrameTransform& t = item->transform;
  EXPECT_EQ((std::vector<float>{10, 20, 100, 40, 45, 5, -5}),
            (std::vector<float>{t.x, t.y, t.width, t.height, t.angle, t.rx, t.ry}));
  l.mainImage.w = 50;
  l.mainImage.h = 10;
  ASSERT_TRUE(l.resize(item));
  // The centre (60, 40) stays.
  EXPECT_EQ((std::vector<float>{35, 35, 50, 10}),
            (std::vector<float>{t.x, t.y, t.width, t.height}));
}

// An fps of 0 gives a still image, while 12 sets the animated flag and makes the animation loop.
// Blend 7 sets the additive flag and blend 0 leaves it off.
TEST_F(ZelkSFLayerTest, SetupAppliesImageOrderAlphaBlendAndHitArea) {
  struct Case {
    const char* what;
    float fps;
    uint32_t blend;
    const char* hitName;
  } cases[] = {
      {"still, normal, no mask", 0.0f, 0, ""},
      {"animated, additive, a mask", 12.0f, 7, "btn_hit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SFModuleScript& m = menu();
    Item* item = m.createItem("plain");
    ZelkSFLayer& l = layer(m);
    l.mainImage.fps = c.fps;
    l.mainImage.blend = c.blend;
    l.mainImage.atlasFlags = StillFrameImageSource::kAtlasOn;
    l.mainImage.atlas[2] = 0.5f;
    // An empty name means no mask: the hit area then takes the texture's name and the margin of 2
    // is not copied.
    l.hitArea.name = c.hitName;
    l.hitArea.marginLeft = 2.0f;
    l.hitArea.cx = 0.25f;
    l.hitArea.cy = 0.75f;
    EXPECT_FALSE(l.setup(nullptr));
    ASSERT_TRUE(l.setup(item));
    const StillFrameItemImage& slot = item->image();
    EXPECT_EQ(3, item->link.order);
    EXPECT_EQ(0.75f, item->colour[3]);
    EXPECT_EQ(c.blend == 7, (slot.source.flags & StillFrameImageSource::kAdditive) != 0);
    EXPECT_EQ(c.fps != 0.0f, (slot.source.flags & StillFrameImageSource::kAnimated) != 0);
    EXPECT_EQ(c.fps, slot.anim.fps);
    EXPECT_EQ(c.fps != 0.0f, slot.anim.loop);
    EXPECT_EQ(0.5f, slot.source.atlas[2]);
    EXPECT_EQ(StillFrameImageSource::kAtlasOn,
              slot.source.atlasFlags & StillFrameImageSource::kAtlasOn);
    // The centre always; the rest only from a layer that names a mask.
    EXPECT_EQ(0.25f, slot.source.hitArea.cx);
    EXPECT_EQ(0.75f, slot.source.hitArea.cy);
    // The texture's name, with its atlas function, unless the layer names one.
    EXPECT_EQ(*c.hitName ? std::string("btn_hit") : std::string(slot.source.texture.name),
              slot.source.hitArea.name);
    // The atlas numbers become part of the texture's name, the third being the 0.5 set above.
    EXPECT_STREQ(">atlas=0.000000,0.000000,0.500000,0.000000,0;>btn", slot.source.texture.name);
    EXPECT_EQ(*c.hitName ? 2.0f : 0.0f, slot.source.hitArea.marginLeft);
    manager.deleteAll();
  }
}

// Without a texture applyImage returns false and leaves the item's image alone, so its texture
// name is still empty at the end.
TEST_F(ZelkSFLayerTest, ALayerWithoutTextureLeavesTheImage) {
  SFModuleScript& m = menu();
  Item* item = m.createItem("plain");
  ZelkSFLayer& l = layer(m);
  l.mainImage.texture.clear();
  EXPECT_FALSE(l.hasTexture());
  EXPECT_FALSE(l.applyImage(l.mainImage, item, &l.hitArea));
  EXPECT_FALSE(l.applyImage(l.mainImage, nullptr, nullptr));
  EXPECT_STREQ("", item->image().source.texture.name);
}

// A layer requested while the item's animation runs is queued. setup still returns true, but the
// image and the position stay the old ones until the cycle ends.
TEST_F(ZelkSFLayerTest, AnimateWaitsForTheRunningAnimation) {
  SFModuleScript& m = menu();
  m.show(false, true);
  Item* item = m.createItem("plain");
  ZelkSFLayer& l = layer(m);
  l.mainImage.fps = 8.0f;
  // Nothing runs: the layer animates the item now.
  ASSERT_TRUE(l.setup(item, true));
  EXPECT_EQ(8.0f, item->image().anim.fps);
  EXPECT_EQ(10.0f, item->transform.x);
  EXPECT_EQ(nullptr, item->image().anim.pendingLayer);

  ZelkSFLayer& door = layer(m, 1);
  door.mainImage = zslImage("door", 300, 200, 10, 10);
  EXPECT_TRUE(door.setup(item, true));
  // The queue points at the layer itself and holds no copy, so the layer has to outlive the wait.
  EXPECT_EQ(&door, item->image().anim.pendingLayer);
  EXPECT_EQ(10.0f, item->transform.x);
  EXPECT_STREQ("btn", item->image().source.texture.name);
  // The running animation ends its cycle: the queued layer is set up.
  TimeFrame frame;
  frame.game().delta = 0.25;
  // At 8 frames a second the delta of 0.25 covers 2 frames, enough to end the cycle here. The door
  // layer has an fps of 0, so the item is still afterwards.
  item->update(frame);
  EXPECT_EQ(nullptr, item->image().anim.pendingLayer);
  EXPECT_EQ(300.0f, item->transform.x);
  EXPECT_STREQ("door", item->image().source.texture.name);
  EXPECT_EQ(0.0f, item->image().anim.fps);
}

// createItem fills the mask slot from the layer's mask image, applyTo from its main image, so the
// same layer gives shade first and btn later. Both names get the clamp function in front, and dx
// and dy hold the width and height.
TEST_F(ZelkSFLayerTest, TheMaskGoesToTheMaskSlotClamped) {
  SFModuleScript& m = menu();
  ZelkSFLayer& l = layer(m);
  l.maskImage = zslImage("shade", 4, 5, 6, 7);
  Item* item = l.createItem(m);
  ASSERT_NE(nullptr, item);
  const StillFrameItemImage& mask = item->mask();
  EXPECT_STREQ(">clamp>shade", mask.source.texture.name);
  EXPECT_EQ((std::vector<float>{4, 5, 6, 7}),
            (std::vector<float>{mask.x, mask.y, mask.dx, mask.dy}));
  EXPECT_FALSE(l.applyTo(nullptr));
  Item* plain = m.createItem("plain");
  ASSERT_TRUE(l.applyTo(plain));
  EXPECT_STREQ(">clamp>btn", plain->mask().source.texture.name);
}

// The path starts below the root: the group, a dot, the layer's id, then a colon and the
// variable's own name.
TEST_F(ZelkSFLayerTest, TheVariableIsNamedByTheLayersPath) {
  SFModuleScript& m = menu();
  ScriptVariable* v = layer(m, 1).variable(m, "open");
  ASSERT_NE(nullptr, v);
  EXPECT_EQ(v, m.variables.find("house.door:open"));
}

// resolvePath moves the caller's pointer past the skin's name and dot, so &skin.a.b is left at
// a.b, and an empty rest is still valid. Without the & the module's own data answers and the
// pointer stays. A skin name with no dot is refused, also with the pointer unmoved.
TEST_F(SFModuleTest, PathsNameTheModulesOwnDataOrASkin) {
  SFModuleScript& m = open("menu");
  provide("skin");
  struct Case {
    const char* request;
    const char* rest;
    const char* data;  // code name of the data found, null for none
    const char* message;
  } cases[] = {
      {"a.b", "a.b", "menu", nullptr},
      {"&skin.a.b", "a.b", "skin", nullptr},
      {"&skin.", "", "skin", nullptr},
      {"&skin", "&skin", nullptr, "Module [menu] request skin path [&skin] is invalid "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    LogCapture log;
    const char* request = c.request;
    SFModuleDataHeader* header = m.resolvePath(request);
    EXPECT_STREQ(c.rest, request);
    if (c.data) {
      ASSERT_NE(nullptr, header);
      EXPECT_EQ(c.data, header->codeName);
      EXPECT_TRUE(log.messages().empty());
    } else {
      EXPECT_EQ(nullptr, header);
      EXPECT_TRUE(log.has(c.message));
    }
  }
  // The skin stays loaded while the module that named it is open.
  EXPECT_EQ(1, manager.dataManager().find("skin")->referrerCount());
  manager.deleteModule(&m.module());
  EXPECT_EQ(0, manager.dataManager().find("skin")->referrerCount());
}

TEST_F(SFModuleTest, AnEmptyPathRequestIsReported) {
  ScriptHost host;
  ASSERT_TRUE(host.open());
  g_sfModules = &manager;
  SFModuleScript& m = open("menu");
  LogCapture log;
  // The request is a null pointer, not an empty text, so it has to be caught before its first
  // character is read.
  const char* request = nullptr;
  EXPECT_EQ(nullptr, m.resolvePath(request));
  EXPECT_TRUE(log.contains("Module [menu] request path is empty"));
}

// The owner keeps the holder's name, and an empty name means there is none. While a holds the
// mode, b can neither take nor clear it. A second request from a is granted and logged again, so a
// true result means granted, not that the holder changed.
TEST_F(SFModuleTest, OneChildAtATimeHoldsExclusiveMode) {
  provide("a");
  provide("b");
  SFModuleScript& owner = open("o");
  SFModuleScript* a = owner.openChild("a");
  SFModuleScript* b = owner.openChild("b");
  ASSERT_TRUE(a && b);
  {
    LogCapture log;
    EXPECT_FALSE(owner.setExclusive(true));
    EXPECT_TRUE(log.has("SFMod: Can't set exclusive mode for root module [o]"));
    EXPECT_EQ("", owner.exclusiveChild);
  }
  // The steps run in sequence on the same modules, so each starts from the holder the one before
  // it left.
  struct Step {
    SFModuleScript* who;
    bool on;
    bool changed;
    const char* holder;
    const char* message;
  } steps[] = {
      {a, true, true, "a", "Set exclusive mode [o]->[a]"},
      {b, true, false, "a",
       "Can't set exclusive mode [o]-->[b]: [o] already in exclusive mode with [a]"},
      {b, false, false, "a",
       "Can't clear exclusive mode [o]-->[b]: [o] already in exclusive mode with [a]"},
      {a, true, true, "a", "Set exclusive mode [o]->[a]"},
      {a, false, true, "", "Clear exclusive mode [o]->[a]"},
      {b, true, true, "b", "Set exclusive mode [o]->[b]"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.message);
    LogCapture log;
    EXPECT_EQ(s.changed, s.who->setExclusive(s.on));
    EXPECT_EQ(s.holder, owner.exclusiveChild);
    EXPECT_TRUE(log.has(s.message));
  }
}

// The layer's text reaches "__sys_support_texture_text" with the item
// and the layer; errors in it are caught.
class ZelkSFLayerScriptTest : public ZelkSFLayerTest {
 protected:
  // ASSERT can't be used in a constructor, so the result of open is kept for the test to check,
  // and the function is registered only when there is a Lua state.
  ZelkSFLayerScriptTest() {
    opened = host.open();
    g_sfModules = &manager;
    if (opened) lua_register(host.state(), "test_create_again", &createAgain);
  }
  // Creates the layer's item once more from inside the support function.
  static int createAgain(lua_State*) {
    // Lua calls a plain C function without an object, so the layer and the module come from static
    // pointers, and nothing is created while these are null. The prefix gives the inner item a
    // name of its own.
    if (s_layer && s_module) s_layer->createItem(*s_module, "again_");
    return 0;
  }
  static inline ZelkSFLayer* s_layer = nullptr;
  static inline SFModuleScript* s_module = nullptr;
  ScriptHost host;
  bool opened = false;
};

TEST_F(ZelkSFLayerScriptTest, TheTextSupportFunctionGetsTheItemAndTheLayer) {
  ASSERT_TRUE(opened);
  ASSERT_EQ("", host.run(R"(
calls = 0
function __sys_support_texture_text(item, layer)
  calls = calls + 1
  seen = item:classof() .. '/' .. layer:classof()
  return true
end)"));
  SFModuleScript& m = menu();
  layer(m).createItem(m);
  EXPECT_EQ("0", host.global("calls"));  // no text
  // The text stays on the layer, so the test's later creations call the function as well.
  layer(m).text = "hello";
  layer(m).createItem(m);
  EXPECT_EQ("1", host.global("calls"));
  EXPECT_EQ("Image/SFLayer", host.global("seen"));
  // A creation inside the function does not call it again.
  ASSERT_EQ("", host.run(R"(
function __sys_support_texture_text(item, layer)
  calls = calls + 1
  test_create_again()
  return true
end)"));
  s_layer = &layer(m);
  s_module = &m;
  EXPECT_NE(nullptr, layer(m).createItem(m));
  s_layer = nullptr;
  s_module = nullptr;
  // The outer creation alone raises the count from 1 to 2. The item found next proves that the
  // inner creation did run, so its text call was really held back.
  EXPECT_EQ("2", host.global("calls"));
  EXPECT_NE(nullptr, m.findItem("again_btn_ok"));
  // Only an error is an exception; nil, no answer or a number are not.
  const struct {
    const char* body;
    bool exception;
  } answers[] = {
      {"error('boom')", true}, {"return nil", false}, {"", false},
      {"return 3", false},     {"return false", false},
  };
  for (const auto& a : answers) {
    SCOPED_TRACE(a.body);
    // The function is redefined for each answer. Whatever it does, the item is still created and
    // returned; an error only adds the exception to the log.
    ASSERT_EQ("", host.run(std::string("function __sys_support_texture_text(item, layer) ") +
                           a.body + " end"));
    LogCapture log;
    EXPECT_NE(nullptr, layer(m).createItem(m));
    EXPECT_EQ(a.exception, log.has("SF Function Exception __sys_support_texture_text: Unknown"));
  }
}

}  // namespace
