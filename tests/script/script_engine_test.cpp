// The script engine: opening the state, loading the sources in order, the
// direct calls into the scripts, the error handler and the saved section.
#include <gtest/gtest.h>

#include "core/debug_switches.h"
#include "core/memory_stream.h"
#include "core/text_format.h"
#include "script/script_errors.h"
#include "script/script_world.h"
#include "tests/script/script_host.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"

namespace {

// No source is added, so the globals checked come from opening the engine itself. The io and os
// tables must stay nil, which keeps file and process access out of the scripts.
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

// Byte order puts "B" (0x42) before "a" (0x61) and "b" (0x62), although "b" was added first. The
// second "a" is dropped by its name; running it would add another entry to order.
TEST(ScriptEngine, RunsSourcesOnceEachInByteWiseNameOrder) {
  ScriptHost host;
  // The first source finds order unset, so the fallback to an empty string avoids concatenating
  // nil.
  const char* append = "order = (order or '') .. '%s,'";
  auto source = [&](const char* tag) { return formatText(200, append, tag); };
  ASSERT_TRUE(host.open({{"b", source("b")},
                         {"a", source("a")},
                         {"B", source("B")},
                         {"a", source("a-again")}}));
  EXPECT_EQ("B,a,b,", host.global("order"));
  // Four entries were added but only three names differ, and the context keeps one source for each
  // name.
  ASSERT_EQ(3u, host.engine().context().sources().count());
  EXPECT_TRUE(host.engine().hasScripts());
}

// Needs luac5.1 on the machine running the test. compileLua returns an empty string when the
// compiler fails, which the first assertion catches before bytecode[0] is read.
TEST(ScriptEngine, LoadsBytecodeCompiledOnThisPlatform) {
  ScriptHost host;
  const std::string bytecode = compileLua("compiled = 6 * 7\n");
  ASSERT_FALSE(bytecode.empty());
  // ESC is the first byte of a precompiled Lua chunk, so this shows that the source really is
  // bytecode and not text.
  ASSERT_EQ('\x1b', bytecode[0]);
  ASSERT_TRUE(host.open({{"compiled", bytecode}}));
  EXPECT_EQ("42", host.global("compiled"));
}

// The names sort as a, bad, c, so the failing source runs between two good ones. Both globals
// being set shows that the failure neither undoes the earlier source nor stops the later one,
// although open() returns false.
TEST(ScriptEngine, ASourceThatFailsIsReportedAndTheOthersStillRun) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> messages;
  };
  // The binary case passes its length explicitly because it holds a zero byte at index 5, where a
  // plain C string would end. The syntax error is plain text, yet it is reported with the same
  // "Lua binary file" message, since loading uses one path for both forms.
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
    // A fresh host for each case keeps before and after from being left over from the previous
    // one.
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
  // Only read() is replaced, so count() and nameAt() still list the resource. The engine therefore
  // finds the name and fails on the bytes.
  class Unreadable : public MemoryScripts {
   public:
    bool read(const char*, MemoryStream&) override { return false; }
  } reader;
  // The reader is declared before the host and so is destroyed after it, which keeps the engine's
  // pointer valid. The host's constructor installs its own reader, so this one has to be set
  // afterwards.
  reader.add("gone", "x = 1");
  ScriptHost host;
  host.engine().setResourceReader(&reader);
  LogCapture log;
  EXPECT_FALSE(host.engine().open());
  EXPECT_TRUE(log.has("Can't load Lua resource binary code [gone]"));
  EXPECT_TRUE(log.has("Can't load script resource [gone]"));
}

// loadScriptChunk takes the bytes directly, without the resource reader, and uses the given name
// in its error messages.
TEST(ScriptEngine, TheSameLoaderTakesChunksFromMemory) {
  ScriptHost host;
  ASSERT_TRUE(host.open());
  LogCapture log;
  const std::string text = "from_memory = 'yes'";
  EXPECT_TRUE(loadScriptChunk(host.state(), "mem", text.data(), text.size()));
  EXPECT_EQ("yes", host.global("from_memory"));
  // Level 0 keeps Lua from putting a position in front of the message, so the logged text ends in
  // exactly "x".
  const std::string bad = "error('x', 0)";
  EXPECT_FALSE(loadScriptChunk(host.state(), "mem", bad.data(), bad.size()));
  EXPECT_TRUE(log.has("[mem]: a runtime error.: x"));
}

