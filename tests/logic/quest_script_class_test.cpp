// The script class "Quest" through the global "quest" in the engine's own
// Lua state: the read-only name, the runtime's flag properties, the budget
// and waiting, both overloads of "push" and "test", "top", "begin" of a quest
// the packages lack, the object states, recording targets, and what a quest
// function reads of its command.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/logic/quest_fixture.h"

namespace {

using questtest::action;
using questtest::call;
using questtest::entry;
using questtest::event;
using questtest::group;
using questtest::questCase;
using questtest::topDown;

class QuestScriptClassTest : public QuestTest {
 protected:
  // Runs the Lua text, which leaves its answer in the global "r".
  std::string answerOf(const std::string& lua) {
    // "r" is cleared first, so an answer left by an earlier call can't stand in for this one.
    // `run` gives the error text of the script, which is empty on success.
    EXPECT_EQ("", host.run("r = nil\n" + lua));
    return host.global("r");
  }
};

TEST_F(QuestScriptClassTest, TheGlobalIsTheRuntime) {
  EXPECT_EQ("Quest", answerOf("r = quest:classof()"));
  EXPECT_EQ("main", answerOf("r = quest.name"));
}

TEST_F(QuestScriptClassTest, TheNameCannotBeWritten) {
  EXPECT_EQ("main", answerOf("quest.name = 'other'; r = quest.name"));
  EXPECT_TRUE(log.has("Can't set quest name directly: use setQuest function instead"));
  EXPECT_EQ("main", logic->context.name);
}

TEST_F(QuestScriptClassTest, FlagPropertiesSetTheirBits) {
  struct Case {
    const char* property;
    uint32_t bit;
  };
  const Case cases[] = {{"debug", 2}, {"debug_trace_run", 4}, {"global", 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.property);
    // Setting starts from no bits and clearing from all of them, so a property that touched a bit
    // other than its own would fail one of the two comparisons.
    logic->flags = 0;
    const std::string p = std::string("quest.") + c.property;
    EXPECT_EQ("true", answerOf(p + " = true; r = " + p));
    EXPECT_EQ(c.bit, logic->flags);
    logic->flags = 0xffffffffu;
    EXPECT_EQ("false", answerOf(p + " = false; r = " + p));
    EXPECT_EQ(~c.bit, logic->flags);
  }
}

TEST_F(QuestScriptClassTest, RequestIsTheBudgetAndRunAddsOneAndAnswersFalse) {
  commands({"c1"});
  logic->stack.pushList({call("c1")}, "", "start");
  EXPECT_EQ("4", answerOf("quest.request = 4; r = quest.request"));
  EXPECT_EQ(4, logic->stack.request);
  logic->stack.request = 0;
  // Called from a script, `run` executes nothing: it raises the request from 0 to 1 and answers
  // false. The command runs only in the runtime's own `run()` below.
  EXPECT_EQ("false", answerOf("r = quest:run()"));
  EXPECT_EQ(1, logic->stack.request);
  EXPECT_TRUE(logic->run());
  EXPECT_EQ("c1;", trail());
}

TEST_F(QuestScriptClassTest, WaitReadsAndSetsTheWaitingFlag) {
  logic->stack.pushList({call("c1")}, "", "start");
  EXPECT_EQ("true", answerOf("quest.wait = true; r = quest.wait"));
  EXPECT_TRUE(logic->stack.waiting());
  EXPECT_TRUE(log.contains("##quest_wait=true"));
  // Setting the property does more than change a flag: the command is found on the wait stack
  // while waiting and on the command stack again afterwards.
  EXPECT_EQ(1u, logic->stack.waitStack.size());
  EXPECT_EQ("false", answerOf("quest.wait = false; r = quest.wait"));
  EXPECT_FALSE(logic->stack.waiting());
  EXPECT_EQ(1u, logic->stack.commands.size());
}

TEST_F(QuestScriptClassTest, PushAndTestAreOverloadedByTheirArguments) {
  // The two forms of `test` answer in opposite senses. Without an argument, true means that the
  // stack is empty; with a name, true means that a backup of that name exists.
  EXPECT_EQ("true", answerOf("r = quest:test()"));
  EXPECT_EQ("true", answerOf("r = quest:push('f', 'a', 'b', 'c')"));
  EXPECT_EQ("false", answerOf("r = quest:test()"));
  ASSERT_EQ(1u, logic->stack.commands.size());
  const QuestStackEntry& pushed = logic->stack.commands[0];
  EXPECT_EQ("f", pushed.call.function);
  EXPECT_EQ("a", pushed.call.args[0]);
  EXPECT_EQ("b", pushed.call.args[1]);
  EXPECT_EQ("c", pushed.call.args[2]);
  EXPECT_EQ(0, pushed.position);

  EXPECT_EQ("false", answerOf("r = quest:test('bk')"));
  // `pop` moves the commands into the backup "bk" and leaves the stack empty. `push` with one name
  // brings them back and uses the backup up, so the second one fails. `push` with four arguments
  // adds a command instead.
  EXPECT_EQ("true", answerOf("r = quest:pop('bk')"));
  EXPECT_EQ("true", answerOf("r = quest:test('bk')"));
  EXPECT_EQ("true", answerOf("r = quest:test()"));
  EXPECT_EQ("true", answerOf("r = quest:push('bk')"));
  EXPECT_EQ("f;", topDown(logic->stack.commands));
  EXPECT_EQ("false", answerOf("r = quest:test('bk')"));
  EXPECT_EQ("false", answerOf("r = quest:push('bk')"));
  EXPECT_TRUE(log.has(
      "Can't push quest stack function [bk]: backup functions repository lookup failed"));
}

TEST_F(QuestScriptClassTest, TopCountsTheStackAndPlacesTheNextPush) {
  logic->stack.pushList({call("c1"), call("c2")}, "", "start");
  EXPECT_EQ("2", answerOf("r = quest.top"));
  // Reading `top` gives the number of commands, but writing it sets the place of the next push,
  // counted from the bottom. The place serves one push only: "f" goes below everything, and "g"
  // lands on top again.
  ASSERT_EQ("", host.run("quest.top = 0; quest:push('f', '', '', '')\n"
                         "quest:push('g', '', '', '')"));
  EXPECT_EQ("g;c1;c2;f;", topDown(logic->stack.commands));
  EXPECT_EQ("4", answerOf("r = quest.top"));
}

TEST_F(QuestScriptClassTest, BeginOfAnUnknownQuestFailsButClearsTheBackupsAndKeepsTheStacks) {
  logic->context.events = {event("start", {call("c1")})};
  logic->stack.pushList({call("c1")}, "", "start");
  // The pop puts "c1" into a backup, so that there is one to lose, and "c2" then becomes the only
  // command on the stack. The failed `begin` clears the backups and events but leaves both stacks
  // and the selected name.
  logic->stack.pop("bk");
  logic->stack.pushList({call("c2")}, "", "start");
  logic->stack.waitStack.push_back(entry(0, call("w")));
  EXPECT_EQ("false", answerOf("r = quest:begin('lost')"));
  EXPECT_TRUE(log.has("Can't create quest context with name [lost]: NOT found"));
  EXPECT_TRUE(log.has("Can't select quest [lost]: Quest NOT found"));
  EXPECT_EQ("main", answerOf("r = quest.name"));
  EXPECT_TRUE(logic->context.events.empty());
  EXPECT_TRUE(logic->stack.backups.empty());
  EXPECT_EQ("c2;", topDown(logic->stack.commands));
  EXPECT_EQ(1u, logic->stack.waitStack.size());
  // The quest's state table is made.
  ASSERT_EQ(1u, logic->tables.size());
  EXPECT_EQ("lost", logic->tables[0].quest);
}

TEST_F(QuestScriptClassTest, EventsAndActionsReachTheRuntime) {
  logic->context.events = {event("start", {call("c1")})};
  logic->context.groups = {
      group({"door"}, {action("use", {questCase("c", {}, {call("go")})})})};
  EXPECT_EQ("true", answerOf("r = quest:event('start')"));
  EXPECT_EQ("false", answerOf("r = quest:event('nope')"));
  EXPECT_EQ("true", answerOf("r = quest:action('door', 'use')"));
  EXPECT_EQ("false", answerOf("r = quest:try_action('ghost', 'use')"));
  EXPECT_EQ("true", answerOf("r = quest:init('use')"));
  EXPECT_EQ("true", answerOf("r = quest:recall('use')"));
  EXPECT_EQ("false", answerOf("r = quest:recall('kick')"));
  // The event came first, so its "c1" lies at the bottom. The three "go" above it belong to
  // `action`, `init` and `recall`, which each found "use" on the door. The calls that answered
  // false pushed nothing.
  EXPECT_EQ("go;go;go;c1;", topDown(logic->stack.commands));
}

TEST_F(QuestScriptClassTest, ObjectStatesThroughTheClass) {
  struct Case {
    const char* lua;
    const char* answer;
  };
  // The rows share one runtime, so their order counts. Reading a value of an unknown object makes
  // its record with start values, which is why each fresh read uses its own name, while `defined`
  // only looks. A mode of 70 characters is cut to 63, the longest that a saved game accepts. Names
  // are case-sensitive.
  const Case cases[] = {
      {"quest:setState('q', 'o', 5); r = quest:getState('q', 'o')", "5"},
      {"quest:setTag('q', 'o', -3); r = quest:getTag('q', 'o')", "-3"},
      {"quest:setAction('q', 'o', 2); r = quest:getAction('q', 'o')", "2"},
      {"r = quest:getAction('q', 'fresh')", "-1"},
      {"r = quest:getState('q', 'fresh2')", "0"},
      {"r = quest:getMode('q', 'fresh3')", ""},
      {"quest:setMode('q', 'o', 'open'); r = quest:getMode('q', 'o')", "open"},
      {"quest:setMode('q', 'o', string.rep('m', 70)); r = #quest:getMode('q', 'o')", "63"},
      {"quest:setNumber('q', 'o', 1, 2.5); r = quest:getNumber('q', 'o', 1)", "2.5"},
      {"r = quest:getNumber('q', 'o', 0)", "0"},
      {"r = quest:defined('q', 'new')", "false"},
      {"quest:getTag('q', 'new'); r = quest:defined('q', 'new')", "true"},
      {"r = quest:defined('Q', 'o')", "false"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lua);
    EXPECT_EQ(c.answer, answerOf(c.lua));
  }
  // The later rows changed other fields of the same record, and the state and tag set first must
  // still be there.
  EXPECT_EQ(5, logic->state("q", "o").state);
  EXPECT_EQ(-3, logic->state("q", "o").tag);
  EXPECT_TRUE(log.messages().empty());
}

TEST_F(QuestScriptClassTest, AnInvalidNumberIndexAnswersZeroWithItsError) {
  // The three numbers have the indexes 0 to 2, so 2 is the last valid one, and 3 and -1 lie just
  // outside. The 7 read back at the end shows that the refused calls left it alone.
  ASSERT_EQ("", host.run("quest:setNumber('q', 'o', 2, 7)"));
  EXPECT_EQ("0", answerOf("r = quest:getNumber('q', 'o', 3)"));
  EXPECT_TRUE(log.has("Can't get quest number: Invalid number index [3] for quest [q] object [o]"));
  ASSERT_EQ("", host.run("quest:setNumber('q', 'o', -1, 7)"));
  EXPECT_TRUE(
      log.has("Can't set quest number: Invalid number index [-1] for quest [q] object [o]"));
  EXPECT_EQ("7", answerOf("r = quest:getNumber('q', 'o', 2)"));
}

TEST_F(QuestScriptClassTest, AddTargetAnswersWhetherTheNameWasAdded) {
  EXPECT_EQ("true", answerOf("r = quest:add_target('a')"));
  EXPECT_EQ("false", answerOf("r = quest:add_target('a')"));
  // The list must forget its names completely. If "a" were still known, adding it again would
  // answer false as a duplicate.
  ASSERT_EQ("", host.run("quest:clear_target()"));
  EXPECT_TRUE(logic->stack.targets.empty());
  EXPECT_EQ("true", answerOf("r = quest:add_target('a')"));
}

TEST_F(QuestScriptClassTest, AQuestFunctionReadsItsCommand) {
  // The runtime isn't "global" here, so the command "show" calls the function `quest_show`
  // directly, without `quest_cmd`.
  ASSERT_EQ("", host.run(
                    "function describe() return quest.object .. '|' .. quest.module .. '|' .."
                    " quest.arg1 .. '|' .. quest.arg2 .. '|' .. quest.arg3 end\n"
                    "function quest_show() note(describe()) end\n"
                    "function quest_probe() note('probe') return true end\n"
                    "function quest_ask() quest:action('door', 'use'); note(describe()) end\n"));
  // The last element of the vector is the top of the stack, so "show" runs before "ask". The
  // request of 2 set below covers both.
  logic->stack.commands = {entry(0, call("ask", "x", "", "", "m1"), "gate", "look"),
                           entry(1, call("show", "a", "", "c", "hud"), "door", "open")};
  logic->context.groups = {group(
      {"door"},
      {action("use", {questCase("c", {{call("probe", "p1", "p2", "", "m2")}}, {call("go")})})})};
  logic->stack.request = 2;
  EXPECT_TRUE(logic->run());
  // The second command saw the last rule test that its action made.
  EXPECT_EQ("door|hud|a||c;probe;door|m2|p1|p2|;", trail());
  // An event's command has no object.
  clearTrail();
  logic->stack.commands = {entry(1, call("show", "", "", ""), "", "start")};
  logic->stack.request = 1;
  EXPECT_TRUE(logic->run());
  // Five empty strings joined by four bars. Concatenating nil is an error in Lua, so the missing
  // object and module must be empty strings.
  EXPECT_EQ("||||;", trail());
}

}  // namespace
