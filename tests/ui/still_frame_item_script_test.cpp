// The script class "Image" driven from Lua in the engine's own script
// state: its names, the accessors over the item's parts, the event stack
// methods, placement, image slots, order, styles, texts, links, children
// and tweens, with their messages.
#include "ui/still_frame_item_script.h"

#include <gtest/gtest.h>

#include <cmath>
#include <luabind/class_info.hpp>
#include <luabind/function_introspection.hpp>
#include <set>
#include <string>
#include <vector>

#include "core/game_time.h"
#include "render/render_settings.h"
#include "render/video_system.h"
#include "script/color_script.h"
#include "script/event_stack.h"
#include "script/lua_binding.h"
#include "script/script_variables.h"
#include "script/variable_handle.h"
#include "script/variable_source.h"
#include "tests/ui/item_event_host.h"
#include "tests/ui/text_font_fixture.h"
#include "ui/still_frame_data.h"
#include "ui/still_frame_item_module.h"
#include "ui/still_frame_module_scripts.h"
#include "ui/still_frame_script_data_item.h"
#include "ui/still_frame_settings.h"
#include "ui/still_frame_texture_script.h"

namespace {

using Item = StillFrameScriptDataItem;

// A module with a transform, a clip rectangle and an alpha the item's module
// values reach.
class ImageTestModule : public StillFrameItemModule {
 public:
  // The fake of the modules' script side pushes this name as the module's script value, so
  // item.module reads as "inventory" once the module is set.
  const char* moduleName() const override { return "inventory"; }
  int32_t order() const override { return 0; }
  // Reads the same field that setTweenAlpha writes, so a test can follow a script write to
  // item.module_alpha through to ownAlpha.
  float alpha() const override { return ownAlpha; }
  // Half on purpose: item.module_alpha reads the product of both alphas, 0.8 * 0.5 = 0.4, which
  // neither factor alone would give.
  float cameraAlpha() const override { return 0.5f; }
  uint32_t stateFlags() const override { return 0; }
  void worldMatrix(Matrix34& out) const override { out = Matrix34(1.0f); }
  void setCamera(const StillFrameTransform&, float) override {}
  void setClip(float, float, float, float) override {}
  void screenRect(float& x0, float& y0, float& x1, float& y1) const override {
    x0 = y0 = 0.0f;
    x1 = y1 = 100.0f;
  }
  // The transform and the clip are handed out by address, so writes through the item's module
  // properties land in this object's public fields, where the test looks at them.
  StillFrameTransform* tweenTransform() override { return &transform; }
  float* tweenClip() override { return clip; }
  void setTweenAlpha(float value) override { ownAlpha = value; }
  int32_t writeItemLink(DataStream&, const Item*) override { return 0; }
  int32_t readItemLink(DataStream&, Item**) override { return 0; }

  StillFrameTransform transform;
  // Four different values, so that a property reading the wrong element shows up: clip_w must give
  // element 2, which is 3, and clip_y writes element 1.
  float clip[4] = {1.0f, 2.0f, 3.0f, 4.0f};
  float ownAlpha = 0.8f;
};

// The modules' side as a test sees it: a module is its name, a layer a table
// with the placement's fields.
class ImageTestModuleScripts : public StillFrameModuleScripts {
 public:
  // Pushes exactly one value, the module's name, which is enough for a test to recognise the
  // module in Lua.
  void pushModule(lua_State* state, StillFrameItemModule* module) override {
    lua_pushstring(state, module->moduleName());
  }
  bool layerPlacement(lua_State* state, int index, StillFrameLayerPlacement& out) override {
    // A value that is no table is no layer, and out stays as it was. Both nil and the string 'not
    // a layer' take this way in the style tween test.
    if (lua_type(state, index) != LUA_TTABLE) return false;
    // Pairs each Lua key with the placement field it fills, so the loop below needs no branch per
    // field. The pointers are valid as long as out is.
    const struct {
      const char* key;
      float* field;
    } fields[] = {{"cx", &out.cx}, {"cy", &out.cy}, {"width", &out.width}, {"height", &out.height},
                  {"rx", &out.rx}, {"ry", &out.ry}, {"angle", &out.angle}};
    for (const auto& f : fields) {
      // lua_getfield resolves the index before it pushes, and the value is popped again each time
      // round, so the index keeps meaning the same table even if it is counted from the top. A key
      // the table lacks gives nil, which lua_tonumber turns into 0.
      lua_getfield(state, index, f.key);
      *f.field = float(lua_tonumber(state, -1));
      lua_pop(state, 1);
    }
    return true;
  }
};

// Items of a registry in the engine's script state with the handlers of
// ItemEventHost ("on_<event>"), the classes an item hands out ("Color",
// "Texture", "Variable"), the test fonts and a clock to step.
class ImageScriptTest : public ::testing::Test {
 protected:
  // The globals are saved in the initialiser list, which runs before the body replaces them; the
  // destructor puts the same values back. A global newly replaced in the body needs a saved member
  // and a line in the destructor as well, or it leaks into the tests that follow.
  ImageScriptTest()
      : savedTime(g_gameTime),
        savedVariables(g_scriptVariables),
        savedVideo(g_video),
        savedMaxSquare(stillFrameSettings().maxTesselateSquare),
        savedModuleScripts(stillFrameModuleScripts()) {
    g_gameTime = &clock;
    g_video = nullptr;
    // The tesselation test depends on this limit: 100*100 is above 200 and is refused, while 8*4 =
    // 32 passes.
    stillFrameSettings().maxTesselateSquare = 200;
    // EXPECT is used since a fatal ASSERT returns from its function with a value-less return
    // statement that a constructor does not permit in googletest.
    EXPECT_TRUE(variables.loadDefaults());
    g_scriptVariables = &variables;
    stillFrameModuleScripts() = &moduleScripts;
    state = host.engine.state();
    // The engine's state already knows the class "Image". The classes of the values an item hands
    // out are added here; without them luabind could not convert item.color or item.image for a
    // script.
    registerColor(state);
    registerTextureClass(state);
    variables.registerScript(state);
    luabind::bind_class_info(state);
    luabind::bind_function_introspection(state);
    item = data.create("title");
    other = data.create("other");
    // Lua gets plain pointers, which luabind does not own. The items belong to data, and the
    // globals are of use until data is cleared.
    luabind::globals(state)["item"] = item;
    luabind::globals(state)["other"] = other;
    // Drops what the setup logged, so that a test which counts messages or expects none sees just
    // its own.
    log.clear();
  }
  ~ImageScriptTest() override {
    // The items go first, while the module scripts, the variables and the clock the fixture
    // installed are still in place. After the lines below the globals no longer point at this
    // fixture's members.
    data.clear();
    stillFrameModuleScripts() = savedModuleScripts;
    stillFrameSettings().maxTesselateSquare = savedMaxSquare;
    g_video = savedVideo;
    g_scriptVariables = savedVariables;
    g_gameTime = savedTime;
  }

  // Runs a chunk; the error text, empty when it ran.
  std::string run(const std::string& chunk) { return runLuaText(state, chunk); }
  // The value of an expression, as Lua's tostring gives it ("error: ..."
  // when it fails).
  std::string eval(const std::string& expression) { return luaEvalText(state, expression); }
  // A result that is no number makes std::stod throw, which fails the test at once; "nil" can't
  // slip through as 0.
  double number(const std::string& expression) { return std::stod(eval(expression)); }

