// Delayed module calls on the frame time the module update is given: the
// same call replaced, removed or run at once, due calls run by the drain in
// order, the mouse lock held until a call runs, and the pending test.
#include "modules/sf_module_script_manager.h"
#include "tests/modules/sf_module_fixture.h"
#include "tests/script/script_host.h"

namespace {

// cls__<name> notes "<name>(<a>,<b>);" in `got` and answers true.
const char* kSfdFunctions = R"(
got = ''
function note(name, a, b)
  got = got .. name .. '(' .. (a or '') .. ',' .. (b or '') .. ');'
  return true
end
function cls__f(self, a, b) return note('f', a, b) end
function cls__g(self, a, b) return note('g', a, b) end
function cls__h(self, a, b) return note('h', a, b) end
function cls__gone(self, a, b) note('gone', a, b) test_delete('m') return true end
)";

// Bound as test_delete in the Lua state. It deletes through g_sfModules, so the fixture must point
// that global at its own manager before a script calls cls__gone; the module then disappears while
// its own call is still running.
int sfdTestDelete(lua_State* L) {
  g_sfModules->deleteByName(luaL_checkstring(L, 1));
  return 0;
}

// Adds a Lua host to the module fixture. Modules opened here have class "cls", so a delayed call
// "f" reaches the Lua function cls__f, and its trace is read back through got().
class SFModuleDelayedCallTest : public SFModuleTest {
 protected:
  SFModuleDelayedCallTest() {
    // The application of the script host made its own manager and registry.
    g_sfModules = &manager;
    // The result is kept in a field because a constructor cannot use ASSERT_; tests that run Lua
    // calls check it first.
    opened = host.open();
    if (opened) {
      lua_register(host.state(), "test_delete", &sfdTestDelete);
      EXPECT_EQ("", host.run(kSfdFunctions));
    }
  }
  // A module that was only opened sleeps, and its calls then neither count down nor run. Tests
  // that need running calls open it here, the others use open() and show it later.
  SFModuleScript& awake(const std::string& name) {
    SFModuleScript& m = open(name);
    m.show(false, true);
    return m;
  }
  // The registry that counts the locks: the newest one.
  static int32_t locks() { return StillFrameData::current()->mouseLock; }
  // Reads the trace and empties it, so each check sees only the calls made since the previous
  // got().
  std::string got() {
    const std::string text = host.global("got");
    EXPECT_EQ("", host.run("got = ''"));
    return text;
  }

  ScriptHost host;
  bool opened = false;
};

// A call is known by its name and both arguments. Four adds leave two entries: f(a,b) goes from
// 2.0 to 5.0 and f(a,) from 1.0 to 3.0, each keeping its place in the list.
TEST_F(SFModuleDelayedCallTest, AddingTheSameCallAgainReplacesItsTime) {
  ASSERT_TRUE(opened);
  SFModuleScript& m = awake("m");
  EXPECT_TRUE(m.addDelayedCall(false, 2.0, "f", "a", "b"));
  EXPECT_TRUE(m.addDelayedCall(false, 5.0, "f", "a", "b"));
  // Other texts make another call; an absent text equals an empty one.
  EXPECT_TRUE(m.addDelayedCall(false, 1.0, "f", "a", ""));
  EXPECT_TRUE(m.addDelayedCall(false, 3.0, "f", "a", nullptr));
  ASSERT_EQ(2u, m.delayedCalls.size());
  EXPECT_EQ(5.0, m.delayedCalls[0].time);
  EXPECT_EQ(3.0, m.delayedCalls[1].time);
  EXPECT_EQ("", got());
}

