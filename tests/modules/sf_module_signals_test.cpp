// Module calls and signals with handlers in a real script state: routing by
// relation, quiet and sibling signals, the fallback, failures and the queue.
#include "modules/sf_module_script_manager.h"

#include "tests/modules/sf_module_fixture.h"
#include "tests/script/script_host.h"

namespace {

// Handlers append "<who>:<signal>:<argument>;" to `got` and answer
// `answer[<who>]` (true when unset).
const char* kSfsHandlers = R"(
got = ''
answer = {}
function note(who, signal, self, sender, arg)
  got = got .. who .. ':' .. signal .. ':' .. arg .. ';'
  if answer[who] == nil then return true end
  return answer[who]
end
)";

// Lets a Lua handler send signals while signals are being dispatched. luaL_checkstring raises a
// Lua error for a missing argument, so an empty sender has to be passed as ''.
int sfsTestSignal(lua_State* L) {
  g_sfModules->signal(luaL_checkstring(L, 1), luaL_checkstring(L, 2), luaL_checkstring(L, 3));
  return 0;
}

// Opens a script state in which tests define handlers by name. The test manager must be in
// g_sfModules before a handler runs, because test_signal reaches it through that global.
class SFModuleSignalTest : public SFModuleTest {
 protected:
  SFModuleSignalTest() {
    g_sfModules = &manager;
    opened = host.open();
    if (opened) {
      lua_register(host.state(), "test_signal", &sfsTestSignal);
      EXPECT_EQ("", host.run(kSfsHandlers));
    }
  }
  // Defines `<signal>__<class>` that notes `who`.
  void handler(const std::string& name, const std::string& who) {
    // The names are pasted into Lua source, so name must be a valid identifier and who must not
    // contain a quote. A failed assertion here ends this helper, not the calling test.
    ASSERT_EQ("", host.run("function " + name + "(self, sender, arg) return note('" + who +
                           "', '" + name + "', self, sender, arg) end"));
  }
  // An awake module.
  SFModuleScript& awake(const std::string& name, const std::string& className) {
    SFModuleScript& m = open(name, className);
    // Opening alone leaves a module asleep, and sleeping modules hear no signals; show is what
    // wakes it.
    m.show(false, true);
    return m;
  }
  SFModuleScript& awakeChild(SFModuleScript& owner, const std::string& name,
                             const std::string& className) {
    // The child's data must be provided before openChild can find it by name.
    provide(name, className);
    SFModuleScript* child = owner.openChild(name.c_str());
    // The fatal macros cannot be used in a function that returns a value, hence EXPECT.
    EXPECT_NE(nullptr, child);
    child->show(false, true);
    return *child;
  }

  ScriptHost host;
  bool opened = false;
};

TEST_F(SFModuleSignalTest, AChildsSignalReachesItsOwnersHandler) {
  ASSERT_TRUE(opened);
  handler("hello__Owner", "owner");
  // A leading "~" makes a signal quiet: it is routed to the same handler, and the sign is not part
  // of the handler's name, but neither the owner nor the child gets its active bit set.
  for (bool quiet : {true, false}) {
    SCOPED_TRACE(quiet);
    SFModuleScript& owner = awake("o", "Owner");
    SFModuleScript& child = awakeChild(owner, "c", "Child");
    ASSERT_EQ("", host.run("got = ''"));
    EXPECT_TRUE(manager.signal("c", quiet ? "~hello" : "hello", "x"));
    // signal has just queued the entry; the handler runs in dispatchSignals.
    EXPECT_EQ(1u, manager.queuedSignals());
    EXPECT_TRUE(manager.dispatchSignals(1));
    EXPECT_EQ("owner:hello__Owner:x;", host.global("got"));
    EXPECT_EQ(!quiet, (owner.flags & SFModuleScript::kActive) != 0);
    EXPECT_EQ(!quiet, (child.flags & SFModuleScript::kActive) != 0);
    // The next round reuses the names and needs new modules with clear active bits.
    manager.deleteAll();
  }
  EXPECT_FALSE(manager.dispatchSignals(1));
}

