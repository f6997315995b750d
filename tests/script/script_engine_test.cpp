// The script engine: opening the state, loading the sources in order, the
// direct calls into the scripts, the error handler and the saved section.
#include <gtest/gtest.h>

#include "core/debug_switches.h"
#include "core/memory_stream.h"
#include "script/script_errors.h"
#include "script/script_world.h"
#include "tests/script/script_host.h"

namespace {

TEST(ScriptEngine, OpensTheLibrariesOfTheGameOnly) {
  ScriptHost host;
  ASSERT_TRUE(host.open());
  EXPECT_FALSE(host.engine().hasScripts());  // no sources
  for (const char* present : {"print", "require", "table", "string", "math", "debug", "msg",
                              "msg_error", "dbg", "log", "sendEvent", "call", "string_hash",
                              "world", "timersAPI", "onAction"}) {
    EXPECT_NE("nil", host.global(present)) << present;
  }
  for (const char* absent : {"io", "os"}) EXPECT_EQ("nil", host.global(absent)) << absent;
}

TEST(ScriptEngine, RunsSourcesOnceEachInByteWiseNameOrder) {
  ScriptHost host;
  const char* append = "order = (order or '') .. '%s,'";
  auto source = [&](const char* tag) { return formatText(200, append, tag); };
  ASSERT_TRUE(host.open({{"b", source("b")},
                         {"a", source("a")},
                         {"B", source("B")},
                         {"a", source("a-again")}}));
  EXPECT_EQ("B,a,b,", host.global("order"));
  ASSERT_EQ(3u, host.engine().context().sources().count());
  EXPECT_TRUE(host.engine().hasScripts());
}

TEST(ScriptEngine, LoadsBytecodeCompiledOnThisPlatform) {
  ScriptHost host;
  const std::string bytecode = compileLua("compiled = 6 * 7\n");
  ASSERT_FALSE(bytecode.empty());
  ASSERT_EQ('\x1b', bytecode[0]);
  ASSERT_TRUE(host.open({{"compiled", bytecode}}));
  EXPECT_EQ("42", host.global("compiled"));
}

TEST(ScriptEngine, ASourceThatFailsIsReportedAndTheOthersStillRun) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> messages;
  };
  const std::vector<Case> cases = {
      {"error while running",
       "error('boom')",
       {"[bad]: a runtime error.: [string \"?\"]:1: boom", "Can't load script resource [bad]"}},
      {"not a chunk",
       std::string("\x1bLua\x51\x00garbage", 12),
       {"Fail to load Lua binary file :[bad]", "Can't load script resource [bad]"}},
      {"syntax error", "x = = 1", {"Fail to load Lua binary file :[bad]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptHost host;
    LogCapture log;
    EXPECT_FALSE(host.open({{"a", "before = true"}, {"bad", c.bytes}, {"c", "after = true"}}));
    for (const std::string& m : c.messages) EXPECT_TRUE(log.has(m)) << m;
    EXPECT_TRUE(log.has("Cannot find script sources"));
    EXPECT_EQ("true", host.global("before"));
    EXPECT_EQ("true", host.global("after"));
  }
}

TEST(ScriptEngine, AnUnreadableSourceIsReportedByName) {
  class Unreadable : public MemoryScripts {
   public:
    bool read(const char*, MemoryStream&) override { return false; }
  } reader;
  reader.add("gone", "x = 1");
  ScriptHost host;
  host.engine().setResourceReader(&reader);
  LogCapture log;
  EXPECT_FALSE(host.engine().open());
  EXPECT_TRUE(log.has("Can't load Lua resource binary code [gone]"));
  EXPECT_TRUE(log.has("Can't load script resource [gone]"));
}

TEST(ScriptEngine, TheSameLoaderTakesChunksFromMemory) {
  ScriptHost host;
  ASSERT_TRUE(host.open());
  LogCapture log;
  const std::string text = "from_memory = 'yes'";
  EXPECT_TRUE(loadScriptChunk(host.state(), "mem", text.data(), text.size()));
  EXPECT_EQ("yes", host.global("from_memory"));
  const std::string bad = "error('x', 0)";
  EXPECT_FALSE(loadScriptChunk(host.state(), "mem", bad.data(), bad.size()));
  EXPECT_TRUE(log.has("[mem]: a runtime error.: x"));
}

TEST(ScriptEngine, RunFunctionReportsWhatHappened) {
  ScriptHost host;
  ASSERT_TRUE(host.open({{"f",
                          "function ok(a) ran = a or 'none' end\n"
                          "function fails() error('bad start', 0) end\n"
                          "not_a_function = 5\n"}}));
  LogCapture log;
  EXPECT_TRUE(host.engine().runFunction("ok"));
  EXPECT_EQ("none", host.global("ran"));
  EXPECT_TRUE(host.engine().runFunction("ok", "arg"));
  EXPECT_EQ("arg", host.global("ran"));

  // A script error is a failure, logged with the call stack first.
  EXPECT_FALSE(host.engine().runFunction("fails"));
  EXPECT_TRUE(log.contains("bad start <-- "));
  EXPECT_TRUE(log.contains("Lua [run fails()] Exception: bad start <-- "));

  EXPECT_FALSE(host.engine().runFunction("missing"));
  EXPECT_TRUE(log.has("Can't call undefined script function [missing]"));
  EXPECT_FALSE(host.engine().runFunction("not_a_function"));
  EXPECT_FALSE(host.engine().runFunction("print"));  // a host function is not a script function
  EXPECT_TRUE(log.has("Can't call undefined script function [print]"));
  EXPECT_FALSE(host.engine().runFunction(nullptr));
  EXPECT_TRUE(log.has("Can't call NULL Lua function"));
  EXPECT_EQ(0, lua_gettop(host.state()));
}

TEST(ScriptEngine, DirectCallsReturnAtOnceWhileDisabled) {
  ScriptHost host;
  ASSERT_TRUE(host.open({{"f", "n = 0 function f() n = n + 1 return false end"}}));
  host.engine().setDisabled(true);
  EXPECT_TRUE(host.engine().runFunction("f"));
  EXPECT_TRUE(host.engine().testFunction("f"));
  EXPECT_TRUE(host.engine().callFunction("f", 7));
  EXPECT_EQ("0", host.global("n"));
  host.engine().setDisabled(false);
  EXPECT_FALSE(host.engine().testFunction("f"));
  EXPECT_EQ("1", host.global("n"));
}

TEST(ScriptEngine, TestAndEventCallsGiveTheResultsTruth) {
  ScriptHost host;
  ASSERT_TRUE(host.open({{"f",
                          "function yes() return 1 end\n"
                          "function no() return nil end\n"
                          "function boom() error('t', 0) end\n"
                          "function event(v) seen = type(v) return v ~= nil end\n"}}));
  LogCapture log;
  EXPECT_TRUE(host.engine().testFunction("yes"));
  EXPECT_FALSE(host.engine().testFunction("no"));
  EXPECT_FALSE(host.engine().testFunction("boom"));
  EXPECT_TRUE(log.has("Lua [test boom()]Exception: t"));
  EXPECT_TRUE(host.engine().callFunction("event", 5));
  EXPECT_EQ("userdata", host.global("seen"));
  EXPECT_FALSE(host.engine().context().callEvent("boom", 1));
  EXPECT_TRUE(log.has("Lua [event boom()] Exception: t"));
  // An empty name is nothing to run.
  EXPECT_TRUE(host.engine().callFunction("", 0));
  EXPECT_TRUE(host.engine().callFunction(nullptr, 0));
  EXPECT_EQ(0, lua_gettop(host.state()));
}

TEST(ScriptEngine, CallLogWritesTheRunsWhenSwitchedOn) {
  ScriptHost host(DEBUG_SCRIPT_CALL_LOG);
  LogCapture log;
  ASSERT_TRUE(host.open({{"f", "function f() end"}}));
  EXPECT_TRUE(log.has("Script resources initialized."));
  host.engine().runFunction("f", "x");
  host.engine().callFunction("f", 2);
  EXPECT_TRUE(log.has("Run f(x)"));
  EXPECT_TRUE(log.has("Event f"));
}

TEST(ScriptEngine, ErrorHandlerAppendsTheCallStackOutermostFirst) {
  ScriptHost host;
  const std::string bytecode = compileLua(
      "function inner()\n"
      "  error('deep', 0)\n"
      "end\n"
      "function outer()\n"
      "  inner()\n"
      "  return 1\n"
      "end\n",
      "stack");
  ASSERT_TRUE(host.open({{"stack", bytecode}}));
  LogCapture log;
  EXPECT_FALSE(host.engine().runFunction("outer"));
  const std::string expected = "deep <-- 5:@stack.lua->2:@stack.lua->[error][(null)]";
  EXPECT_EQ(1, log.count(expected)) << ::testing::PrintToString(log.texts());
  EXPECT_TRUE(log.has("Lua [run outer()] Exception: " + expected));
}

TEST(ScriptEngine, ReportersAddTheCallStackWhileTheStateIsOpen) {
  {
    ScriptHost host;
    LogCapture log;
    EXPECT_FALSE(reportScriptError("bad %s", "thing"));
    reportScriptMessage("note %i", 3);
    EXPECT_TRUE(log.has("bad thing"));
    EXPECT_TRUE(log.has("note 3"));
    EXPECT_FALSE(log.contains("<<callstack>>"));
  }
  ScriptHost host;
  ASSERT_TRUE(host.open());
  LogCapture log;
  EXPECT_FALSE(reportScriptError("bad %s", "thing"));
  ASSERT_GE(log.messages().size(), 2u);
  EXPECT_EQ("bad thing", log.messages()[0].text);
  EXPECT_EQ(LOG_KIND_SCRIPT, log.messages()[0].kind);
  EXPECT_EQ(LOG_ERROR, log.messages()[0].level);
  EXPECT_EQ("<<callstack>>", log.messages()[1].text);
}

TEST(ScriptEngine, SavedSectionRoundTripsTriggerNamesAndWorldEvents) {
  MemoryStream stream;
  {
    ScriptHost host;
    host.engine().bindings().triggers().onEnter = "enter_fn";
    host.engine().bindings().triggers().onLeave = "";
    ASSERT_TRUE(host.engine().bindings().world().events().set(ON_ACTION_OVER, "over",
                                                               ScriptWorld::owner()));
    ASSERT_EQ(4 + 8 + 4 + 26 * 2 + 4, host.engine().saveState(stream));
  }
  ScriptHost host;
  host.engine().bindings().world().events().set(ON_PLAY, "stale", ScriptWorld::owner());
  stream.seekTo(0);
  ASSERT_EQ(stream.size(), host.engine().loadState(stream));
  EXPECT_EQ("enter_fn", host.engine().bindings().triggers().onEnter);
  EXPECT_EQ("", host.engine().bindings().triggers().onLeave);
  EXPECT_EQ("over", host.engine().bindings().world().events().get(ON_ACTION_OVER));
  EXPECT_TRUE(host.engine().bindings().world().events().isEmpty(ON_PLAY));
}

TEST(ScriptEngine, SavedSectionRefusesOverlongAndTruncatedNames) {
  ScriptHost host;
  LogCapture log;
  MemoryStream tooLong;
  tooLong.writeValue(uint32_t(2048));
  tooLong.write(std::string(2048, 'x').data(), 2048);
  tooLong.seekTo(0);
  EXPECT_LT(host.engine().loadState(tooLong), 0);
  EXPECT_TRUE(log.has("Invalid trigger handler name length [2048] in saved data"));

  MemoryStream truncated;
  truncated.writeValue(uint32_t(10));
  truncated.write("abc", 3);
  truncated.seekTo(0);
  EXPECT_LT(host.engine().loadState(truncated), 0);
}

}  // namespace
