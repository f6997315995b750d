// Script calls and the call queue: call texts, delays, the drain, the
// disabled queue and the error paths of a call.
#include <gtest/gtest.h>

#include "core/debug_switches.h"
#include "script/script_call.h"
#include "tests/script/script_call_fixture.h"
#include "tests/script/script_host.h"
#include "world/save_game.h"

namespace {

// The first entry is the function name and the rest are its arguments, so a call with no entries
// at all has no name and prints as NULL.
TEST(ScriptCall, TextNamesTheFunctionAndQuotesItsArguments) {
  const struct {
    std::vector<std::string> args;
    const char* text;
  } cases[] = {
      {{}, "NULL"},
      {{"f"}, "f();"},
      {{"f", "1", "x"}, "f('1', 'x');"},
      {{"f", "1", "2", "3", "4", "5", "6", "7"}, "f('1', '2', '3', '4', '5', '6', '7');"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, makeCall(c.args).text());
}

// The limit holds for each text separately, whichever way it enters the call: name, argument or
// label.
TEST(ScriptCall, TextsAreCutTo127Characters) {
  ScriptCall call;
  call.initNoArgs(std::string(200, 'n').c_str(), 1.5f);
  call.addArgument(std::string(130, 'a').c_str());
  call.setLabel(std::string(300, 'l').c_str());
  EXPECT_EQ(127u, call.args[0].size());
  EXPECT_EQ(127u, call.args[1].size());
  EXPECT_EQ(127u, call.label.size());
  EXPECT_DOUBLE_EQ(1.5, call.delay);
}

// The fill starts the call over: the earlier arguments, the label and the delay of 3.0 must not
// show through.
TEST(ScriptCall, TwoArgumentFillReplacesWhatTheCallHeld) {
  ScriptCall call = makeCall({"old", "a", "b", "c"}, 3.0, "Old label");
  call.initTwoArgs("callback", "crate_1", "open", 0.25f);
  EXPECT_EQ("callback('crate_1', 'open');", call.text());
  EXPECT_EQ("", call.label);
  EXPECT_DOUBLE_EQ(0.25, call.delay);

  // Each text is cut on its own; a missing argument is empty.
  call.initTwoArgs(std::string(140, 'f').c_str(), std::string(128, '1').c_str(), nullptr, 0.0f);
  // The null second argument still takes up an entry, so the function receives the same number of
  // arguments as with a real text.
  ASSERT_EQ(3u, call.args.size());
  EXPECT_EQ(std::string(127, 'f'), call.args[0]);
  EXPECT_EQ(std::string(127, '1'), call.args[1]);
  EXPECT_EQ("", call.args[2]);
  EXPECT_DOUBLE_EQ(0.0, call.delay);
}

// Six old entries shrink to five. The empty text and the null both end up as empty entries, which
// keeps the later arguments in their positions.
TEST(ScriptCall, FourArgumentFillTakesTheNameAndFourTextsEachCut) {
  ScriptCall call = makeCall({"old", "a", "b", "c", "d", "e"}, 2.0, "Old label");
  call.initWithFourArgs("quest_flash_cmd", "movie_started", "", std::string(130, 'x').c_str(),
                        nullptr, 0.0f);
  ASSERT_EQ(5u, call.args.size());
  EXPECT_EQ("quest_flash_cmd", call.args[0]);
  EXPECT_EQ("movie_started", call.args[1]);
  EXPECT_EQ("", call.args[2]);
  EXPECT_EQ(std::string(127, 'x'), call.args[3]);
  EXPECT_EQ("", call.args[4]);
  EXPECT_EQ("", call.label);
  EXPECT_DOUBLE_EQ(0.0, call.delay);
}

class ScriptQueue : public ::testing::Test {
 protected:
  // The script functions append to the global trail, so one string tells a test which calls ran,
  // in what order and with which arguments.
  void SetUp() override {
    ASSERT_TRUE(host.open({{"q",
                            "trail = ''\n"
                            "function f(...) trail = trail .. 'f' .. table.concat({...}, ',') .. ';' end\n"
                            "function g() trail = trail .. 'g;' end\n"
                            "function fails() error('queued failure', 0) end\n"
                            "function chain() trail = trail .. 'chain;' sendEvent('g') end\n"
                            "function flag() flag_seen = game_core_flag() end\n"}}));
    // What the game core's flags word holds while a queued call runs.
    lua_pushcfunction(host.state(), [](lua_State* L) {
      lua_pushnumber(L, g_saveGame->flags);
      return 1;
    });
    lua_setglobal(host.state(), "game_core_flag");
  }
  ScriptContext& context() { return host.engine().context(); }

  ScriptHost host;
};

TEST_F(ScriptQueue, TwoArgumentCallPassesBothArguments) {
  ScriptCall call;
  call.initTwoArgs("f", "model_1", "wave", 0.0f);
  context().queueCall(call);
  EXPECT_TRUE(host.engine().runDueCalls());
  EXPECT_EQ("fmodel_1,wave;", host.global("trail"));
}

// Delays of 0.5, 0 and -1 make the second and third calls due at once, and they overtake the first
// without changing its place. The drain returns true only when it ran something, so the next pass
// gives false.
TEST_F(ScriptQueue, DueCallsRunInArrivalOrderAndWaitingOnesStay) {
  context().queueCall(makeCall({"f", "1"}, 0.5));
  context().queueCall(makeCall({"f", "2"}, 0.0));
  context().queueCall(makeCall({"f", "3"}, -1.0));
  EXPECT_TRUE(host.engine().runDueCalls());
  EXPECT_EQ("f2;f3;", host.global("trail"));
  ASSERT_EQ(1u, context().pendingCount());
  EXPECT_FALSE(host.engine().runDueCalls());

  host.engine().advanceTime(ScriptHost::frame(0.25));
  EXPECT_FALSE(host.engine().runDueCalls());
  // Two ticks of 0.25 bring the 0.5 delay to exactly zero, and zero already counts as due.
  host.engine().advanceTime(ScriptHost::frame(0.25));
  EXPECT_TRUE(host.engine().runDueCalls());
  EXPECT_EQ("f2;f3;f1;", host.global("trail"));
  EXPECT_EQ(0u, context().pendingCount());
}

TEST_F(ScriptQueue, TheScriptTickCountsWithTheSpeedScaledRealClockOnly) {
  context().queueCall(makeCall({"g"}, 1.0));
  TimeFrame frame;
  frame.game().delta = 5.0;
  frame.system().delta = 5.0;
  frame.real().delta = 0.5;
  host.engine().advanceTime(frame);
  EXPECT_DOUBLE_EQ(0.5, context().pendingAt(0).delay);
}

// chain queues g with no delay while the drain is still walking the queue, and the walk goes on to
// the new entry before it returns.
TEST_F(ScriptQueue, ACallQueuedByARunningCallRunsInTheSamePass) {
  context().queueCall(makeCall({"chain"}));
  EXPECT_TRUE(host.engine().runDueCalls());
  EXPECT_EQ("chain;g;", host.global("trail"));
}

// One pass gives up after fifty waiting calls, so g, the fifty-first entry, is not reached
// although it is due.
TEST_F(ScriptQueue, ADueCallBehindFiftyWaitingOnesWaits) {
  for (int i = 0; i < 50; ++i) context().queueCall(makeCall({"f", "late"}, 10.0));
  context().queueCall(makeCall({"g"}));
  EXPECT_FALSE(host.engine().runDueCalls());
  EXPECT_EQ("", host.global("trail"));
  // Once one of the waiting calls has gone, the walk reaches it.
  const_cast<ScriptCall&>(context().pendingAt(0)).delay = 0.0;
  // Making the first entry due leaves 49 waiting ones ahead of g, which is under the limit, so
  // both calls run in this pass.
  EXPECT_TRUE(host.engine().runDueCalls());
  EXPECT_EQ("flate;g;", host.global("trail"));
}

// The drain adds the flag to the word for the length of the call and then puts the word back. The
// 0x10 set beforehand must be there both during the call and after it.
TEST_F(ScriptQueue, TheGameCoreFlagIsSetOnlyWhileAQueuedCallRuns) {
  g_saveGame->flags = 0x10;
  context().queueCall(makeCall({"flag"}));
  host.engine().runDueCalls();
  EXPECT_EQ(std::to_string(0x10 | SaveGame::kFlagLoadAllowed), host.global("flag_seen"));
  EXPECT_EQ(0x10u, g_saveGame->flags);
}

// Three failures take three paths: too many arguments is refused before f runs, a raised error is
// logged with the label and call text, and an unknown name is reported as undefined. None of them
// stops the pass or leaves its call in the queue.
TEST_F(ScriptQueue, FailingCallsAreLoggedAndRemoved) {
  LogCapture log;
  context().queueCall(makeCall({"f", "1", "2", "3", "4", "5", "6", "7"}, 0.0, "script event"));
  context().queueCall(makeCall({"fails"}, 0.0, "label"));
  context().queueCall(makeCall({std::string(200, 'u')}, 0.0, "label"));
  EXPECT_TRUE(host.engine().runDueCalls());
  EXPECT_EQ(0u, context().pendingCount());
  EXPECT_EQ("", host.global("trail"));
  EXPECT_TRUE(
      log.has("Invalid script event [f('1', '2', '3', '4', '5', '6', '7');]: Args count is to big"));
  EXPECT_EQ(1, log.count("queued failure <-- 4:?->[error][(null)]"));
  EXPECT_TRUE(log.has("Exception label(fails();): queued failure <-- 4:?->[error][(null)]"));
  // The name was already cut when the call was built, so the message shows 127 characters and not
  // 200.
  EXPECT_TRUE(log.has("Can't call undefined script function [" + std::string(127, 'u') + "]"));
  EXPECT_EQ(0, lua_gettop(host.state()));
}

// With the switch on, a call whose function does not exist gets the IGNORE INVALID line in place
// of the plain one.
TEST_F(ScriptQueue, CallLogNamesEveryCallAndEveryIgnoredOne) {
  setDebugSwitches(DEBUG_SCRIPT_CALL_LOG);
  LogCapture log;
  context().queueCall(makeCall({"g"}, 0.0, "lbl"));
  context().queueCall(makeCall({"nothing", "a"}, 0.0, "lbl"));
  host.engine().runDueCalls();
  EXPECT_TRUE(log.has("Call lbl [g();]"));
  EXPECT_TRUE(log.has("IGNORE INVALID Call lbl [nothing('a');]"));
}

// Disabling stops new events from entering the queue, but a call that was already waiting still
// runs. The blocked sendEvent logs a message and raises no error in the script.
TEST_F(ScriptQueue, ADisabledEngineBlocksTheQueueButNotTheDrain) {
  LogCapture log;
  context().queueCall(makeCall({"g"}));
  host.engine().setDisabled(true);
  EXPECT_EQ("", host.run("sendEvent('f', 1)"));
  EXPECT_TRUE(log.has("SCRIPT: event [f('1');] blocked: disabled by engine at this time"));
  EXPECT_EQ(1u, context().pendingCount());
  EXPECT_TRUE(host.engine().runDueCalls());
  EXPECT_EQ("g;", host.global("trail"));
}

// An empty or null text also returns true but queues nothing, so true does not mean that a call
// was added.
TEST_F(ScriptQueue, PostCallTextQueuesANamedCallWithoutArguments) {
  EXPECT_TRUE(host.engine().postCallText("g"));
  EXPECT_TRUE(host.engine().postCallText(""));
  EXPECT_TRUE(host.engine().postCallText(nullptr));
  ASSERT_EQ(1u, context().pendingCount());
  EXPECT_EQ("g();", context().pendingAt(0).text());
  EXPECT_EQ("", context().pendingAt(0).label);
}

TEST_F(ScriptQueue, ScriptsQueueWithSendEventAndCallAtOnceWithCall) {
  // The leading number is a delay in milliseconds, so 1000 becomes 1.0. The arguments are stored
  // as text, which turns true and nil into 'true' and 'nil'.
  EXPECT_EQ("", host.run("sendEvent(1000, 'f', 1, true, nil)"));
  ASSERT_EQ(1u, context().pendingCount());
  EXPECT_EQ("f('1', 'true', 'nil');", context().pendingAt(0).text());
  EXPECT_EQ("script event", context().pendingAt(0).label);
  EXPECT_DOUBLE_EQ(1.0, context().pendingAt(0).delay);

  // call drops the leading number and runs f immediately. A function that returns nothing gives
  // nil, while a missing or failing one gives false, so a script can tell them apart.
  EXPECT_EQ("", host.run("r1 = call(99, 'f', 'now') r2 = call('missing') r3 = call('fails')"));
  EXPECT_EQ("fnow;", host.global("trail"));
  EXPECT_EQ("nil", host.global("r1"));
  EXPECT_EQ("false", host.global("r2"));
  EXPECT_EQ("false", host.global("r3"));
}

// The list stops at the argument that has no text, so 'c' after it is lost as well, and the call
// is queued with 'a' alone.
TEST_F(ScriptQueue, AnArgumentWithoutTextEndsTheListButTheCallGoesAhead) {
  LogCapture log;
  EXPECT_EQ("", host.run("local bad = setmetatable({}, {__tostring = function() return {} end})\n"
                         "sendEvent('f', 'a', bad, 'c')"));
  EXPECT_TRUE(log.has(" `tostring' must return a string to `getEventArgs'"));
  ASSERT_EQ(1u, context().pendingCount());
  EXPECT_EQ("f('a');", context().pendingAt(0).text());
}

}  // namespace