TEST_F(SFModuleSignalTest, TwoStarsReachOnlyTheSiblings) {
  ASSERT_TRUE(opened);
  SFModuleScript& owner = awake("o", "Owner");
  awakeChild(owner, "c1", "Child");
  awakeChild(owner, "c2", "Sib");
  SFModuleScript& kid = awakeChild(owner, "c3", "Kid");
  awake("r", "Root");
  // Each class gets two handlers, the plain one and the SELF one that is meant for the sender, and
  // each notes a different name, so the text shows which way a signal took.
  for (const char* who : {"Owner", "Child", "Sib", "Kid", "Root"}) {
    handler(std::string("ping__") + who, who);
    handler(std::string("pingSELF__") + who, std::string(who) + "-self");
  }
  // A handler that answers true ends the routing. With false from all of them the signal travels
  // its whole route, which is why deliverSignal is false and the text lists everyone who was
  // reached.
  ASSERT_EQ("", host.run("for k in pairs({Owner=1, Child=1, Sib=1, Kid=1, Root=1}) do "
                         "answer[k] = false answer[k .. '-self'] = false end"));
  (void)kid;
  EXPECT_FALSE(manager.deliverSignal(manager.find("c1"), "**ping", "a"));
  const std::string got = host.global("got");
  EXPECT_NE(std::string::npos, got.find("Sib:ping__Sib:a;")) << got;
  EXPECT_NE(std::string::npos, got.find("Kid:ping__Kid:a;")) << got;
  for (const char* never : {"Owner", "Root", "Child"}) {
    EXPECT_EQ(std::string::npos, got.find(std::string(never) + ":")) << never << " in " << got;
  }
  // Without the stars the owner and the root hear it, the siblings do not.
  ASSERT_EQ("", host.run("got = ''"));
  // With one star the sender is asked too, but through the name with SELF added: "*ping" from c1
  // looks for pingSELF__Child.
  EXPECT_FALSE(manager.deliverSignal(manager.find("c1"), "*ping", "b"));
  const std::string plain = host.global("got");
  EXPECT_NE(std::string::npos, plain.find("Owner:ping__Owner:b;")) << plain;
  EXPECT_NE(std::string::npos, plain.find("Root:ping__Root:b;")) << plain;
  EXPECT_NE(std::string::npos, plain.find("Child-self:pingSELF__Child:b;")) << plain;
  EXPECT_EQ(std::string::npos, plain.find("Sib:")) << plain;
}