TEST_F(SFModuleDelayedCallTest, DelaysDecideWhenACallRuns) {
  ASSERT_TRUE(opened);
  struct Case {
    const char* what;
    bool asleep;
    double delay;
    const char* ranAtOnce;
    size_t stored;
    double storedTime;
  } cases[] = {
      {"zero on an awake module runs at once", false, 0.0, "f(a,b);", 0, 0.0},
      {"zero on a sleeping module waits", true, 0.0, "", 1, 0.0},
      {"a delay below 0.01 is stored as 0", false, 0.005, "", 1, 0.0},
      {"a negative delay without a call does nothing", false, -1.0, "", 0, 0.0},
      {"a delay waits", false, 2.0, "", 1, 2.0},
  };
  // Each row starts with a new "m", since deleteAll() at the end frees the name and drops whatever
  // the row stored; got() has emptied the trace by then too.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SFModuleScript& m = c.asleep ? open("m") : awake("m");
    LogCapture log;
    EXPECT_TRUE(m.addDelayedCall(false, c.delay, "f", "a", "b"));
    EXPECT_EQ(c.ranAtOnce, got());
    ASSERT_EQ(c.stored, m.delayedCalls.size());
    // A row that stores nothing has no first entry to read.
    if (c.stored) {
      EXPECT_EQ(c.storedTime, m.delayedCalls[0].time);
    }
    EXPECT_TRUE(log.messages().empty());
    manager.deleteAll();
  }
}

// Both calls are stored with time 0 while the module sleeps, so they are due as soon as it wakes,
// without another update. The result of dispatchSignals tells whether anything ran.
TEST_F(SFModuleDelayedCallTest, DueCallsRunAtTheDrainWhileTheModuleIsAwake) {
  ASSERT_TRUE(opened);
  SFModuleScript& m = open("m");
  m.addDelayedCall(false, 0.005, "f", "a", "b");
  m.addDelayedCall(false, 0.0, "g");
  // Asleep: no countdown and no run.
  m.update(1.0, 0.0);
  EXPECT_FALSE(manager.dispatchSignals(1));
  EXPECT_EQ("", got());
  m.show(false, true);
  // The manager's own "update" does not run them.
  EXPECT_FALSE(manager.dispatchSignals(0));
  EXPECT_EQ("", got());
  EXPECT_TRUE(manager.dispatchSignals(1));
  EXPECT_EQ("f(a,b);g(,);", got());
  EXPECT_TRUE(m.delayedCalls.empty());
}

// update() only counts down and the drain runs what reached zero. From 1.5, 1.0, 1.0 the first
// step leaves 1.0, 0.5, 0.5 and nothing is due. The second leaves 0.5, 0, 0, so f and g run in the
// order they were added and h stays with 0.5 for the third.
TEST_F(SFModuleDelayedCallTest, TheCountdownRunsCallsInListOrder) {
  ASSERT_TRUE(opened);
  SFModuleScript& m = awake("m");
  m.addDelayedCall(false, 1.5, "h");
  m.addDelayedCall(false, 1.0, "f", "A");
  m.addDelayedCall(false, 1.0, "g", "B");
  m.update(0.5, 0.0);
  EXPECT_FALSE(manager.dispatchSignals(1));
  m.update(0.5, 0.0);
  EXPECT_TRUE(manager.dispatchSignals(1));
  EXPECT_EQ("f(A,);g(B,);", got());
  ASSERT_EQ(1u, m.delayedCalls.size());
  EXPECT_DOUBLE_EQ(0.5, m.delayedCalls[0].time);
  m.update(0.5, 0.0);
  EXPECT_TRUE(manager.dispatchSignals(1));
  EXPECT_EQ("h(,);", got());
}

TEST_F(SFModuleDelayedCallTest, ANegativeDelayRemovesTheCall) {
  ASSERT_TRUE(opened);
  // The fixture turns all switches off; without this one the removal would write no line to
  // compare.
  setDebugSwitches(DEBUG_SFMODULE_LOG);
  SFModuleScript& m = awake("m");
  m.addDelayedCall(false, 2.0, "f", "a", "b");
  m.addDelayedCall(false, 2.0, "~g", "a", "b");
  // Starts after the two adds, so the captured text holds removal lines only.
  LogCapture log;
  EXPECT_TRUE(m.addDelayedCall(false, -1.0, "f", "a", "b"));
  EXPECT_TRUE(m.addDelayedCall(false, -1.0, "~g", "a", "b"));
  EXPECT_TRUE(m.delayedCalls.empty());
  // The quiet one is removed without its line.
  EXPECT_EQ(std::vector<std::string>{"m: Remove delayed module call f(a,b)"}, log.texts());
  // Goes well past the 2.0 of both calls, so an entry left behind would run here.
  m.update(5.0, 0.0);
  EXPECT_FALSE(manager.dispatchSignals(1));
  EXPECT_EQ("", got());
}

