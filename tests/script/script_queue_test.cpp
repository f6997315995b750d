// The call queue's drain and the call path: the order of due and waiting
// calls, the bound on waiting calls looked past, calls queued while a call
// runs, failures in the middle of a drain, the call text in the log and the
// Lua stack around a call.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/debug_switches.h"
#include "script/script_call.h"
#include "tests/script/script_call_fixture.h"
#include "tests/script/script_host.h"
#include "world/save_game.h"

namespace {

const char kQueueScript[] =
    "trail = ''\n"
    "function f(...) trail = trail .. table.concat({...}, ',') .. ';' end\n"
    "function fails(...) error('queued failure', 0) end\n"
    "function flag(tag) trail = trail .. tag .. '=' .. game_core_flag() .. ';' end\n"
    "repeats = 0\n"
    "function again(limit)\n"
    "  repeats = repeats + 1\n"
    "  trail = trail .. 'again;'\n"
    "  if repeats < tonumber(limit) then sendEvent('again', limit) end\n"
    "end\n"
    "function later() trail = trail .. 'later;' sendEvent(1000, 'f', 'delayed') end\n"
    "function spawn(tag) trail = trail .. tag .. ';' sendEvent('f', tag .. '+') end\n"
    "function nested() trail = trail .. 'nested;' drain() trail = trail .. 'back;' end\n";

// A host opened on the queue script, with two host functions for it: the
// game core's flags word and a drain from inside a running call.
class QueueHost {
 public:
  QueueHost() {
    opened = host.open({{"queue", kQueueScript}});
    if (!opened) return;
    lua_pushcfunction(host.state(), [](lua_State* L) {
      lua_pushnumber(L, g_saveGame->flags);
      return 1;
    });
    lua_setglobal(host.state(), "game_core_flag");
    lua_pushcfunction(host.state(), [](lua_State*) {
      g_scriptEngine->runDueCalls();
      return 0;
    });
    lua_setglobal(host.state(), "drain");
  }

  ScriptContext& context() { return host.engine().context(); }
  std::string trail() { return host.global("trail"); }
  void queue(const std::vector<std::string>& args, double delay = 0.0) {
    context().queueCall(makeCall(args, delay));
  }
  void advance(double seconds) { host.engine().advanceTime(ScriptHost::frame(seconds)); }

  ScriptHost host;
  bool opened = false;
};

// "0;1;...;" for the calls f(first) to f(last - 1).
std::string numberedTrail(int first, int last) {
  std::string text;
  for (int i = first; i < last; ++i) text += std::to_string(i) + ";";
  return text;
}

TEST(ScriptQueueOrder, DueCallsRunInArrivalOrderAndWaitingOnesKeepTheirPlaces) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    std::vector<double> delays;  // call i is f(i) with delays[i]
    const char* firstDrain;
    const char* afterOneSecond;
    size_t leftOver;
  } cases[] = {
      {{0.5, 0, 0}, "1;2;", "0;", 0},
      {{0, 1, 0, 1, 0}, "0;2;4;", "1;3;", 0},
      {{2, 1, 0}, "2;", "1;", 1},
      {{-1, nan, 0}, "0;1;2;", "", 0},
      {{1.5, 0.5, 2, 1}, "", "1;3;", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.firstDrain);
    QueueHost q;
    ASSERT_TRUE(q.opened);
    for (size_t i = 0; i < c.delays.size(); ++i) q.queue({"f", std::to_string(i)}, c.delays[i]);
    EXPECT_EQ(*c.firstDrain != 0, q.host.engine().runDueCalls());
    EXPECT_EQ(c.firstDrain, q.trail());
    q.host.run("trail = ''");
    q.advance(1.0);
    q.host.engine().runDueCalls();
    EXPECT_EQ(c.afterOneSecond, q.trail());
    EXPECT_EQ(c.leftOver, q.context().pendingCount());
  }
}

