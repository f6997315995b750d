// The module script classes from Lua, registered as in a run: the manager's
// opening by name and its statistics, a layer's properties and items, a
// module's calls told apart by argument type, its delayed calls taken back,
// its items, its data queries by path, its logic table and its quest
// requests.
#include <gtest/gtest.h>

#include <string>

#include "core/memory_stream.h"
#include "logic/quest_logic.h"
#include "modules/sf_module_script_manager.h"
#include "script/lua_binding.h"
#include "tests/logic/quest_fixture.h"
#include "tests/modules/sf_module_bytes.h"
#include "tests/modules/sf_module_fixture.h"
#include "tests/script/script_host.h"

namespace {

using namespace sf_bytes;

// cls__f notes "f(<a>,<b>);" in `got` and answers true.
const char* kSmcFunctions = R"(
got = ''
function cls__f(self, a, b)
  got = got .. 'f(' .. (a or '') .. ',' .. (b or '') .. ');'
  return true
end
-- A table as text: array entries in order, then the keys cmd and functor.
function dump(t)
  if type(t) ~= 'table' then return tostring(t) end
  local out = '{'
  if t.cmd then out = out .. 'cmd=' .. t.cmd .. ' ' end
  if t.functor then out = out .. 'functor=' .. t.functor .. ' ' end
  for _, v in ipairs(t) do out = out .. dump(v) .. ' ' end
  return out .. '}'
end
function join(t)
  local out = ''
  for i, v in ipairs(t) do out = out .. (i > 1 and ',' or '') .. tostring(v) end
  return out
end
)";

// Module "menu" of class "cls": root "menu" with btn_cancel, btn_ok (first
// in the index array) and title; group "house" with "door" (the layer whose
// properties are read) and below it "room" with "lamp" (order 9); group
// "yard" without layers. The logic: "quest_items" with "give" and "take"
// (itself with "a"), then "other".
std::string smcMenuBytes() {
  Group root;
  root.name = "menu";
  root.layers = {frameLayer("btn_cancel", "", 0, 0, 0, 0, 0),
                 frameLayer("btn_ok", "", 0, 0, 0, 0, 0), frameLayer("title", "", 0, 0, 0, 0, 0)};
  // The index array gives the reading order as positions in layers: 1, 0, 2 puts btn_ok before
  // btn_cancel although it is stored second. That is why m:layer('', 1) is btn_ok and
  // map_values('btn_*') joins to "ok,cancel".
  root.index = {1, 0, 2};
  // These fractions are not 0, 0, 1, 1, so the cases for layer.u, v, du and dv would fail if the
  // properties handed out the stored values.
  Layer door = frameLayer("door", "door_tex", 1, 0.25f, 0.5f, 0.75f, 1.0f);
  door.text = "door_text";
  door.style = "door_style";
  // Width and height are odd, so a half that is not rounded down would show in cx, cy and radius.
  door.main.x = 10, door.main.y = 20, door.main.w = 101, door.main.h = 41;
  door.main.rx = -3, door.main.ry = 4, door.main.angle = 12.5f, door.main.fps = 5.0f;
  door.main.order = 4, door.main.alpha = 0.5f;
  door.hit.cx = 0.25f, door.hit.cy = 0.5f;
  Group house;
  house.name = "house";
  house.layers = {door};
  house.index = {0};
  Group room;
  room.name = "room";
  room.layers = {frameLayer("lamp", "", 0, 0, 0, 0, 0)};
  // This is above the door's 4, so group_order('house') can answer 9 only by looking into the
  // child group as well.
  room.layers[0].main.order = 9;
  room.index = {0};
  house.children = {room};
  Group yard;
  yard.name = "yard";
  // The braces copy the groups, so house must hold room before this line; a later change to house
  // would not reach root.
  root.children = {house, yard};
  Node logic;
  // A node's children decide what map_logic makes of it: give has none and becomes a cmd entry,
  // take has one and becomes a functor entry with a list of its own.
  logic.children = {Node{"quest_items", {Node{"give", {}}, Node{"take", {Node{"a", {}}}}}},
                    Node{"other", {}}};
  return file("menu", "cls", root, logic);
}

