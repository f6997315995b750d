// The interface's script classes as scripts see them: "StillFrame" with the
// globals "stillframe" and "window", "UnicodeEdit" with "unicode_edit",
// and the symbol rectangles of an item's text.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "script/lua_binding.h"
#include "script/script_variables.h"
#include "tests/render/render_core_fixture.h"
#include "tests/support/test_support.h"
#include "ui/still_frame_class_binding.h"
#include "ui/still_frame_data.h"
#include "ui/still_frame_script_data_item.h"
#include "ui/still_frame_system.h"
#include "ui/unicode_input_box.h"

namespace {

// A Lua state with the interface's classes registered by its system, and
// the class "Variable" with its globals.
class StillFrameClassScriptTest : public RenderCoreTest {
 protected:
  // The render core is initialized before the interface system is made, and the Lua state is
  // complete before any class is registered in it. EXPECT is used because the fatal ASSERT macros
  // cannot be used in a constructor. Tests then drive the system through run(), leave results in
  // Lua globals, and compare them through global() or directly with the C++ objects.
  StillFrameClassScriptTest() {
    EXPECT_TRUE(core.initialize(1, 0));
    system = std::make_unique<StillFrameSystem>();
    state = luaL_newstate();
    luaL_openlibs(state);
    // luabind must be opened in the state before the two registrations below can add classes to
    // it.
    luabind::open(state);
    EXPECT_TRUE(variables.registerScript(state));
    EXPECT_TRUE(system->registerScriptClasses(state));
  }
  ~StillFrameClassScriptTest() override {
    // Closing the state runs the finalizers of objects scripts still hold, so it comes while the
    // system and the variables exist. The system is then emptied and released before the base
    // fixture takes down the core.
    lua_close(state);
    system->clearAll();
    system.reset();
  }

  // Runs the chunk; its error text, or "".
  std::string run(const std::string& chunk) {
    if (luaL_dostring(state, chunk.c_str()) == 0) return "";
    // The message is copied into a string before the pop, because Lua may free the text once the
    // value leaves the stack. An error value that is neither string nor number reads as "?".
    std::string error = lua_tostring(state, -1) ? lua_tostring(state, -1) : "?";
    lua_pop(state, 1);
    return error;
  }
  std::string global(const char* name) {
    lua_getglobal(state, name);
    // Nil and booleans are handled first because lua_tostring gives null for them. Numbers come
    // back as text, so a count of two compares as "2"; tables and objects give "?".
    std::string value = lua_isnil(state, -1)       ? "nil"
                        : lua_isboolean(state, -1) ? (lua_toboolean(state, -1) ? "true" : "false")
                        : lua_tostring(state, -1)  ? lua_tostring(state, -1)
                                                   : "?";
    lua_pop(state, 1);
    return value;
  }
  // The cast is to a reference, so an input box of another type throws std::bad_cast instead of
  // yielding a null pointer.
  UnicodeInputBox& box() { return dynamic_cast<UnicodeInputBox&>(system->inputBox()); }