TEST(ScriptQueueOrder, ADrainLooksPastAtMostFiftyWaitingCalls) {
  // Runs of waiting ('w', ten seconds) and due ('d') calls; call i is f(i).
  const struct {
    std::vector<std::pair<char, int>> runs;
    const char* ran;
    size_t leftOver;
  } cases[] = {
      {{{'w', 49}, {'d', 1}}, "49;", 49},
      {{{'w', 50}, {'d', 1}}, "", 51},
      {{{'w', 25}, {'d', 1}, {'w', 25}, {'d', 1}}, "25;", 51},
      {{{'w', 24}, {'d', 1}, {'w', 25}, {'d', 1}}, "24;50;", 49},
      {{{'d', 1}, {'w', 50}, {'d', 2}}, "0;", 52},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "case running " << c.ran << " leaving " << c.leftOver);
    QueueHost q;
    ASSERT_TRUE(q.opened);
    int index = 0;
    for (const auto& run : c.runs) {
      for (int n = 0; n < run.second; ++n, ++index) {
        q.queue({"f", std::to_string(index)}, run.first == 'w' ? 10.0 : 0.0);
      }
    }
    EXPECT_EQ(*c.ran != 0, q.host.engine().runDueCalls());
    EXPECT_EQ(c.ran, q.trail());
    EXPECT_EQ(c.leftOver, q.context().pendingCount());
  }
}

TEST(ScriptQueueOrder, CallsHeldBackByTheBoundRunInOrderOnceTheWaitingOnesAreDue) {
  QueueHost q;
  ASSERT_TRUE(q.opened);
  for (int i = 0; i < 60; ++i) q.queue({"f", std::to_string(i)}, i == 55 ? 0.0 : 10.0);
  EXPECT_FALSE(q.host.engine().runDueCalls());
  q.advance(10.0);
  EXPECT_TRUE(q.host.engine().runDueCalls());
  EXPECT_EQ(numberedTrail(0, 60), q.trail());
  EXPECT_EQ(0u, q.context().pendingCount());
}

TEST(ScriptQueueReentry, ADueCallQueuedByARunningCallRunsInTheSameDrain) {
  QueueHost q;
  ASSERT_TRUE(q.opened);
  q.queue({"spawn", "x"});
  q.queue({"f", "y"});
  EXPECT_TRUE(q.host.engine().runDueCalls());
  // Appended behind the calls already waiting, and reached in the same pass.
  EXPECT_EQ("x;y;x+;", q.trail());
  EXPECT_EQ(0u, q.context().pendingCount());
}

TEST(ScriptQueueReentry, ACallQueuedBehindFiftyWaitingCallsWaitsForTheNextDrains) {
  QueueHost q;
  ASSERT_TRUE(q.opened);
  q.queue({"spawn", "x"});
  for (int i = 0; i < 50; ++i) q.queue({"f", std::to_string(i)}, 10.0);
  EXPECT_TRUE(q.host.engine().runDueCalls());
  EXPECT_EQ("x;", q.trail());
  ASSERT_EQ(51u, q.context().pendingCount());
  EXPECT_EQ("f('x+');", q.context().pendingAt(50).text());
  EXPECT_FALSE(q.host.engine().runDueCalls());

  q.host.run("trail = ''");
  q.advance(10.0);
  EXPECT_TRUE(q.host.engine().runDueCalls());
  EXPECT_EQ(numberedTrail(0, 50) + "x+;", q.trail());
}

TEST(ScriptQueueReentry, ADelayedCallQueuedByARunningCallWaitsForItsTime) {
  QueueHost q;
  ASSERT_TRUE(q.opened);
  q.queue({"later"});
  EXPECT_TRUE(q.host.engine().runDueCalls());
  EXPECT_EQ("later;", q.trail());
  ASSERT_EQ(1u, q.context().pendingCount());
  q.advance(0.5);
  EXPECT_FALSE(q.host.engine().runDueCalls());
  q.advance(0.5);
  EXPECT_TRUE(q.host.engine().runDueCalls());
  EXPECT_EQ("later;delayed;", q.trail());
}

TEST(ScriptQueueReentry, ACallThatQueuesItselfRunsAgainInTheSameDrain) {
  QueueHost q;
  ASSERT_TRUE(q.opened);
  q.queue({"again", "4"});
  q.queue({"f", "after"}, 1.0);
  EXPECT_TRUE(q.host.engine().runDueCalls());
  EXPECT_EQ("again;again;again;again;", q.trail());
  EXPECT_EQ("4", q.host.global("repeats"));
  ASSERT_EQ(1u, q.context().pendingCount());
  EXPECT_EQ("f('after');", q.context().pendingAt(0).text());
}