// Adds a live script state to the module fixture. The manager belongs to the base class and would
// outlive the host, which is a member here, so the destructor has to empty the manager in its
// body, before the members are destroyed.
class SFModuleClassesTest : public SFModuleTest {
 protected:
  SFModuleClassesTest() {
    // The script host's application made a manager of its own.
    g_sfModules = &manager;
    // A constructor cannot use the fatal ASSERT macros, so the result is kept and each test begins
    // by asserting it. Without that check a test would go on with a state that did not open.
    opened = host.open();
    if (opened) {
      EXPECT_EQ("", host.run(kSmcFunctions));
    }
  }
  // The items live in the host's registry: the modules go before it.
  ~SFModuleClassesTest() override { manager.deleteAll(); }

  // Opens the "menu" module from bytes built in memory, wakes it and publishes it to Lua as the
  // global m. It answers null when the data does not read back or the module does not open, so
  // callers assert the result before using m.
  SFModuleScript* openMenu() {
    const std::string bytes = smcMenuBytes();
    MemoryStream stream(bytes.data(), int32_t(bytes.size()));
    SFModuleDataHeader data;
    // The reader answers how many bytes it took. Comparing that with the full size also rejects
    // data that parses but leaves bytes over, which would mean that writer and reader disagree
    // about the layout.
    if (data.read(stream, "menu") != int32_t(bytes.size())) return nullptr;
    SFModule* module = manager.openWithData("menu", std::move(data));
    if (!module) return nullptr;
    module->script().show(false, true);
    // Lua gets a pointer to the script and not a copy, so flags changed from C++ are seen by
    // expressions on m, and properties set in Lua are seen through the returned pointer.
    luabind::globals(host.state())["m"] = &module->script();
    return &module->script();
  }
  // The expression's value through tostring, or the error.
  std::string eval(const std::string& expression) {
    // The text is pasted between the brackets of tostring, so it must be an expression; cases that
    // need statements wrap them in a function called on the spot. A call that returns no value at
    // all makes tostring raise an error, so an expected "nil" means that a nil was really
    // returned. Errors come back as text and fail the comparison with their message.
    const std::string error = host.run("result = tostring(" + expression + ")");
    return error.empty() ? host.global("result") : "error: " + error;
  }
  // Reading also empties the Lua text, so each look shows just the calls made since the last one.
  std::string got() {
    const std::string text = host.global("got");
    EXPECT_EQ("", host.run("got = ''"));
    return text;
  }
  // The lock count is shared through the current StillFrameData, so tests compare it with a value
  // taken earlier and not with a fixed number.
  static int32_t locks() { return StillFrameData::current()->mouseLock; }

  ScriptHost host;
  // Captures from before the constructor body runs, so tests clear it first when older messages
  // could blur the check.
  LogCapture log;
  bool opened = false;
};

// One Lua expression and the text that eval must give for it.
struct SmcCase {
  const char* expression;
  const char* value;
};

class SFModuleClassesCases : public SFModuleClassesTest {
 protected:
  // Taking the array by reference lets N be deduced from a braced list written in the call. The
  // cases run in order on one script state, so a case may build on what an earlier one changed.
  // eval returns a std::string, so the comparison is by content and not by pointer.
  template <size_t N>
  void expectAll(const SmcCase (&cases)[N]) {
    for (const SmcCase& c : cases) EXPECT_EQ(c.value, eval(c.expression)) << c.expression;
  }
};

TEST_F(SFModuleClassesCases, TheManagerOpensTheNameBeforeItsFirstEquals) {
  ASSERT_TRUE(opened);
  provide("inventory");
  // The separator counts from the second character on: "inventory=quest_items" splits into id
  // "inventory" and source "quest_items", while "=x" stays whole and has an empty source.
  provide("=x");
  expectAll({
      {"sfmanager:classof()", "SFModuleManager"},
      {"sfmanager:open('inventory=quest_items').source", "quest_items"},
      {"sfmanager:open('inventory=quest_items').id", "inventory"},
      {"sfmanager:open('inventory=quest_items'):classof()", "SFModule"},
      // A leading "=" is part of the name.
      {"sfmanager:open('=x').id", "=x"},
      {"sfmanager:open('=x').source", ""},
      // An open module is found whatever follows its "=".
      {"sfmanager:test('inventory=other')", "true"},
      {"sfmanager:test('absent')", "false"},
      {"sfmanager:open('absent')", "nil"},
  });
  EXPECT_TRUE(log.has("Can't create sfmodule [absent]"));
  // The repeated opens of "inventory" and "=x" found the modules already there, and the failed
  // "absent" left nothing behind, so two remain.
  EXPECT_EQ(2u, manager.modules().size());
  log.clear();
  EXPECT_EQ("nil", eval("sfmanager:open(nil)"));
  EXPECT_EQ("nil", eval("sfmanager:open()"));
  // An explicit nil and a left-out argument take the same path, hence one message for each of the
  // two calls.
  EXPECT_EQ(2, log.count("SFModuleManager: try open module with NULL name arg"));
}