TEST_F(SFModuleDelayedCallTest, ZeroOnAKnownCallRunsItNowUnlessTheModuleSleeps) {
  ASSERT_TRUE(opened);
  SFModuleScript& m = open("m");
  m.addDelayedCall(false, 4.0, "f", "a");
  // On a sleeping module the known call is only made due: its time drops from 4.0 to 0.0 and the
  // entry stays.
  EXPECT_TRUE(m.addDelayedCall(false, 0.0, "f", "a"));
  ASSERT_EQ(1u, m.delayedCalls.size());
  EXPECT_EQ(0.0, m.delayedCalls[0].time);
  EXPECT_EQ("", got());
  m.show(false, true);
  // Set back by hand so the run below comes from the zero delay and not from a time that was
  // already due.
  m.delayedCalls[0].time = 4.0;
  EXPECT_TRUE(m.addDelayedCall(false, 0.0, "f", "a"));
  EXPECT_EQ("f(a,);", got());
  EXPECT_TRUE(m.delayedCalls.empty());
}

TEST_F(SFModuleDelayedCallTest, ALockedCallHoldsTheMouseUntilItRuns) {
  ASSERT_TRUE(opened);
  SFModuleScript& m = awake("m");
  // The lock is a count, so the checks compare with its value before the call instead of assuming
  // zero.
  const int32_t before = locks();
  EXPECT_TRUE(m.addDelayedCall(true, 1.0, "f", "a", "b"));
  EXPECT_EQ(before + 1, locks());
  EXPECT_TRUE(m.delayedCalls[0].locked);
  m.update(1.0, 0.0);
  EXPECT_TRUE(manager.dispatchSignals(1));
  EXPECT_EQ(before, locks());
  EXPECT_EQ("f(a,b);", got());

  // Added again (with any delay) or removed, the lock goes back too.
  for (double again : {3.0, -1.0}) {
    SCOPED_TRACE(again);
    m.addDelayedCall(true, 1.0, "g");
    EXPECT_EQ(before + 1, locks());
    // The second add asks for the lock too, yet the count falls back to `before`: replacing a
    // locked call releases its lock and does not take a new one.
    m.addDelayedCall(true, again, "g");
    EXPECT_EQ(before, locks());
    // Removes the call the 3.0 round leaves behind, so the next round adds a new one. After the
    // -1.0 round there is nothing left to remove.
    m.addDelayedCall(false, -1.0, "g");
  }
  // And with the module's teardown.
  m.addDelayedCall(true, 1.0, "h");
  EXPECT_EQ(before + 1, locks());
  manager.deleteAll();
  EXPECT_EQ(before, locks());
}

// setMouseLock accepts only a change of state. Asking for the state the call already has returns
// false, logs the call with its module and time, and leaves the count alone, so one call cannot
// count twice.
TEST_F(SFModuleDelayedCallTest, ALockThatDoesNotMatchItsStateIsRefused) {
  SFModuleScript& m = awake("m");
  m.addDelayedCall(true, 2.0, "f", "a", "b");
  SFModuleDelayedCall& call = m.delayedCalls[0];
  const int32_t held = locks();
  {
    LogCapture log;
    EXPECT_FALSE(call.setMouseLock(&m, true));
    EXPECT_TRUE(log.has("Try twice lock [m+2.00]f(a,b)"));
  }
  EXPECT_EQ(held, locks());
  EXPECT_TRUE(call.setMouseLock(&m, false));
  LogCapture log;
  EXPECT_FALSE(call.setMouseLock(&m, false));
  EXPECT_TRUE(log.has("Try twice UNLOCK [m+2.00]f(a,b)"));
  // Two unlock requests lower the count by one only, since the second was refused.
  EXPECT_EQ(held - 1, locks());
}