TEST(ScriptQueueReentry, ADrainInsideARunningCallTakesTheCallsBehindIt) {
  QueueHost q;
  ASSERT_TRUE(q.opened);
  q.queue({"f", "waiting"}, 5.0);
  q.queue({"nested"});
  q.queue({"f", "b"});
  q.queue({"f", "c"});
  EXPECT_TRUE(q.host.engine().runDueCalls());
  EXPECT_EQ("nested;b;c;back;", q.trail());
  ASSERT_EQ(1u, q.context().pendingCount());
  EXPECT_EQ("f('waiting');", q.context().pendingAt(0).text());
}

TEST(ScriptQueueFailure, AFailingCallInTheMiddleIsLoggedAndTheOthersRun) {
  QueueHost q;
  ASSERT_TRUE(q.opened);
  g_saveGame->flags = 0x10;
  LogCapture log;
  q.context().queueCall(makeCall({"f", "1"}, 0.0, "lbl"));
  q.context().queueCall(makeCall({"fails", "x"}, 0.0, "lbl"));
  q.context().queueCall(makeCall({"f", "2"}, 0.0, "lbl"));
  q.context().queueCall(makeCall({"fails"}, 0.0, "lbl"));
  q.context().queueCall(makeCall({"flag", "3"}, 0.0, "lbl"));
  EXPECT_TRUE(q.host.engine().runDueCalls());
  EXPECT_EQ("1;2;3=" + std::to_string(0x10 | SaveGame::kFlagLoadAllowed) + ";", q.trail());
  EXPECT_EQ(0u, q.context().pendingCount());
  EXPECT_TRUE(log.has("Exception lbl(fails('x');): queued failure"));
  EXPECT_TRUE(log.contains("Exception lbl(fails();): queued failure <-- "));
  EXPECT_EQ(0x10u, g_saveGame->flags);
  EXPECT_EQ(0, lua_gettop(q.host.state()));
}

TEST(ScriptQueueFailure, TheGameCoreFlagIsSetAroundEveryQueuedCallOnly) {
  QueueHost q;
  ASSERT_TRUE(q.opened);
  g_saveGame->flags = 0x10;
  const std::string set = std::to_string(0x10 | SaveGame::kFlagLoadAllowed);
  q.queue({"flag", "a"});
  q.queue({"flag", "b"});
  q.host.engine().runDueCalls();
  ScriptCall direct = makeCall({"flag", "c"});
  EXPECT_TRUE(direct.invoke(q.context()));
  EXPECT_EQ("a=" + set + ";b=" + set + ";c=16;", q.trail());
  EXPECT_EQ(0x10u, g_saveGame->flags);
}

TEST(ScriptCallLog, TheCallTextIsLoggedOnlyWithTheCallLogButErrorsAlwaysNameTheCall) {
  for (const bool callLog : {false, true}) {
    SCOPED_TRACE(callLog ? "call log on" : "call log off");
    QueueHost q;
    ASSERT_TRUE(q.opened);
    setDebugSwitches(callLog ? uint32_t(DEBUG_SCRIPT_CALL_LOG) : 0u);
    LogCapture log;
    q.context().queueCall(makeCall({"f", "a", "b"}, 0.0, "lbl"));
    q.context().queueCall(makeCall({"nothing", "z"}, 0.0, "lbl"));
    q.context().queueCall(makeCall({"fails", "x"}, 0.0, "lbl"));
    q.context().queueCall(makeCall({"f", "1", "2", "3", "4", "5", "6"}, 0.0, "lbl"));
    q.host.engine().runDueCalls();
    EXPECT_EQ("a,b;", q.trail());

    EXPECT_EQ(callLog, log.has("Call lbl [f('a', 'b');]"));
    EXPECT_EQ(callLog, log.has("IGNORE INVALID Call lbl [nothing('z');]"));
    EXPECT_EQ(callLog, log.has("Call lbl [fails('x');]"));
    EXPECT_EQ(callLog ? 1 : 0, log.count("Call lbl [f('1', '2', '3', '4', '5', '6');]"));
    if (!callLog) {
      EXPECT_FALSE(log.contains("f('a', 'b');"));
      EXPECT_FALSE(log.contains("nothing('z');"));
    }
    EXPECT_TRUE(log.has("Can't call undefined script function [nothing]"));
    EXPECT_TRUE(log.has("Exception lbl(fails('x');): queued failure"));
    EXPECT_TRUE(log.has("Invalid lbl [f('1', '2', '3', '4', '5', '6');]: Args count is to big"));
  }
  setDebugSwitches(0);
}