TEST_F(SFModuleClassesCases, TheManagersSceneSignalsVariablesAndReleases) {
  ASSERT_TRUE(opened);
  open("keep");
  open("gone");
  // The order of the cases matters. The value 3 is set before var_remove('sha'), which shows that
  // a part of the name is enough to remove "shared"; asking for it again makes a new variable
  // whose value is nil. The second release of "gone" finds nothing and answers false.
  expectAll({
      {"(function() sfmanager.scene = 'menu' return sfmanager.scene end)()", "menu"},
      {"sfmanager:var('shared'):classof()", "Variable"},
      {"(function() sfmanager:var('shared').value = 3 return sfmanager:var('shared').value end)()",
       "3"},
      {"(function() sfmanager:var_remove('sha') return sfmanager:var('shared').value end)()",
       "nil"},
      {"sfmanager:release('gone')", "true"},
      {"sfmanager:release('gone')", "false"},
  });
  EXPECT_EQ("menu", manager.scene());
  EXPECT_EQ(nullptr, manager.find("gone"));
  EXPECT_NE(nullptr, manager.find("keep"));
  // "gone" was released by name above, so "keep" is still open here and must go without being
  // named.
  EXPECT_EQ("", host.run("sfmanager:dbg_release()"));
  EXPECT_EQ(nullptr, manager.find("keep"));
}

TEST_F(SFModuleClassesCases, ALayerReadsItsMainImage) {
  ASSERT_TRUE(opened);
  ASSERT_NE(nullptr, openMenu());
  ASSERT_EQ("", host.run("layer = m:layer('house.door')"));
  // The derived values follow from x 10, y 20, w 101, h 41. The far corner is 10 + 101 = 111 and
  // 20 + 41 = 61. The radius uses the whole halves: the root of 50 * 50 + 20 * 20 = 2900 is
  // 53.8516. The hit centre keeps fractions: 10 + 0.25 * 101 = 35.25 and 20 + 0.5 * 41 = 40.5. The
  // index counts from 1, and value(prefix) gives the rest of the name, or nil when the name does
  // not begin with the prefix.
  expectAll({
      {"layer:classof()", "SFLayer"},
      {"layer.id", "door"},
      {"layer.text", "door_text"},
      {"layer.style", "door_style"},
      {"layer.x", "10"},
      {"layer.y", "20"},
      {"layer.w", "101"},
      {"layer.h", "41"},
      {"layer.x1", "111"},
      {"layer.y1", "61"},
      // Whole halves: 101 / 2 = 50, 41 / 2 = 20.
      {"layer.cx", "60"},
      {"layer.cy", "40"},
      {"string.format('%.4f', layer.radius)", "53.8516"},
      {"layer.chitx", "35.25"},
      {"layer.chity", "40.5"},
      {"layer.rx", "-3"},
      {"layer.ry", "4"},
      {"layer.angle", "12.5"},
      {"layer.fps", "5"},
      // The atlas rectangle of the data is not what these give.
      {"layer.u", "0"},
      {"layer.v", "0"},
      {"layer.du", "1"},
      {"layer.dv", "1"},
      {"layer.order", "4"},
      {"layer.alpha", "0.5"},
      {"layer.index", "1"},
      {"layer.group", "menuhouse"},
      {"layer:has_texture()", "true"},
      {"layer:parent(1)", "house"},
      {"layer:parent(9)", "INVALID PARENT DEPTH"},
      {"m:layer('btn_*'):value('btn_')", "ok"},
      {"m:layer('btn_*'):value('x')", "nil"},
      {"layer:var(m, 'state'):classof()", "Variable"},
  });
}