TEST_F(SFModuleDelayedCallTest, ClearingALockedCallWithoutItsModuleGivesTheLockBack) {
  SFModuleScript& m = awake("m");
  m.addDelayedCall(true, 2.0, "f", "a", "b");
  const int32_t held = locks();
  // The copy takes the locked flag along, so for a moment two objects claim a single counted lock.
  // One of them must drop the flag, or the lock would be given back twice.
  SFModuleDelayedCall call = m.delayedCalls[0];
  m.delayedCalls[0].locked = false;  // the copy holds it now
  LogCapture log;
  // With no module to name, clear() still releases the lock, but reports it as critical.
  call.clear(nullptr);
  EXPECT_TRUE(log.has("CRITICAL! Fix delayed func mouse lock"));
  EXPECT_FALSE(call.locked);
  EXPECT_EQ(held - 1, locks());
  EXPECT_TRUE(call.argument1.empty() && call.argument2.empty());
}

// hasPendingCalls looks at the module's own calls and at those of its awake children. Calls whose
// name starts with "~" do not count.
TEST_F(SFModuleDelayedCallTest, PendingCallsIgnoreQuietOnesAndSleepingChildren) {
  provide("k");
  SFModuleScript& owner = awake("o");
  SFModuleScript* child = owner.openChild("k");
  ASSERT_NE(nullptr, child);
  owner.addDelayedCall(false, 1.0, "~quiet");
  EXPECT_FALSE(owner.hasPendingCalls());
  child->addDelayedCall(false, 1.0, "f");
  EXPECT_FALSE(owner.hasPendingCalls());  // the child sleeps
  child->show(false, true);
  EXPECT_TRUE(owner.hasPendingCalls());
  EXPECT_TRUE(child->hasPendingCalls());
  owner.addDelayedCall(false, 1.0, "g");
  // With the child asleep again its f no longer counts, so the owner's own g must give the answer.
  child->hide(false);
  EXPECT_TRUE(owner.hasPendingCalls());
}

TEST_F(SFModuleDelayedCallTest, TheAddLineShowsTheDelayAsWritten) {
  setDebugSwitches(DEBUG_SFMODULE_LOG);
  SFModuleScript& m = awake("m");
  LogCapture log;
  m.addDelayedCall(false, 2.0, "f", "a", "b");
  m.addDelayedCall(false, 2.0, "~q", "a", "b");
  EXPECT_EQ(std::vector<std::string>{"Add delayed call: [m]--> f(2.000000.2,a,b)"}, log.texts());
  // A quiet call does not mark the module active either.
  EXPECT_EQ(SFModuleScript::kActive, m.flags & SFModuleScript::kActive);
  // Needs a second module, because the plain call f has already set kActive on "m".
  SFModuleScript& other = awake("n");
  other.addDelayedCall(false, 1.0, "~q");
  EXPECT_EQ(0u, other.flags & SFModuleScript::kActive);
}

// "gone" deletes its module in the middle of the drain. The g waiting behind it is due too but
// must not run, while the call of the other module still does.
TEST_F(SFModuleDelayedCallTest, ACallThatDeletesItsModuleEndsTheRun) {
  ASSERT_TRUE(opened);
  SFModuleScript& m = awake("m");
  awake("other").addDelayedCall(false, 0.005, "f", "other");
  m.addDelayedCall(true, 0.005, "gone");
  m.addDelayedCall(true, 0.005, "g");
  EXPECT_TRUE(manager.dispatchSignals(1));
  EXPECT_EQ(nullptr, manager.find("m"));
  // Searched piece by piece, since the order in which the two modules are drained is not part of
  // the test. "g(,);" does not occur inside "gone(,);", so the second search is exact.
  const std::string ran = got();
  EXPECT_NE(std::string::npos, ran.find("gone(,);"));
  EXPECT_EQ(std::string::npos, ran.find("g(,);"));
  EXPECT_NE(std::string::npos, ran.find("f(other,);"));
  // Both locks are back: that of the call that was running and that of g, which never ran.
  EXPECT_EQ(0, locks());
}

}  // namespace