TEST(ScriptCallStack, AnInvokeLeavesTheStackAsItFoundIt) {
  QueueHost q;
  ASSERT_TRUE(q.opened);
  const struct {
    std::vector<std::string> args;
    bool ran;
  } cases[] = {
      {{"f"}, true},
      {{"f", "a", "b"}, true},
      {{"fails"}, false},
      {{"fails", "x"}, false},
      {{"f", "1", "2", "3", "4", "5", "6"}, false},
      {{"nothing"}, false},
      {{"msg"}, false},    // a host function
      {{"trail"}, false},  // a string
      {{}, false},
  };
  lua_State* L = q.host.state();
  lua_pushstring(L, "sentinel");
  for (const auto& c : cases) {
    const ScriptCall call = makeCall(c.args, 0.0, "lbl");
    SCOPED_TRACE(call.text());
    for (int repeat = 0; repeat < 3; ++repeat) EXPECT_EQ(c.ran, call.invoke(q.context()));
    ASSERT_EQ(1, lua_gettop(L));
    EXPECT_STREQ("sentinel", lua_tostring(L, 1));
  }
}

TEST(ScriptCallStack, TheErrorHandlerStillReportsTheCallStackAfterAReopen) {
  QueueHost q;
  ASSERT_TRUE(q.opened);
  const ScriptCall call = makeCall({"fails"}, 0.0, "lbl");
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    LogCapture log;
    EXPECT_FALSE(call.invoke(q.context()));
    EXPECT_EQ(1, log.count("queued failure <-- 3:?->[error][(null)]"));
    EXPECT_TRUE(log.has("Exception lbl(fails();): queued failure <-- 3:?->[error][(null)]"));
    EXPECT_EQ(0, lua_gettop(q.host.state()));
    q.host.engine().close();
    ASSERT_TRUE(q.host.engine().open());
  }
}

TEST(ScriptQueueTexts, QueuedCallsHoldTheirTextsCutWhetherCopiedOrMoved) {
  for (const bool moved : {false, true}) {
    SCOPED_TRACE(moved ? "moved" : "copied");
    QueueHost q;
    ASSERT_TRUE(q.opened);
    ScriptCall call = makeCall({"f"}, 2.5);
    call.label = std::string(300, 'l');
    call.args.push_back(std::string("ab\0cd", 5));
    call.args.push_back(std::string(200, 'a'));
    if (moved) {
      q.context().queueCall(std::move(call));
    } else {
      q.context().queueCall(call);
      EXPECT_EQ(300u, call.label.size());
    }
    ASSERT_EQ(1u, q.context().pendingCount());
    const ScriptCall& queued = q.context().pendingAt(0);
    EXPECT_EQ(std::string(127, 'l'), queued.label);
    ASSERT_EQ(3u, queued.args.size());
    EXPECT_EQ("ab", queued.args[1]);
    EXPECT_EQ(std::string(127, 'a'), queued.args[2]);
    EXPECT_DOUBLE_EQ(2.5, queued.delay);
  }
}

TEST(ScriptQueueTexts, ADisabledEngineRefusesEveryWayOfQueueing) {
  QueueHost q;
  ASSERT_TRUE(q.opened);
  q.host.engine().setDisabled(true);
  LogCapture log;
  const ScriptCall kept = makeCall({"f", "copied"});
  q.context().queueCall(kept);
  q.context().queueCall(makeCall({"f", "moved"}));
  q.host.engine().queueCall(makeCall({"f", "engine"}));
  EXPECT_TRUE(q.host.engine().postCallText("posted"));
  EXPECT_EQ(0u, q.context().pendingCount());
  for (const char* text : {"f('copied');", "f('moved');", "f('engine');", "posted();"}) {
    EXPECT_TRUE(log.has(std::string("SCRIPT: event [") + text +
                        "] blocked: disabled by engine at this time"))
        << text;
  }
}

}  // namespace