TEST_F(SFModuleClassesCases, ALayerMakesAndSetsUpItems) {
  ASSERT_TRUE(opened);
  SFModuleScript* menu = openMenu();
  ASSERT_NE(nullptr, menu);
  ASSERT_EQ("", host.run("layer = m:layer('house.door')"));
  // A text before the module goes in front of the layer's name and a text after it goes behind:
  // "x_door" and "door_2". instance takes its name from the other layer, here the first match of
  // btn_*, which is btn_ok. With "door" that makes the four items counted, before "plain" is
  // added. move copies the layer's place, so x becomes 10.
  expectAll({
      {"layer:create(m):classof()", "Image"},
      {"layer:create('x_', m) ~= nil", "true"},
      {"layer:create(m, '_2') ~= nil", "true"},
      {"layer:instance(m, m:layer('btn_*')) ~= nil", "true"},
      {"m:count()", "4"},
      {"m:get('door') ~= nil", "true"},
      {"m:get('x_door') ~= nil", "true"},
      {"m:get('door_2') ~= nil", "true"},
      {"m:get('btn_ok') ~= nil", "true"},
      {"(function() local i = m:create('plain') return layer:move(i) and i.x end)()", "10"},
      {"layer:setup(m:get('plain'))", "true"},
      {"layer:setup(nil)", "false"},
  });
}

TEST_F(SFModuleClassesCases, CallIsToldApartByItsFirstArgument) {
  ASSERT_TRUE(opened);
  SFModuleScript* menu = openMenu();
  ASSERT_NE(nullptr, menu);
  // A text first: at once.
  EXPECT_EQ("true", eval("m:call('f', 'a')"));
  // The left-out second argument arrives in cls__f as nil or empty text, and either one is noted
  // as nothing after the comma.
  EXPECT_EQ("f(a,);", got());
  EXPECT_EQ("true", eval("m:call('f', 'a', 'b')"));
  EXPECT_EQ("f(a,b);", got());
  EXPECT_TRUE(menu->delayedCalls.empty());
  // A number first: later.
  EXPECT_EQ("true", eval("m:call(2, 'f', 'a')"));
  // Nothing has run yet: the call waits in delayedCalls, and no update moves its time on, so the
  // 2.0 below is still the full delay.
  EXPECT_EQ("", got());
  ASSERT_EQ(1u, menu->delayedCalls.size());
  EXPECT_EQ(2.0, menu->delayedCalls[0].time);
  EXPECT_EQ("a", menu->delayedCalls[0].argument1);
  EXPECT_FALSE(menu->delayedCalls[0].locked);
  EXPECT_EQ("true", eval("m:delayed_function()"));
}

TEST_F(SFModuleClassesCases, PoppingTheCallsGivesTheirLocksBack) {
  ASSERT_TRUE(opened);
  SFModuleScript* menu = openMenu();
  ASSERT_NE(nullptr, menu);
  EXPECT_EQ("nil", eval("m:pop_functions_stack()"));
  // Taken after the module is awake, so the difference below comes from lockcall alone.
  const int32_t before = locks();
  EXPECT_EQ("true", eval("m:lockcall(1.5, 'f', 'x', 'y')"));
  EXPECT_EQ(before + 1, locks());
  ASSERT_EQ("", host.run("calls = m:pop_functions_stack()"));
  EXPECT_EQ(before, locks());
  EXPECT_TRUE(menu->delayedCalls.empty());
  // An entry lists time, function, the two arguments and whether the call held a lock, in that
  // order. Popping empties the stack, so a second pop answers nil and not an empty table.
  expectAll({
      {"#calls", "1"},
      {"calls[1][1]", "1.5"},
      {"calls[1][2]", "f"},
      {"calls[1][3]", "x"},
      {"calls[1][4]", "y"},
      {"calls[1][5]", "true"},
      {"m:pop_functions_stack()", "nil"},
  });
  // Nothing of it runs later.
  EXPECT_FALSE(menu->runDelayedCalls());
  EXPECT_EQ("", got());
}