// Runs the global function named by its argument through the engine, as
// engine code reached from inside a script would.
int runNested(lua_State* state) {
  g_scriptEngine->runFunction(lua_tostring(state, 1));
  return 0;
}

// The return value and the failure record answer different questions: runFunction returns true
// when a script function was found and called, even if it raised, while lastCallFailed tells
// whether this call raised.
TEST(ScriptEngine, RunFunctionIsFalseOnlyForAFunctionThatIsNotThere) {
  ScriptHost host;
  ASSERT_TRUE(host.open({{"f",
                          "function ok(a) ran = a or 'none' end\n"
                          "function fails(a) error('bad ' .. (a or 'start'), 0) end\n"
                          "function silent() error() end\n"
                          "function outer_ok() run_nested('fails') ran = 'outer' end\n"
                          "function outer_bad() run_nested('ok') error('late', 0) end\n"
                          "function prime() error('primed', 0) end\n"
                          "not_a_function = 5\n"}}));
  // Registering after open() is early enough, because the Lua functions look up run_nested when
  // they are called, not when they are defined.
  lua_register(host.state(), "run_nested", runNested);
  struct Case {
    const char* name;
    const char* argument;
    bool result;      // what runFunction returns
    bool failed;      // what the engine records about this call
    const char* ran;  // the global `ran` afterwards (nullptr: not checked)
    std::string logged;
    bool exact;  // `logged` is a whole message, else a part of one
  };
  // The rows show that the call stack is added only to runs without an argument: fails() logs "bad
  // start <-- " and more, while fails("x") logs exactly "bad x". In outer_bad the "none" in ran is
  // written by the nested ok(), which gets no argument, before the outer function raises.
  const std::vector<Case> cases = {
      {"ok", nullptr, true, false, "none", "", true},
      {"ok", "arg", true, false, "arg", "", true},
      // A script error is logged (after the handler's line with the call
      // stack) and the run still counts as done.
      {"fails", nullptr, true, true, nullptr, "Lua [run fails()] Exception: bad start <-- ", false},
      {"fails", "x", true, true, nullptr, "Lua [run fails()] Exception: bad x", true},
      // An error without a message leaves no text, but is still an error.
      {"silent", "x", true, true, nullptr, "Lua [run silent()] Exception: ", true},
      // An inner run that raised does not make the outer one fail, nor does
      // an inner run that went well hide the outer one's error.
      {"outer_ok", nullptr, true, false, "outer", "Lua [run fails()] Exception: bad start <-- ",
       false},
      {"outer_bad", nullptr, true, true, "none", "Lua [run outer_bad()] Exception: late <-- ",
       false},
      {"missing", nullptr, false, false, nullptr,
       "Can't call undefined script function [missing]", true},
      {"not_a_function", nullptr, false, false, nullptr,
       "Can't call undefined script function [not_a_function]", true},
      // A host function is not a script function.
      {"print", nullptr, false, false, nullptr, "Can't call undefined script function [print]",
       true},
      {nullptr, nullptr, false, false, nullptr, "Can't call NULL Lua function", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name ? c.name : "(null)") + "(" + (c.argument ? c.argument : "") +
                 ")");
    // Each case starts right after a call that raised.
    host.engine().runFunction("prime");
    // Makes sure the record is set beforehand, so a false after the call means that the call
    // cleared it. This matters most for the missing names, where no script runs at all.
    ASSERT_TRUE(host.engine().lastCallFailed());
    // Capturing starts after the priming call, so its error lines do not count against the cases
    // that expect an empty log.
    LogCapture log;
    EXPECT_EQ(c.result, host.engine().runFunction(c.name, c.argument));
    EXPECT_EQ(c.failed, host.engine().lastCallFailed());
    EXPECT_EQ(c.failed, host.engine().context().lastCallFailed());
    // ran is not reset between cases. Rows whose function never writes it would see an older value
    // and so skip the check.
    if (c.ran) {
      EXPECT_EQ(c.ran, host.global("ran"));
    }
    if (!c.logged.empty()) {
      EXPECT_TRUE(c.exact ? log.has(c.logged) : log.contains(c.logged))
          << c.logged << "\n" << ::testing::PrintToString(log.texts());
    } else {
      EXPECT_TRUE(log.messages().empty()) << ::testing::PrintToString(log.texts());
    }
    // Every outcome, including an error or a refused name, must leave the Lua stack empty, or
    // repeated calls would make it grow.
    EXPECT_EQ(0, lua_gettop(host.state()));
  }
  // The message of an error without one is empty: the record, not the
  // text, tells that the call failed.
  EXPECT_TRUE(host.engine().runFunction("silent", "x"));
  EXPECT_TRUE(host.engine().context().errorText().empty());
  EXPECT_TRUE(host.engine().lastCallFailed());
}

