// The script class "Image" whole: every name of its tables with the number
// of its forms, and the members over the particle part, the scroll
// controller, the clone and the symbol rectangles.
#include <gtest/gtest.h>

#include <luabind/class_info.hpp>
#include <luabind/function_introspection.hpp>
#include <set>
#include <string>

#include "script/lua_binding.h"
#include "tests/script/script_host.h"
#include "tests/support/test_support.h"
#include "ui/still_frame_data.h"
#include "ui/still_frame_item_script.h"
#include "ui/still_frame_script_data_item.h"

namespace {

using Item = StillFrameScriptDataItem;

// Items of a registry in a plain Lua state with the class registered.
class ImageScriptPartsTest : public ::testing::Test {
 protected:
  // The class is registered before any Item pointer is put into a global, because luabind can
  // convert a pointer to a script object once its class is known to the state. The two
  // introspection libraries supply class_info and function_info to the chunks.
  ImageScriptPartsTest() : state(luaL_newstate()) {
    luaL_openlibs(state);
    luabind::open(state);
    registerImageClass(state);
    luabind::bind_class_info(state);
    luabind::bind_function_introspection(state);
    item = data.create("panel");
    handle = data.create("knob");
    luabind::globals(state)["item"] = item;
    luabind::globals(state)["knob"] = handle;
  }
  ~ImageScriptPartsTest() override {
    // The registry is emptied while the Lua state is still open. Left to the member destructors,
    // the items would go after lua_close.
    data.clear();
    lua_close(state);
  }

  std::string run(const std::string& chunk) { return runLuaText(state, chunk); }
  std::string eval(const std::string& expression) { return luaEvalText(state, expression); }
  // std::stod throws on a text that is no number, so "nil" or an "error: ..." result ends the test
  // as a failure instead of passing as 0.
  double number(const std::string& expression) { return std::stod(eval(expression)); }