TEST_F(SFModuleClassesCases, ItemsAreFoundCountedAndDeletedByNameTagOrAll) {
  ASSERT_TRUE(opened);
  SFModuleScript* menu = openMenu();
  ASSERT_NE(nullptr, menu);
  ASSERT_EQ("",
            host.run("a = m:create('a') b = m:create('b') c = m:create('c') b.tag = 5 c.tag = 5"));
  // For count and delete a number means a tag, not a position. From a, b and c, deleting 'a'
  // leaves 2, deleting tag 7 matches nothing and still leaves 2, and deleting tag 5 takes both b
  // and c. Without an argument delete removes whatever is there.
  expectAll({
      // The same name again: a new item in the old one's place.
      {"m:create('a') ~= nil", "true"},
      {"m:count()", "3"},
      {"m:get('a'):classof()", "Image"},
      {"m:get(1) ~= nil", "true"},
      {"m:get(99)", "nil"},
      {"m:get('zz')", "nil"},
      {"m:count()", "3"},
      {"m:count(5)", "2"},
      {"(function() m:delete('a') return m:count() end)()", "2"},
      {"(function() m:delete(7) return m:count() end)()", "2"},
      {"(function() m:delete(5) return m:count() end)()", "0"},
      {"(function() m:create('d') m:create('e') m:delete() return m:count() end)()", "0"},
  });
  ASSERT_EQ("", host.run("m:create('f')"));
  EXPECT_EQ("", host.run("m:auto_delete('f')"));
  // auto_delete does not take the item out of the list at once; the item stays there and carries
  // the forgotten flag.
  EXPECT_EQ(1u, menu->items().size());
  EXPECT_NE(0u, menu->items()[0]->flags2 & SFModuleScript::kItemForgotten);
}

TEST_F(SFModuleClassesCases, MappedItemsKeepEachPatternsPlace) {
  ASSERT_TRUE(opened);
  ASSERT_NE(nullptr, openMenu());
  ASSERT_EQ("", host.run("m:create('a') m:create('7') m:create('p_x_s') m:create('invalid')"));
  // Numbers become their text and other values "INVALID"; a pattern that
  // selects nothing leaves an empty entry, or "--UNKNOWN--" for names.
  expectAll({
      {"#m:map_sframes_name({'a', 'zz'})", "2"},
      {"m:map_sframes_name({'a', 'zz'})[1]", "a"},
      {"m:map_sframes_name({'a', 'zz'})[2]", "--UNKNOWN--"},
      {"m:map_sframes_name('zz')[1]", "--UNKNOWN--"},
      {"m:map_sframes_name({7, 'a'})[1]", "7"},
      {"m:map_sframes_name({7, 'a'})[2]", "a"},
      {"m:map_sframes_name({1.5, 'a'})[1]", "--UNKNOWN--"},
      {"m:map_sframes_name({1.5, 'a'})[2]", "a"},
      {"m:map_sframes_name({true, 'a'})[1]", "invalid"},
      {"m:map_sframes_name({{}, 'a'})[2]", "a"},
      {"m:map_sframes({'zz', 'a'})[1]", "nil"},
      {"m:map_sframes({'zz', 'a'})[2].id", "menu:a"},
      {"m:map_sframes({7})[1].id", "menu:7"},
      {"m:map_sframes({false, 'zz', 'a'})[1].id", "menu:invalid"},
      {"m:map_sframes({false, 'zz', 'a'})[2]", "nil"},
      {"m:map_sframes({false, 'zz', 'a'})[3].id", "menu:a"},
      {"m:map_sframes_group({'x'}, 'p_', '_s')[1].id", "menu:p_x_s"},
      {"m:map_sframes_group({'y'}, 'p_', '_s')[1]", "nil"},
  });
}