// A false result alone cannot tell a script that answered nil from one that raised or one that is
// missing. The record separates them: only boom marks the call as failed, and a missing function
// does not.
TEST(ScriptEngine, TestAndEventCallsRecordTheirOwnOutcome) {
  ScriptHost host;
  ASSERT_TRUE(host.open({{"f",
                          "function no() return nil end\n"
                          "function boom() error('t', 0) end\n"}}));
  struct Case {
    const char* name;
    bool event;
    bool failed;
  } cases[] = {{"no", false, false}, {"boom", false, true}, {"no", true, false},
               {"boom", true, true},  {"missing", false, false}, {"missing", true, false}};
  LogCapture log;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.event ? " as event" : " as test"));
    // Sets the record to the opposite of what the case expects, so a call that left it untouched
    // would be noticed.
    host.engine().runFunction(c.failed ? "no" : "boom");  // the opposite record first
    if (c.event) {
      EXPECT_FALSE(host.engine().context().callEvent(c.name, 1));
    } else {
      EXPECT_FALSE(host.engine().testFunction(c.name));
    }
    EXPECT_EQ(c.failed, host.engine().lastCallFailed());
  }
}

// While disabled, the calls answer true without entering the script. f returns false, so a true
// from testFunction cannot be its own answer, and n staying at 0 confirms that the body did not
// run.
TEST(ScriptEngine, DirectCallsReturnAtOnceWhileDisabled) {
  ScriptHost host;
  ASSERT_TRUE(host.open({{"f", "n = 0 function f() n = n + 1 return false end"}}));
  host.engine().setDisabled(true);
  EXPECT_TRUE(host.engine().runFunction("f"));
  EXPECT_TRUE(host.engine().testFunction("f"));
  EXPECT_TRUE(host.engine().callFunction("f", 7));
  EXPECT_EQ("0", host.global("n"));
  host.engine().setDisabled(false);
  // Once enabled again, the real false comes through and n rises to 1, so the three earlier calls
  // were not queued.
  EXPECT_FALSE(host.engine().testFunction("f"));
  EXPECT_EQ("1", host.global("n"));
}

// The result follows Lua's truth rules: 1 is true and nil is false. A function that raises also
// gives false.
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
  // The test form of this line has no space before "Exception", unlike the run and event forms.
  // The texts are compared whole, so the difference counts.
  EXPECT_TRUE(log.has("Lua [test boom()]Exception: t"));
  EXPECT_TRUE(host.engine().callFunction("event", 5));
  // The handler receives the integer as a userdata value, not as a Lua number, so a script cannot
  // do arithmetic on it directly.
  EXPECT_EQ("userdata", host.global("seen"));
  EXPECT_FALSE(host.engine().context().callEvent("boom", 1));
  EXPECT_TRUE(log.has("Lua [event boom()] Exception: t"));
  // An empty name is nothing to run.
  EXPECT_TRUE(host.engine().callFunction("", 0));
  EXPECT_TRUE(host.engine().callFunction(nullptr, 0));
  EXPECT_EQ(0, lua_gettop(host.state()));
}

TEST(ScriptEngine, CallLogWritesTheRunsWhenSwitchedOn) {
  // The switches are set in the host's constructor, before open(), so the message about the
  // initialized resources is logged too.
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
  // Bytecode is used because it carries its file name, which gives "@stack.lua" in the call stack.
  // A source loaded as text is reported as [string "?"] instead.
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
  EXPECT_TRUE(host.engine().runFunction("outer"));
  EXPECT_TRUE(host.engine().lastCallFailed());
  const std::string expected = "deep <-- 5:@stack.lua->2:@stack.lua->[error][(null)]";
  // The handler logs the text once as a message of its own, and the run line then repeats it after
  // its prefix. The count therefore covers whole messages only.
  EXPECT_EQ(1, log.count(expected)) << ::testing::PrintToString(log.texts());
  EXPECT_TRUE(log.has("Lua [run outer()] Exception: " + expected));
}