TEST_F(SFModuleSignalTest, AnExclusiveChildShutsOutItsSiblingsAndTheRoots) {
  ASSERT_TRUE(opened);
  SFModuleScript& owner = awake("o", "Owner");
  awakeChild(owner, "a", "A");
  awakeChild(owner, "b", "B");
  awakeChild(owner, "c", "C");
  SFModuleScript& root = awake("r", "Root");
  provide("rk", "RootKid");
  ASSERT_NE(nullptr, root.openChild("rk"));  // a root with a child: kind 1
  // Each handler answers false, so the signal is not stopped by the first one and the text shows
  // who was allowed to hear it.
  for (const char* who : {"Owner", "A", "B", "C", "Root"}) {
    handler(std::string("ping__") + who, who);
    ASSERT_EQ("", host.run(std::string("answer['") + who + "'] = false"));
  }
  struct Case {
    const char* exclusive;
    const char* heard;
  } cases[] = {
      {"", "Root"},
      {"a", "A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exclusive);
    // The field holds the child's name, and an empty text means that no child is exclusive. With
    // "a" set, C and Root must be absent from the text; without it both must be there.
    owner.exclusiveChild = c.exclusive;
    ASSERT_EQ("", host.run("got = ''"));
    // From b: with a holding exclusive mode only a hears it among the
    // siblings, and the roots with children (kind 1) do not.
    manager.deliverSignal(manager.find("b"), "**ping", "x");
    // Both forms are needed, since "**" keeps to the siblings and the plain form is the one that
    // can reach the roots.
    manager.deliverSignal(manager.find("b"), "ping", "y");
    const std::string got = host.global("got");
    EXPECT_NE(std::string::npos, got.find(std::string(c.heard) + ":")) << got;
    if (*c.exclusive) {
      EXPECT_EQ(std::string::npos, got.find("C:")) << got;
      EXPECT_EQ(std::string::npos, got.find("Root:")) << got;
    } else {
      EXPECT_NE(std::string::npos, got.find("C:")) << got;
    }
  }
}

TEST_F(SFModuleSignalTest, ASignalNobodyTakesGoesToTheSendersFallbackThenIsLost) {
  ASSERT_TRUE(opened);
  setDebugSwitches(DEBUG_SFMODULE_LOG);
  awake("s", "Sender");
  // The fallback's name is built from FAIL, the signal and the sender's class, joined by double
  // underscores.
  handler("FAIL__nobody__Sender", "fallback");
  LogCapture log;
  EXPECT_TRUE(manager.deliverSignal(manager.find("s"), "nobody", "a"));
  EXPECT_EQ("fallback:FAIL__nobody__Sender:a;", host.global("got"));
  EXPECT_TRUE(log.has("Send SFM event: [s]--> nobody(a) --> [s] >>FAIL__nobody__Sender()"));
  // No FAIL__other__Sender is defined, so this signal ends as lost. Without a sender there is no
  // class to build a fallback name from, and the log writes [NULL] in place of the name.
  EXPECT_FALSE(manager.deliverSignal(manager.find("s"), "other", "b"));
  EXPECT_TRUE(log.has("LOST SFM event: [s]--> other(b) --> ???"));
  EXPECT_FALSE(manager.deliverSignal(nullptr, "other", "c"));
  EXPECT_TRUE(log.has("LOST SFM event: [NULL]--> other(c) --> ???"));
}

TEST_F(SFModuleSignalTest, AHandlerAnsweringNilIsAnErrorAndRoutingGoesOn) {
  ASSERT_TRUE(opened);
  awake("r1", "R1");
  awake("r2", "R2");
  // Without a return statement the handler answers nil, which counts neither as taken nor as
  // refused: it is logged, and the signal goes on to R2, whose true makes the whole delivery true.
  // An error raised in a handler is treated the same way below.
  ASSERT_EQ("", host.run("function x__R1() got = got .. 'r1;' end"));
  handler("x__R2", "r2");
  LogCapture log;
  EXPECT_TRUE(manager.deliverSignal(nullptr, "x", "a"));
  EXPECT_EQ("r1;r2:x__R2:a;", host.global("got"));
  EXPECT_TRUE(log.contains("SFSIG x(a) : ")) << ::testing::PrintToString(log.texts());
  // A handler that raises an error.
  ASSERT_EQ("", host.run("function y__R1() error('boom') end"));
  handler("y__R2", "r2");
  EXPECT_TRUE(manager.deliverSignal(nullptr, "y", "b"));
  EXPECT_TRUE(log.has("SF y(b) error"));
}

TEST_F(SFModuleSignalTest, SleepingModulesHearNothing) {
  ASSERT_TRUE(opened);
  // The module is opened but not shown. Its class has a fitting handler, so the false answer comes
  // from its sleep alone.
  open("asleep", "R1");
  handler("x__R1", "r1");
  EXPECT_FALSE(manager.deliverSignal(nullptr, "x", "a"));
  EXPECT_EQ("", host.global("got"));
}

TEST_F(SFModuleSignalTest, CallsPassTheTextsUpToTheLastNonEmptyOne) {
  ASSERT_TRUE(opened);
  SFModuleScript& m = awake("m", "cls");
  ASSERT_EQ("", host.run("function cls__f(self, ...) n = select('#', ...) "
                         "args = table.concat({...}, '|') who = self:classof() return true end "
                         "function cls__bad() return 1 end"));
  // Trailing empty texts are dropped and inner ones are kept: x, "", y, "" becomes three
  // arguments, and the handler joins them to "x||y". Four empty texts become no arguments at all.
  struct Case {
    const char* a[4];
    const char* n;
    const char* args;
  } cases[] = {
      {{"x", "", "y", ""}, "3", "x||y"},
      {{"", "", "", ""}, "0", ""},
      {{"a", "b", "c", "d"}, "4", "a|b|c|d"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(SFModuleScript::call(&m, "f", c.a[0], c.a[1], c.a[2], c.a[3]));
    EXPECT_EQ(c.n, host.global("n"));
    EXPECT_EQ(c.args, host.global("args"));
    EXPECT_EQ("SFModule", host.global("who"));
  }
  EXPECT_TRUE(m.flags & SFModuleScript::kActive);
  m.flags &= ~SFModuleScript::kActive;
  EXPECT_TRUE(SFModuleScript::call(&m, "~f", "q"));
  EXPECT_FALSE(m.flags & SFModuleScript::kActive);
  // After "&" the name is used as it stands, whereas a plain "f" has the class put in front and
  // becomes cls__f. Both reach the same function here.
  EXPECT_TRUE(SFModuleScript::call(&m, "&cls__f", "g"));
  EXPECT_EQ("g", host.global("args"));
  LogCapture log;
  // The function runs but answers the number 1. A handler has to answer a boolean, so this counts
  // as a failed call and is logged with its arguments.
  EXPECT_FALSE(SFModuleScript::call(&m, "bad", "1", "2"));
  EXPECT_TRUE(log.has("SF Function Exception cls__bad(1,2) [m]: Unknown"));
  EXPECT_FALSE(SFModuleScript::call(&m, "nope"));
  EXPECT_TRUE(log.has("Can't call undefined script function [cls__nope]"));
  EXPECT_FALSE(SFModuleScript::call(&m, nullptr));
  EXPECT_TRUE(log.contains("Try to call  NULL module function"));
}

TEST_F(SFModuleSignalTest, QueuedSignalsKeepTheirOrderAlsoWhenHandlersSendMore) {
  ASSERT_TRUE(opened);
  awake("r", "R");
  ASSERT_EQ("", host.run("function a__R(self, sender, arg) got = got .. 'a;' "
                         "test_signal('', 'c', '') test_signal('', 'd', '') return true end "
                         "function b__R() got = got .. 'b;' return true end "
                         "function c__R() got = got .. 'c;' return true end "
                         "function d__R() got = got .. 'd;' return true end"));
  // b is already waiting when a's handler sends c and d, so they line up behind it. One dispatch
  // also delivers what was added while it ran, which gives a;b;c;d; and an empty queue.
  manager.signal("", "a", "");
  manager.signal("", "b", "");
  EXPECT_TRUE(manager.dispatchSignals(1));
  EXPECT_EQ("a;b;c;d;", host.global("got"));
  EXPECT_EQ(0u, manager.queuedSignals());
}

TEST_F(SFModuleSignalTest, SignalsFromModulesThatAreNotOpenAreIgnored) {
  ASSERT_TRUE(opened);
  awake("r", "R");
  handler("x__R", "r");
  LogCapture log;
  // With "&" the signal is delivered at once, so the unknown sender is noticed right here and the
  // answer is false. Without it the signal is accepted into the queue, and the same message comes
  // with the dispatch. An empty sender is a different case and is allowed.
  EXPECT_FALSE(manager.signal("ghost", "&x", "a"));
  EXPECT_TRUE(log.has("Ignored signal x[a] to unregistered module [ghost]"));
  EXPECT_TRUE(manager.signal("ghost", "x", "b"));
  EXPECT_TRUE(manager.dispatchSignals(1));
  EXPECT_TRUE(log.has("Ignored signal x[b] to unregistered module [ghost]"));
  EXPECT_EQ("", host.global("got"));
  // At once, without a sender.
  EXPECT_TRUE(manager.signal("", "&x", "c"));
  EXPECT_EQ("r:x__R:c;", host.global("got"));
}

TEST_F(SFModuleSignalTest, AHandlerMayDeleteTheModulesBeingVisited) {
  ASSERT_TRUE(opened);
  awake("r1", "R1");
  awake("r2", "R2");
  ASSERT_EQ("", host.run("function x__R1() test_delete('r2') got = got .. 'r1;' return false end"));
  handler("x__R2", "r2");
  // Registered after x__R1 was defined, which works because Lua looks up the global when the
  // handler runs. The lambda captures nothing and therefore converts to a plain C function.
  lua_register(host.state(), "test_delete", [](lua_State* L) {
    g_sfModules->deleteByName(luaL_checkstring(L, 1));
    return 0;
  });
  // r1 is visited first and deletes r2, which was still due. The routing must notice that and skip
  // it rather than call into a deleted module; r1 answered false, so nobody took the signal.
  EXPECT_FALSE(manager.deliverSignal(nullptr, "x", "a"));
  EXPECT_EQ("r1;", host.global("got"));
  EXPECT_EQ(nullptr, manager.find("r2"));
}

}  // namespace