  StillFrameData data;
  lua_State* state;
  Item* item = nullptr;
  Item* handle = nullptr;
  LogCapture log;
};

TEST_F(ImageScriptPartsTest, TheClassHasItsTablesNamesAndForms) {
  // The chunk uses globals on purpose: info, props, names and forms have to outlive it for the
  // expressions evaluated below. The number of forms is the sum of the overload lists of all
  // methods.
  ASSERT_EQ("", run("info = class_info(item)\n"
                    "props = 0 for _ in ipairs(info.attributes) do props = props + 1 end\n"
                    "names, forms = 0, 0\n"
                    "for name, f in pairs(info.methods) do\n"
                    "  names = names + 1\n"
                    "  forms = forms + #function_info.get_function_overloads(f)\n"
                    "end\n"));
  // The totals are those of ImageScriptTest plus the members listed here: 149 + 7 properties, 45 +
  // 12 method names and 55 + 13 forms, setupScroll having two. A member added to the class changes
  // these numbers as well as a table.
  EXPECT_EQ(156.0, number("props"));
  EXPECT_EQ(57.0, number("names"));
  EXPECT_EQ(68.0, number("forms"));
  const struct {
    const char* name;
    int forms;  // 0 for a property
  } members[] = {
      {"particle_x", 0},
      {"particle_y", 0},
      {"particle_mask_power", 0},
      {"particle_mask_border", 0},
      {"particle_order", 0},
      {"scrollX", 0},
      {"scrollY", 0},
      {"setParticle", 1},
      {"resetParticle", 1},
      {"pauseParticle", 1},
      {"clone", 1},
      {"text_symbol_rect", 1},
      {"setupScroll", 2},
      {"setupScrollBg", 1},
      {"getScrollX", 1},
      {"getScrollY", 1},
      {"getScrollXY", 1},
      {"wrapScrollX", 1},
      {"wrapScrollY", 1},
  };
  std::set<std::string> properties;
  const int count = int(number("#info.attributes"));
  // Lua arrays start at 1, so the loop runs up to and including count.
  for (int i = 1; i <= count; ++i)
    properties.insert(eval("info.attributes[" + std::to_string(i) + "]"));
  for (const auto& m : members) {
    SCOPED_TRACE(m.name);
    if (m.forms == 0) {
      EXPECT_EQ(1u, properties.count(m.name));
    } else {
      EXPECT_EQ(std::to_string(m.forms),
                eval(std::string("#function_info.get_function_overloads(info.methods['") + m.name +
                     "'])"));
    }
  }
}

TEST_F(ImageScriptPartsTest, ParticlePlaceIsAShareOfTheItemsSize) {
  item->setItemRect(0, 0, 200, 50);
  ASSERT_EQ("", run("item.particle_x = 50 item.particle_y = -10"));
  // A write is divided by the item's size on that axis: 50 / 200 = 0.25 and -10 / 50 = -0.2.
  EXPECT_FLOAT_EQ(0.25f, item->particles.relX);
  EXPECT_FLOAT_EQ(-0.2f, item->particles.relY);
  // The share is what is stored, so a wider item moves the system with it: 0.25 * 400 reads as
  // 100.
  item->transform.width = 400;
  EXPECT_DOUBLE_EQ(100.0, number("item.particle_x"));
  // No size: the system stays at the centre.
  item->setItemRect(0, 0, 0, 0);
  // The shares 0.25 and -0.2 from above must be replaced by 0; a skipped write would leave them,
  // and a plain division by the zero size would not give 0.
  ASSERT_EQ("", run("item.particle_x = 50 item.particle_y = 5"));
  EXPECT_EQ(0.0f, item->particles.relX);
  EXPECT_EQ(0.0f, item->particles.relY);
}

TEST_F(ImageScriptPartsTest, MaskValuesAndOrder) {
  const struct {
    const char* value;
    // Fractions are cut towards zero, a value past the int32 range stops at its maximum, and NaN
    // becomes 0.
    int32_t border;
  } borders[] = {{"2.9", 2}, {"-2.9", -2}, {"1e20", 2147483647}, {"0/0", 0}};
  for (const auto& b : borders) {
    ASSERT_EQ("", run(std::string("item.particle_mask_border = ") + b.value));
    EXPECT_EQ(b.border, item->particles.mask.border) << b.value;
  }
  ASSERT_EQ("", run("item.particle_mask_power = 0.5 item.particle_order = 3"));
  EXPECT_EQ(0.5f, item->particles.mask.power);
  EXPECT_EQ(3, item->particles.order);
  // No particle was set on this item, so there is nothing to reset or pause and both calls report
  // false.
  EXPECT_EQ("false", eval("item:resetParticle()"));
  EXPECT_EQ("false", eval("item:pauseParticle(true)"));
}

TEST_F(ImageScriptPartsTest, ScrollHandlesAndValues) {
  EXPECT_EQ("nil", eval("item:getScrollX()"));
  // The first argument is the handle for x and the second the one for y. This form takes items,
  // the one below takes ids, where an empty id leaves its handle unset.
  ASSERT_EQ("true", eval("item:setupScroll(knob, nil, nil)"));
  EXPECT_EQ("knob", eval("item:getScrollX().id"));
  EXPECT_EQ("nil", eval("item:getScrollY()"));
  ASSERT_EQ("true", eval("item:setupScroll(nil, 'knob', '')"));
  EXPECT_EQ("knob", eval("item:getScrollY().id"));
  EXPECT_EQ("nil", eval("item:getScrollXY()"));
  ASSERT_EQ("true", eval("item:setupScrollBg(knob, nil, nil, nil)"));
  EXPECT_EQ(handle, item->scroll.background(0));
  const struct {
    double write;
    // What is read back after the write: values are held to 0..1, so -3 reads as 0 and 4 as 1.
    double read;
  } values[] = {{0.25, 0.25}, {-3, 0}, {4, 1}};
  for (const auto& v : values) {
    ASSERT_EQ("", run("item.scrollX = " + std::to_string(v.write)));
    EXPECT_DOUBLE_EQ(v.read, number("item.scrollX")) << v.write;
  }
  EXPECT_EQ("0", eval("item:wrapScrollX(10)"));  // no range measured
}

TEST_F(ImageScriptPartsTest, SymbolRectanglesOutsideTheTextAreNil) {
  // The item has no text, so index 0 and the first symbol, 1, are equally out of range.
  EXPECT_EQ("nil", eval("item:text_symbol_rect(0)"));
  EXPECT_EQ("nil", eval("item:text_symbol_rect(1)"));
}

}  // namespace
