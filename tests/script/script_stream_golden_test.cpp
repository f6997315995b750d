// The binary records of the script host against bytes written out by hand,
// field by field: event tables and stacks, timers, variable cells and trees,
// the changed-cells section and the engine's saved section. Each record is
// read from the listed bytes (the values are checked) and written back, and
// must come out as the same bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>

#include "core/memory_stream.h"
#include "script/event_stack.h"
#include "script/script_world.h"
#include "script/timer_core.h"
#include "tests/script/script_host.h"
#include "tests/script/variable_fixture.h"
#include "tests/support/test_support.h"

namespace {

// Bytes from hex pairs; blanks between them are ignored.
std::string hex(const char* text) {
  auto digit = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    ADD_FAILURE() << "not a hex digit: " << c;
    return 0;
  };
  std::string out;
  for (const char* p = text; *p; ++p) {
    if (*p == ' ') continue;
    const int high = digit(*p);
    if (!p[1]) {
      ADD_FAILURE() << "odd hex text: " << text;
      break;
    }
    out += char(high * 16 + digit(*++p));
  }
  return out;
}

std::string join(std::initializer_list<std::string> fields) {
  std::string out;
  for (const std::string& f : fields) out += f;
  return out;
}

// `n` empty handler slots of an event table: a zero u16 count each.
std::string noHandlers(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += hex("00 00");
  return out;
}

std::string written(const std::function<int32_t(DataStream&)>& write, int32_t* result = nullptr) {
  MemoryStream stream;
  const int32_t n = write(stream);
  if (result) *result = n;
  return streamBytes(stream);
}

const EventOwner kGoldenItem{"StillFrameScriptDataItem", "golden"};

}  // namespace

TEST(ScriptStreamGolden, EventTableWithOneHandler) {
  const std::string bytes = join({
      noHandlers(8),       // onMouseOver .. onMouse1Up
      hex("01 00"), "h",   // onAction: length, name
      noHandlers(17),      // onActionOver .. onScrollYLimitLeave
  });
  ScriptEventTable table;
  table.set(ON_PLAY, "stale", kGoldenItem);
  MemoryStream in(bytes.data(), int32_t(bytes.size()));
  ASSERT_EQ(int32_t(bytes.size()), table.read(in));
  EXPECT_EQ("h", table.get(ON_ACTION));
  EXPECT_TRUE(table.isEmpty(ON_PLAY));
  int32_t n = 0;
  EXPECT_EQ(bytes, written([&](DataStream& s) { return table.write(s); }, &n));
  EXPECT_EQ(int32_t(bytes.size()), n);
}

TEST(ScriptStreamGolden, EventStackWithTwoNamedLayers) {
  const std::string bytes = join({
      hex("02 00 00 00"),           // layer count
      // layer 0
      hex("04 00"), "menu",         // name length, name
      hex("01 00 00 00"),           // flags: popped
      noHandlers(2),                // saved onMouseOver, onMouseOut
      hex("05 00"), "press",        // saved onMouseDown
      noHandlers(13),               // saved onMouseDblDown .. onPlay
      hex("04 00"), "halt",         // saved onStop
      noHandlers(9),                // saved onRelease .. onScrollYLimitLeave
      // layer 1
      hex("06 00"), "$modal",       // name length, name
      hex("00 00 00 00"),           // flags
      noHandlers(8),                // saved onMouseOver .. onMouse1Up
      hex("02 00"), "ok",           // saved onAction
      noHandlers(17),               // saved onActionOver .. onScrollYLimitLeave
  });
  EventStack stack;
  ScriptEventTable active;
  stack.push(active, "stale");
  MemoryStream in(bytes.data(), int32_t(bytes.size()));
  ASSERT_EQ(int32_t(bytes.size()), stack.read(in));
  ASSERT_EQ(2u, stack.count());
  EXPECT_EQ("menu", stack.layer(0).name);
  EXPECT_EQ(EventStack::kPopped, stack.layer(0).flags);
  EXPECT_EQ("press", stack.layer(0).saved.get(ON_MOUSE_DOWN));
  EXPECT_EQ("halt", stack.layer(0).saved.get(ON_STOP));
  EXPECT_TRUE(stack.layer(0).saved.isEmpty(ON_ACTION));
  EXPECT_EQ("$modal", stack.layer(1).name);
  EXPECT_EQ(0u, stack.layer(1).flags);
  EXPECT_EQ("ok", stack.layer(1).saved.get(ON_ACTION));
  EXPECT_TRUE(stack.layer(1).saved.isEmpty(ON_MOUSE_DOWN));
  int32_t n = 0;
  EXPECT_EQ(bytes, written([&](DataStream& s) { return stack.write(s); }, &n));
  EXPECT_EQ(int32_t(bytes.size()), n);
}