TEST_F(SFModuleClassesCases, DataQueriesSelectByPath) {
  ASSERT_TRUE(opened);
  ASSERT_NE(nullptr, openMenu());
  // A path names groups from the root down, and positions count from 1. '*.*' means layers exactly
  // one group deep: door counts, lamp is one level deeper and yard is empty, so the answer is 1.
  // group works both ways: group('yard') gives position 2, and group('', 2) gives the name back.
  // Past the end it answers "INVALID", while layer answers nil for an unknown name.
  expectAll({
      {"m:value('btn_*')", "ok"},
      {"m:value('zz*')", "nil"},
      {"join(m:map_values('btn_*'))", "ok,cancel"},
      {"m:layers_count('btn_*')", "2"},
      {"m:layers_count('*.*')", "1"},
      {"m:layers('house')", "1"},
      {"m:layers('nowhere')", "0"},
      {"m:groups('house')", "1"},
      {"m:group_order('house')", "9"},
      {"m:group('yard')", "2"},
      {"m:group('nowhere')", "0"},
      {"m:group('', 2)", "yard"},
      {"m:group('', 3)", "INVALID"},
      {"m:group('house', 1)", "room"},
      {"m:layer('house', 1).id", "door"},
      {"m:layer('', 1).id", "btn_ok"},
      {"m:layer('title').id", "title"},
      {"m:layer('nothing')", "nil"},
      {"join(m:map_groups('*'))", "house,yard"},
      {"#m:map_layers('*')", "3"},
      {"m:map_layers('house.room.*')[1].id", "lamp"},
      // Another module's data through "&name.".
      {"m:layers_count('&menu.btn_*')", "2"},
  });
  log.clear();
  // value returns the part of the name that the star stands for, so a mask without one has nothing
  // to return and is refused with a message.
  EXPECT_EQ("nil", eval("m:value('btn_')"));
  EXPECT_TRUE(log.has("getLayerValue: expected '*' as layer mask"));
  // Position 0 is out of range because layers count from 1; the group itself exists, so the
  // message names it.
  EXPECT_EQ("nil", eval("m:layer('house', 0)"));
  EXPECT_TRUE(log.has("Invalid index in [house]"));
}

TEST_F(SFModuleClassesCases, MapLogicBuildsCommandsAndFunctors) {
  ASSERT_TRUE(opened);
  ASSERT_NE(nullptr, openMenu());
  EXPECT_EQ("{{cmd=give } {functor=take {cmd=a } } }", eval("dump(m:map_logic('quest_items'))"));
  // A node that exists without children gives an empty table, whereas an unknown name gives nil
  // and a message, so scripts can tell the two apart.
  EXPECT_EQ("{}", eval("dump(m:map_logic('other'))"));
  log.clear();
  EXPECT_EQ("nil", eval("m:map_logic('nope')"));
  EXPECT_TRUE(log.has("Invalid code name nope"));
}

TEST_F(SFModuleClassesCases, PropertiesReadAndWrite) {
  ASSERT_TRUE(opened);
  SFModuleScript* menu = openMenu();
  ASSERT_NE(nullptr, menu);
  ASSERT_EQ("", host.run("m.tag = 7 m.order = 12 m.mouse_transparent = true "
                         "m.clip_x = 1 m.clip_y = 2 m.clip_w = 30 m.clip_h = 40"));
  EXPECT_EQ(7, menu->tag);
  EXPECT_EQ(12, menu->orderValue);
  EXPECT_NE(0u, menu->flags & SFModuleScript::kMouseTransparent);
  // clip holds x, y, width and height in that order, so index 2 is clip_w.
  EXPECT_EQ(30.0f, menu->clip[2]);
  expectAll({
      {"m.tag", "7"},
      {"m.order", "12"},
      {"m.mouse_transparent", "true"},
      {"m.clip_x .. ',' .. m.clip_y .. ',' .. m.clip_w .. ',' .. m.clip_h", "1,2,30,40"},
      {"m.id", "menu"},
      {"m.class", "cls"},
      {"m.parent", "nil"},
      {"m.childs", "0"},
      {"m.isSleep", "false"},
      {"m.exclusive", "false"},
      {"m.lock", ""},
      {"(function() m:pop() return m.isSleep end)()", "true"},
      {"(function() m:push() return m.isSleep end)()", "false"},
  });
  ASSERT_EQ("", host.run("m.mouse_transparent = false"));
  EXPECT_EQ(0u, menu->flags & SFModuleScript::kMouseTransparent);
}

