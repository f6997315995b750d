// The quest logic: events pushing their calls so that the first runs first,
// rule lines as alternatives of conditions, the action variants of an
// object's mode, the groups from the last to the first with their error
// lines, the object states and numbers, trace lines, and the action field on
// a model's action points in the current scene.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logic/quest_logic.h"
#include "objects/model.h"
#include "tests/logic/quest_fixture.h"
#include "tests/world/pose_world_fixture.h"
#include "world/pose_objects.h"

namespace {

using questtest::action;
using questtest::call;
using questtest::event;
using questtest::group;
using questtest::questCase;
using questtest::topDown;

// An event's calls go onto the stack in reverse, because the last element of `commands` is the top
// and runs first. Positions still count from 1 in the order the event lists its calls. With three
// calls, c1 is stack[2] at position 1 and c3 is stack[0] at position 3, which is why the loop
// reads stack[2 - i].
TEST_F(QuestTest, AnEventPushesItsCallsSoThatTheFirstRunsFirst) {
  commands({"c1", "c2", "c3"});
  logic->context.events = {event("start", {call("c1"), call("c2"), call("c3")})};
  ASSERT_TRUE(logic->event("start"));
  const std::vector<QuestStackEntry>& stack = logic->stack.commands;
  ASSERT_EQ(3u, stack.size());
  EXPECT_EQ("c1;c2;c3;", topDown(stack));
  for (size_t i = 0; i < 3; ++i) {
    const QuestStackEntry& e = stack[2 - i];
    EXPECT_EQ(int32_t(i + 1), e.position) << e.call.function;
    EXPECT_EQ("", e.object);
    EXPECT_EQ("start", e.source);
  }
  // Nothing runs until the budget allows.
  EXPECT_EQ("", trail());
  // `request` is the budget of commands for run(). Three is exactly the number on the stack, so
  // one run() empties it.
  logic->stack.request = 3;
  EXPECT_TRUE(logic->run());
  EXPECT_EQ("c1;c2;c3;", trail());
}

// Event names need not be unique. The search stops at the first match in list order, so the calls
// of a later event with the same name are not pushed.
TEST_F(QuestTest, TheFirstEventOfTheNameIsFired) {
  logic->context.events = {event("start", {call("first")}), event("start", {call("second")})};
  ASSERT_TRUE(logic->event("start"));
  EXPECT_EQ("first;", topDown(logic->stack.commands));
}

// The quest in the message is context.name, which the fixture's SetUp sets to "main".
TEST_F(QuestTest, AnUnknownEventIsReportedAndPushesNothing) {
  logic->context.events = {event("start", {call("c1")})};
  EXPECT_FALSE(logic->event("stop"));
  EXPECT_TRUE(log.has("Q: Error: Unknown event [stop] in quest [main]."));
  EXPECT_TRUE(logic->stack.commands.empty());
}

// One case whose rule lines are [A and B] or [C] and whose command is "go".
TEST_F(QuestTest, RuleLinesAreAlternativesOfConditions) {
  struct Case {
    bool a, b, c;
    const char* tested;
    bool pushed;
    const char* lastTest;  // the current command afterwards
  };
  // The conditions of a line are tested from left to right and the line is given up at the first
  // that fails; then the next line is tried. With A true, B false and C true, the first line fails
  // at B and [C] passes, so the trail is "A;B;C;" and go is pushed. With A false, B is not called
  // at all, which leaves "A;C;". Once a line passes, the rest are skipped, so C is missing from
  // the trail of the first row.
  const Case cases[] = {
      {true, true, false, "A;B;", true, "B"},
      {true, false, true, "A;B;C;", true, "C"},
      {false, true, true, "A;C;", true, "C"},
      {false, false, false, "A;C;", false, "C"},
      {true, false, false, "A;B;C;", false, "C"},
  };
  logic->context.groups = {
      group({"door"}, {action("use", {questCase("guarded", {{call("A"), call("B")}, {call("C")}},
                                                {call("go")})})})};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("A ") + (c.a ? "1" : "0") + " B " + (c.b ? "1" : "0") + " C " +
                 (c.c ? "1" : "0"));
    // Defining the Lua function again replaces the one from the previous row, so each row sets all
    // three answers afresh.
    answer("A", c.a);
    answer("B", c.b);
    answer("C", c.c);
    // The trail and the stack both outlive a row. A "go" left from a passing row would make a
    // failing one look as if it had pushed its command.
    clearTrail();
    logic->stack.commands.clear();
    // A case that fails pushes nothing and the action still succeeds.
    EXPECT_TRUE(logic->action("door", "use"));
    EXPECT_EQ(c.tested, trail());
    EXPECT_EQ(c.pushed ? "go;" : "", topDown(logic->stack.commands));
    // `current` holds the last call that was evaluated, here a rule test and not the pushed
    // command. A test has position 0, which tells it from the commands of a list, whose positions
    // start at 1, but it carries the object and action names just as they do.
    const QuestStackEntry& current = logic->stack.current;
    EXPECT_EQ(c.lastTest, current.call.function);
    EXPECT_EQ(0, current.position);
    EXPECT_EQ("door", current.object);
    EXPECT_EQ("use", current.source);
  }
}