TEST(ScriptStreamGolden, TimerCoreRecords) {
  const struct Case {
    const char* what;
    std::string bytes;
    const char* name;
    double elapsed, period;
    bool loop, system;
    const char* onAction;
    const char* onRelease;
  } cases[] = {
      {"repeating game-clock timer with handlers",
       join({
           hex("01 00 00 00"),                // timer count
           hex("04 00"), "tick",              // name length, name
           hex("00 00 00 00 00 00 d0 3f"),    // elapsed 0.25
           hex("00 00 00 00 00 00 00 40"),    // period 2.0
           hex("01"),                         // loop
           hex("00"),                         // in handler
           hex("00"),                         // system
           noHandlers(8),                     // onMouseOver .. onMouse1Up
           hex("04 00"), "fire",              // onAction
           noHandlers(8),                     // onActionOver .. onStop
           hex("04 00"), "done",              // onRelease
           noHandlers(8),                     // onScrollXShow .. onScrollYLimitLeave
       }),
       "tick", 0.25, 2.0, true, false, "fire", "done"},
      {"stopped system timer",
       join({
           hex("01 00 00 00"),                // timer count
           hex("02 00"), "T1",                // name length, name
           hex("00 00 00 00 00 00 0c 40"),    // elapsed 3.5
           hex("00 00 00 00 00 00 f0 bf"),    // period -1.0: stopped
           hex("00"),                         // loop
           hex("00"),                         // in handler
           hex("01"),                         // system
           noHandlers(26),                    // no handlers
       }),
       "T1", 3.5, -1.0, false, true, "", ""},
  };
  for (const Case& c : cases) {
    TimerCoreAPI api;
    MemoryStream in(c.bytes.data(), int32_t(c.bytes.size()));
    ASSERT_EQ(int32_t(c.bytes.size()), api.read(in)) << c.what;
    ASSERT_EQ(1, api.count()) << c.what;
    TimerItem* t = api.core()->find(c.name);
    ASSERT_NE(nullptr, t) << c.what;
    EXPECT_EQ(c.elapsed, t->elapsed) << c.what;
    EXPECT_EQ(c.period, t->period) << c.what;
    EXPECT_EQ(c.loop, t->loop) << c.what;
    EXPECT_FALSE(t->inHandler) << c.what;
    EXPECT_EQ(c.system, t->system) << c.what;
    EXPECT_EQ(c.onAction, t->events().get(ON_ACTION)) << c.what;
    EXPECT_EQ(c.onRelease, t->events().get(ON_RELEASE)) << c.what;
    int32_t n = 0;
    EXPECT_EQ(c.bytes, written([&](DataStream& s) { return api.write(s); }, &n)) << c.what;
    EXPECT_EQ(int32_t(c.bytes.size()), n) << c.what;
    api.deleteAll();
  }
}

