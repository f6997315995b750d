// The quest stack: the run budget granted by "run" and "request", failed
// commands that do not use it up, a disabled engine using commands up,
// waiting and the set-aside commands coming back on top, script pushes at
// the insert position, backups taken by pop down to the nearest script push
// and brought back by push, recording targets, the dump, the context
// cleared with the game core's scenes, and budgets at their range's ends.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "logic/quest_stack.h"
#include "tests/logic/quest_fixture.h"
#include "world/save_game.h"

namespace {

using questtest::call;
using questtest::entry;
using questtest::event;
using questtest::topDown;

// Tests write the stack's public fields directly and then drain it through logic->run(), so a case
// can start from a budget or flag state that would take many calls to reach.
class QuestStackTest : public QuestTest {
 protected:
  // The default of 0 leaves the quest log off. The test that expects pop and push to be silent
  // depends on that, while the derived fixture passes its own switch here.
  explicit QuestStackTest(uint32_t switches = 0) : QuestTest(switches) {}
  // A reference to the stack inside the logic, not a copy, so what a test changes here is what
  // logic->run() sees.
  QuestStack& stack() { return logic->stack; }
  // Commands of an event, pushed so that the first is on top.
  void pushEvent(std::vector<QuestCall> calls) { stack().pushList(calls, "", "start"); }
};

// The debug switch goes in through the constructor, so it is set before a test body runs and the
// same stack calls write their log lines.
class QuestStackLogTest : public QuestStackTest {
 protected:
  QuestStackLogTest() : QuestStackTest(DEBUG_QUEST_LOG) {}
};

TEST_F(QuestStackTest, WithoutABudgetNothingRunsAndRunGrantsOneCommand) {
  commands({"c1", "c2"});
  pushEvent({call("c1"), call("c2")});
  // The budget starts at zero, so run() returns false and both commands stay where they are.
  EXPECT_FALSE(logic->run());
  EXPECT_EQ("", trail());
  EXPECT_EQ(2u, stack().commands.size());
  // step() only raises the budget from 0 to 1. Its false result does not mean that it failed.
  EXPECT_FALSE(stack().step());
  EXPECT_EQ(1, stack().request);
  EXPECT_EQ("", trail());  // nothing runs before the drain
  EXPECT_TRUE(logic->run());
  EXPECT_EQ("c1;", trail());
  // The one command used the one unit, 1 - 1 = 0, which is why the next run() finds nothing to do
  // although c2 is still on the stack.
  EXPECT_EQ(0, stack().request);
  EXPECT_FALSE(logic->run());
  EXPECT_EQ("c1;", trail());
  EXPECT_EQ("c2;", topDown(stack().commands));
}

TEST_F(QuestStackTest, ABudgetLargerThanTheStackRunsAllAndEndsAtZero) {
  commands({"c1", "c2", "c3"});
  pushEvent({call("c1"), call("c2"), call("c3")});
  // Three commands use three of the five units. The two left over are dropped when the stack runs
  // empty, so they cannot run a command that is pushed later.
  stack().request = 5;
  EXPECT_TRUE(logic->run());
  EXPECT_EQ("c1;c2;c3;", trail());
  EXPECT_TRUE(stack().commands.empty());
  EXPECT_EQ(0, stack().request);
  // An empty stack takes nothing.
  stack().request = 2;
  // The result is false because no command ran, yet the budget of 2 is still cleared.
  EXPECT_FALSE(logic->run());
  EXPECT_EQ(0, stack().request);
}

TEST_F(QuestStackTest, TheBudgetCountsCommandsThatRan) {
  commands({"c1", "c2", "c3"});
  pushEvent({call("c1"), call("c2"), call("c3")});
  stack().request = 2;
  EXPECT_TRUE(logic->run());
  EXPECT_EQ("c1;c2;", trail());
  EXPECT_EQ(0, stack().request);
  EXPECT_EQ("c3;", topDown(stack().commands));
}

TEST_F(QuestStackTest, AMissingFunctionIsCriticalAndTheNextRunsInTheSameBudget) {
  commands({"c1", "c3"});
  // There is no quest_gone function. With a budget of 2, c1 takes one unit, gone takes none and c3
  // takes the second, so the drain goes past the failed entry.
  pushEvent({call("c1"), call("gone"), call("c3")});
  stack().request = 2;
  EXPECT_TRUE(logic->run());
  EXPECT_EQ("c1;c3;", trail());
  EXPECT_TRUE(log.has("------------------------------- QUEST CRITICAL ERROR "
                      "-----------------------------(gone)----"));
  EXPECT_TRUE(stack().commands.empty());
}

TEST_F(QuestStackTest, AFunctionThatFailsInLuaStillUsesTheBudget) {
  commands({"c2"});
  // The function exists and raises an error when called. That differs from a missing function: the
  // call was made, so it costs its unit and c2 has to wait for another budget.
  ASSERT_EQ("", host.run("function quest_bad() error('broken') end"));
  pushEvent({call("bad"), call("c2")});
  stack().request = 1;
  EXPECT_TRUE(logic->run());
  EXPECT_FALSE(log.contains("QUEST CRITICAL ERROR"));
  EXPECT_EQ("", trail());
  EXPECT_EQ("c2;", topDown(stack().commands));
}

TEST_F(QuestStackTest, ADisabledEngineUsesCommandsUp) {
  commands({"c1", "c2", "c3"});
  pushEvent({call("c1"), call("c2"), call("c3")});
  stack().request = 2;
  // With the engine disabled the two budgeted commands leave the stack without running, which the
  // empty trail shows, and they are not reported as missing functions either.
  host.engine().setDisabled(true);
  EXPECT_TRUE(logic->run());
  host.engine().setDisabled(false);
  EXPECT_EQ("", trail());
  EXPECT_EQ("c3;", topDown(stack().commands));
  EXPECT_FALSE(log.contains("QUEST CRITICAL ERROR"));
}

TEST_F(QuestStackTest, WaitInACommandStopsTheRunAndItsEndPutsTheCommandsBackOnTop) {
  commands({"c2", "c3", "d"});
  // The script sets quest.wait while its own command is running, so the wait begins in the middle
  // of a drain and run() has to stop there.
  ASSERT_EQ("", host.run("function quest_hold() note('hold'); quest.wait = true end"));
  pushEvent({call("hold"), call("c2"), call("c3")});
  stack().request = 5;
  EXPECT_TRUE(logic->run());
  EXPECT_EQ("hold;", trail());
  EXPECT_TRUE(stack().waiting());
  EXPECT_TRUE(log.contains("##quest_wait=true"));
  EXPECT_TRUE(stack().commands.empty());
  // The command hold had already left the stack when it started the wait, so only c2 and c3 are
  // set aside, in their old order.
  EXPECT_EQ("c2;c3;", topDown(stack().waitStack));
  EXPECT_EQ(0, stack().request);
  // All 5 units are set aside, not 4: the command that starts the wait is not charged to the held
  // budget, and request ends at 0 instead of going below it.
  EXPECT_EQ(5, stack().held);

  // While waiting, runs do nothing and "run" adds to the held budget; a
  // command pushed meanwhile joins the wait stack below the others.
  EXPECT_TRUE(stack().pushCommand("d", "", "", ""));
  // The push put d on the command stack. The run and step that follow move it under c2 and c3,
  // because the older commands must come first when the wait ends.
  EXPECT_FALSE(logic->run());
  EXPECT_FALSE(stack().step());
  EXPECT_EQ(0, stack().request);
  // The step added its unit to the held budget, 5 + 1 = 6, and left request at 0 so that nothing
  // can run during the wait.
  EXPECT_EQ(6, stack().held);
  EXPECT_TRUE(stack().commands.empty());
  EXPECT_EQ("c2;c3;d;", topDown(stack().waitStack));

  // Another push during the wait stays on the command stack until the end.
  EXPECT_TRUE(stack().pushCommand("e", "", "", ""));
  log.clear();
  stack().setWait(false);
  EXPECT_TRUE(log.contains("##quest_wait=false"));
  EXPECT_FALSE(stack().waiting());
  // The held 6 units come back into request, 0 + 6 = 6, and held is cleared so that they cannot be
  // granted twice.
  EXPECT_EQ(6, stack().request);
  EXPECT_EQ(0, stack().held);
  EXPECT_TRUE(stack().waitStack.empty());
  // The set-aside commands return as one block above e, so work that was interrupted finishes
  // before work pushed during the wait.
  EXPECT_EQ("c2;c3;d;e;", topDown(stack().commands));
  // The function for e must exist before the drain below, or e would be reported as missing and
  // leave no trace in the trail.
  commands({"e"});
  EXPECT_TRUE(logic->run());
  // The trail has been growing since the start of the test, so hold from the first run still leads
  // it.
  EXPECT_EQ("hold;c2;c3;d;e;", trail());
}

TEST_F(QuestStackTest, SettingWaitToItsValueDoesNothing) {
  pushEvent({call("c1")});
  stack().request = 3;
  // The stack is not waiting, so this call changes nothing. The absent log line is the sign that
  // it returned early.
  stack().setWait(false);
  EXPECT_FALSE(log.contains("##quest_wait"));
  EXPECT_EQ(3, stack().request);
  stack().setWait(true);
  log.clear();
  // The second call must not set aside anything again: the 3 held units and c1 on the wait stack
  // stay as the first call left them.
  stack().setWait(true);
  EXPECT_FALSE(log.contains("##quest_wait"));
  EXPECT_EQ(3, stack().held);
  EXPECT_EQ("c1;", topDown(stack().waitStack));
}

TEST_F(QuestStackTest, AScriptPushTakesTheCurrentCommandsNames) {
  // The running command supplies the object and source names for what its script pushes. Its
  // position, 2, is not passed on: a script push gets position 0.
  stack().current = entry(2, call("now"), "door", "use");
  EXPECT_TRUE(stack().pushCommand("f", "a", "", "c"));
  const QuestStackEntry& pushed = stack().commands.back();
  EXPECT_EQ(0, pushed.position);
  EXPECT_EQ("f", pushed.call.function);
  EXPECT_EQ("", pushed.call.module);
  EXPECT_EQ("a", pushed.call.args[0]);
  EXPECT_EQ("", pushed.call.args[1]);
  EXPECT_EQ("c", pushed.call.args[2]);
  EXPECT_EQ("door", pushed.object);
  EXPECT_EQ("use", pushed.source);
  // The function name is cut to its field.
  EXPECT_TRUE(stack().pushCommand(std::string(70, 'f').c_str(), "", "", ""));
  EXPECT_EQ(std::string(63, 'f'), stack().commands.back().call.function);
}

TEST_F(QuestStackTest, TheInsertPositionPlacesTheNextPushAndIsUsedOnce) {
  struct Case {
    // The number of entries that stay below the new one, counted from the bottom: 0 puts f under
    // c3, 1 puts it between c2 and c3, and 2 between c1 and c2. A negative value, or one of at
    // least the stack's size of 3, puts f on top.
    int32_t position;
    const char* expected;  // top down
  };
  // The stack holds c1 (top), c2, c3 before the push of f.
  const Case cases[] = {
      {-1, "f;c1;c2;c3;"}, {0, "c1;c2;c3;f;"}, {1, "c1;c2;f;c3;"}, {2, "c1;f;c2;c3;"},
      {3, "f;c1;c2;c3;"},  {4, "f;c1;c2;c3;"}, {1000, "f;c1;c2;c3;"}, {-7, "f;c1;c2;c3;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    // The position counts from the bottom, so entries left by the last case would shift the
    // expected place.
    stack().commands.clear();
    pushEvent({call("c1"), call("c2"), call("c3")});
    stack().insertPosition = c.position;
    EXPECT_TRUE(stack().pushCommand("f", "", "", ""));
    EXPECT_EQ(c.expected, topDown(stack().commands));
    // The position falls back to -1 after one push, also when it was out of range, so g below
    // lands on top in every case.
    EXPECT_EQ(-1, stack().insertPosition);
    EXPECT_TRUE(stack().pushCommand("g", "", "", ""));
    EXPECT_EQ(std::string("g;") + c.expected, topDown(stack().commands));
  }
}

TEST_F(QuestStackTest, PopOfAnEmptyStackMakesAnEmptyBackupThatPushesNothing) {
  EXPECT_FALSE(stack().hasBackup("b"));
  // Popping an empty stack succeeds and stores a backup with no entries, so a script's later push
  // of the same name finds something and does not fail.
  EXPECT_TRUE(stack().pop("b"));
  EXPECT_TRUE(stack().hasBackup("b"));
  // The flag must be down again when pop returns, because a pop that finds it set is refused.
  EXPECT_EQ(0u, stack().flags & QuestStack::kPopping);
  EXPECT_TRUE(stack().push("b"));
  EXPECT_TRUE(stack().commands.empty());
  // A push uses its backup up. A second push of this name would fail the lookup.
  EXPECT_FALSE(stack().hasBackup("b"));
}

TEST_F(QuestStackTest, PopTakesTheCommandsDownToTheNearestScriptPush) {
  // Bottom to top: x and s pushed by scripts, then an event's e1..e3.
  stack().pushCommand("x", "", "", "");
  stack().pushCommand("s", "", "", "");
  // From the top the stack is now e1, e2, e3, s, x. The pop goes down to s and takes it too, and x
  // below stays.
  pushEvent({call("e1"), call("e2"), call("e3")});
  EXPECT_TRUE(stack().pop("b"));
  EXPECT_EQ("x;", topDown(stack().commands));
  ASSERT_EQ(1u, stack().backups.size());
  std::string taken;
  // The entries are kept with the top of the stack first, the order in which the commands would
  // have run.
  for (const QuestStackEntry& e : stack().backups[0].entries) taken += e.call.function + ";";
  EXPECT_EQ("e1;e2;e3;s;", taken);
  // Back in the order they stood.
  stack().pushCommand("y", "", "", "");
  // The backup goes on top of y, which was pushed after the pop, and not back into its old place
  // directly above x.
  EXPECT_TRUE(stack().push("b"));
  EXPECT_EQ("e1;e2;e3;s;y;x;", topDown(stack().commands));
  EXPECT_TRUE(stack().backups.empty());
}

TEST_F(QuestStackTest, PopWithoutAScriptPushEmptiesTheStack) {
  pushEvent({call("e1"), call("e2")});
  // Entries pushed as an event's list do not stop a pop, so it goes on to the bottom.
  EXPECT_TRUE(stack().pop("b"));
  EXPECT_TRUE(stack().commands.empty());
  EXPECT_TRUE(stack().push("b"));
  EXPECT_EQ("e1;e2;", topDown(stack().commands));
}

TEST_F(QuestStackTest, APopOnTopOfAScriptPushTakesOnlyIt) {
  pushEvent({call("e1")});
  stack().pushCommand("s", "", "", "");
  // The script push is the first entry the pop meets and ends it at once, so the event's e1 stays.
  EXPECT_TRUE(stack().pop("b"));
  EXPECT_EQ("e1;", topDown(stack().commands));
}

TEST_F(QuestStackTest, BackupsAreKeptSortedAndAPopReplacesItsName) {
  for (const char* name : {"m", "B", "a", "z"}) {
    pushEvent({call(name)});
    EXPECT_TRUE(stack().pop(name));
  }
  std::string names;
  for (const QuestBackup& b : stack().backups) names += b.name + ",";
  // The order is by character code, so the capital B comes before the small letters.
  EXPECT_EQ("B,a,m,z,", names);
  pushEvent({call("newer")});
  // The name a is taken already. Its backup is replaced and not extended, so the count stays at 4
  // and the push below brings back only newer.
  EXPECT_TRUE(stack().pop("a"));
  EXPECT_EQ(4u, stack().backups.size());
  EXPECT_TRUE(stack().push("a"));
  EXPECT_EQ("newer;", topDown(stack().commands));
}

TEST_F(QuestStackTest, PushOfAnUnknownBackupAndANestedPopAreRefused) {
  EXPECT_FALSE(stack().push("nope"));
  EXPECT_TRUE(log.has(
      "Can't push quest stack function [nope]: backup functions repository lookup failed"));
  pushEvent({call("e1")});
  // Setting the flag by hand puts the stack in the state of a pop that has not finished.
  stack().flags |= QuestStack::kPopping;
  EXPECT_FALSE(stack().pop("b"));
  EXPECT_TRUE(log.has("Can't pop function [b] : Wait until current pop gone done"));
  EXPECT_FALSE(stack().hasBackup("b"));
  // The refused pop leaves the stack as it was and makes no backup, so the commands are not lost.
  EXPECT_EQ("e1;", topDown(stack().commands));
}

TEST_F(QuestStackLogTest, PopAndPushWriteTheirLinesWithQuestLog) {
  // This pop also leaves an empty backup b behind, which makes the next pop of b log that it
  // discards the old one.
  EXPECT_TRUE(stack().pop("b"));
  EXPECT_TRUE(
      log.has("Warning: Can't pop commands [b]: Stack is empty (create zero function backup)"));
  pushEvent({call("e1", "a", "", "c")});
  EXPECT_TRUE(stack().pop("b"));
  EXPECT_TRUE(log.has("Discard old function [b]: Already in backup functions repository"));
  // An empty argument still prints its comma, so e1 with a, nothing and c reads e1(a,,c).
  EXPECT_TRUE(log.has("POP quest function e1(a,,c)"));
  EXPECT_TRUE(stack().push("b"));
  EXPECT_TRUE(log.has("PUSH quest function e1(a,,c)"));
}

TEST_F(QuestStackTest, WithoutQuestLogPopAndPushAreSilent) {
  EXPECT_TRUE(stack().pop("b"));
  pushEvent({call("e1")});
  EXPECT_TRUE(stack().pop("b"));
  EXPECT_TRUE(stack().push("b"));
  EXPECT_TRUE(log.messages().empty());
}

TEST_F(QuestStackTest, TargetsRecordEveryCommandThatRuns) {
  commands({"c1", "c2"});
  EXPECT_TRUE(stack().addTarget("a"));
  // A name that is already a target is refused and the list does not grow, so a command is not
  // recorded twice under one name.
  EXPECT_FALSE(stack().addTarget("a"));
  EXPECT_TRUE(stack().addTarget("B"));
  EXPECT_EQ((std::vector<std::string>{"B", "a"}), stack().targets);
  pushEvent({call("c1"), call("gone"), call("c2")});
  stack().request = 3;
  EXPECT_TRUE(logic->run());
  // Running the commands created a backup under each target's name. The test itself makes no pop.
  for (const char* name : {"a", "B"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(stack().hasBackup(name));
  }
  std::string recorded;
  for (const QuestStackEntry& e : stack().backups[1].entries) recorded += e.call.function + ";";
  // The entry gone is recorded although it has no function, so a recording holds what was taken
  // from the stack and not only what succeeded.
  EXPECT_EQ("c1;gone;c2;", recorded);
  EXPECT_EQ("a", stack().backups[1].name);
  EXPECT_EQ(3u, stack().backups[0].entries.size());
  stack().clearTargets();
  EXPECT_TRUE(stack().targets.empty());
  EXPECT_TRUE(stack().addTarget("a"));
}

TEST_F(QuestStackTest, TheDumpListsTheEntriesFromTheFirst) {
  const std::vector<QuestStackEntry> entries = {entry(1, call("say", "one", "", "three")),
                                                entry(0, call("go"))};
  // The number before the bracket is the place in the list and not the entry's position field: say
  // has position 1 and prints as 0, go has position 0 and prints as 1.
  EXPECT_EQ("0[say(one,,three)]->1[go(,,)]->", QuestStack::dump(entries));
  EXPECT_EQ("", QuestStack::dump({}));
}

TEST_F(QuestStackTest, ReleasedScenesClearTheContextAndKeepThePendingCommands) {
  // The context needs an event and a group first, or the check that they are cleared would pass
  // without proving anything.
  logic->context.events = {event("start", {call("c1")})};
  logic->context.groups.resize(1);
  pushEvent({call("c1")});
  stack().waitStack.push_back(entry(0, call("w")));
  stack().current = entry(1, call("now"), "door", "use");
  stack().request = 3;
  logic->state("main", "door").tag = 7;
  ASSERT_NE(nullptr, g_saveGame);
  g_saveGame->releaseScenes();
  EXPECT_TRUE(logic->context.events.empty());
  EXPECT_TRUE(logic->context.groups.empty());
  // The stacks, the budget and the current command are the quest stack's,
  // not the context's.
  EXPECT_EQ("c1;", topDown(stack().commands));
  EXPECT_EQ("w;", topDown(stack().waitStack));
  EXPECT_EQ("now", stack().current.call.function);
  EXPECT_EQ("door", stack().current.object);
  EXPECT_EQ(3, stack().request);
  // The object states outlive the scenes.
  EXPECT_EQ(7, logic->state("main", "door").tag);
}

// Budgets at and past the ends of their range, as a damaged save or a
// script can leave them: every sum stays within the range.
TEST_F(QuestStackTest, BudgetSumsStayWithinTheirRange) {
  constexpr int32_t kMax = QuestStack::kBudgetMax;
  enum Op { kStep, kWaitOn, kWaitOff };
  struct Case {
    const char* name;
    int32_t request;
    int32_t held;
    bool waiting;
    Op op;
    // The budget and the held budget expected after the call.
    int32_t request2;
    int32_t held2;
  };
  const Case cases[] = {
      {"run while waiting, both 0x70000000", 0x70000000, 0x70000000, true, kStep, 0, kMax},
      {"run while waiting at the top", kMax, kMax, true, kStep, 0, kMax},
      {"run at the top", kMax, 0, false, kStep, kMax, 0},
      {"run from the bottom", -kMax, 0, false, kStep, -kMax + 1, 0},
      {"run from below the bottom", INT32_MIN, 0, false, kStep, -kMax, 0},
      {"wait with held at INT32_MAX", 1, INT32_MAX, false, kWaitOn, 0, kMax},
      {"wait ends with held at INT32_MAX", 1, INT32_MAX, true, kWaitOff, kMax, 0},
      {"wait ends with both at the bottom", -kMax, -kMax, true, kWaitOff, -kMax, 0},
      {"wait adds within the range", 5, 7, false, kWaitOn, 0, 12},
      {"wait ends within the range", 5, 7, true, kWaitOff, 12, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stack().request = c.request;
    stack().held = c.held;
    // The waiting flag has to match the case, since setWait does nothing when it is given the
    // value already set.
    stack().flags = c.waiting ? QuestStack::kWaiting : 0;
    switch (c.op) {
      // A step while waiting moves request into held as well: 0x70000000 twice is 3758096384, more
      // than an int32_t holds, and must end at kMax. From INT32_MIN the result is -kMax and not
      // -kMax + 1, so the unit is added before the sum is cut.
      case kStep: EXPECT_FALSE(stack().step()); break;
      case kWaitOn: stack().setWait(true); break;
      case kWaitOff: stack().setWait(false); break;
    }
    EXPECT_EQ(c.request2, stack().request);
    EXPECT_EQ(c.held2, stack().held);
  }
}

TEST_F(QuestStackTest, AFailedCommandAtTheTopOfTheBudgetKeepsIt) {
  ASSERT_EQ("", host.run("function quest_wait() note('wait') quest.wait = true end"));
  pushEvent({call("gone"), call("wait")});
  // At this value adding a unit back for the failed command would overflow an int32_t, so the
  // failure must leave the budget alone.
  stack().request = INT32_MAX;
  EXPECT_TRUE(logic->run());
  EXPECT_TRUE(log.contains("QUEST CRITICAL ERROR"));
  EXPECT_EQ("wait;", trail());
  // The failed command used nothing and the wait set the whole budget
  // aside, cut to the top of its range.
  EXPECT_EQ(0, stack().request);
  EXPECT_EQ(QuestStack::kBudgetMax, stack().held);
}

TEST_F(QuestStackTest, TheScriptsBudgetIsKeptWithinItsRange) {
  struct Case {
    const char* set;
    int32_t request;
  };
  const Case cases[] = {
      {"2147483647", QuestStack::kBudgetMax},
      {"-2147483648", -QuestStack::kBudgetMax},
      {"1073741823", QuestStack::kBudgetMax},
      {"1073741824", QuestStack::kBudgetMax},
      {"-3", -3},
      {"12", 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    // The value is cut when the script assigns it, since no run or step comes between the
    // assignment and the check.
    ASSERT_EQ("", host.run(std::string("quest.request = ") + c.set));
    EXPECT_EQ(c.request, stack().request);
  }
}

}  // namespace
