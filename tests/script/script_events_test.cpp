// Script events: the event names, the handler table, its stream form and the
// firing of an event through the World object.
#include <gtest/gtest.h>

#include <cstring>

#include "core/memory_stream.h"
#include "core/text_format.h"
#include "script/script_events.h"
#include "script/script_world.h"
#include "tests/script/script_host.h"

namespace {

// Identifies the owner in refusal messages, where it is printed as TimerItem::[t1].
const EventOwner kOwner{"TimerItem", "t1"};

// Looking up a code ignores case, so "ONACTION" finds onAction. Unknown and null names give -1,
// and codes outside 0 to 25 give a null name, so callers have to check before using either result.
TEST(ScriptEvents, NamesAndCodesMatchInBothDirections) {
  const struct {
    int event;
    const char* name;
  } cases[] = {{ON_MOUSE_OVER, "onMouseOver"},   {ON_ACTION, "onAction"},
               {ON_RELEASE, "onRelease"},        {ON_PLAY, "onPlay"},
               {ON_SCROLL_Y_LIMIT_LEAVE, "onScrollYLimitLeave"}};
  for (const auto& c : cases) {
    EXPECT_STREQ(c.name, scriptEventName(c.event));
    EXPECT_EQ(c.event, scriptEventCode(c.name));
  }
  EXPECT_EQ(ON_ACTION, scriptEventCode("ONACTION"));
  EXPECT_EQ(-1, scriptEventCode("onFoo"));
  EXPECT_EQ(-1, scriptEventCode(nullptr));
  EXPECT_EQ(nullptr, scriptEventName(-1));
  EXPECT_EQ(nullptr, scriptEventName(26));
}

TEST(ScriptEventTable, SetGetAndClear) {
  ScriptEventTable table;
  EXPECT_TRUE(table.isEmpty(ON_ACTION));
  EXPECT_TRUE(table.set(ON_ACTION, "handler", kOwner));
  EXPECT_EQ("handler", table.get(ON_ACTION));
  EXPECT_TRUE(table.set(ON_ACTION, "", kOwner));  // an empty name empties the slot
  EXPECT_TRUE(table.isEmpty(ON_ACTION));
  // The 300 characters are accepted by set(), and get() returns the first 127 of them.
  table.set(ON_STOP, std::string(300, 'h').c_str(), kOwner);
  EXPECT_EQ(std::string(127, 'h'), table.get(ON_STOP));  // handed out cut
  table.clear();
  EXPECT_TRUE(table.isEmpty(ON_STOP));
}

TEST(ScriptEventTable, RefusesANullHandlerAndAnIndexOutsideTheTable) {
  ScriptEventTable table;
  LogCapture log;
  EXPECT_FALSE(table.set(ON_RELEASE, nullptr, kOwner));
  EXPECT_TRUE(log.has("Can't set event TimerItem::[t1].onRelease to [(null)]"));
  // -1 and 26 lie just outside the valid range of 0 to 25, and 1000 lies far beyond it. Reading
  // such an index gives an empty name and writes no table slot.
  for (int bad : {-1, 26, 1000}) {
    SCOPED_TRACE(bad);
    // Without clearing, a message from an earlier index would still be in the log during the next
    // round.
    log.clear();
    EXPECT_FALSE(table.set(bad, "h", kOwner));
    EXPECT_TRUE(log.has(formatText(200, "Invalid script event [%i] for TimerItem::[t1]: valid range is 0..25", bad)));
    EXPECT_EQ("", table.get(bad));
    EXPECT_TRUE(table.isEmpty(bad));
  }
}

TEST(ScriptEventTable, StreamFormIsACountedNamePerEvent) {
  ScriptEventTable table;
  table.set(ON_ACTION, "h", kOwner);
  MemoryStream stream;
  // Each of the 26 events writes a two-byte count even when its slot is empty, and the single
  // handler adds one character: 53 bytes.
  ASSERT_EQ(26 * 2 + 1, table.write(stream));
  std::string expected(53, '\0');
  // Eight empty slots of two bytes come first, so slot 8 starts at 16. Its count is stored low
  // byte first, which leaves byte 17 zero and puts the name at 18.
  expected[16] = 1;  // slot 8: count 1, then "h"
  expected[18] = 'h';
  EXPECT_EQ(expected, std::string(reinterpret_cast<const char*>(stream.buffer()), 53));

  ScriptEventTable back;
  // The stale handler must be gone after reading, since the comparison covers the whole table.
  back.set(ON_PLAY, "stale", kOwner);
  stream.seekTo(0);
  ASSERT_EQ(53, back.read(stream));
  EXPECT_TRUE(back == table);
}

TEST(ScriptEventTable, ReadStopsAtTheFirstShortFieldAndCutsAtAZeroByte) {
  ScriptEventTable table;
  table.set(ON_MOUSE_OVER, "abc", kOwner);
  MemoryStream full;
  table.write(full);
  // The full form has 52 + 3 = 55 bytes, and every shorter length, even one that lacks only the
  // last empty count, has to be refused.
  for (int32_t cut = 0; cut < full.size(); ++cut) {
    MemoryStream shortStream(full.buffer(), cut);
    ScriptEventTable back;
    EXPECT_LT(back.read(shortStream), 0) << cut;
  }
  MemoryStream zero;
  // The count of 3 includes the zero byte. All three bytes are consumed, so the following counts
  // stay aligned, but the name kept ends at the zero and is just "a".
  zero.writeValue(uint16_t(3));
  zero.write("a\0b", 3);
  for (int i = 1; i < 26; ++i) zero.writeValue(uint16_t(0));
  zero.seekTo(0);
  ScriptEventTable back;
  ASSERT_EQ(zero.size(), back.read(zero));
  EXPECT_EQ("a", back.get(ON_MOUSE_OVER));
}

// fireEvent returns true when there is nothing to do or the handler ran, and false when the
// handler raised or does not exist.
TEST(ScriptWorldEvents, FireCallsTheHandlerWithTheWorldAndNil) {
  ScriptHost host;
  ASSERT_TRUE(host.open({{"w",
                          "function over(obj, arg) seen = obj:classof() .. ',' .. tostring(arg) end\n"
                          "function broken() error('in handler', 0) end\n"}}));
  ScriptWorld& world = host.engine().bindings().world();
  LogCapture log;
  EXPECT_TRUE(world.fireEvent(ON_ACTION_OVER));  // empty slot: nothing to do
  world.events().set(ON_ACTION_OVER, "over", ScriptWorld::owner());
  EXPECT_TRUE(world.fireEvent(ON_ACTION_OVER));
  EXPECT_EQ("World,nil", host.global("seen"));

  world.events().set(ON_ACTION_OUT, "broken", ScriptWorld::owner());
  EXPECT_FALSE(world.fireEvent(ON_ACTION_OUT));
  EXPECT_TRUE(log.contains("in handler <-- "));
  EXPECT_TRUE(log.has("Exception broken(ScriptWorld* [world]): Unknown"));

  world.events().set(ON_PLAY, "undefined_handler", ScriptWorld::owner());
  EXPECT_FALSE(world.fireEvent(ON_PLAY));
  EXPECT_TRUE(log.has("Can't call undefined script function [undefined_handler]"));

  // A disabled engine also makes fireEvent return true. The reset of seen still works because
  // host.run goes straight to Lua, so the "nil" afterwards shows that the handler was skipped.
  host.engine().setDisabled(true);
  host.run("seen = nil");
  EXPECT_TRUE(world.fireEvent(ON_ACTION_OVER));
  EXPECT_EQ("nil", host.global("seen"));
  EXPECT_EQ(0, lua_gettop(host.state()));
}

// The source reads these globals while it is being loaded, so binding them after the sources would
// make the concatenation fail on nil.
TEST(ScriptWorldEvents, TheEventGlobalsAndTheWorldAreBoundBeforeSourcesRun) {
  ScriptHost host;
  ASSERT_TRUE(host.open({{"a", "first = onMouseOver .. ',' .. onAction .. ',' .. "
                               "onScrollYLimitLeave .. ',' .. world:classof()"}}));
  EXPECT_EQ("0,8,25,World", host.global("first"));
}

TEST(ScriptWorldEvents, QuitGameAsksTheApplicationToExit) {
  ScriptHost host;
  ASSERT_TRUE(host.open());
  LogCapture log;
  EXPECT_EQ("", host.run("world:quitGame()"));
  EXPECT_TRUE(log.has("Called exit from script"));
  // The script call leaves its exit code on the application object, and the test goes on running
  // afterwards.
  EXPECT_EQ(2, host.app.exitCode);
}

}  // namespace