  // Members are destroyed in reverse order of declaration, so host, with the engine the state
  // comes from, is declared first and outlives the items, the variables and the log.
  ItemEventHost host;
  // The text tests use these two names as text styles; another name there would need to be added
  // here.
  TextFontManager fonts{{"console", "title"}};
  // Time stands still unless a test steps it through clock.real1.total, so remaining tween times
  // can be compared exactly.
  GameTime clock;
  GameTime* savedTime;
  ScriptVariables* savedVariables;
  VideoSystem* savedVideo;
  int savedMaxSquare;
  StillFrameModuleScripts* savedModuleScripts;
  ImageTestModuleScripts moduleScripts;
  ScriptVariables variables;
  StillFrameData data;
  // Borrowed from host.engine and set in the constructor's body; the fixture must not close it.
  lua_State* state = nullptr;
  Item* item = nullptr;
  Item* other = nullptr;
  LogCapture log;
};

// The class's names that this build binds, as the class's tables list them
// (the particle, scroll, clone and symbol-rectangle members come with the
// item parts they reach).
const char* const kImageProperties[] = {
    "id",
    "style",
    "layer",
    "texture",
    "module",
    "color",
    "shadow_color",
    "image",
    "image_mask",
    "tag",
    "state",
    "number",
    "mode",
    "is_attached",
    "is_mouse_over",
    "physics_dynamic",
    "physics_gravity",
    "physics_trigger",
    "physics_enable",
    "visible",
    "alpha_test",
    "extend_hit",
    "parent_alpha",
    "parent_color",
    "parent_order",
    "parent_wave_mult",
    "disable_shadow",
    "ui",
    "module_camera",
    "tween_transparent",
    "transparent",
    "cursor_transparent",
    "disable_module",
    "update_clip",
    "module_clip",
    "shared",
    "disable_delayed_over",
    "parent_delete",
    "auto",
    "wrap_imageU",
    "wrap_imageV",
    "inv_image_rgb",
    "inv_image_alpha",
    "blend_additive",
    "wrap_maskU",
    "wrap_maskV",
    "inv_mask_rgb",
    "inv_mask_alpha",
    "x",
    "y",
    "rx",
    "ry",
    "width",
    "w",
    "height",
    "h",
    "angle",
    "short_angle",
    "angular",
    "cut_x",
    "cut_y",
    "wave_mult",
    "wave_offset",
    "cloth_wave_mult",
    "symbol_wave_mult",
    "cloth_wave_offset",
    "symbol_wave_offset",
    "mul_cwidth",
    "mul_cheight",
    "cx",
    "cy",
    "cwidth",
    "cheight",
    "srx",
    "sry",
    "red",
    "green",
    "blue",
    "alpha",
    "brightness",
    "max_alpha",
    "render_alpha_mult",
    "order",
    "local_order",
    "tween_order",
    "mouse_order",
    "wx",
    "wy",
    "wcx",
    "wcy",
    "wwidth",
    "wheight",
    "mwx",
    "mwy",
    "mwcx",
    "mwcy",
    "mwwidth",
    "mwheight",
    "wchitx",
    "wchity",
    "radius",
    "cursor_cx",
    "cursor_cy",
    "cursor_dx",
    "cursor_dy",
    "texture_x",
    "texture_y",
    "texture_dx",
    "texture_dy",
    "mask_x",
    "mask_y",
    "mask_dx",
    "mask_dy",
    "image_scroll_mult",
    "texture_frame_fps",
    "texture_frame_pos",
    "texture_frame_loop",
    "has_texture",
    "has_mask",
    "module_cx",
    "module_cy",
    "module_cwidth",
    "module_cheight",
    "clip_x",
    "clip_y",
    "clip_w",
    "clip_h",
    "module_alpha",
    "shadow_dx",
    "shadow_dy",
    "shadow_dw",
    "shadow_dh",
    "text_start",
    "text_end",
    "text_count",
    "blur",
    "blur_power",
    "blur_speed",
    "power",
    "tesselation",
    "onMouseOver",
    "onMouseOut",
    "onMouseDown",
    "onMouseDblDown",
    "onMouseUp",
    "onMouse1Down",
    "onMouse1DblDown",
    "onMouse1Up",
    "onAction",
};

// Method names with their number of forms.
const struct {
  const char* name;
  // The overloads luabind lists for the name, not its number of arguments: setText has 4 because a
  // narrow text and a variable each come with and without scale and style.
  int forms;
} kImageMethods[] = {
    {"classof", 1},
    {"setEvent", 1},
    {"getEvent", 1},
    {"clearEvents", 1},
    {"clear_events", 1},
    {"push_events", 1},
    {"pop_events", 1},
    {"move_events", 1},
    {"dump_events", 1},
    {"call_event", 1},
    {"pose", 1},
    {"cpose", 1},
    {"update", 1},
    {"set", 1},
    {"setIndex", 1},
    {"setVideo", 1},
    {"setMask", 1},
    {"get", 1},
    {"cast2mask", 1},
    {"cast2hwcursor", 1},
    {"setup_frames_anim", 1},
    {"forget", 1},
    {"testForget", 1},
    {"adopt", 1},
    {"reset_order", 1},
    {"setStyle", 2},
    {"setStyleTween", 4},
    {"setStyleText", 2},
    {"setText", 4},
    {"updateText", 1},
    {"attachImage", 1},
    {"attachMaskImage", 1},
    {"attachSF", 1},
    {"attachModel", 2},
    {"attach", 2},
    {"deattach", 1},
    {"getAttachedImage", 1},
    {"childsCount", 1},
    {"childsObject", 1},
    {"testTween", 1},
    {"setTween", 1},
    {"setTweenDuration", 1},
    {"getTweenDuration", 1},
    {"getTweenMaxDuration", 1},
    {"setEffect", 1},
};

// The members bound with the item parts they reach.
const std::set<std::string> kImagePartsMembers = {"particle_x",
                                                  "particle_y",
                                                  "particle_mask_power",
                                                  "particle_mask_border",
                                                  "particle_order",
                                                  "scrollX",
                                                  "scrollY",
                                                  "setParticle",
                                                  "resetParticle",
                                                  "pauseParticle",
                                                  "clone",
                                                  "text_symbol_rect",
                                                  "setupScroll",
                                                  "setupScrollBg",
                                                  "getScrollX",
                                                  "getScrollY",
                                                  "getScrollXY",
                                                  "wrapScrollX",
                                                  "wrapScrollY"};

// Compares the tables above with the bound class in both directions: a listed name must be bound,
// and a bound name must be listed here or among the parts members. The parts members are allowed
// but not demanded, their presence being the parts test's concern.
TEST_F(ImageScriptTest, EveryNameIsReachableFromLuaWithItsForms) {
  ASSERT_EQ("", run("info = class_info(item)\n"
                    "props = {}\n"
                    "for _, name in ipairs(info.attributes) do props[#props + 1] = name end\n"
                    "forms, methods = {}, {}\n"
                    "for name, f in pairs(info.methods) do\n"
                    "  methods[#methods + 1] = name\n"
                    "  forms[name] = #function_info.get_function_overloads(f)\n"
                    "end\n"));
  const std::set<std::string> expected(std::begin(kImageProperties), std::end(kImageProperties));
  // The set drops repeated names, so this size also catches a property listed twice in the table.
  ASSERT_EQ(149u, expected.size());
  std::set<std::string> bound;
  for (int i = 1, n = int(number("#props")); i <= n; ++i) {
    // Each name is fetched by its own expression because eval gives back a single value as text.
    bound.insert(eval("props[" + std::to_string(i) + "]"));
  }
  for (const std::string& name : expected) EXPECT_EQ(1u, bound.count(name)) << name;
  // Without this reverse pass a newly bound property would go unnoticed.
  for (const std::string& name : bound) {
    EXPECT_TRUE(expected.count(name) || kImagePartsMembers.count(name)) << name;
  }

  std::set<std::string> methods;
  int registrations = 0;
  for (const auto& m : kImageMethods) {
    methods.insert(m.name);
    registrations += m.forms;
    // A name that isn't bound gives "nil" here, so this also checks that the method exists.
    EXPECT_EQ(std::to_string(m.forms), eval(std::string("forms['") + m.name + "']")) << m.name;
  }
  EXPECT_EQ(45u, methods.size());
  // 45 names, of which setStyleTween and setText have three extra forms each and setStyle,
  // setStyleText, attachModel and attach one each: 45 + 6 + 4 = 55.
  EXPECT_EQ(55, registrations);
  for (int i = 1, n = int(number("#methods")); i <= n; ++i) {
    const std::string name = eval("methods[" + std::to_string(i) + "]");
    EXPECT_TRUE(methods.count(name) || kImagePartsMembers.count(name)) << name;
  }
  EXPECT_EQ("Image", eval("item:classof()"));
}

TEST_F(ImageScriptTest, TheVirtualSizeIsTakenAtRegistration) {
  // A reference to the live settings, while saved is a copy; were both references, the restore
  // would do nothing.
  RenderSettings& settings = renderSettings();
  const RenderSettings saved = settings;
  settings.sfVirtualWidth = 800;
  settings.sfVirtualHeight = 600;
  registerImageClass(state);
  // The settings are put back before the values are read. Only numbers stored in the Lua globals
  // at registration can still be 800 and 600 at that point; a lookup of the live settings would
  // give the restored ones.
  settings = saved;
  EXPECT_EQ("800", eval("__STILL_WIDTH"));
  EXPECT_EQ("600", eval("__STILL_HEIGHT"));
}

// A pair is tested crosswise, written by one name and read by the other, in both directions. Two
// names bound to different fields would fail at the first cross read.
TEST_F(ImageScriptTest, PairedNamesShareOneField) {
  const struct {
    const char* first;
    const char* second;
    float StillFrameTransform::*field;
  } pairs[] = {
      {"width", "w", &StillFrameTransform::width},
      {"height", "h", &StillFrameTransform::height},
      {"angle", "short_angle", &StillFrameTransform::angle},
      {"cloth_wave_offset", "symbol_wave_offset", &StillFrameTransform::partWaveOffset},
  };
  // Starts at 3.5 and grows by 1, all of it exact in binary and within the six decimals of
  // std::to_string. This is why the comparisons need no tolerance.
  float value = 3.5f;
  for (const auto& p : pairs) {
    SCOPED_TRACE(p.first);
    ASSERT_EQ("", run(std::string("item.") + p.first + " = " + std::to_string(value)));
    EXPECT_EQ(value, item->transform.*p.field);
    EXPECT_EQ(value, number(std::string("item.") + p.second));
    ASSERT_EQ("", run(std::string("item.") + p.second + " = " + std::to_string(value * 2)));
    EXPECT_EQ(value * 2, number(std::string("item.") + p.first));
    // A new value for each pair, so a number left by the pair before can't satisfy the check.
    value += 1.0f;
  }
}

TEST_F(ImageScriptTest, TransformPropertiesReachTheirFields) {
  // Pointers to members let one loop cover all the fields; a new transform property needs one more
  // row.
  const struct {
    const char* name;
    float StillFrameTransform::*field;
  } fields[] = {
      {"x", &StillFrameTransform::x},
      {"y", &StillFrameTransform::y},
      {"rx", &StillFrameTransform::rx},
      {"ry", &StillFrameTransform::ry},
      {"angular", &StillFrameTransform::angular},
      {"cut_x", &StillFrameTransform::cutX},
      {"cut_y", &StillFrameTransform::cutY},
      {"wave_mult", &StillFrameTransform::waveMult},
      {"wave_offset", &StillFrameTransform::waveOffset},
      {"cloth_wave_mult", &StillFrameTransform::clothWaveMult},
      {"symbol_wave_mult", &StillFrameTransform::symbolWaveMult},
      {"mul_cwidth", &StillFrameTransform::mulCWidth},
      {"mul_cheight", &StillFrameTransform::mulCHeight},
  };
  float value = 0.25f;
  for (const auto& f : fields) {
    SCOPED_TRACE(f.name);
    ASSERT_EQ("", run(std::string("item.") + f.name + " = " + std::to_string(value)));
    EXPECT_EQ(value, item->transform.*f.field);
    // The field is changed behind the script's back, which shows that the getter reads the
    // transform and does not return what the setter last got.
    item->transform.*f.field = value + 1.0f;
    EXPECT_EQ(value + 1.0f, number(std::string("item.") + f.name));
    value += 0.5f;
  }
}

// The derived values are computed from the stored rectangle and pivot. Writing a centre moves the
// rectangle: cx = 100 gives x = 100 - 50 = 50. Writing a size keeps the centre: cwidth = 60 gives
// x = 60 - 30 = 30. Writing srx or sry moves just the pivot.
TEST_F(ImageScriptTest, DerivedPlacementsReadAndMoveAroundTheCentre) {
  // The item: x 10, y 20, 100 x 40, pivot (5, -5).
  const struct {
    const char* name;
    // Follows from the start rectangle: cx = 10 + 100 / 2 = 60 and srx = cx + rx = 65, cy = 20 +
    // 40 / 2 = 40 and sry = cy + ry = 35. The radius is half the diagonal, from half sizes 50 and
    // 20.
    double read;
    // A negative number means that nothing is written; radius uses it, as it has no setter.
    double write;
    float x, y, width, height, rx, ry;  // after the write
  } cases[] = {
      {"cx", 60, 100, 50, 20, 100, 40, 5, -5},
      {"cy", 40, 100, 10, 80, 100, 40, 5, -5},
      {"cwidth", 100, 60, 30, 20, 60, 40, 5, -5},
      {"cheight", 40, 80, 10, 0, 100, 80, 5, -5},
      {"srx", 65, 70, 10, 20, 100, 40, 10, -5},
      {"sry", 35, 30, 10, 20, 100, 40, 5, -10},
      {"radius", std::sqrt(2500.0 + 400.0), -1, 10, 20, 100, 40, 5, -5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the same rectangle and pivot, because the write of the case before has
    // moved them.
    item->setItemRect(10, 20, 100, 40);
    item->transform.rx = 5;
    item->transform.ry = -5;
    EXPECT_NEAR(c.read, number(std::string("item.") + c.name), 1e-4);
    if (c.write >= 0) {
      ASSERT_EQ("", run(std::string("item.") + c.name + " = " + std::to_string(c.write)));
    }
    // All six stored values are compared, so a setter that also shifts a field it should leave
    // alone is caught.
    const StillFrameTransform& t = item->transform;
    EXPECT_FLOAT_EQ(c.x, t.x);
    EXPECT_FLOAT_EQ(c.y, t.y);
    EXPECT_FLOAT_EQ(c.width, t.width);
    EXPECT_FLOAT_EQ(c.height, t.height);
    EXPECT_FLOAT_EQ(c.rx, t.rx);
    EXPECT_FLOAT_EQ(c.ry, t.ry);
  }
  EXPECT_NE("", run("item.radius = 3"));  // read-only
}

// The names are checked against literal bit positions and not against the class's own constants,
// so a renumbered constant fails here. Reserved gaps between the bits are not covered by a row.
TEST_F(ImageScriptTest, FlagPropertiesSetAndClearOneBitEach) {
  const struct {
    const char* name;
    // Selects which of the item's two flag words holds the bit; shared, disable_delayed_over and
    // parent_delete live in flags2.
    uint32_t Item::*word;
    uint32_t bit;
  } flags[] = {
      {"visible", &Item::flags, 1u << 0},
      {"alpha_test", &Item::flags, 1u << 1},
      {"extend_hit", &Item::flags, 1u << 2},
      {"parent_alpha", &Item::flags, 1u << 3},
      {"parent_color", &Item::flags, 1u << 4},
      {"parent_order", &Item::flags, 1u << 5},
      {"parent_wave_mult", &Item::flags, 1u << 6},
      {"disable_shadow", &Item::flags, 1u << 10},
      {"ui", &Item::flags, 1u << 13},
      {"module_camera", &Item::flags, 1u << 15},
      {"tween_transparent", &Item::flags, 1u << 16},
      {"transparent", &Item::flags, 1u << 17},
      {"cursor_transparent", &Item::flags, 1u << 18},
      {"disable_module", &Item::flags, 1u << 19},
      {"update_clip", &Item::flags, 1u << 20},
      {"module_clip", &Item::flags, 1u << 21},
      {"shared", &Item::flags2, 1u << 0},
      {"disable_delayed_over", &Item::flags2, 1u << 2},
      {"parent_delete", &Item::flags2, 1u << 5},
  };
  for (const auto& f : flags) {
    SCOPED_TRACE(f.name);
    // The top bit serves as a marker that no row uses. It has to survive both writes, which shows
    // that a setter changes its own bit and does not assign the whole word.
    item->flags = 0x80000000u;
    item->flags2 = 0x80000000u;
    ASSERT_EQ("", run(std::string("item.") + f.name + " = true"));
    EXPECT_EQ(0x80000000u | f.bit, item->*f.word);
    EXPECT_EQ("true", eval(std::string("item.") + f.name));
    ASSERT_EQ("", run(std::string("item.") + f.name + " = false"));
    EXPECT_EQ(0x80000000u, item->*f.word);
    EXPECT_EQ("false", eval(std::string("item.") + f.name));
  }
  ASSERT_EQ("", run("item.auto = true"));
  // The auto flag is kept in the text part and not in the item's two words, so it is checked apart
  // from the table.
  EXPECT_EQ(StillFrameText::kAuto, item->text.flags);
  // This one is set from the C++ side and only read from Lua.
  item->flags2 = Item::kMouseOver;
  EXPECT_EQ("true", eval("item.is_mouse_over"));
}

// Image and mask slots use the same bit positions, for instance bit 0 for wrap_imageU and
// wrap_maskU. The bit alone therefore doesn't show which slot was reached, and the other slot is
// checked to stay 0.
TEST_F(ImageScriptTest, SlotFlagsSetOneBitOfTheirSlotsSource) {
  const struct {
    const char* name;
    bool mask;
    uint32_t bit;
  } flags[] = {
      {"wrap_imageU", false, 1u << 0},     {"wrap_imageV", false, 1u << 1},
      {"inv_image_rgb", false, 1u << 5},   {"inv_image_alpha", false, 1u << 6},
      {"blend_additive", false, 1u << 10}, {"wrap_maskU", true, 1u << 0},
      {"wrap_maskV", true, 1u << 1},       {"inv_mask_rgb", true, 1u << 5},
      {"inv_mask_alpha", true, 1u << 6},
  };
  for (const auto& f : flags) {
    SCOPED_TRACE(f.name);
    // Both slots are zeroed for each row, so the comparisons can be made on the whole word.
    item->imageSlot.source.flags = 0;
    item->maskSlot.source.flags = 0;
    ASSERT_EQ("", run(std::string("item.") + f.name + " = true"));
    EXPECT_EQ(f.bit, (f.mask ? item->maskSlot : item->imageSlot).source.flags);
    EXPECT_EQ(0u, (f.mask ? item->imageSlot : item->maskSlot).source.flags);
    ASSERT_EQ("", run(std::string("item.") + f.name + " = false"));
    EXPECT_EQ(0u, (f.mask ? item->maskSlot : item->imageSlot).source.flags);
  }
}

// The four names stay usable for scripts that set them: a write of a boolean or of a number raises
// no error, and a read gives false whatever was written.
TEST_F(ImageScriptTest, PhysicsPropertiesTakeWritesAndReadFalse) {
  for (const char* name :
       {"physics_dynamic", "physics_gravity", "physics_trigger", "physics_enable"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ("", run(std::string("item.") + name + " = true"));
    EXPECT_EQ("", run(std::string("item.") + name + " = 5"));
    EXPECT_EQ("false", eval(std::string("item.") + name));
  }
}

TEST_F(ImageScriptTest, PlainValuesAndTextsAreReadAndWritten) {
  ASSERT_EQ("", run("item.tag = 7 item.state = -3 item.number = 2.5 item.mouse_order = 4"));
  EXPECT_EQ(7, item->tag);
  EXPECT_EQ(-3, item->state);
  EXPECT_EQ(2.5f, item->number);
  EXPECT_EQ(4, item->mouseOrder);
  // The text is cut at 63 characters and not refused; 70 are written to go past the limit.
  ASSERT_EQ("", run("item.mode = string.rep('m', 70)"));
  EXPECT_EQ(std::string(63, 'm'), item->mode);
  EXPECT_EQ("title", eval("item.id"));
  // A name without a colon has no layer, and the property then gives this fixed text in place of
  // an empty one.
  EXPECT_EQ("==NO-SOURCE-LAYER==", eval("item.layer"));
  // With several colons the part after the last one counts, so "menu:panel:button" gives "button".
  item->setName("menu:panel:button");
  EXPECT_EQ("button", eval("item.layer"));
  item->style = "button.pressed";
  EXPECT_EQ("button.pressed", eval("item.style"));
  EXPECT_NE("", run("item.id = 'renamed'"));  // read-only
}

// A script that keeps item.color in a variable must go on working on the item's own colour.
// Changes through c, through a chained access and from C++ are therefore all checked against the
// same storage.
TEST_F(ImageScriptTest, ColoursAndSlotsAreHandedOutByReference) {
  ASSERT_EQ("", run("c = item.color c.r = 0.25 c.a = 0.75\n"
                    "item.shadow_color.g = 0.125\n"
                    "t = item.image t.x = 0.5\n"
                    "item.image_mask.dy = 0.25"));
  EXPECT_EQ(0.25f, item->colour[0]);
  EXPECT_EQ(0.75f, item->colour[3]);
  EXPECT_EQ(0.125f, item->shadowColour[1]);
  EXPECT_EQ(0.5f, item->imageSlot.x);
  EXPECT_EQ(0.25f, item->maskSlot.dy);
  // Written after c was taken: reading c.b as 0.375 below shows that c refers to the item's array
  // and holds no copy.
  item->colour[2] = 0.375f;
  EXPECT_EQ(0.375, number("c.b"));
  EXPECT_EQ("Color", eval("c:classof()"));
  EXPECT_EQ("Texture", eval("t:classof()"));
}

TEST_F(ImageScriptTest, ColourAndAlphaValues) {
  ASSERT_EQ("", run("item.red = 0.1 item.green = 0.2 item.blue = 0.3 item.alpha = 0.4\n"
                    "item.max_alpha = 0.6 item.render_alpha_mult = 0.7"));
  EXPECT_FLOAT_EQ(0.1f, item->colour[0]);
  EXPECT_FLOAT_EQ(0.2f, item->colour[1]);
  EXPECT_FLOAT_EQ(0.3f, item->colour[2]);
  EXPECT_FLOAT_EQ(0.4f, item->colour[3]);
  EXPECT_FLOAT_EQ(0.6f, item->maxAlpha);
  EXPECT_FLOAT_EQ(0.7f, item->renderAlphaMult);
  // The channels are 0.1, 0.2 and 0.3 here, so the read isn't their mean, 0.2, nor their largest
  // value. Red and the smallest channel are both 0.1 and can't be told apart by this check.
  EXPECT_NEAR(0.1, number("item.brightness"), 1e-6);
  // A write gives all three channels the same value and leaves alpha at 0.4.
  ASSERT_EQ("", run("item.brightness = 0.9"));
  EXPECT_FLOAT_EQ(0.9f, item->colour[0]);
  EXPECT_FLOAT_EQ(0.9f, item->colour[1]);
  EXPECT_FLOAT_EQ(0.9f, item->colour[2]);
  EXPECT_FLOAT_EQ(0.4f, item->colour[3]);
}

TEST_F(ImageScriptTest, ImageSlotValues) {
  const struct {
    const char* name;
    bool mask;
    // The slot type is shared by image and mask, so mask above decides which of the item's two
    // slots the field is looked up in.
    float StillFrameItemImage::*field;
  } fields[] = {
      {"texture_x", false, &StillFrameItemImage::x},
      {"texture_y", false, &StillFrameItemImage::y},
      {"texture_dx", false, &StillFrameItemImage::dx},
      {"texture_dy", false, &StillFrameItemImage::dy},
      {"mask_x", true, &StillFrameItemImage::x},
      {"mask_y", true, &StillFrameItemImage::y},
      {"mask_dx", true, &StillFrameItemImage::dx},
      {"mask_dy", true, &StillFrameItemImage::dy},
      {"image_scroll_mult", false, &StillFrameItemImage::scrollMult},
  };
  // Steps of 0.25 from 0.125 stay exact as float and as printed text, so exact comparison holds
  // for all rows.
  float value = 0.125f;
  for (const auto& f : fields) {
    SCOPED_TRACE(f.name);
    ASSERT_EQ("", run(std::string("item.") + f.name + " = " + std::to_string(value)));
    EXPECT_EQ(value, (f.mask ? item->maskSlot : item->imageSlot).*f.field);
    value += 0.25f;
  }
  ASSERT_EQ("", run("item.texture_frame_fps = 12 item.texture_frame_pos = 0.5 "
                    "item.texture_frame_loop = true"));
  EXPECT_EQ(12.0f, item->imageSlot.anim.fps);
  EXPECT_EQ(0.5f, item->imageSlot.anim.pos);
  EXPECT_TRUE(item->imageSlot.anim.loop);
  // Setting positions and animation values does not give a slot an image: with no texture named,
  // both properties stay false.
  EXPECT_EQ("false", eval("item.has_texture"));
  EXPECT_EQ("false", eval("item.has_mask"));
}

TEST_F(ImageScriptTest, ShadowTextAndEffectValues) {
  ASSERT_EQ("", run("item.shadow_dx = 1 item.shadow_dy = 2 item.shadow_dw = 3 item.shadow_dh = 4\n"
                    "item.blur = 2 item.blur_power = 3 item.blur_speed = 4 item.power = 0.5\n"
                    "item.text_start = -1 item.text_end = 2"));
  // The shadow and blur numbers are stored as given, also above 1, unlike the text range further
  // down.
  EXPECT_EQ(1.0f, item->shadowDx);
  EXPECT_EQ(2.0f, item->shadowDy);
  EXPECT_EQ(3.0f, item->shadowDw);
  EXPECT_EQ(4.0f, item->shadowDh);
  EXPECT_EQ(2.0f, item->effect.blur);
  EXPECT_EQ(3.0f, item->effect.blurPower);
  EXPECT_EQ(4.0f, item->effect.blurSpeed);
  EXPECT_EQ(0.5f, item->effect.power);
  EXPECT_EQ(0.0f, item->text.textStart);  // clamped to 0..1
  EXPECT_EQ(1.0f, item->text.textEnd);
}

// The numbers 0 to 8 are the slots of the event table. Each handler is read back in three ways,
// from the table, through the property and through getEvent, which must all agree on the slot.
TEST_F(ImageScriptTest, EventPropertiesNameTheHandlersOfTheirEvents) {
  const struct {
    const char* name;
    int event;
  } events[] = {
      {"onMouseOver", 0},     {"onMouseOut", 1}, {"onMouseDown", 2},
      {"onMouseDblDown", 3},  {"onMouseUp", 4},  {"onMouse1Down", 5},
      {"onMouse1DblDown", 6}, {"onMouse1Up", 7}, {"onAction", 8},
  };
  for (const auto& e : events) {
    SCOPED_TRACE(e.name);
    // The handler's name contains the property's name, so a handler that ends up in a neighbouring
    // slot is recognised.
    ASSERT_EQ("", run(std::string("item.") + e.name + " = 'handler_" + e.name + "'"));
    EXPECT_EQ(std::string("handler_") + e.name, item->events.get(e.event));
    EXPECT_EQ(std::string("handler_") + e.name, eval(std::string("item.") + e.name));
    EXPECT_EQ(std::string("handler_") + e.name,
              eval("item:getEvent(" + std::to_string(e.event) + ")"));
  }
  // An empty slot reads as an empty string and not as nil, so scripts can compare it as text.
  item->events.clear();
  EXPECT_EQ("", eval("item.onAction"));
}

TEST_F(ImageScriptTest, TesselationParsesSizesAndFlags) {
  // The message is compared byte for byte, hence the escapes. Its readable end carries the numbers
  // of the test: the area asked for, 100*100=10000, and the fixture's limit of 200.
  const char* kArea =
      "\xCF\xF0\xE5\xE2\xFB\xF8\xE5\xED\xE0 \xE4\xEE\xEF\xF3\xF1\xF2\xE8\xEC\xE0\xFF "
      "\xEF\xEB\xEE\xF9\xE0\xE4\xFC \xF2\xE5\xF1\xF1\xE5\xEB\xFF\xF6\xE8\xE8 "
      "\xF1\xEF\xF0\xE0\xE9\xF2\xE0 100*100=10000, \xEC\xE0\xEA\xF1\xE8\xEC\xF3\xEC=200";
  const struct {
    // Inserted into the chunk as it stands, which is why the texts carry their own Lua quotes and
    // nil has none.
    const char* value;  // a Lua expression
    int32_t width, height;
    // The letters are added up as bits: l is 1, so "lt" = 5 makes t 4, and "rb" gives 10 from the
    // two remaining bits, 2 and 8.
    uint32_t flags;
    // "enabled" goes with two sizes above 0. A width of 0 reads as "disabled" even though the
    // height 9 and the flag are stored.
    const char* reads;
    std::string message;
  } cases[] = {
      {"'8*4*lt'", 8, 4, 5, "enabled", ""},
      {"'8*4'", 8, 4, 0, "enabled", ""},
      {"'12'", 8, 4, 0, "enabled", "Invalid Tesselation setup: [12]. Expected format W*H*Flags"},
      {"'3,5*2*rb'", 3, 2, 10, "enabled", ""},
      {"'100*100*'", 0, 0, 0, "disabled", kArea},
      {"'0*9*l'", 0, 9, 1, "disabled", ""},
      {"nil", 0, 0, 0, "disabled", ""},
  };
  // Each case starts from where the one before it left.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    log.clear();
    ASSERT_EQ("", run(std::string("item.tesselation = ") + c.value));
    EXPECT_EQ(c.width, item->effect.tesselationWidth);
    EXPECT_EQ(c.height, item->effect.tesselationHeight);
    EXPECT_EQ(c.flags, item->effect.tesselationFlags);
    EXPECT_EQ(c.reads, eval("item.tesselation"));
    if (c.message.empty()) {
      // A row without a message demands an empty log, so a warning about an accepted value fails
      // too.
      EXPECT_TRUE(log.messages().empty());
    } else {
      EXPECT_TRUE(log.has(c.message));
    }
  }
}

TEST_F(ImageScriptTest, EventNumbersOutsideTheTableAreRefused) {
  // -1 and 26 lie just outside the slots 0 to 25. The huge values and NaN have no int counterpart,
  // so they must be refused as numbers; converting them first would be undefined in C++ and might
  // hit a real slot.
  for (const char* event : {"-1", "26", "1e12", "-1e12", "0/0"}) {
    SCOPED_TRACE(event);
    log.clear();
    const std::string e = event;
    EXPECT_EQ("false", eval("item:setEvent(" + e + ", 'on_onAction')"));
    EXPECT_EQ("", eval("item:getEvent(" + e + ")"));
    EXPECT_EQ("false", eval("item:call_event(" + e + ")"));
    // One refusal per call is expected, three in all, so a method that logs twice or stays silent
    // is noticed.
    int refusals = 0;
    for (const std::string& text : log.texts()) {
      if (text.find("Invalid script event [") == 0) ++refusals;
    }
    EXPECT_EQ(3, refusals) << testing::PrintToString(log.texts());
    EXPECT_TRUE(host.take().empty());
  }
  // None of the refused setEvent calls may have written to a slot; the handler's name is one the
  // host would really run.
  for (int e = 0; e < S_EVENT_COUNT; ++e) EXPECT_TRUE(item->events.isEmpty(e));
  // The last valid number, to show that the bound isn't drawn one too low.
  EXPECT_EQ("true", eval("item:setEvent(25, 'on_onAction')"));
  EXPECT_EQ("on_onAction", item->events.get(25));
}

TEST_F(ImageScriptTest, CallEventFiresTheHandlerWithoutAnArgument) {
  ASSERT_EQ("", run("item:setEvent(17, 'on_onRelease')"));
  EXPECT_EQ("true", eval("item:call_event(17)"));
  // The host records the item's id and the event. Nothing follows the event's name, as call_event
  // passes no argument.
  EXPECT_EQ(std::vector<std::string>{"title onRelease"}, host.take());
  // An empty slot counts as success: the result tells that the event number was valid, not that a
  // handler ran.
  EXPECT_EQ("true", eval("item:call_event(16)"));  // an empty slot
  EXPECT_TRUE(host.take().empty());
}

TEST_F(ImageScriptTest, PushEventsSetsKnownNamesAndReportsTheOthers) {
  item->setEventHandler(ON_MOUSE_OVER, "old_over");
  // One unknown name makes the result false, yet the layer is pushed and the known names take
  // effect. ONACTION shows that case is ignored. The checks below don't depend on the order of the
  // names, since Lua's table traversal has none.
  EXPECT_EQ("false", eval("item:push_events('menu', {onMouseOver = 'new_over', "
                          "ONACTION = 'act', onWobble = 'x', [1] = 'skipped'})"));
  EXPECT_TRUE(log.has("push events stack: invalid event name onWobble=x"));
  EXPECT_TRUE(log.has("title->push_eventsStack() Failed"));
  ASSERT_EQ(1u, item->eventStacks.count());
  EXPECT_EQ("menu", item->eventStacks.layer(0).name);
  EXPECT_EQ("new_over", item->events.get(ON_MOUSE_OVER));
  EXPECT_EQ("act", item->events.get(ON_ACTION));
  // The layer holds the handlers that were active before the push, which is what a pop brings
  // back; the new ones go into the item's active table.
  EXPECT_EQ("old_over", item->eventStacks.layer(0).saved.get(ON_MOUSE_OVER));

  log.clear();
  EXPECT_EQ("true", eval("item:push_events('$modal', {onMouseDown = 'press'})"));
  EXPECT_TRUE(log.messages().empty());
  EXPECT_EQ("press", item->events.get(ON_MOUSE_DOWN));
  // Layer names are matched without regard to case: pushed as '$modal', popped as '$MODAL'.
  EXPECT_EQ("true", eval("item:pop_events('$MODAL')"));
  EXPECT_EQ("", item->events.get(ON_MOUSE_DOWN));
  // A name that isn't on the stack is refused and logged, and the 'menu' layer stays for the pop
  // below.
  EXPECT_EQ("false", eval("item:pop_events('nothing')"));
  EXPECT_TRUE(log.has("title->pop_eventsStack() Failed"));
  EXPECT_EQ("true", eval("item:pop_events('menu')"));
  EXPECT_EQ("old_over", item->events.get(ON_MOUSE_OVER));
  EXPECT_EQ(0u, item->eventStacks.count());
}

TEST_F(ImageScriptTest, MoveEventsCopiesTheLayersAndKeepsTheSource) {
  EXPECT_EQ("false", eval("item:move_events(nil)"));
  EXPECT_TRUE(log.has("move_eventsStack: Expected Not NULL dst for title"));
  // An object of another class is refused with false and raises no Lua error.
  EXPECT_EQ("false", eval("item:move_events(item.color)"));

  // Set before the push, so base_up is part of the layer's saved handlers and has to travel with
  // it.
  item->setEventHandler(ON_MOUSE_UP, "base_up");
  // The target gets a handler and a layer of its own first. Both must be gone afterwards: the copy
  // replaces the target's events and does not merge into them.
  other->setEventHandler(ON_MOUSE_OUT, "stale");
  ASSERT_EQ("true", eval("item:push_events('menu', {onAction = 'act'})"));
  ASSERT_EQ("true", eval("other:push_events('old', {})"));
  ASSERT_EQ("true", eval("item:move_events(other)"));
  // In spite of the method's name the source keeps its layer and its handlers.
  ASSERT_EQ(1u, item->eventStacks.count());
  EXPECT_EQ("act", item->events.get(ON_ACTION));
  ASSERT_EQ(1u, other->eventStacks.count());
  EXPECT_EQ("menu", other->eventStacks.layer(0).name);
  EXPECT_EQ(item->events, other->events);
  EXPECT_EQ("", other->events.get(ON_MOUSE_OUT));
  // The copy pops back to the source's handlers.
  ASSERT_EQ("true", eval("other:pop_events('menu')"));
  EXPECT_EQ("base_up", other->events.get(ON_MOUSE_UP));
  EXPECT_EQ("", other->events.get(ON_ACTION));
}

TEST_F(ImageScriptTest, ClearingAndDumpingEvents) {
  item->setEventHandler(ON_ACTION, "base");
  ASSERT_EQ("true", eval("item:push_events('menu', {onMouseDown = 'press'})"));
  // With a layer on the stack this clears the base handlers saved under it and not the active
  // table. "base" is therefore still active until the pop.
  ASSERT_EQ("", run("item:clear_events()"));
  EXPECT_EQ("press", item->events.get(ON_MOUSE_DOWN));
  EXPECT_TRUE(item->eventStacks.layer(0).saved.isEmpty(ON_ACTION));
  log.clear();
  ASSERT_EQ("", run("item:dump_events()"));
  const std::vector<std::string> lines = log.texts();
  // One heading, one line for the single layer and one for the active table. The layer's line is
  // empty because its saved handlers were just cleared, and the handlers in a line follow the
  // event numbers, onMouseDown before onAction.
  ASSERT_EQ(3u, lines.size());
  EXPECT_EQ("Dump events log for sf [title]", lines[0]);
  EXPECT_EQ("menu[ ]", lines[1]);
  EXPECT_EQ("top[ onMouseDown=\"press\" onAction=\"base\" ]", lines[2]);
  // The cleared base comes back with the pop.
  ASSERT_EQ("true", eval("item:pop_events('menu')"));
  EXPECT_TRUE(item->events.isEmpty(ON_ACTION));
  item->setEventHandler(ON_MOUSE_DOWN, "press");
  ASSERT_EQ("true", eval("item:push_events('menu', {})"));
  // The counterpart of clear_events: the active table is emptied and the layer's saved handlers
  // stay, so a pop would still bring "press" back.
  ASSERT_EQ("", run("item:clearEvents()"));
  EXPECT_TRUE(item->events.isEmpty(ON_MOUSE_DOWN));
  EXPECT_EQ("press", item->eventStacks.layer(0).saved.get(ON_MOUSE_DOWN));
  // Without layers clear_events clears the item's own table.
  other->setEventHandler(ON_ACTION, "mine");
  ASSERT_EQ("", run("other:clear_events()"));
  EXPECT_TRUE(other->events.isEmpty(ON_ACTION));
}

// The rows build on each other. A negative size keeps the present one, so the width stays 30 in
// the second row, whereas a height of 0 is taken as given. The centred form subtracts half the
// size: 100 - 20 / 2 = 90 and 50 - 10 / 2 = 45.
TEST_F(ImageScriptTest, PoseAndCentredPose) {
  const struct {
    const char* call;
    float x, y, width, height;
  } cases[] = {
      {"item:pose(1, 2, 30, 40)", 1, 2, 30, 40},
      {"item:pose(5, 6, -1, 0)", 5, 6, 30, 0},
      {"item:cpose(100, 50, 20, 10)", 90, 45, 20, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    ASSERT_EQ("", run(c.call));
    EXPECT_FLOAT_EQ(c.x, item->transform.x);
    EXPECT_FLOAT_EQ(c.y, item->transform.y);
    EXPECT_FLOAT_EQ(c.width, item->transform.width);
    EXPECT_FLOAT_EQ(c.height, item->transform.height);
  }
}

TEST_F(ImageScriptTest, SourceMethodsNameTheirSlotAndItsKind) {
  const uint32_t kVideo = StillFrameImageSource::kVideo;
  const uint32_t kAnimated = StillFrameImageSource::kAnimated;
  const struct {
    const char* call;
    bool mask;
    const char* name;
    // The kind expected after the call. Naming a still image clears the video and animation bits
    // the slot had, so it is 0 for every method but setVideo.
    uint32_t kindBits;
    // setIndex stores its number here. The row after it expects 0 again on the same slot, so
    // naming a new source also resets the number.
    int32_t frameValue;
  } cases[] = {
      {"item:set('ring')", false, "ring", 0, 0},
      {"item:setIndex('strip', 3)", false, "strip", 0, 3},
      // The video bit is added to what the slot had.
      {"item:setVideo('clip')", false, "clip", kVideo | kAnimated, 0},
      {"item:setMask('shade')", true, "shade", 0, 0},
      {"item:get('veil')", true, "veil", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    // Both slots start with kind bits set; were they 0, a method that forgets to clear them would
    // pass.
    item->imageSlot.source.flags = kAnimated;
    item->maskSlot.source.flags = kVideo | kAnimated;
    ASSERT_EQ("", run(std::string("ok = ") + c.call));
    const StillFrameItemImage& slot = c.mask ? item->maskSlot : item->imageSlot;
    // In particular get writes to the mask slot despite its name, so the slot that must stay
    // untouched is checked for each method.
    const StillFrameItemImage& untouched = c.mask ? item->imageSlot : item->maskSlot;
    EXPECT_STREQ(c.name, slot.source.texture.name);
    EXPECT_EQ(c.kindBits, slot.source.flags & (kVideo | kAnimated));
    EXPECT_EQ(c.frameValue, slot.source.frameValue);
    EXPECT_STRNE(c.name, untouched.source.texture.name);
  }
  // The slots keep what their last method named: 'veil' came after 'shade' in the mask, and
  // texture reads the image slot, last named by setVideo.
  EXPECT_EQ("veil", std::string(item->maskSlot.source.texture.name));
  EXPECT_EQ("clip", eval("item.texture"));
}

// The new local order is the order plus the argument, and the order becomes 0. The old local
// order, 2, doesn't enter the sum: with n = 3 the result is 8 and not 10. A negative result, 5 - 7
// = -2, is allowed.
TEST_F(ImageScriptTest, ResetOrderMovesTheOrderIntoTheLocalOrder) {
  for (int n : {0, 3, -7}) {
    SCOPED_TRACE(n);
    ASSERT_EQ("", run("item.order = 5 item.local_order = 2"));
    EXPECT_EQ(5, item->link.order);
    EXPECT_EQ(std::to_string(5 + n), eval("item:reset_order(" + std::to_string(n) + ")"));
    EXPECT_EQ(0, item->link.order);
    EXPECT_EQ(5 + n, item->link.localOrder);
  }
  ASSERT_EQ("", run("item.tween_order = 4"));
  EXPECT_EQ(4, item->link.tweenOrder);
}

TEST_F(ImageScriptTest, ChildrenAndTheParent) {
  Item* second = data.create("second");
  // A child is linked through its own link to the parent. The order of these two calls decides the
  // numbers scripts use: other is child 1 and second is child 2.
  ASSERT_TRUE(other->link.attach(item));
  ASSERT_TRUE(second->link.attach(item));
  EXPECT_EQ("2", eval("item:childsCount()"));
  EXPECT_EQ("0", eval("other:childsCount()"));
  EXPECT_EQ("second", eval("item:childsObject(2).id"));
  EXPECT_EQ("title", eval("other:getAttachedImage().id"));
  EXPECT_EQ("nil", eval("item:getAttachedImage()"));
  EXPECT_EQ("true", eval("other.is_attached"));
  // Child numbers start at 1, so with two children 0 and 3 are the nearest invalid ones.
  for (int n : {0, 3, -1}) {
    log.clear();
    EXPECT_EQ("nil", eval("item:childsObject(" + std::to_string(n) + ")"));
    EXPECT_TRUE(log.has("[title]:getChildObject(): Invalid index")) << n;
  }
  // The child handed out is the registry's item itself.
  ASSERT_EQ("", run("item:childsObject(1).tag = 11"));
  EXPECT_EQ(11, other->tag);
  ASSERT_EQ("", run("other:deattach()"));
  EXPECT_EQ("false", eval("other.is_attached"));
  EXPECT_EQ("1", eval("item:childsCount()"));
}

TEST_F(ImageScriptTest, AttachFollowsTheCursorWithItsCallbackRecord) {
  // The table becomes a variable record kept by the link. The args mix a named and an unnamed
  // entry, and both have to arrive as children of an array variable.
  ASSERT_EQ("true", eval("item:attach(true, {func = 'snap', args = {dx = 5, 'first'}})"));
  ASSERT_TRUE(item->link.followsCursor());
  const ScriptVariable* record = item->link.callback();
  ASSERT_NE(nullptr, record);
  // findChild can't be called on a const variable, hence the casts; the record is only read here.
  const ScriptVariable* func = const_cast<ScriptVariable*>(record)->findChild("func");
  const ScriptVariable* args = const_cast<ScriptVariable*>(record)->findChild("args");
  ASSERT_NE(nullptr, func);
  ASSERT_NE(nullptr, args);
  EXPECT_EQ("snap", func->toString());
  EXPECT_EQ(uint32_t(SV_ARRAY), args->type());
  ASSERT_EQ(2u, args->children().size());
  // The script's table has no cx or cy: attach adds these two to the record itself.
  EXPECT_NE(nullptr, const_cast<ScriptVariable*>(record)->findChild("cx"));
  EXPECT_NE(nullptr, const_cast<ScriptVariable*>(record)->findChild("cy"));
  ASSERT_EQ("", run("item:attach(false)"));
  EXPECT_FALSE(item->link.followsCursor());
  // Attaching again without a table must not revive the earlier callback, so the flag has to be
  // clear.
  ASSERT_EQ("", run("item:attach(true)"));
  EXPECT_TRUE(item->link.followsCursor());
  EXPECT_EQ(0u, item->link.flags & StillFrameItemLink::kCallback);
  const struct {
    const char* call;
    uint32_t flag;
  } links[] = {
      {"other:attachSF('title')", StillFrameItemLink::kLinked},
      {"other:attachImage(item)", StillFrameItemLink::kLinked},
      {"other:attachMaskImage(item)", StillFrameItemLink::kMaskParent},
  };
  for (const auto& l : links) {
    SCOPED_TRACE(l.call);
    // The link of the row before is undone first, so that the parent and the flag found below come
    // from this row's call.
    other->link.detach(false);
    ASSERT_EQ("true", eval(l.call));
    EXPECT_EQ(item, other->link.parent());
    // attachImage and attachSF set the same flag, one by item and the other by id, while
    // attachMaskImage sets its own.
    EXPECT_NE(0u, other->link.flags & l.flag);
  }
}

TEST_F(ImageScriptTest, TextFormsPickTheirOverloadByArgumentTypes) {
  ScriptVariable cell("caption");
  // The handle refers to this local variable, so the cell has to live as long as scripts read
  // caption, here to the end of the test.
  cell.setWString(u"wide");
  luabind::globals(state)["caption"] = VariableHandle(&cell);
  const struct {
    const char* call;
    const char* narrow;
    std::u16string wide;
    float scale;
    const char* style;
  } cases[] = {
      {"item:setText('ab')", "ab", u"", 1.0f, "console"},
      {"item:setText('abc', 2, 'title')", "abc", u"", 2.0f, "title"},
      {"item:setText(caption)", "", u"wide", 2.0f, "title"},
      {"item:setText(caption, 0.5, 'console')", "", u"wide", 0.5f, "console"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    ASSERT_EQ("true", eval(c.call));
    EXPECT_EQ(c.narrow, item->text.narrowText);
    EXPECT_EQ(c.wide, item->text.wideText);
    EXPECT_EQ(c.scale, item->text.scale);
    EXPECT_EQ(c.style, item->text.style);
    // The number isn't fixed in the table; the property has to match the symbols the layout really
    // made for this row.
    EXPECT_EQ(std::to_string(item->text.symbols.size()), eval("item.text_count"));
  }
  EXPECT_EQ("true", eval("item:updateText()"));
  // The other item was given no text, so there is nothing to lay out again.
  EXPECT_EQ("false", eval("other:updateText()"));
}

TEST_F(ImageScriptTest, StyleTweenTowardsALayerTweensTheFieldsThatDiffer) {
  EXPECT_EQ("false", eval("item:setStyleTween(nil, 'missing.style')"));
  EXPECT_TRUE(log.has("Can't set NULL layer style tween for sf [title]"));
  // A string in the layer's place reaches layerPlacement, which turns it down, so the result is
  // the same false as for nil.
  EXPECT_EQ("false", eval("item:setStyleTween('not a layer', 'missing.style')"));

  // The item: centre (60, 40), 100 x 40, pivot 0, angle 0. The layer
  // differs in its width (by 10) and its angle (by 1.5); the centre's 0.5
  // and the pivot's 1 are within the margin.
  item->setItemRect(10, 20, 100, 40);
  log.clear();
  EXPECT_EQ("false", eval("item:setStyleTween({cx = 60.5, cy = 40, width = 110, height = 40, "
                          "rx = 1, ry = 0, angle = 1.5}, 'missing.style')"));
  // Each field that gets a tween looks up the style and logs once when it doesn't exist. The two
  // messages therefore stand for two fields, the width and the angle; a third would mean that the
  // centre or the pivot was taken as different.
  EXPECT_EQ(2, log.count("Style [missing] NOT FOUND  for stillframe [title]"))
      << testing::PrintToString(log.texts());
}

TEST_F(ImageScriptTest, StylesApplyThroughEveryForm) {
  // The style is parsed from text into a tree of its own, and its branch is then moved below
  // style.text of the global variables, where the item looks styles up. Its name there is "t.s".
  ScriptVariable parsed;
  std::string error;
  ASSERT_TRUE(
      readVariableSource("table style.text.t  s\n  a 0.25\n"
                         "  tw_x \"Linear.EaseNone\"\n  tw_time 2\nend\n",
                         "test", parsed, error))
      << error;
  ScriptVariable* root = variables.root(VAR_GLOBALS);
  ASSERT_TRUE(ScriptVariable::createPath(root, "style.text"));
  ScriptVariable* to = ScriptVariable::findByPath(root, "style.text");
  // The child is moved out of the parsed tree and not copied, so parsed isn't used for it again.
  to->adoptChild(std::move(ScriptVariable::findByPath(&parsed, "style.text")->children()[0]));

  // The whole style: alpha, which no tween animates, is set at once.
  ScriptVariable caption("caption");
  caption.setWString(u"wide");
  luabind::globals(state)["caption"] = VariableHandle(&caption);
  for (const char* call : {"item:setStyle('t.s')", "item:setStyle(2, 't.s')",
                           "item:setStyleText(caption, 't.s')", "item:setStyleText('ab', 't.s')"}) {
    SCOPED_TRACE(call);
    // The alpha, the position and the style's name are set back for each call, so each form has to
    // apply the style by itself and can't pass on the results of the one before.
    item->colour[3] = 1.0f;
    item->transform.x = 0.0f;
    item->style.clear();
    EXPECT_EQ("true", eval(call));
    EXPECT_EQ("t.s", item->style);
    EXPECT_FLOAT_EQ(0.25f, item->colour[3]);
    // The style has an easing and a time for x but no value for it, so applying it starts no
    // tween.
    EXPECT_FALSE(item->effect.hasTweens());
  }
  // Left by the last call of the loop, the narrow form of setStyleText, which sets the text as
  // well as the style.
  EXPECT_EQ("ab", item->text.narrowText);

  // One field tweened by the style's easing and time.
  const struct {
    const char* call;
    float from, to;
  } tweens[] = {
      {"item:setStyleTween('x', 't.s', 100)", 0.0f, 100.0f},
      {"item:setStyleTween('x', 't.s', 10, 60)", 10.0f, 60.0f},
      {"item:setStyleTween({field = 'x', style = 't.s', from = 20, to = 50})", 20.0f, 50.0f},
  };
  for (const auto& c : tweens) {
    SCOPED_TRACE(c.call);
    // Removes the tween of the row before and puts x back to 0, on which the first row's start
    // value relies.
    item->effect.reset();
    item->transform.x = 0.0f;
    EXPECT_EQ("true", eval(c.call));
    const StillFrameTween* tween = item->effect.findTween("x");
    ASSERT_NE(nullptr, tween);
    EXPECT_FLOAT_EQ(c.from, tween->from.value);
    EXPECT_FLOAT_EQ(c.to, tween->to.value);
    EXPECT_FLOAT_EQ(2.0f, tween->duration.value);
  }
  EXPECT_EQ("false", eval("item:setStyle('')"));
  EXPECT_TRUE(log.has("(title) setStyle(NULL): Expected not-empty style name"));
}

TEST_F(ImageScriptTest, TweensAndTheirRemainingTimes) {
  // The tweens start at 10.0 on this clock, so after the step to 10.5 half a second of each has
  // passed.
  clock.real1.total = 10.0;
  EXPECT_EQ("false", eval("item:testTween('')"));
  EXPECT_EQ("0", eval("item:getTweenMaxDuration()"));
  ASSERT_EQ("true", eval("item:setTween('x', 'Linear.EaseNone', 100, 2)"));
  ASSERT_EQ("true", eval("item:setTween('alpha', 'Linear.EaseNone', 0, 4)"));
  EXPECT_EQ("true", eval("item:testTween('x')"));
  // A nil name asks whether there is any tween at all, which explains the true here, while 'y'
  // asks for one that doesn't exist.
  EXPECT_EQ("true", eval("item:testTween(nil)"));
  EXPECT_EQ("false", eval("item:testTween('y')"));
  clock.real1.total = 10.5;
  // The time left is the duration less the time passed: 2 - 0.5 = 1.5 for x and 4 - 0.5 = 3.5 for
  // alpha, the longer of the two being the maximum. A field without a tween gives 0.
  EXPECT_DOUBLE_EQ(1.5, number("item:getTweenDuration('x')"));
  EXPECT_DOUBLE_EQ(3.5, number("item:getTweenMaxDuration()"));
  EXPECT_DOUBLE_EQ(0.0, number("item:getTweenDuration('y')"));
  EXPECT_EQ("true", eval("item:setTweenDuration('x', 6)"));
  // A new duration still counts from the tween's start: x has 6 - 0.5 = 5.5 left and is now ahead
  // of alpha's 3.5.
  EXPECT_DOUBLE_EQ(5.5, number("item:getTweenMaxDuration()"));
  EXPECT_EQ("false", eval("item:setTweenDuration('y', 6)"));
  EXPECT_EQ("false", eval("item:setTween('x', 'Wobbly.EaseNone', 1, 1)"));
  EXPECT_TRUE(log.has("SF [title] Can't map tween function [Wobbly.EaseNone] - undefined"));
  EXPECT_EQ("true", eval("item:setEffect('SEPIA')"));
  EXPECT_EQ(StillFrameEffect::kPostSepia, item->effect.postEffect);
  // Blur is set through the item's blur properties; as a name for setEffect it is refused.
  EXPECT_EQ("false", eval("item:setEffect('blur')"));
}

TEST_F(ImageScriptTest, ModuleValuesAndTheModule) {
  // An item without a module must not raise errors: reads give nil or 0, and the writes below are
  // dropped.
  EXPECT_EQ("nil", eval("item.module"));
  EXPECT_EQ("0", eval("item.module_cx"));
  EXPECT_EQ("0", eval("item.clip_w"));
  ASSERT_EQ("", run("item.module_cx = 5 item.module_alpha = 0.1"));

  ImageTestModule module;
  module.transform.x = 100;
  module.transform.width = 200;
  // The item holds a plain pointer to a local object, so it is reset at the end: the fixture
  // clears the items after this module has gone.
  item->module = &module;
  EXPECT_EQ("inventory", eval("item.module"));
  // The centre of the module's rectangle, 100 + 200 / 2.
  EXPECT_EQ("200", eval("item.module_cx"));
  EXPECT_EQ("3", eval("item.clip_w"));
  EXPECT_FLOAT_EQ(0.4f, float(number("item.module_alpha")));
  // The order of the writes matters. The centre goes to 300 first, which puts x at 200; the width
  // of 100 then keeps that centre, so x ends at 300 - 50 = 250. The alpha is written to the
  // module's own value without dividing by the camera's 0.5.
  ASSERT_EQ("", run("item.module_cx = 300 item.module_cwidth = 100 item.clip_y = 9 "
                    "item.module_alpha = 0.2"));
  EXPECT_FLOAT_EQ(250.0f, module.transform.x);
  EXPECT_FLOAT_EQ(100.0f, module.transform.width);
  EXPECT_FLOAT_EQ(9.0f, module.clip[1]);
  EXPECT_FLOAT_EQ(0.2f, module.ownAlpha);
  // With no module scripts installed nothing can make a script value of the module, so the
  // property falls back to nil even though the item has one.
  stillFrameModuleScripts() = nullptr;
  EXPECT_EQ("nil", eval("item.module"));
  item->module = nullptr;
}

// The hit centre is a share of the item's size: 10 + 0.25 * 100 = 35 and 20 + 0.75 * 40 = 50. The
// dx and dy values are its distance from the item's centre (60, 40), that is -25 and 10.
TEST_F(ImageScriptTest, HitPointValuesFollowTheImagesHitArea) {
  item->setItemRect(10, 20, 100, 40);
  item->imageSlot.source.hitArea.cx = 0.25f;
  item->imageSlot.source.hitArea.cy = 0.75f;
  EXPECT_DOUBLE_EQ(35.0, number("item.cursor_cx"));
  EXPECT_DOUBLE_EQ(50.0, number("item.cursor_cy"));
  EXPECT_DOUBLE_EQ(-25.0, number("item.cursor_dx"));
  EXPECT_DOUBLE_EQ(10.0, number("item.cursor_dy"));
  // The item has no module and no rotation, so the world values equal the item's own. They get a
  // small tolerance as they come out of float arithmetic.
  EXPECT_NEAR(35.0, number("item.wchitx"), 1e-4);
  EXPECT_NEAR(50.0, number("item.wchity"), 1e-4);
  EXPECT_NEAR(10.0, number("item.wx"), 1e-4);
  EXPECT_NEAR(40.0, number("item.wcy"), 1e-4);
  EXPECT_NEAR(100.0, number("item.mwwidth"), 1e-4);
}

TEST_F(ImageScriptTest, LifeMethods) {
  ASSERT_EQ("true", eval("item:cast2mask()"));
  EXPECT_NE(0u, item->flags & Item::kMaskIsImageCopy);
  // The argument has to be a table. An empty one is accepted, a number gives false and no Lua
  // error.
  EXPECT_EQ("false", eval("item:setup_frames_anim(5)"));
  EXPECT_EQ("true", eval("item:setup_frames_anim({})"));
  // At alpha 0 the item counts as one that can be forgotten.
  item->colour[3] = 0.0f;
  EXPECT_EQ("true", eval("item:testForget()"));
  ASSERT_EQ("", run("item:forget()"));
  EXPECT_TRUE(item->forgotten());
  // Forgetting marks the item and does not destroy it at once, so the script's object can still be
  // used and update runs without an error.
  EXPECT_EQ("", run("item:update()"));
}

}  // namespace