TEST_F(SFModuleClassesCases, ActiveBitsReachIntoChildModules) {
  ASSERT_TRUE(opened);
  SFModuleScript* menu = openMenu();
  ASSERT_NE(nullptr, menu);
  provide("child");
  ASSERT_EQ("", host.run("child = m:open_module('child')"));
  SFModule* child = manager.find("child");
  ASSERT_NE(nullptr, child);
  EXPECT_EQ("1", eval("m.childs"));
  EXPECT_EQ("menu", eval("child.parent.id"));
  // Both bits are cleared first, so that a true answer further down can come only from the bit set
  // on the child.
  menu->flags &= ~SFModuleScript::kActive;
  child->script().flags &= ~SFModuleScript::kActive;
  EXPECT_EQ("false", eval("m:is_active()"));
  child->script().flags |= SFModuleScript::kActive;
  EXPECT_EQ("true", eval("m:is_active()"));
  // The left side shows the child active before the reset. reset_active gives no true value, so
  // the "or" goes on to ask the child again, and "false" is its state after the reset on the
  // parent.
  EXPECT_EQ("false", eval("child:is_active() and (m:reset_active() or child:is_active())"));
  EXPECT_EQ(0u, child->script().flags & SFModuleScript::kActive);
  EXPECT_EQ("child", eval("m:map_childs()[1].id"));
}

TEST_F(SFModuleClassesCases, QuestRequestsNameTheModule) {
  ASSERT_TRUE(opened);
  ASSERT_NE(nullptr, openMenu());
  ASSERT_NE(nullptr, g_questLogic);
  QuestLogic& quest = *g_questLogic;
  quest.context.groups = {questtest::group(
      {"menu"},
      {questtest::action("open", {questtest::questCase("c", {}, {questtest::call("opened")})})})};
  // The group is listed for "menu", the id of the asking module, so its action "open" runs and
  // pushes one command. "shut" has no action there, and the size of 2 after the next push shows
  // that it added none.
  EXPECT_EQ("true", eval("m:action('open')"));
  ASSERT_EQ(1u, quest.stack.commands.size());
  EXPECT_EQ("opened", quest.stack.commands.back().call.function);
  EXPECT_EQ("menu", quest.stack.commands.back().object);
  EXPECT_EQ("open", quest.stack.commands.back().source);
  EXPECT_EQ("false", eval("m:action('shut')"));

  EXPECT_EQ("true", eval("m:quest_push('f', 'a', 'b', 'c')"));
  ASSERT_EQ(2u, quest.stack.commands.size());
  // This refers into the command list itself, so it is read before the next quest_push changes
  // that list.
  const QuestCall& pushed = quest.stack.commands.back().call;
  EXPECT_EQ("f", pushed.function);
  EXPECT_EQ("menu", pushed.module);
  EXPECT_EQ("a", pushed.args[0]);
  EXPECT_EQ("c", pushed.args[2]);
  EXPECT_EQ("true", eval("m:quest_push('g')"));
  EXPECT_EQ("menu", quest.stack.commands.back().call.module);
  EXPECT_EQ("", quest.stack.commands.back().call.args[0]);
  // Without a quest runtime nothing is pushed, and the answer says so.
  g_questLogic = nullptr;
  EXPECT_EQ("false", eval("m:quest_push('h')"));
  g_questLogic = &quest;
  // The top command is still 'g', which shows that 'h' was not pushed while the pointer was null.
  EXPECT_EQ("g", quest.stack.commands.back().call.function);
  quest.context.groups.clear();
  quest.stack.commands.clear();
}

TEST_F(SFModuleClassesCases, TheStatisticCountsEachModulesParts) {
  ASSERT_TRUE(opened);
  SFModuleScript* menu = openMenu();
  ASSERT_NE(nullptr, menu);
  provide("child");
  ASSERT_EQ("", host.run("m:create('a') m:create('b') m:create('c') "
                         "m:call(3, 'f') m:var('one') m:var('two') m:open_module('child')"));
  // Three items were made and one is forgotten, so the statistic must count it as killed and leave
  // it out of sframes: 2 and 1.
  menu->forgetItem(menu->findItem("c"));
  ASSERT_EQ("", host.run("s = sfmanager:get_statistic()"));
  // The call still counts because no time has passed for its delay of 3, and var makes a variable
  // by being asked for it, hence 2. The child has its own entry under its own name as well as
  // being counted in its owner's childs.
  expectAll({
      {"s.menu.sframes", "2"},
      {"s.menu.killed", "1"},
      {"s.menu.calls", "1"},
      {"s.menu.vars", "2"},
      {"s.menu.childs", "1"},
      {"s.child.sframes", "0"},
      {"s.child.childs", "0"},
  });
}

}  // namespace