TEST(ScriptStreamGolden, CellRecordsOfEachType) {
  const struct Case {
    const char* what;
    std::function<void(ScriptVariable&)> make;
    std::string bytes;
  } cases[] = {
      {"empty", [](ScriptVariable& c) { c.initNamed("e", 0); },
       join({
           hex("01 00"), "e",       // name length, name
           hex("00 00"),            // metatable length
           hex("00 00 00 00"),      // type: empty
           hex("00 00 00 00"),      // id
           hex("00 00 00 00"),      // child count
       })},
      {"boolean",
       [](ScriptVariable& c) {
         c.initNamed("on", 1);
         c.setBool(false);
       },
       join({
           hex("02 00"), "on",      // name length, name
           hex("00 00"),            // metatable length
           hex("01 00 00 00"),      // type: boolean
           hex("01 00 00 00"),      // id
           hex("00"),               // value: false
           hex("00 00 00 00"),      // child count
       })},
      {"string with a metatable",
       [](ScriptVariable& c) {
         c.initNamed("s", -2);
         c.setMetatable("mt");
         c.setString("hi");
       },
       join({
           hex("01 00"), "s",       // name length, name
           hex("02 00"), "mt",      // metatable length, metatable
           hex("02 00 00 00"),      // type: string
           hex("fe ff ff ff"),      // id -2
           hex("02 00"), "hi",      // value: byte count, bytes
           hex("00 00 00 00"),      // child count
       })},
      {"wstring",
       [](ScriptVariable& c) {
         c.initNamed("w", 0);
         c.setWString(u"\u0416z");
       },
       join({
           hex("01 00"), "w",       // name length, name
           hex("00 00"),            // metatable length
           hex("03 00 00 00"),      // type: wstring
           hex("00 00 00 00"),      // id
           hex("02 00"),            // value: character count
           hex("16 04 7a 00"),      // value: UTF-16LE characters
           hex("00 00 00 00"),      // child count
       })},
      {"number",
       [](ScriptVariable& c) {
         c.initNamed("n", 7);
         c.setNumber(-1.25f);
       },
       join({
           hex("01 00"), "n",       // name length, name
           hex("00 00"),            // metatable length
           hex("04 00 00 00"),      // type: number
           hex("07 00 00 00"),      // id
           hex("00 00 a0 bf"),      // value: -1.25
           hex("00 00 00 00"),      // child count
       })},
      {"2d-array without columns",
       [](ScriptVariable& c) {
         c.initNamed("t", 0);
         c.setType(SV_2D_ARRAY);
       },
       join({
           hex("01 00"), "t",       // name length, name
           hex("00 00"),            // metatable length
           hex("07 00 00 00"),      // type: 2d-array, no value
           hex("00 00 00 00"),      // id
           hex("00 00 00 00"),      // child count
       })},
  };
  for (const Case& c : cases) {
    ScriptVariable expected;
    c.make(expected);
    EXPECT_EQ(c.bytes, treeBytes(expected)) << c.what;

    ScriptVariable cell("stale", 9);
    cell.setString("old");
    MemoryStream in(c.bytes.data(), int32_t(c.bytes.size()));
    ASSERT_EQ(int32_t(c.bytes.size()), readVariableTree(cell, in)) << c.what;
    EXPECT_EQ(expected.name(), cell.name()) << c.what;
    EXPECT_EQ(expected.type(), cell.type()) << c.what;
    EXPECT_EQ(expected.id(), cell.id()) << c.what;
    EXPECT_EQ(expected.metatable(), cell.metatable()) << c.what;
    EXPECT_TRUE(expected.equals(cell)) << c.what;
    EXPECT_EQ(c.bytes, treeBytes(cell)) << c.what;
  }
}

TEST(ScriptStreamGolden, VariableTreeOfSeveralTypes) {
  const std::string bytes = join({
      // root
      hex("04 00"), "root",        // name length, name
      hex("00 00"),                // metatable length
      hex("06 00 00 00"),          // type: array
      hex("00 00 00 00"),          // id
      hex("03 00 00 00"),          // child count
      // root.flag
      hex("04 00"), "flag",        // name length, name
      hex("00 00"),                // metatable length
      hex("01 00 00 00"),          // type: boolean
      hex("00 00 00 00"),          // id
      hex("01"),                   // value: true
      hex("00 00 00 00"),          // child count
      // root.style
      hex("05 00"), "style",       // name length, name
      hex("01 00"), "m",           // metatable length, metatable
      hex("06 00 00 00"),          // type: array
      hex("00 00 00 00"),          // id
      hex("02 00 00 00"),          // child count
      // root.style.title
      hex("05 00"), "title",       // name length, name
      hex("00 00"),                // metatable length
      hex("02 00 00 00"),          // type: string
      hex("00 00 00 00"),          // id
      hex("03 00"), "Big",         // value: byte count, bytes
      hex("00 00 00 00"),          // child count
      // root.style.1
      hex("01 00"), "1",           // name length, name
      hex("00 00"),                // metatable length
      hex("03 00 00 00"),          // type: wstring
      hex("01 00 00 00"),          // id
      hex("01 00"),                // value: character count
      hex("41 00"),                // value: "A"
      hex("00 00 00 00"),          // child count
      // root.speed
      hex("05 00"), "speed",       // name length, name
      hex("00 00"),                // metatable length
      hex("04 00 00 00"),          // type: number
      hex("03 00 00 00"),          // id
      hex("00 00 00 3f"),          // value: 0.5
      hex("00 00 00 00"),          // child count
  });
  ScriptVariable root;
  MemoryStream in(bytes.data(), int32_t(bytes.size()));
  ASSERT_EQ(int32_t(bytes.size()), readVariableTree(root, in));
  EXPECT_EQ("root", root.name());
  EXPECT_EQ(uint32_t(SV_ARRAY), root.type());
  ASSERT_EQ(3, root.childCount());
  const ScriptVariable& flag = root.child(0);
  EXPECT_EQ("flag", flag.name());
  EXPECT_EQ(uint32_t(SV_BOOLEAN), flag.type());
  EXPECT_TRUE(flag.boolValue());
  const ScriptVariable& style = root.child(1);
  EXPECT_EQ("style", style.name());
  EXPECT_EQ("m", style.metatable());
  ASSERT_EQ(2, style.childCount());
  EXPECT_EQ("title", style.child(0).name());
  EXPECT_EQ(uint32_t(SV_STRING), style.child(0).type());
  EXPECT_EQ("Big", style.child(0).stringValue());
  EXPECT_EQ("1", style.child(1).name());
  EXPECT_EQ(1, style.child(1).id());
  EXPECT_EQ(uint32_t(SV_WSTRING), style.child(1).type());
  EXPECT_EQ(u"A", style.child(1).wstringValue());
  const ScriptVariable& speed = root.child(2);
  EXPECT_EQ("speed", speed.name());
  EXPECT_EQ(3, speed.id());
  EXPECT_EQ(uint32_t(SV_NUMBER), speed.type());
  EXPECT_EQ(0.5f, speed.numberValue());
  int32_t n = 0;
  EXPECT_EQ(bytes, written([&](DataStream& s) { return root.write(s); }, &n));
  EXPECT_EQ(int32_t(bytes.size()), n);
}