  std::unique_ptr<StillFrameSystem> system;
  ScriptVariables variables;
  lua_State* state = nullptr;
};

TEST_F(StillFrameClassScriptTest, EveryNameOfTheTwoClassesIsReachable) {
  // Missing names are gathered into one string, so a failure lists them all at once instead of
  // stopping at the first.
  const char* chunk =
      "missing = ''\n"
      "for _, name in ipairs({'classof', 'lmouse_hold', 'rmouse_hold', 'resetDblCLick', 'count',\n"
      "    'event_debug', 'setGravity', 'onTriggerEnter', 'onTriggerLeave', 'lockMouseEvents',\n"
      "    'testMouseEvents', 'update_selection', 'get_cursor_items_aabb'}) do\n"
      "  if stillframe[name] == nil then missing = missing .. ' stillframe.' .. name end\n"
      "end\n"
      "for _, name in ipairs({'classof', 'w', 'h', 'cx', 'cy', 'max_length', 'reset_first',\n"
      "    'enabled', 'onFinish', 'onValidateText', 'onValidateCancel', 'style', 'cursor_style',\n"
      "    'edit', 'apply', 'cancel', 'import_user_name'}) do\n"
      "  if unicode_edit[name] == nil then missing = missing .. ' unicode_edit.' .. name end\n"
      "end\n"
      "classes = stillframe:classof() .. ' ' .. unicode_edit:classof() .. ' ' .. window:classof()\n"
      "texture = tostring(Texture ~= nil)\n";
  ASSERT_EQ("", run(chunk));
  EXPECT_EQ("", global("missing"));
  EXPECT_EQ("StillFrame UnicodeEdit Image", global("classes"));
  EXPECT_EQ("true", global("texture"));
}

TEST_F(StillFrameClassScriptTest, TheDoubleClickResetIsSpelledWithACapitalL) {
  // Any nonzero time would do; it only has to differ from the 0.0 expected after the reset.
  system->data().lastLeftPress = 3.0;
  ASSERT_EQ("", run("stillframe:resetDblCLick(0.5)"));
  EXPECT_EQ(0.0, system->data().lastLeftPress);
  // Lua names are case-sensitive, so the usual spelling finds no method and the call raises an
  // error, which run() returns as text.
  EXPECT_NE("", run("stillframe:resetDblClick(0.5)"));
}

TEST_F(StillFrameClassScriptTest, CountIsTheRenderStack) {
  StillFrameData& data = system->data();
  for (const char* name : {"one", "two", "three"}) ASSERT_NE(nullptr, data.create(name));
  // Three items are created and one is deleted, so a count that ignored deletion would give 3
  // instead of 2.
  ASSERT_TRUE(data.deleteByName("two"));
  ASSERT_EQ("", run("count = stillframe:count()"));
  EXPECT_EQ("2", global("count"));
}

TEST_F(StillFrameClassScriptTest, PhysicsIsRefusedWhateverTheArguments) {
  LogCapture log;
  // Neither call raises a script error: with no arguments or with three, the method returns false
  // and logs one line, hence the count of 2 below.
  ASSERT_EQ("", run("a = stillframe:setGravity() b = stillframe:setGravity(0, -9.8, 0)"));
  EXPECT_EQ("false", global("a"));
  EXPECT_EQ("false", global("b"));
  EXPECT_EQ(2, log.count("This EXE not support physics"));
  // The plain script error log: no call stack follows the line.
  for (const LogMessage& m : log.messages()) {
    EXPECT_EQ(std::string::npos, m.text.find("<<callstack>>")) << m.text;
    if (m.text == "This EXE not support physics") {
      EXPECT_EQ(LOG_KIND_SCRIPT, m.kind);
      EXPECT_EQ(LOG_ERROR, m.level);
    }
  }
}

TEST_F(StillFrameClassScriptTest, PropertiesReachTheRegistry) {
  StillFrameData& data = system->data();
  const char* chunk =
      "stillframe.event_debug = true\n"
      "stillframe.onTriggerEnter = 'entered'\n"
      "stillframe:lockMouseEvents(true)\n"
      "locked = stillframe:testMouseEvents()\n"
      "held = tostring(stillframe.lmouse_hold) .. ' ' .. tostring(stillframe.rmouse_hold)\n"
      "stillframe:update_selection(nil)\n"
      "stillframe:update_selection(window)\n"
      "local box = stillframe:get_cursor_items_aabb()\n"
      "box_keys = tostring(box.x ~= nil and box.y ~= nil and box.w == 0 and box.h == 0)\n";
  // Passing nil and passing an item to update_selection must both get through, since an error in
  // either would stop the chunk and come back as text here.
  ASSERT_EQ("", run(chunk));
  EXPECT_TRUE(data.eventDebug);
  EXPECT_EQ("entered", data.onTriggerEnter);
  EXPECT_EQ("true", global("locked"));
  // One lockMouseEvents(true) leaves the lock at exactly 1, and testMouseEvents reports that state
  // as true.
  EXPECT_EQ(1, data.mouseLock);
  EXPECT_EQ("false false", global("held"));
  EXPECT_EQ("true", global("box_keys"));
}

TEST_F(StillFrameClassScriptTest, TheWindowIsTheRootItemOverTheVirtualScreen) {
  ASSERT_EQ("", run("name = window.id"));
  // The script global is called "window", but the item's own id is "camera".
  EXPECT_EQ("camera", global("name"));
  StillFrameScriptDataItem* window = system->data().window();
  ASSERT_NE(nullptr, window);
  EXPECT_EQ(0.0f, window->transform.x);
  EXPECT_EQ(0.0f, window->transform.y);
  // The expected size is read from the render settings, so the test holds for whatever virtual
  // resolution is configured.
  EXPECT_EQ(float(renderSettings().sfVirtualWidth), window->transform.width);
  EXPECT_EQ(float(renderSettings().sfVirtualHeight), window->transform.height);
}

TEST_F(StillFrameClassScriptTest, TheInputBoxIsEditedFromScripts) {
  StillFrameScriptDataItem* field = system->data().create("field");
  ASSERT_NE(nullptr, field);
  ASSERT_NE(nullptr, variables.scratch(1));
  // Scratch variable 1 is the one scripts reach as "locales_temp1", so this text is what the edit
  // below starts from.
  variables.scratch(1)->setString("abc");
  // Before any edit no item is bound and max_length is -1. While editing, the variable itself
  // holds the text with the cursor mark, "abc|"; apply takes the mark out again, leaving "abc",
  // and disables the box. An edit without an item returns false instead of raising an error.
  const char* chunk =
      "before = tostring(unicode_edit.sf) .. ' ' .. unicode_edit.max_length\n"
      "unicode_edit.w = 120\n"
      "unicode_edit.cursor_style = 'bar'\n"
      "started = unicode_edit:edit('field', locales_temp1, false)\n"
      "bound = unicode_edit.sf.id .. ' ' .. tostring(unicode_edit.enabled)\n"
      "held = locales_temp1.value\n"
      "unicode_edit:apply()\n"
      "after = locales_temp1.value .. ' ' .. tostring(unicode_edit.enabled)\n"
      "refused = tostring(unicode_edit:edit(nil, locales_temp1))\n";
  ASSERT_EQ("", run(chunk));
  EXPECT_EQ("nil -1", global("before"));
  EXPECT_EQ("true", global("started"));
  EXPECT_EQ("field true", global("bound"));
  EXPECT_EQ("abc|", global("held"));
  EXPECT_EQ("abc false", global("after"));
  EXPECT_EQ("false", global("refused"));
  EXPECT_EQ(120.0f, box().w);
  EXPECT_EQ("bar", box().cursorStyle);
  // An item value binds as its name does.
  ASSERT_EQ("", run("local item = window\n"
                    "started = unicode_edit:edit(item, locales_temp1, true)\n"
                    "unicode_edit:cancel()\n"));
  EXPECT_EQ("true", global("started"));
  // Cancel ends the edit just as apply does, leaving the box disabled.
  EXPECT_FALSE(box().enabled);
}

TEST_F(StillFrameClassScriptTest, SymbolRectanglesGoThroughTheItemsWorldMatrix) {
  StillFrameScriptDataItem* item = system->data().create("label");
  ASSERT_NE(nullptr, item);
  item->setItemRect(100.0f, 50.0f, 200.0f, 40.0f);
  ParticleQuad first{};
  first.left = -0.25f;
  first.firstY = 0.0f;
  first.right = 0.25f;
  first.secondY = 0.5f;
  // Two symbols make 1 and 2 the valid numbers: scripts count from 1, so 0, 3 and -1 all give nil.
  item->text.symbols = {first, first};
  struct Case {
    int n;
    bool table;
  };
  for (const Case& c :
       {Case{0, false}, Case{1, true}, Case{2, true}, Case{3, false}, Case{-1, false}}) {
    SCOPED_TRACE(c.n);
    // The object keeps a reference inside the Lua state, so it has to be gone before the state is
    // closed; here it ends with each pass of the loop.
    luabind::object rect = readRectTable(state, *item, c.n);
    // Fatal on purpose, because the lines below index the value and need it to be a table.
    ASSERT_EQ(c.table ? LUA_TTABLE : LUA_TNIL, luabind::type(rect));
    if (!c.table) continue;
    // The corners (-0.25, 0) and (0.25, 0.5) of the unit square centred on
    // the origin, on a 200 x 40 item at (100, 50): its centre is (200, 70).
    EXPECT_FLOAT_EQ(150.0f, luabind::object_cast<float>(rect["x0"]));
    EXPECT_FLOAT_EQ(250.0f, luabind::object_cast<float>(rect["x1"]));
    // Offsets scale by the item's size from its centre: x gives 200 - 0.25 * 200 = 150 and 200 +
    // 0.25 * 200 = 250, y gives 70 + 0 * 40 = 70 and 70 + 0.5 * 40 = 90.
    EXPECT_FLOAT_EQ(70.0f, luabind::object_cast<float>(rect["y0"]));
    EXPECT_FLOAT_EQ(90.0f, luabind::object_cast<float>(rect["y1"]));
    // cx and cy are the centre of the symbol, not of the item: cy is (70 + 90) / 2 = 80, while the
    // item's centre lies at 70.
    EXPECT_FLOAT_EQ(200.0f, luabind::object_cast<float>(rect["cx"]));
    EXPECT_FLOAT_EQ(80.0f, luabind::object_cast<float>(rect["cy"]));
  }
}

}  // namespace
