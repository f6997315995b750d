// The quest runtime in a whole application whose script host is open: quest
// data built in the test, and Lua "quest_" functions that note their calls
// in the global "trail" ("name;" per call).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logic/quest_logic.h"
#include "tests/script/script_host.h"
#include "tests/support/test_support.h"

namespace questtest {

inline QuestCall call(const char* function, const char* arg1 = "", const char* arg2 = "",
                      const char* arg3 = "", const char* module = "") {
  QuestCall c;
  c.function = function;
  c.module = module;
  c.args[0] = arg1;
  c.args[1] = arg2;
  c.args[2] = arg3;
  return c;
}

inline QuestEvent event(const char* name, std::vector<QuestCall> calls) {
  QuestEvent e;
  e.name = name;
  e.calls = std::move(calls);
  return e;
}

inline QuestCase questCase(const char* name, std::vector<std::vector<QuestCall>> lines,
                           std::vector<QuestCall> calls) {
  QuestCase c;
  c.name = name;
  c.lines = std::move(lines);
  c.calls = std::move(calls);
  return c;
}

inline QuestAction action(const char* name, std::vector<QuestCase> cases) {
  QuestAction a;
  a.name = name;
  a.cases = std::move(cases);
  return a;
}

// Objects and actions are given in byte order, as a package stores them.
inline QuestActionGroup group(std::vector<std::string> objects, std::vector<QuestAction> actions) {
  QuestActionGroup g;
  g.objects = std::move(objects);
  g.actions = std::move(actions);
  return g;
}

inline QuestStackEntry entry(int32_t position, QuestCall c, const char* object = "",
                             const char* source = "") {
  QuestStackEntry e;
  e.position = position;
  e.call = std::move(c);
  e.object = object;
  e.source = source;
  return e;
}

// The function names of the entries from the top (the last) down.
inline std::string topDown(const std::vector<QuestStackEntry>& entries) {
  std::string out;
  for (size_t i = entries.size(); i > 0; --i) out += entries[i - 1].call.function + ";";
  return out;
}

}  // namespace questtest

class QuestTest : public ::testing::Test {
 protected:
  explicit QuestTest(uint32_t switches = 0) : host(switches) {}

  void SetUp() override {
    ASSERT_TRUE(host.open());
    ASSERT_EQ("", host.run("trail = ''\n"
                           "function note(name) trail = trail .. name .. ';' end\n"));
    logic = g_questLogic;
    ASSERT_NE(nullptr, logic);
    logic->context.name = "main";
    log.clear();
  }

  // quest_<name> for each name: a command that notes its name.
  void commands(std::initializer_list<const char*> names) {
    for (const char* name : names) {
      ASSERT_EQ("", host.run(std::string("function quest_") + name + "() note('" + name +
                             "') end"));
    }
  }
  // quest_<name>: a test that notes its name and answers `result`.
  void answer(const char* name, bool result) {
    ASSERT_EQ("", host.run(std::string("function quest_") + name + "() note('" + name +
                           "') return " + (result ? "true" : "false") + " end"));
  }
  std::string trail() { return host.global("trail"); }
  void clearTrail() { ASSERT_EQ("", host.run("trail = ''")); }

  ScriptHost host;
  LogCapture log;
  QuestLogic* logic = nullptr;
};

// The same with the quest_log switch on.
class QuestLogTest : public QuestTest {
 protected:
  QuestLogTest() : QuestTest(DEBUG_QUEST_LOG) {}
};