namespace {

class ScriptStreamGoldenTrees : public VariableTreesTest {
 protected:
  void SetUp() override {
    loadTrees(
        "sounds.volume = 0.5\n"
        "sounds.music = 0.7\n"
        "style.text.header = \"big\"\n",
        "system.ApplicationName = L\"Title\"\n");
  }
};

}  // namespace

TEST_F(ScriptStreamGoldenTrees, ChangedCellsSection) {
  const std::string bytes = join({
      hex("02 00 00 00"),                // changed cell count
      // first record
      hex("0d 00"), "sounds.volume",     // path length, path
      hex("00 00"),                      // metatable length
      hex("04 00 00 00"),                // type: number
      hex("00 00 00 00"),                // id
      hex("00 00 80 3e"),                // value: 0.25
      // second record
      hex("11 00"), "style.text.header", // path length, path
      hex("00 00"),                      // metatable length
      hex("02 00 00 00"),                // type: string
      hex("00 00 00 00"),                // id
      hex("05 00"), "small",             // value: byte count, bytes
  });
  MemoryStream in(bytes.data(), int32_t(bytes.size()));
  ASSERT_EQ(int32_t(bytes.size()), vars.restore(in));
  EXPECT_EQ(0.25f, global("sounds.volume")->numberValue());
  EXPECT_TRUE(global("sounds.volume")->isChanged());
  EXPECT_EQ("small", global("style.text.header")->stringValue());
  EXPECT_TRUE(global("style.text.header")->isChanged());
  EXPECT_FALSE(global("sounds.music")->isChanged());
  EXPECT_EQ(0.7f, global("sounds.music")->numberValue());
  int32_t n = 0;
  EXPECT_EQ(bytes, written([&](DataStream& s) { return vars.save(s); }, &n));
  EXPECT_EQ(int32_t(bytes.size()), n);
}

TEST(ScriptStreamGolden, EngineSavedSection) {
  const std::string bytes = join({
      hex("08 00 00 00"), "enter_fn",   // trigger onEnter: u32 length, name
      hex("00 00 00 00"),               // trigger onLeave: empty
      noHandlers(9),                    // world onMouseOver .. onAction
      hex("04 00"), "over",             // world onActionOver
      noHandlers(16),                   // world onActionOut .. onScrollYLimitLeave
  });
  ScriptHost host;
  host.engine().bindings().triggers().onLeave = "stale";
  host.engine().bindings().world().events().set(ON_PLAY, "stale", ScriptWorld::owner());
  MemoryStream in(bytes.data(), int32_t(bytes.size()));
  ASSERT_EQ(int32_t(bytes.size()), host.engine().loadState(in));
  EXPECT_EQ("enter_fn", host.engine().bindings().triggers().onEnter);
  EXPECT_EQ("", host.engine().bindings().triggers().onLeave);
  EXPECT_EQ("over", host.engine().bindings().world().events().get(ON_ACTION_OVER));
  EXPECT_TRUE(host.engine().bindings().world().events().isEmpty(ON_PLAY));
  int32_t n = 0;
  EXPECT_EQ(bytes, written([&](DataStream& s) { return host.engine().saveState(s); }, &n));
  EXPECT_EQ(int32_t(bytes.size()), n);
}