TEST(ScriptEngine, ReportersAddTheCallStackWhileTheStateIsOpen) {
  {
    // This host is never opened, so there is no state to take a call stack from and only the plain
    // messages appear. It goes out of scope before the next host is made, since both work through
    // the same global engine pointer.
    ScriptHost host;
    LogCapture log;
    // The error reporter returns false, so a caller can report and fail in one statement.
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
  // Guards the indexing below: the message comes first and the call stack follows as a separate
  // entry.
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
    // Each trigger name has a four-byte length and each of the 26 events a two-byte one: 4 + 8 for
    // "enter_fn", 4 for the empty onLeave, 52 for the event counts and 4 for "over", 72 bytes in
    // all.
    ASSERT_EQ(4 + 8 + 4 + 26 * 2 + 4, host.engine().saveState(stream));
  }
  ScriptHost host;
  // This handler is not in the saved data. Loading has to empty its slot, so a load replaces the
  // table and does not merge into it.
  host.engine().bindings().world().events().set(ON_PLAY, "stale", ScriptWorld::owner());
  stream.seekTo(0);
  // loadState returns the number of bytes it consumed, here the whole stream, and a negative
  // number when it refuses the data.
  ASSERT_EQ(stream.size(), host.engine().loadState(stream));
  EXPECT_EQ("enter_fn", host.engine().bindings().triggers().onEnter);
  EXPECT_EQ("", host.engine().bindings().triggers().onLeave);
  EXPECT_EQ("over", host.engine().bindings().world().events().get(ON_ACTION_OVER));
  EXPECT_TRUE(host.engine().bindings().world().events().isEmpty(ON_PLAY));
}

// All 2048 bytes of the first name are present, so it is refused for its length and not for
// missing data. The second stream promises 10 bytes and holds 3.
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

// Every cut of the section is refused with one line naming its field.
TEST(ScriptEngine, ASavedSectionCutShortNamesTheFieldItEndsIn) {
  MemoryStream saved;
  {
    ScriptHost host;
    host.engine().bindings().triggers().onEnter = "enter_fn";
    host.engine().bindings().triggers().onLeave = "leave";
    ASSERT_TRUE(host.engine().bindings().world().events().set(ON_ACTION_OVER, "over",
                                                               ScriptWorld::owner()));
    ASSERT_LT(0, host.engine().saveState(saved));
  }
  const std::string bytes = streamBytes(saved);
  const std::string section = "Can't load saved game section ";
  // With names of 8 and 5 bytes, onEnter has its length at 0 to 3 and its text at 4 to 11, onLeave
  // its length at 12 to 15 and its text at 16 to 20, and the events start at 21. So a cut at 2
  // ends in a length, at 6 and 18 in a name, and at 22 inside the two-byte count of event 0.
  const struct {
    size_t cut;
    std::string line;
  } cases[] = {
      {2, section + "[script engine]: the length of its field [triggers onEnter] runs past the "
                    "end of the data"},
      {6, section + "[script engine]: its field [triggers onEnter] of [8] bytes runs past the end "
                    "of the data"},
      {18, section + "[script engine]: its field [triggers onLeave] of [5] bytes runs past the "
                     "end of the data"},
      {22, section + "[world events]: the length of its field [handler name of event 0] runs "
                     "past the end of the data"},
  };
  for (const auto& c : cases) {
    ScriptHost host;
    LogCapture log;
    MemoryStream cut(bytes.data(), int32_t(c.cut));
    EXPECT_LT(host.engine().loadState(cut), 0) << c.cut;
    // Comparing the whole list also proves that no second line follows, for instance from an outer
    // reader repeating the failure.
    EXPECT_EQ(std::vector<std::string>{c.line}, log.texts()) << c.cut;
  }
  // Goes through every shorter length, including an empty stream, so a field added to the section
  // is covered here without a new row.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    ScriptHost host;
    LogCapture log;
    MemoryStream part(bytes.data(), int32_t(cut));
    EXPECT_LT(host.engine().loadState(part), 0) << cut;
    EXPECT_EQ(1u, log.texts().size()) << cut << ::testing::PrintToString(log.texts());
  }
}

}  // namespace
