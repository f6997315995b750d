// What the in-engine script tests share: a run of the application on a start
// script held in memory, ended by the test after a number of frames, a
// start script that loads the scene "game" before its body runs, and
// tables of script cases that name the log lines they expect.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <ostream>
#include <string>

#include "app/application.h"
#include "app/main_loop.h"
#include "platform/clock.h"
#include "tests/script/script_host.h"
#include "tests/support/test_support.h"
#include "world/scene.h"

struct lua_State;

// Runs `source` as the start script "main". Each frame moves the fake clock
// on by `step` seconds. At the start of the first frame (after the start
// function, before the delayed calls it asked for) `beforeTheFirstFrame`
// sees the script state; in frame `frames` `atTheEnd` sees the current
// scene (when there is one) and the run ends. The program's exit code.
inline int runStartScript(Application& app, MemoryScripts& scripts, const std::string& source,
                          int frames, double step,
                          const std::function<void(Scene&)>& atTheEnd = {},
                          const std::function<void(lua_State*)>& beforeTheFirstFrame = {}) {
  scripts.add("main", compileLua(source, "main"));
  app.scriptEngine->setResourceReader(&scripts);
  int frame = 0;
  app.mainLoop->setStepTrace([&](const char* name) {
    if (std::string(name) != "config") return;
    platform::test::advanceFakeClock(step);
    if (++frame == 1 && beforeTheFirstFrame) beforeTheFirstFrame(app.scriptEngine->state());
    if (frame != frames) return;
    Scene* scene = currentScene();
    if (scene && atTheEnd) atTheEnd(*scene);
    app.exit(0);
  });
  return app.run(nullptr, nullptr, "", 1);
}

// A start script whose start function asks for the scene "game" by a
// delayed call (a scene is never loaded from the start function itself);
// `body` runs in that call once the scene is loaded, and not at all when
// the load fails ("msg(): scene game not loaded"). `before` comes first, at
// the top level of the script.
inline std::string inLoadedGameScene(const std::string& body, const std::string& before = "") {
  return before +
         "function game_start()\n"
         "  sendEvent('in_loaded_game_scene')\n"
         "end\n"
         "function in_loaded_game_scene()\n"
         "  if not game:load('game') then\n"
         "    msg('scene game not loaded')\n"
         "    return\n"
         "  end\n" +
         body + "end\n";
}

// A script body and the log lines it must leave, each with how often (0:
// never).
struct ScriptCase {
  const char* name;
  std::string body;
  std::map<std::string, int> lines;
};

inline void PrintTo(const ScriptCase& c, std::ostream* out) { *out << c.name; }

// The case's name as a test name ('_' is not allowed there).
inline std::string scriptCaseName(const ::testing::TestParamInfo<ScriptCase>& info) {
  std::string name = info.param.name;
  for (char& ch : name) {
    if (ch == '_') ch = 'X';
  }
  return name;
}

inline void expectScriptCaseLines(const ScriptCase& c, const LogCapture& log) {
  const std::string texts = ::testing::PrintToString(log.texts());
  for (const auto& line : c.lines) {
    EXPECT_EQ(line.second, log.count(line.first)) << line.first << " in " << texts;
  }
}