TEST_F(QuestTest, CasesAreTriedInOrderAndEmptyRulesPass) {
  answer("no", false);
  struct Case {
    const char* name;
    std::vector<QuestCase> cases;
    const char* pushed;
  };
  // Two kinds of empty rule pass: a case without lines, and a line without conditions. An empty
  // line counts as an alternative of its own, so in {{no}, {}} the first line fails, the second
  // passes and "one" is pushed. The search ends at the first case that passes, so in "no lines"
  // the command "two" is left out. An action without cases succeeds and pushes nothing.
  const Case cases[] = {
      {"no lines", {questCase("a", {}, {call("one")}), questCase("b", {}, {call("two")})}, "one;"},
      {"an empty line", {questCase("a", {{}}, {call("one")})}, "one;"},
      {"the first fails",
       {questCase("a", {{call("no")}}, {call("one")}), questCase("b", {}, {call("two")})},
       "two;"},
      {"a failing line then an empty one",
       {questCase("a", {{call("no")}, {}}, {call("one")})},
       "one;"},
      {"no case", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    logic->context.groups = {group({"door"}, {action("use", c.cases)})};
    logic->stack.commands.clear();
    EXPECT_TRUE(logic->action("door", "use"));
    EXPECT_EQ(c.pushed, topDown(logic->stack.commands));
  }
}

// The call is stored with its arguments, and each entry also records where it came from: the
// object in `object` and the action name in `source`. For commands pushed by an event, `object` is
// empty and `source` is the event's name.
TEST_F(QuestTest, ACaseIsPushedWithItsObjectActionAndPositions) {
  logic->context.groups = {group(
      {"door"}, {action("use", {questCase("open", {}, {call("first", "x"), call("second")})})})};
  ASSERT_TRUE(logic->action("door", "use"));
  const std::vector<QuestStackEntry>& stack = logic->stack.commands;
  ASSERT_EQ(2u, stack.size());
  EXPECT_EQ("first", stack[1].call.function);
  EXPECT_EQ("x", stack[1].call.args[0]);
  EXPECT_EQ(1, stack[1].position);
  EXPECT_EQ(2, stack[0].position);
  for (const QuestStackEntry& e : stack) {
    EXPECT_EQ("door", e.object);
    EXPECT_EQ("use", e.source);
  }
}

TEST_F(QuestTest, TheObjectsModeSelectsTheActionVariant) {
  struct Case {
    const char* mode;
    std::vector<const char*> actions;  // byte order
    const char* chosen;
  };
  // The variant looked for is the action name, "=" and the object's mode; the plain name is the
  // fallback. Mode "open" turns "use" into "use=open", while "shut" finds no "use=shut" and takes
  // "use". An empty mode still looks for a variant, namely "use=", before it falls back. A variant
  // can also stand alone, without a plain action beside it, as the last row shows.
  const Case cases[] = {
      {"open", {"use", "use=open"}, "use=open"},
      {"open", {"use"}, "use"},
      {"shut", {"use", "use=open"}, "use"},
      {"", {"use", "use="}, "use="},
      {"", {"use", "use=open"}, "use"},
      {"open", {"use=open"}, "use=open"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("mode [") + c.mode + "] chooses " + c.chosen);
    std::vector<QuestAction> actions;
    for (const char* name : c.actions) {
      actions.push_back(action(name, {questCase("c", {}, {call("go")})}));
    }
    logic->context.groups = {group({"door"}, actions)};
    // state() returns a reference into the stored record and makes the record if there is none.
    // The mode stays set from row to row, so it must be written each time, even when it is empty.
    logic->state("main", "door").mode = c.mode;
    logic->stack.commands.clear();
    EXPECT_TRUE(logic->action("door", "use"));
    ASSERT_EQ(1u, logic->stack.commands.size());
    // `source` keeps the full name of the variant, not the name that was asked for, so it shows
    // which one was chosen.
    EXPECT_EQ(c.chosen, logic->stack.commands[0].source);
  }
}

// The mode is read from the record of the selected quest, context.name, here "main". Records are
// kept per quest, so "door" in "other" is a separate record and its "open" does not select
// "use=open".
TEST_F(QuestTest, TheModeOfAnotherQuestsRecordDoesNotCount) {
  logic->context.groups = {
      group({"door"}, {action("use", {questCase("c", {}, {call("plain")})}),
                       action("use=open", {questCase("c", {}, {call("variant")})})})};
  logic->state("other", "door").mode = "open";
  EXPECT_TRUE(logic->action("door", "use"));
  EXPECT_EQ("plain;", topDown(logic->stack.commands));
}

TEST_F(QuestTest, AnUnlistedObjectFailsSilentlyInTryActionAndLoudlyInAction) {
  logic->context.groups = {group({"door"}, {action("use", {questCase("c", {}, {call("go")})})})};
  // tryAction() comes first because the log is not cleared in between: it must still be empty
  // before action() adds its error.
  EXPECT_FALSE(logic->tryAction("ghost", "use"));
  EXPECT_TRUE(log.messages().empty());
  EXPECT_FALSE(logic->action("ghost", "use"));
  EXPECT_TRUE(log.has("Q: Error:  Unknown object [ghost] in quest [main]."));
  EXPECT_TRUE(logic->stack.commands.empty());
  // tryAction of a listed object runs it.
  EXPECT_TRUE(logic->tryAction("door", "use"));
  EXPECT_EQ("go;", topDown(logic->stack.commands));
}

TEST_F(QuestTest, AnUnknownActionOfAListedObjectListsTheGroupsActions) {
  logic->context.groups = {group({"door"}, {action("open", {}), action("use", {})})};
  EXPECT_FALSE(logic->action("door", "kick"));
  // Each listing line gives the index and the count, then the name aligned to the right in 30
  // columns: "open" follows 26 spaces and "use" follows 27. The closing "Unknown object" line
  // appears whenever action() finds nothing to run, so it comes here too although "door" is
  // listed.
  const std::vector<std::string> expected = {
      "ERROR: Unknown quest action [kick] for object [door]. Possible actions is:",
      "0/2)\t\t" + std::string(26, ' ') + "open",
      "1/2)\t\t" + std::string(27, ' ') + "use",
      "Q: Error:  Unknown object [door] in quest [main].",
  };
  EXPECT_EQ(expected, log.texts());
  // Without messages in tryAction.
  log.clear();
  EXPECT_FALSE(logic->tryAction("door", "kick"));
  EXPECT_TRUE(log.messages().empty());
}

// initAll() reports a missing action and recallAll() does not, though both return false. The
// search goes on after an object fails, so a group of two objects writes the whole listing twice.
// The closing line then names an empty object, since none was asked for.
TEST_F(QuestTest, InitOfAnUnknownActionListsTheObjectsAndRecallStaysSilent) {
  logic->context.groups = {group({"a", "b"}, {action("use", {})})};
  EXPECT_FALSE(logic->recallAll("kick"));
  EXPECT_TRUE(log.messages().empty());
  EXPECT_FALSE(logic->initAll("kick"));
  // The listing comes once per object of the group that lacks the action.
  const std::vector<std::string> listing = {
      "ERROR: Unknown quest action [kick] for objects:",
      "0/2)\t\t" + std::string(29, ' ') + "a",
      "1/2)\t\t" + std::string(29, ' ') + "b",
      "Possible actions is:",
      "0/1)\t\t" + std::string(27, ' ') + "use",
  };
  std::vector<std::string> expected = listing;
  expected.insert(expected.end(), listing.begin(), listing.end());
  expected.push_back("Q: Error:  Unknown object [] in quest [main].");
  EXPECT_EQ(expected, log.texts());
}

// The search starts at the last group, so a later group takes precedence over an earlier one that
// lists the same object. For "door" the second group succeeds and the first is not reached.
TEST_F(QuestTest, ActionsVisitTheGroupsFromTheLastToTheFirst) {
  logic->context.groups = {
      group({"door"}, {action("use", {questCase("c", {}, {call("first")})})}),
      group({"door", "gate"}, {action("use", {questCase("c", {}, {call("second")})})}),
  };
  // With an object the first success ends the search.
  EXPECT_TRUE(logic->action("door", "use"));
  EXPECT_EQ("second;", topDown(logic->stack.commands));
  // Without one every group and every object of it is visited, in order.
  logic->stack.commands.clear();
  EXPECT_TRUE(logic->recallAll("use"));
  const std::vector<QuestStackEntry>& stack = logic->stack.commands;
  // Three entries come from two objects in the last group and one in the first. Within a group the
  // objects go forward: door, then gate. As the top of the stack runs first, the entry pushed
  // last, "first" for door, would be the first to run.
  ASSERT_EQ(3u, stack.size());
  EXPECT_EQ("second", stack[0].call.function);
  EXPECT_EQ("door", stack[0].object);
  EXPECT_EQ("second", stack[1].call.function);
  EXPECT_EQ("gate", stack[1].object);
  EXPECT_EQ("first", stack[2].call.function);
  EXPECT_EQ("door", stack[2].object);
  logic->stack.commands.clear();
  EXPECT_TRUE(logic->initAll("use"));
  EXPECT_EQ(3u, logic->stack.commands.size());
  EXPECT_TRUE(log.messages().empty());
}

// The last group is visited first and has no "use", but the search goes on to the group before it.
// One success is enough for a true result and suppresses the closing "Unknown object" line.
TEST_F(QuestTest, AGroupThatLacksTheActionDoesNotSpoilAnother) {
  logic->context.groups = {
      group({"door"}, {action("use", {questCase("c", {}, {call("go")})})}),
      group({"door"}, {action("open", {})}),
  };
  EXPECT_TRUE(logic->action("door", "use"));
  EXPECT_EQ("go;", topDown(logic->stack.commands));
  EXPECT_FALSE(log.contains("Unknown object"));
}

// state() creates what it does not find, while isDefined() leaves the tables as they are. The
// checks before the first state() call therefore have to come first. A new record's `action` is
// -1, not 0 like `state` and `tag`.
TEST_F(QuestTest, GettingAStateMakesTheRecordWithItsDefaults) {
  EXPECT_FALSE(logic->isDefined("main", "door"));
  EXPECT_TRUE(logic->tables.empty());
  const QuestObjectState& fresh = logic->state("main", "door");
  EXPECT_EQ(0, fresh.state);
  EXPECT_EQ(0, fresh.tag);
  EXPECT_EQ(-1, fresh.action);
  EXPECT_EQ("", fresh.mode);
  EXPECT_EQ(0.0f, fresh.numbers[0]);
  EXPECT_TRUE(logic->isDefined("main", "door"));
  // "defined" only looks.
  EXPECT_FALSE(logic->isDefined("main", "gate"));
  EXPECT_FALSE(logic->isDefined("other", "door"));
  // The questions about "gate" and "other" have added nothing: there is still one table with one
  // record.
  ASSERT_EQ(1u, logic->tables.size());
  EXPECT_EQ(1u, logic->tables[0].records.size());
  // Names compare exactly.
  EXPECT_FALSE(logic->isDefined("Main", "door"));
  EXPECT_FALSE(logic->isDefined("main", "Door"));
}

TEST_F(QuestTest, TablesAndRecordsStaySortedByteWise) {
  // Names sort by byte value, so capitals precede small letters and a name precedes its own
  // extensions: "Lamp", "lamp", "lamp:a". With "B" first, the table of quest "a" has index 1. Its
  // record "x" comes from this first loop.
  for (const char* quest : {"b", "a", "B", "c"}) logic->state(quest, "x");
  for (const char* object : {"lamp:z", "lamp", "Lamp", "lamp:a"}) logic->state("a", object);
  std::string quests, objects;
  for (const QuestStateTable& t : logic->tables) quests += t.quest + ",";
  for (const QuestObjectState& r : logic->tables[1].records) objects += r.object + ",";
  EXPECT_EQ("B,a,b,c,", quests);
  EXPECT_EQ("Lamp,lamp,lamp:a,lamp:z,x,", objects);
}

// The valid indexes are 0 to 2. A refused set writes an error and changes no number, and a refused
// get writes its own error and returns 0. After the three bad indexes, place 2 still holds 1.5 and
// no 9 has landed in the others.
TEST_F(QuestTest, NumbersOutsideTheirThreePlacesAreRefused) {
  logic->setNumber("main", "door", 2, 1.5f);
  EXPECT_EQ(1.5f, logic->getNumber("main", "door", 2));
  for (int32_t index : {3, -1, 1000}) {
    SCOPED_TRACE(index);
    log.clear();
    logic->setNumber("main", "door", index, 9.0f);
    EXPECT_TRUE(log.has("Can't set quest number: Invalid number index [" + std::to_string(index) +
                        "] for quest [main] object [door]"));
    EXPECT_EQ(0.0f, logic->getNumber("main", "door", index));
    EXPECT_TRUE(log.has("Can't get quest number: Invalid number index [" + std::to_string(index) +
                        "] for quest [main] object [door]"));
  }
  const QuestObjectState& record = logic->state("main", "door");
  EXPECT_EQ(0.0f, record.numbers[0]);
  EXPECT_EQ(0.0f, record.numbers[1]);
  EXPECT_EQ(1.5f, record.numbers[2]);
}

// An object name keeps its first 127 characters. A longer one is shortened without being refused,
// so the record exists under the cut name.
TEST_F(QuestTest, LongNamesAreCutToTheirFields) {
  const std::string object(140, 'o');
  logic->state("main", object.c_str());
  ASSERT_EQ(1u, logic->tables.size());
  EXPECT_EQ(std::string(127, 'o'), logic->tables[0].records[0].object);
}

// Tracing needs two things at once: the kDebug flag of the quest logic and the quest_log switch of
// the host. This fixture starts the host with no switches, so the flag alone writes nothing.
TEST_F(QuestTest, WithoutDebugThereAreNoTraceLines) {
  commands({"c1"});
  logic->context.events = {event("start", {call("c1")})};
  logic->flags = QuestLogic::kDebug;  // the quest_log switch is off
  ASSERT_TRUE(logic->event("start"));
  logic->stack.request = 1;
  ASSERT_TRUE(logic->run());
  EXPECT_FALSE(log.contains("Call quest event"));
  EXPECT_FALSE(log.contains("QCall>"));
}

TEST_F(QuestLogTest, DebugWritesTheTraceLines) {
  commands({"c1"});
  answer("ok", true);
  logic->context.events = {event("start", {call("c1", "a", "", "c")})};
  logic->context.groups = {
      group({"door"}, {action("use", {questCase("fine", {{call("ok")}}, {call("c1")})})})};
  // quest_log alone does not trace.
  ASSERT_TRUE(logic->event("start"));
  EXPECT_FALSE(log.contains("Call quest event"));
  // The event is now fired a second time, so two c1 commands are waiting. The two runs below, each
  // with a budget of 1, take one apiece.
  logic->flags = QuestLogic::kDebug;
  log.clear();
  ASSERT_TRUE(logic->event("start"));
  EXPECT_TRUE(log.has("Call quest event [start]"));
  EXPECT_TRUE(log.has("QEVENT> main:start()"));
  logic->stack.request = 1;
  ASSERT_TRUE(logic->run());
  // The arguments are printed with commas between them, and an empty one keeps its place: "a", ""
  // and "c" become (a,,c).
  EXPECT_TRUE(log.has("QCall> c1(a,,c)=FALSE"));
  logic->flags |= QuestLogic::kGlobal;
  // With kGlobal set, commands go through the Lua function quest_cmd, so it has to be defined
  // before the next run().
  ASSERT_EQ("", host.run("function quest_cmd(name) note('cmd ' .. name) end"));
  logic->stack.request = 1;
  ASSERT_TRUE(logic->run());
  EXPECT_TRUE(log.has("QGlobalCall> c1(a,,c)=FALSE"));
  log.clear();
  ASSERT_TRUE(logic->action("door", "use"));
  EXPECT_TRUE(log.has("Recall action [use] for object [door]"));
  EXPECT_TRUE(log.has("----------------------------- OBJECT [door] ---------Call action [use]"));
  EXPECT_TRUE(log.has("USE RULE [OR] line 0 in [fine]0 case"));
  EXPECT_TRUE(log.has("ACTION [use] ->CASE [fine]0"));
  EXPECT_TRUE(log.has("RUN CASE [fine]"));
  // recallAll() writes "Do action ... for all possible objects", while "Recall action ... for all
  // objects" belongs to initAll(). The wording does not follow the method names, so take care when
  // searching a log.
  log.clear();
  logic->recallAll("use");
  EXPECT_TRUE(log.has("Do action [use] for all possible objects"));
  logic->initAll("use");
  EXPECT_TRUE(log.has("Recall action [use] for all objects"));
  // The stack and the budget are reset so that the numbers in the next lines are known. The first
  // step reports the one pushed command as still on the stack; by the second it is gone, and the
  // last field shows "wait".
  logic->stack.commands.clear();
  logic->stack.request = 0;
  logic->stack.pushCommand("c1", "", "", "");
  logic->stack.step();
  EXPECT_TRUE(log.has("Q:run(0 cmds, 1 commands on stack, );"));
  logic->stack.setWait(true);
  logic->stack.step();
  EXPECT_TRUE(log.has("Q:run(0 cmds, 0 commands on stack, wait);"));
}

// In global mode quest_cmd is called in place of the command's own function and receives the full
// Lua name, "quest_say". The trail has no "say;", so quest_say itself did not run. The flag is set
// after the push, which shows that the route is chosen when the command runs.
TEST_F(QuestTest, AGlobalRuntimeRunsCommandsThroughQuestCmd) {
  commands({"say"});
  ASSERT_EQ("", host.run("function quest_cmd(name) note('cmd ' .. name) end"));
  logic->stack.pushList({call("say")}, "", "start");
  logic->flags = QuestLogic::kGlobal;
  logic->stack.request = 1;
  ASSERT_TRUE(logic->run());
  EXPECT_EQ("cmd quest_say;", trail());
}

TEST_F(QuestTest, AQuestCallTestsAndRunsItsScriptFunction) {
  answer("yes", true);
  answer("no", false);
  commands({"say"});
  struct Case {
    const char* function;
    bool test;
    bool result;
    const char* trail;
  };
  // A test returns what the Lua function answers. A command succeeds when its function runs,
  // whatever it returns: "say" returns nothing and still gives true. A missing function gives
  // false in both uses.
  const Case cases[] = {
      {"yes", true, true, "yes;"},
      {"no", true, false, "no;"},
      {"missing", true, false, ""},
      {"say", false, true, "say;"},
      {"missing", false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.function);
    clearTrail();
    EXPECT_EQ(c.result, logic->callScript(call(c.function), c.test, false));
    EXPECT_EQ(c.trail, trail());
  }
  // While the engine is disabled every call succeeds without running.
  host.engine().setDisabled(true);
  EXPECT_TRUE(logic->callScript(call("missing"), true, false));
  EXPECT_TRUE(logic->callScript(call("missing"), false, false));
  EXPECT_TRUE(logic->callScript(call("no"), true, false));
  host.engine().setDisabled(false);
  EXPECT_EQ("", trail());
}

// The action field on the action points "open" and "switch" of models of
// the package's "crate" in the current scene.
class QuestStatesSceneTest : public PoseWorldTest {
 protected:
  // The action items are added to the crate before writePackage(), so that the package is written
  // with them. context.name is not set here; a test that depends on the selected quest sets it
  // itself.
  QuestStatesSceneTest() {
    for (const char* name : {"open", "switch"}) {
      ModelActionItemData item;
      item.name = name;
      item.action2parent = Matrix34(1.0f);
      item.size = Vector3(0.1f, 0.1f, 0.1f);
      crate->actionItems.push_back(item);
    }
    writePackage("");
    logic = g_questLogic;
  }
  // This body runs before the members and the base fixture are destroyed, so each pose is released
  // while it and the world still exist.
  ~QuestStatesSceneTest() override {
    for (auto& pose : poses) pose->release();
  }

  // The fixture owns the pose, and the caller gets a pointer to the model found by name. Callers
  // check it for null, because a failed create() is noted by EXPECT_TRUE without ending the test;
  // ASSERT_TRUE cannot be used in a function that returns a value.
  Model* place(const char* name) {
    poses.push_back(pose_world::modelPose(name, "crate", Matrix34(1.0f)));
    EXPECT_TRUE(poses.back()->create(0));
    return model(name);
  }
  // "open" and "switch", each "1" when enabled.
  static std::string enabled(Model& m) {
    // The points are written in the order of `entries`, and the expected strings rely on "open"
    // coming before "switch".
    std::string out;
    for (const ModelActionPoint& point : m.actionPoints.entries) {
      out += std::string(point.name) + (point.enabled() ? "=1 " : "=0 ");
    }
    return out;
  }

  QuestLogic* logic = nullptr;
  std::vector<std::unique_ptr<ZelkPose_Model>> poses;
};

TEST_F(QuestStatesSceneTest, SetActionSwitchesTheNamedPointOrAllOfTheModel) {
  ASSERT_TRUE(databaseReady);
  Model* lamp = place("lamp");
  ASSERT_NE(nullptr, lamp);
  struct Case {
    bool startOn;
    const char* object;
    int32_t value;
    const char* expected;
  };
  // The part before the colon names the model and the part after it the point. A negative value
  // disables, zero or more enables, so 5 works like 0. Without a point, or with one the model
  // lacks, as in "lamp:missing", all points of the model change. A name that matches no model,
  // such as "action.lamp", "other:switch" or ":lamp", leaves the points alone.
  const Case cases[] = {
      {true, "lamp:switch", -1, "open=1 switch=0 "},
      {true, "lamp", -1, "open=0 switch=0 "},
      {true, "action.lamp", -1, "open=1 switch=1 "},
      {true, "lamp:missing", -1, "open=0 switch=0 "},
      {false, "lamp:open", 0, "open=1 switch=0 "},
      {false, "lamp:switch", 5, "open=0 switch=1 "},
      {false, "lamp", 0, "open=1 switch=1 "},
      {true, "other:switch", -1, "open=1 switch=1 "},
      {true, ":lamp", -1, "open=1 switch=1 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.object) + " " + std::to_string(c.value));
    // This brings both points to the same start. setAction() applies the value it is given and
    // does not replay stored records: the -1 kept for "lamp:switch" from the first row does not
    // keep that point off here.
    logic->setAction("main", "lamp", c.startOn ? 0 : -1);
    ASSERT_EQ(c.startOn ? "open=1 switch=1 " : "open=0 switch=0 ", enabled(*lamp));
    logic->setAction("main", c.object, c.value);
    EXPECT_EQ(c.expected, enabled(*lamp));
    // The value is stored under the object string exactly as given, even when no point was
    // changed.
    EXPECT_EQ(c.value, logic->state("main", c.object).action);
  }
}

TEST_F(QuestStatesSceneTest, SettingStateOrTagLeavesThePoints) {
  ASSERT_TRUE(databaseReady);
  Model* lamp = place("lamp");
  ASSERT_NE(nullptr, lamp);
  logic->setAction("main", "lamp", 0);
  QuestObjectState& record = logic->state("main", "lamp");
  // Writing to the record directly does not reach the model. The negative values would disable the
  // points if these fields were treated like `action`.
  record.state = -1;
  record.tag = -1;
  EXPECT_EQ("open=1 switch=1 ", enabled(*lamp));
}

// No model is placed, so there is nothing to switch. The records are still made, and a model
// created later can take its values from them.
TEST_F(QuestStatesSceneTest, WithoutTheModelSetActionOnlyStoresTheValue) {
  ASSERT_TRUE(databaseReady);
  logic->setAction("main", "lamp:switch", -1);
  logic->setAction("main", "action.lamp", 0);
  EXPECT_EQ(-1, logic->state("main", "lamp:switch").action);
  EXPECT_EQ(0, logic->state("main", "action.lamp").action);
}

TEST_F(QuestStatesSceneTest, AModelAPoseMakesLaterTakesTheSelectedQuestsStates) {
  ASSERT_TRUE(databaseReady);
  logic->context.name = "main";
  // The model's own record must be applied before that of its point: "lamp" turns both on, then
  // "lamp:switch" turns one off, giving open=1 switch=0. In the reverse order both would end up
  // on.
  logic->setAction("main", "lamp", 0);
  logic->setAction("main", "lamp:switch", -1);
  // Neither another model's records nor another quest's.
  logic->setAction("main", "lampx:open", -1);
  // "lamp2" and "lampx" begin with the model's name but are other models. If a mere prefix
  // counted, this -1 would turn both points of "lamp" off.
  logic->setAction("main", "lamp2", -1);
  logic->setAction("other", "lamp:open", -1);
  Model* lamp = place("lamp");
  ASSERT_NE(nullptr, lamp);
  EXPECT_EQ("open=1 switch=0 ", enabled(*lamp));
  // A model with no record keeps what its points were made with.
  logic->setAction("main", "bulb:open", 0);
  // "bulb:open" is stored for "main", so selecting "other" leaves the new model without a record.
  // Its points stay disabled, as they were made; with "main" selected "open" would be on.
  logic->context.name = "other";
  Model* bulb = place("bulb");
  ASSERT_NE(nullptr, bulb);
  EXPECT_EQ("open=0 switch=0 ", enabled(*bulb));
}

TEST_F(QuestStatesSceneTest, BeginAppliesTheQuestsStatesEvenWhenItIsNotFound) {
  ASSERT_TRUE(databaseReady);
  Model* lamp = place("lamp");
  ASSERT_NE(nullptr, lamp);
  logic->setAction("lost", "lamp", 0);
  ASSERT_EQ("open=1 switch=1 ", enabled(*lamp));
  // Stored without being applied; "begin" applies it.
  logic->state("lost", "lamp:open").action = -1;
  EXPECT_EQ("open=1 switch=1 ", enabled(*lamp));
  LogCapture log;
  // begin() fails because there is no quest "lost", yet the records under that name are applied:
  // "lamp" with 0 enables both points, then "lamp:open" with -1 disables one. A false result
  // therefore does not mean that the scene is unchanged.
  EXPECT_FALSE(logic->begin("lost"));
  EXPECT_TRUE(log.has("Can't select quest [lost]: Quest NOT found"));
  EXPECT_EQ("open=0 switch=1 ", enabled(*lamp));
}

}  // namespace
